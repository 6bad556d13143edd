#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Python wheel offline from the build tree's package, checks what it holds,
# installs it into a fresh virtual environment and runs a host script against the
# virtual reader, with the library found each of the three ways: ZEMDRV_LIBRARY, the
# system's loader path, and a prefix (the library installed into the environment's
# own prefix).
#
#   wheel.sh SOURCE_DIR BINARY_DIR CMAKE PYTHON ZEMSIM
set -euo pipefail
src=$1 bin=$2 cmake=$3 python=$4 zemsim=$5
test_name="wheel test"
source "$(dirname "$0")/common.sh"

version=$(sed -n 's/^__version__ = "\(.*\)"$/\1/p' "$bin/python/zemdrv/_version.py")
[[ -n $version ]] || fail "no version in the build's _version.py"

# The wheel, from a copy of the build tree's package (offline: no isolated environment).
cp -r "$bin/python" "$work/src"
rm -rf "$work/src/build" "$work/src"/*.egg-info
"$python" -m build --wheel --no-isolation --outdir "$work/dist" "$work/src" >"$work/build.log" 2>&1 \
  || { cat "$work/build.log" >&2; fail "the wheel did not build"; }
wheel=$work/dist/zemdrv-$version-py3-none-any.whl
[[ -f $wheel ]] || fail "no $(basename "$wheel") (got: $(ls "$work/dist"))"
contents=$("$python" -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$wheel")
for f in zemdrv/__init__.py zemdrv/_signatures.py zemdrv/_version.py zemdrv/py.typed \
         "zemdrv-$version.dist-info/LICENSE" "zemdrv-$version.dist-info/METADATA"; do
  grep -qx "$f" <<<"$contents" || fail "the wheel lacks $f"
done
metadata=$("$python" -c 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())' \
           "$wheel" "zemdrv-$version.dist-info/METADATA")
grep -qx "License: Apache-2.0" <<<"$metadata" || fail "the wheel's metadata names no Apache-2.0 license"
grep -qx "Classifier: Typing :: Typed" <<<"$metadata" || fail "the wheel is not marked as typed"

# A fresh virtual environment (no system packages), the wheel installed offline.
"$python" -m venv "$work/venv"
venv_python=$work/venv/bin/python
"$venv_python" -m pip install --no-index --no-deps --disable-pip-version-check -q "$wheel"

start_zemsim "$zemsim" iso15693

cat >"$work/host.py" <<'EOF'
import sys
from importlib import metadata

import zemdrv

port, expected_library = sys.argv[1], sys.argv[2]
assert zemdrv.__file__.startswith(sys.prefix), f"zemdrv imported from {zemdrv.__file__}"
assert zemdrv.__version__ == "%d.%d" % zemdrv.driver_version(), (zemdrv.__version__, zemdrv.driver_version())
assert zemdrv.__version__ == metadata.version("zemdrv"), (zemdrv.__version__, metadata.version("zemdrv"))
assert zemdrv.library_path() == expected_library, f"loaded {zemdrv.library_path()}, not {expected_library}"
with zemdrv.Reader(port, band=zemdrv.BAND_HF) as reader:
    uids = reader.iso15693_inventory()
print(len(uids), "transponders,", zemdrv.__version__)
EOF
lib=$(readlink -f "$bin"/libzemdrv.so.*.*)
libdir_name=$(sed -n 's/^INSTALL_LIBDIR = "\(.*\)"$/\1/p' "$bin/python/zemdrv/_version.py")
run() {  # EXPECTED_LIBRARY ENV...
  local expected=$1
  shift
  (cd "$work" && env -u ZEMDRV_LIBRARY -u PYTHONPATH -u LD_LIBRARY_PATH "$@" "$venv_python" host.py "$port" "$expected")
}
out=$(run "$lib" ZEMDRV_LIBRARY="$lib") || fail "ZEMDRV_LIBRARY: $out"
[[ $out == "2 transponders, $version" ]] || fail "ZEMDRV_LIBRARY: printed '$out'"
out=$(run libzemdrv.so.16 LD_LIBRARY_PATH="$bin") || fail "loader path: $out"
[[ $out == "2 transponders, $version" ]] || fail "loader path: printed '$out'"
# The library installed into the environment's prefix is found there.
"$cmake" --install "$bin" --component lib --prefix "$work/venv" >/dev/null
out=$(run "$work/venv/$libdir_name/libzemdrv.so.16") || fail "prefix: $out"
[[ $out == "2 transponders, $version" ]] || fail "prefix: printed '$out'"
echo "wheel test: passed"
