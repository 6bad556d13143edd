# SPDX-License-Identifier: Apache-2.0
"""Starts the virtual reader (zemsim) on a pseudo-terminal, for tests and examples.

    with zemdrv.sim.VirtualReader(demo="all") as port:
        with zemdrv.Reader(port, band=zemdrv.BAND_HF) as reader:
            print(reader.iso15693_uid().hex())

zemsim is looked for in ZEMSIM, next to the library's tools (the build or install
tree), then on PATH."""
from __future__ import annotations

import os
import shutil
import subprocess
from typing import Optional, Sequence


def find_zemsim() -> str:
    """The path of the zemsim program."""
    env = os.environ.get("ZEMSIM")
    if env:
        return env
    found = shutil.which("zemsim")
    if found:
        return found
    raise FileNotFoundError("zemsim not found (set ZEMSIM to its path)")


class VirtualReader:
    """A zemsim process serving one virtual reader; ``port`` is its device path."""

    def __init__(self, demo: Optional[str] = "all", options: Sequence[str] = (), zemsim: Optional[str] = None):
        args = [zemsim or find_zemsim()]
        if demo:
            args += ["--demo", demo]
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
