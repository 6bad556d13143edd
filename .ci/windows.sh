#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Windows stage of CI: cross-builds zemdrv.dll, the Windows tests and zemctl.exe
# with mingw-w64 and runs them under Wine in a throw-away prefix; the end-to-end tests
# use the Linux zemsim of build/ (the README's test command builds it first). Among the
# tests: the ZIP package is made, unpacked, and a MinGW host is built against it and run.
# Bounded by ZEM_WINDOWS_SECONDS (default 900) for build and tests together.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${ZEM_WINDOWS_SECONDS:-900}
jobs=$(nproc)
[[ -x build/zemsim ]] || { echo "ci: build/zemsim is missing (run the Linux build first)" >&2; exit 1; }

generator=()
[[ -f build-win/CMakeCache.txt ]] || generator=(-G Ninja)
rm -rf build-win/wineprefix
timeout "$seconds" bash -c '
  set -euo pipefail
  cmake -S . -B build-win "$@" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
        -DZEM_NATIVE_ZEMSIM="$PWD/build/zemsim" -DZEM_BUILD_BENCH=OFF >/dev/null
  cmake --build build-win -j"'"$jobs"'"
  ctest --test-dir build-win --output-on-failure -j2
' _ "${generator[@]}"
echo "ci: Windows stage passed"
