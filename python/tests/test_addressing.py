# SPDX-License-Identifier: Apache-2.0
"""A given identifier reaches that transponder among others; ISO 15693 UIDs in the order
people write them."""
import pytest

import zemdrv

FIRST = bytes.fromhex("4D3C2B1A100104E0")  # the library's order: E0 last
SECOND = bytes.fromhex("EEFFC000000005E0")


def test_the_second_iso15693_transponder_is_read_and_written_by_its_uid(hf_port):
    with zemdrv.Reader(hf_port, band=zemdrv.BAND_HF, timeout_ms=300) as reader:
        assert reader.identify() == FIRST  # an identification finds the first
        reader.write(4, b"\x5A\x5B", SECOND)
        assert reader.read(3, 4, SECOND) == b"\x00\x5A\x5B\x00"
        assert reader.read(4, 2, FIRST) == b"\x03\x00"  # the first kept its bytes
        assert reader.iso15693_read_block(1, SECOND) == b"\x5A\x5B\x00\x00"
        # A UID that nobody in the field has: the transponder identified is another.
        with pytest.raises(zemdrv.TransponderError) as raised:
            reader.read(0, 4, bytes.fromhex("01020304050604E0"))
        assert raised.value.code == 8


def test_an_epc_among_others_is_reached(uhf_port):
    with zemdrv.Reader(uhf_port, band=zemdrv.BAND_UHF) as reader:
        found = [t.identifier for t in reader.inventory()]
    assert len(found) == 2
    with zemdrv.Reader(uhf_port, band=zemdrv.BAND_UHF) as reader:
        assert reader.identify() == found[0]
        reader.write(0, b"\xC0\xDE", found[1])
        assert reader.read(0, 2, found[1]) == b"\xC0\xDE"
        assert reader.read(0, 2, found[0]) == b"\x00\x00"


def test_an_empty_field_is_no_transponder():
    with zemdrv.sim.VirtualReader(demo=None) as port, zemdrv.Reader(port, timeout_ms=50) as reader:
        with pytest.raises(zemdrv.NoTransponderError) as raised:
            reader.read(0, 4, SECOND)
        assert raised.value.operation == "c_readbytes"


def test_uids_are_shown_most_significant_byte_first():
    assert zemdrv.identifier_text(FIRST) == "E0 04 01 10 1A 2B 3C 4D"
    assert zemdrv.display_order(FIRST) == bytes.fromhex("E00401101A2B3C4D")
    assert zemdrv.library_order(bytes.fromhex("E00401101A2B3C4D")) == FIRST
    assert zemdrv.library_order(FIRST) == FIRST  # already in the library's order
    # At 868 MHz an identifier is an EPC, never turned.
    assert zemdrv.display_order(FIRST, zemdrv.BAND_UHF) == FIRST
    epc = bytes.fromhex("E280116060000204AABBCCDD")
    assert zemdrv.identifier_text(epc, zemdrv.BAND_UHF) == "E2 80 11 60 60 00 02 04 AA BB CC DD"
