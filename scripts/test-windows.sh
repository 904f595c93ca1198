#!/usr/bin/env bash
# Cross-builds the whole program for 64-bit Windows (scripts/build-windows.sh: QV_QT_WINDOWS names the Qt for
# Windows) and runs every Windows test program under Wine: the window's on Qt's offscreen platform, in a headless
# Wine prefix of the build tree. Build tree: build-windows/ (or $QV_WINDOWS_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QV_WINDOWS_BUILD_DIR:-$root/build-windows}"
"$root/scripts/build-windows.sh" "$@"
cd "$build"
ctest --output-on-failure -j "${QV_JOBS:-$(nproc)}"
