# SPDX-License-Identifier: Apache-2.0
"""A transponder's whole memory, as ``zemctl dump`` and ``zemctl restore`` handle it.

    with zemdrv.Reader(port, band=zemdrv.BAND_HF) as reader:
        image = reader.dump("tag.json")            # also returns the dump as a dict
        reader.restore("tag.json")                 # writes back what differs, reads it back

``dump()`` reads the memory into a dict in the format of ``zemctl dump --out``
(version 2, ``tools/schemas/dump-file.json``); ``save()`` writes it whole or not at all
(a temporary file renamed); ``load()`` reads a file as strictly as zemctl does and
raises ``DumpFileError`` (a ``ValueError``) for anything that is not a complete dump;
``restore()`` writes a dump back with zemctl's safety: the UID pages, the EPC and TID
banks and locked blocks are never written, blocks whose writing cannot be undone (lock
bytes, OTP page, capability container, locking an ISO 15693 block) only with
``force=True``, and a restore that leaves any block unlike the dump raises
``RestoreError`` naming every such block and why. Ctrl-C (in the main thread) stops
both at the next block and raises ``Interrupted``.

A block's ``block`` counts as the family does (ISO 15693 block, NTAG page, EPC word);
its ``address`` is the byte address that ``Reader.read`` and ``Reader.write`` take for
it: on an Ultralight or NTAG byte 0 is page 4, and pages 0 to 3 have none."""
from __future__ import annotations

import ctypes
import datetime
import json
import os
import re
import signal
import threading
from dataclasses import dataclass, field
from types import FrameType
from typing import TYPE_CHECKING, Any, Iterator, Optional, Union

from . import raw
from ._version import __version__
from .errors import Error, LinkError, NoTransponderError, TransponderError, check

if TYPE_CHECKING:
    from . import Reader

__all__ = ["DumpFileError", "Interrupted", "RestoreError", "dump", "load", "restore", "save"]

FORMAT = "zemctl-dump"
VERSION = 2
FAMILIES = ("iso15693", "hf14a", "epc")
_WRONG_TRANSPONDER = 8
_NO_TRANSPONDER = 36
_FAILURE = 63
_NOT_SUPPORTED = 79


class DumpFileError(ValueError):
    """A file (or dict) that is not a complete dump, and why."""


class RestoreError(Error):
    """A restore that left blocks unlike the dump: ``differs`` holds (block name, reason)
    for each, ``written`` the names of the blocks written."""

    def __init__(self, message: str, differs: list[tuple[str, str]], written: list[str]):
        super().__init__(0, "restore", message)
        self.differs = differs
        self.written = written


class Interrupted(KeyboardInterrupt):
    """Ctrl-C stopped a dump or restore at a block boundary: ``done`` of ``total`` blocks,
    and the blocks a restore had written."""

    def __init__(self, message: str, done: int, total: int, written: list[str]):
        super().__init__(message)
        self.done = done
        self.total = total
        self.written = written


@dataclass
class _Block:
    number: int
    data: bytes
    bank: int = -1
    address: Optional[int] = None
    locked: Optional[bool] = None
    access: str = "writable"  # "header", "locked", "one-way"
    what: str = ""


@dataclass
class _Memory:
    family: str
    id: bytes = b""  # as the library reports it (ISO 15693: least significant byte first)
    type: int = 0
    type_name: str = ""
    block_size: int = 0
    blocks: list[_Block] = field(default_factory=list)


def _unit(family: str) -> str:
    return {"hf14a": "page", "epc": "word"}.get(family, "block")


def _name(family: str, b: _Block) -> str:
    name = f"{_unit(family)} {b.number}"
    return f"bank {b.bank} {name}" if b.bank >= 0 else name


def _address(family: str, number: int, block_size: int) -> Optional[int]:
    if family == "hf14a":
        return (number - 4) * 4 if number >= 4 else None
    if family == "epc":
        return number * 2
    return number * block_size


def _shown_id(family: str, identifier: bytes) -> bytes:
    """An ISO 15693 UID most significant byte first, others as they are (both ways)."""
    return identifier[::-1] if family == "iso15693" else identifier


