#!/usr/bin/env bash
# A data folder beside the program that cannot be written (an installation
# on a read-only file system): the program falls back to the per-user folder,
# copies the user's data there first, and keeps it. A read-only bind mount in
# a private mount namespace stands in for the read-only disk, since root
# ignores permission bits.
set -euo pipefail
binary="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app/data" "$work/home"
cp "$binary" "$work/app/program"
python3 - "$work/app/data/config.json" <<'PY'
import json, sys
sites = [{"name": f"Kept {i}", "signup_url": f"https://k{i}.test/join"} for i in range(2000)]
json.dump({"profile": {"site_name": "Read Only Brand"}, "sites": sites}, open(sys.argv[1], "w"))
PY
before=$(sha256sum < "$work/app/data/config.json")

if [ "$(id -u)" -eq 0 ]; then ns=(unshare -m); else ns=(unshare -rm); fi
"${ns[@]}" bash -c '
  set -euo pipefail
  work="$1"
  mount --bind "$work/app" "$work/app"
  mount -o remount,ro,bind "$work/app"
  if touch "$work/app/data/probe" 2>/dev/null; then echo "the bind mount is not read-only"; exit 1; fi
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
  export QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled:
  "$work/app/program" 2> "$work/stderr" &
  pid=$!
  sleep 4
  kill -TERM "$pid"
  wait "$pid"
' _ "$work"

moved=$(find "$work/home/.local/share" -path '*/data/config.json' | head -n 1)
[ -n "$moved" ] || { echo "FAIL: no state file in the per-user folder"; cat "$work/stderr"; exit 1; }
python3 - "$moved" <<'PY'
import json, sys
c = json.load(open(sys.argv[1]))
assert c["profile"]["site_name"] == "Read Only Brand", c["profile"]
assert len(c["sites"]) == 2000 and c["sites"][1999]["name"] == "Kept 1999", len(c["sites"])
PY
[ "$(sha256sum < "$work/app/data/config.json")" = "$before" ] || { echo "FAIL: the read-only folder changed"; exit 1; }
echo "ok: a read-only data folder is copied to the per-user folder, nothing lost"
