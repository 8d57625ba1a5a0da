#!/usr/bin/env bash
# Builds the kit for 64-bit Windows with the MinGW-w64 cross compiler and runs
# its tests under Wine:
#   - the whole test suite with the simulated platform (KX_PLATFORM=sim),
#     which runs the kit's own code where Windows differs from Linux (16-bit
#     wide characters, 32-bit long, the record layouts);
#   - the suite of the real platform (KX_PLATFORM=win32) against Wine's
#     registry, threads, SetupAPI and file handles, which also runs the test
#     client to its end;
#   - the binary interface: both builds make kxsdk.dll (KX_SHARED), whose
#     export table is checked, and on the simulated platform a client written
#     in C loads the DLL and drives the wheel through the interfaces' slot
#     tables; then the example is built with MinGW against the installed
#     package (import library) and run;
#   - the report log: one written by the Windows build's kxrig under Wine is
#     replayed by the Linux kxrig (tools/kxrig/kxrig-view-check.sh).
# The suites link the kit's objects statically, as before. KX_CMAKE_ARGS adds
# options to every configuration (CI: -DKX_WARNINGS_AS_ERRORS=ON).
# Installs what is missing (Debian, as root): the Linux build tools,
# g++-mingw-w64-x86-64-posix and wine64. Wine runs headless in a prefix of its
# own in a temporary folder, removed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_WINDOWS_BUILD_DIR:-$root/build-windows}
jobs=$(nproc 2>/dev/null || echo 2)

"$root/tools/ensure-deps.sh"

windows_packages=(g++-mingw-w64-x86-64-posix wine64 googletest)
missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null 2>&1 || missing+=(wine64)
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
if [ ${#missing[@]} -ne 0 ]; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "Missing for the Windows build: ${missing[*]}" >&2
    echo "Install them (Debian/Ubuntu): sudo apt-get install ${windows_packages[*]}" >&2
    exit 1
  fi
fi

# Wine: its own prefix, no display, no prompts for Mono or Gecko, no debug
# channels on the terminal, and no HID bus of its own (a virtual keyboard and
# mouse), so the machine has no HID device but those a test registers.
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kxsdk-wine.XXXXXX")
export WINEPREFIX=$prefix/wine WINEARCH=win64 WINEDEBUG=-all DISPLAY= WINEDLLOVERRIDES="mscoree,mshtml=;winebus.sys=d"
unset WAYLAND_DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT

toolchain="$root/cmake/mingw-w64-x86_64.cmake"
configure_and_build() {
  local platform=$1
  cmake -S "$root" -B "$build/$platform" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DKX_PLATFORM="$platform" -DKX_SHARED=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KX_CMAKE_ARGS:-} >/dev/null
  cmake --build "$build/$platform" -j"$jobs"
}

# The prefix is made while the compiler runs.
(wineboot -i >/dev/null 2>&1 && wineserver -w) &
boot=$!
configure_and_build sim
configure_and_build win32
# The example against the simulated platform's installed DLL package.
cmake --install "$build/sim" --prefix "$build/sim/install" >/dev/null
cmake -S "$root/examples" -B "$build/sim/examples" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DKXSdk_DIR="$build/sim/install/lib/cmake/KXSdk" >/dev/null
cmake --build "$build/sim/examples" -j"$jobs"
wait "$boot"

# The server stays up for the whole run instead of starting for each program.
wineserver -p
# The log mask the real-platform suite reads at start-up, in the 32-bit view only.
wine reg add 'HKLM\SOFTWARE\Korvane Vessa AG' /v DebugLevelMeridianSdk /t REG_DWORD /d 0xFFFFFFFF /reg:32 /f \
  >/dev/null

# Both suites run whatever the first gives; standard input is an empty pipe,
# so nothing will be typed at a pause.
failed=()
for platform in sim win32; do
  echo "Windows build, $platform platform, under $(wine --version):"
  : | ctest --test-dir "$build/$platform" --output-on-failure --timeout 600 || failed+=("$platform")
done
echo "The example against kxsdk.dll, under Wine:"
WINEPATH="$build/sim/install/bin" wine "$build/sim/examples/kx_example.exe" </dev/null || failed+=(example)
# The report log is the same on both systems: one the Windows build's kxrig
# writes under Wine, replayed by the Linux kxrig.
echo "A report log of the Windows build, replayed by the Linux kxrig:"
linux_build=${KX_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KX_CMAKE_ARGS:-} >/dev/null
cmake --build "$linux_build" -j"$jobs" --target kxrig
bash "$root/tools/kxrig/kxrig-view-check.sh" replay "$linux_build/tools/kxrig/kxrig" \
  wine "$build/sim/tools/kxrig/kxrig.exe" || failed+=(report-log)
if [ ${#failed[@]} -ne 0 ]; then
  echo "Windows suites that failed: ${failed[*]}" >&2
  exit 1
fi
