#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need.
# Idempotent: says nothing and installs nothing when everything is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git lld
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6opengl6-dev
  qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtqml qml6-module-qtqml-models
  qml6-module-qttest qml6-module-qt-labs-settings qml6-module-qt5compat-graphicaleffects
  qml6-module-qt-labs-folderlistmodel qml6-module-qtquick-dialogs qml6-module-qtquick-shapes
  fonts-inter imagemagick libqt6svg6
  qt6-multimedia-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-alsa
  libssl-dev libquazip1-qt6-dev picojson-dev libqrcodegencpp-dev
  libcurl4-openssl-dev libtorrent-rasterbar-dev
  libsqlite3-dev
  ffmpeg python3 bubblewrap xvfb xdotool libx11-dev dbus xauth openssl xdg-utils zbar-tools tzdata
  chromium at-spi2-core
  clang libclang-rt-14-dev llvm-14
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "[setup]: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
