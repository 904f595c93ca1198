#!/usr/bin/env bash
# Builds the Windows program (scripts/build-windows.sh: QV_QT_WINDOWS names the Qt for Windows) and starts it under
# Wine on this machine's X display, in a Wine prefix of its own in the build tree (build-windows/wineprefix-window),
# with Wine's fonts and Qt Quick's software renderer (Wine cannot build the Direct3D shaders).
#   run-windows.sh [game folder or .qvantis file]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QV_WINDOWS_BUILD_DIR:-$root/build-windows}"
if [[ -z ${DISPLAY:-} ]]; then
  echo "run-windows: no X display (DISPLAY is not set); under Xvfb: xvfb-run -a $0 $*" >&2
  exit 1
fi
QV_TARGET=quorvantis "$root/scripts/build-windows.sh"
prefix="$build/wineprefix-window"
[[ -d $prefix ]] || "$root/scripts/wine-prefix.sh" "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
args=()
(($#)) && args=("$(winepath -w "$1")")
exec wine "$build/gui/quorvantis.exe" "${args[@]}"
