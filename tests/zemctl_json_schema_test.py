# SPDX-License-Identifier: Apache-2.0
"""zemctl --json against its JSON Schemas.

Runs every zemctl command against the virtual reader (the demo with its demo
arguments, then every other command with the arguments below) and validates each
object it prints against the command's definition in tools/schemas/zemctl.json;
watch's event lines against tools/schemas/watch-event.json, ports --watch's against
the ports-event definition. Fails when a command has
no definition, when a command is neither in the demo nor run below, and when an
output breaks the rules that the schemas state for every command: a physical value's
KEY_unit stands beside a number KEY, and the demo's text shows it as "KEY: VALUE UNIT".

usage: zemctl_json_schema_test.py ZEMCTL SOURCE_DIR
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

import jsonschema

ZEMCTL, SOURCE = sys.argv[1], sys.argv[2]
SCHEMAS = os.path.join(SOURCE, "tools", "schemas")
WORK = tempfile.mkdtemp(prefix="zemctl-json-")

# Runs whose files later runs read: one after the other, before those.
FIRST = [
    ("", "dump --out {work}/tag.json"),
    ("", "ndef encode --uri https://example.com --out {work}/message.ndef"),
]

# The commands that the demo does not run (or runs with other arguments), each with the
# options before it and its own arguments. {work} is a folder of the test's own.
RUNS = [
    ("", "identify"),
    ("", "inventory"),
    ("--interface-type 868", "inventory"),
    ("--interface-type 125 --protocol 3", "inventory"),
    ("", "read 0 8"),
    ("", "write 4 010203"),
    ("", "temperature"),
    ("", "scan"),
    ("", "scan 868"),
    ("", "ports"),
    ("", "ports --watch --interval 10 --count 2"),
    ("", "doctor"),
    ("", "epc-read 2 0 12"),
    ("", "epc-write 3 0 CAFE"),
    ("", "epc-lock 00000 E280116060000204AABBCCDD"),
    ("", "cn-identity"),
    ("", "cn-q"),
    ("", "cn-power"),
    ("", "cn-rf off"),
    ("", "hf14a-write 6 CAFEBABE"),
    ("", "ul-write 2 CAFEBABE"),
    ("", "ntag-version"),
    ("", "ntag-password FFFFFFFF"),
    ("", "hf14a-raw 26 \"00 00 00 00 00 0A 07 00\""),
    ("", "iso15693-write 3 01020304"),
    ("", "iso15693-lock 9"),
    ("", "iso15693-set-afi 7"),
    ("", "iso15693-set-dsfid 7"),
    ("", "myd-mode"),
    ("", "myd-read-page 0"),
    ("--protocol 4098", "legic-search 0"),
    ("--protocol 4098", "legic-select 0 0"),
    ("--protocol 4098", "legic-read-segment 1 0 4"),
    ("--protocol 4098", "legic-write-segment 1 0 AABB"),
    ("", "lr-get q"),
    ("", "lr-get antenna"),
    ("", "lr-get hardware"),
    ("", "lr-get date-time"),
    ("", "lr-get trigger 0"),
    ("", "lr-set q 4"),
    ("", "dump"),
    ("", "dump --family hf14a"),
    ("", "dump --family epc"),
    ("", "restore {work}/tag.json"),
    ("", "restore {work}/tag.json --verify"),
    ("", "ndef read"),
    ("", "ndef write --uri https://example.com"),
    ("", "ndef decode {work}/message.ndef"),
    # A text record whose text is not UTF-8: its bad bytes are replaced, the JSON stays UTF-8.
    ("", "ndef decode {work}/not-utf8.ndef"),
    ("", "ndef format"),
    ("", "ndef lock --yes"),
    ("", "reader-led on"),
    ("", "reader-eeprom-read 30"),
    ("", "reader-eeprom-write 40 0"),
    ("", "reader-mode-get"),
    ("", "reader-mode-set 0"),
    ("", "reader-sleep"),
    ("", "titan-write 32 A1B2C3D4"),
    ("", "search 0x0100 1"),
    ("", "load-key 4 {work}/key"),
    ("", "zeml-ee-write 0 00112233445566778899AABBCCDDEEFF"),
    ("", "zemp-write 1 00112233"),
    ("--sim-option --gps-every-ms=200", "gps"),
    ("", "zemd-write-block 1 00112233445566778899AABBCCDDEEFF"),
    ("", "zemg-read-code"),
    ("", "zemg-write-block 1 00112233445566778899AABBCCDDEEFF"),
    ("", "picotag-read-uid"),
    ("", "picotag-read-block 1"),
    ("", "picotag-write-block 1 0011223344556677"),
    ("", "ic1-write-block 5 01020304"),
    ("", "icu-write-data 0 0102"),
    ("", "variosens-start 60 2 8 E01701005A000001"),
    ("", "watch --duration 600"),
    ("", "zemk-write-block 1 0 " + "00" * 32 + " {work}/password"),
    ("", "zemk-read-zone 0 2 3"),
    ("", "zemk-write-zone 1 0 AABB {work}/password"),
    ("", "zemlog-state"),
    ("", "zemlog-params"),
    ("", "zemlog-datasets 32 0 2"),
    ("", "zema-log --id E01A000087654321"),
    ("", "zema-battery 0 --id E01A000087654321"),
]

# Failures: each prints an error object. The first two commands cannot succeed on the
# virtual reader: it sends no frames of its own, and the demo transponders' kill
# password is 0, which no transponder accepts.
FAILURES = [
    ("", "reader-wait-frame 1", 3),
    ("", "epc-kill 00000000 0 E280116060000204AABBCCDD", 1),
    ("", "no-such-command", 2),
    ("--timeout 0", "identify", 2),
    ("", "read 0 4096", 2),
    ("--timeout 50", "read 0 4 0102030405060708", 1),
    ("--port /nonexistent/zem", "identify", 3),
]


CANNOT_SUCCEED = {"reader-wait-frame", "epc-kill"}


def run(options, command, json_output=True):
    args = [ZEMCTL] + (["--json"] if json_output else [])
    if "--port" not in options:
        args.append("--simulate")
    args += shlex.split(options) + shlex.split(command.format(work=WORK))
    done = subprocess.run(args, capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
    try:
        out = done.stdout.decode("utf-8")
    except UnicodeDecodeError as e:
        failures.append(f"{command}: the output is not UTF-8 ({e})")
        out = done.stdout.decode("utf-8", "replace")
    return done.returncode, out, done.stderr.decode("utf-8", "replace")


def registered_commands():
    names, registrations = set(), 0
    for name in sorted(os.listdir(os.path.join(SOURCE, "tools"))):
        if name.startswith("cmd_") and name.endswith(".cpp"):
            with open(os.path.join(SOURCE, "tools", name), encoding="utf-8") as f:
                text = f.read()
            found = re.findall(r'ZEMCTL_COMMAND\(\s*\{\s*\.name\s*=\s*"([^"]+)"', text)
            if len(found) != text.count("ZEMCTL_COMMAND("):
                sys.exit(f"tools/{name}: a command whose name this test cannot read")
            names.update(found)
    return names


def load(name):
    with open(os.path.join(SCHEMAS, name), encoding="utf-8") as f:
        return json.load(f)


SCHEMA = load("zemctl.json")
EVENT = load("watch-event.json")
SHARED = set(SCHEMA["$defs"]) - registered_commands() - {"demo"}
failures = []


def validator_for(definition):
    schema = dict(SCHEMA)
    schema["$ref"] = "#/$defs/" + definition
    cls = jsonschema.validators.validator_for(schema)
    cls.check_schema(schema)
    return cls(schema)


def units_beside_numbers(obj, where):
    """Every KEY_unit names the unit of a number (or of a list of numbers) KEY."""
    if isinstance(obj, list):
        for item in obj:
            units_beside_numbers(item, where)
        return
    if not isinstance(obj, dict):
        return
    for key, value in obj.items():
        if key.endswith("_unit"):
            base = obj.get(key[: -len("_unit")])
            numbers = base if isinstance(base, list) else [base]
            if not all(isinstance(n, (int, float)) and not isinstance(n, bool) for n in numbers):
                failures.append(f"{where}: {key} stands beside {base!r}, not a number")
            if not isinstance(value, str) or not value:
                failures.append(f"{where}: {key} is {value!r}, not a unit")
        units_beside_numbers(value, where)


def check(obj, where, definition=None):
    name = definition or obj.get("command")
    if definition is None and (not isinstance(name, str) or name not in SCHEMA["$defs"] or name in SHARED):
        name = "failure"
    for error in validator_for(name).iter_errors(obj):
        path = "/".join(str(p) for p in error.absolute_path)
        failures.append(f"{where}: {name}: {path}: {error.message}")
    units_beside_numbers(obj, where)


def text_shows_units(demo):
    """The demo's text shows each unit that its JSON gives: "KEY: VALUE UNIT"."""
    code, out, err = run("", "demo", json_output=False)
    if code != 0:
        failures.append(f"demo (text): exit {code}: {err.strip()}")
    sections, name = {}, None
    for line in out.splitlines():
        head = re.match(r"^== (\S+).* ==$", line)
        if head:
            name = head.group(1)
            sections.setdefault(name, [])
        elif name:
            sections[name].append(line)
    for obj in demo:
        lines = sections.get(obj.get("command"), [])
        for key, unit in obj.items():
            if key.endswith("_unit") and isinstance(unit, str):
                base = key[: -len("_unit")]
                if not any(l.startswith(base + ": ") and l.endswith(" " + unit) for l in lines):
                    failures.append(f"demo {obj.get('command')} (text): no line \"{base}: ... {unit}\"")


