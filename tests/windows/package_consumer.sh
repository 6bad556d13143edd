#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Windows ZIP package as a MinGW host developer uses it: made with cpack, unpacked,
# checked for its files (a stripped zemdrv.dll), then a C host and a C++17 host are built
# against it with find_package(zemdrv) and run under Wine against the virtual reader.
#
#   package_consumer.sh SOURCE_DIR BINARY_DIR CPACK OBJDUMP ZEMSIM WINEPREFIX VERSION
set -euo pipefail
src=$1 bin=$2 cpack=$3 objdump=$4 zemsim=$5 prefix=$6 version=$7
test_name="package consumer"
source "$src/tests/install/common.sh"

(cd "$work" && "$cpack" -G ZIP --config "$bin/CPackConfig.cmake" -B "$work/zip" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log" >&2; fail "cpack -G ZIP failed"; }
zip=$work/zip/zemdrv-$version-win64.zip
[[ -f $zip ]] || fail "no $(basename "$zip") (got: $(ls "$work/zip"))"
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
root=$work/unpacked/zemdrv-$version-win64
for f in bin/zemdrv.dll bin/zemctl.exe lib/zemdrv.dll.a share/zemdrv/zemdrv.def include/zemdrv.h include/zemdrv.hpp \
         lib/cmake/zemdrv/zemdrvConfig.cmake lib/cmake/zemdrv/zemdrvConfigVersion.cmake \
         lib/cmake/zemdrv/zemdrvTargets.cmake LICENSE; do
  [[ -f $root/$f ]] || fail "the ZIP lacks $f"
done
cmp -s "$root/LICENSE" "$src/LICENSE" || fail "the ZIP's LICENSE differs from the project's"
# The pkg-config file moves with the archive.
grep -qx 'prefix=${pcfiledir}/../..' "$root/lib/pkgconfig/zemdrv.pc" || fail "zemdrv.pc: $(head -n 1 "$root/lib/pkgconfig/zemdrv.pc")"
for f in bin/zemdrv.dll bin/zemctl.exe; do
  if "$objdump" -h "$root/$f" | grep -q '\.debug_'; then fail "$f is not stripped"; fi
done

# A MinGW host: find_package(zemdrv) finds the package in the unpacked archive (the
# cross toolchain searches below its roots only: the archive is given as one).
cmake -S "$src/tests/install/host" -B "$work/host" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" \
      -DCMAKE_FIND_ROOT_PATH="$root" >"$work/host-configure.log" 2>&1 \
  || { cat "$work/host-configure.log" >&2; fail "the host does not configure against the ZIP"; }
cmake --build "$work/host" >"$work/host-build.log" 2>&1 \
  || { cat "$work/host-build.log" >&2; fail "the host does not build against the ZIP"; }
# The program finds the DLL beside it, as a Windows host ships it.
cp "$root/bin/zemdrv.dll" "$work/host/"
out=$(bash "$src/tests/windows/end_to_end.sh" "$zemsim" "$prefix" "$work/host/host.exe") \
  || fail "the host failed under Wine: $out"
grep -q "^result 0, 2 transponders" <<<"$out" || fail "the host printed: $out"
# The C++17 host on zemdrv.hpp, built against the ZIP in the same way.
out=$(bash "$src/tests/windows/end_to_end.sh" "$zemsim" "$prefix" "$work/host/host_cpp.exe") \
  || fail "the C++ host failed under Wine: $out"
# (the ISO 15693 demo transponder starts with an NDEF container and an empty message)
grep -q "^id 4D3C2B1A100104E0, read E1400D010300FE00, read back 010203040300FE00, 125 kHz: no transponder" <<<"$out" \
  || fail "the C++ host printed: $out"
echo "package consumer: passed"
