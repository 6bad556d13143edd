#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# What the fuzzing scripts (.ci/fuzz.sh, .ci/fuzz_ndef.sh) share: the clang build of a
# libFuzzer target in build-fuzz/, and a run of it that fails on any finding. Sourced,
# from the project's top directory.

jobs=$(nproc)
# One worker per core, at most four, each for the whole time (libFuzzer's fork mode
# shares the corpus between them).
workers=$(( jobs > 4 ? 4 : (jobs > 1 ? jobs : 1) ))

# fuzz_build TARGET: configures build-fuzz/ (ZEM_WERROR=ON fails on a warning) and builds it.
fuzz_build() {
  local generator=()
  [[ -f build-fuzz/CMakeCache.txt ]] || generator=(-G Ninja)
  cmake -S . -B build-fuzz "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ -DZEM_FUZZ=ON \
        -DZEM_BUILD_TESTS=OFF -DZEM_BUILD_BENCH=OFF -DZEM_WERROR="${ZEM_WERROR:-OFF}" >/dev/null
  cmake --build build-fuzz -j"$jobs" --target "$1"
}

# fuzz_run WHAT TARGET SECONDS LOG FINDINGS [LIBFUZZER ARGUMENTS AND CORPUS DIRECTORIES...]:
# fuzzes for SECONDS with the output in LOG, keeps findings in the directory FINDINGS and
# fails (exit 1) on any of them. WHAT names the fuzzer in the messages ("" for none).
fuzz_run() {
  local what=${1:+$1 } target=$2 seconds=$3 log=$4 findings=$5 status=0
  shift 5
  rm -rf "$findings"
  mkdir -p "$findings"
  "build-fuzz/$target" -fork="$workers" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 "$@" >"$log" 2>&1 || status=$?
  grep -E "^#[0-9]+: cov:|stat::|INFO: fuzzed for|Done" "$log" | tail -n 6 || true
  if (( status != 0 )) || compgen -G "$findings/*" >/dev/null; then
    echo "ci: the ${what}fuzzer found an input that fails ($findings/):" >&2
    ls "$findings" >&2 || true
    grep -E "ERROR|SUMMARY|runtime error" "$log" | head -n 20 >&2 || true
    exit 1
  fi
  echo "ci: ${what}fuzzing passed"
}
