#!/usr/bin/env bash
# Builds Quorvantis and starts it. A folder (or a .qvantis file) argument opens it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release
exec "${QV_BUILD_DIR:-$root/build}/gui/quorvantis" "$@"
