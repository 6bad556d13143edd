# SPDX-License-Identifier: Apache-2.0
# Shared by the installation and package tests (sourced after setting test_name): a
# work folder removed at exit, fail with the test's name, and the virtual reader on a
# pseudo-terminal (start_zemsim ZEMSIM DEMO sets port; it is ended at exit or by
# stop_zemsim).
work=$(mktemp -d)
sim_pid=
cleanup() {
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$test_name: $*" >&2; exit 1; }

start_zemsim() {
  "$1" --demo "$2" >"$work/sim.out" &
  sim_pid=$!
  for _ in $(seq 100); do [[ -s $work/sim.out ]] && break; sleep 0.05; done
  port=$(head -n 1 "$work/sim.out")
  [[ -n $port ]] || fail "zemsim printed no device"
}

stop_zemsim() {
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
}
