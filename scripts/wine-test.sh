#!/usr/bin/env bash
# Runs one Windows test program under Wine for CTest.
#   wine-test.sh <wine> <program.exe> [arguments...]   (Wine's environment set by the caller)
#
# - The program's output goes through a file, printed when it ends: a Wine process it starts on the way (the
#   desktop that the first window brings up) inherits that file instead of CTest's pipe, so CTest does not wait for
#   it to end.
# - QV_WINE_TEST_SECONDS (default 300) bounds the run: past it the program's threads are printed with their
#   stacks (winedbg "bt all") and it is ended, failing the test under its own name before CTest's limit.
set -uo pipefail
wine=$1
shift
program=$1
limit=${QV_WINE_TEST_SECONDS:-300}
out=$(mktemp)
trap 'rm -f "$out"' EXIT

"$wine" "$@" </dev/null >"$out" 2>&1 &
pid=$!

# The watchdog: its sleep ends with it, so that nothing of it holds CTest's pipe afterwards.
(
  trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
  sleep "$limit" &
  sleeper=$!
  wait "$sleeper"
  name=$(basename "$program")
  echo "*** $name still running after $limit s: the threads of its process"
  # winedbg names the process by its Windows id, listed with its executable.
  wpid=$("$wine" winedbg --command "info process" 2>/dev/null | tr -d '\r' |
    awk -v exe="'$name'" 'tolower($NF) == tolower(exe) { print $1; exit }' | sed 's/^[^0-9a-fA-F]*//')
  if [[ -n $wpid ]]; then
    # "bt all" walks every process of the Wine server: keep only this program's threads.
    # winedbg reads no mingw symbols: the program's own frames are named from its symbol table.
    nm=$(command -v x86_64-w64-mingw32-nm || true)
    timeout 120 "$wine" winedbg --command "bt all" "0x$wpid" 2>&1 | tr -d '\r' |
      awk -v exe="$name):" '/^Backtracing for thread/ { keep = index(tolower($0), tolower(exe)) > 0 } keep' |
      awk -v module=" in ${name%.exe} (" -v symbols=<(if [[ -n $nm ]]; then "$nm" -C -n --defined-only "$program"; fi) '
        function value(hex,   digits, i, v) {
          digits = "0123456789abcdef"; hex = tolower(hex); sub(/^0x/, "", hex); v = 0
          for (i = 1; i <= length(hex); ++i) v = v * 16 + index(digits, substr(hex, i, 1)) - 1
          return v
        }
        BEGIN {
          while ((getline entry < symbols) > 0) {
            split(entry, part, " ")
            if (part[2] ~ /^[tT]$/) { ++count; at[count] = value(part[1]); sub(/^[^ ]+ [^ ]+ /, "", entry); called[count] = entry }
          }
        }
        index($0, module) && count {
          target = value($2); best = ""
          for (i = 1; i <= count && at[i] <= target; ++i) best = called[i]
          if (best != "") $0 = $0 "  " best
        }
        { print }'
  else
    echo "(winedbg did not list it)"
  fi
  kill -9 "$pid" 2>/dev/null
) >>"$out.late" 2>&1 &
watchdog=$!

wait "$pid"
status=$?
kill "$watchdog" 2>/dev/null
wait "$watchdog" 2>/dev/null
cat "$out"
if [[ -s $out.late ]]; then
  cat "$out.late"
  status=124
fi
rm -f "$out.late"
exit "$status"
