#!/usr/bin/env bash
# Builds Quorvantis and redraws the README pictures in docs/screenshots/: the real window, driven by the real
# controller, in the light and dark schemes, for a synthetic game at a player's usual place.
# - Linux (Qt's offscreen platform): the game at /home/player/Games/Starfall Odyssey, on a private /home of this run
#   (a mount namespace: needs root; the machine's /home is neither seen nor touched).
# - Windows, when QV_QT_WINDOWS names a Qt for Windows (scripts/build-windows.sh): the Windows build under Wine, in a
#   real window of Qt's windows platform on a virtual X display, the game at C:\Games\Starfall Odyssey of the Wine
#   prefix; the pictures are named windows-*.png. Each scheme comes from Windows' own setting (the apps' mode,
#   HKCU AppsUseLightTheme: 1 light, 0 dark), set in the prefix before the program starts; the value found there
#   before is put back after.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/docs/screenshots"
"$root/scripts/deps.sh"
QV_TARGET=qv_screenshots "$root/scripts/build.sh"
tool="${QV_BUILD_DIR:-$root/build}/gui/tools/qv_screenshots"
unshare --mount --propagation private sh -c '
  mount -t tmpfs -o mode=0755 qv-home /home && mkdir -p /home/player/Games &&
  QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software exec "$0" "$1" "/home/player/Games/Starfall Odyssey"' \
  "$tool" "$out"

if [[ -n ${QV_QT_WINDOWS:-} ]]; then
  "$root/scripts/deps.sh" xvfb xauth
  build="${QV_WINDOWS_BUILD_DIR:-$root/build-windows}"
  QV_TARGET=qv_screenshots "$root/scripts/build-windows.sh"
  prefix="$build/wineprefix-window"
  [[ -d $prefix ]] || "$root/scripts/wine-prefix.sh" "$prefix"
  mkdir -p "$prefix/drive_c/Games"
  export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
  key='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'
  before="$(wine reg query "$key" /v AppsUseLightTheme 2>/dev/null | tr -d '\r' | awk '$1 == "AppsUseLightTheme" { print $3 }' || true)"
  restore() {
    if [[ -n $before ]]; then
      wine reg add "$key" /v AppsUseLightTheme /t REG_DWORD /d "$((before))" /f >/dev/null
    else
      wine reg delete "$key" /v AppsUseLightTheme /f >/dev/null 2>&1 || true
    fi
    wineserver -w
  }
  trap restore EXIT
  for light in 1 0; do
    wine reg add "$key" /v AppsUseLightTheme /t REG_DWORD /d "$light" /f >/dev/null
    # Wine hands QT_* variables over only as WINEQT_*.
    WINEQT_QPA_PLATFORM=windows xvfb-run -a -s "-screen 0 1920x1200x24" \
      sh -c 'wine "$0" "$(winepath -w "$1")" "C:\Games\Starfall Odyssey"; status=$?; wineserver -w; exit $status' \
      "$build/gui/tools/qv_screenshots.exe" "$out"
  done
fi
