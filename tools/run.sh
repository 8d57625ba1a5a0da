#!/usr/bin/env bash
# Builds what is needed and runs kxrig on the simulated default rig (every
# test-client routine and force effect; arguments go to kxrig);
# --test-client runs the test client instead, with the kit's log on stderr.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_BUILD_DIR:-$root/build}
jobs=$(nproc 2>/dev/null || echo 2)

"$root/tools/ensure-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KX_CMAKE_ARGS:-} >/dev/null
if [ "${1:-}" = "--test-client" ]; then
  cmake --build "$build" -j"$jobs" --target TestClient
  KX_SIM_DEBUG_LEVEL=${KX_SIM_DEBUG_LEVEL:-0x7} KX_SIM_DEBUG_OUTPUT=stderr exec "$build/TestClient"
fi
cmake --build "$build" -j"$jobs" --target kxrig
exec "$build/tools/kxrig/kxrig" "$@"
