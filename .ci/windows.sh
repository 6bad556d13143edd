#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Windows stage of CI: cross-builds zemdrv.dll, the Windows tests and zemctl.exe
# with mingw-w64 and runs them under Wine; the end-to-end tests use the Linux zemsim of
# build/ (the README's test command builds it first). Among the tests: the ZIP package
# is made, unpacked, and a MinGW host is built against it and run. The Wine prefix is
# kept between runs, one for each Wine version, outside the clone:
# $HOME/.cache/zemdrv/wine-VERSION (ZEM_WINEPREFIX chooses another). Bounded by
# ZEM_WINDOWS_SECONDS (default 900) for build and tests together. ZEM_WERROR=ON fails
# the build on a warning.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${ZEM_WINDOWS_SECONDS:-900}
jobs=$(nproc)
[[ -x build/zemsim ]] || { echo "ci: build/zemsim is missing (run the Linux build first)" >&2; exit 1; }

wine=$(command -v wine64 || command -v wine || true)
wine_version=$("$wine" --version 2>/dev/null | tr -c 'A-Za-z0-9.\n-' '_' || true)
prefix=${ZEM_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/zemdrv/${wine_version:-wine-unknown}}
mkdir -p "$(dirname "$prefix")"

generator=()
[[ -f build-win/CMakeCache.txt ]] || generator=(-G Ninja)
timeout "$seconds" bash -c '
  set -euo pipefail
  cmake -S . -B build-win "$@" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
        -DZEM_NATIVE_ZEMSIM="$PWD/build/zemsim" -DZEM_BUILD_BENCH=OFF \
        -DZEM_WINEPREFIX="'"$prefix"'" -DZEM_WERROR="'"${ZEM_WERROR:-OFF}"'" >/dev/null
  cmake --build build-win -j"'"$jobs"'"
  ctest --test-dir build-win --output-on-failure -j2
' _ "${generator[@]}"
echo "ci: Windows stage passed"