def objects_of(stdout, where):
    """The JSON objects a run printed: one a line, or the demo's array."""
    text = stdout.strip()
    if text.startswith("["):
        return json.loads(text)
    objects = []
    for line in text.splitlines():
        try:
            objects.append(json.loads(line))
        except json.JSONDecodeError as e:
            failures.append(f"{where}: not JSON ({e}): {line[:200]}")
    return objects


def main():
    commands = registered_commands()
    if len(commands) < 50:
        sys.exit(f"found only {len(commands)} commands in {SOURCE}/tools: not the zemctl sources")
    for name in sorted(commands):
        if name not in SCHEMA["$defs"]:
            failures.append(f"{name}: no definition in tools/schemas/zemctl.json")
    with open(os.path.join(WORK, "key"), "w", encoding="utf-8") as f:
        f.write("00112233445566778899AABBCCDDEEFF\n")
    payload = b"\x02en" + b"ok\xff\xfe"
    with open(os.path.join(WORK, "not-utf8.ndef"), "wb") as f:
        f.write(bytes([0xD1, 1, len(payload)]) + b"T" + payload)
    with open(os.path.join(WORK, "password"), "w", encoding="utf-8") as f:
        f.write("31 32 33\n")  # zone 1 of the demo zemk transponder

    ran = set()
    code, out, err = run("", "demo")
    if code != 0:
        failures.append(f"demo: exit {code}: {err.strip()}")
    demo = objects_of(out, "demo")
    for obj in demo:
        check(obj, "demo " + str(obj.get("command")))
        if "error" not in obj:
            ran.add(obj.get("command"))

    text_shows_units(demo)

    outputs = [run(*r) for r in FIRST]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        outputs += list(pool.map(lambda r: run(*r[:2]), RUNS + FAILURES))
    for (options, command), (code, out, err) in zip(FIRST + RUNS, outputs):
        where = " ".join(filter(None, [options, command]))
        objects = objects_of(out, where)
        if not objects:
            failures.append(f"{where}: printed nothing (exit {code}, {err.strip()[:200]})")
            continue
        name = command.split()[0]
        *events, own = objects
        for event in events:
            if name == "watch":
                for error in jsonschema.validators.validator_for(EVENT)(EVENT).iter_errors(event):
                    failures.append(f"{where}: watch event: {error.message}")
            elif name == "ports":
                check(event, where, "ports-event")
            else:
                failures.append(f"{where}: more than one object: {event}")
        check(own, where)
        if code == 0 and "error" not in own:
            ran.add(name)
        else:
            failures.append(f"{where}: failed (exit {code}): {json.dumps(own)[:300]}")

    for (options, command, exit_code), (code, out, _) in zip(FAILURES, outputs[len(FIRST) + len(RUNS):]):
        where = " ".join(filter(None, [options, command]))
        objects = objects_of(out, where)
        if code != exit_code or len(objects) != 1 or "error" not in objects[0]:
            failures.append(f"{where}: expected one error object and exit {exit_code}, got exit {code}: {out[:300]}")
            continue
        check(objects[0], where)

    for name in sorted(commands - ran - CANNOT_SUCCEED):
        failures.append(f"{name}: never ran successfully (neither in the demo nor in this test's runs)")
    for f in failures:
        print("FAIL", f)
    print(f"{len(ran)} commands validated, {len(failures)} failures")
    sys.exit(1 if failures else 0)


main()
