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
  libcurl4-openssl-dev libtorrent-rasterbar-dev zlib1g-dev
  libsqlite3-dev
  ffmpeg python3 bubblewrap xvfb xdotool libx11-dev dbus xauth openssl xdg-utils zbar-tools tzdata
  chromium at-spi2-core
  clang libclang-rt-14-dev llvm-14
  python3-pyftpdlib mktorrent aria2
  # the order of the flushes a finished download makes, seen on its system calls
  strace
  # scripts/package.sh (dpkg-shlibdeps) and the package's tests
  dpkg-dev lintian
)
# Servers the end-to-end tests start on loopback with their own configuration.
# Their packages would also start a system service (nginx on port 80): they
# are installed apart, with every service start refused meanwhile.
service_packages=(nginx-light)

missing_of() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      echo "$p"
    fi
  done
}

mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_services < <(missing_of "${service_packages[@]}")

[ ${#missing[@]} -eq 0 ] && [ ${#missing_services[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq

if [ ${#missing[@]} -gt 0 ]; then
  echo "[setup]: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

[ ${#missing_services[@]} -eq 0 ] && exit 0

# invoke-rc.d and deb-systemd-invoke ask this program first; 101 forbids the
# start. A policy already there (a container's) is set aside and put back.
policy=/usr/sbin/policy-rc.d
kept_policy="$policy.setup-kept"
restore_policy() {
  "${sudo_cmd[@]}" rm -f "$policy"
  if [ -e "$kept_policy" ] || [ -L "$kept_policy" ]; then
    "${sudo_cmd[@]}" mv -f "$kept_policy" "$policy"
  fi
}
if [ -e "$policy" ] || [ -L "$policy" ]; then
  "${sudo_cmd[@]}" mv -f "$policy" "$kept_policy"
fi
trap restore_policy EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
printf '#!/bin/sh\n# scripts/setup.sh installs packages: no service starts meanwhile.\nexit 101\n' |
  "${sudo_cmd[@]}" tee "$policy" >/dev/null
"${sudo_cmd[@]}" chmod 0755 "$policy"

# A machine that had no nginx gets none at boot either; one that had it keeps its own.
nginx_was_there=0
[ -z "$(missing_of nginx)" ] && nginx_was_there=1
echo "[setup]: installing ${missing_services[*]} (no service started)"
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing_services[@]}" >/dev/null
if [ "$nginx_was_there" -eq 0 ] && command -v deb-systemd-helper >/dev/null; then
  "${sudo_cmd[@]}" deb-systemd-helper disable nginx.service >/dev/null 2>&1 || true
fi
