#!/usr/bin/env bash
# Pictures of every tab under every preset and of every dialog, on a virtual
# display at two common screen sizes, for a look before a widget change lands.
#   tools/screenshots.sh [OUT_DIR] [BUILD_DIR]
# Needs app_tests and appearance_tests built in BUILD_DIR (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-/tmp/quorvik-shots}
build=${2:-build}
binary=$build/tests/app/app_tests
[[ -x $binary ]] || { echo "screenshots.sh: build app_tests first ($binary)" >&2; exit 2; }
[[ -x $build/tests/appearance/appearance_tests ]] ||
    { echo "screenshots.sh: build appearance_tests first" >&2; exit 2; }
for size in 1280x1024 1920x1080; do
    mkdir -p "$out/$size"
    QUORVIK_SHOT_DIR="$out/$size" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 ${size}x24" \
        "$binary" --gtest_filter='Screenshots.*:HeaderBar.TheTitleFitsWhateverTheFont'
    # The theme editor as it fits 1280x1024 and 1280x800.
    QUORVIK_SHOT_DIR="$out/$size" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 ${size}x24" \
        "$build/tests/appearance/appearance_tests" \
        --gtest_filter='ThemeEditor.ActionsStayInViewBelowTheScrolledControls'
    echo "$size: $(ls "$out/$size" | wc -l) pictures in $out/$size"
done
