# SPDX-License-Identifier: Apache-2.0
"""NDEF messages: records of texts, URIs, smart posters, MIME media (contacts, Wi-Fi
credentials), external types; encoding and decoding in pure Python, usable without a
reader, and ``Reader.ndef`` for the messages on Type 2 (NTAG, Ultralight) and Type 5
(ISO 15693) transponders.

    from zemdrv import ndef
    message = ndef.encode([ndef.URI("https://example.com"), ndef.Text("hello", lang="en")])
    records = ndef.decode(message)

    with zemdrv.Reader(port) as reader:
        reader.ndef.write([ndef.URI("https://example.com")])
        print(reader.ndef.read())
"""
from __future__ import annotations

import ctypes
from dataclasses import dataclass, field
from typing import TYPE_CHECKING, Any, Optional, Sequence, Union

from . import raw
from .errors import TransponderError, check

if TYPE_CHECKING:  # pragma: no cover
    from . import Reader

__all__ = [
    "NdefError", "Record", "Text", "URI", "SmartPoster", "Mime", "WiFi", "External", "Unknown",
    "encode", "decode", "decode_records", "TYPE2", "TYPE5",
]

TYPE2 = 2
TYPE5 = 5

TNF_EMPTY, TNF_WELL_KNOWN, TNF_MIME, TNF_ABSOLUTE_URI, TNF_EXTERNAL, TNF_UNKNOWN, TNF_UNCHANGED = range(7)

_MB, _ME, _CF, _SR, _IL = 0x80, 0x40, 0x20, 0x10, 0x08

URI_PREFIXES = (
    "", "http://www.", "https://www.", "http://", "https://", "tel:", "mailto:",
    "ftp://anonymous:anonymous@", "ftp://ftp.", "ftps://", "sftp://", "smb://", "nfs://", "ftp://",
    "dav://", "news:", "telnet://", "imap:", "rtsp://", "urn:", "pop:", "sip:", "sips:", "tftp:",
    "btspp://", "btl2cap://", "btgoep://", "tcpobex://", "irdaobex://", "file://", "urn:epc:id:",
    "urn:epc:tag:", "urn:epc:pat:", "urn:epc:raw:", "urn:epc:", "urn:nfc:",
)

WIFI_MEDIA_TYPE = "application/vnd.wfa.wsc"
VCARD_MEDIA_TYPE = "text/vcard"
WIFI_AUTH = {"open": 0x0001, "wpa-personal": 0x0002, "shared": 0x0004, "wpa-enterprise": 0x0008,
             "wpa2-enterprise": 0x0010, "wpa2-personal": 0x0020, "wpa/wpa2-personal": 0x0022}
WIFI_ENCRYPTION = {"none": 0x0001, "wep": 0x0002, "tkip": 0x0004, "aes": 0x0008, "aes/tkip": 0x000C}


class NdefError(ValueError):
    """A malformed message: ``offset`` is where the fault was found."""

    def __init__(self, message: str, offset: int):
        super().__init__(f"{message} at byte {offset}")
        self.offset = offset


@dataclass
class Record:
    """A record as it is stored: type name format, type, ID and payload."""

    tnf: int
    type: bytes = b""
    id: bytes = b""
    payload: bytes = b""

    def to_record(self) -> "Record":
        return self


@dataclass
class Text:
    text: str
    lang: str = "en"
    utf16: bool = False
    id: bytes = b""

    def to_record(self) -> Record:
        lang = self.lang.encode("ascii")
        if len(lang) > 63:
            raise ValueError("a language code has at most 63 characters")
        body = self.text.encode("utf-16-be" if self.utf16 else "utf-8")
        return Record(TNF_WELL_KNOWN, b"T", self.id, bytes([(0x80 if self.utf16 else 0) | len(lang)]) + lang + body)


@dataclass
class URI:
    uri: str
    absolute: bool = False  # an absolute-URI record (the URI as the type) instead of "U"
    id: bytes = b""

    def to_record(self) -> Record:
        if self.absolute:
            return Record(TNF_ABSOLUTE_URI, self.uri.encode("utf-8"), self.id, b"")
        code = max((i for i, p in enumerate(URI_PREFIXES) if self.uri.startswith(p)),
                   key=lambda i: len(URI_PREFIXES[i]))
        return Record(TNF_WELL_KNOWN, b"U", self.id, bytes([code]) + self.uri[len(URI_PREFIXES[code]):].encode("utf-8"))


