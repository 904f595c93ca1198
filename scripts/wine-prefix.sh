#!/usr/bin/env bash
# Makes (or refreshes) a Wine prefix in which the Windows build's Qt programs draw, text included.
#   wine-prefix.sh <prefix folder> [--headless]
# WINE, WINEBOOT and WINESERVER name the programs (default: found on PATH).
#
# - Wine's own fonts (Tahoma is "MS Shell Dlg", the Windows UI font Qt asks for) go into C:\windows\Fonts and are
#   registered there: Debian's Wine does not find them where fonts-wine installs them. The host's fonts need nothing;
#   Wine lists them itself (a copy in C:\windows\Fonts would make it drop them).
# - C:\qt-fonts is the offscreen platform's font folder (QT_QPA_FONTDIR; the windows platform ignores it): the
#   same faces as the Linux tests, and a fallback for CJK text.
# - Qt Quick draws with its software renderer here: Wine's HLSL compiler cannot build Qt's Direct3D 11 shaders,
#   which then draw nothing but the clear colour. A real Windows keeps Direct3D.
# - HKCU\Environment reaches every program of the prefix; Wine does not pass QT_* variables from the host.
# - --headless: the null display driver, so that tests need no X display, and a Wine server left running for them.
set -euo pipefail
prefix="${1:?usage: $0 <prefix folder> [--headless]}"
headless=0
[[ "${2:-}" == --headless ]] && headless=1
wine="${WINE:-wine}"
wineboot="${WINEBOOT:-wineboot}"
wineserver="${WINESERVER:-wineserver}"

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
mkdir -p "$prefix"
# A server left running by an earlier run (interrupted, or one that never ran the tests' cleanup) would keep the
# old settings, and the wait for its end below would never return.
"$wineserver" -k 2>/dev/null || true
"$wineboot" --init >/dev/null 2>&1

fonts="$prefix/drive_c/windows/Fonts"
mkdir -p "$fonts"
cp -f /usr/share/wine/fonts/* "$fonts/"
qt_fonts="$prefix/drive_c/qt-fonts"
mkdir -p "$qt_fonts"
cp -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf \
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf /usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf \
  "$qt_fonts/"

reg_add() { "$wine" reg add "$1" /v "$2" /t REG_SZ /d "$3" /f >/dev/null; }
reg_add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' 'Tahoma (TrueType)' tahoma.ttf
reg_add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' 'Tahoma Bold (TrueType)' tahomabd.ttf
reg_add 'HKCU\Environment' QT_QPA_FONTDIR 'C:\qt-fonts'
reg_add 'HKCU\Environment' QT_QUICK_BACKEND software
if ((headless)); then
  reg_add 'HKCU\Software\Wine\Drivers' Graphics null
else
  "$wine" reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f >/dev/null 2>&1 || true
fi
# Settings are read when the Wine server starts.
"$wineserver" -w
if ((headless)); then
  # One server (and the system processes it starts) for all the tests that follow, detached from every output:
  # started by a test program instead, they would hold that test's output pipe open, and the test would wait for
  # them. The tests' cleanup ends it (wineserver -k).
  "$wineserver" -p </dev/null >/dev/null 2>&1
  "$wine" wineboot </dev/null >/dev/null 2>&1
fi
