# SPDX-License-Identifier: Apache-2.0
"""The Reader and the functions around it; the package (zemdrv/__init__.py) exports the
public names of this module, so that its own imports stay out of the package's namespace."""
from __future__ import annotations

import ctypes
import threading
import time
from dataclasses import dataclass
from typing import Any, Callable, Optional, Union

from . import _arguments, _field, _library, _ports, dump as _dump, ndef, raw, sim
from ._closing import Closing
from ._field import ScanResult
from ._ports import Port
from ._version import __version__
from .errors import Error, LinkError, NoTransponderError, TransponderError, check, meaning
from .watch import Event, Watch


BAND_LF = 125
BAND_HF = 1356
BAND_UHF = 868

# The longest identifier (c_identify's output less its length byte): the identifier
# given to an export fills a buffer of this size, so that the library never reads past it.
_IDENTIFIER_BYTES = 65

# Stands for the reader's port handle in the arguments of an export: replaced by the
# handle at each call, so that a call repeated after a reconnect reaches the new port.
_HANDLE = object()


def driver_version() -> tuple[int, int]:
    """The loaded library's version (major, minor); ``__version__`` is the version the
    package was built with, "major.minor"."""
    major, minor = ctypes.c_uint32(), ctypes.c_uint32()
    _library.load().c_get_driver_version(ctypes.byref(major), ctypes.byref(minor))
    return major.value, minor.value


def library_path() -> str:
    """The file (or SONAME) the library was loaded from."""
    return _library.path()


def ports(*paths: str, probe: bool = False) -> list[Port]:
    """The machine's serial devices (USB adapters with their ids, names, driver, stable
    name in /dev/serial/by-id and latency timer; serial ports with a UART), as ``zemctl
    ports`` lists them, and the ``paths`` given (pseudo-terminals, other names). With
    ``probe`` each device is opened and asked for a reader's identification
    (``Port.probe``, ``Port.reader_id``)."""
    names = tuple(_arguments.port(p) for p in paths)
    return _ports.ports(names, _probe if probe else None)


def _probe(path: str) -> tuple[str, Optional[int]]:
    try:
        with Reader(path) as reader:
            return "reader", reader.reader_id()[0]
    except Error as e:
        if e.operation == "open":
            return str(e).replace("open: result 255: ", "", 1), None
        return f"no reader answered ({e.meaning or e})", None


def _is_iso15693_uid(identifier: bytes) -> bool:
    return len(identifier) == 8 and identifier[7] == 0xE0


def display_order(identifier: bytes, band: int = BAND_HF) -> bytes:
    """An identifier in the order people write it. The library hands ISO 15693 UIDs over,
    and takes them, least significant byte first (E0 last); people and other tools write
    them most significant byte first (E0 04 ...). A UID found at 13.56 MHz is turned
    round; EPCs, 125 kHz identifiers and ISO 14443A UIDs stay as they are. Every method
    of ``Reader`` returns and takes the library's order."""
    if band not in (BAND_LF, BAND_UHF) and _is_iso15693_uid(identifier):
        return identifier[::-1]
    return identifier


def library_order(written: bytes, band: int = BAND_HF) -> bytes:
    """An identifier as written (an ISO 15693 UID E0 first) in the library's order."""
    if band not in (BAND_LF, BAND_UHF) and len(written) == 8 and written[0] == 0xE0:
        return written[::-1]
    return written


def identifier_text(identifier: bytes, band: int = BAND_HF) -> str:
    """``display_order`` as text: "E0 04 01 10 1A 2B 3C 4D"."""
    return display_order(identifier, band).hex(" ").upper()


@dataclass(frozen=True)
class Transponder:
    """A transponder found by an inventory: its identifier and transponder type code."""

    identifier: bytes
    type: int


def _string(buf: ctypes.Array[ctypes.c_uint8], limit: Optional[int] = None) -> bytes:
    """The bytes of a length-prefixed output."""
    n = buf[0]
    if limit is not None:
        n = min(n, limit)
    return bytes(buf[1 : 1 + n])


