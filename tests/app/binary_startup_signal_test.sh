#!/usr/bin/env bash
# Signals while the real program starts. 1: SIGTERM while start-up waits
# for a secret store that does not answer (a store on a private session bus
# that holds its reply): the program ends at once with status 0 and leaves
# the state file as it was. 2: SIGTERM at many moments of a normal start:
# every start ends with status 0 and a whole state file.
set -euo pipefail
binary="$1"
here=$(cd "$(dirname "$0")" && pwd)
for tool in dbus-run-session /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done
work=$(mktemp -d)
trap 'touch "$work/release"; kill -9 $(jobs -p) 2>/dev/null || true; sleep 0.2; rm -rf "$work"' EXIT
mkdir -p "$work/app/data" "$work/home"
cp "$binary" "$work/app/program"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export XDG_DATA_HOME="$work/home/.local/share" QT_QPA_PLATFORM=offscreen
fail() { echo "FAIL: $*"; cat "$work/stderr" 2>/dev/null || true; exit 1; }

# A password protected under a key that only the store holds: start-up must
# ask the store for it before the state is loaded.
cat > "$work/app/data/config.json" <<'JSON'
{"profile": {"site_name": "Waiting Brand", "site_url": "https://waiting.test",
 "password": "enc:v1:QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5eg=="},
 "sites": [{"name": "Kept", "signup_url": "https://kept.test/join"}]}
JSON
before=$(sha256sum < "$work/app/data/config.json")

export work here
dbus-run-session -- bash -c '
  "$here/blocking_key_store.py" "$work/asked" "$work/release" > "$work/store.out" 2>&1 &
  for _ in $(seq 1 100); do grep -q ready "$work/store.out" && break; sleep 0.1; done
  grep -q ready "$work/store.out" || { echo "the key store did not start"; exit 3; }
  "$work/app/program" 2> "$work/stderr" &
  pid=$!
  for _ in $(seq 1 200); do [ -f "$work/asked" ] && break; sleep 0.05; done
  [ -f "$work/asked" ] || { echo "the program never asked the key store"; kill -9 $pid; exit 3; }
  sleep 0.3  # well inside its wait, which gives up after 5 s
  kill -TERM $pid
  # Well before the store wait would give up: the signal itself ends it.
  for _ in $(seq 1 25); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then echo "still running 2.5 s after SIGTERM"; kill -9 $pid; exit 3; fi
  status=0; wait $pid || status=$?
  echo "$status" > "$work/status"
' 2> >(grep -v "fd limit" >&2) || fail "during the key store wait"
[ "$(cat "$work/status")" = 0 ] || fail "exit status $(cat "$work/status") after SIGTERM during the key store wait"
[ "$(sha256sum < "$work/app/data/config.json")" = "$before" ] || fail "the state file changed"
written=$(find "$work/app/data" -type f ! -name config.json)
[ -z "$written" ] || fail "files were written: $written"
find "$work/home" -name '*.key' | grep -q . && fail "a key file was made"
echo "ok: SIGTERM while the key store waits ends the program with status 0, nothing written"

# 2. Signals at many moments of a start without any secret store, counted
# from the moment the program catches SIGTERM (before that it is still being
# loaded, and no program can catch a signal then).
catches_term() {  # pid
  local mask
  mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (( (16#$mask >> 14) & 1 ))
}
rm -f "$work/app/data.lock"
for delay in 0 0.05 0.1 0.2 0.4 0.8; do
  DBUS_SESSION_BUS_ADDRESS=disabled: "$work/app/program" 2> "$work/stderr" &
  pid=$!
  for _ in $(seq 1 500); do catches_term "$pid" && break; sleep 0.01; done
  sleep "$delay"
  kill -TERM "$pid"
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { kill -9 "$pid"; fail "still running 5 s after SIGTERM at ${delay} s"; }
  status=0
  wait "$pid" || status=$?
  [ "$status" = 0 ] || fail "exit status $status after SIGTERM at ${delay} s"
  /usr/bin/python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$work/app/data/config.json" ||
    fail "the state file is not whole after SIGTERM at ${delay} s"
done
echo "ok: SIGTERM at any moment of start-up ends the program with status 0"
