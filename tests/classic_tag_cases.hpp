// SPDX-License-Identifier: Apache-2.0
// The case tables of the zemd, zemg, I-CODE1, ICU and PicoTag tests: each row calls one
// export against the scripted device and names the bytes it must write, the device's
// answers, the result and the leading bytes of the output buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/driver.hpp"
#include "core/settings.hpp"
#include "platform/scripted.hpp"
#include "sim/classic_tags.hpp"
#include "sim/reader.hpp"
#include "zemdrv.h"

namespace zem::testing_tags {

// Answers used by every family: done, refused with status 10 or 5, and two frames whose
// CRC is right behind a start byte other than 0x01.
inline constexpr const char* kDone = "01 00 00 EF 63";
inline constexpr const char* kStatus10 = "01 0A 00 9F 9E";
inline constexpr const char* kStatus5 = "01 05 00 57 1D";
inline constexpr const char* kDoneStart81 = "81 00 00 03 6F";
inline constexpr const char* kStatus10Start81 = "81 0A 00 73 92";
// Data written in the cases: 8 and 16 bytes.
inline constexpr uint8_t kEight[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
inline constexpr uint8_t kSixteen[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                         0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

// out is a 32-byte buffer prefilled with 0xEE.
using Call = std::function<uint32_t(int32_t handle, uint8_t* out)>;

struct WireCase {
  const char* name;
  Call call;
  std::vector<std::string> replies;  // one answer per write; "" = silence
  const char* request;               // every byte written, in order ("" = nothing)
  uint32_t result;
  const char* out = "";              // leading bytes of out afterwards ("" = not checked)
  int type = -1;                     // transponder type afterwards (-1 = not checked)
};

// One call against answers that may stop early, and the virtual time it takes: the
// command's own waits plus the COM port's 60 ms read wait where bytes are missing.
struct TimingCase {
  const char* name;
  Call call;
  std::vector<platform::Step> answers;  // one per write; a write beyond them meets silence
  uint32_t result;
  uint32_t elapsed_ms;
};

class ClassicTagTest : public ::testing::Test {
 protected:
  ClassicTagTest() : device(platform.add_device(L"COM2:")) {
    reset_default_driver(&platform);
    handle = platform.attach(device);
  }
  ~ClassicTagTest() override { reset_default_driver(nullptr); }

  void run(const std::vector<WireCase>& cases) {
    for (const WireCase& c : cases) {
      SCOPED_TRACE(c.name);
      device.clear_records();
      drv_set_transponder_type(default_driver(), 1);
      std::vector<platform::Step> steps;
      for (const std::string& r : c.replies) {
        steps.push_back(r.empty() ? platform::silence() : platform::reply(r));
      }
      device.script(steps);
      uint8_t out[32];
      std::memset(out, 0xEE, sizeof out);
      EXPECT_EQ(c.call(handle, out), c.result);
      EXPECT_EQ(platform::to_hex(device.written_bytes()), c.request);
      if (*c.out != '\0') {
        const size_t n = platform::hex(c.out).size();
        EXPECT_EQ(platform::to_hex(out, n), c.out);
      }
      if (c.type >= 0) {
        EXPECT_EQ(drv_get_transponder_type(default_driver()), c.type);
      }
    }
  }

  void run(const std::vector<TimingCase>& cases) {
    for (const TimingCase& c : cases) {
      SCOPED_TRACE(c.name);
      device.script(c.answers);
      uint8_t out[32];
      const uint32_t start = platform.now();
      EXPECT_EQ(c.call(handle, out), c.result);
      EXPECT_EQ(platform.now() - start, c.elapsed_ms);
      uint8_t rest[64];
      uint32_t got = 0;
      while (platform.read(handle, rest, sizeof rest, &got) && got > 0) {
      }
    }
  }

  platform::ScriptedPlatform platform;
  platform::ScriptedDevice& device;
  int32_t handle = -1;
};

// The same exports against the virtual reader, answering in-process on the device.
class ClassicTagSimTest : public ClassicTagTest {
 protected:
  ClassicTagSimTest() { reader.attach(device); }

  static std::string hex_of(const uint8_t* bytes, size_t n) { return platform::to_hex(bytes, n); }

  sim::Reader reader;
};

}  // namespace zem::testing_tags
