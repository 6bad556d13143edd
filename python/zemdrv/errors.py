# SPDX-License-Identifier: Apache-2.0
"""Result codes raised as exceptions: 1..62 are the transponder's or reader's outcome,
63 and above a driver or link failure. What a code means depends on the export that
returned it (its description states it): the same status 1 is an empty field for
c_identify and a failed close for c_closeinterface."""
from __future__ import annotations

from typing import Dict, List, Optional, Tuple, cast

from . import _library, _signatures

# export: [(low, high), ...]: the result codes that say that no transponder answered
_EMPTY_FIELD = cast(Dict[str, List[Tuple[int, int]]], getattr(_signatures, "EMPTY_FIELD", {}))


def meaning(code: int, export: Optional[str] = None) -> str:
    """What a result code means for an export (without one: the library's general text)."""
    lib = _library.load()
    text: Optional[bytes]
    if export and _library.has("zem_result_meaning_of"):
        text = lib.zem_result_meaning_of(export.encode("utf-8"), code)
    else:
        text = lib.zem_result_meaning(code)
    return text.decode("utf-8", "replace") if text else ""


def is_empty_field(code: int, export: Optional[str] = None) -> bool:
    """Whether the code says that no transponder answered: 36, or a code that the
    export's description marks so (the last probe's status of c_identify, the
    pass-through's 176 of iso14443a_read_uid_sak)."""
    if code == NO_TRANSPONDER:
        return True
    return any(low <= code <= high for low, high in _EMPTY_FIELD.get(export or "", []))


class Error(Exception):
    """A result code other than 0, with its meaning (``code``, ``meaning``, ``operation``)."""

    def __init__(self, code: int, operation: str = "", detail: str = ""):
        self.code = code
        self.operation = operation
        self.meaning = meaning(code, operation) if code else detail
        where = f"{operation}: " if operation else ""
        more = f" ({detail})" if detail and code else ""
        super().__init__(f"{where}result {code}: {self.meaning}{more}" if code else f"{where}{detail}")


class TransponderError(Error):
    """The transponder or the reader answered with an outcome (codes 1 to 62)."""


class NoTransponderError(TransponderError):
    """No transponder answered: 36, or the code by which the export says so."""


class LinkError(Error):
    """The driver or the serial link failed (codes 63 and above), or no port is open."""


NO_TRANSPONDER = 36
FAILURE = 63


def error_for(code: int, operation: str = "") -> Error:
    """The exception for a non-zero result code of the export named by operation."""
    if is_empty_field(code, operation):
        return NoTransponderError(code, operation)
    if 0 < code < FAILURE:
        return TransponderError(code, operation)
    return LinkError(code, operation)


def check(code: int, operation: str = "") -> None:
    """Raises the exception of a non-zero result code."""
    if code != 0:
        raise error_for(code, operation)
