#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Fuzzes the NDEF decoder and the TLV walk on hostile transponder memory for
# ZEM_FUZZ_NDEF_SECONDS (default 60), from the seeds in tests/fuzz/ndef_corpus, in the
# build-fuzz/ tree of the fuzzing stage. Any finding fails; the input is kept in
# build-fuzz/ndef_findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${ZEM_FUZZ_NDEF_SECONDS:-60}
jobs=$(nproc)
generator=()
[[ -f build-fuzz/CMakeCache.txt ]] || generator=(-G Ninja)
cmake -S . -B build-fuzz "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ -DZEM_FUZZ=ON \
      -DZEM_BUILD_TESTS=OFF -DZEM_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target zemdrv_fuzz_ndef
rm -rf build-fuzz/ndef_corpus build-fuzz/ndef_findings
mkdir -p build-fuzz/ndef_corpus build-fuzz/ndef_findings
cp tests/fuzz/ndef_corpus/* build-fuzz/ndef_corpus/
workers=$(( jobs > 4 ? 4 : (jobs > 1 ? jobs : 1) ))
status=0
build-fuzz/zemdrv_fuzz_ndef -fork="$workers" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
  -artifact_prefix=build-fuzz/ndef_findings/ -print_final_stats=1 build-fuzz/ndef_corpus \
  >build-fuzz/fuzz_ndef.log 2>&1 || status=$?
grep -E "^#[0-9]+: cov:|stat::|Done" build-fuzz/fuzz_ndef.log | tail -n 4 || true
if (( status != 0 )) || compgen -G "build-fuzz/ndef_findings/*" >/dev/null; then
  echo "ci: the NDEF fuzzer found an input that fails (build-fuzz/ndef_findings/):" >&2
  ls build-fuzz/ndef_findings >&2 || true
  grep -E "ERROR|SUMMARY|runtime error" build-fuzz/fuzz_ndef.log | head -n 20 >&2 || true
  exit 1
fi
echo "ci: NDEF fuzzing passed"
