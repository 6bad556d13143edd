# SPDX-License-Identifier: Apache-2.0
"""The package as a user meets it: its names, argument checks before any library call,
the Reader's repr, scan(), wait_for_transponder(), ports(), the library and zemsim of
its own installation, and the virtual reader's injected faults raised as link errors."""
import json
import os
import re
import subprocess
import time

import pytest

import zemdrv
from zemdrv import _library, _ports

SLIX = bytes.fromhex("4D3C2B1A100104E0")

# --- the namespace ---------------------------------------------------------------------

PUBLIC = {
    "BAND_HF", "BAND_LF", "BAND_UHF", "Error", "Event", "LinkError", "NoTransponderError", "Port", "Reader",
    "ScanResult", "Transponder", "TransponderError", "Watch", "__version__", "display_order", "driver_version", "dump",
    "identifier_text", "library_order", "library_path", "meaning", "ndef", "ports", "raw", "sim",
}


def test_the_namespace_holds_only_the_public_names():
    assert set(dir(zemdrv)) == PUBLIC
    assert sorted(zemdrv.__all__) == sorted(PUBLIC)
    namespace = {}
    exec("from zemdrv import *", namespace)
    assert set(namespace) - {"__builtins__"} == PUBLIC
    # Nor as attributes: the package's own imports (ctypes, typing, ...) live in its
    # private modules; only its public submodules are reachable beside the names.
    attributes = {name for name in vars(zemdrv) if not name.startswith("_")}
    assert attributes - PUBLIC == {"errors", "watch"}


def test_version_is_a_major_minor_string():
    assert isinstance(zemdrv.__version__, str)
    major, minor = (int(part) for part in zemdrv.__version__.split("."))
    assert (major, minor) == zemdrv.driver_version()


# --- arguments are checked before any call into the library ------------------------------

CONSTRUCTOR_CASES = [
    ({"band": 900}, "band must be 125 (125 kHz), 1356 (13.56 MHz) or 868 (868 MHz), not 900"),
    ({"band": "1356"}, "band must be 125"),
    ({"band": True}, "band must be 125"),
    ({"protocol": 5}, "protocol must be None or one of 2, 3, 4, 4097, 4098, 4099, 4100 or -1"),
    ({"timeout_ms": 0}, "timeout_ms must be 1..4999 ms, not 0"),
    ({"timeout_ms": 5000}, "timeout_ms must be 1..4999 ms, not 5000"),
    ({"timeout_ms": 100.5}, "timeout_ms must be an integer"),
    ({"port_type": 3}, "port_type must be 0 (COM port), 1 (PC-Card port) or 2 (sequenced port)"),
    ({"port_type": 6}, "port_type must be 0"),
    ({"reconnect_timeout_s": -1}, "reconnect_timeout_s must be a number of seconds"),
]


@pytest.fixture
def no_library(monkeypatch):
    """Any call into the library fails the test."""
    def refuse(*_args):
        raise AssertionError("the library was called")
    monkeypatch.setattr(_library, "load", refuse)


