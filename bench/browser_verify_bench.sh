#!/usr/bin/env bash
# The extra time per page that the second look in the browser costs, over a
# plain fetch, on a local page whose links a script inserts; the launch that
# a pass pays once is shown apart. Headless Chromium and Firefox, inside a
# loopback-only network namespace.
#   bench/browser_verify_bench.sh [pages] [chromium|firefox|both]
#   (BUILD_DIR defaults to build-bench)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DQUORVIK_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target browser_verify_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$root/tools/netns-run.sh" "$build/bench/browser_verify_bench" \
    "${1:-11}" "${2:-both}" 2>/dev/null | grep -E '^[a-z]+ pages='
