#!/usr/bin/env bash
# Builds what is needed and runs every test: the kit's test suite, then the
# example program built against an installed copy of the kit, the slot order
# of the installed headers under the GNU and MSVC ABIs, and the kit as a
# shared library with the example linked against that.
# KX_CMAKE_ARGS adds options to both configurations (CI: -DKX_WARNINGS_AS_ERRORS=ON).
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

# Every exported interface keeps its slots under both ABIs.
bash "$root/tests/abi/check-slots.sh" "$prefix/include/KXSdk"

# The shared library: the kit alone, its exported symbols, and the example
# linked against libkxsdk.so through the installed package.
shared="$build/shared"
cmake -S "$root" -B "$shared" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_SHARED=ON -DKX_BUILD_TESTS=OFF \
  ${KX_CMAKE_ARGS:-} >/dev/null
cmake --build "$shared" -j"$jobs" --target kxsdk
cmake -DLIBRARY="$shared/libkxsdk.so" -DTOOL=nm -DEXPECTED="$root/tests/abi/exports.txt" -DPLATFORM=sim \
  -P "$root/tests/abi/KXExportsCheck.cmake"
cmake --install "$shared" --prefix "$shared/install" >/dev/null
cmake -S "$root/examples" -B "$shared/examples" -DCMAKE_PREFIX_PATH="$shared/install" >/dev/null
cmake --build "$shared/examples" -j"$jobs"
if ! readelf -d "$shared/examples/kx_example" | grep -q 'NEEDED.*\[libkxsdk\.so\.[0-9]'; then
  echo "the example is not linked against libkxsdk.so" >&2
  exit 1
fi
"$shared/examples/kx_example" </dev/null
