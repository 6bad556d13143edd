#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the build tree into a temporary prefix and checks what it holds; builds the
# host programs against it (a C host, and a C++17 host on zemdrv.hpp) through
# find_package and through pkg-config and runs them against the virtual reader; imports
# the installed Python package; builds the Debian packages, checks their contents, runs
# their zemctl and Python package, and fails on any error or warning of lintian.
#
#   run.sh SOURCE_DIR BINARY_DIR CMAKE CPACK
set -euo pipefail
src=$1 bin=$2 cmake=$3 cpack=$4
test_name="install test"
source "$(dirname "$0")/common.sh"

prefix=$work/prefix
"$cmake" --install "$bin" --prefix "$prefix" >/dev/null
py=python3
[[ -x /usr/bin/python3 ]] && py=/usr/bin/python3
# Outside /usr the Python package goes where Debian's python3 reads a prefix's packages.
pydir=lib/python$("$py" -c 'import sys; print("%d.%d" % sys.version_info[:2])')/dist-packages
# On Debian the library goes to the multiarch folder under any prefix.
libdir=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
[[ -e $prefix/$libdir/libzemdrv.so ]] || fail "no $libdir/libzemdrv.so installed"
for f in include/zemdrv.h include/zemdrv.hpp "$libdir/libzemdrv.so" "$libdir/libzemdrv.so.16" \
         "$libdir/cmake/zemdrv/zemdrvConfig.cmake" "$libdir/cmake/zemdrv/zemdrvConfigVersion.cmake" \
         "$libdir/pkgconfig/zemdrv.pc" share/zemdrv/zemdrv.def bin/zemctl bin/zemsim \
         share/man/man1/zemctl.1.gz share/man/man1/zemsim.1.gz share/bash-completion/completions/zemctl \
         share/zemdrv/schemas/zemctl.json share/zemdrv/schemas/watch-event.json \
         share/doc/zemdrv/LICENSE "$pydir/zemdrv/__init__.py" \
         "$pydir/zemdrv/_signatures.py" "$pydir/zemdrv/py.typed"; do
  [[ -e $prefix/$f ]] || fail "missing $f"
