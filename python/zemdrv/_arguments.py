# SPDX-License-Identifier: Apache-2.0
"""Checks of the arguments of the package's calls, made before anything reaches the
library: a bad value raises ValueError with what is allowed."""
from __future__ import annotations

import os
from typing import Any, Optional

from ._ports import Port, resolve

# The radio bands a Reader works on, with their names.
BANDS = {125: "125 kHz", 1356: "13.56 MHz", 868: "868 MHz"}
# The frame protocols the library knows (-1: automatic, from the band).
PROTOCOLS = (2, 3, 4, 4097, 4098, 4099, 4100, -1)
# The port types of a port that the library opens by its name.
PORT_TYPES = {0: "COM port", 1: "PC-Card port", 2: "sequenced port"}
TIMEOUT_MS = (1, 4999)
# The byte ranges of the generic memory operations.
MAX_BYTES = 4095
MAX_START = 0x7FFFFFFF


def _alternatives(values: Any) -> str:
    items = [str(v) for v in values]
    return ", ".join(items[:-1]) + " or " + items[-1]


def integer(name: str, value: Any, low: int, high: int, unit: str = "") -> int:
    """``value`` as an int from ``low`` to ``high``."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise ValueError(f"{name} must be an integer, not {type(value).__name__} {value!r}")
    if not low <= value <= high:
        raise ValueError(f"{name} must be {low}..{high}{' ' + unit if unit else ''}, not {value}")
    return value


def band(value: Any, name: str = "band") -> int:
    """A radio band: 125, 1356 or 868."""
    if isinstance(value, bool) or not isinstance(value, int) or value not in BANDS:
        allowed = _alternatives(f"{b} ({text})" for b, text in BANDS.items())
        raise ValueError(f"{name} must be {allowed}, not {value!r}")
    return value


def protocol(value: Any) -> Optional[int]:
    """None (the library's default) or a frame protocol type."""
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, int) or value not in PROTOCOLS:
        raise ValueError(f"protocol must be None or one of {_alternatives(PROTOCOLS)} (-1: automatic), not {value!r}")
    return value


def timeout_ms(value: Any) -> Optional[int]:
    """None (the library's default) or a retry time in milliseconds."""
    if value is None:
        return None
    return integer("timeout_ms", value, *TIMEOUT_MS, unit="ms")


def port_type(value: Any) -> int:
    """The type of a port opened by its name."""
    if isinstance(value, bool) or not isinstance(value, int) or value not in PORT_TYPES:
        allowed = _alternatives(f"{t} ({text})" for t, text in PORT_TYPES.items())
        raise ValueError(f"port_type must be {allowed}, the types of a port opened by its name; not {value!r}")
    return value


def port(value: Any) -> str:
    """A device name: a str, a path object, or a Port of ports() (its stable name when it
    has one), not empty; a "usb:VID:PID[:SERIAL]" name is the device it stands for."""
    if isinstance(value, Port):
        value = value.by_id or value.path
    if isinstance(value, os.PathLike):
        value = os.fspath(value)
    if not isinstance(value, str):
        raise ValueError(f"port must be a device name (str or a path), not {type(value).__name__} {value!r}")
    if not value or "\0" in value:
        raise ValueError(f"port must be a device name, not {value!r}")
    return resolve(value)


def seconds(name: str, value: Any) -> float:
    """A time in seconds, 0 or more."""
    if isinstance(value, bool) or not isinstance(value, (int, float)) or not value >= 0:
        raise ValueError(f"{name} must be a number of seconds, 0 or more, not {value!r}")
    return float(value)


def data(name: str, value: Any, low: int = 0, high: Optional[int] = None) -> bytes:
    """Bytes (bytes, bytearray or memoryview) of ``low`` to ``high`` bytes."""
    if isinstance(value, str):
        raise ValueError(f"{name} must be bytes, not str (bytes.fromhex({value!r}) makes bytes of hex text)")
    if not isinstance(value, (bytes, bytearray, memoryview)):
        raise ValueError(f"{name} must be bytes, not {type(value).__name__}")
    out = bytes(value)
    if len(out) < low or (high is not None and len(out) > high):
        size = f"{low}" if low == high else f"{low}..{high}" if high is not None else f"at least {low}"
        raise ValueError(f"{name} must be {size} bytes, not {len(out)}")
    return out


def memory_range(start: Any, count: Any, name: str = "count") -> None:
    """A range of the generic memory operations: start 0 or more, 1..4095 bytes."""
    integer("start", start, 0, MAX_START)
    integer(name, count, 1, MAX_BYTES)
