#!/usr/bin/env bash
# Builds what is needed and runs the test client against the simulated
# default rig, showing the kit's log on standard error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_BUILD_DIR:-$root/build}
jobs=$(nproc 2>/dev/null || echo 2)

"$root/tools/ensure-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KX_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$jobs" --target TestClient
KX_SIM_DEBUG_LEVEL=${KX_SIM_DEBUG_LEVEL:-0x7} KX_SIM_DEBUG_OUTPUT=stderr "$build/TestClient"
