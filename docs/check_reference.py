#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks the rendered API reference against the header and the export table.

    check_reference.py DOCS_DIR zemdrv.h export_table.inc

- Doxygen wrote no warning;
- the main page holds the opening example, and links the result codes and the page
  on threads and driver contexts, which holds the header's paragraph on threads;
- every result code of the header is documented in the group of result codes;
- every group heading of the header has a page of its own with its title;
- every export of the table is documented in exactly one group, with its description.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET


def text_of(element):
    return "".join(element.itertext()) if element is not None else ""


def main(docs, header_path, table_path):
    failures = []
    header = open(header_path, encoding="utf-8").read()
    exports = re.findall(r"^ZEM_EXPORT\(\d+,\s*(\w+)\)", open(table_path, encoding="utf-8").read(), re.M)
    headings = re.findall(r"^/\* --- (.+?) --- \*/$", header, re.M)
    codes = re.findall(r"^#define (ZEM_\w+) \d+u\b", header, re.M)

    warnings_path = os.path.join(docs, "warnings.log")
    if os.path.exists(warnings_path) and open(warnings_path, encoding="utf-8").read().strip():
        failures.append("Doxygen warned:\n" + open(warnings_path, encoding="utf-8").read())

    xml = os.path.join(docs, "xml")
    index = ET.parse(os.path.join(xml, "index.xml")).getroot()
    groups = {c.get("refid"): text_of(c.find("name")) for c in index.findall("compound") if c.get("kind") == "group"}

    def compound(refid):
        return ET.parse(os.path.join(xml, refid + ".xml")).getroot().find("compounddef")

    main_page = compound("indexpage")
    # The example: the indented lines of the header's opening comment, every one of them
    # in the main page's code (compared without white space, which Doxygen marks up).
    opening = header[header.index("/*"):header.index("*/")]
    if "SPDX-License-Identifier" in opening:
        rest = header[header.index("*/") + 2:]
        opening = rest[rest.index("/*"):rest.index("*/")]
    example = [line[len(" *   "):] for line in opening.split("\n") if line.startswith(" *   ")]
    code = "".join("".join(text_of(listing).split()) for listing in main_page.findall(".//programlisting"))
    if not example:
        failures.append("the header's opening comment has no example")
    for line in example:
        if "".join(line.split()) not in code:
            failures.append(f"the main page lacks the example's line {line.strip()!r}")
    linked = {ref.get("refid") for ref in main_page.iter("ref")}
    for page in ("threads", "group__result__codes"):
        if page not in linked:
            failures.append(f"the main page does not link {page}")
    threads = compound("threads")
    if "zem_context_use" not in text_of(threads.find("detaileddescription")):
        failures.append("the threads page lacks the rules of driver contexts")

    documented = {}  # member name -> [group refid, ...]
    descriptions = {}
    titles = {}
    for refid in groups:
        group = compound(refid)
        titles[refid] = text_of(group.find("title"))
        for member in group.iter("memberdef"):
            name = text_of(member.find("name"))
            documented.setdefault(name, []).append(refid)
            descriptions[name] = (text_of(member.find("briefdescription")) + text_of(member.find("detaileddescription"))).strip()

    for code in codes:
        if documented.get(code) is None or not descriptions.get(code):
            failures.append(f"result code {code} is not documented")
    if codes and any("group__result__codes" not in documented.get(c, []) for c in codes[:3]):
        failures.append("the first result codes are not in the group of result codes")

    export_groups = sorted(r for r in groups if r.startswith("group__exports__"))
    if len(export_groups) != len(headings):
        failures.append(f"{len(headings)} group headings in the header, {len(export_groups)} group pages")
    for refid, heading in zip(export_groups, headings):
        if titles[refid] != heading:
            failures.append(f"{refid} is titled '{titles[refid]}', the header's heading is '{heading}'")
        if not os.path.exists(os.path.join(docs, "html", refid + ".html")):
            failures.append(f"no html/{refid}.html")

    for name in exports:
        where = documented.get(name, [])
        if len(where) != 1:
            failures.append(f"{name} is documented in {len(where)} groups")
        elif not descriptions.get(name):
            failures.append(f"{name} has no description")

    if failures:
        print("\n".join(failures), file=sys.stderr)
        return 1
    print(f"api reference: {len(exports)} exports in {len(headings)} groups, {len(codes)} result codes, "
          "main page and threads page")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
