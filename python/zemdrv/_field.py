# SPDX-License-Identifier: Apache-2.0
"""What is in the field: a scan of every family on each band (as ``zemctl scan`` does),
and waiting for a transponder.

A family that finds nobody answers with a transponder-level code (1..62); a failure of
63 or more (no reply, a bad reply, the port gone) is raised as LinkError: a dead reader
is never taken for an empty field."""
from __future__ import annotations

import ctypes
import time
from dataclasses import dataclass
from typing import TYPE_CHECKING, Callable, Optional

from . import raw
from .errors import LinkError, NoTransponderError, TransponderError

if TYPE_CHECKING:
    from . import Reader

NO_TRANSPONDER = 36
# checked(export, *arguments): calls an export with the reader's port handle first and
# raises the result code's exception.
Checked = Callable[..., None]


@dataclass(frozen=True)
class ScanResult:
    """A transponder a scan found: its band, its family and type ("ISO 15693",
    "ISO 14443A NTAG213", "EPC Gen 2", ...) and its identifier as the family reads it."""

    band: int
    type: str
    identifier: bytes


def _identifier(export: str, output: str) -> Callable[[Reader, Checked], list[tuple[str, bytes]]]:
    """A family's identifier read: a length-prefixed output."""

    def find(reader: Reader, checked: Checked) -> list[tuple[str, bytes]]:
        out = raw.output(export, output)
        checked(export, out)
        n = min(out[0], len(out) - 1)
        return [("", bytes(out[1 : 1 + n]))] if n else []

    return find


def _iso15693(reader: Reader, checked: Checked) -> list[tuple[str, bytes]]:
    return [("", uid) for uid in reader.iso15693_inventory()]


def _iso14443a(reader: Reader, checked: Checked) -> list[tuple[str, bytes]]:
    # The reader's Ultralight UID command marks the transponder as ISO 14443A; the
    # transponder parameters then tell its type.
    uid = raw.output("mifare_ul_c_read_uid", "uid")
    checked("mifare_ul_c_read_uid", uid)
    if not 0 < uid[0] < len(uid):
        return []
    kind = ctypes.c_uint32()
    unused = [ctypes.c_uint32() for _ in range(3)]
    reader.call("c_get_transponder_parameters", ctypes.byref(kind), *(ctypes.byref(u) for u in unused))
    name: Optional[bytes] = reader.call("zem_transponder_type_name", kind.value, 1356)
    return [(name.decode("utf-8", "replace") if name else "", bytes(uid[1 : 1 + uid[0]]))]


def _epc(reader: Reader, checked: Checked) -> list[tuple[str, bytes]]:
    return [("", epc) for epc in reader.epc_inventory()]


Finder = Callable[["Reader", Checked], list[tuple[str, bytes]]]
# (band, family, finder), in the order zemctl scan asks them.
SOURCES: list[tuple[int, str, Finder]] = [
    (1356, "ISO 15693", _iso15693),
    (1356, "ISO 14443A", _iso14443a),
    (1356, "zemd", _identifier("zemd_c_read_ro_code", "code")),
    # zemg and PicoTag transponders answer the same UID command.
    (1356, "zemg/PicoTag", _identifier("zemg_c_read_complete_uid", "uid")),
    (1356, "I-CODE1", _identifier("ic1_c_read_serial", "serial")),
    (1356, "ICU", _identifier("icu_c_read_uid", "uid")),
    (125, "Unique", _identifier("unique_c_read_identifier", "identifier")),
    (125, "FDX-B", _identifier("fdxb_c_read_identifier", "identifier")),
    (125, "PSK-1", _identifier("psk_1_c_read_identifier", "identifier")),
    (125, "PSK-2", _identifier("psk_2_c_read_identifier", "identifier")),
    (868, "EPC Gen 2", _epc),
]


def _set_band(reader: Reader, band: int) -> None:
    r = reader.call("c_set_interface_type", band)
    if r != 0:
        raise LinkError(r, "c_set_interface_type", f"band {band}")


def scan(reader: Reader, bands: list[int], checked: Checked) -> list[ScanResult]:
    """Every family of each band in turn; the reader is on its own band again afterwards."""
    found: list[ScanResult] = []
    try:
        for band in bands:
            _set_band(reader, band)
            for source_band, family, finder in SOURCES:
                if source_band != band:
                    continue
                try:
                    for type_name, identifier in finder(reader, checked):
                        found.append(ScanResult(band, f"{family} {type_name}" if type_name else family, identifier))
                except TransponderError:
                    pass  # nobody of this family answered
    except BaseException:
        if reader.handle not in (-1, 0):
            reader.call("c_set_interface_type", reader.band)  # the failure that ended the scan is the one raised
        raise
    if reader.handle not in (-1, 0):
        _set_band(reader, reader.band)
    return found


def wait_for_transponder(reader: Reader, timeout: float, poll: float) -> bytes:
    """Identifies until a transponder answers or ``timeout`` seconds have passed; each
    try's retry time is cut to the time left."""
    deadline = time.monotonic() + timeout
    retry_ms: int = reader.call("c_get_timeout")
    try:
        while True:
            left_ms = int((deadline - time.monotonic()) * 1000)
            reader.call("c_set_timeout", max(1, min(retry_ms, left_ms)))
            try:
                return reader.identify()
            except TransponderError:
                pass
            left = deadline - time.monotonic()
            if left <= 0:
                raise NoTransponderError(NO_TRANSPONDER, "wait_for_transponder",
                                         f"none answered within {timeout:g} s") from None
            time.sleep(min(poll, left))
    finally:
        reader.call("c_set_timeout", retry_ms)
