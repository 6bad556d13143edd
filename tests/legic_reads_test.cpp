// SPDX-License-Identifier: Apache-2.0
// The LEGIC reads by the reader (classic commands 0x71 and 0x77) against the scripted
// device: the exact requests (CRC-16/MCRF4XX worked out by hand, low byte first), the
// reply checks, and the segment found from the 8-byte reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/reader_fixture.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using testing_reader::ExportScriptedTest;
using testing_reader::WireExpectation;
using platform::to_hex;

using LegicReadsTest = ExportScriptedTest;

// Start byte 01, command 71, data length 00, then the two CRC bytes.
constexpr const char* kUidRequest = "01 71 00 F3 8A";
// Two data bytes carry the address, low byte first: 0C 00 is 12. The constants below differ only
// in address and CRC.
constexpr const char* kRead12 = "01 77 02 0C 00 B0 2A";
constexpr const char* kRead4 = "01 77 02 04 00 70 E4";
constexpr const char* kRead22 = "01 77 02 16 00 51 42";
constexpr const char* kRead27 = "01 77 02 1B 00 29 F2";
constexpr const char* kRead35 = "01 77 02 23 00 4B 8A";
// The read at 12 must begin with 11; the case whose reply begins with 12 stops there with 79.
constexpr const char* kMarker = "01 00 08 11 01 02 03 04 05 06 07 C6 E1";
// The first byte at address 4 is the mask, here 5A, which is XORed over the length byte and the
// data.
constexpr const char* kMask5A = "01 00 08 5A 00 00 00 00 00 00 00 2A C2";
// Masked data 10..17, then 18 19 and zeros.
constexpr const char* kData1 = "01 00 08 4A 4B 48 49 4E 4F 4C 4D 7A 19";
// 42 XOR 5A is 18 and 43 XOR 5A is 19; each 5A unmasks to zero.
constexpr const char* kData2 = "01 00 08 42 43 5A 5A 5A 5A 5A 5A 5A A1";

// The reply's six bytes split up: the first four go out behind a length byte 04, the last becomes
// the kind, and the fifth is dropped. Printing six bytes shows that the one after the UID keeps
// its EE fill.
uint32_t read_uid(int32_t h, std::string* out) {
  uint8_t kind = 0xEE;
  uint8_t uid[33];
  std::memset(uid, 0xEE, sizeof uid);
  const uint32_t r = legic_c_read_uid(h, &kind, uid);
  *out = to_hex(uid, 6) + " kind " + to_hex(&kind, 1);
  return r;
}

// The buffer has one byte more than the length byte and eight data bytes, so a write past the end
// of the block would show.
uint32_t read_block_0102(int32_t h, std::string* out) {
  uint8_t data[10];
  std::memset(data, 0xEE, sizeof data);
  const uint32_t r = legic_c_read_block_8(h, 0x0102, data);
  *out = to_hex(data, sizeof data);
  return r;
}

// Mode is a template parameter so that each instantiation has the same signature as the other
// calls in the table.
template <uint32_t Mode>
uint32_t read_segment(int32_t h, std::string* out) {
  uint8_t kind = 0xEE;
  uint8_t data[13];
  std::memset(data, 0xEE, sizeof data);
  const uint32_t r = legic_c_read_segment(h, Mode, &kind, data);
  *out = to_hex(data, sizeof data) + " kind " + to_hex(&kind, 1);
  return r;
}

struct Case {
  const char* name;
  testing_reader::Call call;
  // In order: the scripted replies, the result, the requests expected on the wire, and the output
  // text.
  WireExpectation e;
};

