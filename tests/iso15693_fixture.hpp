// SPDX-License-Identifier: Apache-2.0
// The fixture of the ISO 15693 and my-d tests against the virtual reader with its
// ISO 15693 commands (the scripted ones use testing_reader::ExportScriptedTest).
#pragma once

#include <gtest/gtest.h>

#include "core/driver.hpp"
#include "sim/iso15693.hpp"
#include "sim/reader.hpp"
#include "tests/reader_fixture.hpp"
#include "zemdrv.h"

namespace zem::iso15693_testing {

// The exports against the virtual reader, with the ISO 15693 commands in its own table.
class SimTest : public testing_reader::SimTest {
 protected:
  SimTest() { sim::install_iso15693_commands(reader); }
  void use_protocol(int32_t protocol) {
    ASSERT_EQ(c_set_protocol_type(protocol), 0u);
    reader.settings().protocol = protocol;
  }
  sim::Iso15693Tag& place(sim::Iso15693Chip chip, uint32_t serial = 0x01020304) {
    return reader.field().place<sim::Iso15693Tag>(chip, serial);
  }
};

}  // namespace zem::iso15693_testing
