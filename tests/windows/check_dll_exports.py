#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Compares the export table of zemdrv.dll (objdump -p) with the export table of the
sources: every row's name at its ordinal, and nothing else exported.

    check_dll_exports.py OBJDUMP zemdrv.dll export_table.inc"""
import re
import subprocess
import sys


def main(objdump, dll, table):
    rows = {int(o): n for o, n in re.findall(r"^ZEM_EXPORT\((\d+),\s*(\w+)\)", open(table).read(), re.M)}
    text = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout
    # The name pointer table lists "[ index] name", the index counted from the
    # ordinal base.
    base = re.search(r"^Ordinal Base\s+(\d+)", text, re.M)
    part = text.split("[Ordinal/Name Pointer] Table", 1)
    if base is None or len(part) != 2:
        sys.exit("no ordinal base or name pointer table in the DLL's export directory")
    exported = {}
    for m in re.finditer(r"^\s*\[\s*(\d+)\]\s+(\w+)\s*$", part[1], re.M):
        exported[m.group(2)] = int(m.group(1)) + int(base.group(1))
    if not exported:
        sys.exit("no exports read from the DLL")
    errors = []
    for ordinal, name in sorted(rows.items()):
        if name not in exported:
            errors.append(f"{name} (@{ordinal}) is not exported")
        elif exported[name] != ordinal:
            errors.append(f"{name} is at @{exported[name]}, the table says @{ordinal}")
    extra = sorted(set(exported) - set(rows.values()))
    if extra:
        errors.append("exported but not in the table: " + ", ".join(extra))
    if errors:
        sys.exit("\n".join(errors))
    print(f"{len(rows)} exports at their ordinals")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