done
# The Debian packages' own copyright files and changelogs are not part of a plain install.
for d in "$prefix"/share/doc/*; do
  [[ $(basename "$d") == zemdrv ]] || fail "a plain install made ${d#"$prefix/"}"
done
soname=$(objdump -p "$prefix/$libdir/libzemdrv.so" | awk '$1 == "SONAME" { print $2 }')
[[ $soname == libzemdrv.so.16 ]] || fail "SONAME is '$soname'"
grep -q "^prefix=$prefix\$" "$prefix/$libdir/pkgconfig/zemdrv.pc" || fail "zemdrv.pc names another prefix"
grep -Eq "^ *c_openinterface @1$" "$prefix/share/zemdrv/zemdrv.def" || fail "zemdrv.def lacks c_openinterface @1"
# The man pages and the completion are what the installed programs print from their tables.
for tool in zemctl zemsim; do
  cmp -s <(gzip -dc "$prefix/share/man/man1/$tool.1.gz") <("$prefix/bin/$tool" --man) \
    || fail "the installed $tool.1 is not what $tool --man prints"
done
cmp -s "$prefix/share/bash-completion/completions/zemctl" <("$prefix/bin/zemctl" --bash-completion) \
  || fail "the installed completion is not what zemctl --bash-completion prints"

# The host program, both ways.
"$cmake" -S "$src/tests/install/host" -B "$work/host-cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
"$cmake" --build "$work/host-cmake" >/dev/null
PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
export PKG_CONFIG_PATH
# shellcheck disable=SC2046
cc -o "$work/host-pc" "$src/tests/install/host/host.c" $(pkg-config --cflags --libs zemdrv)
# shellcheck disable=SC2046
c++ -std=c++17 -o "$work/host-cpp-pc" "$src/tests/install/host/host.cpp" $(pkg-config --cflags --libs zemdrv)

start_zemsim "$prefix/bin/zemsim" iso15693
out=$("$work/host-cmake/host" "$port") || fail "host (find_package) failed: $out"
[[ $out == "result 0, 2 transponders" ]] || fail "host (find_package) printed '$out'"
out=$(LD_LIBRARY_PATH=$prefix/$libdir "$work/host-pc" "$port") || fail "host (pkg-config) failed: $out"
[[ $out == "result 0, 2 transponders" ]] || fail "host (pkg-config) printed '$out'"
# The ISO 15693 transponder starts with an NDEF container and an empty message.
expected="id 4D3C2B1A100104E0, read E1400D010300FE00, read back 010203040300FE00, 125 kHz: no transponder"
out=$("$work/host-cmake/host_cpp" "$port") || fail "C++ host (find_package) failed: $out"
[[ $out == "$expected" ]] || fail "C++ host (find_package) printed '$out'"
out=$(LD_LIBRARY_PATH=$prefix/$libdir "$work/host-cpp-pc" "$port") || fail "C++ host (pkg-config) failed: $out"
[[ $out == "${expected/read E1400D010300FE00/read 010203040300FE00}" ]] || fail "C++ host (pkg-config) printed '$out'"

# The installed tools and Python package find the installed library.
"$prefix/bin/zemctl" --port "$port" --interface-type 1356 iso15693-inventory | grep -q "count: 2" \
  || fail "installed zemctl did not find the transponders"
# (The package finds the library of its prefix: no library path.)
version=$(env -u ZEMDRV_LIBRARY -u LD_LIBRARY_PATH PYTHONPATH="$prefix/$pydir" \
          "$py" -c "import zemdrv; print(zemdrv.driver_version())")
[[ $version == "(16, 85)" ]] || fail "installed Python package printed '$version'"
stop_zemsim

# The Debian packages.
(cd "$work" && "$cpack" -G DEB --config "$bin/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
debver=$(dpkg-deb -f "$(ls "$work"/deb/libzemdrv16_*.deb)" Version)
[[ $debver == 16.85-1 ]] || fail "libzemdrv16 has version '$debver'"
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
declare -A deb=(
  [lib]=$work/deb/libzemdrv16_${debver}_$arch.deb
  [dev]=$work/deb/libzemdrv-dev_${debver}_$arch.deb
  [tools]=$work/deb/zemdrv-tools_${debver}_$arch.deb
  [python]=$work/deb/python3-zemdrv_${debver}_all.deb
)
for p in "${deb[@]}"; do [[ -f $p ]] || fail "cpack made no $(basename "$p")"; done
[[ $(ls "$work"/deb/*.deb | wc -l) -eq 4 ]] || fail "cpack made other packages: $(ls "$work"/deb)"

# What each package holds (a path of one package in no other).
contains() {  # PACKAGE PATH...
  local p=$1 list
  shift
  list=$(dpkg-deb -c "$p" | awk '{ print $6 }' | sed 's|^\./|/|')
  for f in "$@"; do grep -qx "$f" <<<"$list" || fail "$(basename "$p") lacks $f"; done
}
lacks() {  # PACKAGE PATTERN
  if dpkg-deb -c "$1" | awk '{ print $6 }' | grep -Eq "$2"; then fail "$(basename "$1") holds $2"; fi
}
ml=/usr/lib/$multiarch
for c in lib dev tools python; do
  name=$(dpkg-deb -f "${deb[$c]}" Package)
  contains "${deb[$c]}" "/usr/share/doc/$name/copyright" "/usr/share/doc/$name/changelog.Debian.gz"
done
contains "${deb[lib]}" "$ml/libzemdrv.so.16" "$ml/libzemdrv.so.16.85"
lacks "${deb[lib]}" '(\.h|\.so)$|/bin/'
contains "${deb[dev]}" /usr/include/zemdrv.h /usr/include/zemdrv.hpp "$ml/libzemdrv.so" "$ml/pkgconfig/zemdrv.pc" \
  "$ml/cmake/zemdrv/zemdrvConfig.cmake" "$ml/cmake/zemdrv/zemdrvTargets.cmake" /usr/share/zemdrv/zemdrv.def
lacks "${deb[dev]}" '\.so\.16'
contains "${deb[tools]}" /usr/bin/zemctl /usr/bin/zemsim /usr/share/man/man1/zemctl.1.gz \
  /usr/share/man/man1/zemsim.1.gz /usr/share/bash-completion/completions/zemctl \
  /usr/share/zemdrv/schemas/zemctl.json
lacks "${deb[tools]}" 'libzemdrv|\.py$'
contains "${deb[python]}" /usr/lib/python3/dist-packages/zemdrv/__init__.py \
  /usr/lib/python3/dist-packages/zemdrv/_signatures.py /usr/lib/python3/dist-packages/zemdrv/py.typed
lacks "${deb[python]}" 'libzemdrv\.so|/bin/'
if [[ -f $bin/docs/html/index.html ]]; then
  contains "${deb[dev]}" /usr/share/doc/libzemdrv-dev/html/index.html /usr/share/doc-base/libzemdrv-dev
fi

# Control data: the shlibs file and the ldconfig trigger (no maintainer scripts), the
# dependencies from dpkg-shlibdeps and between the packages.
dpkg-deb -e "${deb[lib]}" "$work/lib-control"
[[ $(cat "$work/lib-control/shlibs") == "libzemdrv 16 libzemdrv16 (>= $debver)" ]] \
  || fail "libzemdrv16's shlibs: $(cat "$work/lib-control/shlibs")"
grep -qx "activate-noawait ldconfig" "$work/lib-control/triggers" || fail "libzemdrv16 has no ldconfig trigger"
[[ ! -e $work/lib-control/postinst && ! -e $work/lib-control/postrm ]] || fail "libzemdrv16 has maintainer scripts"
depends_has() {  # PACKAGE PATTERN
  dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ *//' | grep -Eqx "$2" \
    || fail "$(basename "$1") does not depend on $2: $(dpkg-deb -f "$1" Depends)"
}
depends_has "${deb[lib]}" 'libstdc\+\+6 \(>= [0-9.]+\)'
depends_has "${deb[lib]}" 'libc6 \(>= [0-9.]+\)'
depends_has "${deb[tools]}" "libzemdrv16 \(= $debver\)"
depends_has "${deb[tools]}" 'libc6 \(>= [0-9.]+\)'
depends_has "${deb[dev]}" "libzemdrv16 \(= $debver\)"
depends_has "${deb[python]}" "libzemdrv16 \(= $debver\)"
depends_has "${deb[python]}" 'python3(:any)?'
[[ $(dpkg-deb -f "${deb[python]}" Architecture) == all ]] || fail "python3-zemdrv is not Architecture: all"
[[ $(dpkg-deb -f "${deb[lib]}" Maintainer) == "zemdrv maintainers <maintainers@zemdrv.invalid>" ]] \
  || fail "maintainer: $(dpkg-deb -f "${deb[lib]}" Maintainer)"

