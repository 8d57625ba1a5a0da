#!/usr/bin/env bash
# Builds what is needed and runs every test: the kit's test suite, then the
# example program built against an installed copy of the kit.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_BUILD_DIR:-$root/build}
jobs=$(nproc 2>/dev/null || echo 2)

"$root/tools/ensure-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_BUILD_BENCH=ON ${KX_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 120

prefix="$build/install"
cmake --install "$build" --prefix "$prefix" >/dev/null
cmake -S "$root/examples" -B "$build/examples" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$build/examples" -j"$jobs"
"$build/examples/kx_example" </dev/null
