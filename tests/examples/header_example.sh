#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The opening example of zemdrv.h, compiled as it stands and run against the virtual
# reader: it identifies the transponder in the field, reads 16 of its bytes and prints
# nothing (it prints the result's meaning only on failure).
#   header_example.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1 build=$2
work=$(mktemp -d)
trap 'kill "${sim_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

# The example is the comment's lines from "c_set_port_type" to "c_closeinterface".
sed -n '/^ \*   c_set_port_type/,/^ \*   c_closeinterface/p' "$src/include/zemdrv.h" |
  sed -e 's/^ \*   //' -e 's|L"/dev/ttyUSB0"|port|g' > "$work/body.inc"
grep -q c_readbytes "$work/body.inc" || { echo "header_example: no example found" >&2; exit 1; }
cat > "$work/example.c" <<'C'
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <zemdrv.h>
static int run(const wchar_t *port) {
#include "body.inc"
  return r == ZEM_OK ? 0 : 1;
}
int main(int argc, char **argv) {
  wchar_t port[256];
  if (argc != 2 || mbstowcs(port, argv[1], 255) == (size_t)-1) return 2;
  port[255] = L'\0';
  return run(port);
}
C
cc -std=c99 -Wall -Wextra -Werror -I"$src/include" -o "$work/example" "$work/example.c" -L"$build" -lzemdrv

# An ISO 15693 transponder in the field of a virtual reader on a pseudo-terminal.
"$build/zemsim" --demo iso15693 > "$work/sim.out" &
sim_pid=$!
for _ in $(seq 100); do [[ -s $work/sim.out ]] && break; sleep 0.05; done
port=$(head -n 1 "$work/sim.out")
[[ -n $port ]] || { echo "header_example: zemsim printed no device" >&2; exit 1; }
LD_LIBRARY_PATH=$build "$work/example" "$port"
echo "header example: identified and read 16 bytes on $port"
