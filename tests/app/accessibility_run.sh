#!/usr/bin/env bash
# Runs widget tests as a desktop runs them for a screen reader: on a virtual
# display, with a private session bus, the accessibility bus started on it,
# and Qt's accessibility bridge forced on (the offscreen platform has none).
set -euo pipefail
if [ "${1:-}" != --inside ]; then
  for tool in xvfb-run dbus-run-session xprop; do
    command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
  done
  [ -x /usr/libexec/at-spi-bus-launcher ] || { echo "missing at-spi2-core"; exit 1; }
  run=$(mktemp -d)
  trap 'rm -rf "$run"' EXIT
  chmod 700 "$run"
  export XDG_RUNTIME_DIR="$run"
  status=0
  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$0" --inside "$@" || status=$?
  exit "$status"
fi
shift
# The launcher publishes the bus address on the display, where Qt looks for it.
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
trap 'kill "$launcher" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  xprop -root AT_SPI_BUS 2>/dev/null | grep -q unix: && break
  sleep 0.1
done
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
