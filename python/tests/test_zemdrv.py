# SPDX-License-Identifier: Apache-2.0
"""The Python binding against the virtual reader on a pseudo-terminal."""
import ctypes
import os
import threading
import time

import pytest

import zemdrv
from zemdrv import raw


def needs(export):
    return pytest.mark.skipif(not zemdrv._library.has(export), reason=f"this libzemdrv has no {export}")


def test_version_and_meaning():
    assert zemdrv.driver_version() == (16, 85)
    assert zemdrv.meaning(0)
    assert zemdrv.meaning(36) != zemdrv.meaning(63)


def test_raw_reaches_every_export_of_the_table_with_its_types():
    names = raw.names()
    assert "c_openinterface" in names and "zem_result_meaning" in names
    for name in names:
        ordinal, _restype, args = raw.signature(name)
        assert ordinal > 0
        fn = getattr(raw, name)
        assert list(fn.argtypes or []) == [t for _n, t in args]
    ordinal, restype, args = raw.signature("iso15693_read_block")
    assert ordinal == 351
    assert restype is ctypes.c_uint32
    assert [n for n, _t in args] == ["handle", "block", "data"]
    assert args[2][1] == ctypes.POINTER(ctypes.c_uint8)
    major, minor = raw.uint32(), raw.uint32()
    assert raw.c_get_driver_version(raw.ref(major), raw.ref(minor)) == 0
    assert (major.value, minor.value) == (16, 85)


def test_output_buffers_have_the_stated_sizes():
    # "uid needs 9 bytes", "out needs count + 1 bytes", "chars needs 4 x ceil(n/3) bytes".
    assert len(raw.output("iso15693_read_uid", "uid")) == 9
    assert len(raw.output("zemk_c_read_zone", "out", count=8)) == 9
    assert len(raw.output("c_uii_decode", "chars", n=4)) == 8
    temperature = raw.output("c_zema_get_temperature_log", "temperature")
    assert temperature._type_ is ctypes.c_double and len(temperature) == 64
    values = raw.output("zeml_c_get_sensor_data", "values")
    assert values._type_ is ctypes.c_float and len(values) == 5


def test_iso15693_inventory_read_and_write(hf_port):
    with zemdrv.Reader(hf_port, band=zemdrv.BAND_HF) as reader:
        uids = reader.iso15693_inventory()
        assert len(uids) == 2 and all(len(u) == 8 and u[7] == 0xE0 for u in uids)
        slix = next(u for u in uids if u[6] == 0x04)
        reader.iso15693_write_block(3, b"\x11\x22\x33\x44", uid=slix)
        assert reader.iso15693_read_block(3, uid=slix) == b"\x11\x22\x33\x44"
        with pytest.raises(ValueError):
            reader.iso15693_write_block(3, b"\x11\x22", uid=slix)


def test_epc_inventory_read_and_write(uhf_port):
    with zemdrv.Reader(uhf_port, band=zemdrv.BAND_UHF, protocol=4) as reader:
        epcs = reader.epc_inventory()
        assert bytes.fromhex("E280116060000204AABBCCDD") in epcs
        epc = epcs[0]
        reader.epc_write(3, 0, b"\xCA\xFE", epc=epc)
        assert reader.epc_read(3, 0, 2, epc=epc) == b"\xCA\xFE"


def test_results_raise_with_code_and_meaning():
    with zemdrv.sim.VirtualReader(demo=None) as port:  # an empty field
        with zemdrv.Reader(port, band=zemdrv.BAND_HF) as reader:
            with pytest.raises(zemdrv.NoTransponderError) as info:
                reader.iso15693_uid()
            assert 0 < info.value.code < 63
            # The meaning is the export's own: the reader's status of an empty field.
            assert info.value.meaning == zemdrv.meaning(info.value.code, "iso15693_read_uid")
            assert info.value.meaning == "the reader's status: no ISO 15693 transponder answered"
            assert str(info.value.code) in str(info.value)


