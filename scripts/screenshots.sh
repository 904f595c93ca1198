#!/usr/bin/env bash
# Builds Quorvantis and redraws the README pictures in docs/screenshots/: the real window, driven by the real
# controller, in the light and dark schemes, for a synthetic game at a player's usual place.
# - Linux (Qt's offscreen platform): the game at /home/player/Games/Starfall Odyssey, on a private /home of this run
#   (a mount namespace: needs root; the machine's /home is neither seen nor touched).
# - Windows, when QV_QT_WINDOWS names a Qt for Windows (scripts/build-windows.sh): the Windows build under Wine, in a
#   real window of Qt's windows platform on a virtual X display, the game at C:\Games\Starfall Odyssey of the Wine
#   prefix; the pictures are named windows-*.png. Each scheme comes from Windows' own setting (the apps' mode,
#   HKCU AppsUseLightTheme: 1 light, 0 dark), set in the prefix before the program starts; then the failed verify
#   once more in the light scheme at a display scale of 150 % (HKCU\Control Panel\Desktop LogPixels 144):
#   windows-failed-verify-light-150.png. The values found there before are put back after.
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
  desktop='HKCU\Control Panel\Desktop'
  # A REG_DWORD value of the prefix, empty when there is none.
  read_value() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v name="$2" '$1 == name { print $3 }' || true; }
  put_back() {
    if [[ -n $3 ]]; then
      wine reg add "$1" /v "$2" /t REG_DWORD /d "$(($3))" /f >/dev/null
    else
      wine reg delete "$1" /v "$2" /f >/dev/null 2>&1 || true
    fi
  }
  before="$(read_value "$key" AppsUseLightTheme)"
  pixels_before="$(read_value "$desktop" LogPixels)"
  restore() {
    put_back "$key" AppsUseLightTheme "$before"
    put_back "$desktop" LogPixels "$pixels_before"
    wineserver -w
  }
  trap restore EXIT
  shoot() {
    wine reg add "$key" /v AppsUseLightTheme /t REG_DWORD /d "$1" /f >/dev/null
    wine reg add "$desktop" /v LogPixels /t REG_DWORD /d "$2" /f >/dev/null
    # The Wine server these started has no display: the program is to start one of its own on the virtual one.
    wineserver -w
    # Wine hands QT_* variables over only as WINEQT_*.
    WINEQT_QPA_PLATFORM=windows xvfb-run -a -s "-screen 0 1920x1200x24" \
      sh -c 'wine "$0" "$(winepath -w "$1")" "C:\Games\Starfall Odyssey"; status=$?; wineserver -w; exit $status' \
      "$build/gui/tools/qv_screenshots.exe" "$out"
  }
  shoot 1 96
  shoot 0 96
  shoot 1 144
fi
