#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Everything that follows from the description of the exports (exports/exports.txt).

    gen_exports.py exports.txt --out DIR          the generated build files, in DIR
    gen_exports.py exports.txt --header zemdrv.h  rewrites the header's export part
    gen_exports.py exports.txt --check zemdrv.h   fails when that part is stale
    (zemdrv.hpp for either: its part, the codes that say that no transponder answered)

Files written to DIR (each only when its text changes, so that nothing rebuilds for
nothing):
    export_wrappers.cpp  the extern "C" function of every export
    zemdrv.map           the linker version script (exactly the exported names)
    zemdrv.def           NAME @ORDINAL for the Windows build
    export_table.inc     ZEM_EXPORT(ordinal, name) rows, for the tests
    _signatures.py       the ctypes signatures and output sizes of the Python package
    fuzz_table.inc       the fuzzer's call of every export
    export_sizes.hpp     the stated size of every output, for the tests
    result_meanings.inc  what each export's result codes mean (zem_result_meaning_of)

The format of the description is explained at the top of exports.txt."""
import argparse
import os
import re
import sys

SCALARS = {"uint8_t", "uint16_t", "uint32_t", "int32_t", "double", "size_t"}
CTYPES = {"uint8_t": "c_uint8", "uint16_t": "c_uint16", "uint32_t": "c_uint32",
          "int32_t": "c_int32", "double": "c_double", "size_t": "c_size_t"}
LOCKS = ("port", "settings", "none")
BEGIN = "/* The exports. Generated from exports/exports.txt (edit there, then"
END = "/* End of the exports. */"
# The part of include/zemdrv.hpp that the description gives: the codes by which an
# export says that no transponder answered.
CPP_BEGIN = "// Generated from exports/exports.txt (its empty lines; edit there, then"
CPP_END = "// End of the generated codes."


class DescriptionError(Exception):
    pass


class Param:
    def __init__(self, text, where):
        m = re.match(r"^(.*?)\s*([A-Za-z_]\w*)$", text.strip())
        if not m or not m.group(1).strip():
            raise DescriptionError(f"{where}: a parameter needs a type and a name: {text!r}")
        self.type = " ".join(m.group(1).replace("*", " * ").split()).replace("* *", "**")
        self.name = m.group(2)
        self.const = self.type.startswith("const ")
        self.pointers = self.type.count("*")
        self.base = self.type.replace("const", "").replace("*", "").strip()
        self.direction = None  # "in", "out" or "inout" for pointers
        self.size = None       # elements, a number or an expression of value parameters
        self.range = None      # (lo, hi) for a number the fuzzer keeps inside a buffer

    def decl(self):
        return f"{self.type}{'' if self.type.endswith('*') else ' '}{self.name}"


class Export:
    def __init__(self, ordinal, decl, where):
        self.where = where
        self.ordinal = ordinal
        self.decl = " ".join(decl.split())
        m = re.match(r"^(.+?)\s*\b([A-Za-z_]\w*)\s*\((.*)\)$", self.decl)
        if not m:
            raise DescriptionError(f"{where}: not a C declaration: {decl!r}")
        self.ret = " ".join(m.group(1).replace("*", " * ").split())
        self.name = m.group(2)
        plist = m.group(3).strip()
        self.params = [] if plist in ("", "void") else [Param(p, where) for p in plist.split(",")]
        self.doc = []
        self.call = None
        self.failed = None
        self.lock = "port"
        self.results = []
        # (low, high, text, empty): what these codes mean for this export; empty: they say
        # that no transponder answered
        self.meanings = []
        self.fuzz = True

    def param(self, name, where):
        for p in self.params:
            if p.name == name:
                return p
        raise DescriptionError(f"{where}: {self.name} has no parameter {name}")

    def outputs(self):
        return [p for p in self.params if p.direction in ("out", "inout")]

    def c_ret(self):
        return self.ret.replace(" *", "*")

    def empty(self):
        return [(low, high) for low, high, _, empty in self.meanings if empty]

    def codes(self):
        """Every code the description names for the export, in the order it names them."""
        out = []
        for low, high, _, _ in self.meanings:
            out += [c for c in ((low,) if low == high else (low, high)) if c not in out]
        return out + [c for c in self.results if c not in out]


class Callback:
    def __init__(self, decl, where):
        e = Export(0, decl, where)
        self.name, self.ret, self.params, self.doc = e.name, e.ret, e.params, []


MAX_CODE = 0xFFFFFFFF


def code_range(text, where):
    """A code ("36") or a range of codes ("1..62") as (low, high)."""
    m = re.match(r"^(\d+)(?:\.\.(\d+))?$", text)
    if not m:
        raise DescriptionError(f"{where}: a result code is a number or LOW..HIGH, not {text!r}")
    low = int(m.group(1))
    high = int(m.group(2)) if m.group(2) else low
    if high < low or high > MAX_CODE:
        raise DescriptionError(f"{where}: {text} is no range of result codes")
    return low, high


def parse(path):
    """The description: a list of items ("group", text), ("text", [lines]),
    ("callback", Callback), ("export", Export), and the include lines."""
    items, includes = [], []
    current = None
    text = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, raw in enumerate(lines, 1):
        where = f"{path}:{number}"
        if text is not None:
            if raw.strip() == "end":
                items.append(("text", text))
                text = None
            else:
                text.append(raw[2:] if raw.startswith("  ") else raw.strip())
            continue
        line = raw.rstrip()
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        if not line.startswith(" "):
            current = None
            word, _, rest = line.partition(" ")
            if word == "include":
                includes.append(rest.strip())
            elif word == "group":
                items.append(("group", rest.strip()))
            elif word == "text":
                text = []
            elif word == "callback":
                current = Callback(rest, where)
                items.append(("callback", current))
            elif word == "export":
                m = re.match(r"^(\d+)\s+(.*)$", rest)
                if not m:
                    raise DescriptionError(f"{where}: export ORDINAL DECLARATION")
                current = Export(int(m.group(1)), m.group(2), where)
                items.append(("export", current))
            else:
                raise DescriptionError(f"{where}: unknown line {line!r}")
            continue
        if current is None:
            raise DescriptionError(f"{where}: an indented line belongs to an export or callback")
        key, _, value = line.strip().partition(" ")
        value = value.strip()
        if key == "doc":
            current.doc.append(value)
            continue
        if isinstance(current, Callback):
            raise DescriptionError(f"{where}: a callback has doc lines only")
        e = current
        if key in ("in", "out", "inout"):
            fields = value.split(None, 1)
            p = e.param(fields[0], where)
            if p.pointers == 0:
                raise DescriptionError(f"{where}: {e.name} {p.name} is not a pointer")
            if key != "in" and p.const:
                raise DescriptionError(f"{where}: {e.name} {p.name} is const, so an input")
            p.direction = key
            p.size = fields[1].strip() if len(fields) > 1 else None
            if key != "in" and p.size is None:
                raise DescriptionError(f"{where}: {e.name} {p.name}: an output needs its size")
        elif key == "range":
            fields = value.split()
            if len(fields) != 3:
                raise DescriptionError(f"{where}: range NAME LO HI")
            e.param(fields[0], where).range = (int(fields[1]), int(fields[2]))
        elif key == "call":
            e.call = value
        elif key == "failed":
            e.failed = value
        elif key == "lock":
            if value not in LOCKS:
                raise DescriptionError(f"{where}: lock is one of {', '.join(LOCKS)}")
            e.lock = value
        elif key == "results":
            e.results += [code_range(v, where)[0] for v in value.split()]
        elif key in ("result", "empty"):
            fields = value.split(None, 1)
            if len(fields) != 2:
                raise DescriptionError(f"{where}: {key} CODES MEANING")
            low, high = code_range(fields[0], where)
            if '"' in fields[1] or "\\" in fields[1]:
                raise DescriptionError(f"{where}: a meaning is plain text (no quotes or backslashes)")
            e.meanings.append((low, high, fields[1].strip(), key == "empty"))
        elif key == "fuzz":
            if value != "skip":
                raise DescriptionError(f"{where}: fuzz skip")
            e.fuzz = False
        else:
            raise DescriptionError(f"{where}: unknown field {key!r}")
    if text is not None:
        raise DescriptionError(f"{path}: a text block without its end")
    check(items)
    return items, includes


def exports_of(items):
    return [v for k, v in items if k == "export"]


def callbacks_of(items):
    return [v for k, v in items if k == "callback"]


def size_names(size):
    return set(re.findall(r"[A-Za-z_]\w*", size)) if size else set()


def check(items):
    names, ordinals = {}, {}
    callbacks = {c.name for c in callbacks_of(items)}
    for e in exports_of(items):
        if e.name in names:
            raise DescriptionError(f"{e.where}: {e.name} is described twice")
        if e.ordinal in ordinals:
            raise DescriptionError(f"{e.where}: ordinal {e.ordinal} is {ordinals[e.ordinal]}'s")
        names[e.name], ordinals[e.ordinal] = e.ordinal, e.name
        if not e.call:
            raise DescriptionError(f"{e.where}: {e.name} needs its call")
        if e.failed is None and e.ret != "void":
            if e.ret != "uint32_t":
                raise DescriptionError(f"{e.where}: {e.name} returns {e.ret}: state its failed value")
            e.failed = "ZEM_FAILURE"
        values = {p.name for p in e.params if p.pointers == 0}
        for p in e.params:
            if p.pointers and p.direction is None:
                if not p.const and p.base not in ("void", "wchar_t", "char") and p.base not in callbacks:
                    raise DescriptionError(f"{e.where}: {e.name} {p.name}: in, out or inout?")
                p.direction = "in"
            bad = size_names(p.size) - values
            if p.size and not p.size.isdigit() and bad:
                raise DescriptionError(f"{e.where}: {e.name} {p.name}: the size names {', '.join(sorted(bad))}, "
                                       "which is not a number parameter")


def write_if_changed(path, text):
    old = None
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            old = f.read()
    if old != text:
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


# --- the header -----------------------------------------------------------------


def comment(lines):
    if len(lines) == 1:
        return [f"/* {lines[0]} */"]
    out = [f"/* {lines[0]}"] + [f" * {l}".rstrip() for l in lines[1:-1]] + [f" * {lines[-1]} */"]
    return out


def marker(e):
    """The uniform statement of an export's ordinal and output sizes (in elements)."""
    parts = [f"ordinal {e.ordinal}"]
    for direction in ("out", "inout"):
        outs = [f"{p.name}[{p.size}]" for p in e.params if p.direction == direction]
        if outs:
            parts.append(f"{direction} {', '.join(outs)}")
    if e.results:
        parts.append(f"results {', '.join(str(r) for r in e.results)}")
    return "/* " + "; ".join(parts) + " */"


