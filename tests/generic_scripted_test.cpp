// SPDX-License-Identifier: Apache-2.0
// Exchanges of the generic operations that no family owns, against the scripted device:
// the reader's temperature in its two ranges (0xED) and the reader identification of
// protocol type 2 (0x99). Frames are written out literally (CRC-16/MCRF4XX low byte
// first; the protocol-2 sum of all bytes before it).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/reader_fixture.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using testing_reader::ExportScriptedTest;
using testing_reader::WireExpectation;
using platform::to_hex;

class GenericScriptedTest : public ExportScriptedTest {
 protected:
  GenericScriptedTest() { c_set_handle(handle); }
};

uint32_t temperature(int32_t, std::string* out) {
  double t = 0;
  uint8_t data[256] = {};
  const uint32_t r = c_get_temperature(&t, data);
  char text[64];
  std::snprintf(text, sizeof text, "%.4f %s", t, to_hex(data, 2).c_str());
  *out = text;
  return r;
}

uint32_t reader_id(int32_t, std::string* out) {
  uint32_t id = 0;
  uint8_t data[256] = {};
  const uint32_t r = c_read_reader_id(&id, data);
  *out = std::to_string(id) + " " + to_hex(data, data[0] + 1u);
  return r;
}

constexpr const char* kLowRange = "01 ED 03 02 01 00 64 D2";
constexpr const char* kHighRange = "01 ED 03 03 01 01 31 99";

TEST_F(GenericScriptedTest, ReaderTemperature) {
  ASSERT_EQ(c_set_system_mask(0x001), 0u);
  // 800 in the low range: 800 x 0.169 - 98.1 = 37.1, at most 60: done.
  run(3, temperature, {{"01 00 02 20 03 DC 9F"}, 0, {kLowRange}, "37.1000 20 03"});
  // 1000 is 70.9: the high range is measured, 300 there: ((300 x 0.2929 + 300) x 4 - 744) / 11.9.
  run(3, temperature,
      {{"01 00 02 E8 03 B6 9B", "01 00 02 2C 01 6E 15"}, 0, {kLowRange, kHighRange}, "67.8555 2C 01"});
  // A refusal in the low range is returned as it is (and retried until the timeout).
  ASSERT_EQ(c_set_timeout(1), 0u);
  run(3, temperature, {{"01 05 00 57 1D@2"}, 5, {kLowRange}, ""});
  run(3, temperature, {{"01 00 02 20 03 DC 90@2"}, 63, {kLowRange}, "0.0000 00 00"});
}

TEST_F(GenericScriptedTest, ReaderIdentificationOfProtocolType2) {
  run(2, reader_id, {{"01 00 08 34 12 00 00 00 00 00 40 8F"}, 0, {"01 99 00 9A"}, "4660 08 34 12 00 00 00 00 00 40"});
  run(2, reader_id, {{"01 07 00 08"}, 7, {"01 99 00 9A"}, ""});
  run(2, reader_id, {{"01 00 00 01"}, 63, {"01 99 00 9A"}, ""});
}

}  // namespace
}  // namespace zem
