# SPDX-License-Identifier: Apache-2.0
"""Starts the virtual reader (zemsim) on a pseudo-terminal, for tests and examples.

    with zemdrv.sim.VirtualReader(demo="all") as port:
        with zemdrv.Reader(port, band=zemdrv.BAND_HF) as reader:
            print(reader.iso15693_uid().hex())

zemsim is looked for in ZEMSIM (a path, when set), in the bin folder of the installation
this package belongs to (the prefix it is installed in, the environment's prefix, the
build's install prefix), then on PATH."""
from __future__ import annotations

import os
import shutil
import subprocess
from typing import Optional, Sequence

from . import _library


def find_zemsim() -> str:
    """The path of the zemsim program."""
    env = os.environ.get("ZEMSIM")
    if env:
        return env
    for prefix in _library.prefixes():
        path = os.path.join(prefix, "bin", "zemsim")
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    found = shutil.which("zemsim")
    if found:
        return found
    raise FileNotFoundError("zemsim not found: not in " + ", ".join(os.path.join(p, "bin") for p in _library.prefixes())
                            + " nor on PATH (install the tools, or set ZEMSIM to its path)")


class VirtualReader:
    """A zemsim process serving one virtual reader; ``port`` is its device path.

    ``fault``: a fault the reader injects into every answer, from the ``fault_from``-th
    request on: "silence" (no answer), "bad-checksum", "truncate" (the last byte
    missing). ``options``: more zemsim options (``zemsim --help``)."""

    def __init__(self, demo: Optional[str] = "all", options: Sequence[str] = (), zemsim: Optional[str] = None,
                 fault: Optional[str] = None, fault_from: int = 1):
        args = [zemsim or find_zemsim()]
        if demo:
            args += ["--demo", demo]
        if fault:
            args += ["--fault", f"{fault}@{fault_from}"]
        args += list(options)
        self._process = subprocess.Popen(args, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        line = self._process.stdout.readline().strip() if self._process.stdout else ""
        if not line:
            code = self._process.wait(timeout=10)
            raise RuntimeError(f"zemsim did not start (exit code {code})")
        self.port: str = line

    def close(self) -> None:
        """Ends the zemsim process."""
        if self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        if self._process.stdout:
            self._process.stdout.close()

    def __enter__(self) -> str:
        return self.port

    def __exit__(self, *exc: object) -> None:
        self.close()
