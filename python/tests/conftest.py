# SPDX-License-Identifier: Apache-2.0
"""The tests run against the build tree: ZEMDRV_LIBRARY names the library, ZEMSIM the
virtual reader, ZEMCTL the tool, ZEMDRV_PYTHON the folder of the generated package (set
by ctest). The installed package needs none of them (tests/install/python.sh)."""
import os
import sys

package_dir = os.environ.get("ZEMDRV_PYTHON")
if package_dir:
    sys.path.insert(0, package_dir)

import pytest  # noqa: E402

import zemdrv  # noqa: E402


@pytest.fixture
def hf_port():
    with zemdrv.sim.VirtualReader(demo="iso15693") as port:
        yield port


@pytest.fixture
def uhf_port():
    with zemdrv.sim.VirtualReader(demo="epc") as port:
        yield port


@pytest.fixture
def all_port():
    with zemdrv.sim.VirtualReader(demo="all") as port:
        yield port
