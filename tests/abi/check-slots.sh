#!/usr/bin/env bash
# Checks the slot order of every exported interface under both C++ ABIs the
# kit's users meet on Windows and elsewhere: the installed public headers are
# compiled with clang for the MSVC target and for the GNU (Itanium) target,
# without any C++ standard library (only <cstdint> and <cstddef>, from the
# compiler's freestanding headers), the vtable layouts are dumped, and every
# interface's slots are compared with slots.txt beside this script.
#   tests/abi/check-slots.sh <folder with the installed headers (KXSdk.h)>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
headers=${1:?usage: check-slots.sh <folder with the installed KXSdk.h>}
table="$here/slots.txt"
clang=${CLANGXX:-clang++}
command -v "$clang" >/dev/null 2>&1 || { echo "check-slots: $clang not found (Debian: apt-get install clang)" >&2; exit 1; }
[ -f "$headers/KXSdk.h" ] || { echo "check-slots: no KXSdk.h in $headers" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kxsdk-slots.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The two standard headers the public headers may use.
mkdir -p "$work/std"
cat >"$work/std/cstdint" <<'SHIM'
#pragma once
#include <stdint.h>
namespace std { using ::int8_t; using ::int16_t; using ::int32_t; using ::int64_t;
                using ::uint8_t; using ::uint16_t; using ::uint32_t; using ::uint64_t;
                using ::intptr_t; using ::uintptr_t; }
SHIM
cat >"$work/std/cstddef" <<'SHIM'
#pragma once
#include <stddef.h>
namespace std { using ::size_t; using ::ptrdiff_t; using nullptr_t = decltype(nullptr); }
SHIM

targets=(x86_64-pc-windows-msvc x86_64-linux-gnu)
compile() { # target, source, extra arguments
  local target=$1 source=$2
  shift 2
  "$clang" -std=c++17 -ffreestanding -nostdinc++ --target="$target" -I"$work/std" -I"$headers" "$@" "$source"
}

# Each exported header compiles on its own (KXSim.h and KXSimRig.h, the
# simulated machine's control and the virtual rig's view, use the standard
# library and are no part of the binary interface).
status=0
for header in "$headers"/*.h; do
  name=$(basename "$header")
  case "$name" in KXSim.h | KXSimRig.h) continue ;; esac
  printf '#include "%s"\n' "$name" >"$work/one.cpp"
  for target in "${targets[@]}"; do
    if ! compile "$target" "$work/one.cpp" -fsyntax-only 2>"$work/errors.txt"; then
      echo "check-slots: $name does not compile alone for $target:" >&2
      cat "$work/errors.txt" >&2
      status=1
    fi
  done
done

# Every interface of the headers has a table, and every table an interface.
interfaces=$(grep -ho '^class IKX[A-Za-z0-9_]*' "$headers"/*.h | awk '{print $2}' | sort -u)
tabled=$(awk '!/^#/ && NF {print $1}' "$table" | sort -u)
if [ "$interfaces" != "$tabled" ]; then
  echo "check-slots: the interfaces of the headers and of slots.txt differ:" >&2
  diff <(echo "$interfaces") <(echo "$tabled") >&2 || true
  exit 1
fi

# A derived probe with a constructor makes the compiler lay out each vtable.
{
  echo '#include "KXSdk.h"'
  for interface in $interfaces; do
    echo "struct KXSlotProbe_$interface : $interface { KXSlotProbe_$interface(); };"
    echo "KXSlotProbe_$interface::KXSlotProbe_$interface() {}"
  done
} >"$work/probe.cpp"

awk '!/^#/ && NF {
  name = $1; slot = $2; $1 = ""; $2 = ""; sub(/^ +/, ""); print name " " slot " " $0
}' "$table" | sort -k1,1 -k2,2n >"$work/expected.txt"

for target in "${targets[@]}"; do
  if ! compile "$target" "$work/probe.cpp" -Xclang -fdump-vtable-layouts -S -emit-llvm -o /dev/null \
    >"$work/dump.txt" 2>"$work/errors.txt"; then
    echo "check-slots: the headers do not compile for $target:" >&2
    cat "$work/errors.txt" >&2
    status=1
    continue
  fi
  # A layout starts with "Vtable for 'X'" (GNU) or "VFTable for 'B' in 'X'"
  # (MSVC); its entries are "  n | ..." up to the next empty line. Entries
  # that are not functions (offsets, RTTI) take no slot of the table.
  awk -v interfaces=" $(echo $interfaces) " '
    /^(Vtable|VFTable) for / {
      line = $0
      sub(/ \([0-9]+ entries\)\.?$/, "", line)
      n = split(line, quoted, "'\''")
      cls = quoted[n - 1]
      current = (index(interfaces, " " cls " ") && !(cls in done)) ? cls : ""
      if (current != "") done[cls] = 1
      slot = 0
      next
    }
    /^$/ { current = ""; next }
    current != "" && /^ +[0-9]+ \| / {
      entry = $0
      sub(/^ +[0-9]+ \| /, "", entry)
      if (entry ~ /RTTI|offset_to_top|vbase_offset|vcall_offset/) next
      sub(/ \[pure\]$/, "", entry)
      if (match(entry, /[A-Za-z_][A-Za-z0-9_]*\(.*\)/)) {
        print current " " slot " " substr(entry, RSTART, RLENGTH)
        slot++
      }
    }
  ' "$work/dump.txt" | sort -k1,1 -k2,2n >"$work/actual.txt"
  if ! diff -u "$work/expected.txt" "$work/actual.txt" >"$work/diff.txt"; then
    echo "check-slots: slot order under $target differs from slots.txt (- expected, + laid out):" >&2
    cat "$work/diff.txt" >&2
    status=1
  else
    echo "check-slots: $target: $(wc -l <"$work/actual.txt") slots of $(echo "$interfaces" | wc -l) interfaces as in slots.txt"
  fi
done
exit $status
