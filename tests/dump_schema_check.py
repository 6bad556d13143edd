# SPDX-License-Identifier: Apache-2.0
"""Checks JSON files against a JSON Schema (Debian python3-jsonschema): each file that
does not hold to it is named with the first fault. Exit 0 when every file holds, 1
otherwise.

    python3 dump_schema_check.py tools/schemas/dump-file.json tag.json ..."""
import json
import sys

import jsonschema


def main(argv: list[str]) -> int:
    if len(argv) < 3:
        print("usage: dump_schema_check.py SCHEMA FILE...", file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    validator = jsonschema.Draft202012Validator(schema, format_checker=jsonschema.FormatChecker())
    validator.check_schema(schema)
    failed = 0
    for path in argv[2:]:
        with open(path, encoding="utf-8") as f:
            document = json.load(f)
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
        if errors:
            failed += 1
            where = "/".join(str(p) for p in errors[0].path)
            print(f"{path}: {where or '(top)'}: {errors[0].message}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
