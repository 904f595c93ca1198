#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, or the packages named as arguments.
# Idempotent: apt-get runs only when something is missing.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config ninja-build
  libgtest-dev libgmock-dev
  libxxhash-dev xxhash
  libcurl4-openssl-dev openssl libssl-dev ca-certificates
  qt6-base-dev qt6-declarative-dev libgl-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-shapes qml6-module-qtquick-dialogs qml6-module-qtquick-window
  qml6-module-qtquick-templates qml6-module-qtqml-workerscript qml6-module-qtqml
  qt6-qpa-plugins
  fonts-dejavu-core
  xdg-utils
  dbus-daemon
)

if (($#)); then PACKAGES=("$@"); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
