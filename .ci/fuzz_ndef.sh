#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Fuzzes the NDEF decoder and the TLV walk on hostile transponder memory for
# ZEM_FUZZ_NDEF_SECONDS (default 60), from the seeds in tests/fuzz/ndef_corpus, in the
# build-fuzz/ tree of the fuzzing stage. Any finding fails; the input is kept in
# build-fuzz/ndef_findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/fuzz_lib.sh
seconds=${ZEM_FUZZ_NDEF_SECONDS:-60}

fuzz_build zemdrv_fuzz_ndef
rm -rf build-fuzz/ndef_corpus
mkdir -p build-fuzz/ndef_corpus
cp tests/fuzz/ndef_corpus/* build-fuzz/ndef_corpus/
fuzz_run NDEF zemdrv_fuzz_ndef "$seconds" build-fuzz/fuzz_ndef.log build-fuzz/ndef_findings build-fuzz/ndef_corpus
