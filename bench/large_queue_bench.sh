#!/usr/bin/env bash
# Builds and runs the large queue bench: medians over REPETITIONS fresh starts
# (default 5) and the peak memory of the whole run.
#   bench/large_queue_bench.sh [REPETITIONS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DQUORVIK_BUILD_BENCH=ON >/dev/null
ninja -C build large_queue_bench >/dev/null
QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: \
  build/bench/large_queue_bench "${1:-5}"
