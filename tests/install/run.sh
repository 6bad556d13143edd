#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks what it holds; builds the
# host programs against it (a C host, and a C++17 host on zemdrv.hpp) through
# find_package and through pkg-config and runs them against the virtual reader; imports the installed Python package; builds the Debian
# package and checks its contents and its zemctl.
#
#   run.sh SOURCE_DIR BINARY_DIR CMAKE CPACK
set -euo pipefail
src=$1 bin=$2 cmake=$3 cpack=$4
work=$(mktemp -d)
sim_pid=
cleanup() {
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "install test: $*" >&2; exit 1; }

prefix=$work/prefix
"$cmake" --install "$bin" --prefix "$prefix" >/dev/null
libdir=
for d in lib lib64 lib/*-linux-gnu; do
  if [[ -e $prefix/$d/libzemdrv.so ]]; then libdir=$d; break; fi
done
[[ -n $libdir ]] || fail "no libzemdrv.so installed"
for f in include/zemdrv.h include/zemdrv.hpp "$libdir/libzemdrv.so" "$libdir/libzemdrv.so.16" \
         "$libdir/cmake/zemdrv/zemdrvConfig.cmake" "$libdir/cmake/zemdrv/zemdrvConfigVersion.cmake" \
         "$libdir/pkgconfig/zemdrv.pc" share/zemdrv/zemdrv.def bin/zemctl bin/zemsim \
         share/man/man1/zemctl.1 share/man/man1/zemsim.1 share/bash-completion/completions/zemctl \
         lib/python3/dist-packages/zemdrv/__init__.py lib/python3/dist-packages/zemdrv/_signatures.py; do
  [[ -e $prefix/$f ]] || fail "missing $f"
done
soname=$(objdump -p "$prefix/$libdir/libzemdrv.so" | awk '$1 == "SONAME" { print $2 }')
[[ $soname == libzemdrv.so.16 ]] || fail "SONAME is '$soname'"
grep -q "^prefix=$prefix\$" "$prefix/$libdir/pkgconfig/zemdrv.pc" || fail "zemdrv.pc names another prefix"
grep -Eq "^ *c_openinterface @1$" "$prefix/share/zemdrv/zemdrv.def" || fail "zemdrv.def lacks c_openinterface @1"

# The host program, both ways.
"$cmake" -S "$src/tests/install/host" -B "$work/host-cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
"$cmake" --build "$work/host-cmake" >/dev/null
PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
export PKG_CONFIG_PATH
# shellcheck disable=SC2046
cc -o "$work/host-pc" "$src/tests/install/host/host.c" $(pkg-config --cflags --libs zemdrv)
# shellcheck disable=SC2046
c++ -std=c++17 -o "$work/host-cpp-pc" "$src/tests/install/host/host.cpp" $(pkg-config --cflags --libs zemdrv)

"$prefix/bin/zemsim" --demo iso15693 >"$work/sim.out" &
sim_pid=$!
for _ in $(seq 100); do [[ -s $work/sim.out ]] && break; sleep 0.05; done
port=$(head -n 1 "$work/sim.out")
[[ -n $port ]] || fail "zemsim printed no device"
out=$("$work/host-cmake/host" "$port") || fail "host (find_package) failed: $out"
[[ $out == "result 0, 2 transponders" ]] || fail "host (find_package) printed '$out'"
out=$(LD_LIBRARY_PATH=$prefix/$libdir "$work/host-pc" "$port") || fail "host (pkg-config) failed: $out"
[[ $out == "result 0, 2 transponders" ]] || fail "host (pkg-config) printed '$out'"
expected="id 4D3C2B1A100104E0, read 0000000000000000, read back 0102030400000000, 125 kHz: no transponder"
out=$("$work/host-cmake/host_cpp" "$port") || fail "C++ host (find_package) failed: $out"
[[ $out == "$expected" ]] || fail "C++ host (find_package) printed '$out'"
out=$(LD_LIBRARY_PATH=$prefix/$libdir "$work/host-cpp-pc" "$port") || fail "C++ host (pkg-config) failed: $out"
[[ $out == "${expected/read 0000000000000000/read 0102030400000000}" ]] || fail "C++ host (pkg-config) printed '$out'"

# The installed tools and Python package find the installed library.
"$prefix/bin/zemctl" --port "$port" --interface-type 1356 iso15693-inventory | grep -q "count: 2" \
  || fail "installed zemctl did not find the transponders"
py=python3
[[ -x /usr/bin/python3 ]] && py=/usr/bin/python3
version=$(env -u ZEMDRV_LIBRARY LD_LIBRARY_PATH="$prefix/$libdir" PYTHONPATH="$prefix/lib/python3/dist-packages" \
          "$py" -c "import zemdrv; print(zemdrv.driver_version())")
[[ $version == "(16, 85)" ]] || fail "installed Python package printed '$version'"
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=

# The Debian package.
(cd "$work" && "$cpack" -G DEB --config "$bin/CPackConfig.cmake" -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/zemdrv_*.deb 2>/dev/null | head -n 1)
[[ -n $deb ]] || fail "cpack made no zemdrv_*.deb"
[[ $(dpkg-deb -f "$deb" Package) == zemdrv ]] || fail "package name"
dpkg-deb -x "$deb" "$work/root"
for f in usr/include/zemdrv.h usr/include/zemdrv.hpp usr/bin/zemctl usr/bin/zemsim usr/share/man/man1/zemctl.1 \
         usr/share/bash-completion/completions/zemctl usr/lib/python3/dist-packages/zemdrv/__init__.py; do
  [[ -e $work/root/$f ]] || fail "the package lacks /$f"
done
debso=
for f in "$work"/root/usr/lib/libzemdrv.so.16 "$work"/root/usr/lib64/libzemdrv.so.16 "$work"/root/usr/lib/*-linux-gnu/libzemdrv.so.16; do
  if [[ -e $f ]]; then debso=${f#"$work/root/"}; break; fi
done
[[ -n $debso ]] || fail "the package lacks libzemdrv.so.16"
grep -q "^prefix=/usr\$" "$work/root/$(dirname "$debso")/pkgconfig/zemdrv.pc" || fail "the package's zemdrv.pc"
LD_LIBRARY_PATH=$work/root/$(dirname "$debso") "$work/root/usr/bin/zemctl" --version | grep -q "16.85" \
  || fail "the package's zemctl --version"
echo "install test: passed"
