#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The fuzzing stage of CI: builds the libFuzzer target of every export with clang
# (AddressSanitizer and UndefinedBehaviorSanitizer) and fuzzes for ZEM_FUZZ_SECONDS
# (default 180) from the corpus in the tree (tests/fuzz/corpus/: a minimised corpus of
# the virtual reader's answers, and every input that once failed); new inputs go to
# build-fuzz/corpus/. Any finding (crash, sanitizer report, leak, time-out) fails the
# stage; the input is kept in build-fuzz/findings/ (add it to tests/fuzz/corpus/ as
# regression_NAME once mended). ZEM_WERROR=ON fails the build on a warning.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${ZEM_FUZZ_SECONDS:-180}
jobs=$(nproc)

generator=()
[[ -f build-fuzz/CMakeCache.txt ]] || generator=(-G Ninja)
cmake -S . -B build-fuzz "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ -DZEM_FUZZ=ON \
      -DZEM_BUILD_TESTS=OFF -DZEM_BUILD_BENCH=OFF -DZEM_WERROR="${ZEM_WERROR:-OFF}" >/dev/null
cmake --build build-fuzz -j"$jobs" --target zemdrv_fuzz
rm -rf build-fuzz/corpus build-fuzz/findings
mkdir -p build-fuzz/corpus build-fuzz/findings

# One worker per core, each for the whole time (libFuzzer's fork mode shares the
# corpus between them).
workers=$(( jobs > 1 ? jobs : 1 ))
(( workers > 4 )) && workers=4
status=0
build-fuzz/zemdrv_fuzz -fork="$workers" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
  -dict=tests/fuzz/zemdrv.dict -artifact_prefix=build-fuzz/findings/ -print_final_stats=1 \
  build-fuzz/corpus tests/fuzz/corpus >build-fuzz/fuzz.log 2>&1 || status=$?
grep -E "^#[0-9]+: cov:|stat::|INFO: fuzzed for|Done" build-fuzz/fuzz.log | tail -n 6 || true
if (( status != 0 )) || compgen -G "build-fuzz/findings/*" >/dev/null; then
  echo "ci: the fuzzer found an input that fails (build-fuzz/findings/):" >&2
  ls build-fuzz/findings >&2 || true
  grep -E "ERROR|SUMMARY|runtime error" build-fuzz/fuzz.log | head -n 20 >&2 || true
  exit 1
fi
echo "ci: fuzzing passed"