# --- Ctrl-C at block boundaries ---------------------------------------------------------

class _Steps:
    """Counts the blocks of a run; with ``watch()`` active, Ctrl-C only sets a flag that
    ``boundary()`` turns into ``Interrupted``."""

    def __init__(self, total: int, doing: str):
        self.done = 0
        self.total = total
        self.doing = doing
        self.written: list[str] = []

    def boundary(self) -> None:
        if _interrupt.pending:
            _interrupt.pending = False
            after = f"; {len(self.written)} written: {', '.join(self.written)}" if self.written else ""
            raise Interrupted(f"interrupted after {self.done} of {self.total} blocks ({self.doing}){after}",
                              self.done, self.total, list(self.written))


class _Interrupt:
    pending = False
    depth = 0

    def watch(self) -> "_Watching":
        return _Watching(self)


class _Watching:
    def __init__(self, owner: _Interrupt):
        self.owner = owner
        self.previous: Any = None
        self.installed = False

    def __enter__(self) -> None:
        if threading.current_thread() is not threading.main_thread() or self.owner.depth > 0:
            self.owner.depth += 1
            return
        self.owner.depth += 1
        self.owner.pending = False

        def on_sigint(_signum: int, _frame: Optional[FrameType]) -> None:
            self.owner.pending = True

        self.previous = signal.signal(signal.SIGINT, on_sigint)
        self.installed = True

    def __exit__(self, *exc: object) -> None:
        self.owner.depth -= 1
        if self.installed:
            signal.signal(signal.SIGINT, self.previous)
            self.owner.pending = False


_interrupt = _Interrupt()


# --- reading a memory ----------------------------------------------------------------------

def _call(reader: "Reader", export: str, *args: Any) -> int:
    code: int = reader.call(export, reader.handle, *args)
    return code


def _checked(reader: "Reader", export: str, *args: Any) -> None:
    if reader.handle in (-1, 0):
        raise LinkError(255, export, "the reader is closed")
    check(_call(reader, export, *args), export)


def _note_type(reader: "Reader", m: _Memory, band: int) -> int:
    """Type and type name of the transponder identified last; returns its memory size."""
    kind, memory, family_bit, reserved = (ctypes.c_uint32() for _ in range(4))
    check(reader.call("c_get_transponder_parameters", ctypes.byref(kind), ctypes.byref(memory),
                      ctypes.byref(family_bit), ctypes.byref(reserved)), "c_get_transponder_parameters")
    m.type = kind.value
    name: Optional[bytes] = reader.call("zem_transponder_type_name", m.type, band)
    m.type_name = name.decode("utf-8", "replace") if name else "unknown"
    return memory.value


def _read_iso15693(reader: "Reader", m: _Memory, steps: _Steps) -> None:
    uid = raw.output("iso15693_read_uid", "uid")
    _checked(reader, "iso15693_read_uid", uid)  # also sets the transponder type
    if not m.id:
        m.id = bytes(uid[1:9])
    memory = _note_type(reader, m, 1356)
    target = raw.bytes_in(m.id)
    data = raw.output("iso15693_read_block_addressed", "data")
    _checked(reader, "iso15693_read_block_addressed", target, 0, data)
    m.block_size = data[0]
    if m.block_size == 0:
        raise LinkError(_FAILURE, "iso15693_read_block_addressed", "a block of 0 bytes")
    count = memory // m.block_size
    steps.total = count
    for number in range(count):
        if number > 0:
            steps.boundary()
            data = raw.output("iso15693_read_block_addressed", "data")
            _checked(reader, "iso15693_read_block_addressed", target, number, data)
        m.blocks.append(_Block(number, bytes(data[1 : 1 + data[0]]), address=number * m.block_size))
        steps.done = number + 1
    steps.boundary()
    # The lock state, 64 blocks a request; a transponder without the command keeps it unknown.
    for first in range(0, count, 64):
        n = min(64, count - first)
        reply = raw.output("iso15693_get_multiple_block_security_information", "reply")
        if _call(reader, "iso15693_get_multiple_block_security_information", target, 0, 0x22, first, n - 1,
                 reply) != 0 or reply[0] < n + 1 or reply[1] != 0:
            break
        for i in range(n):
            m.blocks[first + i].locked = bool(reply[2 + i] & 1)
    for b in m.blocks:
        if b.locked:
            b.access = "locked"


