#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# zemctl's bash completion, as the build installs it (zemctl --bash-completion), called
# as bash calls it: COMP_WORDS and COMP_CWORD set, _zemctl run, COMPREPLY compared.
#   completion.sh ZEMCTL
set -u
export LC_ALL=C
zemctl=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$zemctl" --bash-completion > "$work/zemctl.bash" || { echo "zemctl --bash-completion failed"; exit 1; }
# shellcheck source=/dev/null
source "$work/zemctl.bash"
failures=0

# completes LINE: the words offered for the last word of LINE (a line ending in a space
# completes a new, empty word), sorted, one line.
completes() {
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
  COMPREPLY=()
  _zemctl
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {
  local got
  got=$(completes "$1")
  if [[ $got != "$2" ]]; then
    echo "FAIL: '$1' completes to '$got', expected '$2'"
    failures=$((failures + 1))
  fi
}

touch "$work/tag.json" "$work/tag.bin" "$work/key.txt"
mkdir -p "$work/config/zemdrv"
printf '[reader.bench]\nport = "/dev/ttyUSB0"\n[reader.door]\nport = "/dev/ttyUSB1"\n' > "$work/config/zemdrv/zemctl.toml"

# zemctl's options and their values: bands, protocols, port types, readers, files.
expect "zemctl --interface-type " "125 1356 16 5 868"
expect "zemctl --interface-type 1" "125 1356 16"
expect "zemctl --protocol 409" "4097 4098 4099"
expect "zemctl --port-type " "0 1 2 3 4 5 6"
expect "zemctl --port $work/tag." "$work/tag.bin $work/tag.json"
expect "zemctl --sim-option --dem" "--demo"
expect "zemctl --inter" "--interface-type"
expect "zemctl -" "$(completes "zemctl -")"  # (any: the next line checks a few of them)
for option in --port --reader --port-type --interface-type --protocol --timeout --emul --simulate --sim-option \
              --json --trace -v -vv --version --help; do
  [[ " $(completes "zemctl -") " == *" $option "* ]] || { echo "FAIL: zemctl - lacks $option"; failures=$((failures + 1)); }
done
XDG_CONFIG_HOME=$work/config expect "zemctl --reader " "bench door"

# Command names, after options and their values.
expect "zemctl iso15693-w" "iso15693-write"
expect "zemctl --json --port /dev/null --interface-type 868 epc-r" "epc-read epc-rssi"
expect "zemctl help iso15693-w" "iso15693-write"

# A command's own options, their values, and its arguments.
expect "zemctl dump --" "--family --format --out --uid"
expect "zemctl dump --format " "json raw"
expect "zemctl dump --family " "epc hf14a iso15693"
expect "zemctl dump --out $work/tag.j" "$work/tag.json"
expect "zemctl restore $work/tag.j" "$work/tag.json"
expect "zemctl restore $work/tag.json --verify --f" "--family --force --format"
expect "zemctl scan " "125 1356 868 all"
expect "zemctl scan 1356 " "125 1356 868 all"
expect "zemctl watch --bands " "125 1356 868 all"
expect "zemctl watch --period 100 --" "--bands --count --csv --depart-on-exit --duration --hold-off --period --reconnect --seen"
expect "zemctl lf-read " "fdxb psk-1 psk-2 unique"
expect "zemctl ndef " "decode encode format lock read write"
expect "zemctl ndef write --vcard $work/ke" "$work/key.txt"
expect "zemctl ndef read $work/tag.b" "$work/tag.bin"
expect "zemctl load-key 1 $work/ke" "$work/key.txt"
expect "zemctl zema-log --id 2143658700001AE0 --svg $work/tag.b" "$work/tag.bin"
expect "zemctl write 4 01020304 --" "--lock"
expect "zemctl read 0 16 " ""
expect "zemctl reader-led " "off on"

# Every command: its options are those of its usage line in `zemctl help`.
for command in $("$zemctl" --help | sed -n '/^commands/,$ s/^  \([a-z0-9][a-z0-9-]*\).*/\1/p'); do
  usage=$("$zemctl" help "$command" | head -1)
  wanted=$(grep -o '\[--[a-z-]*' <<<"$usage" | tr -d '[' | sort | tr '\n' ' ' | sed 's/ $//')
  expect "zemctl $command --" "$wanted"
done

if (( failures > 0 )); then
  echo "$failures failures"
  exit 1
fi
echo "completion: all cases pass"