@pytest.mark.parametrize("arguments, message", CONSTRUCTOR_CASES)
def test_the_reader_refuses_bad_settings_before_loading_the_library(no_library, arguments, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        zemdrv.Reader("/dev/ttyUSB0", **arguments)


@pytest.mark.parametrize("port, message", [
    (b"/dev/ttyUSB0", "port must be a device name \\(str or a path\\), not bytes"),
    ("", "port must be a device name, not ''"),
    (3, "port must be a device name"),
])
def test_the_reader_refuses_a_port_that_is_no_name(no_library, port, message):
    with pytest.raises(ValueError, match=message):
        zemdrv.Reader(port)


UID = b"\x01\x02\x03\x04\x05\x06\x07\xE0"
METHOD_CASES = [
    (lambda r: r.read(-1, 4, UID), "start must be 0..2147483647, not -1"),
    (lambda r: r.read(0, 0, UID), "count must be 1..4095, not 0"),
    (lambda r: r.read(0, 4096, UID), "count must be 1..4095, not 4096"),
    (lambda r: r.read(0.5, 4, UID), "start must be an integer, not float"),
    (lambda r: r.read(0, 4, "E004010203040506"), "identifier must be bytes, not str"),
    (lambda r: r.read(0, 4, b""), "identifier must be 1..65 bytes, not 0"),
    (lambda r: r.write(0, "abcd", UID), "data must be bytes, not str"),
    (lambda r: r.write(0, b"", UID), "data must be 1..4095 bytes, not 0"),
    (lambda r: r.write(0, bytes(4096), UID), "data must be 1..4095 bytes, not 4096"),
    (lambda r: r.write(-4, b"\x01", UID), "start must be 0..2147483647, not -4"),
    (lambda r: r.iso15693_read_block(256), "block must be 0..255, not 256"),
    (lambda r: r.iso15693_read_block(3, uid=UID.hex()), "an ISO 15693 UID must be bytes, not str"),
    (lambda r: r.iso15693_read_block(3, uid=UID[:7]), "an ISO 15693 UID must be 8 bytes, not 7"),
    (lambda r: r.iso15693_write_block(3, "abcd"), "data must be bytes, not str"),
    (lambda r: r.epc_read(4, 0, 2), "bank must be 0..3, not 4"),
    (lambda r: r.epc_read(3, 0, 2, epc="E280"), "epc must be bytes, not str"),
    (lambda r: r.epc_write(3, 0, "ab"), "data must be bytes, not str"),
    (lambda r: r.scan([1356, 900]), "a band of bands must be 125"),
    (lambda r: r.watch(bands=[5]), "a band of bands must be 125"),
    (lambda r: r.wait_for_transponder(-1), "timeout must be a number of seconds, 0 or more, not -1"),
    (lambda r: r.wait_for_transponder("1"), "timeout must be a number of seconds"),
]


@pytest.fixture(scope="module")
def open_reader():
    with zemdrv.sim.VirtualReader(demo="iso15693") as port:
        with zemdrv.Reader(port) as reader:
            yield reader


@pytest.mark.parametrize("call, message", METHOD_CASES)
def test_methods_refuse_bad_arguments_before_calling_the_library(open_reader, monkeypatch, call, message):
    def refuse(*_args):
        raise AssertionError("the library was called")
    with monkeypatch.context() as patched:
        patched.setattr(open_reader, "_call", refuse)
        with pytest.raises(ValueError, match=message):
            call(open_reader)
    assert open_reader.iso15693_inventory()  # the reader works on


def test_ports_refuses_a_path_that_is_no_name():
    with pytest.raises(ValueError, match="port must be a device name"):
        zemdrv.ports(b"/dev/ttyUSB0")


# --- repr ------------------------------------------------------------------------------


def test_repr_shows_port_band_and_state(hf_port):
    reader = zemdrv.Reader(hf_port, band=zemdrv.BAND_UHF)
    assert repr(reader) == f"<zemdrv.Reader port={hf_port!r} band=868 (868 MHz) open>"
    reader.close()
    assert repr(reader) == f"<zemdrv.Reader port={hf_port!r} band=868 (868 MHz) closed>"
    unopened = zemdrv.Reader(hf_port, connect=False)
    assert repr(unopened) == f"<zemdrv.Reader port={hf_port!r} band=1356 (13.56 MHz) closed>"


# --- scan --------------------------------------------------------------------------------

# The virtual reader's demo transponders of every family, as each family reads them.
DEMO_FIELD = [
    (1356, "ISO 15693", "4D3C2B1A100104E0"),
    (1356, "ISO 15693", "EEFFC000000005E0"),
    (1356, "ISO 14443A NTAG213", "046A2B11935C80"),
    (1356, "zemd", "5A454D4400000001"),
    (1356, "zemg/PicoTag", "5A47000000000002"),
    (1356, "I-CODE1", "4943310000000003"),
    (1356, "ICU", "4943550004"),
    (125, "Unique", "0000001F2E3D4C5B"),
    (125, "FDX-B", "A53C9E0100F03801"),
    (125, "PSK-1", "50534B3100000001"),
    (125, "PSK-2", "50534B3200000002"),
    (868, "EPC Gen 2", "E280116060000204AABBCCDD"),
    (868, "EPC Gen 2", "300833B2DDD901400000000000001234"),
    (868, "EPC Gen 2", "E20034120123456789AB0001"),
    (868, "EPC Gen 2", "E2005A4D4100000000000001"),
]


def found(results):
    return [(r.band, r.type, r.identifier.hex().upper()) for r in results]


def test_scan_finds_every_family_on_the_chosen_bands_and_keeps_the_band(all_port):
    with zemdrv.Reader(all_port, band=zemdrv.BAND_HF) as reader:
        results = reader.scan([1356, 125, 868])
        assert all(isinstance(r, zemdrv.ScanResult) for r in results)
        assert found(results) == DEMO_FIELD
        assert reader.call("c_get_interface_type") == 1356
        # By default the reader's own band; a band named twice is scanned once.
        assert found(reader.scan()) == [f for f in DEMO_FIELD if f[0] == 1356]
        assert found(reader.scan([125, 125])) == [f for f in DEMO_FIELD if f[0] == 125]
        # The band's families are asked again afterwards: the same transponder is read.
        reader.iso15693_write_block(3, b"\x11\x22\x33\x44", uid=SLIX)
        assert reader.iso15693_read_block(3, uid=SLIX) == b"\x11\x22\x33\x44"


def test_an_empty_field_scans_empty_and_a_dead_reader_raises():
    with zemdrv.sim.VirtualReader(demo=None) as port:
        with zemdrv.Reader(port) as reader:
            assert reader.scan([1356, 125, 868]) == []
    with zemdrv.sim.VirtualReader(demo="all", fault="silence") as port:
        with zemdrv.Reader(port) as reader:
            with pytest.raises(zemdrv.LinkError) as info:
                reader.scan([1356, 125, 868])
            assert info.value.code >= 63
            assert reader.call("c_get_interface_type") == 1356


def test_a_closed_reader_neither_scans_nor_waits(hf_port):
    reader = zemdrv.Reader(hf_port)
    reader.close()
    with pytest.raises(zemdrv.LinkError, match="closed"):
        reader.scan()
    with pytest.raises(zemdrv.LinkError, match="closed"):
        reader.wait_for_transponder(1)


# --- wait_for_transponder ------------------------------------------------------------------


def test_wait_for_transponder_returns_the_one_that_arrives(tmp_path):
    scenario = tmp_path / "arrives.json"
    scenario.write_text(json.dumps({"readers": [{"transponders": [
        {"name": "badge", "band": 1356, "family": "iso15693", "id": SLIX.hex().upper(), "present": [[1500, None]]}
    ]}]}))
    with zemdrv.sim.VirtualReader(demo=None, options=["--scenario", str(scenario)]) as port:
        with zemdrv.Reader(port, timeout_ms=300) as reader:
            with pytest.raises(zemdrv.TransponderError):
                reader.identify()  # not there yet
            assert reader.wait_for_transponder(20) == SLIX
            assert reader.last_identifier == SLIX
            assert reader.call("c_get_timeout") == 300  # each try's retry time is the reader's again


def test_wait_for_transponder_gives_up_after_the_timeout():
    with zemdrv.sim.VirtualReader(demo=None) as port:
        with zemdrv.Reader(port) as reader:
            retry_ms = reader.call("c_get_timeout")
            start = time.monotonic()
            with pytest.raises(zemdrv.NoTransponderError, match="none answered within 0.5 s"):
                reader.wait_for_transponder(0.5)
            elapsed = time.monotonic() - start
            assert 0.5 <= elapsed < 0.5 + 2.0
            assert reader.call("c_get_timeout") == retry_ms


def test_wait_for_transponder_raises_a_link_failure_at_once():
    with zemdrv.sim.VirtualReader(demo="all", fault="silence") as port:
        with zemdrv.Reader(port) as reader:
            start = time.monotonic()
            with pytest.raises(zemdrv.LinkError):
                reader.wait_for_transponder(60)
            assert time.monotonic() - start < 30


# --- injected faults ---------------------------------------------------------------------


@pytest.mark.parametrize("fault", ["silence", "bad-checksum", "truncate"])
def test_a_faulty_reader_is_a_link_error_never_an_empty_field(fault):
    with zemdrv.sim.VirtualReader(demo="all", fault=fault) as port:
        with zemdrv.Reader(port, timeout_ms=200) as reader:
            for call in (reader.reader_id, reader.identify, reader.iso15693_inventory):
                with pytest.raises(zemdrv.LinkError) as info:
                    call()
                assert not isinstance(info.value, zemdrv.TransponderError)
                assert info.value.code == 63


def test_a_fault_from_a_later_request_on_leaves_the_earlier_answers_whole():
    with zemdrv.sim.VirtualReader(demo="all", fault="bad-checksum", fault_from=2) as port:
        with zemdrv.Reader(port) as reader:
            assert reader.reader_id()[0] == 4660
            with pytest.raises(zemdrv.LinkError):
                reader.reader_id()


# --- ports -------------------------------------------------------------------------------


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text + "\n")


