// SPDX-License-Identifier: Apache-2.0
// A driver of the test's own on one scripted device that plays the long-range UHF
// reader: sequence value 7 in every intprotv4 request, 868 MHz, protocol type 4.
#pragma once

#include <string>
#include <vector>

#include "platform/scripted.hpp"
#include "reader_fixture.hpp"

namespace zem::testing_reader {

class LongRangeTest : public ScriptedTest {
 protected:
  LongRangeTest() {
    driver.set_sequence_source([] { return uint8_t{7}; });
    driver.settings.interface_type = 868;
    driver.settings.protocol_type = 4;
  }

  // Every frame written so far, in hex.
  std::vector<std::string> writes() const {
    std::vector<std::string> out;
    for (const auto& w : device.writes()) out.push_back(platform::to_hex(w.bytes));
    return out;
  }
  // The answers to the next writes, in hex; "" stays silent.
  void answers(const std::vector<const char*>& replies) {
    std::vector<platform::Step> steps;
    for (const char* r : replies) steps.push_back(*r ? platform::reply(r) : platform::silence());
    device.script(steps);
  }
};

}  // namespace zem::testing_reader
