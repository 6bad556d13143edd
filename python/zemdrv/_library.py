"""Finds and loads libzemdrv, and gives every export its ctypes signature."""
from __future__ import annotations

import ctypes
import ctypes.util
import glob
import os
from typing import Optional

from . import _signatures

_SONAME = "libzemdrv.so.16"
_lib: Optional[ctypes.CDLL] = None


def _candidates() -> list[str]:
    """Where the library is looked for, in order: ZEMDRV_LIBRARY, next to the package,
    then the system's loader path."""
    names = []
    env = os.environ.get("ZEMDRV_LIBRARY")
    if env:
        names.append(env)
    here = os.path.dirname(os.path.abspath(__file__))
    for folder in (here, os.path.dirname(here)):
        names += sorted(glob.glob(os.path.join(folder, "libzemdrv.so*")))
    names.append(_SONAME)
    found = ctypes.util.find_library("zemdrv")
    if found:
        names.append(found)
    names.append("libzemdrv.so")
    return names


def load() -> ctypes.CDLL:
    """The loaded library (loaded once, with every export's argument and result types)."""
    global _lib
    if _lib is not None:
        return _lib
    errors = []
    for name in _candidates():
        try:
            lib = ctypes.CDLL(name)
        except OSError as e:
            errors.append(f"{name}: {e}")
            continue
        for export, (_ordinal, restype, args) in _signatures.SIGNATURES.items():
            fn = getattr(lib, export, None)
            if fn is None:
                continue
            fn.restype = restype
            fn.argtypes = [t for _name, t in args]
        _lib = lib
        return lib
    raise OSError("libzemdrv not found (set ZEMDRV_LIBRARY to its path); tried:\n  " + "\n  ".join(errors))


def has(export: str) -> bool:
    """True when the loaded library has this export."""
    return getattr(load(), export, None) is not None
