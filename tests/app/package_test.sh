#!/usr/bin/env bash
# Builds the .deb as `make package` does, unpacks it into a temporary root and
# checks it as a user meets it: the files it installs, its control data, the
# validators and lintian, --version without a display, and a start from the
# unpacked root under X with a fresh home: the window appears with the menu
# entry's class and its icon, the data lands in the per-user folder (never
# beside the program, even as root), and SIGTERM ends it with status 0.
set -euo pipefail
root="$1"
version="$2"
name=quorvik-link-builder
id=example.quorvik.LinkBuilder
work=$(mktemp -d)
trap 'kill -9 $(jobs -p) 2>/dev/null || true; sleep 0.2; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; [ -f "$work/stderr" ] && { echo "--- stderr"; cat "$work/stderr"; }; exit 1; }

# The Release build shares the machine with the rest of the suite.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-2}"
make -s -C "$root" package > "$work/build.log" 2>&1 || { tail -40 "$work/build.log"; fail "make package"; }
deb="$root/build-package/${name}_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb"

# Control data.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$name" ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = web ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
[ "$(field Maintainer)" = "Quorvik <support@quorvik.example>" ] || fail "Maintainer: $(field Maintainer)"
[ "$(field Recommends)" = "chromium | firefox-esr" ] || fail "Recommends: $(field Recommends)"
# From dpkg-shlibdeps: the toolkit and the libraries the program links.
# and the Arial-metric font the window's titles are set in.
for lib in libqt6widgets6 libqt6network6 libsodium23 libzip4 libc6 fonts-liberation2; do
  field Depends | grep -q "\b$lib\b" || fail "Depends lacks $lib: $(field Depends)"
done
[ "$(field Description | wc -l)" -ge 5 ] || fail "Description is not a real description"
# No maintainer scripts: removing the package cannot touch anyone's data.
dpkg-deb -e "$deb" "$work/control"
[ "$(ls "$work/control" | tr '\n' ' ')" = "control md5sums " ] ||
  fail "control archive holds $(ls "$work/control" | tr '\n' ' ')"

# The files it installs, exactly.
dpkg-deb -x "$deb" "$work/root"
(cd "$work/root" && find . -type f | sed 's/^\.//' | sort) > "$work/files"
sort > "$work/expected" <<LIST
/usr/bin/$name
/usr/share/$name/logo.png
/usr/share/$name/icon.ico
/usr/share/applications/$id.desktop
/usr/share/metainfo/$id.metainfo.xml
/usr/share/icons/hicolor/48x48/apps/$name.png
/usr/share/icons/hicolor/128x128/apps/$name.png
/usr/share/icons/hicolor/256x256/apps/$name.png
/usr/share/icons/hicolor/scalable/apps/$name.svg
/usr/share/man/man1/$name.1.gz
/usr/share/doc/$name/copyright
/usr/share/doc/$name/changelog.gz
LIST
diff -u "$work/expected" "$work/files" || fail "installed files differ"
for size in 48 128 256; do
  python3 -c '
import struct, sys
head = open(sys.argv[1], "rb").read(24)
assert head[:8] == b"\x89PNG\r\n\x1a\n"
assert struct.unpack(">II", head[16:24]) == (int(sys.argv[2]),) * 2
' "$work/root/usr/share/icons/hicolor/${size}x$size/apps/$name.png" "$size" ||
    fail "the $size px icon is no PNG of that size"
done

desktop="$work/root/usr/share/applications/$id.desktop"
desktop-file-validate "$desktop" > "$work/validate" 2>&1 || { cat "$work/validate"; fail "desktop-file-validate"; }
# Not even a hint: one main category, so the menu lists the program once.
[ -s "$work/validate" ] && { cat "$work/validate"; fail "desktop-file-validate has remarks"; }
grep -qx 'Categories=Network;WebDevelopment;' "$desktop" || fail "Categories"
grep -q '^Keywords=.' "$desktop" || fail "no Keywords"
grep -qx "Exec=$name" "$desktop" || fail "Exec"
grep -qx "Icon=$name" "$desktop" || fail "Icon"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/$id.metainfo.xml" > "$work/validate" ||
  { cat "$work/validate"; fail "appstreamcli validate"; }
grep -q "<release version=\"$version\"" "$work/root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo's release is not $version"
man -l "$work/root/usr/share/man/man1/$name.1.gz" 2>&1 >/dev/null | grep . && fail "man page warnings"
lintian --fail-on error,warning "$deb" > "$work/lintian" 2>&1 ||
  { cat "$work/lintian"; fail "lintian reports errors or warnings"; }

program="$work/root/usr/bin/$name"
# A fresh home; no display, no session bus.
fresh_home() {
  rm -rf "$work/home"
  mkdir -p "$work/home"
}
fresh_home
run_bare() {  # args...; without a display
  (cd "$work/home" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/home" \
    XDG_CONFIG_HOME= XDG_DATA_HOME= "$program" "$@")
}
[ "$(run_bare --version)" = "Quorvik Link Builder $version" ] || fail "--version: $(run_bare --version)"
run_bare --help | grep -q "^Usage: $name" || fail "--help"
status=0
run_bare --no-such-option > "$work/out" 2> "$work/err" || status=$?
[ "$status" = 2 ] || fail "an unknown option gives status $status"
[ -s "$work/out" ] && fail "an unknown option writes to standard output"
grep -q "^Usage: $name" "$work/err" || fail "no usage on stderr for an unknown option"
[ -z "$(ls -A "$work/home")" ] || fail "--version or --help touched the home folder: $(ls -A "$work/home")"
echo "ok: package contents, control data, validators, lintian, --version and --help"

# A start from the menu: in the home folder, on the X display.
[ -n "${DISPLAY:-}" ] || fail "needs an X display (run under xvfb-run)"
fresh_home
data="$work/home/.local/share/Quorvik/Quorvik Link Builder/data"
(cd "$work/home" && exec env -u WAYLAND_DISPLAY HOME="$work/home" XDG_CONFIG_HOME= XDG_DATA_HOME= \
  QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: "$program" -session test-session \
  2> "$work/stderr") &
pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quorvik Link Builder$' | head -1) ||
  fail "no window within 60 s"
wm_class=$(xprop -id "$window" WM_CLASS)
startup_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
echo "$wm_class" | grep -qF "\"$startup_class\"" || fail "StartupWMClass $startup_class, window $wm_class"
xprop -id "$window" -f _NET_WM_ICON 32c _NET_WM_ICON | grep -q '= [1-9]' || fail "the window has no icon"
for _ in $(seq 1 100); do
  [ -f "$data/config.json" ] && break
  sleep 0.1
done
[ -f "$data/config.json" ] || fail "no state file in the per-user folder"
[ -e "$work/root/usr/bin/data" ] && fail "a data folder beside the program"
[ -e "$work/root/usr/bin/data.lock" ] && fail "a lock file beside the program"
kill -TERM "$pid"
status=0
for _ in $(seq 1 200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "still running 20 s after SIGTERM"
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "SIGTERM gave status $status"
# The first start drew the brand's own password and stored it protected.
python3 -c '
import json, sys
p = json.load(open(sys.argv[1]))["profile"]["password"]
assert p.startswith("enc:v1:"), p
' "$data/config.json" || fail "the state file is not complete, or its password is not protected"
echo "ok: the unpacked program starts, keeps its data per user and ends with status 0"
