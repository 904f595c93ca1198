#!/usr/bin/env bash
# Cross-builds the core and the platform layer for 64-bit Windows with mingw-w64
# and runs their tests under Wine. The window itself needs Qt for Windows, which
# is not packaged here, so it is not built; the controller's and the window's
# code is compiled syntax-only for Windows instead. Build tree: build-windows/
# (or $QV_WINDOWS_BUILD_DIR); the Wine prefix lives inside it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QV_WINDOWS_BUILD_DIR:-$root/build-windows}"
jobs="${QV_JOBS:-$(nproc)}"

"$root/scripts/deps.sh" cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 googletest libxxhash-dev
# The WinHTTP tests run beside a local HTTPS server: openssl s_server.
"$root/scripts/deps.sh" openssl

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-posix.cmake" -DQV_BUILD_GUI=OFF \
  -DQV_WARNINGS_AS_ERRORS="${QV_WARNINGS_AS_ERRORS:-OFF}" "$@" >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs"

# The controller and the window: a syntax-only compile for Windows against this machine's Qt headers.
"$root/scripts/check-windows-controller.sh" "$build"
