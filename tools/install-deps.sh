#!/usr/bin/env bash
# Installs every Debian package needed to build, test and run the program.
# Idempotent and non-interactive; uses sudo when not root.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  # libraries
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev libqt6svg6
  nlohmann-json3-dev libzip-dev libsodium-dev libsqlite3-dev
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring
  libgtest-dev libgmock-dev libbenchmark-dev
  # runtime for the offscreen and xcb platforms, fonts for a readable window
  # (the colour emoji font draws the symbols on buttons and in messages)
  # (Liberation is metric-compatible with Arial, which titles are set in)
  libgl1 libegl1 libxkbcommon0 libxcb-cursor0 fonts-dejavu-core fonts-noto-color-emoji
  fonts-liberation2
  # tests: virtual display, browsers, network namespaces, local servers
  xvfb xauth x11-utils xdotool imagemagick chromium firefox-esr iproute2 util-linux
  python3 procps dbus-daemon
  # the schedule's tests read the generated units with systemd's own tools
  # (systemd-escape, systemd-analyze); no running systemd is needed
  systemd
  # a secret store on a private session bus that holds its answer
  python3-dbus python3-gi
  # the accessibility bus, so that a test hears what a screen reader is told
  at-spi2-core
  # an independent JSON-LD processor that expands the generated schema graph
  python3-pyld
  # the report's checks: PDF text and pictures, and an HTML parser
  poppler-utils libxml2-utils
  # the package: dpkg-shlibdeps, its checker, and the desktop entry and AppStream validators
  dpkg-dev lintian desktop-file-utils appstream
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
