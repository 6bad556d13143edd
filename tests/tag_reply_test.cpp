// SPDX-License-Identifier: Apache-2.0
// The classic reply helpers against the scripted device: the request bytes, the data
// handed to the caller, and the replies that must not reach the caller's buffer.
// Frames are written out literally (CRC-16/MCRF4XX, low byte first).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/driver.hpp"
#include "core/exchange.hpp"
#include "families/classic/tag_reply.hpp"
#include "platform/scripted.hpp"
#include "tests/reader_fixture.hpp"

namespace zem {
namespace {

using platform::to_hex;

using TagReplyTest = testing_reader::ScriptedTest;

// A block read that answers 01 status n data CRC, its length learnt from the header.
constexpr ClassicCommand kReadBlock{.command = 0x82,
                                    .wait_ms = 50,
                                    .shape = ReplyShape::header_then,
                                    .reply_size = 5,
                                    .rest_size = -1,
                                    .status = StatusCheck::before_rest};

// One scripted reply with the result code and the caller's buffer that it must lead to.
struct DataCase {
  const char* name;
  const char* reply;  // "" = silence
  size_t count;
  uint32_t result;
  const char* out;  // the caller's buffer afterwards (4 bytes, prefilled with EE)
};

// Only the first reply may reach the buffer. The second is as long as its own count of 3 demands
// (3 + 3 + 2 = 8 bytes) and fails because 4 were expected. A reader status is passed on as the
// result, 0x0A as 10, while the other failures give 63. "rest never comes" sends exactly the 5
// bytes of the first read and then nothing.
const DataCase kDataCases[] = {
    {"four bytes", "01 00 04 11 22 33 44 39 30", 4, 0, "11 22 33 44"},
    {"length byte not the expected count", "01 00 03 11 22 33 44 E5", 4, 63, "EE EE EE EE"},
    {"reader status", "01 0A 00 9F 9E", 4, 10, "EE EE EE EE"},
    {"bad crc", "01 00 04 11 22 33 44 39 31", 4, 63, "EE EE EE EE"},
    {"rest never comes", "01 00 04 11 22", 4, 63, "EE EE EE EE"},
    {"silence", "", 4, 63, "EE EE EE EE"},
};

TEST_F(TagReplyTest, ExchangeDataTable) {
  for (const DataCase& c : kDataCases) {
    SCOPED_TRACE(c.name);
    // Drops the earlier cases' writes, so that written() shows this request alone.
    device.clear_records();
    device.script({*c.reply ? platform::reply(c.reply) : platform::silence()});
    uint8_t out[4];
    // The fill value EE appears in none of the replies, so any byte written to the buffer shows.
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(tag::exchange_data(driver, handle, kReadBlock, {0x05}, out, c.count), c.result);
    EXPECT_EQ(written(), "01 82 01 05 BB E8");
    EXPECT_EQ(to_hex(out, sizeof out), c.out);
  }
}

// The string form puts the count in front of the data, so the caller needs count + 1 bytes. The
// fourth byte stays EE, which shows that nothing is written past them.
TEST_F(TagReplyTest, ExchangeStringPrefixesTheCount) {
  device.script({platform::reply("01 00 02 11 22 2D 00")});
  uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(tag::exchange_string(driver, handle, kReadBlock, {0x05}, out, 2), 0u);
  EXPECT_EQ(to_hex(out, sizeof out), "02 11 22 EE");
}

// Not even the count byte may be written when the reader reports a status.
TEST_F(TagReplyTest, ExchangeStringLeavesTheBufferOnFailure) {
  device.script({platform::reply("01 0A 00 9F 9E")});
  uint8_t out[3] = {0xEE, 0xEE, 0xEE};
  EXPECT_EQ(tag::exchange_string(driver, handle, kReadBlock, {0x05}, out, 2), 10u);
  EXPECT_EQ(to_hex(out, sizeof out), "EE EE EE");
}

// These calls are refused before anything is sent. A count of 256 no longer fits the reply's one
// length byte and has its own code, 79.
TEST_F(TagReplyTest, NullOutputsAndHugeCountsSendNothing) {
  EXPECT_EQ(tag::exchange_data(driver, handle, kReadBlock, {0x05}, nullptr, 4), 63u);
  EXPECT_EQ(tag::exchange_string(driver, handle, kReadBlock, {0x05}, nullptr, 4), 63u);
  uint8_t out[8] = {};
  EXPECT_EQ(tag::exchange_data(driver, handle, kReadBlock, {0x05}, out, 256), 79u);
  EXPECT_TRUE(device.writes().empty());
}

TEST_F(TagReplyTest, ExchangeStatus) {
  constexpr ClassicCommand kWrite{.command = 0x81, .wait_ms = 30};
  // The replies are used up in order, one for each exchange. The third differs from the first only
  // in its last CRC byte, so it fails with 63 although its status is 0.
  device.script({platform::reply("01 00 00 EF 63"), platform::reply("01 0A 00 9F 9E"),
                 platform::reply("01 00 00 EF 64")});
  EXPECT_EQ(tag::exchange_status(driver, handle, kWrite, {0x05, 0x03}), 0u);
  EXPECT_EQ(tag::exchange_status(driver, handle, kWrite, {0x05, 0x06}), 10u);
  EXPECT_EQ(tag::exchange_status(driver, handle, kWrite, {0x05, 0x06}), 63u);
  EXPECT_EQ(written(),
            "01 81 02 05 03 82 F3 01 81 02 05 06 2F A4 01 81 02 05 06 2F A4");
  // A handle that was never opened gives the same code as a failed exchange.
  EXPECT_EQ(tag::exchange_status(driver, -1, kWrite, {0x05}), 63u);
}

// Fills the request exactly to the limit, which is still allowed, and then adds one byte more.
// That byte is not stored; too_long() records the overflow, and the bytes already there stay
// intact.
TEST_F(TagReplyTest, RequestAppendStopsAtTheFrameLimit) {
  tag::Request request{0x01, 0x02};
  uint8_t more[kClassicMaxData] = {};
  request.add(more, kClassicMaxData - 2);
  EXPECT_EQ(request.size(), kClassicMaxData);
  EXPECT_FALSE(request.too_long());
  request.add(more, 1);
  EXPECT_EQ(request.size(), kClassicMaxData);
  EXPECT_TRUE(request.too_long());
  EXPECT_EQ(request.raw()[1], 0x02);
}

}  // namespace
}  // namespace zem