class Reader(Closing):
    """One reader on a serial port, with a driver context of its own.

    ``port``: the device's name, or a Port of ports() (opened by its stable name);
    ``band``: 125, 1356 or 868; ``protocol``: the frame protocol type (None keeps the
    library's default, automatic); ``port_type``: 0 a serial device (the default), 2 a
    sequenced port; ``timeout_ms``: the retry time of identification and memory access.

    ``reconnect``: when the port hangs up (an adapter unplugged), open it again by its
    name (give a stable one, such as ``/dev/serial/by-id/...``, so that an adapter that
    comes back as another ttyUSBn is found), trying with a growing pause for up to
    ``reconnect_timeout_s`` seconds, and repeat the call that met the hang-up once.
    Each gap is kept in ``gaps`` (seconds) and passed to ``on_reconnect``."""

    _shared_lock = threading.Lock()
    _shared_in_use = False  # without driver contexts only one Reader may be open

    def __init__(self, port: str, band: int = BAND_HF, protocol: Optional[int] = None,
                 port_type: int = 0, timeout_ms: Optional[int] = None, connect: bool = True,
                 reconnect: bool = False, reconnect_timeout_s: float = 30.0,
                 on_reconnect: Optional[Callable[[float], None]] = None):
        port = _arguments.port(port)
        band = _arguments.band(band)
        protocol = _arguments.protocol(protocol)
        port_type = _arguments.port_type(port_type)
        timeout_ms = _arguments.timeout_ms(timeout_ms)
        reconnect_timeout_s = _arguments.seconds("reconnect_timeout_s", reconnect_timeout_s)
        self._lib = _library.load()
        self.reconnect = reconnect
        self.reconnect_timeout_s = reconnect_timeout_s
        self.on_reconnect = on_reconnect
        self.gaps: list[float] = []
        self.port = port
        self.band = band
        self.protocol = protocol
        self.port_type = port_type
        self.timeout_ms = timeout_ms
        self.handle = -1
        self._context: Optional[int] = None
        self._owns_shared = False
        self._lock = threading.RLock()
        self.last_identifier: Optional[bytes] = None
        # What the library's identify-all flag tells c_readbytes and c_writebytes (see
        # _reach): "identified" (clear), "listed" (set by c_identify_all, whose UIDs are
        # in _listed), "inventoried" (set by c_identify_all2), "unknown".
        self._addressing = "unknown"
        self._listed: list[bytes] = []
        self.ndef = ndef.Tag(self)  # NDEF messages: read(), write(records), format(), lock(confirm=True)
        if connect:
            self.open()

    # --- life cycle -----------------------------------------------------------------

    def open(self) -> "Reader":
        """Opens the port and applies band and protocol; raises LinkError when it cannot."""
        with self._lock:
            if self.handle not in (-1, 0):
                return self
            self._acquire_context()
            try:
                self._call("c_set_port_type", self.port_type, self.port)
                if self.protocol is not None:
                    check(self._call("c_set_protocol_type", self.protocol), "c_set_protocol_type")
                if self.timeout_ms is not None:
                    check(self._call("c_set_timeout", self.timeout_ms), "c_set_timeout")
                handle = self._call("c_openinterface", self.port)
                if handle in (-1, 0):
                    raise LinkError(255, "open", f"cannot open {self.port}{self._os_reason()}")
                self.handle = handle
                r = self._call("c_set_interface_type", self.band)
                if r != 0:
                    raise LinkError(r, "c_set_interface_type", f"band {self.band}")
            except BaseException:
                self.close()
                raise
        return self

    def close(self) -> None:
        """Closes the port and frees the driver context."""
        with self._lock:
            if self.handle not in (-1, 0):
                self._call("c_closeinterface", self.handle)
                self.handle = -1
            if self._context is not None:
                self._lib.zem_context_destroy(self._context)
                self._context = None
            if self._owns_shared:
                with Reader._shared_lock:
                    Reader._shared_in_use = False
                self._owns_shared = False

    def __enter__(self) -> "Reader":
        return self.open()

    def __repr__(self) -> str:
        state = "open" if self.handle not in (-1, 0) else "closed"
        return f"<zemdrv.Reader port={self.port!r} band={self.band} ({_arguments.BANDS[self.band]}) {state}>"

    # --- generic operations ------------------------------------------------------------

    def identify(self) -> bytes:
        """The identifier of the transponder in the field (UID or EPC)."""
        out = raw.output("c_identify", "identifier")
        self._addressing = "identified"  # c_identify clears the flag, also when it fails
        self._checked("c_identify", out)
        self.last_identifier = _string(out)
        return self.last_identifier

    def inventory(self) -> list[Transponder]:
        """Every transponder in the field (13.56 MHz and 868 MHz), with its type code."""
        count = ctypes.c_uint8()
        ids = raw.output("c_identify_all2", "identifiers")
        types = raw.output("c_identify_all2", "types")
        self._addressing = "inventoried"
        self._checked("c_identify_all2", ctypes.byref(count), ids, types, 0, 0)
        found, offset = [], 0
        for i in range(count.value):
            if offset >= len(ids):
                break
            n = ids[offset]
            found.append(Transponder(bytes(ids[offset + 1 : offset + 1 + n]), types[i]))
            offset += 1 + n
        if found:
            self.last_identifier = found[-1].identifier
        return found

    def read(self, start: int, count: int, identifier: Optional[bytes] = None) -> bytes:
        """``count`` bytes of the transponder's memory from byte ``start`` (the transponder
        identified last unless ``identifier`` is given). The transponder with that
        identifier is reached even when others are in the field: an ISO 15693 UID at
        13.56 MHz and an EPC at 868 MHz are addressed directly (after an inventory, where
        none found it yet); others (125 kHz, ISO 14443A, ...) must be the one an
        identification finds, else ``TransponderError`` 8."""
        _arguments.memory_range(start, count)
        uid = self._identifier(identifier)
        self._reach(uid, "c_readbytes")
        out = raw.output("c_readbytes", "data", count=count)
        self._checked("c_readbytes", raw.bytes_in(uid.ljust(_IDENTIFIER_BYTES, b"\0")), start, count, out)
        return bytes(out[1 : 1 + count])

    def write(self, start: int, data: bytes, identifier: Optional[bytes] = None, lock: bool = False) -> None:
        """Writes ``data`` from byte ``start``; ``lock`` locks the written blocks (13.56 MHz)."""
        data = _arguments.data("data", data, 1, _arguments.MAX_BYTES)
        _arguments.memory_range(start, len(data), "len(data)")
        uid = self._identifier(identifier)
        self._reach(uid, "c_writebytes")
        self._checked("c_writebytes", raw.bytes_in(uid.ljust(_IDENTIFIER_BYTES, b"\0")), start, len(data),
                      raw.bytes_in(data), 1 if lock else 0)

    def reader_id(self) -> tuple[int, bytes]:
        """The reader's identifier and its data string."""
        ident = ctypes.c_uint32()
        data = raw.output("c_read_reader_id", "data")
        self._checked("c_read_reader_id", ctypes.byref(ident), data)
        return ident.value, _string(data)

    def temperature(self) -> float:
        """The temperature of the transponder in the field, in degrees Celsius."""
        value = ctypes.c_double()
        data = raw.output("c_get_temperature", "data")
        self._checked("c_get_temperature", ctypes.byref(value), data)
        return value.value

    # --- what is in the field ------------------------------------------------------------

    def scan(self, bands: Optional[list[int]] = None) -> list[ScanResult]:
        """Every transponder in the field on each of ``bands`` (default: the reader's
        band), asking each family of the band in turn as ``zemctl scan`` does; the reader
        is on its own band again afterwards. An empty list is an empty field: a reader
        that does not answer raises LinkError."""
        chosen = [_arguments.band(b, "a band of bands") for b in (bands if bands is not None else [self.band])]
        if self.handle in (-1, 0):
            raise LinkError(255, "scan", "the reader is closed")
        return _field.scan(self, list(dict.fromkeys(chosen)),
                           lambda export, *args: self._checked(export, _HANDLE, *args))

    def wait_for_transponder(self, timeout: float, poll_s: float = 0.05) -> bytes:
        """Identifies (as identify() does) until a transponder answers and returns its
        identifier; raises NoTransponderError when none has answered within ``timeout``
        seconds, and LinkError at once when the reader fails."""
        timeout = _arguments.seconds("timeout", timeout)
        poll_s = _arguments.seconds("poll_s", poll_s)
        if self.handle in (-1, 0):
            raise LinkError(255, "wait_for_transponder", "the reader is closed")
        return _field.wait_for_transponder(self, timeout, poll_s)

    # --- whole memories (zemdrv.dump) ---------------------------------------------------

    def dump(self, path: Optional[str] = None, family: Optional[str] = None,
             uid: Optional[Union[bytes, str]] = None) -> dict[str, Any]:
        """The whole memory of the transponder in the field as a dump (and the file at
        ``path``, written whole or not at all); see ``zemdrv.dump.dump``."""
        return _dump.dump(self, path, family, uid)

    def restore(self, source: Union[str, dict[str, Any]], verify: bool = True, force: bool = False,
                uid: Optional[Union[bytes, str]] = None) -> dict[str, Any]:
        """Writes a dump back with zemctl's safety (one-way blocks only with ``force``);
        raises ``zemdrv.dump.RestoreError`` when a block is left unlike the dump. See
        ``zemdrv.dump.restore``."""
        return _dump.restore(self, source, verify, force, uid)

    # --- tag events --------------------------------------------------------------------

    def watch(self, bands: Optional[list[int]] = None, period_ms: int = 100, hold_off_ms: int = 1000,
              seen: bool = False, queue_size: int = 0, rssi: bool = True, poll_ms: int = 100) -> Watch:
        """An iterator of the events of a watch on this reader: transponders arriving and
        departing (not seen for ``hold_off_ms``), every sighting with ``seen``, the reader
        lost and back, and queue overflows. ``bands`` default to the reader's band; a
        round starts every ``period_ms``. ``Watch.stop()`` (from any thread) ends it within
        ``poll_ms``."""
        bands = [_arguments.band(b, "a band of bands") for b in bands] if bands is not None else None
        if self.handle in (-1, 0):
            raise LinkError(255, "zem_watch_open", "the reader is closed")
        self._addressing = "unknown"  # the watch identifies in this reader's context
        return Watch(self, bands or [self.band], period_ms, hold_off_ms, seen, queue_size, rssi, poll_ms)

    # --- ISO 15693 ---------------------------------------------------------------------

    def iso15693_uid(self) -> bytes:
        """The 8-byte UID of the ISO 15693 transponder in the field (sets its type)."""
        uid = raw.output("iso15693_read_uid", "uid")
        self._checked("iso15693_read_uid", _HANDLE, uid)
        self.last_identifier = bytes(uid[1:9])
        return self.last_identifier

    def iso15693_inventory(self) -> list[bytes]:
        """The 8-byte UIDs of every ISO 15693 transponder in the field."""
        count = ctypes.c_uint8()
        uids = raw.output("iso15693_read_uid_all", "list")
        self._checked("iso15693_read_uid_all", _HANDLE, ctypes.byref(count), uids)
        return [bytes(uids[1 + 8 * i : 9 + 8 * i]) for i in range(min(count.value, 31))]

    def iso15693_read_block(self, block: int, uid: Optional[bytes] = None) -> bytes:
        """One block (of the transponder with ``uid`` when given)."""
        _arguments.integer("block", block, 0, 255)
        data = raw.output("iso15693_read_block" if uid is None else "iso15693_read_block_addressed", "data")
        if uid is None:
            self._checked("iso15693_read_block", _HANDLE, block, data)
        else:
            self._checked("iso15693_read_block_addressed", _HANDLE, raw.bytes_in(self._uid8(uid)), block, data)
        return _string(data)

    def iso15693_write_block(self, block: int, data: bytes, uid: Optional[bytes] = None) -> None:
        """Writes one block: 8 bytes for the chips with 8-byte blocks, else 4."""
        _arguments.integer("block", block, 0, 255)
        data = _arguments.data("data", data)
        if len(data) not in (4, 8):
            raise ValueError("an ISO 15693 block is 4 or 8 bytes")
        if uid is None:
            self._checked("iso15693_write_block", _HANDLE, block, raw.bytes_in(data))
        else:
            self._checked("iso15693_write_block_addressed", _HANDLE, raw.bytes_in(self._uid8(uid)), block,
                          raw.bytes_in(data))

    # --- EPC Gen 2 ---------------------------------------------------------------------

    def epc_inventory(self) -> list[bytes]:
        """The EPCs of every transponder in the field."""
        count = ctypes.c_uint8()
        classes = raw.output("iso18000_6_c_read_epc_gen2", "classes")
        lengths = raw.output("iso18000_6_c_read_epc_gen2", "lengths")
        ids = raw.output("iso18000_6_c_read_epc_gen2", "identifiers")
        self._checked("iso18000_6_c_read_epc_gen2", _HANDLE, 0, ctypes.byref(count), classes, lengths, ids)
        epcs, offset = [], 0
        for i in range(min(count.value, 32)):
            epcs.append(bytes(ids[offset : offset + lengths[i]]))
            offset += lengths[i]
        return epcs

    def epc_read(self, bank: int, start: int, length: int, epc: Optional[bytes] = None) -> bytes:
        """``length`` bytes of a bank (0 reserved, 1 EPC, 2 TID, 3 user) from byte ``start``."""
        _arguments.integer("bank", bank, 0, 3)
        _arguments.integer("start", start, 0, _arguments.MAX_START)
        _arguments.integer("length", length, 1, 254)  # at most 127 words
        target = _arguments.data("epc", epc or b"", 0, 62)
        out = raw.output("iso18000_6_c_read_words", "reply")
        self._checked("iso18000_6_c_read_words", _HANDLE, 0, 0, bank, start, length,
                      raw.bytes_in(target) if target else None, len(target), out)
        return _string(out)

    def epc_write(self, bank: int, start: int, data: bytes, epc: Optional[bytes] = None) -> None:
        """Writes ``data`` (two bytes a word) to a bank from byte ``start``."""
        _arguments.integer("bank", bank, 0, 3)
        _arguments.integer("start", start, 0, _arguments.MAX_START)
        data = _arguments.data("data", data, 1, 255)
        target = _arguments.data("epc", epc or b"", 0, 62)
        self._checked("iso18000_6_c_write_words", _HANDLE, 0, 0, bank, start, len(data),
                      raw.bytes_in(target) if target else None, len(target), raw.bytes_in(data))

    # --- calls in this reader's context ---------------------------------------------------

    def call(self, export: str, *args: Any) -> Any:
        """Calls any export by name in this reader's driver context and returns its result."""
        self._addressing = "unknown"  # the export may identify or run an inventory
        return self._call(export, *args)

    def _call(self, export: str, *args: Any) -> Any:
        fn: Callable[..., Any] = getattr(self._lib, export)
        with self._lock:
            if self._context is None:
                return fn(*args)
            previous = self._lib.zem_context_current()
            self._lib.zem_context_use(self._context)
            try:
                return fn(*args)
            finally:
                self._lib.zem_context_use(previous)

    def _checked(self, export: str, *args: Any) -> None:
        if self.handle in (-1, 0):
            raise LinkError(255, export, "the reader is closed")
        try:
            check(self._call(export, *self._with_handle(args)), export)
        except LinkError:
            if not self.reconnect or not self._hung_up():
                raise
            self._reopen(export)
            check(self._call(export, *self._with_handle(args)), export)

    def _with_handle(self, args: tuple[Any, ...]) -> tuple[Any, ...]:
        return tuple(self.handle if a is _HANDLE else a for a in args)

    def _hung_up(self) -> bool:
        """The port is gone: the library's liveness probe closed it."""
        if self._call("c_get_handle") not in (-1, 0):
            return False
        self.handle = -1
        return True

    def _reopen(self, export: str) -> None:
        """Opens the port again by its name until it opens or the time is up."""
        start = time.monotonic()
        pause = 0.1
        while True:
            try:
                self.open()
                break
            except LinkError as e:
                if time.monotonic() - start >= self.reconnect_timeout_s:
                    raise LinkError(e.code, export, f"the port hung up and did not come back within "
                                    f"{self.reconnect_timeout_s} s{self._os_reason()}") from None
            time.sleep(pause)
            pause = min(pause * 2, 2.0)
        gap = time.monotonic() - start
        self.gaps.append(gap)
        if self.on_reconnect is not None:
            self.on_reconnect(gap)

    def _acquire_context(self) -> None:
        if self._context is not None or self._owns_shared:
            return
        if _library.has("zem_context_create"):
            ctx = self._lib.zem_context_create()
            if not ctx:
                raise MemoryError("zem_context_create: out of memory")
            self._context = ctx
            self._addressing = "identified"  # a new context: the identify-all flag is clear
            return
        with Reader._shared_lock:
            if Reader._shared_in_use:
                raise Error(0, "Reader", "this libzemdrv has no driver contexts: only one Reader can be open at a time")
            Reader._shared_in_use = True
            self._owns_shared = True

    def _os_reason(self) -> str:
        """': <the operating system's reason>' of the last failed open, when the library tells."""
        if not _library.has("zem_last_os_error"):
            return ""
        number = ctypes.c_int32()
        text = ctypes.create_string_buffer(256)
        self._call("zem_last_os_error", ctypes.byref(number), ctypes.cast(text, ctypes.c_char_p), len(text))
        reason = text.value.decode("utf-8", "replace")
        return f": {reason}" if reason else ""

    def _reach(self, identifier: bytes, export: str) -> None:
        """Prepares the library to reach the transponder with this identifier, not only the
        first one an identification finds (as zem::Reader does in C++). At 868 MHz an
        inventory sets the identify-all flag, so that the access finds the EPC among all
        that answer. At 13.56 MHz an ISO 15693 UID is addressed directly after an ISO 15693
        inventory (c_identify_all, which makes the current type one of that family) that
        found it; a later access to a UID it found needs none. Anything else is identified
        and compared by the library, with the flag cleared where it may be set. A search
        that nobody answered is ``NoTransponderError``."""
        try:
            if self.band == BAND_UHF:
                if self._addressing in ("listed", "inventoried"):
                    return
                count = ctypes.c_uint8()
                ids = raw.output("c_identify_all2", "identifiers")
                types = raw.output("c_identify_all2", "types")
                self._addressing = "inventoried"
                self._checked("c_identify_all2", ctypes.byref(count), ids, types, 0, 0)
                return
            if self._addressing == "identified" and identifier == self.last_identifier:
                return  # identified just now: the library's identification finds it again
            if self.band != BAND_LF and _is_iso15693_uid(identifier):
                if self._addressing == "listed" and identifier in self._listed:
                    return
                uids = raw.output("c_identify_all", "uid_list")
                self._addressing = "listed"
                self._listed = []
                self._checked("c_identify_all", uids, 0, 0)
                self._listed = [bytes(uids[1 + 8 * i : 9 + 8 * i]) for i in range(min(uids[0], 31))]
                if identifier in self._listed:
                    return
            if self._addressing != "identified":
                self.identify()
        except TransponderError:
            raise NoTransponderError(36, export) from None

    def _identifier(self, identifier: Optional[bytes]) -> bytes:
        uid = identifier if identifier is not None else self.last_identifier
        if uid is None:
            raise ValueError("no transponder identified yet: call identify() or pass the identifier")
        return _arguments.data("identifier", uid, 1, _IDENTIFIER_BYTES)

    @staticmethod
    def _uid8(uid: bytes) -> bytes:
        return _arguments.data("an ISO 15693 UID", uid, 8, 8)
