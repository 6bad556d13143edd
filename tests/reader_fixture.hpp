// SPDX-License-Identifier: Apache-2.0
// Fixtures of the reader-control, 125 kHz and classic-reply tests: one scripted device
// with a driver of its own, or the process default driver against the virtual reader.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/driver.hpp"
#include "platform/scripted.hpp"
#include "sim/reader.hpp"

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

// The process default driver (the exports) on one scripted device.
class ExportScriptedTest : public ::testing::Test {
 protected:
  ExportScriptedTest() : device(platform.add_device(L"COM2:")) {
    reset_default_driver(&platform);
    handle = platform.attach(device);
  }
  ~ExportScriptedTest() override { reset_default_driver(nullptr); }

  // Every request written, one hex string each.
  std::vector<std::string> writes() const {
    std::vector<std::string> out;
    for (const auto& w : device.writes()) out.push_back(platform::to_hex(w.bytes));
    return out;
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
