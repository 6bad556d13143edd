# SPDX-License-Identifier: Apache-2.0
"""zemdrv.dump against the virtual reader: the file zemctl reads, every refusal of a
broken file, the blocks restore must not or cannot write, a failure half-way, Ctrl-C."""
import json
import os
import signal
import subprocess
import threading

import pytest

import zemdrv
from zemdrv.dump import DumpFileError, Interrupted, RestoreError

SCHEMA = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "schemas", "dump-file.json")
FIRST = "E00401101A2B3C4D"  # the ISO 15693 demo transponders, most significant byte first
SECOND = "E005000000C0FFEE"


def zemctl():
    return os.path.join(os.path.dirname(zemdrv.sim.find_zemsim()), "zemctl")


def edited(image, number, **members):
    out = json.loads(json.dumps(image))
    for b in out["blocks"]:
        if b["block"] == number:
            b.update(members)
    return out


@pytest.fixture
def ntag_port():
    with zemdrv.sim.VirtualReader(demo="iso14443a") as port:
        yield port


def test_the_file_is_zemctls_and_zemctl_restores_it(hf_port, tmp_path):
    path = tmp_path / "tag.json"
    with zemdrv.Reader(hf_port, band=zemdrv.BAND_HF) as reader:
        image = reader.dump(str(path), uid=SECOND)
    assert image["format"] == "zemctl-dump" and image["version"] == 2
    assert image["tool"] == f"zemdrv {zemdrv.__version__} (Python)"
    assert image["family"] == "iso15693" and image["id"] == SECOND and image["type_name"]
    assert image["block_count"] == 28 == len(image["blocks"])
    assert image["blocks"][1] == {"block": 1, "address": 4, "data": "00000000", "locked": False}
    assert json.loads(path.read_text()) == image
    assert '\n    {"block":1,"address":4,"data":"00000000","locked":false},\n' in path.read_text()
    jsonschema = pytest.importorskip("jsonschema")
    with open(SCHEMA, encoding="utf-8") as f:
        jsonschema.validate(image, json.load(f))

    # zemctl writes the Python dump back to its transponder (the second of two), and
    # Python reads what zemctl dumps.
    path.write_text(json.dumps(edited(image, 2, data="11223344")))
    done = subprocess.run([zemctl(), "--port", hf_port, "restore", str(path), "--verify"], capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "written: block 2\nverified: yes\n" in done.stdout
    other = tmp_path / "zemctl.json"
    done = subprocess.run([zemctl(), "--port", hf_port, "dump", "--out", str(other), "--uid", FIRST],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    with zemdrv.Reader(hf_port, band=zemdrv.BAND_HF) as reader:
        assert reader.dump(uid=SECOND)["blocks"][2]["data"] == "11223344"
        assert reader.dump(uid=FIRST)["blocks"][2]["data"] == "00000000"
        assert reader.restore(str(other)) == {"written": [], "bytes_written": 0, "verified": True}
        with pytest.raises(ValueError):
            reader.dump(family="mifare")
        assert reader.dump(uid=bytes.fromhex(SECOND)[::-1])["id"] == SECOND  # as the library reports it
        with pytest.raises(ValueError):
            reader.dump(uid="E004")
        with pytest.raises(ValueError):
            reader.dump(uid="0102030405060708")


def test_a_broken_file_is_refused_before_any_traffic(hf_port, tmp_path):
    path = tmp_path / "good.json"
    with zemdrv.Reader(hf_port, band=zemdrv.BAND_HF) as reader:
        image = reader.dump(str(path))
    text = path.read_text()
    fewer = json.loads(text)
    del fewer["blocks"][5]
    twice = edited(image, 5, block=4, address=16)
    cases = [
        (text[:600], "the JSON ends early, after 600 bytes"),
        (text[: text.rfind("}")], "the JSON ends early"),
        (json.dumps(fewer), '"blocks" holds 27 blocks, "block_count" says 28'),
        (json.dumps(twice), "block 4 is listed twice"),
        (json.dumps(edited(image, 3, address=4)), 'block 3 of "blocks" (block 3) has the address 4, not 12'),
        (json.dumps(edited(image, 3, data="00GG0000")), 'block 3 of "blocks": "data" is not bytes in hex'),
        (json.dumps(edited(image, 3, lokced=True)), 'block 3 of "blocks" has an unknown member "lokced"'),
        (json.dumps(dict(image, version=3)), "format version 3: this zemdrv reads versions 1 and 2"),
        (json.dumps(dict(image, date="3.1.27")), '"date" is not an ISO 8601 time'),
    ]
    # A reader that is not open: any request would raise LinkError instead.
    closed = zemdrv.Reader(hf_port, band=zemdrv.BAND_HF, connect=False)
    bad = tmp_path / "bad.json"
    for content, message in cases:
        bad.write_text(content)
        with pytest.raises(DumpFileError) as e:
            closed.restore(str(bad))
        assert message in str(e.value), content[:80]
    with pytest.raises(DumpFileError, match="family 'hf14a' contradicts the dump, of an ISO 15693"):
        zemdrv.dump.restore(closed, image, family="hf14a")


def test_restore_of_an_ntag_never_calls_a_partial_restore_success(ntag_port):
    with zemdrv.Reader(ntag_port, band=zemdrv.BAND_HF) as reader:
        image = reader.dump()
        assert image["blocks"][4] == {"block": 4, "address": 0, "data": "0317D101"}
        assert reader.read(8, 4, reader.identify()) == bytes.fromhex(image["blocks"][6]["data"])

        with pytest.raises(RestoreError) as e:
            reader.restore(edited(edited(image, 0, data="00000000"), 6, data="CAFEBABE"), verify=False)
        assert e.value.differs == [("page 0", "header: UID, never written")]
        assert e.value.written == ["page 6"]
        with pytest.raises(RestoreError) as e:  # page 6 goes back, page 0 stays
            reader.restore(edited(image, 0, data="00000000"), force=True)
        assert str(e.value) == "restore: verify: 1 of 40 blocks differ from the dump: page 0"
        assert e.value.written == ["page 6"]

        lock_bytes = edited(image, 2, data="5E480100")
        with pytest.raises(RestoreError) as e:
            reader.restore(lock_bytes)
        assert e.value.differs[0] == ("page 2", "one-way: lock bytes: writing it cannot be undone (force=True "
                                                "writes it)")
        assert reader.restore(lock_bytes, force=True)["written"] == ["page 2"]

        with pytest.raises(RestoreError) as e:
            reader.restore(edited(reader.dump(), 3, data="E1100000"), force=True)
        assert e.value.written == []
        assert "page 3" in e.value.differs[0][0] and "cannot be cleared" in e.value.differs[0][1]


def test_restore_of_iso15693_skips_locked_blocks_and_locks_only_with_force(hf_port):
    with zemdrv.Reader(hf_port, band=zemdrv.BAND_HF) as reader:
        image = reader.dump()
        assert reader.call("iso15693_lock_block", reader.handle, 5) == 0
        wanted = edited(edited(image, 5, data="01020304"), 3, data="DEADBEEF", locked=True)
        with pytest.raises(RestoreError) as e:
            reader.restore(wanted)
        assert e.value.written == ["block 3"]
        assert e.value.differs == [
            ("block 3", "one-way: locking cannot be undone (force=True locks it)"),
            ("block 5", "locked: the block is locked on the transponder and holds other bytes"),
        ]
        with pytest.raises(RestoreError) as e:
            reader.restore(wanted, force=True)
        assert [b for b, _ in e.value.differs] == ["block 5"]
        assert reader.dump()["blocks"][3] == {"block": 3, "address": 12, "data": "DEADBEEF", "locked": True}


def test_restore_refuses_another_family_naming_both(hf_port, ntag_port):
    with zemdrv.Reader(hf_port, band=zemdrv.BAND_HF) as reader:
        image = reader.dump()
    with zemdrv.Reader(ntag_port, band=zemdrv.BAND_HF) as reader:
        with pytest.raises(RestoreError) as e:
            reader.restore(image)
    assert "the dump is of an ISO 15693 transponder (iso15693, " in str(e.value)
    assert "the transponder in the field is an ISO 14443A transponder (hf14a, NTAG213); nothing was written" in \
        str(e.value)


def test_a_failed_write_says_what_was_written():
    # A dump and the restore's own reading take 31 requests each; the reader goes away
    # after the second write.
    with zemdrv.sim.VirtualReader(demo="iso15693", options=["--hang-up-after", "65"]) as port:
        with zemdrv.Reader(port, band=zemdrv.BAND_HF) as reader:
            wanted = reader.dump()
            for n in (3, 4, 5, 6):
                wanted = edited(wanted, n, data="DEADBEEF")
            with pytest.raises(zemdrv.LinkError) as e:
                reader.restore(wanted)
    assert e.value.written == ["block 3", "block 4"]
    assert e.value.failed_block == "block 5"


def test_ctrl_c_stops_a_dump_between_blocks_and_leaves_no_file(tmp_path):
    path = tmp_path / "tag.json"
    path.write_text("what was there before\n")
    with zemdrv.sim.VirtualReader(demo="iso15693", options=["--turnaround-ms", "40"]) as port:
        with zemdrv.Reader(port, band=zemdrv.BAND_HF) as reader:
            timer = threading.Timer(0.4, os.kill, (os.getpid(), signal.SIGINT))
            timer.start()
            try:
                with pytest.raises(Interrupted) as e:
                    reader.dump(str(path))
            finally:
                timer.cancel()
    assert 0 < e.value.done < e.value.total == 28
    assert str(e.value) == f"interrupted after {e.value.done} of 28 blocks (reading)"
    assert path.read_text() == "what was there before\n"
    assert os.listdir(tmp_path) == ["tag.json"]
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler


def test_ctrl_c_stops_a_restore_before_it_writes(tmp_path):
    with zemdrv.sim.VirtualReader(demo="iso15693", options=["--turnaround-ms", "40"]) as port:
        with zemdrv.Reader(port, band=zemdrv.BAND_HF) as reader:
            image = edited(reader.dump(), 3, data="DEADBEEF")
            timer = threading.Timer(0.4, os.kill, (os.getpid(), signal.SIGINT))
            timer.start()
            try:
                with pytest.raises(Interrupted) as e:
                    reader.restore(image)
            finally:
                timer.cancel()
            assert reader.dump()["blocks"][3]["data"] == "00000000"
    assert e.value.written == []
    assert str(e.value).endswith(" of 28 blocks (reading); nothing was written")
