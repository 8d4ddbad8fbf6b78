#!/usr/bin/env bash
# Starts the real program on a data folder that holds only the legacy
# mirrors, ends it with SIGTERM as a session logout does, and checks that it
# wrote a complete state file and kept both mirrors.
set -euo pipefail
binary="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app/data" "$work/home"
cp "$binary" "$work/app/"
cat > "$work/app/data/profile.json" <<'JSON'
{"site_name": "Legacy Brand", "founding_year": 2001, "password": "pw"}
JSON
cat > "$work/app/data/sites.json" <<'JSON'
[{"site_name": "Old Site", "url": "https://old.test/join", "backlink_verified": 1}]
JSON

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled:
"$work/app/$(basename "$binary")" &
pid=$!
for _ in $(seq 1 100); do
  [ -f "$work/app/data/config.json" ] && break
  sleep 0.1
done
sleep 1
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }

python3 - "$work/app/data" "$XDG_CONFIG_HOME" <<'PY'
import json, sys, os
d = sys.argv[1]
raw = open(os.path.join(d, "config.json"), "rb").read()
raw.decode("ascii")  # the file form is pure ASCII
c = json.loads(raw)
assert list(c) == ["profile", "website_profiles", "sites", "seo", "progress", "outreach",
                   "profiles", "profiles_progress"], list(c)
p = c["profile"]
assert p["site_name"] == "Legacy Brand", p
assert p["founding_year"] == "2001", p
# No secret store and nothing protected yet: a key file is made and the
# legacy plain password is written protected.
assert p["password"].startswith("enc:v1:"), p["password"]
key = os.path.join(sys.argv[2], "Quorvik", "Quorvik Link Builder", "state-file.key")
assert os.path.exists(key) and oct(os.stat(key).st_mode & 0o777) == "0o600", key
assert list(p)[-1] == "active_template" and len(p) == 22, list(p)
s = c["sites"][0]
assert s["name"] == "Old Site" and s["signup_url"] == "https://old.test/join", s
assert s["backlink_verified"] is True and len(s) == 21, s
assert c["profiles_progress"]["wait_for_signup_ready"] is True
for legacy in ("profile.json", "sites.json"):
    assert os.path.exists(os.path.join(d, legacy)), legacy
assert json.load(open(os.path.join(d, "sites.json")))[0]["name"] == "Old Site"
print("binary start: config.json complete and normalised, mirrors kept")
PY

# --data-dir: a folder of any name, its lock beside it as "<name>.lock".
brand="$work/brands/Brand Two"
"$work/app/$(basename "$binary")" --data-dir "$brand" &
pid=$!
for _ in $(seq 1 100); do
  [ -f "$brand/config.json" ] && break
  sleep 0.1
done
[ -f "$brand/config.json" ] || { echo "FAIL: no state file in the --data-dir folder"; exit 1; }
[ -f "$work/brands/Brand Two.lock" ] || { echo "FAIL: no lock beside the folder"; exit 1; }
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || { echo "FAIL: --data-dir window ended with $status"; exit 1; }
[ -f "$work/app/data/config.json" ] && [ ! -e "$brand/data" ] || { echo "FAIL: wrong folder used"; exit 1; }
echo "binary start: --data-dir keeps its state in the folder given, locked beside it"