def _read_hf14a(reader: "Reader", m: _Memory, steps: _Steps) -> None:
    uid = raw.output("mifare_ul_c_read_uid", "uid")
    _checked(reader, "mifare_ul_c_read_uid", uid)
    n = uid[0]
    if n == 0 or n > 10:
        raise NoTransponderError(_NO_TRANSPONDER, "mifare_ul_c_read_uid")
    there = bytes(uid[1 : 1 + n])
    if m.id and m.id != there:
        raise TransponderError(_WRONG_TRANSPONDER, "dump", f"the transponder in the field is {there.hex().upper()}")
    m.id = there
    memory = _note_type(reader, m, 1356)
    if memory == 0:
        raise LinkError(_NOT_SUPPORTED, "dump", "not an Ultralight or NTAG: no pages to read")
    ntag = 177 <= m.type <= 185
    select = raw.output("iso14443a_read_uid_sak", "uid")
    sak = ctypes.c_uint8()
    _checked(reader, "iso14443a_read_uid_sak", 0, 0, select, ctypes.byref(sak))
    m.block_size = 4
    pages = 4 + memory // 4  # UID, lock and capability pages, then the user memory
    steps.total = pages
    for first in range(0, pages, 4):
        steps.boundary()
        out = raw.output("iso14443a_read_transparent", "data")
        _checked(reader, "iso14443a_read_transparent", 0, 0, first, out)
        if out[0] < 16:
            raise LinkError(_FAILURE, "iso14443a_read_transparent", "a short page read")
        for page in range(first, min(first + 4, pages)):
            at = 1 + 4 * (page - first)
            b = _Block(page, bytes(out[at : at + 4]), address=_address("hf14a", page, 4))
            if page < 2:
                b.access, b.what = "header", "UID"
            elif page == 2:
                b.access, b.what = "one-way", "lock bytes"
            elif page == 3:
                b.access, b.what = "one-way", "capability container" if ntag else "OTP page"
            m.blocks.append(b)
        steps.done = min(pages, first + 4)


