// SPDX-License-Identifier: Apache-2.0
// Fixtures of the tests on one scripted device or the virtual reader: a driver of the
// test's own on a scripted device, the exports (the process default driver) on a
// scripted device with a table of byte-exact cases, or the exports against the virtual
// reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/driver.hpp"
#include "platform/scripted.hpp"
#include "sim/reader.hpp"
#include "zemdrv.h"

namespace zem::testing_reader {

// A driver of the test's own on one scripted device.
class ScriptedTest : public ::testing::Test {
 protected:
  ScriptedTest() : device(platform.add_device(L"COM2:")), driver(platform) {
    handle = platform.attach(device);
  }

  std::string written() const { return platform::to_hex(device.written_bytes()); }
  // Takes whatever a failed reply left waiting, so that it does not reach the next case.
  void drain() {
    uint8_t bytes[64];
    uint32_t got = 0;
    while (platform.read(handle, bytes, sizeof bytes, &got) && got > 0) {
    }
  }

  platform::ScriptedPlatform platform;
  platform::ScriptedDevice& device;
  Driver driver;
  int32_t handle = -1;
};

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

// The process default driver (the exports) on one scripted device. intprotv4 frames
// carry the sequence value 7.
class ExportScriptedTest : public ::testing::Test {
 protected:
  ExportScriptedTest() : device(platform.add_device(L"COM2:")) {
    reset_default_driver(&platform);
    default_driver().set_sequence_source([] { return uint8_t{7}; });
    handle = platform.attach(device);
  }
  ~ExportScriptedTest() override { reset_default_driver(nullptr); }

  // Every request written, one hex string each.
  std::vector<std::string> writes() const {
    std::vector<std::string> out;
    for (const auto& w : device.writes()) out.push_back(platform::to_hex(w.bytes));
    return out;
  }

  // One answer of the device: "" silence, "hex" at once, "hex @190" 190 ms late.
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
    EXPECT_EQ(writes(), e.requests);
    if (*e.out) {
      EXPECT_EQ(out, e.out);
    }
  }

  platform::ScriptedPlatform platform;
  platform::ScriptedDevice& device;
  int32_t handle = -1;
};

// The process default driver (the exports) against the virtual reader in-process.
class SimTest : public ::testing::Test {
 protected:
  SimTest() : device(platform.add_device(L"COM2:")) {
    reset_default_driver(&platform);
    handle = platform.attach(device);
    reader.attach(device);
  }
  ~SimTest() override {
    reader.detach();
    reset_default_driver(nullptr);
  }

  platform::ScriptedPlatform platform;
  platform::ScriptedDevice& device;
  sim::Reader reader;
  int32_t handle = -1;
};

}  // namespace zem::testing_reader
