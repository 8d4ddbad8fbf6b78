#!/usr/bin/env bash
# Runs the whole suite under a virtual display. Widget tests pick the
# offscreen platform themselves; browser tests need the real X server.
set -euo pipefail
build_dir="${1:-build}"
cd "$build_dir"
exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 300 -j2
