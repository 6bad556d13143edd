# SPDX-License-Identifier: Apache-2.0
"""zemdrv: the driver library of the zemr RFID readers, from Python (ctypes, no compiled
extension).

    import zemdrv
    with zemdrv.Reader("/dev/ttyUSB0", band=zemdrv.BAND_HF) as reader:
        uid = reader.identify()
        data = reader.read(0, 16)
        reader.write(0, b"\\x01\\x02\\x03\\x04")

Result codes other than 0 are raised as ``zemdrv.Error`` subclasses:
``TransponderError`` (1..62, the transponder's or reader's outcome; ``NoTransponderError``
for 36) and ``LinkError`` (63 and above). Every export is reachable by name through
``zemdrv.raw``. Each Reader owns a driver context of its own, so several readers in one
process share no state.

Bad arguments (a band, protocol, timeout or port type the library does not take, a str
where bytes are needed, an address or length out of range) raise ValueError before any
call into the library. ``zemdrv.ports()`` lists the machine's serial devices;
``Reader.scan()`` finds what is in the field on each band; ``Reader.wait_for_transponder()``
waits for one."""
from . import dump, errors, ndef, raw, sim, watch
from ._field import ScanResult
from ._ports import Port
from ._reader import (
    BAND_HF, BAND_LF, BAND_UHF, Reader, Transponder, display_order, driver_version, identifier_text,
    library_order, library_path, ports,
)
from ._version import __version__
from .errors import Error, LinkError, NoTransponderError, TransponderError, meaning
from .watch import Event, Watch

__all__ = [
    "BAND_LF", "BAND_HF", "BAND_UHF", "Error", "Event", "LinkError", "NoTransponderError", "Reader",
    "Transponder", "TransponderError", "Watch", "__version__", "display_order", "driver_version", "dump",
    "identifier_text", "library_order", "library_path", "meaning", "ndef", "raw", "sim",
    "Port", "ScanResult", "ports",
]


def __dir__() -> list[str]:
    """The package's names: what it exports (its implementation modules are private)."""
    return sorted(__all__)

