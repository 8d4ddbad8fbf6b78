#!/usr/bin/env bash
# A saved password survives a start without the secret store: the real
# program is started three times on one data folder, with a keyring session
# (gnome-keyring on a private session bus), then without any session bus,
# then with the same keyring again, each time ended with SIGTERM (which saves);
# then a second folder with nothing protected yet, without any session bus.
set -euo pipefail
binary="$1"
for tool in dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app/data" "$work/home" "$work/run"
chmod 700 "$work/run"
cp "$binary" "$work/app/"
program="$work/app/$(basename "$binary")"
cat > "$work/app/data/config.json" <<'JSON'
{"profile": {"site_name": "Keyring Brand", "password": "Pa55-word"},
 "profiles": [{"name": "Platform", "platform_password": "platform-pw"}]}
JSON

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen
unset DBUS_SESSION_BUS_ADDRESS
# The login keyring is the default one, so storing needs no prompt.
mkdir -p "$XDG_DATA_HOME/keyrings"
printf login > "$XDG_DATA_HOME/keyrings/default"

# Starts the program, lets it settle, ends it as a logout does; the exit
# status goes to a file, so that the saved data is checked either way.
run_program() {
  "$program" &
  local pid=$! status=0
  sleep 4
  kill -TERM "$pid"
  wait "$pid" || status=$?
  echo "$status" >"$work/status"
}
export -f run_program
export program work
failures=()
check_status() {
  local status
  status=$(cat "$work/status")
  [ "$status" -eq 0 ] || failures+=("start $1 ended with exit status $status, not 0")
}

# A keyring session: the login keyring, created or unlocked with its
# password on stdin. (An empty password makes the daemon ask for one through
# a prompt, which needs a display.)
with_store() {
  dbus-run-session -- bash -c '
    printf "keyring-pw" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    run_program' 2> >(grep -v "fd limit" >&2)
}

stored() {
  python3 - "$work/app/data/config.json" <<'PY'
import json, sys
c = json.load(open(sys.argv[1]))
print(c["profile"]["password"])
print(c["profiles"][0]["platform_password"])
PY
}

with_store
check_status 1
first=$(stored)
echo "$first" | grep -q '^enc:v1:' || { echo "not protected after the first start: $first"; exit 1; }
[ -f "$XDG_DATA_HOME/keyrings/login.keyring" ] || { echo "no keyring was written"; exit 1; }

DBUS_SESSION_BUS_ADDRESS=disabled: run_program
check_status 2
second=$(stored)
[ "$second" = "$first" ] || { echo "changed without the store: '$first' -> '$second'"; exit 1; }
if find "$work/home" -name '*.key' | grep -q .; then
  echo "a key file was made while the store was out of reach"; exit 1
fi

with_store
check_status 3
third=$(stored)
# An unchanged password keeps its stored text, so the values come back exactly
# as they were; that they read with the store's key again is shown by the
# storage tests.
while read -r before && read -r after <&3; do
  case "$after" in enc:v1:*) ;; *) echo "lost after the third start: '$after'"; exit 1 ;; esac
  [ "$after" = "$before" ] || { echo "changed after the store came back: '$before' -> '$after'"; exit 1; }
done <<<"$second" 3<<<"$third"
# A second data folder of the same user, with a plain password and nothing
# protected yet, started without any session bus: a key file is made and the
# password is protected with it.
mkdir -p "$work/app2/data"
cp "$binary" "$work/app2/"
cat > "$work/app2/data/config.json" <<'JSON'
{"profile": {"site_name": "Second Folder", "password": "Plain-pw"}}
JSON
DBUS_SESSION_BUS_ADDRESS=disabled: program="$work/app2/$(basename "$binary")" run_program
check_status 4
fourth=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["profile"]["password"])' \
  "$work/app2/data/config.json")
case "$fourth" in enc:v1:*) ;; *) failures+=("start 4 left the password unprotected: '$fourth'") ;; esac
find "$work/home" -name '*.key' | grep -q . || failures+=("start 4 made no key file")
if [ "${#failures[@]}" -gt 0 ]; then
  printf '%s\n' "${failures[@]}"
  exit 1
fi
echo "password store: passwords kept through a start without the secret store"
