#!/usr/bin/env bash
# Builds Quorvantis and starts it. A folder (or a .qvantis file) argument opens it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh"
# Only the program itself; after the test command this is already up to date.
QV_TARGET=quorvantis "$root/scripts/build.sh"
exec "${QV_BUILD_DIR:-$root/build}/gui/quorvantis" "$@"
