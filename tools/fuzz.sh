#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one for a while.
#   tools/fuzz.sh fuzz_csv 180
set -euo pipefail
target="${1:?target: fuzz_csv, fuzz_bulk_rows, fuzz_state_file, fuzz_import, fuzz_backup_archive, fuzz_profile_rows, fuzz_robots_txt or fuzz_http_headers}"
seconds="${2:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DQUORVIK_BUILD_FUZZ=ON \
  -DQUORVIK_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "$target"
corpus="$build/corpus-$target"
mkdir -p "$corpus"
cp -n "$root/fuzz/seeds/$target"/* "$corpus/" 2>/dev/null || true
# JSON inputs must be long enough to nest past the depth bound (512).
case "$target" in
  fuzz_state_file | fuzz_import) max_len=16384 ;;
  *) max_len=4096 ;;
esac
"$build/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 "$corpus"
