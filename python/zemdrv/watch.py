# SPDX-License-Identifier: Apache-2.0
"""Tag events: a reader's watch as an iterator of events (the library's zem_watch_*).

    with zemdrv.Reader(port, band=zemdrv.BAND_HF) as reader:
        for event in reader.watch(bands=[1356], period_ms=100):
            print(event.event, event.band, event.id.hex(), event.count)

The iterator runs the watch's rounds in the thread that iterates; ``stop()`` may be
called from any other thread and ends the iteration within ``poll_ms``."""
from __future__ import annotations

import ctypes
import threading
from dataclasses import dataclass
from datetime import datetime, timezone
from typing import TYPE_CHECKING, Iterable, Iterator, Optional

from ._closing import Closing
from .errors import LinkError, check

if TYPE_CHECKING:
    from . import Reader

ZEM_WATCH_TIMEOUT = 258
ZEM_NO_WATCH = 259
ZEM_WATCH_ENDED = 260
ZEM_WATCH_REPORT_SEEN = 0x1
ZEM_WATCH_NO_RSSI = 0x2

ARRIVED, DEPARTED, SEEN, READER_LOST, READER_BACK, OVERFLOW = (
    "arrived", "departed", "seen", "reader_lost", "reader_back", "overflow")
_KINDS = {1: ARRIVED, 2: DEPARTED, 3: SEEN, 4: READER_LOST, 5: READER_BACK, 6: OVERFLOW}


class _Config(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("band_count", ctypes.c_uint32), ("bands", ctypes.c_int32 * 3),
                ("period_ms", ctypes.c_uint32), ("hold_off_ms", ctypes.c_uint32), ("queue_size", ctypes.c_uint32),
                ("flags", ctypes.c_uint32)]


class _Event(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("kind", ctypes.c_uint32), ("band", ctypes.c_int32),
                ("type", ctypes.c_uint32), ("id_length", ctypes.c_uint32), ("id", ctypes.c_uint8 * 64),
                ("count", ctypes.c_uint32), ("rssi", ctypes.c_int32), ("result", ctypes.c_uint32),
                ("first_seen_ms", ctypes.c_uint64), ("last_seen_ms", ctypes.c_uint64),
                ("first_seen_ticks", ctypes.c_uint32), ("last_seen_ticks", ctypes.c_uint32)]


def _utc(ms: int) -> datetime:
    return datetime.fromtimestamp(ms / 1000.0, tz=timezone.utc)


@dataclass(frozen=True)
class Event:
    """One event of a watch. ``event``: arrived, departed, seen, reader_lost, reader_back
    or overflow; ``count``: sightings (overflow: events dropped); ``rssi``: None when the
    reader reported none; ``result``: the failing result code of reader_lost."""

    event: str
    band: int
    type: int
    type_name: str
    id: bytes
    first_seen: datetime
    last_seen: datetime
    count: int
    rssi: Optional[int]
    result: int
    first_seen_ticks: int
    last_seen_ticks: int


class Watch(Closing):
    """The iterator that Reader.watch() returns; also a context manager."""

    def __init__(self, reader: Reader, bands: Iterable[int], period_ms: int, hold_off_ms: int, seen: bool,
                 queue_size: int, rssi: bool, poll_ms: int) -> None:
        self._reader = reader
        self._poll_ms = max(1, int(poll_ms))
        self._stop = threading.Event()
        self._report_departures = False
        self._ended = False
        bands = list(bands)
        config = _Config(ctypes.sizeof(_Config), len(bands), (ctypes.c_int32 * 3)(*bands[:3]), period_ms,
                         hold_off_ms, queue_size,
                         (ZEM_WATCH_REPORT_SEEN if seen else 0) | (0 if rssi else ZEM_WATCH_NO_RSSI))
        watch = ctypes.c_uint32()
        if len(bands) > 3:
            raise ValueError("a watch scans at most 3 bands")
        check(reader.call("zem_watch_open", ctypes.byref(config), ctypes.byref(watch)), "zem_watch_open")
        self._id: Optional[int] = watch.value

    def stop(self, report_departures: bool = False) -> None:
        """Ends the iteration (from any thread); with ``report_departures`` the transponders
        still present come out as departed first."""
        self._report_departures = report_departures
        self._stop.set()

    def close(self) -> None:
        """Frees the watch (events still waiting are dropped)."""
        if self._id is not None:
            self._reader.call("zem_watch_close", self._id)
            self._id = None

    def __iter__(self) -> Iterator[Event]:
        return self

    def __next__(self) -> Event:
        if self._id is None:
            raise StopIteration
        raw_event = _Event()
        while True:
            if self._stop.is_set() and not self._ended:
                self._reader.call("zem_watch_end", self._id, 1 if self._report_departures else 0)
                self._ended = True
            raw_event.size = ctypes.sizeof(_Event)
            r = self._reader.call("zem_watch_next", self._id, 0 if self._ended else self._poll_ms,
                                  ctypes.byref(raw_event))
            if r == 0:
                return self._event(raw_event)
            if r == ZEM_WATCH_TIMEOUT:
                continue
            if r == ZEM_WATCH_ENDED:
                self.close()
                raise StopIteration
            raise LinkError(r, "zem_watch_next", "the watch failed")

    def _event(self, e: _Event) -> Event:
        lib = self._reader._lib
        return Event(
            event=_KINDS.get(e.kind, "unknown"), band=e.band, type=e.type,
            type_name=lib.zem_transponder_type_name(e.type, e.band).decode() if e.kind in (1, 2, 3) else "",
            id=bytes(e.id[: min(e.id_length, 64)]), first_seen=_utc(e.first_seen_ms), last_seen=_utc(e.last_seen_ms),
            count=e.count, rssi=e.rssi if e.rssi >= 0 else None, result=e.result,
            first_seen_ticks=e.first_seen_ticks, last_seen_ticks=e.last_seen_ticks)

    def __enter__(self) -> "Watch":
        return self

