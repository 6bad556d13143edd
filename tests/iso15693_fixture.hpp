// SPDX-License-Identifier: Apache-2.0
// Fixtures of the ISO 15693 and my-d tests: the exports on the process default driver
// against a scripted device (a table of byte-exact cases), or against the virtual
// reader with its ISO 15693 commands.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/driver.hpp"
#include "platform/scripted.hpp"
#include "sim/iso15693.hpp"
#include "sim/reader.hpp"
#include "tests/reader_fixture.hpp"
#include "zemdrv.h"

namespace zem::iso15693_testing {

// Runs one export on the handle; it describes its outputs as hex text.
using Call = uint32_t (*)(int32_t handle, std::string* out);

// One byte-exact case: the device's answers (one step per write; "" silence, "... @190"
// 190 ms late), the result, every write in order, and the outputs ("" = not checked).
struct WireExpectation {
  std::vector<std::string> replies;
  uint32_t result;
  std::vector<std::string> requests;
  const char* out;
};

class ScriptedTest : public ::testing::Test {
 protected:
  ScriptedTest() : device(platform.add_device(L"COM2:")) {
    reset_default_driver(&platform);
    default_driver().set_sequence_source([] { return uint8_t{7}; });
    handle = platform.attach(device);
  }
  ~ScriptedTest() override { reset_default_driver(nullptr); }

  static platform::Step step(const std::string& text) {
    if (text.empty()) return platform::silence();
    size_t at = text.find('@');
    if (at == std::string::npos) return platform::reply(text);
    return platform::reply(text.substr(0, at),
                           static_cast<uint32_t>(std::stoul(text.substr(at + 1))));
  }

  // Scripts the answers, runs the call under the protocol type and checks the writes,
  // the result and the outputs.
  void run(int32_t protocol, Call call, const WireExpectation& e) {
    ASSERT_EQ(c_set_protocol_type(protocol), 0u);
    device.clear_records();
    std::vector<platform::Step> steps;
    for (const std::string& r : e.replies) steps.push_back(step(r));
    device.script(steps);
    std::string out;
    EXPECT_EQ(call(handle, &out), e.result);
    std::vector<std::string> written;
    for (const auto& w : device.writes()) written.push_back(platform::to_hex(w.bytes));
    EXPECT_EQ(written, e.requests);
    if (*e.out) {
      EXPECT_EQ(out, e.out);
    }
  }

  platform::ScriptedPlatform platform;
  platform::ScriptedDevice& device;
  int32_t handle = -1;
};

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
