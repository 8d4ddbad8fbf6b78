#!/usr/bin/env bash
# Builds and runs the large queue bench: medians over REPETITIONS fresh starts
# (default 5) and the peak memory of the whole run. With BASELINE (a commit),
# the same bench is also built on that commit and run first, for a table of
# both in one run.
#   bench/large_queue_bench.sh [REPETITIONS] [BASELINE]
# CMAKE_FLAGS is passed to both configures (e.g. a compiler launcher), and
# BASELINE_DIR chooses where the baseline is checked out.
set -euo pipefail
cd "$(dirname "$0")/.."
REPS="${1:-5}"
BASELINE="${2:-}"
run() {  # source dir, build dir
    cmake -S "$1" -B "$2" -G Ninja -DQUORVIK_BUILD_BENCH=ON ${CMAKE_FLAGS:-} >/dev/null
    ninja -C "$2" large_queue_bench >/dev/null
    QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: "$2/bench/large_queue_bench" "$REPS"
}
if [[ -n "$BASELINE" ]]; then
    OLD="${BASELINE_DIR:-$(mktemp -d)/baseline}"
    git worktree add --detach -q "$OLD" "$BASELINE"
    trap 'git worktree remove --force "$OLD"' EXIT
    cp bench/large_queue_bench.cpp bench/silent_dialogs.h "$OLD/bench/"
    grep -q large_queue_bench "$OLD/bench/CMakeLists.txt" || cat >>"$OLD/bench/CMakeLists.txt" <<'CM'
add_executable(large_queue_bench large_queue_bench.cpp)
target_link_libraries(large_queue_bench PRIVATE quorvik_app)
CM
    echo "== baseline $BASELINE"
    run "$OLD" "$OLD/build"
    echo "== this tree"
fi
run . build
