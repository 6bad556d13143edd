// SPDX-License-Identifier: Apache-2.0
// The exchange engine against the scripted device: byte-exact requests and replies
// for every frame protocol, the waits on the virtual clock, and each failure's result.
// Expected frames are written out literally (checksums computed by hand from the
// CRC-16/MCRF4XX definition, check value 0x6F91).
#include <gtest/gtest.h>

#include <vector>

#include "core/driver.hpp"
#include "core/exchange.hpp"
#include "core/link.hpp"
#include "core/settings.hpp"
#include "platform/scripted.hpp"

namespace zem {
namespace {

using platform::hex;
using platform::to_hex;

class ExchangeTest : public ::testing::Test {
 protected:
  ExchangeTest() : device(platform.add_device(L"COM2:")), driver(platform) {
    handle = platform.attach(device);
    driver.set_sequence_source([] { return uint8_t{7}; });
  }

  std::string written() const { return to_hex(device.written_bytes()); }

  platform::ScriptedPlatform platform;
  platform::ScriptedDevice& device;
  Driver driver;
  int32_t handle = -1;
};

struct FrameCase {
  const char* name;
  int32_t protocol;
  const char* reply;     // "" = silence
  uint32_t result;
  const char* request;   // what the driver writes
  const char* data;      // what copy_data gives (length byte first); "" = not checked
};

const FrameCase kFrameCases[] = {
    {"classic", 3, "01 00 03 11 22 33 44 E5", 0, "01 55 01 AA 4C B6", "03 11 22 33"},
    {"classic status", 3, "01 0A 00 9F 9E", 10, "01 55 01 AA 4C B6", ""},
    {"classic bad crc", 3, "01 00 03 11 22 33 44 E6", 63, "01 55 01 AA 4C B6", ""},
    {"classic wrong start", 3, "02 00 00 EF 63", 63, "01 55 01 AA 4C B6", ""},
    {"sum", 2, "01 00 02 11 22 36", 0, "01 55 01 AA 01", "02 11 22"},
    {"sum bad", 2, "01 00 02 11 22 37", 63, "01 55 01 AA 01", ""},
    {"len", 4098, "06 55 00 11 22 3E 08", 0, "04 55 AA FD 4D", "02 11 22"},
    {"len status 5 is no transponder", 4098, "04 55 05 A0 B0", 36, "04 55 AA FD 4D", ""},
    {"len status 4 passes", 4098, "04 55 04 B1 39", 4, "04 55 AA FD 4D", ""},
    {"intprotv4", 4, "02 07 00 05 00 11 22 EB B8", 0, "02 07 00 04 55 AA 84 F4", "02 11 22"},
    {"intprotv4 wrong sequence", 4, "02 08 00 05 00 11 22 62 85", 63, "02 07 00 04 55 AA 84 F4", ""},
    {"intprotv4 truncated", 4, "02 07 00 05 00 11", 63, "02 07 00 04 55 AA 84 F4", ""},
    {"tunnel inner status ignored", 4100, "02 07 00 0A 00 06 55 03 11 22 D1 6C BB 4E", 0,
     "02 07 00 0B 70 D0 FF 01 04 55 AA FD 4D D0 8A", "02 11 22"},
    {"silence", 3, "", 63, "01 55 01 AA 4C B6", ""},
};

TEST_F(ExchangeTest, FrameExchangeTable) {
  for (const FrameCase& c : kFrameCases) {
    SCOPED_TRACE(c.name);
    device.clear_records();
    device.script({*c.reply ? platform::reply(c.reply) : platform::silence()});
    FrameCommand command{.command = 0x55, .protocol = c.protocol};
    const uint8_t b[] = {1, 0xAA};
    ExchangeFrame frame;
    EXPECT_EQ(frame_exchange(driver, handle, command, nullptr, b, nullptr, frame), c.result);
    EXPECT_EQ(written(), c.request);
    if (*c.data) {
      uint8_t out[256] = {};
      frame.copy_data(out);
      EXPECT_EQ(to_hex(out, out[0] + 1u), c.data);
    }
  }
}

// A classic reply without data is its own 5-byte header: the exchange ends with the
// first read, without a second read or its wait.
TEST_F(ExchangeTest, ClassicReplyWithoutDataCompletesInTheFirstRead) {
  device.script({platform::reply("01 00 00 EF 63")});
  const uint8_t b[] = {1, 0xAA};
  ExchangeFrame frame;
  const uint32_t start = platform.now();
  EXPECT_EQ(frame_exchange(driver, handle, FrameCommand{.command = 0x55, .protocol = 3}, nullptr, b,
                           nullptr, frame),
            0u);
  EXPECT_EQ(platform.now(), start);
  EXPECT_EQ(device.bytes_read(), 5u);
  EXPECT_EQ(frame.reply_length, 5u);
  uint8_t out[256] = {0xEE};
  frame.copy_data(out);
  EXPECT_EQ(out[0], 0);
}

TEST_F(ExchangeTest, CurrentProtocolComesFromTheSetting) {
  ASSERT_EQ(set_protocol_type(driver, kProtocolLen), 0u);
  device.clear_records();
  device.script({platform::reply("04 55 05 A0 B0")});
  ExchangeFrame frame;
  const uint8_t b[] = {1, 0xAA};
  EXPECT_EQ(frame_exchange(driver, handle, FrameCommand{.command = 0x55}, nullptr, b, nullptr, frame),
            36u);
  EXPECT_EQ(written(), "04 55 AA FD 4D");
}

TEST_F(ExchangeTest, DataAGoesOnlyIntoIntprotFrames) {
  const uint8_t a[] = {1, 0x01};
  const uint8_t b[] = {1, 0xAA};
  ExchangeFrame frame;
  device.script({platform::silence(), platform::silence()});
  frame_exchange(driver, handle, FrameCommand{.command = 0x55, .protocol = 3}, a, b, nullptr, frame);
  EXPECT_EQ(written(), "01 55 01 AA 4C B6");
  device.clear_records();
  frame_exchange(driver, handle, FrameCommand{.command = 0x55, .protocol = 4}, a, b, nullptr, frame);
  EXPECT_EQ(device.written_bytes().size(), 9u);
  EXPECT_EQ(to_hex(device.written_bytes()).substr(0, 20), "02 07 00 05 55 01 AA");
}

TEST_F(ExchangeTest, RequestThatCannotBeEncodedWritesNothing) {
  std::vector<uint8_t> b(253, 0x33);
  b[0] = 252;  // 252 data bytes: one more than a protocol-2 frame holds
  ExchangeFrame frame;
  EXPECT_EQ(frame_exchange(driver, handle, FrameCommand{.command = 0x55, .protocol = 2}, nullptr,
                           b.data(), nullptr, frame),
            kNotSupported);
  EXPECT_TRUE(device.writes().empty());
  b[0] = 251;  // 251 fit: a 255-byte frame
  device.script({platform::silence()});
  frame_exchange(driver, handle, FrameCommand{.command = 0x55, .protocol = 2}, nullptr, b.data(),
                 nullptr, frame);
  EXPECT_EQ(device.written_bytes().size(), 255u);
}

TEST_F(ExchangeTest, NoHandleGives63WithoutTraffic) {
  ExchangeFrame frame;
  const uint8_t b[] = {0};
  EXPECT_EQ(frame_exchange(driver, -1, FrameCommand{.command = 0x55}, nullptr, b, nullptr, frame),
            kFailure);
  ClassicReply reply;
  EXPECT_EQ(classic_exchange(driver, -1, ClassicCommand{.command = 0x17}, nullptr, 0, &reply), kFailure);
  EXPECT_TRUE(device.writes().empty());
}

// The rest of a reply may come as late as the read's own wait (60 ms on a COM port)
// plus the remainder wait; a later rest fails. Both waiting strategies keep the limit.
TEST_F(ExchangeTest, RemainderWaitLimit) {
  for (WaitStrategy strategy : {WaitStrategy::wake_on_arrival, WaitStrategy::poll_5ms}) {
    driver.link.wait = strategy;
    for (uint32_t delay : {150u, 175u}) {
      SCOPED_TRACE(delay);
      device.script({platform::pieces({{0, hex("02 07 00 05 00 11 22")}, {delay, hex("EB B8")}})});
      ExchangeFrame frame;
      const uint8_t b[] = {1, 0xAA};
      uint32_t start = platform.now();
      uint32_t result = frame_exchange(
          driver, handle, FrameCommand{.command = 0x55, .protocol = 4}, nullptr, b, nullptr, frame);
      EXPECT_EQ(result, delay == 150 ? 0u : kFailure);
      if (strategy == WaitStrategy::wake_on_arrival && delay == 150) {
        EXPECT_EQ(platform.now() - start, 150u);  // woke when the rest arrived
      }
      platform.advance(1000);
    }
  }
}

TEST_F(ExchangeTest, LongReplyIsBoundedByTheReplyBuffer) {
  // The header announces 0x1000 bytes; only what fits the 1024-byte buffer is read
  // and the frame fails its check.
  std::vector<uint8_t> reply = hex("02 07 10 00 00");
  reply.resize(1100, 0x5A);
  device.script({platform::pieces({{0, reply}})});
  ExchangeFrame frame;
  const uint8_t b[] = {0};
  EXPECT_EQ(frame_exchange(driver, handle, FrameCommand{.command = 0x55, .protocol = 4}, nullptr, b,
                           nullptr, frame),
            kFailure);
  EXPECT_LE(frame.reply_length, kReplyCapacity);
}

TEST(ExchangeFrameTest, OperationsPerProtocol) {
  platform::ScriptedPlatform platform;
  Driver driver(platform);
  ExchangeFrame f;
  f.protocol = 4;
  EXPECT_EQ(f.status(), kFailure);       // not valid
  EXPECT_EQ(f.data_length(), kFailure);
  uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  f.copy_data(out, sizeof out);
  EXPECT_EQ(out[0], 0xEE);  // nothing written when not valid
  const struct {
    int32_t protocol;
    uint32_t header;
  } sizes[] = {{2, 4}, {3, 5}, {4, 7}, {4098, 4}, {4100, 7}, {4097, 3}};
  for (auto s : sizes) {
    f.protocol = s.protocol;
    EXPECT_EQ(f.header_size(), s.header) << s.protocol;
  }
  // An intprotv4 reply with 300 data bytes: the full length is kept, the copy's
  // length byte carries its low 8 bits and the copy stops at the caller's capacity.
  std::vector<uint8_t> r = hex("02 07 01 2F 00");
  for (int i = 0; i < 300; ++i) r.push_back(static_cast<uint8_t>(i));
  r.push_back(0);
  r.push_back(0);
  f.protocol = 4;
  f.store_reply(r.data(), static_cast<uint32_t>(r.size()));
  EXPECT_EQ(f.data_length(), 300u);
  EXPECT_EQ(f.data_received(), 300u);
  uint8_t copy[256] = {};
  f.copy_data(copy, sizeof copy);
  EXPECT_EQ(copy[0], 300 & 0xFF);
  EXPECT_EQ(copy[255], 254);
  // A count above 1024 stores nothing.
  ExchangeFrame g;
  std::vector<uint8_t> big(1025, 0);
  g.store_reply(big.data(), 1025);
  EXPECT_FALSE(g.valid);
}

struct ClassicCase {
  const char* name;
  ClassicCommand command;
  const char* stale;  // bytes waiting before the exchange
  const char* reply;
  uint32_t result;
  const char* frame;  // the reply as the engine holds it
};

const ClassicCase kClassicCases[] = {
    {"fixed five", {.command = 0x17, .wait_ms = 10}, "", "01 00 00 EF 63", 0, "01 00 00 EF 63"},
    {"header then rest", {.command = 0x17, .shape = ReplyShape::header_then}, "",
     "01 00 03 11 22 33 44 E5", 0, "01 00 03 11 22 33 44 E5"},
    {"status before rest",
     {.command = 0x17, .shape = ReplyShape::header_then, .status = StatusCheck::before_rest}, "",
     "01 0A 05 00 00", 10, "01 0A 05 00 00"},
    {"status after crc", {.command = 0x17}, "", "01 0A 00 9F 9E", 10, "01 0A 00 9F 9E"},
    {"length must equal",
     {.command = 0x17, .shape = ReplyShape::header_then, .length_must_equal = 4}, "",
     "01 00 03 11 22 33 44 E5", 63, "01 00 03 11 22 33 44 E5"},
    {"short reply", {.command = 0x17, .reply_size = 8}, "", "01 00 03 11 22", 63, ""},
    {"flush drops stale bytes", {.command = 0x17}, "FF FF", "01 00 00 EF 63", 0, "01 00 00 EF 63"},
    {"no flush reads stale bytes", {.command = 0x17, .flush = false}, "FF FF", "01 00 00 EF 63", 63,
     ""},
};

TEST_F(ExchangeTest, ClassicExchangeTable) {
  for (const ClassicCase& c : kClassicCases) {
    SCOPED_TRACE(c.name);
    link_flush_input(driver, handle);
    device.clear_records();
    if (*c.stale) device.deliver(hex(c.stale));
    device.script({platform::reply(c.reply)});
    ClassicReply reply;
    EXPECT_EQ(classic_exchange(driver, handle, c.command, nullptr, 0, &reply), c.result);
    EXPECT_EQ(written(), "01 17 00 76 BB");
    if (*c.frame) {
      EXPECT_EQ(to_hex(reply.frame, reply.size), c.frame);
    }
  }
}

TEST_F(ExchangeTest, ClassicRequestData) {
  device.script({platform::reply("01 00 00 EF 63")});
  const uint8_t data[] = {0xAA};
  EXPECT_EQ(classic_exchange(driver, handle, ClassicCommand{.command = 0x55}, data, 1, nullptr), 0u);
  EXPECT_EQ(written(), "01 55 01 AA 4C B6");
  std::vector<uint8_t> big(251, 0);
  device.clear_records();
  EXPECT_EQ(classic_exchange(driver, handle, ClassicCommand{.command = 0x55}, big.data(), 251, nullptr),
            kNotSupported);
  EXPECT_TRUE(device.writes().empty());
}

TEST_F(ExchangeTest, ClassicWriteFailureResultIsTheCommands) {
  device.refuse_write = true;
  EXPECT_EQ(classic_exchange(driver, handle, ClassicCommand{.command = 0x7B}, nullptr, 0, nullptr),
            kFailure);
  EXPECT_EQ(classic_exchange(driver, handle,
                             ClassicCommand{.command = 0x7B, .write_failure = kNoPort}, nullptr, 0,
                             nullptr),
            kNoPort);
}

// On a sequenced port the request carries the link sequence byte and the reply comes
// after its echo, with the link flag set in the start byte.
TEST_F(ExchangeTest, SequencedPortEchoesTheLinkSequence) {
  driver.link.port_type = kPortSequenced;
  ASSERT_EQ(set_protocol_type(driver, kProtocolClassic), 0u);
  device.clear_records();
  device.script({platform::reply("01 41 00 00 EF 63"), platform::reply("01 41 00 00 EF 63")});
  EXPECT_EQ(classic_exchange(driver, handle, ClassicCommand{.command = 0x17}, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(written(), "01 17 00 76 BB 01");
  // The second request carries 02; an echo of 01 is refused.
  device.clear_records();
  EXPECT_EQ(classic_exchange(driver, handle, ClassicCommand{.command = 0x17}, nullptr, 0, nullptr),
            kFailure);
  EXPECT_EQ(written(), "01 17 00 76 BB 02");
}

}  // namespace
}  // namespace zem
