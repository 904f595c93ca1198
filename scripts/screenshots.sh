#!/usr/bin/env bash
# Builds Quorvantis and redraws the README pictures in docs/screenshots/:
# the real window, driven by the real controller, in the light and dark schemes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
  "${QV_BUILD_DIR:-$root/build}/gui/tools/qv_screenshots" "$root/docs/screenshots"
