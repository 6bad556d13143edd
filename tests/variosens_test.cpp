// SPDX-License-Identifier: Apache-2.0
// variosens labels against the scripted device: the ISO 15693 requests handed to the
// pass-through, byte-exact under protocol types 3 and 4098; the kept state block and
// its decoders; the log mode word and the counter conversions on worked values.
// Frames are written out literally (CRC-16/MCRF4XX bytes worked out by hand).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/scripted.hpp"
#include "tests/case_name.hpp"
#include "tests/reader_fixture.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using testing_reader::Call;
using testing_reader::WireExpectation;
using platform::to_hex;

// Checks variosens calls on three levels: the frames they send and how each reply is judged, the
// decoders that work on the kept state block, and the conversion between degrees and counter
// values. Small wrapper functions give the calls one signature, so that a table can pair each with
// its protocol, scripted reply, expected request, result and printed outputs. Decoder tests first
// load a block through a state read, because the decoders take no handle and see just what that
// read has kept. Outputs are preset to marker values to show what a failed call leaves alone.
const uint8_t kUid[8] = {0x11, 0x22, 0x33, 0x44, 0x00, 0x01, 0x17, 0xE0};

// The state read's answer with block A: T1 field 0x405, T2 0x005, C1 0x123; C2 0x2AB
// among set bits; start time 0x12345678; log timer A 0x3FFFF, B 0x1555; log mode 2
// with parameter 0xA5, limit 2 500, limit 1 100, flag A; log counter bytes 12 A5 B6 03.
const char* const kBlockA =
    "05 2C C0 48 FF FF BF EA EF BE AD DE 78 56 34 12 FF FF 57 55 96 D2 47 46 12 A5 B6 03 77 77 "
    "77 77";
// Status 00, length 0x20 = 32, the bytes of block A and the checksum.
const char* const kStateReplyA =
    "01 00 20 05 2C C0 48 FF FF BF EA EF BE AD DE 78 56 34 12 FF FF 57 55 96 D2 47 46 12 A5 B6 "
    "03 77 77 77 77 B8 8A";
// Data bytes 40 .. 5F.
const char* const kStateReplyCount =
    "01 00 20 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A "
    "5B 5C 5D 5E 5F DC 62";
// Length 05 covers 20 00 02 B5 17. The first of these is the number of data bytes expected back,
// here 32; then come the flags, the command and the manufacturer code 17.
const char* const kStateRequest = "01 7E 05 20 00 02 B5 17 18 8B";

