#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the ctypes signature of every export, read from the public C header.

    gen_signatures.py zemdrv.h export_table.inc _signatures.py

Every row of the export table must have a declaration in the header; a row without one
(or a type this script does not know) stops the build."""
import re
import sys

SCALARS = {
    "uint8_t": "c_uint8",
    "uint16_t": "c_uint16",
    "uint32_t": "c_uint32",
    "int32_t": "c_int32",
    "double": "c_double",
    "size_t": "c_size_t",
}


def ctype(decl, callbacks):
    """The ctypes expression of one C type (without a parameter name)."""
    t = " ".join(decl.replace("*", " * ").split())
    t = re.sub(r"\bconst\b", "", t)
    t = " ".join(t.split())
    pointers = t.count("*")
    base = t.replace("*", "").strip()
    if pointers == 0:
        if base == "void":
            return "None"
        if base in callbacks:
            return base
        if base in SCALARS:
            return SCALARS[base]
        raise ValueError(f"unknown type {decl!r}")
    if pointers == 1:
        if base == "char":
            return "c_char_p"
        if base == "wchar_t":
            return "c_wchar_p"
        if base == "void":
            return "c_void_p"
        if base in SCALARS:
            return f"POINTER({SCALARS[base]})"
        # A struct of the header: passed as an opaque pointer (a ctypes buffer of its size).
        return "c_void_p"
    raise ValueError(f"unsupported type {decl!r}")


def split_param(p):
    """Type and name of one parameter ('const uint8_t *data' -> ('const uint8_t *', 'data'))."""
    p = p.strip()
    m = re.match(r"^(.*?)([A-Za-z_]\w*)$", p)
    if not m or m.group(1).strip() in ("", "const", "struct", "unsigned"):
        return p, ""  # an unnamed parameter
    return m.group(1), m.group(2)


def main(header_path, table_path, out_path):
    header = open(header_path, encoding="utf-8").read()
    header = re.sub(r"/\*.*?\*/", " ", header, flags=re.S)
    callbacks = {}
    for m in re.finditer(r"typedef\s+([^;()]+?)\s*\(\s*\*\s*(\w+)\s*\)\s*\(([^)]*)\)\s*;", header):
        ret, name, params = m.groups()
        callbacks[name] = (ret, params)
    decls = {}
    for m in re.finditer(r"^ZEM_API[ \t]+([^;()\n]+?)\s*\b(\w+)\s*\(([^)]*)\)\s*;", header, re.M):
        ret, name, params = m.groups()
        decls[name] = (ret, params)
    rows = re.findall(r"^ZEM_EXPORT\((\d+),\s*(\w+)\)", open(table_path, encoding="utf-8").read(), re.M)

    out = ['"""ctypes signatures of every export (generated from zemdrv.h; do not edit)."""',
           "from ctypes import CFUNCTYPE, POINTER, c_char_p, c_double, c_int32, c_size_t, "
           "c_uint8, c_uint16, c_uint32, c_void_p, c_wchar_p", ""]
    for name, (ret, params) in sorted(callbacks.items()):
        args = [ctype(split_param(p)[0], {}) for p in params.split(",") if p.strip() not in ("", "void")]
        out.append(f"{name} = CFUNCTYPE({ctype(ret, {})}, {', '.join(args)})")
    out.append("")
    out.append("# name: (ordinal, result type, [(argument name, argument type), ...])")
    out.append("SIGNATURES = {")
    missing = []
    for ordinal, name in rows:
        if name not in decls:
            missing.append(name)
            continue
        ret, params = decls[name]
        args = []
        for i, p in enumerate(params.split(",")):
            if p.strip() in ("", "void"):
                continue
            t, n = split_param(p)
            args.append(f"({(n or f'arg{i}')!r}, {ctype(t, callbacks)})")
        out.append(f"    {name!r}: ({ordinal}, {ctype(ret, callbacks)}, [{', '.join(args)}]),")
    out.append("}")
    if missing:
        sys.exit(f"gen_signatures: no declaration in the header for {', '.join(missing)}")
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
