#!/usr/bin/env bash
# Link collection throughput against Python's html.parser, and "Verify All"
# over 1,000 pages on 200 local ports: the concurrent pass against the
# sequential one, the peak in flight per port and in total, peak memory.
#   bench/verification_bench.sh [megabytes] [runs] [sequential sample | full]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
mb="${1:-40}"
runs="${2:-5}"
cmake -S "$root" -B "$build" -G Ninja -DQUORVIK_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target link_collector_bench verify_all_bench >/dev/null
html="$build/large.html"
[ -f "$html" ] || python3 "$root/bench/make_large_html.py" "$html" "$mb"
ours=$("$build/bench/link_collector_bench" "$html" "$runs")
theirs=$(python3 "$root/bench/html_parser_collector.py" "$html" "$runs")
echo "$ours"
echo "$theirs"
python3 - "$ours" "$theirs" <<'PY'
import sys
def rate(line): return float(line.split("mb_per_s=")[1])
print(f"ratio (ours / html.parser) = {rate(sys.argv[1]) / rate(sys.argv[2]):.1f}x")
PY
QT_QPA_PLATFORM=offscreen "$root/tools/netns-run.sh" "$build/bench/verify_all_bench" 200 5 "${3:-50}"