// Wrappers for calls that give back nothing but a result leave the string alone, and their rows
// expect it empty.
uint32_t init(int32_t h, std::string*) { return c_variosens_init(h, nullptr, 0x02, 5); }
uint32_t init_uid(int32_t h, std::string*) { return c_variosens_init(h, kUid, 0x22, 5); }
// Over 0 to 100 degrees and 0 to 1000 counts the limits 10 and 50 become 100 and 500. The word is
// 1 | 500 << 10 | 100 << 20 = 0x0647D001, sent low byte first as 01 D0 47 06.
uint32_t set_log_mode(int32_t h, std::string*) {
  const double l1 = 10.0, l2 = 50.0, t1 = 0.0, t2 = 100.0;
  return c_variosens_set_log_mode(h, nullptr, 0x02, 1, 0, 0, 0, &l1, &l2, &t1, &t2, 0, 1000);
}
// The first value fills bits 0 to 17 and the second starts at bit 18: 0x3FFFF | 1 << 18 = 0x7FFFF,
// sent as FF FF 07 00.
uint32_t set_log_timer(int32_t h, std::string*) {
  return c_variosens_set_log_timer(h, nullptr, 0x02, 0x3FFFF, 1);
}
// The 16-bit value goes out low byte first, as EF BE behind the 12.
uint32_t set_custom(int32_t h, std::string*) {
  return c_variosens_set_custom(h, nullptr, 0x02, 0x12, 0xBEEF);
}
uint32_t set_passive(int32_t h, std::string*) { return c_variosens_set_passive(h, nullptr, 0x02); }
uint32_t write_block(int32_t h, std::string*) {
  const uint8_t data[4] = {1, 2, 3, 4};
  return c_variosens_write_single_block(h, nullptr, 0x02, 9, data);
}
// The UID is sent in the order it is stored, with E0 last. In this standard command it follows the
// command byte directly; in the custom commands it follows the manufacturer code 17.
uint32_t write_block_uid(int32_t h, std::string*) {
  const uint8_t data[4] = {1, 2, 3, 4};
  return c_variosens_write_single_block(h, kUid, 0x22, 9, data);
}
// "caller's 33 bytes | the kept block through the decoders' source"
uint32_t log_state_with(int32_t h, std::string* out, const uint8_t* uid, uint8_t flags) {
  // Preset to EE, so a refused read prints 33 untouched bytes while a good one starts with the
  // length 20.
  uint8_t state[33];
  std::fill(state, state + 33, 0xEE);
  uint32_t r = c_variosens_get_log_state(h, uid, flags, state);
  *out = to_hex(state, 33);
  return r;
}
uint32_t log_state(int32_t h, std::string* out) { return log_state_with(h, out, nullptr, 0x02); }
uint32_t log_state_uid(int32_t h, std::string* out) { return log_state_with(h, out, kUid, 0x22); }
// "value field flag | reply string"
uint32_t timer_state(int32_t h, std::string* out) {
  // The answer 78 56 34 FF is the word 0xFF345678: bits 0 to 24 give 0x1345678 = 20207224, bits 25
  // to 30 give 63 and bit 31 gives the flag 1. A failure leaves the preset 0xEEEEEEEE, printed as
  // 4008636142.
  uint32_t value = 0xEEEEEEEE;
  uint8_t field = 0xEE, flag = 0xEE, reply[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  uint32_t r = c_variosens_get_timer_state(h, nullptr, 0x02, &value, &field, &flag, reply);
  *out = std::to_string(value) + " " + std::to_string(field) + " " + std::to_string(flag) +
         " | " + to_hex(reply, 5);
  return r;
}
uint32_t get_state(int32_t h, std::string* out) {
  uint8_t first = 0xEE, second = 0xEE, reply[9];
  std::fill(reply, reply + 9, 0xEE);
  // The outputs are the first and the fifth data byte, 01 and 0x61 = 97, so a reply of four bytes
  // is refused and one of five is enough. The arguments 7, 8 and 9 do not appear in the request.
  uint32_t r = c_variosens_get_state(h, nullptr, 0x02, &first, 7, 8, 9, &second, reply);
  *out = std::to_string(first) + " " + std::to_string(second) + " | " + to_hex(reply, 9);
  return r;
}
uint32_t read_blocks(int32_t h, std::string* out) {
  // One byte more than the length byte and 16 data bytes need; the last EE shows that nothing is
  // written past them.
  uint8_t reply[18];
  std::fill(reply, reply + 18, 0xEE);
  uint32_t r = c_variosens_read_multiple_blocks(h, nullptr, 0x02, 5, 3, reply);
  *out = to_hex(reply, 18);
  return r;
}
// 63 blocks of four bytes make 252 = 0xFC, the most whole blocks that the request's
// expected-length byte can name.
uint32_t read_62(int32_t h, std::string*) {
  uint8_t reply[253];
  return c_variosens_read_multiple_blocks(h, nullptr, 0x02, 0, 62, reply);
}
// 64 blocks would be 256 bytes, one more than a byte can hold, so the call gives 79 and sends
// nothing.
uint32_t read_63(int32_t h, std::string*) {
  uint8_t reply[257];
  return c_variosens_read_multiple_blocks(h, nullptr, 0x02, 0, 63, reply);
}

using testing_names::case_name;

// The expectation holds the scripted replies, the result, the requests that must be seen and the
// text the wrapper builds from its outputs.
struct VariosensCase {
  const char* name;
  int32_t protocol;
  Call call;
  WireExpectation expect;
};

// Under protocol type 3 a reply is 01, status, length, data and checksum; under 4098 the length
// comes first and counts what follows it. Status B0 becomes 36 and B1 becomes 48, while another
// status such as 0x13 is returned as it is, 19. A write needs a data byte in its reply: status 00
// with length 0 gives 63. The state read takes at most 32 bytes, the timer state wants exactly 4,
// and a block read refuses a byte too many.
const VariosensCase kCases[] = {
    {"init without UID", 3, init, {{"01 00 03 00 78 F0 1D E0"}, 0, {"01 7E 06 00 30 02 B0 17 05 8D 0B"}, ""}},
    {"init with UID", 3, init_uid, {{"01 00 03 00 78 F0 1D E0"}, 0, {"01 7E 0E 00 30 22 B0 17 11 22 33 44 00 01 17 E0 05 D7 C7"}, ""}},
    {"init under 4098", 4098, init, {{"07 7E 00 00 78 F0 A9 61"}, 0, {"09 7E 00 30 02 B0 17 05 AF 33"}, ""}},
    {"set log mode", 3, set_log_mode, {{"01 00 01 00 42 06"}, 0, {"01 7E 09 00 10 02 B1 17 01 D0 47 06 87 9B"}, ""}},
    {"set log timer", 3, set_log_timer, {{"01 00 01 00 42 06"}, 0, {"01 7E 09 00 10 02 B2 17 FF FF 07 00 3F 24"}, ""}},
    {"set custom", 3, set_custom, {{"01 00 01 00 42 06"}, 0, {"01 7E 08 00 10 02 B3 17 12 EF BE C9 18"}, ""}},
    {"set passive", 3, set_passive, {{"01 00 01 00 42 06"}, 0, {"01 7E 05 00 00 02 B6 17 E1 C1"}, ""}},
    {"write single block", 3, write_block, {{"01 00 01 00 42 06"}, 0, {"01 7E 09 00 10 02 21 09 01 02 03 04 CE 31"}, ""}},
    {"write single block with UID", 3, write_block_uid, {{"01 00 01 00 42 06"}, 0, {"01 7E 11 00 10 22 21 11 22 33 44 00 01 17 E0 09 01 02 03 04 1D C1"}, ""}},
    {"write without a transponder", 3, write_block, {{"01 B0 00 81 59"}, 36, {"01 7E 09 00 10 02 21 09 01 02 03 04 CE 31"}, ""}},
    {"write, bad transponder CRC", 3, write_block, {{"01 B1 00 59 40"}, 48, {"01 7E 09 00 10 02 21 09 01 02 03 04 CE 31"}, ""}},
    {"write, other status", 3, write_block, {{"01 13 00 16 DC"}, 19, {"01 7E 09 00 10 02 21 09 01 02 03 04 CE 31"}, ""}},
    {"write, reply without data", 3, write_block, {{"01 00 00 EF 63"}, 63, {"01 7E 09 00 10 02 21 09 01 02 03 04 CE 31"}, ""}},
    {"write, no reply", 3, write_block, {{""}, 63, {"01 7E 09 00 10 02 21 09 01 02 03 04 CE 31"}, ""}},
    {"log state", 3, log_state, {{kStateReplyCount}, 0, {kStateRequest}, "20 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F"}},
    {"log state with UID", 3, log_state_uid, {{kStateReplyCount}, 0, {"01 7E 0D 20 00 22 B5 17 11 22 33 44 00 01 17 E0 99 47"}, "20 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F"}},
    {"log state under 4098", 4098, log_state, {{"24 7E 00 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F 42 56"}, 0, {"08 7E 20 00 02 B5 17 A4 01"}, "20 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F"}},
    {"log state of 33 bytes is refused", 3, log_state, {{"01 00 21 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F 60 58 2E"}, 63, {kStateRequest}, "EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE"}},
    {"log state, no transponder", 3, log_state, {{"01 B0 00 81 59"}, 36, {kStateRequest}, "EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE"}},
    {"timer state", 3, timer_state, {{"01 00 04 78 56 34 FF 57 F5"}, 0, {"01 7E 05 04 00 02 B7 17 29 F5"}, "20207224 63 1 | 04 78 56 34 FF"}},
    {"timer state of 3 bytes", 3, timer_state, {{"01 00 03 78 56 34 0C 9F"}, 63, {"01 7E 05 04 00 02 B7 17 29 F5"}, "4008636142 238 238 | EE EE EE EE EE"}},
    {"timer state of 5 bytes", 3, timer_state, {{"01 00 05 78 56 34 FF 00 E4 22"}, 63, {"01 7E 05 04 00 02 B7 17 29 F5"}, "4008636142 238 238 | EE EE EE EE EE"}},
    {"timer state, bad transponder CRC", 3, timer_state, {{"01 B1 00 59 40"}, 48, {"01 7E 05 04 00 02 B7 17 29 F5"}, "4008636142 238 238 | EE EE EE EE EE"}},
    {"state", 3, get_state, {{"01 00 08 01 02 03 04 61 05 06 07 94 D1"}, 0, {"01 7E 05 08 00 02 B8 17 D1 01"}, "1 97 | 08 01 02 03 04 61 05 06 07"}},
    {"state of 5 bytes", 3, get_state, {{"01 00 05 01 02 03 04 61 0D 21"}, 0, {"01 7E 05 08 00 02 B8 17 D1 01"}, "1 97 | 05 01 02 03 04 61 EE EE EE"}},
    {"state of 4 bytes", 3, get_state, {{"01 00 04 01 02 03 04 05 04"}, 63, {"01 7E 05 08 00 02 B8 17 D1 01"}, "238 238 | EE EE EE EE EE EE EE EE EE"}},
    {"read 4 blocks expects 16 bytes", 3, read_blocks, {{"01 00 10 C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 CA CB CC CD CE CF D9 3E"}, 0, {"01 7E 06 10 00 02 23 05 03 E6 38"}, "10 C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 CA CB CC CD CE CF EE"}},
    {"read 4 blocks, 17 bytes refused", 3, read_blocks, {{"01 00 11 C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 CA CB CC CD CE CF D0 18 65"}, 63, {"01 7E 06 10 00 02 23 05 03 E6 38"}, "EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE"}},
    {"read 63 blocks expects 252 bytes", 3, read_62, {{""}, 63, {"01 7E 06 FC 00 02 23 00 3E DF 1F"}, ""}},
    {"read 64 blocks does not fit the length byte", 3, read_63, {{}, 79, {}, ""}},
};

class VariosensWireTest : public testing_reader::ExportScriptedTest,
                          public ::testing::WithParamInterface<VariosensCase> {};

TEST_P(VariosensWireTest, Exchange) {
  const VariosensCase& c = GetParam();
  run(c.protocol, c.call, c.expect);
}

INSTANTIATE_TEST_SUITE_P(Cases, VariosensWireTest, ::testing::ValuesIn(kCases),
                         case_name);

class VariosensTest : public testing_reader::ExportScriptedTest {
 protected:
  // Runs a state read that answers `reply` (a whole frame).
  uint32_t load_state(const char* reply) {
    device.script({platform::reply(reply)});
    uint8_t state[33] = {};
    return c_variosens_get_log_state(handle, nullptr, 0x02, state);
  }
};

TEST_F(VariosensTest, DecodersReadTheKeptBlock) {
  ASSERT_EQ(load_state(kStateReplyA), 0u);
  double t1 = 0, t2 = 0;
  uint32_t c1 = 0, c2 = 0;
  // The first four bytes make 0x48C02C05 with the low byte first: T1 is bits 0 to 10, T2 bits 11
  // to 21 and C1 bits 22 to 31. Bit 10 of a temperature is its sign and the rest are tenths, not
  // two's complement, so 0x405 is -5 tenths.
  EXPECT_EQ(c_variosens_get_calibration_data(&t1, &t2, &c1, &c2), 0u);
  EXPECT_DOUBLE_EQ(t1, -0.5);  // field 0x405
  EXPECT_DOUBLE_EQ(t2, 0.5);   // field 0x005
  EXPECT_EQ(c1, 0x123u);
  // C2 is bits 20 to 29 of the second word, 0xEABFFFFF: the top twelve bits are 0xEAB, and without
  // the upper two that is 0x2AB.
  EXPECT_EQ(c2, 0x2ABu);

  uint32_t start = 0, a = 0, b = 0;
  // Bytes 16 to 19 make 0x5557FFFF, split at bit 18: the low 18 bits give 0x3FFFF and the
  // remainder 0x5557 >> 2 = 0x1555.
  EXPECT_EQ(c_variosens_get_log_timer(&start, &a, &b), 0u);
  EXPECT_EQ(start, 0x12345678u);
  EXPECT_EQ(a, 0x3FFFFu);
  EXPECT_EQ(b, 0x1555u);
  uint32_t start_only = 0;
  // The six numbers in front have no influence; other tests pass zeros and get the same start
  // time.
  EXPECT_EQ(c_variosens_get_start_time(1, 2, 3, 4, 5, 6, &start_only), 0u);
  EXPECT_EQ(start_only, 0x12345678u);
  EXPECT_EQ(c_variosens_get_start_time(1, 2, 3, 4, 5, 6, nullptr), 0u);

  uint8_t counter_byte = 0, field = 0, flag1 = 0, flag2 = 0;
  uint32_t value = 0;
  // Bit 7 of the byte A5 is not lost: it comes back on its own as flag1.
  EXPECT_EQ(c_variosens_get_log_counter(&counter_byte, &field, &flag1, &flag2, &value), 0u);
  EXPECT_EQ(counter_byte, 0x12);
  EXPECT_EQ(field, 0x25);  // A5 without bit 7
  EXPECT_EQ(flag1, 1);
  EXPECT_EQ(flag2, 1);     // B6 bit 1
  EXPECT_EQ(value, 237u);  // (B6 >> 2) | (03 << 6) = 0x2D | 0xC0

  uint8_t mode = 0, flag_a = 0, parameter = 0, flag_b = 9;
  double limit1 = 0, limit2 = 0;
  const double ct1 = 0.0, ct2 = 100.0;
  // Bytes 20 to 23 make 0x4647D296. Bits 0 and 1 are the mode 2, bits 2 to 9 the parameter A5,
  // bits 10 to 19 the second limit 500 and bits 20 to 29 the first limit 100. Of the top two bits
  // the lower is set, which gives flag_a = 1 and flag_b = 0. The counters turn into degrees by the
  // calibration passed in, not by the one in the block.
  EXPECT_EQ(c_variosens_get_log_mode(&mode, &flag_a, &parameter, &flag_b, &limit1, &limit2, &ct1,
                                     &ct2, 0, 1000),
            0u);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(flag_a, 1);
  EXPECT_EQ(parameter, 0xA5);
  EXPECT_EQ(flag_b, 0);
  EXPECT_DOUBLE_EQ(limit1, 10.0);  // counter 100
  EXPECT_DOUBLE_EQ(limit2, 50.0);  // counter 500
}

// The first word is 0xFFDFFFFF, all ones except bit 21, the sign of T2. Both temperatures
// therefore have the magnitude 1023 tenths, T1 negative and T2 positive.
TEST_F(VariosensTest, LargestCalibrationTemperatures) {
  ASSERT_EQ(load_state("01 00 20 FF FF DF FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                       "00 00 00 00 00 00 00 00 00 00 00 17 2C"),
            0u);
  double t1 = 0, t2 = 0;
  uint32_t c1 = 0, c2 = 7;
  c_variosens_get_calibration_data(&t1, &t2, &c1, &c2);
  EXPECT_DOUBLE_EQ(t1, -102.3);
  EXPECT_DOUBLE_EQ(t2, 102.3);
  EXPECT_EQ(c1, 1023u);
  EXPECT_EQ(c2, 0u);
}

TEST_F(VariosensTest, BeforeAnyStateReadTheDecodersGiveZeros) {
  // Preset to 9 so that the zeros must come from the decoder.
  uint32_t start = 9, a = 9, b = 9;
  EXPECT_EQ(c_variosens_get_log_timer(&start, &a, &b), 0u);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0u);
  double t1 = 9, t2 = 9;
  uint32_t c1 = 9, c2 = 9;
  c_variosens_get_calibration_data(&t1, &t2, &c1, &c2);
  EXPECT_EQ(t1, 0.0);
  EXPECT_EQ(c2, 0u);
  // Null outputs are skipped.
  EXPECT_EQ(c_variosens_get_log_counter(nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(c_variosens_start_log(), 0u);
}

// Loads a known block first, then shows that a reply one byte too long, one whose checksum ends in
// 63 instead of 62, and a status each leave it as it was. The start time is decoded after the
// failures as a probe of the block.
TEST_F(VariosensTest, RefusedOrFailedStateReadKeepsTheBlock) {
  ASSERT_EQ(load_state(kStateReplyA), 0u);
  // 33 data bytes: refused, nothing changes.
  EXPECT_EQ(load_state("01 00 21 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 "
                       "55 56 57 58 59 5A 5B 5C 5D 5E 5F 60 58 2E"),
            63u);
  uint32_t start = 0;
  c_variosens_get_start_time(0, 0, 0, 0, 0, 0, &start);
  EXPECT_EQ(start, 0x12345678u);
  // A corrupted reply and a status change nothing either.
  EXPECT_EQ(load_state("01 00 20 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 "
                       "55 56 57 58 59 5A 5B 5C 5D 5E 5F DC 63"),
            63u);
  EXPECT_EQ(load_state("01 B0 00 81 59"), 36u);
  c_variosens_get_start_time(0, 0, 0, 0, 0, 0, &start);
  EXPECT_EQ(start, 0x12345678u);
}

// A short reply is accepted and laid over the front of the kept block. The comparison skips 12
// characters of block A, four bytes of two digits and a space each. The start time sits in bytes
// 12 to 15, beyond the four new ones, and so survives.
TEST_F(VariosensTest, ShortStateReplyUpdatesOnlyTheBytesItCarries) {
  ASSERT_EQ(load_state(kStateReplyA), 0u);
  device.script({platform::reply("01 00 04 A0 A1 A2 A3 A2 3D")});
  uint8_t state[33] = {};
  ASSERT_EQ(c_variosens_get_log_state(handle, nullptr, 0x02, state), 0u);
  // The length byte and d0..d3 are new; d4..d31 stay those of block A.
  EXPECT_EQ(to_hex(state, 33), std::string("04 A0 A1 A2 A3 ") + (kBlockA + 12));
  uint32_t start = 0;
  c_variosens_get_start_time(0, 0, 0, 0, 0, 0, &start);
  EXPECT_EQ(start, 0x12345678u);
}

// A missing handle gives 63 and a bad argument 79. Null, NaN and infinity are refused before a
// request is built, as none of them can be turned into a counter value.
TEST_F(VariosensTest, NoHandleAndBadArgumentsSendNothing) {
  const uint8_t data[4] = {};
  const double ok = 1.0, nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(c_variosens_init(-1, nullptr, 0x02, 0), 63u);
  EXPECT_EQ(c_variosens_write_single_block(-1, nullptr, 0x02, 0, data), 63u);
  EXPECT_EQ(c_variosens_write_single_block(handle, nullptr, 0x02, 0, nullptr), 79u);
  EXPECT_EQ(c_variosens_set_log_mode(handle, nullptr, 2, 0, 0, 0, 0, nullptr, &ok, &ok, &ok, 0, 1),
            79u);
  EXPECT_EQ(c_variosens_set_log_mode(handle, nullptr, 2, 0, 0, 0, 0, &ok, &ok, &ok, nullptr, 0, 1),
            79u);
  EXPECT_EQ(c_variosens_set_log_mode(handle, nullptr, 2, 0, 0, 0, 0, &nan, &ok, &ok, &ok, 0, 1),
            79u);
  EXPECT_EQ(c_variosens_set_log_mode(handle, nullptr, 2, 0, 0, 0, 0, &ok, &ok, &inf, &ok, 0, 1),
            79u);
  EXPECT_TRUE(device.writes().empty());
}

// The limits of set_log_mode as the parameter bytes show them: "N1 N2" from the word.
std::string limits_sent(const std::string& request_hex) {
  // 01 7E 09 00 10 02 B1 17 w0 w1 w2 w3 lo hi
  const std::string w = request_hex.substr(24, 11);
  // Eight bytes of three characters stand before the word, hence offset 24, and its four bytes
  // take 11 characters. They are joined from the last to the first because the word is sent low
  // byte first.
  uint32_t word = 0;
  for (int i = 3; i >= 0; --i) word = word << 8 | std::stoul(w.substr(3 * i, 2), nullptr, 16);
  // Limit 1 lies in bits 20 to 29 and limit 2 in bits 10 to 19, ten bits each, so 1023 is the
  // largest counter.
  return std::to_string((word >> 20) & 0x3FF) + " " + std::to_string((word >> 10) & 0x3FF);
}

struct LimitCase {
  const char* name;
  double limit1, limit2, t1, t2;
  uint32_t c1, c2;
  const char* counters;  // "N1 N2"
};

// A limit goes along the straight line through the two calibration points and is then held within
// 0 to 1023. With 100 degrees over 1000 counts, -60 would be -600 and ends at 0, while 150 would
// be 1500 and ends at 1023. On the label's calibration 2.5 degrees give 150 + 22.5 * 10 = 375.
// Equal temperatures leave no line to follow, and both limits become 1023.
const LimitCase kLimitCases[] = {
    {"worked values", 10.0, 50.0, 0.0, 100.0, 0, 1000, "100 500"},
    {"on the label's own calibration", 2.5, 2.56, -20.0, 60.0, 150, 950, "375 375"},  // 375.6 truncated
    // 794 x 1.27 + 947 x 20 + 153 x 40.1 = 26083.68, cut to 26083; / 60.1 = 433.99, cut
    // to 433 (and 33896.64, 563.99 for 11.11): rounding at either step gives 434 and 564.
    {"both steps drop their fraction", 1.27, 11.11, -20.0, 40.1, 153, 947, "433 563"},
    {"C2 below C1 follows the line down", 10.0, 90.0, 0.0, 100.0, 1000, 0, "900 100"},
    {"below the range ends at 0", -60.0, 150.0, 0.0, 100.0, 0, 1000, "0 1023"},
    {"C2 below C1, beyond both ends", 150.0, -50.0, 0.0, 100.0, 1000, 0, "0 1023"},
    {"T1 equal to T2 is the full field", 10.0, -10.0, 25.0, 25.0, 100, 900, "1023 1023"},
    {"C1 equal to C2 stays at the counter", 10.0, 90.0, 0.0, 100.0, 400, 400, "400 400"},
    {"inverted temperatures", 10.0, 90.0, 100.0, 0.0, 0, 1000, "900 100"},
};

class VariosensLimitTest : public testing_reader::ExportScriptedTest,
                           public ::testing::WithParamInterface<LimitCase> {};

// Sends one mode request per row and reads the limits back out of the frame, so the check covers
// the conversion and the packing together.
TEST_P(VariosensLimitTest, CounterValuesSent) {
  const LimitCase& c = GetParam();
  device.script({platform::reply("01 00 01 00 42 06")});
  ASSERT_EQ(c_variosens_set_log_mode(handle, nullptr, 0x02, 0, 0, 0, 0, &c.limit1, &c.limit2,
                                     &c.t1, &c.t2, c.c1, c.c2),
            0u);
  // Stops the test here if no request was recorded, since the next line reads the first one.
  ASSERT_EQ(device.writes().size(), 1u);
  EXPECT_EQ(limits_sent(to_hex(device.writes()[0].bytes)), c.counters);
}

INSTANTIATE_TEST_SUITE_P(Cases, VariosensLimitTest, ::testing::ValuesIn(kLimitCases),
                         case_name);

TEST(VariosensConversion, CounterToTemperature) {
  double t = -1;
  const double t1 = 20.0, t2 = 30.0;
  // 50 of the 100 counts from C1 to C2 are half the way from 20 to 30 degrees.
  EXPECT_EQ(c_variosens_countervalue_to_temp(&t, 250, &t1, &t2, 200, 300), 0u);
  EXPECT_DOUBLE_EQ(t, 25.0);
  // C2 below C1: the same line, not an unsigned wrap.
  EXPECT_EQ(c_variosens_countervalue_to_temp(&t, 250, &t1, &t2, 300, 200), 0u);
  EXPECT_DOUBLE_EQ(t, 25.0);
  EXPECT_EQ(c_variosens_countervalue_to_temp(&t, 300, &t1, &t2, 300, 200), 0u);
  EXPECT_DOUBLE_EQ(t, 20.0);
  // Counter 0 is 300 counts below C1 on a falling line: 20 + (0 - 300) * 10 / (200 - 300) = 50.
  EXPECT_EQ(c_variosens_countervalue_to_temp(&t, 0, &t1, &t2, 300, 200), 0u);
  EXPECT_DOUBLE_EQ(t, 50.0);
  // Beyond the points the line goes on.
  EXPECT_EQ(c_variosens_countervalue_to_temp(&t, 1023, &t1, &t2, 200, 300), 0u);
  // Unlike the limits, the temperature is not held within the calibration points: 20 + 823 * 0.1 =
  // 102.3.
  EXPECT_DOUBLE_EQ(t, 102.3);

  t = -1;
  // Equal counters would mean a division by zero. The call gives 79, as it does for a null
  // temperature, and t keeps its value.
  EXPECT_EQ(c_variosens_countervalue_to_temp(&t, 250, &t1, &t2, 200, 200), 79u);
  EXPECT_EQ(t, -1.0);
  EXPECT_EQ(c_variosens_countervalue_to_temp(&t, 250, nullptr, &t2, 200, 300), 79u);
  EXPECT_EQ(t, -1.0);
}

// The calibration is checked before the first output is written. Even the mode, which needs no
// conversion, keeps its 0xEE when the counters are equal or a temperature is null.
TEST_F(VariosensTest, LogModeWithEqualCountersGives79) {
  ASSERT_EQ(load_state(kStateReplyA), 0u);
  uint8_t mode = 0xEE;
  double limit1 = -1;
  const double t1 = 0.0, t2 = 100.0;
  EXPECT_EQ(c_variosens_get_log_mode(&mode, nullptr, nullptr, nullptr, &limit1, nullptr, &t1, &t2,
                                     500, 500),
            79u);
  EXPECT_EQ(mode, 0xEE);
  EXPECT_EQ(limit1, -1.0);
  EXPECT_EQ(c_variosens_get_log_mode(&mode, nullptr, nullptr, nullptr, &limit1, nullptr, nullptr,
                                     &t2, 0, 1000),
            79u);
  EXPECT_EQ(mode, 0xEE);
  // C2 below C1 on the decoding side too.
  double limit2 = 0;
  // With C1 = 1000 at 0 degrees and C2 = 0 at 100 degrees, counter 100 is 900 counts down the line
  // and gives 90 degrees.
  EXPECT_EQ(c_variosens_get_log_mode(&mode, nullptr, nullptr, nullptr, &limit1, &limit2, &t1, &t2,
                                     1000, 0),
            0u);
  EXPECT_DOUBLE_EQ(limit1, 90.0);  // counter 100
  EXPECT_DOUBLE_EQ(limit2, 50.0);  // counter 500
}

}  // namespace
}  // namespace zem
