#!/usr/bin/env bash
# `--report` of the real program with no display: written, refused with a
# reason, or a usage error, by its exit status.
set -euo pipefail
binary="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/home"
cat > "$work/data/config.json" <<'JSON'
{"profile": {"site_name": "Report Brand", "default_target_url": "https://brand.test/"},
 "sites": [{"name": "Forum", "profile_url": "https://forum.test/u"}]}
JSON
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export DBUS_SESSION_BUS_ADDRESS=disabled:
fail() { echo "$*"; exit 1; }

"$binary" --report "$work/r.pdf" --period 30d --data-dir "$work/data" 2>"$work/err" ||
    fail "pdf: exit $? $(cat "$work/err")"
pdftotext "$work/r.pdf" - | grep -q "Report Brand" || fail "pdf: no brand name"
pdftotext "$work/r.pdf" - | grep -q "Not checked 1" || fail "pdf: no counts"
"$binary" --report "$work/r.html" --data-dir "$work/data" || fail "html: exit $?"
xmllint --html --noout "$work/r.html" || fail "html does not parse"
# Only the report was added: the data folder is as it was.
[ "$(ls "$work/data")" = "config.json" ] || fail "data folder changed: $(ls "$work/data")"

status=0
"$binary" --report "$work/r.pdf" --data-dir "$work/none" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "missing folder: exit $status"
grep -q "No data folder" "$work/err" || fail "missing folder: $(cat "$work/err")"
status=0
"$binary" --report "$work/r.pdf" --period 7d 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "bad period: exit $status"
"$binary" --help | grep -q -- "--report FILE" || fail "--help does not list --report"
echo ok
