#!/usr/bin/env bash
# Runs COMMAND on a private session bus whose notification service is the
# fake one (fake_notifications.py), which records each notification in LOG as
# one JSON line; exits with COMMAND's status. COMMAND sees LOG and the mode
# (plain, markup or silent) as $FAKE_NOTIFICATIONS_LOG and
# $FAKE_NOTIFICATIONS_MODE.
#   with_fake_notifications.sh [--markup|--silent] LOG COMMAND [ARG...]
set -euo pipefail
if [ "${1:-}" != --inside ]; then
  for tool in dbus-run-session /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
  done
  exec dbus-run-session -- "$0" --inside "$@"
fi
shift
here=$(cd "$(dirname "$0")" && pwd)
mode=plain
options=()
while [ "${1:-}" = --markup ] || [ "${1:-}" = --silent ]; do
  mode=${1#--}
  options+=("$1")
  shift
done
[ $# -ge 2 ] || { echo "usage: $0 [--markup|--silent] LOG COMMAND [ARG...]" >&2; exit 2; }
log=$1
shift
rm -f "$log"
# The system Python, which has the D-Bus bindings.
/usr/bin/python3 "$here/fake_notifications.py" "${options[@]}" "$log" &
fake=$!
trap 'kill "$fake" 2>/dev/null || true' EXIT
# The fake makes LOG once it owns the bus name.
for _ in $(seq 200); do
  [ -e "$log" ] && break
  kill -0 "$fake" 2>/dev/null || { echo "the fake notification service ended" >&2; exit 1; }
  sleep 0.05
done
[ -e "$log" ] || { echo "the fake notification service did not start" >&2; exit 1; }
status=0
FAKE_NOTIFICATIONS_LOG="$log" FAKE_NOTIFICATIONS_MODE="$mode" "$@" || status=$?
exit "$status"
