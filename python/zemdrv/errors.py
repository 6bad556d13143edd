# SPDX-License-Identifier: Apache-2.0
"""Result codes raised as exceptions: 1..62 are the transponder's or reader's outcome,
63 and above a driver or link failure."""
from __future__ import annotations

from typing import Optional

from . import _library


def meaning(code: int) -> str:
    """The library's short text for a result code."""
    text: Optional[bytes] = _library.load().zem_result_meaning(code)
    return text.decode("utf-8", "replace") if text else ""


class Error(Exception):
    """A result code other than 0, with its meaning (``code``, ``meaning``, ``operation``)."""

    def __init__(self, code: int, operation: str = "", detail: str = ""):
        self.code = code
        self.operation = operation
        self.meaning = meaning(code) if code else detail
        where = f"{operation}: " if operation else ""
        more = f" ({detail})" if detail and code else ""
        super().__init__(f"{where}result {code}: {self.meaning}{more}" if code else f"{where}{detail}")


class TransponderError(Error):
    """The transponder or the reader answered with an outcome (codes 1 to 62)."""


class NoTransponderError(TransponderError):
    """No transponder answered (code 36)."""


class LinkError(Error):
    """The driver or the serial link failed (codes 63 and above), or no port is open."""


NO_TRANSPONDER = 36
FAILURE = 63


def error_for(code: int, operation: str = "") -> Error:
    """The exception for a non-zero result code."""
    if code == NO_TRANSPONDER:
        return NoTransponderError(code, operation)
    if 0 < code < FAILURE:
        return TransponderError(code, operation)
    return LinkError(code, operation)


def check(code: int, operation: str = "") -> None:
    """Raises the exception of a non-zero result code."""
    if code != 0:
        raise error_for(code, operation)
