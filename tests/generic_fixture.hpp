// SPDX-License-Identifier: Apache-2.0
// The fixture of the generic identification and memory tests: the exports on the
// process default driver against the virtual reader in-process, with the port handle
// stored as a host's c_initialize would store it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/driver.hpp"
#include "core/settings.hpp"
#include "platform/scripted.hpp"
#include "sim/reader.hpp"
#include "tests/reader_fixture.hpp"
#include "zemdrv.h"

namespace zem::generic_testing {

class GenericSimTest : public testing_reader::SimTest {
 protected:
  GenericSimTest() { c_set_handle(handle); }

  // Band and protocol type on both sides of the line.
  void use(int32_t interface_type, int32_t protocol) {
    ASSERT_EQ(c_set_interface_type(interface_type), 0u);
    ASSERT_EQ(c_set_protocol_type(protocol), 0u);
    reader.settings().protocol = protocol;
  }

  // c_identify's identifier as hex ("" on failure), its result in *result.
  std::string identify(uint32_t* result = nullptr) {
    uint8_t id[66] = {};
    const uint32_t r = c_identify(id);
    if (result != nullptr) *result = r;
    return r == 0 ? platform::to_hex(id, id[0] + 1u) : std::string();
  }

  // The current transponder type as stored (not the ISO 14443A sub-type).
  uint32_t type() { return drv_get_transponder_type(default_driver()); }

  // The requests the reader handled since the last call, as "kind:command" in hex.
  std::vector<uint16_t> commands() {
    std::vector<uint16_t> out;
    for (const auto& h : reader.handled()) out.push_back(h.request.command);
    reader.clear_handled();
    return out;
  }
};

}  // namespace zem::generic_testing