def fake_adapter(root, tty, node, vendor, product_id, serial, manufacturer, product, driver, latency, usb_port):
    """A USB serial adapter as sysfs and udev show it (ttyUSB: a port below the
    interface; ttyACM: the interface is the tty's device)."""
    usb = root / "sys/devices/pci0000:00/0000:00:14.0/usb1" / f"1-{usb_port}"
    for name, value in (("idVendor", vendor), ("idProduct", product_id), ("serial", serial),
                        ("manufacturer", manufacturer), ("product", product)):
        write(usb / name, value)
    interface = usb / f"1-{usb_port}:1.0"
    interface.mkdir(parents=True)
    drivers = root / "sys/bus/usb/drivers" / driver
    drivers.mkdir(parents=True, exist_ok=True)
    (interface / "driver").symlink_to(drivers)
    port = interface
    if tty.startswith("ttyUSB"):
        port = interface / tty
        port.mkdir()
        serial_drivers = root / "sys/bus/usb-serial/drivers" / driver
        serial_drivers.mkdir(parents=True, exist_ok=True)
        (port / "driver").symlink_to(serial_drivers)
        if latency is not None:
            write(port / "latency_timer", str(latency))
    cls = root / "sys/class/tty" / tty
    cls.mkdir(parents=True)
    (cls / "device").symlink_to(port)
    (root / "dev").mkdir(exist_ok=True)
    (root / "dev" / tty).symlink_to(node)
    by_id = root / "dev/serial/by-id"
    by_id.mkdir(parents=True, exist_ok=True)
    name = f"usb-{manufacturer}_{product}_{serial}-if00" + ("-port0" if tty.startswith("ttyUSB") else "")
    (by_id / name.replace(" ", "_")).symlink_to(f"../../{tty}")


