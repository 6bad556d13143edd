# SPDX-License-Identifier: Apache-2.0
"""Finds and loads libzemdrv, and gives every export its ctypes signature."""
from __future__ import annotations

import ctypes
import ctypes.util
import glob
import os
import sys
from typing import Any, Dict, List, Optional, Tuple, cast

from . import _signatures, _version

# name: (ordinal, result type, [(argument name, argument type), ...])
Signature = Tuple[int, Any, List[Tuple[str, Any]]]
SIGNATURES = cast(Dict[str, Signature], _signatures.SIGNATURES)

_SONAME = f"libzemdrv.so.{_version.VERSION_MAJOR}"
_lib: Optional[ctypes.CDLL] = None
_path: Optional[str] = None


def _library_dirs(prefix: str) -> List[str]:
    """The folders of a prefix that may hold the library, in order: lib, the Debian
    multiarch folder (lib/x86_64-linux-gnu), the build's own library folder, lib64."""
    multiarch = getattr(sys.implementation, "_multiarch", None)
    names = ["lib"]
    if multiarch:
        names.append(os.path.join("lib", multiarch))
    names += [_version.INSTALL_LIBDIR, "lib64"]
    return [os.path.join(prefix, n) for n in dict.fromkeys(names)]


def _package_prefix(here: str) -> Optional[str]:
    """The prefix this package is installed in (PREFIX/lib/python3*/{site,dist}-packages/zemdrv)."""
    parts = os.path.normpath(here).split(os.sep)
    for i in range(len(parts) - 1, 0, -1):
        if parts[i] in ("site-packages", "dist-packages") and i >= 2 and parts[i - 2] in ("lib", "lib64"):
            return os.sep.join(parts[: i - 2]) or os.sep
    return None


def prefixes() -> List[str]:
    """The installations the library and zemsim are looked for in, in order: the prefix
    this package is installed in; the environment's prefix (sys.prefix: a virtual
    environment into which the library was installed too); the prefix the build that
    made this package installs into."""
    here = os.path.dirname(os.path.abspath(__file__))
    found = [_package_prefix(here), sys.prefix, _version.INSTALL_PREFIX]
    return list(dict.fromkeys(os.path.normpath(p) for p in found if p))


def candidates() -> List[str]:
    """Where the library is looked for, in order: ZEMDRV_LIBRARY (a path, when set); next
    to the package; the folders of each of prefixes() (lib, the multiarch folder, ...);
    then the system's loader path (the SONAME)."""
    names: List[str] = []
    env = os.environ.get("ZEMDRV_LIBRARY")
    if env:
        names.append(env)
    here = os.path.dirname(os.path.abspath(__file__))
    for folder in (here, os.path.dirname(here)):
        names += sorted(glob.glob(os.path.join(folder, "libzemdrv.so*")))
    for prefix in prefixes():
        for folder in _library_dirs(prefix):
            path = os.path.join(folder, _SONAME)
            if os.path.exists(path):
                names.append(path)
    names.append(_SONAME)
    found = ctypes.util.find_library("zemdrv")
    if found:
        names.append(found)
    return list(dict.fromkeys(names))


def load() -> ctypes.CDLL:
    """The loaded library (loaded once, with every export's argument and result types)."""
    global _lib, _path
    if _lib is not None:
        return _lib
    errors = []
    for name in candidates():
        try:
            lib = ctypes.CDLL(name)
        except OSError as e:
            errors.append(f"{name}: {e}")
            continue
        for export, (_ordinal, restype, args) in SIGNATURES.items():
            fn = getattr(lib, export, None)
            if fn is None:
                continue
            fn.restype = restype
            fn.argtypes = [t for _name, t in args]
        _lib, _path = lib, name
        return lib
    raise OSError("libzemdrv not found (install it beside this package, or set ZEMDRV_LIBRARY to its path); "
                  "tried:\n  " + "\n  ".join(errors))


def path() -> str:
    """The file or name the library was loaded from (loading it first)."""
    load()
    assert _path is not None
    return _path


def has(export: str) -> bool:
    """True when the loaded library has this export."""
    return getattr(load(), export, None) is not None