@dataclass
class SmartPoster:
    uri: str
    titles: list[Text] = field(default_factory=list)
    records: list["AnyRecord"] = field(default_factory=list)  # further records of the poster
    id: bytes = b""

    def to_record(self) -> Record:
        inner = [URI(self.uri)] + list(self.titles) + list(self.records)
        return Record(TNF_WELL_KNOWN, b"Sp", self.id, encode(inner))


@dataclass
class Mime:
    media_type: str
    data: bytes
    id: bytes = b""

    def to_record(self) -> Record:
        return Record(TNF_MIME, self.media_type.encode("ascii"), self.id, bytes(self.data))

    def vcard(self) -> Optional[list[tuple[str, str]]]:
        """The properties of a contact (name, value) with folded lines joined."""
        if self.media_type.lower() not in (VCARD_MEDIA_TYPE, "text/x-vcard"):
            return None
        lines: list[str] = []
        for line in self.data.decode("utf-8", "replace").replace("\r\n", "\n").split("\n"):
            if line[:1] in (" ", "\t") and lines:
                lines[-1] += line[1:]
            elif line:
                lines.append(line)
        if not lines or lines[0].upper() != "BEGIN:VCARD":
            return None
        props: list[tuple[str, str]] = []
        for line in lines:
            name, sep, value = line.partition(":")
            name = name.split(";", 1)[0].upper()
            if sep and name not in ("BEGIN", "END"):
                props.append((name, value))
        return props


@dataclass
class WiFi:
    ssid: str
    key: str = field(default="", repr=False)  # kept out of repr so that it is not printed by accident
    authentication: int = WIFI_AUTH["wpa2-personal"]
    encryption: int = WIFI_ENCRYPTION["aes"]
    network_index: int = 1
    mac: bytes = b"\xff" * 6
    id: bytes = b""

    def to_record(self) -> Record:
        def attr(t: int, v: bytes) -> bytes:
            return t.to_bytes(2, "big") + len(v).to_bytes(2, "big") + v

        credential = (attr(0x1026, bytes([self.network_index])) + attr(0x1045, self.ssid.encode("utf-8")) +
                      attr(0x1003, self.authentication.to_bytes(2, "big")) +
                      attr(0x100F, self.encryption.to_bytes(2, "big")) + attr(0x1027, self.key.encode("utf-8")) +
                      attr(0x1020, bytes(self.mac)))
        payload = attr(0x104A, b"\x10") + attr(0x100E, credential) + attr(0x1049, bytes.fromhex("00372A000120"))
        return Record(TNF_MIME, WIFI_MEDIA_TYPE.encode("ascii"), self.id, payload)


@dataclass
class External:
    type: str  # "domain:type"
    payload: bytes = b""
    id: bytes = b""

    def to_record(self) -> Record:
        return Record(TNF_EXTERNAL, self.type.lower().encode("ascii"), self.id, bytes(self.payload))


@dataclass
class Unknown:
    """A record of no type above (or one whose payload does not hold its fields)."""

    tnf: int
    type: bytes = b""
    payload: bytes = b""
    id: bytes = b""

    def to_record(self) -> Record:
        return Record(self.tnf, self.type, self.id, self.payload)


AnyRecord = Union[Record, Text, URI, SmartPoster, Mime, WiFi, External, Unknown]


def decode_records(data: bytes) -> list[Record]:
    """The stored records of a message, chunked records joined; NdefError when malformed."""
    data = bytes(data)
    out: list[Record] = []
    if not data:
        return out
    at, first, chunk = 0, True, False
    while True:
        if at >= len(data):
            raise NdefError("the message ends without a record marked last" if not first
                            else "a record runs past the end of the message", at)
        start = at
        if len(data) - at < 2:
            raise NdefError("a record runs past the end of the message", start)
        flags, type_length = data[at], data[at + 1]
        at += 2
        if flags & _SR:
            if at + 1 > len(data):
                raise NdefError("a record runs past the end of the message", start)
            payload_length = data[at]
            at += 1
        else:
            if at + 4 > len(data):
                raise NdefError("a record runs past the end of the message", start)
            payload_length = int.from_bytes(data[at:at + 4], "big")
            at += 4
        id_length = 0
        if flags & _IL:
            if at + 1 > len(data):
                raise NdefError("a record runs past the end of the message", start)
            id_length = data[at]
            at += 1
        if at + type_length + id_length + payload_length > len(data):
            raise NdefError("a record runs past the end of the message", start)
        rtype = data[at:at + type_length]
        rid = data[at + type_length:at + type_length + id_length]
        payload = data[at + type_length + id_length:at + type_length + id_length + payload_length]
        at += type_length + id_length + payload_length
        tnf = flags & 0x07
        if bool(flags & _MB) != first:
            raise NdefError("message begin flag missing or repeated", start)
        if tnf == 7:
            raise NdefError("reserved type name format", start)
        if tnf == TNF_EMPTY and (type_length or id_length or payload_length):
            raise NdefError("empty record with a type, ID or payload", start)
        if chunk:
            if tnf != TNF_UNCHANGED or type_length or id_length:
                raise NdefError("chunked record out of order", start)
            out[-1].payload += payload
        else:
            if tnf == TNF_UNCHANGED:
                raise NdefError("chunked record out of order", start)
            out.append(Record(tnf, rtype, rid, payload))
        chunk = bool(flags & _CF)
        if chunk and flags & _ME:
            raise NdefError("chunked record out of order", start)
        first = False
        if flags & _ME:
            break
    if at != len(data):
        raise NdefError("bytes after the last record", at)
    return out


