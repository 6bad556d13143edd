#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Doxygen's input filter for include/zemdrv.h: the header keeps plain C comments, and
this turns them into the reference's structure while Doxygen reads it.

    header_filter.py zemdrv.h        (writes the filtered header to standard output)

- The opening comment becomes the main page; its indented lines become code blocks,
  and its paragraph that begins with "Threads" becomes the page "threads" as well.
- The comment that begins with "Result codes" opens the group "result_codes".
- Each heading "/* --- name --- */" opens a group of its own (one page per group of
  exports), closed where the next one begins.
- A comment directly above a declaration documents it; a comment behind code on the
  same line documents that code (struct members, constants).
- Comments with a blank line after them stay plain comments.
Text is escaped, so nothing in a comment is read as a Doxygen command."""
import re
import sys

HEADING = re.compile(r"^/\* --- (.+?) --- \*/$")
_SPECIAL = re.compile(r"([\\@<>&$#%])")


def escape(text):
    return _SPECIAL.sub(r"\\\1", text)


def comment_lines(block):
    """The text lines of a comment block (without /*, */ and the leading ' * ')."""
    text = "\n".join(block)
    text = re.sub(r"^\s*/\*+", "", text, count=1)
    text = re.sub(r"\*+/\s*$", "", text, count=1)
    lines = []
    for line in text.split("\n"):
        line = re.sub(r"^\s*\* ?", "", line, count=1) if line.lstrip().startswith("*") else line.strip()
        lines.append(line.rstrip())
    while lines and not lines[0].strip():
        lines.pop(0)
    while lines and not lines[-1].strip():
        lines.pop()
    return lines


def paragraphs(lines):
    """Paragraphs of text and code: [('text'|'code', [lines])]; code is indented."""
    out = []
    for line in lines:
        kind = "code" if line.startswith("  ") else "text"
        if not line.strip():
            out.append(("blank", []))
            continue
        if out and out[-1][0] == kind:
            out[-1][1].append(line)
        else:
            out.append((kind, [line]))
    result = []
    for kind, body in out:
        if kind == "blank":
            if result and result[-1][0] == "text":
                result.append(("break", []))
            continue
        if kind == "text" and result and result[-1][0] == "text":
            result[-1][1].extend(body)
        else:
            result.append((kind, body))
    return result


def render(paras):
    out = []
    for kind, body in paras:
        if kind == "raw":
            out.extend(body)
        elif kind == "break":
            out.append("")
        elif kind == "text":
            out.extend(escape(line) for line in body)
        else:
            indent = min(len(line) - len(line.lstrip()) for line in body)
            out.append("@code")
            out.extend(line[indent:] for line in body)
            out.append("@endcode")
            out.append("")
    return out


def main_page(lines, headings):
    """The main page and the threads page of the opening comment; headings are the
    titles of the groups of exports, in order."""
    title = lines[0].rstrip(".")
    paras = paragraphs(lines[1:])
    threads = []
    main = []
    i = 0
    while i < len(paras):
        kind, body = paras[i]
        if kind == "text" and body[0].startswith("Threads"):
            threads.append((kind, body))
            main.append(("raw", ["The rules of threads and driver contexts: @ref threads.", ""]))
        else:
            main.append((kind, body))
        i += 1
    out = ["/** @mainpage " + escape(title), ""]
    out += render(main)
    out += ["", "The result codes: @ref result_codes.", "", "The exports, group by group:"]
    out += [f"- @ref exports_{k:02d}" for k in range(1, len(headings) + 1)]
    out += ["*/"]
    if threads:
        out += ["/** @page threads Threads and driver contexts", ""]
        out += render(threads)
        contexts = [f"@ref exports_{k:02d}" for k, title in enumerate(headings, 1) if "extensions" in title]
        if contexts:
            out += ["", "The exports of driver contexts, the trace hook and the notifier: " + ", ".join(contexts) + "."]
        out += ["*/"]
    return out


def doc_comment(lines, trailing=False):
    text = " ".join(escape(line.strip()) for line in lines if line.strip())
    return ("/**< " if trailing else "/** ") + text + " */"


def filter_header(source):
    lines = source.split("\n")
    headings = [m.group(1) for m in (HEADING.match(line.strip()) for line in lines) if m]
    out = []
    group_open = False
    groups = 0
    opening_done = False
    i = 0
    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        if stripped.startswith("ZEM_LAYOUT_ASSERT("):
            i += 1
            continue
        if stripped.startswith("/*"):
            block = [line]
            while "*/" not in block[-1]:
                i += 1
                block.append(lines[i])
            i += 1
            text = comment_lines(block)
            following = lines[i].strip() if i < len(lines) else ""
            heading = HEADING.match(stripped) if len(block) == 1 else None
            if "SPDX-License-Identifier" in stripped:
                continue
            if not opening_done:
                opening_done = True
                out += main_page(text, headings)
                continue
            if heading:
                if group_open:
                    out.append("/** @} */")
                groups += 1
                out.append(f"/** @defgroup exports_{groups:02d} {escape(heading.group(1))}")
                out.append(f" * The exports of the group \u201c{escape(heading.group(1))}\u201d. @{{ */")
                group_open = True
                continue
            if text and text[0].startswith("Result codes"):
                out.append("/** @defgroup result_codes Result codes")
                out.append(" * " + " ".join(escape(t) for t in text) + " @{ */")
                group_open = True
                continue
            if following and not following.startswith("/*"):
                out.append(doc_comment(text))
            else:
                out.append("/* " + " ".join(text) + " */")
            continue
        # A comment behind code on the same line.
        m = re.match(r"^(.*?\S.*?)\s*/\*(.*)\*/\s*$", line)
        if m and group_open and not m.group(1).lstrip().startswith(("/*", "*")):
            out.append(m.group(1) + " " + doc_comment([m.group(2)], trailing=True))
        elif group_open and stripped.startswith("#endif /* ZEMDRV_H"):
            out.append("/** @} */")
            group_open = False
            out.append(line)
        else:
            out.append(line)
        i += 1
    if group_open:
        out.append("/** @} */")
    return "\n".join(out)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        sys.stdout.write(filter_header(f.read()))


if __name__ == "__main__":
    main()