def code_text(low, high):
    return str(low) if low == high else f"{low}..{high}"


def result_lines(e):
    """The export's result codes with their meanings, for its comment in the header."""
    if not e.meanings:
        return []
    out = ["Results:"]
    for low, high, text, _ in e.meanings:
        out.append(f"  {code_text(low, high)} {text}")
    return out


def header_part(items):
    out = [BEGIN, " * cmake --build build --target zemdrv_header). Each declaration states its",
           " * ordinal and the size of each output in elements of its type. */"]
    previous = None
    for kind, value in items:
        if kind == "group":
            out += ["", f"/* --- {value} --- */", ""]
        elif kind == "text":
            if previous not in ("group", None):
                out.append("")
            out += value
        elif kind == "callback":
            c = value
            if previous not in ("group", None, "text"):
                out.append("")
            if c.doc:
                out += comment(c.doc)
            params = ", ".join(p.decl() for p in c.params) or "void"
            out.append(f"typedef {c.ret.replace(' *', '*')} (*{c.name})({params});")
        else:
            e = value
            if e.doc or e.meanings:
                out += comment(e.doc + result_lines(e))
            params = ", ".join(p.decl() for p in e.params) or "void"
            ret = e.ret if not e.ret.endswith("*") else e.ret[:-2] + " *"
            out.append(f"ZEM_API {ret}{'' if ret.endswith('*') else ' '}{e.name}({params}); {marker(e)}")
        previous = kind
    out += ["", END]
    return "\n".join(out) + "\n"