@needs("zem_result_meaning_of")
@pytest.mark.parametrize("band, code", [(zemdrv.BAND_LF, 1), (zemdrv.BAND_HF, 1), (zemdrv.BAND_UHF, 36)])
def test_an_empty_field_is_no_transponder_on_every_band(band, code):
    with zemdrv.sim.VirtualReader(demo=None) as port:
        with zemdrv.Reader(port, band=band, timeout_ms=50) as reader:
            with pytest.raises(zemdrv.NoTransponderError) as info:
                reader.identify()
            assert info.value.code == code
            assert info.value.meaning.startswith("no transponder answered (")
            # Status 1 of c_identify is not c_closeinterface's failed close.
            assert info.value.meaning != zemdrv.meaning(1)


@needs("zem_result_meaning_of")
def test_a_silent_reader_is_a_link_error():
    # A reader that hears only 9600 baud answers nothing at the library's rates.
    with zemdrv.sim.VirtualReader(options=["--line-baud", "9600"]) as port:
        with zemdrv.Reader(port, band=zemdrv.BAND_HF, timeout_ms=50) as reader:
            with pytest.raises(zemdrv.LinkError) as info:
                reader.identify()
            assert info.value.code == 63
            assert not isinstance(info.value, zemdrv.TransponderError)


def test_an_unopenable_port_is_a_link_error_with_the_reason(tmp_path):
    with pytest.raises(zemdrv.LinkError) as info:
        zemdrv.Reader(str(tmp_path / "no-such-device"))
    assert "no-such-device" in str(info.value)
    if zemdrv._library.has("zem_last_os_error"):
        assert "No such file or directory" in str(info.value)


def test_a_closed_reader_refuses_calls(hf_port):
    reader = zemdrv.Reader(hf_port)
    reader.close()
    with pytest.raises(zemdrv.LinkError):
        reader.iso15693_inventory()


@needs("c_identify")
def test_identify_read_write_round_trip(hf_port):
    with zemdrv.Reader(hf_port, band=zemdrv.BAND_HF, timeout_ms=300) as reader:
        uid = reader.identify()
        assert len(uid) == 8
        reader.write(8, b"\xA5\x5A\x01\x02")
        assert reader.read(8, 4) == b"\xA5\x5A\x01\x02"


@needs("zem_context_create")
def test_two_readers_in_one_process_share_no_state():
    with zemdrv.sim.VirtualReader(demo="iso15693") as hf, zemdrv.sim.VirtualReader(demo="epc") as uhf:
        with zemdrv.Reader(hf, band=zemdrv.BAND_HF) as a, zemdrv.Reader(uhf, band=zemdrv.BAND_UHF, protocol=4) as b:
            results = {}

            def run_a():
                results["a"] = [a.iso15693_inventory() for _ in range(5)]

            def run_b():
                results["b"] = [b.epc_inventory() for _ in range(5)]

            threads = [threading.Thread(target=run_a), threading.Thread(target=run_b)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            assert all(len(r) == 2 for r in results["a"])
            assert all(len(r) == 2 for r in results["b"])
            assert a.call("c_get_interface_type") == 1356
            assert b.call("c_get_interface_type") == 868


@pytest.mark.skipif(zemdrv._library.has("zem_context_create"), reason="this libzemdrv has driver contexts")
def test_without_contexts_a_second_reader_is_refused(hf_port):
    with zemdrv.Reader(hf_port):
        with pytest.raises(zemdrv.Error, match="driver contexts"):
            zemdrv.Reader(hf_port)


def test_a_reader_that_hangs_up_is_opened_again_by_its_stable_name(tmp_path):
    # The stable name leads to the first virtual reader; it is unplugged, and comes back
    # on another pseudo-terminal behind the same name.
    stable = tmp_path / "usb-zemr-reader"
    first = zemdrv.sim.VirtualReader(demo="all")
    os.symlink(first.port, stable)
    gaps = []
    with zemdrv.Reader(str(stable), reconnect=True, reconnect_timeout_s=10, on_reconnect=gaps.append) as reader:
        assert reader.reader_id()[0] == 4660
        first.close()
        os.unlink(stable)
        second = []

        def plug_in_again():
            time.sleep(0.5)
            second.append(zemdrv.sim.VirtualReader(demo="all"))
            os.symlink(second[0].port, stable)

        thread = threading.Thread(target=plug_in_again)
        thread.start()
        try:
            # The call that meets the hang-up waits for the reader to come back.
            assert reader.iso15693_uid() == bytes.fromhex("4D3C2B1A100104E0")
            thread.join()
            assert reader.gaps == gaps and len(gaps) == 1
            assert 0.4 <= gaps[0] < 10
            assert reader.reader_id()[0] == 4660
        finally:
            thread.join()
            for r in second:
                r.close()


def test_without_reconnect_a_hang_up_is_a_link_error(tmp_path):
    vr = zemdrv.sim.VirtualReader(demo="all")
    with zemdrv.Reader(vr.port) as reader:
        vr.close()
        with pytest.raises(zemdrv.LinkError):
            reader.reader_id()


def test_a_reader_that_does_not_come_back_is_a_link_error_in_the_end(tmp_path):
    vr = zemdrv.sim.VirtualReader(demo="all")
    stable = tmp_path / "usb-zemr-reader"
    os.symlink(vr.port, stable)
    with zemdrv.Reader(str(stable), reconnect=True, reconnect_timeout_s=0.5) as reader:
        vr.close()
        os.unlink(stable)
        start = time.monotonic()
        with pytest.raises(zemdrv.LinkError, match="did not come back within 0.5 s"):
            reader.reader_id()
        assert time.monotonic() - start < 5
        assert reader.gaps == []


def test_version_is_the_loaded_librarys():
    major, minor = zemdrv.driver_version()
    assert zemdrv.__version__ == f"{major}.{minor}"


# --- tag events ------------------------------------------------------------------------

SCENARIOS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "scenarios")