def _wifi(payload: bytes) -> Optional[WiFi]:
    def attributes(b: bytes) -> Optional[list[tuple[int, bytes]]]:
        at, out = 0, []
        while at < len(b):
            if len(b) - at < 4:
                return None
            t, n = int.from_bytes(b[at:at + 2], "big"), int.from_bytes(b[at + 2:at + 4], "big")
            if n > len(b) - at - 4:
                return None
            out.append((t, b[at + 4:at + 4 + n]))
            at += 4 + n
        return out

    outer = attributes(payload)
    for t, v in outer or []:
        if t != 0x100E:
            continue
        inner = attributes(v)
        if inner is None:
            return None
        w, ssid = WiFi(ssid=""), None
        for a, value in inner:
            if a == 0x1026 and len(value) == 1:
                w.network_index = value[0]
            elif a == 0x1045:
                ssid = value.decode("utf-8", "replace")
            elif a == 0x1003 and len(value) == 2:
                w.authentication = int.from_bytes(value, "big")
            elif a == 0x100F and len(value) == 2:
                w.encryption = int.from_bytes(value, "big")
            elif a == 0x1027:
                w.key = value.decode("utf-8", "replace")
            elif a == 0x1020 and len(value) == 6:
                w.mac = value
        if ssid is None:
            return None
        w.ssid = ssid
        return w
    return None


def _typed(r: Record) -> AnyRecord:
    if r.tnf == TNF_WELL_KNOWN and r.type == b"U" and r.payload:
        prefix = URI_PREFIXES[r.payload[0]] if r.payload[0] < len(URI_PREFIXES) else ""
        return URI(prefix + r.payload[1:].decode("utf-8", "replace"), id=r.id)
    if r.tnf == TNF_WELL_KNOWN and r.type == b"T" and r.payload:
        n = r.payload[0] & 0x3F
        if 1 + n <= len(r.payload):
            utf16 = bool(r.payload[0] & 0x80)
            body = r.payload[1 + n:]
            try:
                if not utf16:
                    text = body.decode("utf-8", "replace")
                elif body[:2] == b"\xff\xfe":
                    text = body[2:].decode("utf-16-le")
                elif body[:2] == b"\xfe\xff":
                    text = body[2:].decode("utf-16-be")
                else:
                    text = body.decode("utf-16-be")
                return Text(text, r.payload[1:1 + n].decode("ascii", "replace"), utf16, id=r.id)
            except UnicodeDecodeError:
                pass
    if r.tnf == TNF_WELL_KNOWN and r.type == b"Sp":
        try:
            inner = decode(r.payload)
        except NdefError:
            inner = None
        if inner is not None:
            uri = next((x.uri for x in inner if isinstance(x, URI)), "")
            titles = [x for x in inner if isinstance(x, Text)]
            rest: list[AnyRecord] = [x for x in inner if not isinstance(x, (URI, Text))]
            return SmartPoster(uri, titles, rest, id=r.id)
    if r.tnf == TNF_MIME:
        media_type = r.type.decode("ascii", "replace")
        if media_type.lower() == WIFI_MEDIA_TYPE:
            w = _wifi(r.payload)
            if w is not None:
                w.id = r.id
                return w
        return Mime(media_type, r.payload, id=r.id)
    if r.tnf == TNF_ABSOLUTE_URI:
        return URI(r.type.decode("utf-8", "replace"), absolute=True, id=r.id)
    if r.tnf == TNF_EXTERNAL:
        return External(r.type.decode("ascii", "replace"), r.payload, id=r.id)
    return Unknown(r.tnf, r.type, r.payload, id=r.id)


