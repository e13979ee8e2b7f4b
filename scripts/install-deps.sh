#!/usr/bin/env bash
# Installs every Debian package the suite needs to build, run and test. Safe to run again:
# when everything is present it does nothing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-httpserver-dev qt6-websockets-dev qt6-webengine-dev qt6-svg-dev
  libsecret-1-dev gnome-keyring libssl-dev libcanberra-dev libsimdjson-dev
  libx11-dev libxcb1-dev libxkbcommon-dev libxkbcommon-x11-dev libxcb-xkb-dev libgl-dev
  xvfb xauth xdotool x11-xkb-utils x11-utils openbox xcompmgr trayer dbus dbus-x11 libglib2.0-bin xdg-utils ca-certificates
  fonts-droid-fallback fonts-noto-color-emoji
)

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "Cannot install them: run this script as root, or install sudo." >&2
    exit 1
  fi
  sudo="sudo"
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
