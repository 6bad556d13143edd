// SPDX-License-Identifier: Apache-2.0
// The EPC custom and transparent dialogues and the signal strength against the
// scripted device: the exact intprotv4 frames of every step, the sequences' order
// (a close after every successful open, nothing after a failed one), the joining of
// the transponder handle after the command's last valid bit, and each failure's result.
// Frames are written out literally, with their CRC-16/MCRF4XX worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/driver.hpp"
#include "families/uhf/epc_custom.hpp"
#include "platform/scripted.hpp"
#include "long_range_fixture.hpp"

namespace zem {
namespace {

using platform::Bytes;
using platform::hex;
using platform::to_hex;

const Bytes kEpc = hex("E2 80 11 60 60 00 02 04 AA BB CC DD");

// Requests (sequence value 7).
const char* const kCustomOpen = "02 07 00 13 30 D0 FF 01 00 E2 80 11 60 60 00 02 04 AA BB CC DD D7 78";
// Without an identifier the length 07 covers the command byte 30, the four bytes D0 FF 01 00 and
// the two CRC bytes. The last of the four selects the step: 00 opens, 01 closes, 02 sends.
const char* const kCustomOpenAny = "02 07 00 07 30 D0 FF 01 00 BF A6";
const char* const kCustomClose = "02 07 00 07 30 D0 FF 01 01 36 B7";
const char* const kTransparentOpen = "02 07 00 13 30 D2 FF 01 00 E2 80 11 60 60 00 02 04 AA BB CC DD E6 6C";
const char* const kTransparentClose = "02 07 00 07 30 D2 FF 01 01 40 8E";

// Replies.
const char* const kDone = "02 07 00 03 00 49 5B";
const char* const kHandle1234 = "02 07 00 05 00 12 34 34 E7";
const char* const kStatus3 = "02 07 00 03 03 D2 69";
// Status 24 is hexadecimal, so the tables below expect 0x24, not 24.
const char* const kStatus24 = "02 07 00 03 24 6F 3C";

// The expected requests have 07 as their sequence byte, so they can be compared as fixed strings.
// A call returns 0 for success, a reader status unchanged, 63 when no usable exchange comes about,
// and 79 for arguments refused before anything is written.
class EpcCustomTest : public testing_reader::LongRangeTest {
 protected:
  // The fill of 0xEE lets a test see that a call left the output alone: no expected output here
  // has EE as its length byte.
  EpcCustomTest() { std::memset(reply, 0xEE, sizeof reply); }

  uhf::Target epc() const { return {kEpc.data(), static_cast<uint8_t>(kEpc.size())}; }
  // The output is a length byte and that many bytes, so the text covers reply[0] + 1 bytes, for
  // example 02 AA BB. Use it after a success: a buffer still holding the fill would print 0xEF
  // bytes.
  std::string reply_hex() const { return to_hex(reply, reply[0] + 1u); }

