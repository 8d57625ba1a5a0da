#!/usr/bin/env bash
# Checks the tools the build needs; installs them on Debian when run as root,
# otherwise says exactly what to install.
set -euo pipefail

packages=(cmake g++ make clang libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev)
missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v make >/dev/null 2>&1 || missing+=(make)
# clang lays out the public headers for the MSVC and the GNU ABI (tests/abi/check-slots.sh).
command -v clang++ >/dev/null 2>&1 || missing+=(clang)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || missing+=(libgmock-dev)
[ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
[ -f /usr/include/nlohmann/json.hpp ] || missing+=(nlohmann-json3-dev)

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
  exit 0
fi

echo "Missing build tools: ${missing[*]}" >&2
echo "Install them (Debian/Ubuntu): sudo apt-get install ${packages[*]}" >&2
exit 1