def test_ports_lists_adapters_with_their_ids_and_probes_them(tmp_path, monkeypatch, hf_port):
    root = tmp_path / "root"
    fake_adapter(root, "ttyUSB0", hf_port, "0403", "6001", "A10K5B2C", "FTDI", "FT232R USB UART", "ftdi_sio", 16, 2)
    fake_adapter(root, "ttyACM0", "/dev/null", "2341", "0043", "75830", "Arduino", "Uno", "cdc_acm", None, 3)
    (root / "dev" / "ttyS0").write_text("")  # a placeholder without a UART: not listed
    (root / "dev" / "null").write_text("")   # not a serial device
    monkeypatch.setattr(_ports, "_ROOT", str(root))
    listed = zemdrv.ports()
    assert listed == [
        zemdrv.Port(path=f"{root}/dev/ttyACM0", kind="usb-acm", vendor_id="2341", product_id="0043", serial="75830",
                    manufacturer="Arduino", product="Uno", driver="cdc_acm",
                    by_id=f"{root}/dev/serial/by-id/usb-Arduino_Uno_75830-if00"),
        zemdrv.Port(path=f"{root}/dev/ttyUSB0", kind="usb", vendor_id="0403", product_id="6001", serial="A10K5B2C",
                    manufacturer="FTDI", product="FT232R USB UART", driver="ftdi_sio", latency_timer_ms=16,
                    by_id=f"{root}/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K5B2C-if00-port0"),
    ]
    gone = str(tmp_path / "ttyUSB7")
    probed = {p.path: p for p in zemdrv.ports(hf_port, gone, probe=True)}
    adapter = probed[f"{root}/dev/ttyUSB0"]
    assert (adapter.probe, adapter.reader_id) == ("reader", 4660)
    acm = probed[f"{root}/dev/ttyACM0"]
    assert acm.reader_id is None and acm.probe != "reader" and acm.probe
    assert (probed[hf_port].kind, probed[hf_port].probe, probed[hf_port].reader_id) == ("given", "reader", 4660)
    assert (probed[gone].exists, probed[gone].probe) == (False, "no such device")
    # A Reader opens a listed port by its stable name, and so a port named by its USB ids.
    for port in (adapter, "usb:0403:6001", "usb:403:6001:A10K5B2C"):
        with zemdrv.Reader(port) as reader:
            assert reader.port == adapter.by_id
            assert reader.reader_id()[0] == 4660
    assert zemdrv.ports("usb:0403:6001") == listed  # named, it is not listed twice