  uint8_t reply[300];
};

// ---------------------------------------------------------------------------
// The custom sequence.

TEST_F(EpcCustomTest, CustomSendsHandleThenCommandAndCloses) {
  // The first two data bytes of the send's reply, 12 34, echo the handle and are dropped, which
  // leaves AA BB with the length 4 - 2 = 2.
  answers({kHandle1234, "02 07 00 07 00 12 34 AA BB F2 13", kDone});
  // The command is itself length-prefixed: the 3 counts A1 B2 C3 and does not travel.
  const uint8_t command[] = {3, 0xA1, 0xB2, 0xC3};
  EXPECT_EQ(uhf::custom(driver, handle, epc(), command, reply), 0u);
  // Custom data: length 5, the two handle bytes, the three command bytes.
  EXPECT_EQ(writes(), (std::vector<std::string>{
                          kCustomOpen, "02 07 00 0C 30 D0 FF 01 02 12 34 A1 B2 C3 04 A3", kCustomClose}));
  EXPECT_EQ(reply_hex(), "02 AA BB");
}

// Two data bytes less the two of the handle leave an empty string. That is a success, and the byte
// after the length keeps its fill.
TEST_F(EpcCustomTest, CustomReplyOfTheHandleAloneIsEmpty) {
  answers({kHandle1234, kHandle1234, kDone});
  const uint8_t command[] = {1, 0x55};
  EXPECT_EQ(uhf::custom(driver, handle, {}, command, reply), 0u);
  EXPECT_EQ(writes(), (std::vector<std::string>{kCustomOpenAny, "02 07 00 0A 30 D0 FF 01 02 12 34 55 C9 EB",
                                                kCustomClose}));
  EXPECT_EQ(reply[0], 0);
  EXPECT_EQ(reply[1], 0xEE);
}

// One dialogue: the replies answer the frames in the order they are sent, and an empty string
// stands for no answer. The result of the close does not enter into the expected result.
struct SequenceCase {
  const char* name;
  std::vector<const char*> replies;
  uint32_t result;
  size_t writes;  // frames sent: 1 = the open alone, 3 = open, send, close
};

// The close follows every open the reader accepted, whatever became of the send.
const SequenceCase kCustomSequences[] = {
    {"send status 3", {kHandle1234, kStatus3, kDone}, 3, 3},
    {"send reply of one byte: no handle echo", {kHandle1234, "02 07 00 04 00 12 08 60", kDone}, 63, 3},
    {"send reply without data", {kHandle1234, kDone, kDone}, 63, 3},
    {"send unanswered", {kHandle1234, "", kDone}, 63, 3},
    {"close refused: the send's result stands", {kHandle1234, "02 07 00 06 00 12 34 01 05 7B", kStatus3}, 0, 3},
    {"open status 24", {kStatus24}, 0x24, 1},
    {"open unanswered", {""}, 63, 1},
    {"open reply without data", {kDone}, 63, 1},
    {"open corrupt", {"02 07 00 05 00 12 34 00 00"}, 63, 1},
};

TEST_F(EpcCustomTest, CustomSequenceFailures) {
  const uint8_t command[] = {1, 0x55};
  for (const auto& c : kCustomSequences) {
    SCOPED_TRACE(c.name);
    device.clear_records();
    answers(c.replies);
    EXPECT_EQ(uhf::custom(driver, handle, {}, command, reply), c.result);
    const auto sent = writes();
    ASSERT_EQ(sent.size(), c.writes);
    if (c.writes == 3) {
      EXPECT_EQ(sent[2], kCustomClose);
    }
    drain();
  }
}

// An open reply too short for a handle is no handle; the dialogue the reader opened
// is closed, and nothing is sent to the transponder.
TEST_F(EpcCustomTest, CustomOpenReplyShorterThanAHandle) {
  // One data byte under status 00 means the reader did open a dialogue, so the close must follow.
  // An open reply with no data at all, as in the table above, ends the sequence after the open
  // frame.
  answers({"02 07 00 04 00 12 08 60", kDone});
  const uint8_t command[] = {1, 0x55};
  EXPECT_EQ(uhf::custom(driver, handle, {}, command, reply), 63u);
  EXPECT_EQ(writes(), (std::vector<std::string>{kCustomOpenAny, kCustomClose}));
}

// The send holds 32 data bytes, two of them the handle.
TEST_F(EpcCustomTest, CustomCommandOf30BytesAtMost) {
  // 31 command bytes and the 2 of the handle make 33, one too many. The refusal comes before the
  // open, so no dialogue is left to close; a null command is refused the same way.
  uint8_t command[32] = {31};
  EXPECT_EQ(uhf::custom(driver, handle, {}, command, reply), 79u);
  EXPECT_EQ(uhf::custom(driver, handle, {}, nullptr, reply), 79u);
  EXPECT_TRUE(device.writes().empty());
  command[0] = 30;
  answers({kHandle1234, kHandle1234, kDone});
  EXPECT_EQ(uhf::custom(driver, handle, {}, command, reply), 0u);
  ASSERT_EQ(device.writes().size(), 3u);
  // 02 seq LEN LEN 30 D0 FF 01 02, the 32 data bytes, the CRC.
  EXPECT_EQ(device.writes()[1].bytes.size(), 9u + 32u + 2u);
}

// ---------------------------------------------------------------------------
// The single custom steps.

TEST_F(EpcCustomTest, DirectSteps) {
  // The single steps hand the reader's data over whole: 12 34 E2 comes back with the handle in
  // front, where custom() would drop it. The caller keeps the handle and puts it in front of the
  // command bytes of the send.
  answers({"02 07 00 06 00 12 34 E2 90 AE", kDone, "02 07 00 06 00 12 34 77 B4 6D"});
  EXPECT_EQ(uhf::direct_custom_command(driver, handle, epc(), uhf::kStepOpen, nullptr, reply), 0u);
  EXPECT_EQ(reply_hex(), "03 12 34 E2");
  // Refilled so that the close, whose reply has no data, can be seen to write not even a length
  // byte.
  std::memset(reply, 0xEE, sizeof reply);
  EXPECT_EQ(uhf::direct_custom_command(driver, handle, epc(), uhf::kStepClose, nullptr, reply), 0u);
  EXPECT_EQ(reply[0], 0xEE);
  const uint8_t data[] = {3, 0x12, 0x34, 0x9F};
  EXPECT_EQ(uhf::direct_custom_command(driver, handle, {}, uhf::kStepSend, data, reply), 0u);
  EXPECT_EQ(reply_hex(), "03 12 34 77");
  // The close and the send carry no target identifier.
  EXPECT_EQ(writes(), (std::vector<std::string>{kCustomOpen, kCustomClose,
                                                "02 07 00 0A 30 D0 FF 01 02 12 34 9F 9F 82"}));
}

// Steps 3 and 255, 33 data bytes or a null send are argument errors, 79. A handle of -1 with valid
// arguments gives 63.
TEST_F(EpcCustomTest, DirectStepRefusals) {
  uint8_t data[34] = {33};
  EXPECT_EQ(uhf::direct_custom_command(driver, handle, {}, 3, data, reply), 79u);
  EXPECT_EQ(uhf::direct_custom_command(driver, handle, {}, 255, data, reply), 79u);
  EXPECT_EQ(uhf::direct_custom_command(driver, handle, {}, uhf::kStepSend, data, reply), 79u);
  EXPECT_EQ(uhf::direct_custom_command(driver, handle, {}, uhf::kStepSend, nullptr, reply), 79u);
  EXPECT_EQ(uhf::direct_custom_command(driver, -1, {}, uhf::kStepOpen, nullptr, reply), 63u);
  EXPECT_TRUE(device.writes().empty());
  EXPECT_EQ(reply[0], 0xEE);
}

// A reply with more data than a length-prefixed string holds never overruns the output.
TEST_F(EpcCustomTest, DirectReplyBeyondOneStringIsRefused) {
  // The length 01 2F is 303: the status, 300 data bytes and the CRC. One length byte cannot
  // express 300, and the call gives 63 without touching the output instead of cutting the data.
  answers({"02 07 01 2F 00 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A "
      "5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A "
      "5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A "
      "5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A "
      "5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A "
      "5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A "
      "5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A "
      "5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A "
      "5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A "
      "5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A "
      "5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A "
      "5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A "
      "5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 49 D3"});
  EXPECT_EQ(uhf::direct_custom_command(driver, handle, {}, uhf::kStepOpen, nullptr, reply), 63u);
  EXPECT_EQ(reply[0], 0xEE);
}

// A target that is too long is shortened, not refused. The bytes 00 to 1E go out, and the length
// 26 hex is 38: the command byte, four operation bytes, 31 identifier bytes and the CRC. Both
// kinds of open apply the same cut.
TEST_F(EpcCustomTest, TargetOf40BytesSendsItsFirst31) {
  Bytes target;
  for (int i = 0; i < 40; ++i) target.push_back(static_cast<uint8_t>(i));
  answers({kHandle1234, kHandle1234});
  EXPECT_EQ(uhf::direct_custom_command(driver, handle, {target.data(), 40}, uhf::kStepOpen, nullptr,
                                       reply),
            0u);
  EXPECT_EQ(uhf::transparent_open(driver, handle, {target.data(), 40}, reply), 0u);
  EXPECT_EQ(writes(), (std::vector<std::string>{
                          "02 07 00 26 30 D0 FF 01 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E "
      "0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E EE 93",
                          "02 07 00 26 30 D2 FF 01 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E "
      "0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 9C 89"}));
}

// The reader may take its time up to 300 ms for each half of the reply.
TEST_F(EpcCustomTest, DialogueWaitsUpTo300Ms) {
  device.script({platform::pieces({{250, hex(kHandle1234)}})});
  EXPECT_EQ(uhf::transparent_open(driver, handle, {}, reply), 0u);
  device.script({platform::pieces({{400, hex(kHandle1234)}})});
  EXPECT_EQ(uhf::transparent_open(driver, handle, {}, reply), 63u);
}

// ---------------------------------------------------------------------------
// Transparent steps.

TEST_F(EpcCustomTest, TransparentOpenAndClose) {
  answers({kHandle1234, kDone, kStatus3});
  EXPECT_EQ(uhf::transparent_open(driver, handle, epc(), reply), 0u);
  EXPECT_EQ(reply_hex(), "02 12 34");
  EXPECT_EQ(uhf::transparent_close(driver, handle), 0u);
  EXPECT_EQ(uhf::transparent_close(driver, handle), 3u);
  EXPECT_EQ(writes(), (std::vector<std::string>{kTransparentOpen, kTransparentClose,
                                                kTransparentClose}));
}

struct ExecuteCase {
  const char* name;
  uhf::TransparentCommand command;
  const char* request;  // "" = nothing sent
  uint32_t result;
};

const uint8_t kE000[] = {0xE0, 0x00};
// Ones throughout the last byte, so bits that were not cleared would show in the joined frame:
// with 4 valid bits, FF and the handle 12 34 must give F1 23 40.
const uint8_t kE0FF[] = {0xE0, 0xFF};
const uint8_t kH1234[] = {0x12, 0x34};

// After the step byte 02 come the mode, the reply length in two bytes, the byte count, the bits in
// the last byte and the command. The count includes an appended handle: E0 00 with 4 valid bits is
// 12 bits long, 12 34 follows at once, and E0 01 23 40 goes out with count 4. The bit count stays
// 4, since 12 + 16 = 28 bits.
const ExecuteCase kExecutes[] = {
    {"4 bits in the last byte: the handle follows bit 12",
     {.mode = 1, .reply_length = 0x0021, .bits_in_last = 4, .count = 2, .bytes = kE000,
      .append_handle = true, .transponder_handle = kH1234},
     "02 07 00 10 30 D2 FF 01 02 01 00 21 04 04 E0 01 23 40 D8 12", 0},
    {"unused low bits are cleared before the join",
     {.mode = 1, .reply_length = 0x0021, .bits_in_last = 4, .count = 2, .bytes = kE0FF,
      .append_handle = true, .transponder_handle = kH1234},
     "02 07 00 10 30 D2 FF 01 02 01 00 21 04 04 E0 F1 23 40 EC 9E", 0},
    {"bits 0: the handle bytes follow whole",
     {.mode = 2, .reply_length = 0x1234, .bits_in_last = 0, .count = 2, .bytes = kE000,
      .append_handle = true, .transponder_handle = kH1234},
     "02 07 00 10 30 D2 FF 01 02 02 12 34 04 00 E0 00 12 34 B7 3C", 0},
    {"no handle: the command as given, the reply length's low 16 bits",
     {.mode = 2, .reply_length = 0xABCD0061, .bits_in_last = 2, .count = 2, .bytes = kE0FF,
      .append_handle = false, .transponder_handle = nullptr},
     "02 07 00 0E 30 D2 FF 01 02 02 00 61 02 02 E0 FF 70 AE", 0},
    {"empty command without handle",
     {.mode = 1, .reply_length = 0, .bits_in_last = 0, .count = 0, .bytes = nullptr},
     "02 07 00 0C 30 D2 FF 01 02 01 00 00 00 00 2E 07", 0},
    {"empty command: the handle alone",
     {.mode = 1, .reply_length = 0, .bits_in_last = 0, .count = 0, .bytes = nullptr,
      .append_handle = true, .transponder_handle = kH1234},
     "02 07 00 0E 30 D2 FF 01 02 01 00 00 02 00 12 34 36 2E", 0},
    {"empty command with a bit count", 
     {.mode = 1, .bits_in_last = 3, .count = 0, .bytes = nullptr, .append_handle = true,
      .transponder_handle = kH1234},
     "", 79},
    {"null command bytes", {.mode = 1, .count = 2, .bytes = nullptr}, "", 79},
    {"null handle to append",
     {.mode = 1, .count = 2, .bytes = kE000, .append_handle = true, .transponder_handle = nullptr},
     "", 79},
    {"9 bits in the last byte",
     {.mode = 1, .bits_in_last = 9, .count = 2, .bytes = kE000, .append_handle = true,
      .transponder_handle = kH1234},
     "", 79},
};

// The same reply is scripted for each row, the refused ones too, where no frame goes out to fetch
// it. An accepted execute hands the reply's data over whole.
TEST_F(EpcCustomTest, TransparentExecuteRequests) {
  for (const auto& c : kExecutes) {
    SCOPED_TRACE(c.name);
    device.clear_records();
    answers({"02 07 00 05 00 C0 DE EB C3"});
    std::memset(reply, 0xEE, sizeof reply);
    EXPECT_EQ(uhf::transparent_execute(driver, handle, c.command, reply), c.result);
    std::vector<std::string> expected;
    if (*c.request) expected.push_back(c.request);
    EXPECT_EQ(writes(), expected);
    if (c.result == 0) {
      EXPECT_EQ(reply_hex(), "02 C0 DE");
    }
    drain();
  }
}

// The operation data hold at most 245 bytes in one frame: 6 before the command bytes.
TEST_F(EpcCustomTest, TransparentExecuteTooLongForAFrame) {
  // 240 + 6 = 246 is one byte over the limit, and 255 is the largest count that fits the type.
  uint8_t bytes[255] = {};
  for (uint8_t count : {240, 255}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(uhf::transparent_execute(driver, handle, {.count = count, .bytes = bytes}, reply), 63u);
  }
  // The appended handle counts too: 6 + 238 + 2 = 246. The result is 63 here, while the malformed
  // arguments in the table above give 79.
  EXPECT_EQ(uhf::transparent_execute(driver, handle,
                                     {.count = 238, .bytes = bytes, .append_handle = true,
                                      .transponder_handle = kH1234},
                                     reply),
            63u);
  EXPECT_TRUE(device.writes().empty());
  // 239 bytes alone, or 237 with the handle, fill the 245 exactly. Ten more bytes make a frame of
  // 255: the start byte, the sequence, two length bytes, 30 D2 FF 01 and the CRC.
  answers({"02 07 00 04 00 01 12 42", "02 07 00 04 00 01 12 42"});
  EXPECT_EQ(uhf::transparent_execute(driver, handle, {.count = 239, .bytes = bytes}, reply), 0u);
  EXPECT_EQ(uhf::transparent_execute(driver, handle,
                                     {.count = 237, .bytes = bytes, .append_handle = true,
                                      .transponder_handle = kH1234},
                                     reply),
            0u);
  ASSERT_EQ(device.writes().size(), 2u);
  EXPECT_EQ(device.writes()[0].bytes.size(), 255u);
  EXPECT_EQ(device.writes()[1].bytes.size(), 255u);
}

// An execute has to bring at least one data byte, so status 00 without data is 63, the same as
// silence. None of the three replies leads to a write to the output.
TEST_F(EpcCustomTest, TransparentExecuteReplies) {
  answers({kDone, kStatus3, ""});
  const uhf::TransparentCommand command{.count = 2, .bytes = kE000};
  EXPECT_EQ(uhf::transparent_execute(driver, handle, command, reply), 63u);
  EXPECT_EQ(uhf::transparent_execute(driver, handle, command, reply), 3u);
  EXPECT_EQ(uhf::transparent_execute(driver, handle, command, reply), 63u);
  EXPECT_EQ(reply[0], 0xEE);
}

// ---------------------------------------------------------------------------
// The join of the handle, against a join of bit strings.

// The command's valid bits, then the 16 handle bits, packed from the most significant
// bit on and padded with zero bits.
Bytes joined_by_bits(const Bytes& command, uint8_t bits_in_last, uint16_t h) {
  // Text of 0 and 1 keeps this join independent of the shifts in the tested function. E0 with 3
  // valid bits and the handle 12 34 becomes 111 0001001000110100, padded to 24 bits: E2 46 80.
  std::string bits;
  for (size_t i = 0; i < command.size(); ++i) {
    // Just the last byte may be partial, and a bit count of 0 means that all 8 of its bits count,
    // not none.
    const int valid = i + 1 == command.size() && bits_in_last != 0 ? bits_in_last : 8;
    for (int k = 0; k < valid; ++k) bits += (command[i] >> (7 - k)) & 1 ? '1' : '0';
  }
  for (int k = 15; k >= 0; --k) bits += (h >> k) & 1 ? '1' : '0';
  while (bits.size() % 8 != 0) bits += '0';
  Bytes out(bits.size() / 8, 0);
  // Bit i lands in byte i / 8, counted from the top bit: bit 18 is the mask 20 hex in byte 2.
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') out[i / 8] = static_cast<uint8_t>(out[i / 8] | 0x80 >> (i % 8));
  return out;
}

TEST(EpcHandleJoin, EveryBitCountMatchesTheBitStringJoin) {
  const Bytes commands[] = {hex("E0"), hex("E0 01 40"), hex("FF FF"), hex("A5 5A C3")};
  const uint16_t handles[] = {0x1234, 0xFFFF, 0x8001, 0x0000};
  for (const Bytes& command : commands) {
    for (uint16_t h : handles) {
      for (uint8_t b = 0; b <= 7; ++b) {
        SCOPED_TRACE(to_hex(command) + " handle " + std::to_string(h) + " bits " + std::to_string(b));
        // The join works in place and needs two bytes of room behind the command: at most 3 + 2 =
        // 5 of these 8.
        uint8_t bytes[8] = {};
        std::memcpy(bytes, command.data(), command.size());
        const uint8_t hb[2] = {static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h)};
        const size_t n = uhf::join_handle(bytes, command.size(), b, hb);
        // The size grows by two whatever the bit count: one byte with 3 valid bits makes 19 bits,
        // which still take 3 bytes.
        ASSERT_EQ(n, command.size() + 2);
        EXPECT_EQ(to_hex(bytes, n), to_hex(joined_by_bits(command, b, h)));
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The transparent sequence.

const uint8_t k18Bits[] = {0xE0, 0x01, 0x40};

// Of the last byte 40 hex the top two bits, 01, are valid. The handle fills on from there and
// gives 01000100 10001101 00000000, that is 44 8D 00. The reply length 97 goes out as 61 hex and
// the flag 1 as mode 02. The three reply bytes all come back, as no handle echo is dropped here.
TEST_F(EpcCustomTest, CustomExtOpensExecutesWithTheHandleAndCloses) {
  answers({kHandle1234, "02 07 00 06 00 00 64 5A 89 74", kDone});
  EXPECT_EQ(uhf::custom_ext(driver, handle, epc(), 3, k18Bits, 2, 97, 1, reply), 0u);
  // 18 command bits, then the handle 0001 0010 0011 0100 from bit 18 on.
  EXPECT_EQ(writes(), (std::vector<std::string>{
                          kTransparentOpen, "02 07 00 11 30 D2 FF 01 02 02 00 61 05 02 E0 01 44 8D 00 EA B1",
                          kTransparentClose}));
  EXPECT_EQ(reply_hex(), "03 00 64 5A");
}

// The flag does not travel as it is: 0 gives mode 01, and 1, 5 and 255 all give mode 02.
TEST_F(EpcCustomTest, CustomExtModeFlag) {
  for (uint8_t flag : {0, 1, 5, 255}) {
    SCOPED_TRACE(int{flag});
    device.clear_records();
    answers({kHandle1234, "02 07 00 04 00 01 12 42", kDone});
    EXPECT_EQ(uhf::custom_ext(driver, handle, {}, 2, kE000, 0, 0x21, flag, reply), 0u);
    ASSERT_EQ(device.writes().size(), 3u);
    EXPECT_EQ(writes()[1], flag == 0 ? "02 07 00 10 30 D2 FF 01 02 01 00 21 04 00 E0 00 12 34 CD FF"
                                     : "02 07 00 10 30 D2 FF 01 02 02 00 21 04 00 E0 00 12 34 CA 29");
  }
}

// The result is the execute's when the open succeeded, and the open's otherwise. One data byte is
// enough for an execute, as the row with the refused close shows, whereas a custom send needs the
// two bytes of the handle echo.
const SequenceCase kExtSequences[] = {
    {"execute status 3", {kHandle1234, kStatus3, kDone}, 3, 3},
    {"execute reply without data", {kHandle1234, kDone, kDone}, 63, 3},
    {"execute unanswered", {kHandle1234, "", kDone}, 63, 3},
    {"close refused", {kHandle1234, "02 07 00 04 00 01 12 42", kStatus3}, 0, 3},
    {"open status 24", {kStatus24}, 0x24, 1},
    {"open reply without data", {kDone}, 63, 1},
};

TEST_F(EpcCustomTest, CustomExtSequenceFailures) {
  for (const auto& c : kExtSequences) {
    SCOPED_TRACE(c.name);
    device.clear_records();
    answers(c.replies);
    std::memset(reply, 0xEE, sizeof reply);
    EXPECT_EQ(uhf::custom_ext(driver, handle, {}, 2, kE000, 0, 0, 1, reply), c.result);
    const auto sent = writes();
    ASSERT_EQ(sent.size(), c.writes);
    if (c.writes == 3) {
      EXPECT_EQ(sent[2], kTransparentClose);
    }
    // The handle received by the open must not show up in the caller's output when a later step
    // fails.
    if (c.result != 0) {
      EXPECT_EQ(reply[0], 0xEE);
    }
    drain();
  }
}

TEST_F(EpcCustomTest, CustomExtOpenReplyShorterThanAHandle) {
  answers({"02 07 00 04 00 12 08 60", kDone});
  EXPECT_EQ(uhf::custom_ext(driver, handle, {}, 2, kE000, 0, 0, 1, reply), 63u);
  EXPECT_EQ(writes(), (std::vector<std::string>{"02 07 00 07 30 D2 FF 01 00 C9 9F", kTransparentClose}));
}

// ---------------------------------------------------------------------------
// Signal strength.

TEST_F(EpcCustomTest, LastRssi) {
  // The first of the two data bytes, B4, is handed out and the second is not. A reply without data
  // is 63, since there is no value to give.
  answers({"02 07 00 05 00 B4 01 35 7A", kDone, kStatus3});
  uint8_t rssi = 0;
  EXPECT_EQ(uhf::get_last_rssi(driver, handle, &rssi), 0u);
  EXPECT_EQ(rssi, 0xB4);
  rssi = 0xEE;
  EXPECT_EQ(uhf::get_last_rssi(driver, handle, &rssi), 63u);
  EXPECT_EQ(uhf::get_last_rssi(driver, handle, &rssi), 3u);
  EXPECT_EQ(rssi, 0xEE);
  const std::string request = "02 07 00 08 F0 30 FF 01 02 00 0B 4B";
  EXPECT_EQ(writes(), (std::vector<std::string>{request, request, request}));
}

// Whatever the protocol type: the dialogues always speak the long-range reader's frame.
TEST_F(EpcCustomTest, DialoguesIgnoreTheProtocolType) {
  // A call that switched the setting to 4 for its own use would have to put it back, hence the
  // last check.
  driver.settings.protocol_type = 3;
  answers({kHandle1234});
  EXPECT_EQ(uhf::transparent_open(driver, handle, epc(), reply), 0u);
  EXPECT_EQ(writes(), std::vector<std::string>{kTransparentOpen});
  EXPECT_EQ(driver.settings.protocol_type, 3);
}

// The other arguments are valid, so 63 comes from the handle alone. The two sequences stop at
// their open, and no close goes out.
TEST_F(EpcCustomTest, NoHandle) {
  const uint8_t command[] = {1, 0x55};
  uint8_t rssi = 0;
  EXPECT_EQ(uhf::custom(driver, -1, {}, command, reply), 63u);
  EXPECT_EQ(uhf::transparent_open(driver, -1, {}, reply), 63u);
  EXPECT_EQ(uhf::transparent_close(driver, -1), 63u);
  EXPECT_EQ(uhf::transparent_execute(driver, -1, {.count = 2, .bytes = kE000}, reply), 63u);
  EXPECT_EQ(uhf::custom_ext(driver, -1, {}, 2, kE000, 0, 0, 1, reply), 63u);
  EXPECT_EQ(uhf::get_last_rssi(driver, -1, &rssi), 63u);
  EXPECT_TRUE(device.writes().empty());
}

}  // namespace
}  // namespace zem
