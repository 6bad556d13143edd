# SPDX-License-Identifier: Apache-2.0
"""The serial devices of the machine, as ``zemctl ports`` lists them: on Linux the
/dev/ttyUSB*, ttyACM*, rfcomm*, ttyAMA*, ttymxc* nodes and the ttyS* ones that have a
UART, with what sysfs tells of them (USB ids and names, driver, latency timer) and
their stable name in /dev/serial/by-id; and ports named by what they are
("usb:VID:PID[:SERIAL]")."""
from __future__ import annotations

import os
from dataclasses import dataclass, replace
from typing import Callable, Optional

# What stands for / (tests put a fake sys/ and dev/ here).
_ROOT = ""
_KINDS = (("ttyUSB", "usb"), ("ttyACM", "usb-acm"), ("rfcomm", "bluetooth"), ("ttyAMA", "serial"),
          ("ttymxc", "serial"))
_TIOCGSERIAL = 0x541E
_PORT_UNKNOWN = 0


@dataclass(frozen=True)
class Port:
    """A serial device. ``kind``: usb, usb-acm, serial, bluetooth, or given (a path passed
    to ports()); the USB fields are "" for other devices; ``latency_timer_ms``: the USB
    adapter's latency timer, None when it has none. ``exists``: the device node is there.
    With ports(probe=True): ``probe`` is "reader" when a reader answered (its identifier
    in ``reader_id``), else why not."""

    path: str
    kind: str
    by_id: str = ""
    vendor_id: str = ""
    product_id: str = ""
    serial: str = ""
    manufacturer: str = ""
    product: str = ""
    driver: str = ""
    latency_timer_ms: Optional[int] = None
    exists: bool = True
    probe: str = ""
    reader_id: Optional[int] = None


def _attribute(path: str) -> str:
    """The first line of a sysfs attribute; "" when missing."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.readline().rstrip("\r\n ")
    except OSError:
        return ""


def _has_uart(path: str) -> bool:
    """Most ttyS nodes are placeholders without a UART: the driver says so."""
    import fcntl  # (POSIX only: imported where it is used)

    try:
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    except OSError:
        return False
    try:
        info = bytearray(128)  # struct serial_struct (72 bytes); its first int is the UART type
        fcntl.ioctl(fd, _TIOCGSERIAL, info)
        return int.from_bytes(info[:4], "little", signed=True) != _PORT_UNKNOWN
    except OSError:
        return False
    finally:
        os.close(fd)


def _kind(name: str, path: str) -> str:
    for prefix, kind in _KINDS:
        if name.startswith(prefix):
            return kind
    if name.startswith("ttyS") and len(name) > 4 and _has_uart(path):
        return "serial"
    return ""


def _device(root: str, name: str, kind: str) -> Port:
    fields: dict[str, object] = {}
    sys_dir = os.path.realpath(os.path.join(root, "sys"))
    tty_device = os.path.join(root, "sys", "class", "tty", name, "device")
    if os.path.exists(tty_device) and os.path.isdir(sys_dir):
        port = os.path.realpath(tty_device)
        driver = os.path.join(port, "driver")
        if os.path.exists(driver):
            fields["driver"] = os.path.basename(os.path.realpath(driver))
        latency = _attribute(os.path.join(port, "latency_timer"))
        if latency.isdigit() and len(latency) < 6:
            fields["latency_timer_ms"] = int(latency)
        # Up from the port (a USB serial port, or the interface of an ACM device) to the
        # USB device that carries the ids, never above sys/.
        folder = port
        for _level in range(4):
            if not folder.startswith(sys_dir + os.sep):
                break
            if _attribute(os.path.join(folder, "idVendor")):
                for key, attribute in (("vendor_id", "idVendor"), ("product_id", "idProduct"), ("serial", "serial"),
                                       ("manufacturer", "manufacturer"), ("product", "product")):
                    fields[key] = _attribute(os.path.join(folder, attribute))
                break
            folder = os.path.dirname(folder)
    # udev's links lead to the node by name ("../../ttyUSB0").
    by_id = os.path.join(root, "dev", "serial", "by-id")
    try:
        links = sorted(os.listdir(by_id))
    except OSError:
        links = []
    for link in links:
        try:
            target = os.readlink(os.path.join(by_id, link))
        except OSError:
            continue
        if os.path.basename(target) == name:
            fields["by_id"] = os.path.join(by_id, link)
            break
    return Port(os.path.join(root, "dev", name), kind, **fields)  # type: ignore[arg-type]


def serial_devices(root: str = "") -> list[Port]:
    """The machine's serial devices, sorted by name (``root``: what stands for /)."""
    base = root or os.sep
    try:
        names = sorted(os.listdir(os.path.join(base, "dev")))
    except OSError:
        return []
    found = []
    for name in names:
        kind = _kind(name, os.path.join(base, "dev", name))
        if kind:
            found.append(_device(base, name, kind))
    return found


def _hex_id(text: str) -> int:
    """Up to four hex digits as a number; -1 when not."""
    if not 0 < len(text) <= 4 or any(c not in "0123456789abcdefABCDEF" for c in text):
        return -1
    return int(text, 16)


def resolve(name: str) -> str:
    """The device a port name stands for: "usb:VID:PID[:SERIAL]" is the USB serial adapter
    with those ids (and serial number), by its stable name where it has one; any other
    name stands as it is. Raises ValueError when no device, or more than one, matches."""
    if not name.startswith("usb:"):
        return name
    parts = name[4:].split(":", 2)  # the serial number may hold colons itself
    vid = _hex_id(parts[0]) if len(parts) >= 2 else -1
    pid = _hex_id(parts[1]) if len(parts) >= 2 else -1
    if vid < 0 or pid < 0:
        raise ValueError(f'a USB port name is usb:VID:PID or usb:VID:PID:SERIAL (ids in hex), not "{name}"')
    serial = parts[2] if len(parts) == 3 else ""
    found = [d for d in serial_devices(_ROOT)
             if _hex_id(d.vendor_id) == vid and _hex_id(d.product_id) == pid and (not serial or d.serial == serial)]
    if not found:
        raise ValueError(f"no serial device is {name} (zemdrv.ports() lists them)")
    if len(found) > 1:
        listed = ", ".join(f"{d.path} (serial {d.serial})" for d in found)
        raise ValueError(f"{len(found)} serial devices are {name}: {listed}; name one with usb:VID:PID:SERIAL")
    return found[0].by_id or found[0].path


def ports(paths: tuple[str, ...], probe: Optional[Callable[[str], tuple[str, Optional[int]]]]) -> list[Port]:
    """The machine's serial devices and the paths given; ``probe(path)`` gives what the
    probe found and the reader's identifier."""
    found = serial_devices(_ROOT)
    known = {p.path for p in found} | {p.by_id for p in found if p.by_id}
    found += [Port(p, "given") for p in dict.fromkeys(paths) if p not in known]
    out = []
    for p in found:
        if not os.path.exists(p.path):
            out.append(replace(p, exists=False, probe="no such device" if probe else ""))
        elif probe is not None:
            text, reader_id = probe(p.path)
            out.append(replace(p, probe=text, reader_id=reader_id))
        else:
            out.append(p)
    return out
