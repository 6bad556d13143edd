#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The installed Python package works without environment variables: installed into a
# virtual environment's prefix, that environment's python3 (started with no PYTHONPATH,
# no library path and no ZEMDRV_ or ZEMSIM variable) imports it, finds the library and
# zemsim of the same prefix and drives the virtual reader; installed under /usr/local
# (into a DESTDIR), the package lands in a folder on Debian's python3 path and finds the
# library and zemsim of that prefix.
#
#   python.sh BINARY_DIR CMAKE PYTHON
set -euo pipefail
bin=$1 cmake=$2 python=$3
export test_name="Python install test"
# shellcheck source=tests/install/common.sh
source "$(dirname "$0")/common.sh"
libdir=$(sed -n 's/^INSTALL_LIBDIR = "\(.*\)"$/\1/p' "$bin/python/zemdrv/_version.py")
[[ -n $libdir ]] || fail "no INSTALL_LIBDIR in the build's _version.py"
version=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')

install() {  # PREFIX: the library, the tools and the Python package
  for c in lib tools python; do "$cmake" --install "$bin" --component "$c" --prefix "$1" >/dev/null; done
}
bare() { env -i PATH=/usr/bin:/bin HOME="$work" "$@"; }

cat >"$work/host.py" <<'PY'
import os
import sys

import zemdrv

prefix, libdir = sys.argv[1], sys.argv[2]
assert zemdrv.__file__.startswith(prefix + "/"), zemdrv.__file__
assert zemdrv.library_path() == os.path.join(prefix, libdir, "libzemdrv.so.16"), zemdrv.library_path()
assert zemdrv.sim.find_zemsim() == os.path.join(prefix, "bin", "zemsim"), zemdrv.sim.find_zemsim()
with zemdrv.sim.VirtualReader(demo="iso15693") as port:
    with zemdrv.Reader(port, band=zemdrv.BAND_HF) as reader:
        print(len(reader.scan()), "transponders")
PY

# A virtual environment: its own python3, nothing in the environment.
"$python" -m venv --without-pip "$work/venv"
install "$work/venv"
[[ -f $work/venv/lib/python$version/site-packages/zemdrv/__init__.py ]] \
  || fail "the package is not in the environment's site-packages: $(cd "$work/venv" && find . -name __init__.py)"
out=$(cd "$work" && bare "$work/venv/bin/python3" host.py "$work/venv" "$libdir" 2>&1) \
  || fail "in a virtual environment: $out"
[[ $out == "2 transponders" ]] || fail "in a virtual environment: printed '$out'"

# /usr/local: the folder Debian's python3 reads there (and not lib/python3/dist-packages,
# which it reads under /usr only).
root=$work/root
DESTDIR=$root install /usr/local
site=/usr/local/lib/python$version/dist-packages
[[ -f $root$site/zemdrv/__init__.py ]] || fail "a /usr/local install put no package into $site"
[[ ! -e $root/usr/local/lib/python3/dist-packages ]] || fail "a /usr/local install made lib/python3/dist-packages"
if [[ -e /etc/debian_version ]]; then
  bare "$python" -c 'import sys; print("\n".join(sys.path))' | grep -qx "$site" || fail "$site is not on python3's path"
fi
# (The DESTDIR stands in for /; PYTHONPATH leads python3 there.)
out=$(cd "$work" && bare PYTHONPATH="$root$site" "$python" host.py "$root/usr/local" "$libdir" 2>&1) \
  || fail "under /usr/local: $out"
[[ $out == "2 transponders" ]] || fail "under /usr/local: printed '$out'"
echo "Python install test: passed"
