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
source .ci/fuzz_lib.sh
seconds=${ZEM_FUZZ_SECONDS:-180}

fuzz_build zemdrv_fuzz
rm -rf build-fuzz/corpus
mkdir -p build-fuzz/corpus
fuzz_run "" zemdrv_fuzz "$seconds" build-fuzz/fuzz.log build-fuzz/findings \
  -dict=tests/fuzz/zemdrv.dict build-fuzz/corpus tests/fuzz/corpus