def cpp_empty_part(items):
    """The empty-field codes other than 36 of every export, for zemdrv.hpp's conditions."""
    out = [CPP_BEGIN, "// cmake --build build --target zemdrv_header): export, lowest and highest code.",
           "inline constexpr EmptyFieldCodes kEmptyFieldCodes[] = {"]
    for e in sorted(exports_of(items), key=lambda e: e.name):
        out += [f'    {{"{e.name}", {low}, {high}}},' for low, high in e.empty() if (low, high) != (36, 36)]
    out += ["};", CPP_END]
    return "\n".join(out) + "\n"


def splice_header(items, text, path):
    """The header with its generated part made anew: the export part of zemdrv.h, or the
    empty-field codes of zemdrv.hpp."""
    begin, end, part = (CPP_BEGIN, CPP_END, cpp_empty_part) if path.endswith(".hpp") else (BEGIN, END, header_part)
    start = text.find(begin)
    stop = text.find(end)
    if start < 0 or stop < start:
        raise DescriptionError(f"{path}: the lines {begin!r} ... {end!r} are missing")
    return text[:start] + part(items) + text[stop + len(end) + 1:]


# --- the C++ wrappers -----------------------------------------------------------


def call_expression(e):
    """The C++ expression the wrapper evaluates; d is the calling thread's driver."""
    if "(" in e.call:
        return e.call
    args = [p.name for p in e.params]
    if e.lock != "none":
        args = ["d"] + args
    return f"{e.call}({', '.join(args)})"


