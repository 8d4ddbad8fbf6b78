#!/usr/bin/env bash
# Runs the whole suite under a virtual display. Widget tests pick the
# offscreen platform themselves; browser tests need the real X server.
set -euo pipefail
build_dir="${1:-build}"
here="$(cd "$(dirname "$0")" && pwd)"
# Used only by a ThreadSanitizer build. QProcess forks to start browsers
# after threads exist; the child execs at once, so that fork is safe.
export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$here/tsan.supp die_after_fork=0 history_size=7}"
# Which folder may include which comes first: a violation fails the run.
bash "$here/check-layers.sh"
cd "$build_dir"
exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 300 -j2
