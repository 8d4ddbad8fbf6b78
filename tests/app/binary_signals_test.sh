#!/usr/bin/env bash
# The real program and the signals a session sends it: SIGTERM while a modal
# message box is open, SIGTERM during the program's own splash, and a second
# copy started on the same data folder. Each must end cleanly, status 0,
# with the state saved and nothing written twice.
set -euo pipefail
binary="$1"
logo="$2"
work=$(mktemp -d)
trap 'kill -9 $(jobs -p) 2>/dev/null || true; sleep 0.2; rm -rf "$work"' EXIT
# The copies find each other's hand-off socket here, as in a desktop session.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

setup() {  # folder -> a program copy with its own home
  mkdir -p "$work/$1/app/data" "$work/$1/home"
  cp "$binary" "$work/$1/app/program"
}
start() {  # folder; sets pid
  HOME="$work/$1/home" XDG_CONFIG_HOME="$work/$1/home/.config" \
    XDG_DATA_HOME="$work/$1/home/.local/share" QT_QPA_PLATFORM=offscreen \
    DBUS_SESSION_BUS_ADDRESS=disabled: "$work/$1/app/program" 2> "$work/$1/stderr" &
  pid=$!
}
# Waits up to $2 seconds for process $1 to end; sets status.
finish() {
  for _ in $(seq 1 $(($2 * 10))); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then status="still running"; return; fi
  status=0
  wait "$1" || status=$?
}
fail() { echo "FAIL: $*"; for f in "$work"/*/stderr; do echo "--- $f"; cat "$f"; done; exit 1; }

# 1. The damaged-file notice is a modal box with its own event loop.
setup damaged
printf '{"profile": {"site_name": "Kept"' > "$work/damaged/app/data/config.json"
start damaged
sleep 3
kill -TERM "$pid"
finish "$pid" 20
[ "$status" = 0 ] || fail "SIGTERM during a message box: $status"
grep -qi "double free\|corrupt\|abort" "$work/damaged/stderr" && fail "crash text on stderr"
ls "$work/damaged/app/data" | grep -q '^config.json.damaged-' || fail "damaged file not kept"
python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$work/damaged/app/data/config.json" ||
  fail "no state file saved"
echo "ok: SIGTERM during a modal message box exits 0 after saving"

# 2. The program's own splash shows for 3.5 s before the window.
setup splash
cp "$logo" "$work/splash/app/logo.png"
start splash
sleep 1
kill -TERM "$pid"
finish "$pid" 20
[ "$status" = 0 ] || fail "SIGTERM during the splash: $status"
[ -f "$work/splash/app/data/config.json" ] || fail "no state file saved after the splash"
echo "ok: SIGTERM during the splash exits 0 after saving"

# 3. A second copy on the same data folder changes nothing.
setup twice
start twice
for _ in $(seq 1 100); do [ -f "$work/twice/app/data/config.json" ] && break; sleep 0.1; done
# The first copy settles (its start-up saves are done) before the second starts.
before=""
for _ in $(seq 1 20); do
  sleep 1.5
  now=$(sha256sum "$work/twice/app/data/config.json")
  [ "$now" = "$before" ] && break
  before="$now"
done
listing=$(ls -la --time-style=full-iso "$work/twice/app/data")
second() {  # runtime folder; starts a second copy, sets second
  HOME="$work/twice/home" XDG_CONFIG_HOME="$work/twice/home/.config" \
    XDG_DATA_HOME="$work/twice/home/.local/share" XDG_RUNTIME_DIR="$1" QT_QPA_PLATFORM=offscreen \
    DBUS_SESSION_BUS_ADDRESS=disabled: "$work/twice/app/program" 2> "$work/twice/second.stderr" &
  second=$!
}
# The first copy answers on its socket: the second hands over and ends at once.
second "$XDG_RUNTIME_DIR"
finish "$second" 10
[ "$status" = 0 ] || fail "the second copy did not end with 0 at once: $status"
[ -s "$work/twice/second.stderr" ] && fail "the second copy said: $(cat "$work/twice/second.stderr")"
# One whose socket cannot be reached says why instead.
mkdir -p "$work/twice/elsewhere"
chmod 700 "$work/twice/elsewhere"
second "$work/twice/elsewhere"
for _ in $(seq 1 100); do
  grep -q "already running" "$work/twice/second.stderr" 2>/dev/null && break
  sleep 0.1
done
grep -q "already running on this data folder" "$work/twice/second.stderr" ||
  fail "the second copy did not say why: $(cat "$work/twice/second.stderr")"
kill -9 "$second" 2>/dev/null || true
[ "$(sha256sum "$work/twice/app/data/config.json")" = "$before" ] || fail "second copy wrote"
[ "$(ls -la --time-style=full-iso "$work/twice/app/data")" = "$listing" ] || fail "second copy touched the folder"
kill -TERM "$pid"
finish "$pid" 20
[ "$status" = 0 ] || fail "the first copy did not close: $status"
echo "ok: a second copy on one data folder hands over (or says why) and writes nothing"