# The packages' binaries: stripped, no search path; the tools and the Python package work
# from the unpacked packages.
root=$work/root
for p in "${deb[@]}"; do dpkg-deb -x "$p" "$root"; done
for f in "$root/usr/bin/zemctl" "$root/usr/bin/zemsim" "$root$ml/libzemdrv.so.16.85"; do
  file -b "$f" | grep -q ", stripped" || fail "${f#"$root"} is not stripped"
  if readelf -d "$f" | grep -Eq "RPATH|RUNPATH"; then fail "${f#"$root"} carries a library search path"; fi
done
grep -q "^prefix=/usr\$" "$root$ml/pkgconfig/zemdrv.pc" || fail "the package's zemdrv.pc"
LD_LIBRARY_PATH=$root$ml "$root/usr/bin/zemctl" --version | grep -q "16.85" || fail "the package's zemctl --version"
version=$(env -u ZEMDRV_LIBRARY LD_LIBRARY_PATH="$root$ml" PYTHONPATH="$root/usr/lib/python3/dist-packages" \
          "$py" -c "import zemdrv; print(zemdrv.__version__, zemdrv.driver_version())")
[[ $version == "16.85 (16, 85)" ]] || fail "the package's Python module printed '$version'"

# lintian: no error and no warning on any package.
command -v lintian >/dev/null || fail "lintian is not installed (Debian: lintian)"
lintian_status=0
lintian_out=$(lintian --tag-display-limit 0 "${deb[@]}" 2>&1) || lintian_status=$?
if grep -E '^[EW]: ' <<<"$lintian_out"; then fail "lintian reports errors or warnings"; fi
((lintian_status == 0)) || { echo "$lintian_out" >&2; fail "lintian failed ($lintian_status)"; }
echo "install test: passed"
