#!/usr/bin/env bash
# Configures and builds into build/ (or $QV_BUILD_DIR). The run and test commands share this one configuration, so
# whichever runs second reuses the first one's build. QV_TARGET builds one target only; extra arguments go to cmake.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QV_BUILD_DIR:-$root/build}"
jobs="${QV_JOBS:-$(nproc)}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQV_WARNINGS_AS_ERRORS="${QV_WARNINGS_AS_ERRORS:-OFF}" -DQV_DEBUG_INFO="${QV_DEBUG_INFO:-ON}" "$@" >/dev/null
cmake --build "$build" -j "$jobs" ${QV_TARGET:+--target "$QV_TARGET"}
