#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a bounded time on a copy of its
# seed corpus (the repository is not written). Fails on any crash, leak,
# sanitizer report or hang, and prints the input that caused it.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 30); TARGET: input_report configuration
# device_path rig_file api (default all). KX_FUZZ_BUILD_DIR sets the build
# folder (default build-fuzz); KX_FUZZ_KEEP=1 keeps the work folder (corpora
# grown, logs, crash inputs) and prints where it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(input_report configuration device_path rig_file api)
build=${KX_FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=$(nproc 2>/dev/null || echo 2)

case "$seconds" in
  '' | *[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number, got \"$seconds\"" >&2; exit 2 ;;
esac

# clang with libFuzzer's runtime (Debian: clang and libclang-rt-dev).
fuzzer_links() {
  command -v clang++ >/dev/null 2>&1 || return 1
  local probe
  probe=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/probe.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1
  local status=$?
  rm -rf "$probe"
  return $status
}
"$root/tools/ensure-deps.sh"
if ! fuzzer_links; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing: clang libclang-rt-dev"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq clang libclang-rt-dev >/dev/null
  fi
  if ! fuzzer_links; then
    echo "fuzz.sh: clang with libFuzzer is missing (Debian/Ubuntu: sudo apt-get install clang libclang-rt-dev)" >&2
    exit 1
  fi
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_FUZZ=ON \
  -DKX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]/#/kxfuzz_}"

work=$(mktemp -d)
if [ "${KX_FUZZ_KEEP:-0}" = 1 ]; then
  echo "fuzz.sh: work folder $work"
else
  trap 'rm -rf "$work"' EXIT
fi

# Every category of the kit's log on, so its messages are fuzzed too; the
# machine starts empty (each target sets up its own).
export KX_SIM_DEBUG_LEVEL=0xFFFFFFFF KX_SIM_RIG=empty
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=()
for target in "${targets[@]}"; do
  dir="$work/$target"
  mkdir -p "$dir/corpus"
  [ -d "$root/tests/fuzz/corpus/$target" ] && cp -R "$root/tests/fuzz/corpus/$target/." "$dir/corpus/"
  [ "$target" = rig_file ] && cp "$root"/rig/rigs/*.json "$dir/corpus/"
  args=(-max_total_time="$seconds" -timeout=60 -print_final_stats=1 -artifact_prefix="$dir/")
  [ -f "$root/tests/fuzz/$target.dict" ] && args+=(-dict="$root/tests/fuzz/$target.dict")
  status=0
  "$build/tests/fuzz/kxfuzz_$target" "${args[@]}" "$dir/corpus" >"$dir/log" 2>&1 </dev/null || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log")
  if [ "$status" -eq 0 ]; then
    echo "kxfuzz_$target: ${runs:-?} inputs in ${seconds} s, ${rate:-?} per second, corpus $(ls "$dir/corpus" | wc -l) inputs: clean"
    continue
  fi
  failed+=("$target")
  echo "kxfuzz_$target: FAILED (exit $status) after ${runs:-?} inputs; the end of its log:"
  grep -v -E '^#[0-9]+|^INFO:' "$dir/log" | tail -n 80
  for input in "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* "$dir"/slow-unit-*; do
    [ -f "$input" ] || continue
    echo "kxfuzz_$target: the input $(basename "$input") ($(wc -c <"$input") bytes), in hex:"
    od -An -tx1 -v "$input"
  done
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: findings in ${failed[*]}" >&2
  exit 1
fi
echo "fuzz.sh: ${#targets[@]} targets clean, ${seconds} s each"