// The reader's own status comes back as the result (05 gives 5), a damaged, short or absent reply
// gives 63, and an unusable segment or mode gives 79. The segment length is the byte at 22 XOR the
// mask, less 5: 57 XOR 5A is 13, so 8 bytes; 5F gives 5, so none. Mode 255 leaves the data masked
// but still unmasks the length.
const Case kCases[] = {
    {"uid", read_uid,
     {{"01 00 06 4C 47 00 01 00 07 90 B7"}, 0, {kUidRequest}, "04 4C 47 00 01 EE kind 07"}},
    {"uid refused", read_uid, {{"01 05 00 57 1D"}, 5, {kUidRequest}, "EE EE EE EE EE EE kind EE"}},
    {"uid bad crc", read_uid,
     {{"01 00 06 4C 47 00 01 00 07 90 B8"}, 63, {kUidRequest}, "EE EE EE EE EE EE kind EE"}},
    {"uid wrong start", read_uid,
     {{"02 00 06 4C 47 00 01 00 07 90 B7"}, 63, {kUidRequest}, "EE EE EE EE EE EE kind EE"}},
    {"uid silence", read_uid, {{""}, 63, {kUidRequest}, "EE EE EE EE EE EE kind EE"}},
    // The address goes low byte first.
    {"block", read_block_0102,
     {{"01 00 08 A0 A1 A2 A3 A4 A5 A6 A7 94 6E"}, 0, {"01 77 02 02 01 29 A1"},
      "08 A0 A1 A2 A3 A4 A5 A6 A7 EE"}},
    {"block of 7 bytes", read_block_0102,
     {{"01 00 07 A0 A1 A2 A3 A4 A5 A6 A8 4B"}, 63, {"01 77 02 02 01 29 A1"},
      "EE EE EE EE EE EE EE EE EE EE"}},
    {"block refused", read_block_0102,
     {{"01 05 00 57 1D"}, 5, {"01 77 02 02 01 29 A1"}, "EE EE EE EE EE EE EE EE EE EE"}},
    // Mask 5A, length byte 57: 8 bytes in one read at 27.
    {"segment of 8", read_segment<0>,
     {{kMarker, kMask5A, "01 00 08 57 00 00 00 00 00 00 00 F7 78", kData1},
      0,
      {kRead12, kRead4, kRead22, kRead27},
      "08 10 11 12 13 14 15 16 17 EE EE EE EE kind FF"}},
    {"segment of 8 as stored", read_segment<255>,
     {{kMarker, kMask5A, "01 00 08 57 00 00 00 00 00 00 00 F7 78", kData1},
      0,
      {kRead12, kRead4, kRead22, kRead27},
      "08 4A 4B 48 49 4E 4F 4C 4D EE EE EE EE kind FF"}},
    // Length byte 55: 10 bytes, read at 27 and 35.
    {"segment of 10", read_segment<0>,
     {{kMarker, kMask5A, "01 00 08 55 00 00 00 00 00 00 00 98 73", kData1, kData2},
      0,
      {kRead12, kRead4, kRead22, kRead27, kRead35},
      "0A 10 11 12 13 14 15 16 17 18 19 EE EE kind FF"}},
    {"segment of length 0", read_segment<0>,
     {{kMarker, kMask5A, "01 00 08 5F 00 00 00 00 00 00 00 4B 55"},
      79,
      {kRead12, kRead4, kRead22},
      "EE EE EE EE EE EE EE EE EE EE EE EE EE kind EE"}},
    {"segment without marker", read_segment<0>,
     {{"01 00 08 12 01 02 03 04 05 06 07 16 6B"}, 79, {kRead12}, ""}},
    {"segment read refused", read_segment<0>, {{kMarker, "01 05 00 57 1D"}, 5, {kRead12, kRead4}, ""}},
    {"segment mode 7", read_segment<7>, {{}, 79, {}, "EE EE EE EE EE EE EE EE EE EE EE EE EE kind EE"}},
};

// The cases share one device, so bytes left unread by a rejected reply are drained before they can
// be taken for the next case's answer.
TEST_F(LegicReadsTest, ByteExactCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    run(3, c.call, c.e);
    uint8_t drain[64];
    uint32_t got = 0;
    while (platform.read(handle, drain, sizeof drain, &got) && got > 0) {
    }
  }
}

TEST_F(LegicReadsTest, EachReadFollowsA15msPause) {
  ASSERT_EQ(c_set_protocol_type(3), 0u);
  device.clear_records();
  device.script({platform::reply("01 00 06 4C 47 00 01 00 07 90 B7")});
  // Taken after the protocol is set, so only the read itself is timed.
  const uint32_t start = platform.now();
  uint8_t kind = 0, uid[33] = {};
  ASSERT_EQ(legic_c_read_uid(handle, &kind, uid), 0u);
  EXPECT_EQ(platform.now() - start, 15u);
  EXPECT_EQ(drv_get_transponder_type(default_driver()), 244u);
}

// 63 is also the result of a silent reader, so the empty write list is what proves that nothing
// was sent.
TEST_F(LegicReadsTest, NoHandleGives63WithoutTraffic) {
  uint8_t kind = 0, out[256] = {};
  EXPECT_EQ(legic_c_read_uid(-1, &kind, out), 63u);
  EXPECT_EQ(legic_c_read_block_8(-1, 0, out), 63u);
  EXPECT_EQ(legic_c_read_segment(-1, 0, &kind, out), 63u);
  EXPECT_TRUE(device.writes().empty());
}

}  // namespace
}  // namespace zem