# What the door scenario (tests/scenarios/door.json, reader 0) shows a host, in order;
# the C host test and zemctl's see the same.
DOOR_SEQUENCE = [
    ("arrived", 1356, "4d3c2b1a100104e0"), ("departed", 1356, "4d3c2b1a100104e0"),
    ("arrived", 1356, "046a2b11935c80"), ("departed", 1356, "046a2b11935c80"),
    ("reader_lost", 1356, ""), ("reader_back", 1356, ""), ("arrived", 1356, "4d3c2b1a100104e0"),
]


@needs("zem_watch_open")
def test_watch_plays_the_door_scenario():
    options = ["--scenario", os.path.join(SCENARIOS, "door.json")]
    with zemdrv.sim.VirtualReader(demo=None, options=options) as port:
        with zemdrv.Reader(port, band=zemdrv.BAND_HF) as reader:
            watch = reader.watch(bands=[1356], period_ms=100, hold_off_ms=500)
            timer = threading.Timer(5.8, watch.stop)  # stopped from another thread
            timer.start()
            events = list(watch)
            timer.join()
    assert [(e.event, e.band, e.id.hex()) for e in events] == DOOR_SEQUENCE
    badge = events[1]
    assert isinstance(badge, zemdrv.Event)
    assert badge.type_name == "ISO 15693 NXP" and badge.count >= 8
    assert badge.first_seen < badge.last_seen and badge.first_seen.tzinfo is not None
    assert events[4].result == 63 and events[4].rssi is None


@needs("zem_watch_open")
def test_watch_signal_strength_and_departures_on_stop(uhf_port):
    with zemdrv.Reader(uhf_port, band=zemdrv.BAND_UHF, protocol=4) as reader:
        watch = reader.watch(period_ms=50)
        first = next(watch)
        assert first.event == "arrived" and first.band == 868 and first.type_name == "EPC Gen 2"
        second = next(watch)
        # the signal strength of the inventory's last reply belongs to the last EPC listed
        assert (first.rssi, second.rssi) == (None, 0x50)
        watch.stop(report_departures=True)
        rest = list(watch)
    assert sorted(e.id for e in rest) == sorted([first.id, second.id])
    assert {e.event for e in rest} == {"departed"}