def wrapper(e):
    expr = call_expression(e)
    used = set(re.findall(r"[A-Za-z_]\w*", expr))
    params = ", ".join(p.decl() if p.name in used else f"{p.type} /*{p.name}*/" for p in e.params) or "void"
    head = f"ZEM_API {e.c_ret()} {e.name}({params}) {{"
    body = []
    if "d" in used or e.lock == "settings":
        body.append("zem::Driver& d = zem::default_driver();")
    if e.lock == "settings":
        body.append("std::lock_guard<std::recursive_mutex> hold(d.settings_lock);")
    inner = " ".join(body + ([f"{expr};"] if e.ret == "void" else [f"return {expr};"]))
    if e.ret == "void":
        guard = "zem::guarded_void" if e.lock != "none" else "zem::guarded_void_unlocked"
        return [head, f"  {guard}([&] {{ {inner} }});", "}", ""]
    guard = "zem::guarded" if e.lock != "none" else "zem::guarded_unlocked"
    return [head, f"  return {guard}<{e.c_ret()}>({e.failed}, [&] {{ {inner} }});", "}", ""]


def prototypes(exports):
    """Declarations of the exports' own C++ functions (namespace zem::exports) that are
    named without arguments: they take the export's parameters (after the driver)."""
    out = []
    for e in exports:
        if "(" in e.call or not e.call.startswith("zem::exports::"):
            continue
        params = [p.decl() for p in e.params]
        if e.lock != "none":
            params = ["Driver& d"] + params
        out.append(f"{e.c_ret()} {e.call[len('zem::exports::'):]}({', '.join(params)});")
    return out


def wrappers(items, includes):
    exports = exports_of(items)
    out = ["// Generated by exports/gen_exports.py from exports/exports.txt; do not edit.",
           "// The extern \"C\" function of every export: the call under the export's guard.",
           "#include <mutex>", "", '#include "exports/guard.hpp"']
    out += [f'#include "{i}"' for i in includes]
    out += ["", "namespace zem::exports {", ""]
    out += prototypes(exports)
    out += ["", "}  // namespace zem::exports", "", 'extern "C" {', ""]
    for e in exports:
        out += wrapper(e)
    out += ['}  // extern "C"']
    return "\n".join(out) + "\n"


# --- linker files and the table ---------------------------------------------------


def version_script(exports):
    return "{\n  global:\n" + "".join(f"    {e.name};\n" for e in exports) + "  local: *;\n};\n"


def def_file(exports):
    return "LIBRARY zemdrv\nEXPORTS\n" + "".join(f"    {e.name} @{e.ordinal}\n" for e in exports)


def table(exports):
    return ("// Generated from exports/exports.txt: ordinal and name of every export.\n" +
            "".join(f"ZEM_EXPORT({e.ordinal}, {e.name})\n" for e in exports))


# --- Python ------------------------------------------------------------------------


def ctype(p, callbacks):
    if p.pointers == 0:
        if p.base == "void":
            return "None"
        if p.base in callbacks:
            return p.base
        if p.base in CTYPES:
            return CTYPES[p.base]
        raise DescriptionError(f"no ctypes type for {p.type!r}")
    if p.pointers == 1:
        if p.base == "char":
            return "c_char_p"
        if p.base == "wchar_t":
            return "c_wchar_p"
        if p.base in CTYPES:
            return f"POINTER({CTYPES[p.base]})"
        return "c_void_p"  # a struct or handle of the header: an opaque pointer
    raise DescriptionError(f"no ctypes type for {p.type!r}")


