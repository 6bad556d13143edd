#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# End to end under Wine: the Linux virtual reader serves a pseudo-terminal, a
# throw-away Wine prefix presents it as COM5, and Windows programs open COM5:.
#
#   end_to_end.sh ZEMSIM WINEPREFIX E2E_HOST.EXE [ZEMCTL.EXE]
set -euo pipefail
zemsim=$1 prefix=$2 host=$3 zemctl=${4:-}
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || command -v wine)

out=$(mktemp)
sim_pid=
cleanup() {
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null || true
  rm -f "$out"
}
trap cleanup EXIT

# The prefix exists once any Windows test ran; make sure of it.
[[ -d $prefix/dosdevices ]] || "$wine" cmd /c exit >/dev/null 2>&1 || true
[[ -d $prefix/dosdevices ]] || { echo "end-to-end: no Wine prefix at $prefix" >&2; exit 1; }

run_with_reader() {  # DEMO PROGRAM ARGS...
  local demo=$1
  shift
  "$zemsim" --demo "$demo" >"$out" &
  sim_pid=$!
  for _ in $(seq 100); do [[ -s $out ]] && break; sleep 0.05; done
  local pty
  pty=$(head -n 1 "$out")
  [[ -n $pty ]] || { echo "end-to-end: zemsim printed no device" >&2; return 1; }
  ln -sfn "$pty" "$prefix/dosdevices/com5"
  local status=0
  "$wine" "$@" || status=$?
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
  return $status
}

run_with_reader iso15693 "$host" COM5:
if [[ -n $zemctl ]]; then
  text=$(run_with_reader iso15693 "$zemctl" --port COM5: --interface-type 1356 iso15693-inventory)
  echo "$text"
  grep -q "count: 2" <<<"$text" || { echo "end-to-end: zemctl.exe did not find the two transponders" >&2; exit 1; }
fi
echo "end-to-end: passed"
