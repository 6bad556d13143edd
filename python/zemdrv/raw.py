# SPDX-License-Identifier: Apache-2.0
"""Every export of libzemdrv by name, with the argument and result types of the C header.

    from zemdrv import raw
    major, minor = raw.uint32(), raw.uint32()
    raw.c_get_driver_version(raw.ref(major), raw.ref(minor))
    uid = raw.output("iso15693_read_uid", "uid")     # the 9 bytes the library states
    raw.iso15693_read_uid(handle, uid)

Outputs take ``raw.output(export, parameter, **arguments)``, a buffer of the size the
library states for it; byte pointers also take a ``raw.buffer(n)`` (or ``raw.bytes_in(b)``
for input bytes); other
pointers take ``raw.ref(x)`` of a ctypes value. ``raw.signature(name)`` gives an
export's ordinal, result type and named argument types. The calls go to the calling
thread's driver context."""
from __future__ import annotations

import ctypes
from typing import Any, Dict, Tuple, Union, cast

from . import _library, _signatures

uint8 = ctypes.c_uint8
uint16 = ctypes.c_uint16
uint32 = ctypes.c_uint32
int32 = ctypes.c_int32
double = ctypes.c_double
ref = ctypes.byref
# export: {output: (element type, size in elements: a number, or an expression of the
# export's arguments)}
_OUTPUT_SIZES = cast(Dict[str, Dict[str, Tuple[Any, Union[int, str]]]], _signatures.OUTPUT_SIZES)
trace_hook_t = getattr(_signatures, "zem_trace_hook_t", None)
notifier_t = getattr(_signatures, "zem_notifier_t", None)


def buffer(size: int) -> ctypes.Array[ctypes.c_uint8]:
    """A zeroed byte buffer of ``size`` bytes for an output."""
    return (ctypes.c_uint8 * size)()


def output(name: str, parameter: str, **arguments: int) -> ctypes.Array[Any]:
    """A zeroed buffer of exactly the size the library states for an output of an export
    (``arguments``: the ones its size depends on, as in ``output("c_readbytes", "data",
    count=16)``); at least one element."""
    element, size = _OUTPUT_SIZES[name][parameter]
    if isinstance(size, str):
        size = int(eval(size, {"__builtins__": {}}, dict(arguments)))  # an expression of the arguments
    out: ctypes.Array[Any] = (element * max(size, 1))()
    return out


def bytes_in(data: bytes) -> ctypes.Array[ctypes.c_uint8]:
    """A byte buffer holding ``data`` for an input."""
    return (ctypes.c_uint8 * max(len(data), 1)).from_buffer_copy(bytes(data) or b"\0")


def names() -> list[str]:
    """The names of every export, in the order of the export table."""
    return list(_library.SIGNATURES)


def signature(name: str) -> _library.Signature:
    """(ordinal, result type, [(argument name, argument type), ...]) of an export."""
    return _library.SIGNATURES[name]


def __getattr__(name: str) -> Any:
    if name in _library.SIGNATURES:
        fn = getattr(_library.load(), name, None)
        if fn is None:
            raise AttributeError(f"this libzemdrv has no export {name}")
        return fn
    raise AttributeError(f"module 'zemdrv.raw' has no attribute {name!r}")


def __dir__() -> list[str]:
    return sorted(list(globals()) + names())