def _read_epc(reader: "Reader", m: _Memory, steps: _Steps) -> None:
    found = reader.epc_inventory()
    if not found:
        raise NoTransponderError(_NO_TRANSPONDER, "iso18000_6_c_read_epc_gen2")
    if not m.id:
        m.id = found[0]
    elif m.id not in found:
        raise TransponderError(_WRONG_TRANSPONDER, "dump", "the transponder of the dump is not in the field")
    m.type = 131
    name: Optional[bytes] = reader.call("zem_transponder_type_name", m.type, 868)
    m.type_name = name.decode("utf-8", "replace") if name else "EPC Gen 2"
    m.block_size = 8
    steps.total = (64 + 64 + 512) // 8  # at most: the banks end sooner
    target = raw.bytes_in(m.id)
    for bank, limit, header in ((1, 64, "EPC bank"), (2, 64, "TID"), (3, 512, "")):
        chunk, at = 8, 0
        while at < limit:
            steps.boundary()
            out = raw.output("iso18000_6_c_read_words", "reply")
            if _call(reader, "iso18000_6_c_read_words", 0, 128, bank, at, chunk, target, len(m.id), out) != 0 \
                    or out[0] == 0:
                if chunk == 2:
                    break
                chunk = 2
                continue
            n = min(out[0], chunk)
            b = _Block(at // 2, bytes(out[1 : 1 + n]), bank=bank, address=at)
            if header:
                b.access, b.what = "header", header
            m.blocks.append(b)
            at += n
            steps.done += 1
    if not m.blocks:
        raise LinkError(_FAILURE, "iso18000_6_c_read_words", "no bank answered")


def _read(reader: "Reader", family: str, want: bytes = b"", steps: Optional[_Steps] = None) -> _Memory:
    m = _Memory(family, id=want)
    steps = steps or _Steps(0, "reading")
    if family == "epc" and reader.band != 868:
        check(reader.call("c_set_interface_type", 868), "c_set_interface_type")
        reader.band = 868
    {"iso15693": _read_iso15693, "hf14a": _read_hf14a, "epc": _read_epc}[family](reader, m, steps)
    return m


def _families(reader: "Reader", first: Optional[str]) -> list[str]:
    order = ["epc"] if reader.band == 868 else ["iso15693", "hf14a"]
    return order if first is None else [first] + [f for f in order if f != first]


def _uid_option(family: str, uid: Optional[Union[bytes, str]]) -> bytes:
    """A UID given as bytes or hex, in the library's byte order (ISO 15693: given most
    significant byte first)."""
    if uid is None:
        return b""
    if isinstance(uid, str):
        try:
            uid = bytes.fromhex(uid)
        except ValueError:
            raise ValueError(f"uid is hex bytes, not {uid!r}") from None
    if not isinstance(uid, (bytes, bytearray)) or not uid:
        raise ValueError("uid is the transponder's UID or EPC (bytes or hex)")
    if family != "iso15693":
        return bytes(uid)
    # Its most significant byte is E0: a UID the other way round (ending in E0, as the
    # library reports it) is taken as well.
    if len(uid) != 8 or 0xE0 not in (uid[0], uid[-1]):
        raise ValueError("an ISO 15693 UID is 8 bytes, most significant first (E0...)")
    return _shown_id(family, bytes(uid)) if uid[0] == 0xE0 else bytes(uid)


def _read_memory(reader: "Reader", family: Optional[str], uid: Optional[Union[bytes, str]], want: bytes,
                 steps: _Steps) -> _Memory:
    error: Optional[Error] = None
    for f in [family] if family else _families(reader, None):
        try:
            return _read(reader, f, _uid_option(f, uid) or want, steps)
        except TransponderError as e:  # not this family's transponder: the next
            error = e
    assert error is not None
    raise error


# --- the file ----------------------------------------------------------------------------

def _to_dict(m: _Memory) -> dict[str, Any]:
    blocks = []
    for b in m.blocks:
        e: dict[str, Any] = {}
        if b.bank >= 0:
            e["bank"] = b.bank
        e["block"] = b.number
        if b.address is not None:
            e["address"] = b.address
        e["data"] = b.data.hex().upper()
        if b.locked is not None:
            e["locked"] = b.locked
        blocks.append(e)
    return {
        "format": FORMAT, "version": VERSION, "tool": f"zemdrv {__version__} (Python)",
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
        "family": m.family, "type": m.type, "type_name": m.type_name, "id": _shown_id(m.family, m.id).hex().upper(),
        "block_size": m.block_size, "block_count": len(blocks), "blocks": blocks,
    }


def _text(image: dict[str, Any]) -> str:
    """The file as zemctl writes it: one member a line, one block a line."""
    head = [f"  {json.dumps(k)}: {json.dumps(v)}" for k, v in image.items() if k != "blocks"]
    blocks = [f"    {json.dumps(b, separators=(',', ':'))}" for b in image["blocks"]]
    return "{\n" + ",\n".join(head) + ',\n  "blocks": [\n' + ",\n".join(blocks) + "\n  ]\n}\n"


def save(image: dict[str, Any], path: Union[str, os.PathLike[str]]) -> None:
    """Writes a dump to ``path`` whole or not at all (checked first, as ``load`` checks)."""
    _parse(image)
    text = _text(image)
    temporary = f"{os.fspath(path)}.zemdrv-{os.getpid()}.tmp"
    try:
        with open(temporary, "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.remove(temporary)
        raise


_DATE = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$")


def _refuse(why: str) -> DumpFileError:
    return DumpFileError(why)


def _keys(obj: Any, where: str, required: tuple[str, ...], optional: tuple[str, ...] = ()) -> dict[str, Any]:
    if not isinstance(obj, dict):
        raise _refuse(f"{where} is not a JSON object")
    for k in required:
        if k not in obj:
            raise _refuse(f'{where} lacks "{k}"')
    for k in obj:
        if k not in required and k not in optional:
            raise _refuse(f'{where} has an unknown member "{k}"')
    return obj


def _whole(obj: dict[str, Any], key: str, where: str, high: int) -> int:
    v = obj[key]
    if isinstance(v, bool) or not isinstance(v, int) or not 0 <= v <= high:
        raise _refuse(f'{where}: "{key}" is not a whole number from 0 to {high}')
    return v


def _text_at(obj: dict[str, Any], key: str, where: str) -> str:
    v = obj[key]
    if not isinstance(v, str) or not v:
        raise _refuse(f'{where}: "{key}" is not a text')
    return v


def _hex_at(obj: dict[str, Any], key: str, where: str) -> bytes:
    v = obj[key]
    if not isinstance(v, str) or not v or len(v) % 2 or not re.fullmatch(r"[0-9A-Fa-f]+", v):
        raise _refuse(f'{where}: "{key}" is not bytes in hex')
    return bytes.fromhex(v)


def _add(saved: _Memory, e: dict[str, Any], b: _Block, seen: set[tuple[int, int]], where: str) -> None:
    b.data = _hex_at(e, "data", where)
    if len(b.data) > saved.block_size:
        raise _refuse(f'{where} has {len(b.data)} bytes, more than "block_size"')
    if "locked" in e:
        if not isinstance(e["locked"], bool):
            raise _refuse(f'{where}: "locked" is not true or false')
        b.locked = e["locked"]
    if (b.bank, b.number) in seen:
        raise _refuse(f"{_name(saved.family, b)} is listed twice")
    seen.add((b.bank, b.number))
    saved.blocks.append(b)


def _parse(image: Any) -> _Memory:
    """A dump (the dict of a file) checked as strictly as zemctl restore checks it."""
    if not isinstance(image, dict):
        raise _refuse("not a JSON object")
    if "format" not in image:
        return _parse_version_1(image)
    if image["format"] != FORMAT:
        raise _refuse(f'"format" is not "{FORMAT}"')
    version = image.get("version")
    if isinstance(version, bool) or not isinstance(version, int):
        raise _refuse('"version" is not a whole number')
    if version != VERSION:
        newer = " (the file is of a newer zemctl)" if version > VERSION else ""
        raise _refuse(f"format version {version}: this zemdrv reads versions 1 and 2{newer}")
    _keys(image, "the dump", ("format", "version", "tool", "date", "family", "type", "type_name", "id",
                              "block_size", "block_count", "blocks"))
    if not _DATE.match(_text_at(image, "date", "the dump")):
        raise _refuse('"date" is not an ISO 8601 time (2027-01-03T18:17:06Z)')
    _text_at(image, "tool", "the dump")
    family = _text_at(image, "family", "the dump")
    if family not in FAMILIES:
        raise _refuse(f'"family" is "{family}", not iso15693, hf14a or epc')
    s = _Memory(family, id=_shown_id(family, _hex_at(image, "id", "the dump")),
                type=_whole(image, "type", "the dump", 255), type_name=_text_at(image, "type_name", "the dump"),
                block_size=_whole(image, "block_size", "the dump", 256))
    if s.block_size == 0:
        raise _refuse('"block_size" is 0')
    count = _whole(image, "block_count", "the dump", 65535)
    blocks = image["blocks"]
    if not isinstance(blocks, list):
        raise _refuse('"blocks" is not an array')
    if len(blocks) != count:
        raise _refuse(f'"blocks" holds {len(blocks)} blocks, "block_count" says {count}')
    seen: set[tuple[int, int]] = set()
    for i, e in enumerate(blocks):
        where = f'block {i} of "blocks"'
        if family == "epc":
            _keys(e, where, ("bank", "block", "address", "data"))
        elif family == "iso15693":
            _keys(e, where, ("block", "address", "data"), ("locked",))
        else:
            _keys(e, where, ("block", "data"), ("address",))
        b = _Block(_whole(e, "block", where, 65535), b"")
        if family == "epc":
            b.bank = _whole(e, "bank", where, 3)
        expected = _address(family, b.number, s.block_size)
        given = _whole(e, "address", where, 0xFFFFFF) if "address" in e else None
        if given != expected:
            has = f"the address {given}" if given is not None else "no address"
            want = str(expected) if expected is not None else "none (a header page)"
            raise _refuse(f"{where} ({_name(family, b)}) has {has}, not {want}")
        b.address = expected
        _add(s, e, b, seen, where)
    return s


def _parse_version_1(image: dict[str, Any]) -> _Memory:
    """The files of zemctl before the format had a version: byte addresses from the first
    byte of the memory (an NTAG's page 0), the ISO 15693 UID as the library reports it."""
    _keys(image, "the dump", ("family", "id", "block_size", "blocks"))
    family = _text_at(image, "family", "the dump")
    if family not in FAMILIES:
        raise _refuse(f'"family" is "{family}", not iso15693, hf14a or epc')
    s = _Memory(family, id=_hex_at(image, "id", "the dump"), block_size=_whole(image, "block_size", "the dump", 256))
    if s.block_size == 0:
        raise _refuse('"block_size" is 0')
    blocks = image["blocks"]
    if not isinstance(blocks, list) or not blocks:
        raise _refuse('"blocks" is not an array of blocks')
    unit = s.block_size if family == "iso15693" else 4 if family == "hf14a" else 2
    seen: set[tuple[int, int]] = set()
    for i, e in enumerate(blocks):
        where = f'block {i} of "blocks"'
        _keys(e, where, ("address", "data"), ("bank", "locked"))
        byte = _whole(e, "address", where, 0xFFFFFF)
        if byte % unit:
            raise _refuse(f"{where}: the address {byte} is not at a block")
        b = _Block(byte // unit, b"")
        if family == "epc":
            if "bank" not in e:
                raise _refuse(f'{where} lacks "bank"')
            b.bank = _whole(e, "bank", where, 3)
        elif "bank" in e:
            raise _refuse(f"{where} has a bank, which only EPC memories have")
        b.address = _address(family, b.number, s.block_size)
        _add(s, e, b, seen, where)
    return s


def _open_at_end(text: bytes) -> bool:
    """The document ends inside a string, an object or an array: cut off."""
    depth, in_string, escaped = 0, False, False
    for c in text:
        if in_string:
            if escaped:
                escaped = False
            elif c == 0x5C:  # backslash
                escaped = True
            elif c == 0x22:
                in_string = False
        elif c == 0x22:
            in_string = True
        elif c in b"[{":
            depth += 1
        elif c in b"]}":
            depth -= 1
    return in_string or depth > 0


def load(path: Union[str, os.PathLike[str]]) -> dict[str, Any]:
    """A dump file, checked whole (``DumpFileError`` for malformed, truncated or
    inconsistent files); ``restore`` takes the dict, of format version 1 or 2."""
    with open(path, "rb") as f:
        text = f.read()
    try:
        image = json.loads(text)
    except (json.JSONDecodeError, UnicodeDecodeError) as e:
        if _open_at_end(text):
            raise _refuse(f"the JSON ends early, after {len(text)} bytes (cut off?)") from None
        raise _refuse(f"malformed JSON at byte {getattr(e, 'pos', 0) + 1} of {len(text)}") from None
    _parse(image)
    result: dict[str, Any] = image
    return result


# --- the operations ------------------------------------------------------------------------

def dump(reader: "Reader", path: Optional[Union[str, os.PathLike[str]]] = None, family: Optional[str] = None,
         uid: Optional[Union[bytes, str]] = None) -> dict[str, Any]:
    """Reads the whole memory of the transponder in the field (``family``: iso15693,
    hf14a or epc; the first that answers at the reader's band when None; ``uid`` names
    one of several, an ISO 15693 UID most significant byte first) and returns it as a
    dump; with ``path`` also writes the file (whole, or not at all)."""
    if family is not None and family not in FAMILIES:
        raise ValueError("family is iso15693, hf14a or epc")
    steps = _Steps(0, "reading")
    with _interrupt.watch():
        m = _read_memory(reader, family, uid, b"", steps)
    image = _to_dict(m)
    if path is not None:
        save(image, path)
    return image


def _reachable(t: _Block, wanted: bytes) -> bool:
    """A one-way block can take the dump's bytes when they only set bits (the first two
    bytes of page 2, UID and internal, are never written)."""
    for i, (have, want) in enumerate(zip(t.data, wanted)):
        if t.number == 2 and i < 2:
            if have != want:
                return False
        elif have & ~want:
            return False
    return True


@dataclass
class _Step:
    target: _Block
    wanted: _Block
    write: bool = False
    lock: bool = False
    skipped: str = ""


def _plan(m: _Memory, saved: list[_Block], force: bool) -> list[_Step]:
    by_number = {(b.bank, b.number): b for b in m.blocks}
    plan = []
    for s in saved:
        t = by_number[(s.bank, s.number)]
        step = _Step(t, s)
        if s.data != t.data:
            if t.access == "writable":
                step.write = True
            elif t.access == "header":
                step.skipped = f"header: {t.what}, never written"
            elif t.access == "locked":
                step.skipped = "locked: the block is locked on the transponder and holds other bytes"
            elif not _reachable(t, s.data):
                step.skipped = (f"one-way: {t.what}: the transponder has bits set that the dump has not, "
                                "and they cannot be cleared")
            elif force:
                step.write = True
            else:
                step.skipped = f"one-way: {t.what}: writing it cannot be undone (force=True writes it)"
        if not step.skipped and s.locked and not t.locked:
            if force:
                step.lock = True
            else:
                step.skipped = "one-way: locking cannot be undone (force=True locks it)"
        if not step.skipped and s.locked is False and t.locked:
            step.skipped = "locked: the block is locked on the transponder, not in the dump"
        plan.append(step)
    return plan


def _check_layout(m: _Memory, saved: _Memory) -> None:
    both = f" (the dump is of {saved.type_name or 'this layout'}, the transponder in the field is {m.type_name})"
    if len(saved.blocks) != len(m.blocks):
        raise DumpFileError(f"the dump holds {len(saved.blocks)} blocks, the transponder {len(m.blocks)}{both}")
    by_number = {(b.bank, b.number): b for b in m.blocks}
    for s in saved.blocks:
        t = by_number.get((s.bank, s.number))
        if t is None:
            raise DumpFileError(f"the transponder has no {_name(m.family, s)}{both}")
        if len(s.data) != len(t.data):
            raise DumpFileError(f"{_name(m.family, s)} has {len(t.data)} bytes on the transponder, "
                                f"{len(s.data)} in the dump")


def _write(reader: "Reader", m: _Memory, b: _Block, data: bytes) -> None:
    if m.family == "iso15693":
        _checked(reader, "iso15693_write_block_addressed", raw.bytes_in(m.id), b.number,
                 raw.bytes_in(data.ljust(8, b"\0")))
    elif m.family == "hf14a":
        _checked(reader, "iso14443a_write_transparent", 0, 0, b.number, raw.bytes_in(data))
    else:
        _checked(reader, "iso18000_6_c_write_words", 0, 128, b.bank, b.address, len(data), raw.bytes_in(m.id),
                 len(m.id), raw.bytes_in(data))


def _lock(reader: "Reader", m: _Memory, b: _Block) -> None:
    """Locks an ISO 15693 block addressed by UID (lock block through the pass-through)."""
    request = bytes([0x22, 0x22]) + m.id + bytes([b.number])
    length = ctypes.c_uint32()
    reply = raw.output("c_send_transparent_iso15693", "reply")
    _checked(reader, "c_send_transparent_iso15693", len(request), 0, 0, 0, raw.bytes_in(request),
             ctypes.byref(length), reply)
    if reply[0] < 1 or reply[1] != 0:
        raise TransponderError(_NOT_SUPPORTED, "lock block", f"the transponder refused to lock {_name(m.family, b)}")


def _family_title(family: str) -> str:
    return {"iso15693": "ISO 15693", "hf14a": "ISO 14443A"}.get(family, "EPC Gen 2")


def _which_is_there(reader: "Reader", saved: _Memory, uid_given: bool) -> Iterator[str]:
    """Why the dump's transponder did not answer: what is in the field instead."""
    for other in _families(reader, saved.family):
        try:
            there = _read(reader, other)
        except Error:
            continue
        if other == saved.family:
            if uid_given:
                continue
            a, b = _shown_id(other, saved.id).hex().upper(), _shown_id(other, there.id).hex().upper()
            yield (f"the transponder of the dump, {a}, is not in the field; {b} ({there.type_name}) is: "
                   f"uid={b!r} writes the dump onto it; nothing was written")
        else:
            kind = f"{saved.family}, {saved.type_name}" if saved.type_name else saved.family
            yield (f"the dump is of an {_family_title(saved.family)} transponder ({kind}); the transponder in "
                   f"the field is an {_family_title(other)} transponder ({other}, {there.type_name}); nothing was "
                   "written")
        return


def restore(reader: "Reader", source: Union[str, os.PathLike[str], dict[str, Any]], verify: bool = True,
            force: bool = False, uid: Optional[Union[bytes, str]] = None, family: Optional[str] = None) -> dict[str, Any]:
    """Writes a dump (a file or the dict of ``dump``) back to its transponder, or onto
    the one ``uid`` names, and with ``verify`` reads every block back. Returns what it
    did: ``written`` (block names), ``bytes_written``, ``verified``. Raises
    ``DumpFileError`` before any traffic for a file that is not a complete dump or a
    ``family`` that contradicts it; ``RestoreError`` (with ``differs`` and ``written``)
    when any block is left unlike the dump; the library's error of a failed write with
    ``written`` set to the blocks written before it."""
    image = source if isinstance(source, dict) else load(source)
    saved = _parse(image)
    if family is not None and family != saved.family:
        raise DumpFileError(f"family {family!r} contradicts the dump, of an {_family_title(saved.family)} "
                            f"transponder ({saved.family})")
    steps = _Steps(0, "reading")
    with _interrupt.watch():
        try:
            m = _read(reader, saved.family, _uid_option(saved.family, uid) or saved.id, steps)
        except TransponderError as e:
            for why in _which_is_there(reader, saved, uid is not None):
                raise RestoreError(why, [], []) from e
            raise
        except Interrupted as e:
            raise Interrupted(f"{e}; nothing was written", e.done, e.total, []) from None
        _check_layout(m, saved)
        plan = _plan(m, saved.blocks, force)
        work = [s for s in plan if s.write or s.lock]
        steps = _Steps(len(work), "writing")
        written_bytes = 0
        for s in work:
            steps.boundary()
            try:
                if s.write:
                    _write(reader, m, s.target, s.wanted.data)
                if s.lock:
                    _lock(reader, m, s.target)
            except Error as e:
                setattr(e, "written", list(steps.written))  # the blocks written before the failure
                setattr(e, "failed_block", _name(m.family, s.target))
                raise
            steps.written.append(_name(m.family, s.target))
            written_bytes += len(s.wanted.data) if s.write else 0
            steps.done += 1
        result: dict[str, Any] = {"written": list(steps.written), "bytes_written": written_bytes, "verified": False}
        if not verify:
            differs = [(_name(m.family, s.target), s.skipped) for s in plan if s.skipped]
            if differs:
                raise RestoreError(f"{len(differs)} of {len(plan)} blocks are not restored: "
                                   + ", ".join(n for n, _ in differs), differs, result["written"])
            return result
        back_steps = _Steps(0, "reading back")
        back_steps.written = list(steps.written)
        back = _read(reader, m.family, m.id, back_steps)
    _check_layout(back, saved)
    now = {(b.bank, b.number): b for b in back.blocks}
    differs = []
    for s in plan:
        b = now[(s.wanted.bank, s.wanted.number)]
        bytes_differ = b.data != s.wanted.data
        lock_differs = s.wanted.locked is not None and b.locked is not None and s.wanted.locked != b.locked
        if not bytes_differ and not lock_differs:
            continue
        why = s.skipped or ("written, but reads back otherwise" if s.write or s.lock else "changed since restore read it")
        if lock_differs and not bytes_differ and not s.skipped:
            why = "its lock state differs"
        differs.append((_name(m.family, s.target), why))
    if differs:
        raise RestoreError(f"verify: {len(differs)} of {len(plan)} blocks differ from the dump: "
                           + ", ".join(n for n, _ in differs), differs, result["written"])
    result["verified"] = True
    return result
