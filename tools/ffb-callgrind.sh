#!/usr/bin/env bash
# Counts the instructions of one pass of the force-feedback command thread:
# runs the pass benchmarks under callgrind and prints, for each, the
# instructions executed inside the passes of the benchmark's timed loop
# divided by their number (callgrind counts are exact, whatever the load of
# the machine).
#
#   tools/ffb-callgrind.sh [BUILD_DIR] [BENCHMARK_REGEX]
#
# BUILD_DIR (default build-rel) is configured as a Release build with the
# benchmarks and built; BENCHMARK_REGEX (default: every pass benchmark)
# selects the benchmarks. Needs valgrind.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-rel}
filter=${2:-BM_CalculateAndSendPass}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 6 ] && jobs=6

if ! command -v valgrind >/dev/null 2>&1; then
  echo "ffb-callgrind: valgrind is missing (Debian/Ubuntu: apt-get install valgrind)" >&2
  exit 1
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$jobs" --target kxsdk_bench >/dev/null
bench=$build/bench/kxsdk_bench

work=$(mktemp -d "${TMPDIR:-/tmp}/kxsdk-callgrind.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Every benchmark the filter selects, one callgrind run each.
names=$(KX_SIM_RIG=empty KX_SIM_DEBUG_LEVEL=0 "$bench" --benchmark_list_tests --benchmark_filter="$filter")
printf '%-40s %8s %14s\n' benchmark passes instructions/pass
for name in $names; do
  out=$work/callgrind.out
  # The name is matched whole: BM_X/1 must not also run BM_X/16.
  KX_SIM_RIG=empty KX_SIM_DEBUG_LEVEL=0 valgrind --tool=callgrind --callgrind-out-file="$out" \
    --compress-strings=no --compress-pos=no \
    "$bench" --benchmark_filter="^${name}\$" --benchmark_min_time=0.02 >/dev/null 2>&1
  # The calls from the benchmark's TimedPass to the pass, with their
  # inclusive cost: "calls=N ..." is followed by the line "<position> <Ir>".
  awk -v name="$name" '
    /^fn=/ { inTimed = index($0, "TimedPass(") > 0; next }
    /^cfn=/ { toPass = inTimed && index($0, "KXThreadFFBCommand::PrivateCalculateAndSend(") > 0; next }
    /^calls=/ { if (toPass) { split($0, c, /[= ]/); calls += c[2]; want = 1 } next }
    want { ir += $2; want = 0; toPass = 0 }
    END {
      if (calls == 0) { printf "%-40s no passes counted\n", name; exit 1 }
      printf "%-40s %8d %14.0f\n", name, calls, ir / calls
    }' "$out"
done
