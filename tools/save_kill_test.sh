#!/usr/bin/env bash
# Kills a saving process with SIGKILL at random moments, then starts again as
# the program does and checks the files: config.json parses and holds one
# whole state that was asked for (never older than one waited for), no
# temporary file is left, and a killed run's browser profile folder is gone
# while a live process's folder stays. Then kills the check history's writer
# during passes of 200 sites: the database opens, passes its quick check and
# holds only whole rows, every pass that was waited for among them.
#   tools/save_kill_test.sh [KILLS] [SITES] [HISTORY_KILLS]
#                           (defaults: 200 kills, 10000 sites, 50 history kills)
set -euo pipefail
cd "$(dirname "$0")/.."
KILLS="${1:-200}"
SITES="${2:-10000}"
HISTORY_KILLS="${3:-50}"
BUILD="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD" -G Ninja -DQUORVIK_BUILD_BENCH=ON >/dev/null
ninja -C "$BUILD" save_kill >/dev/null
BIN="$BUILD/bench/save_kill"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
BASE="$WORK/app"
LOG="$WORK/log"
mkdir -p "$BASE/data"
python3 - "$BASE/data/config.json" "$SITES" <<'PY'
import json, sys
path, count = sys.argv[1], int(sys.argv[2])
sites = [{"name": f"Site {i}", "signup_url": f"https://s{i}.test/join", "status": "Queued",
          "notes": "0", "tags": "local, listing"} for i in range(count)]
platforms = [{"name": f"Platform {i}", "platform_url": f"https://p{i}.test", "notes": "0"}
             for i in range(count // 10)]
json.dump({"profile": {"site_name": "Acme"}, "sites": sites, "profiles": platforms},
          open(path, "w"), indent=2)
PY
: > "$LOG"
export TMPDIR="$WORK/tmp"
mkdir -p "$TMPDIR"

fail=0
removed_temps=0
for ((i = 1; i <= KILLS; i++)); do
    # A browser profile of a run that is gone, and one of a live process.
    sh -c 'exit 0' & dead=$!
    wait "$dead" || true
    mkdir -p "$TMPDIR/quorvik-browser-$dead-Ab12Cd" "$TMPDIR/quorvik-browser-$$-Ef34Gh"
    before=$(wc -l <"$LOG")
    "$BIN" write "$BASE" "$LOG" 2>"$WORK/err" &
    writer=$!
    # Killed while saving: once its first save was asked for, at a random moment.
    for ((w = 0; w < 1000 && $(wc -l <"$LOG") == before; w++)); do sleep 0.01; done
    sleep "0.$(printf '%03d' $((RANDOM % 400)))"
    kill -9 "$writer" 2>/dev/null || true
    wait "$writer" 2>/dev/null || true
    removed_temps=$((removed_temps + $(find "$BASE/data" -maxdepth 1 -name '*.json.??????' | wc -l)))
    if ! out="$("$BIN" check "$BASE" "$LOG")"; then
        echo "kill $i: $out"
        fail=1
        break
    fi
    if [[ -e "$TMPDIR/quorvik-browser-$dead-Ab12Cd" || ! -e "$TMPDIR/quorvik-browser-$$-Ef34Gh" ]]; then
        echo "kill $i: browser profile folders were not handled by owner"
        fail=1
        break
    fi
    (( i % 50 == 0 )) && echo "kill $i: $out"
done
echo "kills: $((i > KILLS ? KILLS : i)), temporary files left by kills and removed at the next start: $removed_temps"
[[ $fail == 0 ]] || { echo "FAIL"; exit 1; }

HBASE="$WORK/history"
HLOG="$WORK/history-log"
mkdir -p "$HBASE/data"
: > "$HLOG"
for ((i = 1; i <= HISTORY_KILLS; i++)); do
    before=$(grep -c '^asked' "$HLOG" || true)
    "$BIN" history-write "$HBASE" "$HLOG" 2>"$WORK/err" &
    writer=$!
    # Killed during a pass: once it has begun, at a random moment.
    for ((w = 0; w < 1000 && $(grep -c '^asked' "$HLOG" || true) == before; w++)); do sleep 0.01; done
    sleep "0.$(printf '%03d' $((RANDOM % 300)))"
    kill -9 "$writer" 2>/dev/null || true
    wait "$writer" 2>/dev/null || true
    if ! out="$("$BIN" history-check "$HBASE" "$HLOG")"; then
        echo "history kill $i: $out"
        fail=1
        break
    fi
    (( i % 10 == 0 )) && echo "history kill $i: $out"
done
echo "history kills: $((i > HISTORY_KILLS ? HISTORY_KILLS : i))"
[[ $fail == 0 ]] && echo "PASS" || { echo "FAIL"; exit 1; }
