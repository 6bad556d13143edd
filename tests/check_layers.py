#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks that the library's includes run downward only.

Floors from the bottom: ndef (which includes nothing of the project), platform, core,
reader, families, generic, exports. A file may include headers of its own floor and of
the floors below it, never one above. Exits 1
and names every include that runs upward.
"""
import pathlib
import re
import sys

FLOORS = ["ndef", "platform", "core", "reader", "families", "generic", "exports"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def floor_of(path):
    top = path.split("/", 1)[0]
    return FLOORS.index(top) if top in FLOORS else None


def main(root):
    root = pathlib.Path(root)
    upward = []
    checked = 0
    for floor in FLOORS:
        for source in sorted((root / floor).rglob("*")):
            if source.suffix not in (".cpp", ".hpp", ".inc", ".h"):
                continue
            checked += 1
            own = FLOORS.index(floor)
            text = source.read_text(encoding="utf-8")
            for number, line in enumerate(text.splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = floor_of(m.group(1))
                if target is not None and target > own:
                    upward.append(f"{source.relative_to(root)}:{number}: includes {m.group(1)}")
    for line in upward:
        print(line)
    print(f"{checked} files checked, {len(upward)} includes upward")
    return 1 if upward or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