def decode(data: bytes) -> list[AnyRecord]:
    """The records of a message as Text, URI, SmartPoster, Mime, WiFi, External or
    Unknown; the empty message gives []. NdefError when malformed."""
    records = decode_records(data)
    if len(records) == 1 and records[0].tnf == TNF_EMPTY:
        return []
    return [_typed(r) for r in records]


def encode(records: Sequence[AnyRecord]) -> bytes:
    """One message of the records (no records: the empty message D0 00 00)."""
    stored = [r.to_record() for r in records]
    if not stored:
        return bytes([_MB | _ME | _SR, 0, 0])
    out = bytearray()
    for i, r in enumerate(stored):
        if len(r.type) > 255 or len(r.id) > 255:
            raise ValueError("a record's type and ID have at most 255 bytes")
        flags = (_MB if i == 0 else 0) | (_ME if i == len(stored) - 1 else 0) | (r.tnf & 7)
        short = len(r.payload) <= 255
        flags |= _SR if short else 0
        flags |= _IL if r.id else 0
        out += bytes([flags, len(r.type)])
        out += bytes([len(r.payload)]) if short else len(r.payload).to_bytes(4, "big")
        if r.id:
            out.append(len(r.id))
        out += r.type + r.id + r.payload
    return bytes(out)


class Tag:
    """``reader.ndef``: the NDEF message of the transponder in the field (an Ultralight or
    NTAG first, then ISO 15693), or of the ISO 15693 transponder with ``uid``."""

    _LARGEST = 0xFFFE

    def __init__(self, reader: "Reader"):
        self._reader = reader

    def _target(self, uid: Optional[bytes], tag_type: Optional[int]) -> tuple[int, Any]:
        if uid is not None:
            if len(uid) != 8:
                raise ValueError("an ISO 15693 UID is 8 bytes")
            return TYPE5, raw.bytes_in(bytes(uid))
        r = self._reader
        if tag_type in (None, TYPE2):
            found = raw.output("mifare_ul_c_read_uid", "uid")
            result = r.call("mifare_ul_c_read_uid", r.handle, found)
            if (result == 0 and found[0] != 0) or tag_type == TYPE2:
                check(result, "mifare_ul_c_read_uid")
                return TYPE2, None
        return TYPE5, raw.bytes_in(r.iso15693_uid())

    def read_bytes(self, uid: Optional[bytes] = None, tag_type: Optional[int] = None) -> bytes:
        """The message's bytes."""
        kind, target = self._target(uid, tag_type)
        out = raw.output("zem_ndef_read", "message", message_size=self._LARGEST)
        length = ctypes.c_uint32()
        check(self._reader.call("zem_ndef_read", kind, target, out, self._LARGEST, ctypes.byref(length)),
              "zem_ndef_read")
        return bytes(out[:length.value])

    def read(self, uid: Optional[bytes] = None, tag_type: Optional[int] = None) -> list[AnyRecord]:
        """The records of the message (see decode)."""
        return decode(self.read_bytes(uid, tag_type))

    def write_bytes(self, message: bytes, uid: Optional[bytes] = None, tag_type: Optional[int] = None) -> None:
        """Writes a message; one that does not fit raises TransponderError 52 before any write."""
        decode_records(message)
        kind, target = self._target(uid, tag_type)
        room = ctypes.c_uint32()
        r = self._reader.call("zem_ndef_write", kind, target, raw.bytes_in(bytes(message)), len(message),
                              ctypes.byref(room))
        if r == 52:
            raise TransponderError(r, "zem_ndef_write", f"{len(message)} bytes, room for {room.value}")
        check(r, "zem_ndef_write")

    def write(self, records: Sequence[AnyRecord], uid: Optional[bytes] = None, tag_type: Optional[int] = None) -> None:
        """Writes the records as the message."""
        self.write_bytes(encode(records), uid, tag_type)

    def format(self, force: bool = False, uid: Optional[bytes] = None, tag_type: Optional[int] = None) -> None:
        """A capability container and an empty message. The Type 2 container is written
        once for good; ``force`` formats a transponder formatted otherwise anew."""
        kind, target = self._target(uid, tag_type)
        flags = 1 | (2 if force else 0)
        check(self._reader.call("zem_ndef_format", kind, target, flags), "zem_ndef_format")

    def lock(self, *, confirm: bool, uid: Optional[bytes] = None, tag_type: Optional[int] = None) -> None:
        """Makes the transponder read-only for good (``confirm=True`` says so)."""
        if confirm is not True:
            raise ValueError("lock makes the transponder read-only for good: pass confirm=True")
        kind, target = self._target(uid, tag_type)
        check(self._reader.call("zem_ndef_lock", kind, target), "zem_ndef_lock")
