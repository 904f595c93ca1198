#!/usr/bin/env bash
# Cross-builds the whole program for 64-bit Windows with mingw-w64 against a static Qt for Windows.
# Build tree: build-windows/ (or $QV_WINDOWS_BUILD_DIR); the program lands in build-windows/gui/quorvantis.exe.
# QV_TARGET builds one target only; extra arguments go to cmake.
#
# QV_QT_WINDOWS names the Qt for Windows: its archive (.tar.xz, unpacked into the build tree once, and again when
# the archive changes) or a folder that holds it unpacked (the static Qt for x86_64-w64-mingw32 and a host Qt of the
# same version with moc, rcc, qmlcachegen ...). scripts/build-qt-windows.sh builds one from Debian's sources.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QV_WINDOWS_BUILD_DIR:-$root/build-windows}"
jobs="${QV_JOBS:-$(nproc)}"

qt="${QV_QT_WINDOWS:-}"
if [[ -z $qt || ! -e $qt ]]; then
  echo "set QV_QT_WINDOWS to a static Qt 6.8 for mingw-w64 (its .tar.xz or its folder); scripts/build-qt-windows.sh builds one" >&2
  exit 1
fi

"$root/scripts/deps.sh" cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 googletest libxxhash-dev xz-utils
# Fonts for the window under Wine: Wine's own, the faces of the Linux tests and a CJK fallback.
"$root/scripts/deps.sh" fonts-wine fonts-dejavu-core fonts-droid-fallback
# The WinHTTP tests run beside a local HTTPS server: openssl s_server.
"$root/scripts/deps.sh" openssl

mkdir -p "$build"
if [[ -f $qt ]]; then
  unpacked="$build/qt-windows"
  sum="$(sha256sum "$qt" | cut -d' ' -f1)"
  if [[ "$(cat "$unpacked.stamp" 2>/dev/null)" != "$sum" ]]; then
    echo "Unpacking $(basename "$qt") into $unpacked"
    rm -rf "$unpacked" "$unpacked.stamp"
    mkdir -p "$unpacked"
    tar -xJf "$qt" -C "$unpacked"
    echo "$sum" >"$unpacked.stamp"
  fi
  qt="$unpacked"
fi
# The target Qt holds the Windows platform plugin; the host Qt the tools that run here.
target_qt="$(dirname "$(dirname "$(dirname "$(find "$qt" -path '*/plugins/platforms/libqwindows.a' -print -quit)")")")"
host_qt="$(dirname "$(dirname "$(find "$qt" -path '*/libexec/moc' -print -quit)")")"
if [[ $target_qt == . || $host_qt == . ]]; then
  echo "$qt holds no static Qt for Windows (plugins/platforms/libqwindows.a) and host Qt (libexec/moc)" >&2
  exit 1
fi

# Release: the tests need no debug information, and linking it into every static Qt program costs minutes.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-posix.cmake" \
  -DQV_QT_WINDOWS_PREFIX="$target_qt" -DQT_HOST_PATH="$host_qt" \
  -DQV_WARNINGS_AS_ERRORS="${QV_WARNINGS_AS_ERRORS:-OFF}" "$@" >/dev/null
cmake --build "$build" -j "$jobs" ${QV_TARGET:+--target "$QV_TARGET"}
