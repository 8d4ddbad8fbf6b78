#!/usr/bin/env bash
# The browser engine against playwright-core on the same Debian Chromium and
# the same local form: launch to usable page, navigation to network idle, and
# filling 8 fields, each the median of the runs; Firefox beside them. Our
# runs and the peer's alternate, so that both see the same machine load.
#   bench/browser_bench.sh [runs]          (BUILD_DIR defaults to build-bench)
# Installs playwright-core into bench/playwright/node_modules for the peer;
# the program itself never uses it. Runs under Xvfb, in a loopback-only
# network namespace.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
runs="${1:-7}"
chromium="${CHROMIUM:-/usr/bin/chromium}"

cmake -S "$root" -B "$build" -G Ninja -DQUORVIK_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target browser_bench >/dev/null
if [ ! -d "$root/bench/playwright/node_modules/playwright-core" ]; then
    (cd "$root/bench/playwright" && npm install --no-audit --no-fund --no-package-lock --silent)
fi

# The same switches that keep our launches on loopback, for the peer too.
features="Translate,OptimizationHints,MediaRouter,DialMediaRouteProvider,AutofillServerCommunication"
features="$features,CertificateTransparencyComponentUpdater,InterestFeedContentSuggestions"
features="$features,PrivacySandboxSettings4,SafeBrowsing,NetworkTimeServiceQuerying"
peer_args=(--disable-features="$features" --component-updater=url-source=http://127.0.0.1:9/)

run() {
    xvfb-run -a -s "-screen 0 1280x1024x24" "$root/tools/netns-run.sh" "$@" 2>/dev/null |
        grep -E '^[a-z-]+ launch='
}
pages="$root/bench/pages"
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for _ in $(seq "$runs"); do
    QT_QPA_PLATFORM=offscreen run "$build/bench/browser_bench" chromium 1 "$pages" >>"$results"
    run node "$root/bench/playwright/bench.js" "$pages" 1 "$chromium" "${peer_args[@]}" >>"$results"
done
QT_QPA_PLATFORM=offscreen run "$build/bench/browser_bench" firefox "$runs" "$pages" >>"$results"

python3 - "$runs" "$results" <<'PY'
import statistics, sys
runs = sys.argv[1]
samples = {}
for line in open(sys.argv[2]):
    label, *pairs = line.split()
    for k, v in (p.split("=") for p in pairs):
        samples.setdefault(label, {}).setdefault(k, []).append(int(v))
rows = {label: {k: round(statistics.median(v)) for k, v in m.items()} for label, m in samples.items()}
ours, peer, fx = rows["ours-chromium"], rows["playwright-chromium"], rows["ours-firefox"]
print(f"Median of {runs} runs, milliseconds")
print(f"| {'measure':<26} | {'ours, Chromium':>14} | {'Playwright, Chromium':>20} | {'ours/Playwright':>15} | {'ours, Firefox':>13} |")
print(f"|{'-'*28}|{'-'*15}:|{'-'*21}:|{'-'*16}:|{'-'*14}:|")
names = {"launch": "launch to usable page", "idle": "navigation to network idle", "fill": "fill 8 fields"}
for key, name in names.items():
    ratio = ours[key] / peer[key] if peer[key] else float("nan")
    print(f"| {name:<26} | {ours[key]:>14} | {peer[key]:>20} | {ratio:>15.2f} | {fx[key]:>13} |")
targets = [("fill", 0.5), ("launch", 1.0), ("idle", 1.0)]
met = [f"{k} {'met' if ours[k] <= limit * peer[k] else 'MISSED'} (target <= {limit}x)" for k, limit in targets]
print("Targets: " + "; ".join(met))
PY
