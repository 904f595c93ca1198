#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 16 and runs each for a while.
#   ./scripts/fuzz.sh            # 60 seconds per target
#   ./scripts/fuzz.sh 300        # 300 seconds per target
# Not part of the test run. Installs clang-16 and its fuzzer runtime when missing
# (clang 14 cannot compile libstdc++ 12's std::expected).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
missing=()
for p in clang-16 libclang-rt-16-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
"$root/scripts/deps.sh"
build="${QV_FUZZ_BUILD_DIR:-$root/build-fuzz}"
CXX=clang++-16 cmake -S "$root" -B "$build" -G Ninja -DQV_FUZZ=ON -DQV_BUILD_GUI=OFF -DQV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${QV_JOBS:-$(nproc)}"
for target in fuzz_manifest fuzz_ignore fuzz_ignore_file fuzz_settings fuzz_update_manifest; do
  corpus="$build/corpus-$target"
  mkdir -p "$corpus"
  echo "== $target ($seconds s)"
  "$build/core/fuzz/$target" "$corpus" -max_total_time="$seconds" -malloc_limit_mb=64 -print_final_stats=1 2>&1 | tail -n 12
done