def python(items):
    exports, callbacks = exports_of(items), callbacks_of(items)
    names = {c.name for c in callbacks}
    out = ['"""ctypes signatures of every export (generated from exports/exports.txt; do not edit)."""',
           "from ctypes import CFUNCTYPE, POINTER, c_char_p, c_double, c_float, c_int32, c_size_t, "
           "c_uint8, c_uint16, c_uint32, c_void_p, c_wchar_p", ""]
    for c in callbacks:
        ret = Param(f"{c.ret} r", c.name)
        out.append(f"{c.name} = CFUNCTYPE({ctype(ret, set())}, {', '.join(ctype(p, set()) for p in c.params)})")
    out += ["", "# name: (ordinal, result type, [(argument name, argument type), ...])", "SIGNATURES = {"]
    for e in exports:
        ret = Param(f"{e.ret} r", e.name)
        args = ", ".join(f"({p.name!r}, {ctype(p, names)})" for p in e.params)
        out.append(f"    {e.name!r}: ({e.ordinal}, {ctype(ret, names)}, [{args}]),")
    out += ["}", "", "# name: {output: (element type, size in elements: a number, or a Python expression",
            "# of the export's arguments)}", "OUTPUT_SIZES = {"]
    for e in exports:
        # (outputs of a struct of the header are left out: ctypes does not know its size)
        elements = dict(CTYPES, float="c_float")
        sizes = ", ".join(f"{p.name!r}: ({elements[p.base]}, "
                          f"{int(p.size) if p.size.isdigit() else p.size.replace('/', '//')!r})"
                          for p in e.outputs() if p.base in elements)
        if sizes:
            out.append(f"    {e.name!r}: {{{sizes}}},")
    out += ["}", "", "# name: [result codes it can return] (where the description lists them)", "RESULTS = {"]
    out += [f"    {e.name!r}: {e.codes()!r}," for e in exports if e.codes()]
    out += ["}", "", "# name: [(low, high), ...]: the result codes that say no transponder answered", "EMPTY_FIELD = {"]
    out += [f"    {e.name!r}: {e.empty()!r}," for e in exports if e.empty()]
    out += ["}", ""]
    return "\n".join(out)


# --- the fuzzer ----------------------------------------------------------------------


def fuzz_table(items):
    """ZEM_FUZZ_ENTRY(name, ordinal, call): the arguments drawn in the order of the
    parameters, then the outputs allocated at exactly their stated size (after the
    numbers their size depends on; an output takes nothing of the fuzzer's input), then
    the call."""
    callbacks = {c.name for c in callbacks_of(items)}
    out = ["// Generated by exports/gen_exports.py from exports/exports.txt; do not edit.",
           "// ZEM_FUZZ_ENTRY(name, ordinal, call) with call an expression on Args& a."]
    for e in exports_of(items):
        if not e.fuzz:
            continue
        draws, outputs, args = [], [], []
        for i, p in enumerate(e.params):
            if p.pointers == 0:
                if p.base in callbacks:
                    value = f"a.callback<{p.base}>()"
                elif p.name == "handle" and p.base == "int32_t":
                    value = "a.handle()"
                elif p.range:
                    value = f"a.number_in<{p.base}>({p.range[0]}, {p.range[1]})"
                elif p.base in SCALARS:
                    value = f"a.number<{p.base}>()"
                else:
                    raise DescriptionError(f"{e.where}: the fuzzer cannot draw {e.name} {p.name} ({p.type})")
            elif p.base == "wchar_t":
                value = "a.port_name()"
            elif p.base == "char" and p.const:
                value = "a.text()"
            elif p.base == "void":
                value = "nullptr"
            elif p.direction == "in":
                # Inputs: at least what the longest request can take.
                value = f"a.input<{p.base}>({p.size or 4096})"
            else:
                if p.size.isdigit():
                    value = f"a.output<{p.base}>({p.size})"
                else:
                    size = size_in_size_t(re.sub(r"[A-Za-z_]\w*", lambda m: f"v_{m.group(0)}", p.size))
                    value = f"a.output_of_size<{p.base}>({size})"
                outputs.append(f"auto v_{p.name} = {value};")
                args.append(f"v_{p.name}")
                continue
            draws.append(f"auto v_{p.name} = {value};")
            args.append(f"v_{p.name}")
        call = f"{e.name}({', '.join(args)})"
        if e.ret == "void":
            result = f"({call}, uint64_t{{0}})"
        elif e.ret.endswith("*"):
            result = f"a.check_text({call})"
        else:
            result = f"static_cast<uint64_t>({call})"
        out.append(f"ZEM_FUZZ_ENTRY({e.name}, {e.ordinal}, [&] {{ {' '.join(draws + outputs)} return {result}; }}())")
    return "\n".join(out) + "\n"


