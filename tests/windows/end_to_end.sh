#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# End to end under Wine: the Linux virtual reader serves a pseudo-terminal, a
# Wine prefix presents it as COM5, and Windows programs open COM5:.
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

start_reader() {  # FILE: a virtual reader of every demo behind COM5, its path in FILE
  "$zemsim" --demo all >"$1" &
  sim_pid=$!
  for _ in $(seq 100); do [[ -s $1 ]] && break; sleep 0.05; done
  [[ -s $1 ]] || { echo "end-to-end: zemsim printed no device" >&2; return 1; }
  ln -sfn "$(head -n 1 "$1")" "$prefix/dosdevices/com5"
}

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

  # COM5 as an FTDI adapter: a serial port of the system's device map, and in the
  # registry's device enumeration. ports shows what it is, and usb:VID:PID finds it.
  # The device map is volatile: the Wine server stays up until the end of this script.
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
  "$wineserver" -k 2>/dev/null || true  # a server already running would keep its own time
  "$wineserver" -p
  stop_server() { "$wineserver" -k 2>/dev/null || true; cleanup; }
  trap stop_server EXIT
  "$wine" reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v '\Device\VCP0' /t REG_SZ /d COM5 /f >/dev/null
  key='HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS\VID_0403+PID_6001+A10K5B2CA\0000'
  "$wine" reg add "$key" /v Mfg /t REG_SZ /d FTDI /f >/dev/null
  "$wine" reg add "$key" /v FriendlyName /t REG_SZ /d "USB Serial Port (COM5)" /f >/dev/null
  "$wine" reg add "$key" /v Service /t REG_SZ /d FTDIBUS /f >/dev/null
  "$wine" reg add "$key\Device Parameters" /v PortName /t REG_SZ /d COM5 /f >/dev/null
  "$wine" reg add "$key\Device Parameters" /v LatencyTimer /t REG_DWORD /d 16 /f >/dev/null
  text=$(run_with_reader iso15693 "$zemctl" ports)
  echo "$text"
  grep -qF "COM5:  usb  0403:6001 FTDI USB Serial Port (COM5), serial A10K5B2CA, driver FTDIBUS  latency timer 16 ms" \
    <<<"$text" || { echo "end-to-end: zemctl.exe ports did not show COM5 as the FTDI adapter" >&2; exit 1; }
  text=$(run_with_reader iso15693 "$zemctl" --port usb:0403:6001 --interface-type 1356 iso15693-inventory)
  grep -q "count: 2" <<<"$text" || { echo "end-to-end: zemctl.exe did not open usb:0403:6001" >&2; exit 1; }

  # watch --reconnect: the reader goes away (its terminal hangs up) and comes back on
  # another terminal behind COM5.
  log=$(mktemp) second=$(mktemp)
  start_reader "$out"
  "$wine" "$zemctl" --port COM5: watch --reconnect --period 100 --duration 8000 --bands 1356 >"$log" 2>&1 &
  watch_pid=$!
  for _ in $(seq 400); do grep -q "arrived" "$log" && break; sleep 0.05; done
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true
  sleep 0.5
  start_reader "$second"
  status=0
  wait "$watch_pid" || status=$?
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
  grep -E "lost|reconnected|reader_back" "$log" || true
  if ((status != 0)) || ! grep -q "  reader_lost  1356  " "$log" || ! grep -q "  reconnected  COM5:  after " "$log"; then
    echo "end-to-end: zemctl.exe watch --reconnect did not find the reader again (exit $status)" >&2
    rm -f "$log" "$second"
    exit 1
  fi
  rm -f "$log" "$second"
fi
echo "end-to-end: passed"
