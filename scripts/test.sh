#!/usr/bin/env bash
# Builds Quorvantis with its tests and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh"
export QV_BUILD_DIR="${QV_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh"
# Window tests need no display.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
cd "$QV_BUILD_DIR"
ctest --output-on-failure -j "${QV_JOBS:-$(nproc)}"
