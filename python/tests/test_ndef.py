# SPDX-License-Identifier: Apache-2.0
"""NDEF from Python: the codec without a reader, and reader.ndef on the virtual reader."""
import pytest

import zemdrv
from zemdrv import ndef


def test_codec_vectors_without_a_reader():
    assert ndef.encode([ndef.URI("http://www.nfc.com")]) == bytes.fromhex("D1010855016E66632E636F6D")
    assert ndef.encode([ndef.Text("Hello, world!", "en")]) == bytes.fromhex(
        "D10110540265 6E48656C6C6F2C20776F726C6421".replace(" ", ""))
    assert ndef.encode([ndef.Text("Hi", "en", utf16=True)]) == bytes.fromhex("D1010754826 56E00480069".replace(" ", ""))
    assert ndef.encode([]) == bytes.fromhex("D00000")
    assert ndef.decode(bytes.fromhex("D00000")) == []
    # A chunked text joined, and a little-endian UTF-16 text with its mark.
    assert ndef.decode(bytes.fromhex("B101025402653600016E5600024869")) == [ndef.Text("Hi", "en")]
    assert ndef.decode(bytes.fromhex("D10109548265 6EFFFE48006900".replace(" ", ""))) == [ndef.Text("Hi", "en", True)]


def test_every_type_round_trips():
    records = [
        ndef.URI("https://example.com/a"),
        ndef.URI("http://example.com/", absolute=True),
        ndef.Text("Grüße", "de"),
        ndef.SmartPoster("https://example.com", [ndef.Text("Ex", "en")]),
        ndef.Mime("text/vcard", b"BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD\r\n"),
        ndef.WiFi("home", key="secret12"),
        ndef.External("example.com:t", b"\x01"),
        ndef.Unknown(5, b"", b"\x00" * 300),
    ]
    assert ndef.decode(ndef.encode(records)) == records
    assert records[4].vcard() == [("FN", "Ann")]
    assert "secret12" not in repr(records[5])


@pytest.mark.parametrize("hex_bytes, offset", [
    ("D1010855016E", 0),          # payload past the end
    ("910101 5500".replace(" ", ""), 5),  # no record marked last
    ("D10101550000", 5),          # bytes after the last record
    ("D60000", 0),                # an unchanged chunk on its own
])
def test_malformed_messages(hex_bytes, offset):
    with pytest.raises(ndef.NdefError) as e:
        ndef.decode(bytes.fromhex(hex_bytes))
    assert e.value.offset == offset


def test_reader_reads_the_demo_ntag_and_writes_it():
    with zemdrv.sim.VirtualReader(demo="iso14443a") as port:
        with zemdrv.Reader(port, band=zemdrv.BAND_HF) as reader:
            assert reader.ndef.read() == [ndef.URI("https://example.com/zemdrv")]
            reader.ndef.write([ndef.URI("https://example.com/py"), ndef.Text("hi")])
            assert reader.ndef.read() == [ndef.URI("https://example.com/py"), ndef.Text("hi")]
            assert reader.ndef.read_bytes()[:4] == bytes.fromhex("91010F55")
            with pytest.raises(zemdrv.TransponderError) as e:
                reader.ndef.write([ndef.Unknown(5, b"", b"x" * 200)])
            assert e.value.code == 52
            reader.ndef.format()
            assert reader.ndef.read() == []
            with pytest.raises(ValueError):
                reader.ndef.lock(confirm=False)


def test_reader_on_iso15693_by_uid(hf_port):
    with zemdrv.Reader(hf_port, band=zemdrv.BAND_HF) as reader:
        uid = reader.iso15693_uid()
        reader.ndef.write([ndef.URI("tel:+4930123")], uid=uid)
        assert reader.ndef.read(uid=uid) == [ndef.URI("tel:+4930123")]
        assert reader.ndef.read() == [ndef.URI("tel:+4930123")]


def test_uri_on_the_ntag216_reads_back_as_records_and_raw_bytes():
    with zemdrv.sim.VirtualReader(demo="ntag216") as port:
        with zemdrv.Reader(port, band=zemdrv.BAND_HF) as reader:
            assert reader.ndef.read() == []
            reader.ndef.write([ndef.URI("https://example.com/216")])
            assert reader.ndef.read(tag_type=ndef.TYPE2) == [ndef.URI("https://example.com/216")]
            assert reader.ndef.read_bytes() == bytes.fromhex("D101105504") + b"example.com/216"
