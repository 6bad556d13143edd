#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The library's ABI against the baseline in the tree (abi/zemdrv.abi, written by
# libabigail's abidw from a build with debug information):
#
#   abi_check.sh check BASELINE LIBRARY HEADERS_DIR OUT   fails on an incompatible change
#   abi_check.sh update BASELINE LIBRARY HEADERS_DIR      writes the baseline anew
#
# A removed export, a removed or changed type of the public header, or an export whose
# parameters or result changed fails and prints abidiff's report; an added export
# passes (the report shows it).
set -euo pipefail
mode=$1 baseline=$2 library=$3 headers=$4
dump() {
  abidw --headers-dir "$headers" --drop-private-types --drop-undefined-syms --no-corpus-path \
        --no-comp-dir-path --no-show-locs --type-id-style hash --out-file "$1" "$library"
}
if [[ $mode == update ]]; then
  dump "$baseline"
  echo "abi: wrote $baseline"
  exit 0
fi
out=$5
dump "$out"
status=0
report=$(abidiff --no-show-locs "$baseline" "$out") || status=$?
# abidiff's status is a bit set: 1 error, 2 usage, 4 a change, 8 an incompatible change.
if (( status & 3 )); then
  echo "abi: abidiff failed ($status):" >&2
  echo "$report" >&2
  exit 1
fi
# A change counts as compatible only when nothing was removed or changed: every summary
# line says "0 Removed" and "0 Changed" (added functions and variables pass).
incompatible=0
(( status & 8 )) && incompatible=1
if grep -E "summary:" <<<"$report" | grep -Eq "[1-9][0-9]* Removed|[1-9][0-9]* Changed"; then
  incompatible=1
fi
if (( incompatible )); then
  echo "abi: the library's ABI changed incompatibly against $baseline:" >&2
  echo "$report" >&2
  echo "abi: if that is intended (a new major version), update the baseline:" \
       "cmake --build build --target abi_baseline" >&2
  exit 1
fi
if (( status & 4 )); then
  echo "abi: compatible additions against $baseline:"
  echo "$report"
fi
echo "abi: compatible with $baseline"