# --- the stated sizes, for the tests ------------------------------------------------------


def size_in_size_t(size):
    """A size expression with every parameter widened to size_t first (no wrap-around)."""
    return re.sub(r"[A-Za-z_]\w*", lambda m: f"static_cast<std::size_t>({m.group(0)})", size)


def sizes_header(items):
    out = ["// Generated by exports/gen_exports.py from exports/exports.txt; do not edit.",
           "// Every output of every export: zem::export_size::EXPORT::PARAMETER with its element",
           "// type and its size in elements, a constant or, where the size depends on other",
           "// arguments, a function of them.",
           "#pragma once", "", "#include <cstddef>", "#include <cstdint>", "", '#include "zemdrv.h"', "",
           "namespace zem::export_size {"]
    for e in exports_of(items):
        outs = e.outputs()
        if not outs:
            continue
        out.append(f"namespace {e.name} {{")
        for p in outs:
            if p.size.isdigit():
                count = f"static constexpr std::size_t elements = {p.size};"
            else:
                used = [q for q in e.params if q.pointers == 0 and q.name in size_names(p.size)]
                args = ", ".join(f"{q.type} {q.name}" for q in used)
                count = (f"static constexpr std::size_t elements({args}) {{ return {size_in_size_t(p.size)}; }}")
            out.append(f"struct {p.name} {{ using element = {p.base}; {count} }};")
        out.append(f"}}  // namespace {e.name}")
    out += ["}  // namespace zem::export_size", ""]
    return "\n".join(out)


# --- the meanings of the result codes ----------------------------------------------------


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def meanings_table(items):
    """ZEM_RESULT_MEANING(export, low, high, empty, text) rows, sorted by export name (and
    in the description's order within one export), and ZEM_RESULT_STATUS(code, text), the
    neutral text of every code from 1 to 62 that an export gives no meaning of its own."""
    out = ["// Generated by exports/gen_exports.py from exports/exports.txt; do not edit.",
           "// ZEM_RESULT_MEANING(export, low, high, empty, text): what the codes low..high mean for",
           "// the export (empty: they say that no transponder answered); the first row of an export",
           "// that holds a code gives its meaning. Rows sorted by export name.",
           "#ifdef ZEM_RESULT_MEANING"]
    for e in sorted(exports_of(items), key=lambda e: e.name):
        for low, high, text, empty in e.meanings:
            empty = "true" if empty else "false"
            out.append(f"ZEM_RESULT_MEANING({c_string(e.name)}, {low}u, {high}u, {empty}, {c_string(text)})")
    out += ["#endif", "#ifdef ZEM_RESULT_STATUS"]
    out += [f"ZEM_RESULT_STATUS({n}, \"the transponder's or reader's status {n}\")" for n in range(1, 63)]
    out += ["#endif", ""]
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("description")
    ap.add_argument("--out", help="directory of the generated build files")
    ap.add_argument("--header", action="append", default=[], help="rewrite the generated part of this header")
    ap.add_argument("--check", action="append", default=[], help="fail when the generated part of this header is stale")
    a = ap.parse_args()
    try:
        items, includes = parse(a.description)
        exports = exports_of(items)
        if a.out:
            os.makedirs(a.out, exist_ok=True)
            files = {"export_wrappers.cpp": wrappers(items, includes), "zemdrv.map": version_script(exports),
                     "zemdrv.def": def_file(exports), "export_table.inc": table(exports),
                     "_signatures.py": python(items), "fuzz_table.inc": fuzz_table(items),
                     "export_sizes.hpp": sizes_header(items), "result_meanings.inc": meanings_table(items)}
            for name, text in files.items():
                write_if_changed(os.path.join(a.out, name), text)
        for path, rewrite in [(h, True) for h in a.header] + [(c, False) for c in a.check]:
            with open(path, encoding="utf-8") as f:
                text = f.read()
            fresh = splice_header(items, text, path)
            if rewrite:
                write_if_changed(path, fresh)
            elif fresh != text:
                import difflib
                diff = difflib.unified_diff(text.split("\n"), fresh.split("\n"), path, "from the description",
                                            lineterm="", n=1)
                sys.exit(f"{path} is stale against {a.description} "
                         "(cmake --build build --target zemdrv_header):\n" + "\n".join(list(diff)[:60]))
    except DescriptionError as error:
        sys.exit(f"gen_exports: {error}")


if __name__ == "__main__":
    main()
