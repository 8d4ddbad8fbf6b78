#!/usr/bin/env bash
# Launch-to-pause time of the site submission fill on each real sign-up form
# of tests/fixtures/forms (and a page that never goes quiet), the earlier
# per-selector waits ("before") beside the shared field filler ("after"), in
# Chromium and Firefox; each figure is the median of its runs.
#   bench/form_fill_bench.sh [runs] [before runs]   (BUILD_DIR defaults to build)
# Runs under Xvfb, in a loopback-only network namespace.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
runs="${1:-3}"
before_runs="${2:-$runs}"

cmake -S "$root" -B "$build" -G Ninja -DQUORVIK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target form_fill_bench >/dev/null

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for browser in chromium firefox; do
    for mode in after before; do
        n=$runs
        [ "$mode" = before ] && n=$before_runs
        QT_QPA_PLATFORM=offscreen xvfb-run -a -s "-screen 0 1280x1024x24" \
            "$root/tools/netns-run.sh" "$build/bench/form_fill_bench" "$mode" "$browser" "$n" \
            "$root/tests/fixtures/forms" 2>/dev/null | grep -E '^(before|after) ' | tee -a "$results"
    done
done

# One row per form: before and after in each browser, in seconds.
awk '
{
    split($4, v, "=")
    t[$3 "|" $2 "|" $1] = v[2] / 1000
    if (!($3 in seen)) { seen[$3] = 1; names[++n] = $3 }
}
END {
    printf "%-16s %18s %18s %18s %18s\n", "form", "chromium before", "chromium after",
           "firefox before", "firefox after"
    for (i = 1; i <= n; i++) {
        f = names[i]
        printf "%-16s %17.1fs %17.1fs %17.1fs %17.1fs\n", f, t[f "|chromium|before"],
               t[f "|chromium|after"], t[f "|firefox|before"], t[f "|firefox|after"]
    }
}' "$results"
