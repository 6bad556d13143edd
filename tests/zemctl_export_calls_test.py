# SPDX-License-Identifier: Apache-2.0
"""Every export call of a zemctl command names its export for the messages.

A command's failure message says which export gave the result and what the code means
for it (tools/messages.hpp), so each call of an export in tools/cmd_*.cpp whose result
a command keeps goes through ZEMCTL_CALL(export, ...) or zem::Reader's ZEM_RUN_EC, or
hands the export on with ZEMCTL_EXPORT(export) (a name and a function, for tables and
templates). A call whose
result is thrown away (a statement of its own, perhaps under an if) is allowed, and so are the exports
that return a value rather than a result (VALUES). Everything else fails: a direct call
whose result is kept, and an export passed on as a bare function pointer.

usage: zemctl_export_calls_test.py SOURCE_DIR
"""
import glob
import os
import re
import sys

SOURCE = sys.argv[1]

# Exports whose return value is a value (a setting, a count), not a result code.
VALUES = {
    "c_get_timeout", "c_get_system_mask", "c_get_transponder_page", "c_get_EPC_extended_parameter",
    "c_get_extended_status_information", "iso15693_get_myd_custom_mode", "iso15693_set_myd_custom_mode",
    "c_set_port_type",
}


# zem::Reader's ZEM_RUN(reader, export, ...) and ZEM_RUN_EC(reader, ec, export, ...):
# the error_code names the export, and result_of(ec) notes it.
RUN = re.compile(r"ZEM_RUN(_EC)?\((?:[^;()]|\([^()]*\))*$")


def exports():
    names = set()
    with open(os.path.join(SOURCE, "exports", "exports.txt"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"export\s+\d+\s+uint32_t\s+(\w+)\(", line)
            if m:
                names.add(m.group(1))
    return names - VALUES


def without_comments_and_strings(text):
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)


def statement_ends(after):
    """Whether the call that starts after (at its "(") is followed by ";"."""
    depth = 0
    for i, ch in enumerate(after):
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
            if depth == 0:
                return after[i + 1:].lstrip().startswith(";")
    return False


def findings(path, names):
    text = without_comments_and_strings(open(path, encoding="utf-8").read())
    found = []
    for m in re.finditer(r"(?<![\w:.>])(\w+)\b", text):
        name = m.group(1)
        if name not in names:
            continue
        before = text[:m.start()].rstrip()
        after = text[m.end():].lstrip()
        if before.endswith(("ZEMCTL_CALL(", "ZEMCTL_EXPORT(")) or RUN.search(before):
            continue
        line = text.count("\n", 0, m.start()) + 1
        if after.startswith("(") and (before == "" or before[-1] in ";{})" or before.endswith("else")) \
                and statement_ends(after):
            continue  # a statement of its own (perhaps under an if): its result is not kept
        found.append(f"{os.path.relpath(path, SOURCE)}:{line}: {name} "
                     + ("called without ZEMCTL_CALL" if after.startswith("(") else "passed on without ZEMCTL_EXPORT"))
    return found


def main():
    names = exports()
    if len(names) < 100:
        sys.exit(f"only {len(names)} exports read from exports/exports.txt")
    files = sorted(glob.glob(os.path.join(SOURCE, "tools", "cmd_*.cpp")))
    if not files:
        sys.exit("no tools/cmd_*.cpp")
    found = [f for path in files for f in findings(path, names)]
    for f in found:
        print(f)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