def test_a_usb_name_that_matches_no_device_or_several_is_refused(tmp_path, monkeypatch, no_library):
    root = tmp_path / "root"
    fake_adapter(root, "ttyUSB0", "/dev/null", "0403", "6001", "A10K5B2C", "FTDI", "FT232R USB UART", "ftdi_sio", 16, 2)
    fake_adapter(root, "ttyUSB1", "/dev/null", "0403", "6001", "B20X", "FTDI", "FT232R USB UART", "ftdi_sio", 16, 4)
    monkeypatch.setattr(_ports, "_ROOT", str(root))
    cases = [
        ("usb:0403:6001:OTHER", "no serial device is usb:0403:6001:OTHER"),
        ("usb:0403", 'a USB port name is usb:VID:PID or usb:VID:PID:SERIAL (ids in hex), not "usb:0403"'),
        ("usb:04g3:6001", "a USB port name is"),
        ("usb:0403:6001", f"2 serial devices are usb:0403:6001: {root}/dev/ttyUSB0 (serial A10K5B2C), "
                          f"{root}/dev/ttyUSB1 (serial B20X); name one with usb:VID:PID:SERIAL"),
    ]
    for name, message in cases:
        with pytest.raises(ValueError, match=re.escape(message)):
            zemdrv.Reader(name)
        with pytest.raises(ValueError, match=re.escape(message)):
            zemdrv.ports(name)


@pytest.mark.skipif(not os.environ.get("ZEMCTL"), reason="ZEMCTL names no zemctl")
def test_ports_lists_what_zemctl_ports_lists(tmp_path, monkeypatch):
    root = tmp_path / "root"
    fake_adapter(root, "ttyUSB0", "/dev/null", "0403", "6001", "A10K5B2C", "FTDI", "FT232R USB UART", "ftdi_sio", 1, 2)
    fake_adapter(root, "ttyACM0", "/dev/null", "2341", "0043", "75830", "Arduino", "Uno", "cdc_acm", None, 3)
    tool = subprocess.run([os.environ["ZEMCTL"], "--json", "ports"], env=dict(os.environ, ZEMCTL_SYSFS_ROOT=str(root)),
                          capture_output=True, text=True, timeout=60)
    assert tool.returncode == 0, tool.stderr
    keys = ("path", "kind", "vendor_id", "product_id", "serial", "manufacturer", "product", "driver", "by_id")
    # zemctl gives the latency timer as a number with its unit beside it.
    expected = [tuple(p.get(k) for k in keys) + ((p["latency_timer"], p["latency_timer_unit"]) if "latency_timer" in p
                                                 else (None, None),)
                for p in json.loads(tool.stdout)["ports"]]
    monkeypatch.setattr(_ports, "_ROOT", str(root))
    listed = [tuple(getattr(p, k) or None for k in keys) +
              ((p.latency_timer_ms, "ms") if p.latency_timer_ms is not None else (None, None),)
              for p in zemdrv.ports()]
    assert listed == expected and len(listed) == 2


# --- the library and zemsim of the package's own installation -----------------------------


@pytest.mark.parametrize("package, prefix", [
    ("/usr/lib/python3/dist-packages/zemdrv", "/usr"),
    ("/usr/local/lib/python3.11/dist-packages/zemdrv", "/usr/local"),
    ("/home/u/env/lib/python3.12/site-packages/zemdrv", "/home/u/env"),
    ("/opt/z/lib64/python3.11/site-packages/zemdrv", "/opt/z"),
    ("/work/build/python/zemdrv", None),
])
def test_the_prefix_of_the_package(package, prefix):
    assert _library._package_prefix(package) == prefix


def test_the_library_is_looked_for_in_lib_then_the_multiarch_folder():
    folders = _library._library_dirs("/p")
    multiarch = getattr(__import__("sys").implementation, "_multiarch", None)
    assert folders[0] == "/p/lib"
    if multiarch:
        assert folders[1] == f"/p/lib/{multiarch}"
    assert "/p/lib64" in folders


def test_zemsim_is_found_in_the_bin_folder_of_the_installation(tmp_path, monkeypatch):
    real = zemdrv.sim.find_zemsim()
    (tmp_path / "bin").mkdir()
    (tmp_path / "bin" / "zemsim").symlink_to(os.path.abspath(real))
    monkeypatch.delenv("ZEMSIM", raising=False)
    monkeypatch.setenv("PATH", str(tmp_path / "nothing"))
    monkeypatch.setattr(_library, "prefixes", lambda: [str(tmp_path / "other"), str(tmp_path)])
    assert zemdrv.sim.find_zemsim() == str(tmp_path / "bin" / "zemsim")
    with zemdrv.sim.VirtualReader(demo="iso15693") as port:
        with zemdrv.Reader(port) as reader:
            assert len(reader.iso15693_inventory()) == 2
    monkeypatch.setattr(_library, "prefixes", lambda: [str(tmp_path / "other")])
    with pytest.raises(FileNotFoundError, match="zemsim not found"):
        zemdrv.sim.find_zemsim()
