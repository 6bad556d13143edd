// SPDX-License-Identifier: Apache-2.0
// The zema logger on 13.56 MHz against the scripted device: every command's request
// through the ISO 15693 pass-through byte by byte (with and without UID), how the
// transponder's answer becomes a result, the decoders of the readouts, the temperature
// log, and the calibration and single temperature through the pass-through 0x7E.
// Frames are written out literally (CRC-16/MCRF4XX worked out independently).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/scripted.hpp"
#include "tests/reader_fixture.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using testing_reader::Call;
using testing_reader::WireExpectation;
using platform::to_hex;

// Least significant byte first, the order in which ISO 15693 sends a UID, so its leading E0 stands
// last. The addressed requests below carry these eight bytes unchanged, right after the command
// code.
const uint8_t kUid[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x04, 0xE0};
const uint8_t kPassword[4] = {0xAA, 0xBB, 0xCC, 0xDD};

// Answers of the transponder as the reader hands them back (reply string data).
const char* const kAccepted = "01 00 03 00 E1 E2 CB 1D";     // flags 00 and 2 check bytes
// Reply layout: address 01, reader status 00, length 04, then the payload (flags, error code, two
// check bytes) and two CRC bytes. With flags 01 the error code becomes the result, so 0x0F is
// expected as 15.
const char* const kRefused = "01 00 04 01 0F E1 E2 6B A3";   // flags 01, error 0F
const char* const kFlagsOnly = "01 00 01 00 42 06";          // flags alone, no check bytes
const char* const kFlags01 = "01 00 03 01 E1 E2 17 47";      // flags 01, no error code
// The two paths report this reply differently: commands sent through 0x7C return 0xB0 as it is,
// those sent through 0x7E return 36.
const char* const kNoAnswer = "01 B0 00 81 59";              // the reader's status 0xB0

// Results are compared as text. Six decimals are enough to tell neighbouring codes apart and hide
// floating-point noise, so 572 x 0.169 - 98.1 prints exactly as -1.432000.
std::string real(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", v);
  return text;
}

// One exchange of a table. The expectation lists, in order, the scripted replies, the result code,
// the requests that must go out, and the text that the call writes through its string pointer. An
// empty request list with result 79 marks a call refused before anything is sent.
struct Case {
  const char* name;
  Call call;
  WireExpectation expect;
};

class ZemaHfTest : public testing_reader::ExportScriptedTest {
 protected:
  void run_all(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      // The case name is attached to a failure, since all cases of a table fail at the same line.
      SCOPED_TRACE(c.name);
      run(3, c.call, c.expect);
    }
  }
};

// The arguments are packed into one 32-bit word: 0x12 in bits 0 to 7, 0x345 from bit 8 and the
// last argument in bit 31. That gives 0x80034512, sent low byte first as 12 45 03 80.
uint32_t init(int32_t h, std::string*) { return c_zema_init(h, nullptr, 0x02, 0x12, 0x345, 1); }
// Flags 0x22 are 0x02 plus 0x20, the ISO 15693 address flag. The flag and the UID belong together,
// so each call with kUid uses 0x22 and each call with a null UID uses 0x02.
uint32_t init_uid(int32_t h, std::string*) { return c_zema_init(h, kUid, 0x22, 0x12, 0x345, 1); }
// The word is 0xCA48D2D8. Bits 0 to 9 hold limit 4, (25.0 + 98.1) / 0.169 = 728 = 0x2D8, and
// 0x1234 starts at bit 10. The top byte 0xCA carries the rest: bits 25 to 28 are 1, 0, 1, 0, bits
// 29 and 30 hold 2, and bit 31 is 1.
uint32_t log_mode(int32_t h, std::string*) {
  const double limit4 = 25.0;
  return c_zema_set_log_mode(h, nullptr, 0x02, &limit4, 0x1234, 1, 0, 1, 0, 2, 1);
}
uint32_t log_mode_null(int32_t h, std::string*) {
  return c_zema_set_log_mode(h, nullptr, 0x02, nullptr, 0, 0, 0, 0, 0, 0, 0);
}
// Three ten-bit codes and a two-bit selector fill one word: 0x1CE, 0x244 and 0x2F5 from bits 0, 10
// and 20, and 3 in bits 30 and 31, giving 0xEF5911CE. Codes are cut off, not rounded: (30.0 +
// 98.1) / 0.169 is 757.99 and goes out as 757.
uint32_t log_limits(int32_t h, std::string*) {
  const double l1 = -20.0, l2 = 0.0, l3 = 30.0;
  return c_zema_set_log_limits(h, nullptr, 0x02, &l1, &l2, &l3, 3);
}
// Only the middle pointer is null, so the refusal shows that each limit is needed, not just the
// first.
uint32_t log_limits_null(int32_t h, std::string*) {
  const double l1 = -20.0;
  return c_zema_set_log_limits(h, nullptr, 0x02, &l1, nullptr, &l1, 3);
}
uint32_t passive(int32_t h, std::string*) { return c_zema_set_passive(h, nullptr, 0x02); }
// Date and time share one word: seconds in bits 0 to 5, minutes from bit 6, hours from 12, day
// from 17, month from 22 and year from 26. The values 9, 12, 31, 23, 59, 58 give 0x273F7EFA, sent
// as FA 7E 3F 27.
uint32_t start(int32_t h, std::string*) {
  return c_zema_start_log(h, nullptr, 0x02, nullptr, 9, 12, 31, 23, 59, 58);
}
// A raw start time takes precedence: the date arguments are still passed, but the frame carries
// only 0x01020304, low byte first.
uint32_t start_raw_uid(int32_t h, std::string*) {
  const uint32_t raw = 0x01020304;
  return c_zema_start_log(h, kUid, 0x22, &raw, 9, 12, 31, 23, 59, 58);
}
// The selector 0x101 does not fit in a byte. The frame shows 01, so the upper bits are dropped
// without an error.
uint32_t password(int32_t h, std::string*) {
  return c_zema_set_password(h, nullptr, 0x02, 0x101, kPassword);
}
uint32_t password_uid(int32_t h, std::string*) {
  return c_zema_set_password(h, kUid, 0x22, 1, kPassword);
}
uint32_t password_null(int32_t h, std::string*) {
  return c_zema_set_password(h, nullptr, 0x02, 1, nullptr);
}
uint32_t verify(int32_t h, std::string*) { return c_zema_verify_password(h, nullptr, 0x02, 2); }

// In the 0x7C requests the third byte counts everything between itself and the CRC. Init without
// UID has 9 such bytes; the UID adds 8, giving 0x11. A changed payload therefore means a new
// length byte and a new CRC in the literal frame.
TEST_F(ZemaHfTest, Writes) {
  const char* init_frame = "01 7C 09 00 00 10 02 AC 12 45 03 80 58 A8";
  run_all({
      {"init: word 11 = 0x80034512, option 16", init, {{kAccepted}, 0, {init_frame}, ""}},
      {"init with UID",
       init_uid,
       {{kAccepted}, 0, {"01 7C 11 00 00 10 22 AC 11 22 33 44 55 66 04 E0 12 45 03 80 9F EA"}, ""}},
      {"a refusal returns the error code", init, {{kRefused}, 15, {init_frame}, ""}},
      {"a short answer returns its flags", init, {{kFlags01}, 1, {init_frame}, ""}},
      {"flags alone, accepted", init, {{kFlagsOnly}, 0, {init_frame}, ""}},
      {"the reader's status passes unchanged", init, {{kNoAnswer}, 0xB0, {init_frame}, ""}},
      {"no answer at all", init, {{""}, 63, {init_frame}, ""}},
      {"log mode: limit 4 of 25.0 is 728, option 8",
       log_mode,
       {{kAccepted}, 0, {"01 7C 09 00 00 08 02 A1 D8 D2 48 CA 92 12"}, ""}},
      {"log mode needs the limit-4 temperature", log_mode_null, {{}, 79, {}, ""}},
      {"log limits: 462, 580, 757 and L = 3",
       log_limits,
       {{kAccepted}, 0, {"01 7C 09 00 00 08 02 A2 CE 11 59 EF 7D 98"}, ""}},
      {"log limits need three temperatures", log_limits_null, {{}, 79, {}, ""}},
      {"passive, option 4", passive, {{kAccepted}, 0, {"01 7C 05 00 00 04 02 A6 8F D9"}, ""}},
      {"start log: FA 7E 3F 27, option 18",
       start,
       {{kAccepted}, 0, {"01 7C 09 00 00 12 02 A7 FA 7E 3F 27 E2 E8"}, ""}},
      {"start log from the raw start time, with UID",
       start_raw_uid,
       {{kAccepted}, 0, {"01 7C 11 00 00 12 22 A7 11 22 33 44 55 66 04 E0 04 03 02 01 99 8D"}, ""}},
      {"password: the selector's low byte and the password",
       password,
       {{kAccepted}, 0, {"01 7C 0A 00 00 00 02 A0 01 AA BB CC DD 8B 4B"}, ""}},
      {"password with UID: request length 15",
       password_uid,
       {{kAccepted}, 0, {"01 7C 12 00 00 00 22 A0 11 22 33 44 55 66 04 E0 01 AA BB CC DD DD 6D"}, ""}},
      {"password needs its bytes", password_null, {{}, 79, {}, ""}},
      {"verify: the selector alone", verify, {{kAccepted}, 0, {"01 7C 06 00 00 00 02 AB 02 CE 35"}, ""}},
      {"verify refused", verify, {{kRefused}, 15, {"01 7C 06 00 00 00 02 AB 02 CE 35"}, ""}},
  });
}

// The output starts at -1.0, a value that neither conversion formula can yield, so the text shows
// whether the call wrote to it. Failed calls must leave it alone.
uint32_t battery(int32_t h, std::string* out, uint32_t range) {
  double v = -1.0;
  const uint32_t r = c_zema_get_battery_level(h, nullptr, 0x02, range, &v);
  *out = real(v);
  return r;
}
uint32_t battery0(int32_t h, std::string* out) { return battery(h, out, 0); }
uint32_t battery1(int32_t h, std::string* out) { return battery(h, out, 1); }
uint32_t battery2(int32_t h, std::string* out) { return battery(h, out, 2); }

// The raw code is the byte after the flags, here 0x64 = 100. The range only selects the conversion
// and is not part of the request, so all cases expect the same frame, even range 2, which fails
// once the reply is in.
TEST_F(ZemaHfTest, BatteryLevel) {
  const char* request = "01 7C 05 00 00 00 02 AA 82 70";
  const char* untouched = "-1.000000";
  run_all({
      {"range 0: 100 x 3.35 + 860", battery0, {{"01 00 04 00 64 E1 E2 3B 93"}, 0, {request}, "1195.000000"}},
      {"range 1: 100 x 6.32 + 1620", battery1, {{"01 00 04 00 64 E1 E2 3B 93"}, 0, {request}, "2252.000000"}},
      {"range 2 after the exchange", battery2, {{"01 00 04 00 64 E1 E2 3B 93"}, 79, {request}, untouched}},
      {"refused: the error code", battery0, {{kRefused}, 15, {request}, untouched}},
      {"refused without a code", battery0, {{"01 00 04 01 00 E1 E2 AC E9"}, 63, {request}, untouched}},
      {"flags 01 only", battery0, {{kFlags01}, 1, {request}, untouched}},
      // Flags 00 and the check bytes but no code: a success without data.
      {"flags 00 only", battery0, {{kAccepted}, 63, {request}, untouched}},
      {"shorter than flags and check bytes", battery0, {{"01 00 02 00 64 56 AB"}, 63, {request}, untouched}},
  });
}

// Each output is preset to 0xEEEE and the raw buffer's count byte to 0xEE, so an untouched output
// is visible. The raw buffer starts with its byte count, hence count + 1 bytes are printed. The
// rest of the buffer is never initialised and must not be read when the count is still 0xEE.
uint32_t log_state(int32_t h, std::string* out) {
  uint32_t s[9];
  for (uint32_t& v : s) v = 0xEEEE;
  uint8_t raw[256];
  raw[0] = 0xEE;
  const uint32_t r = c_zema_get_log_state(h, nullptr, 0x02, &s[0], &s[1], &s[2], &s[3], &s[4],
                                          &s[5], &s[6], &s[7], &s[8], raw);
  char text[128];
  std::snprintf(text, sizeof text, "%X %X %X %X %X %X %X %X %X | ", s[0], s[1], s[2], s[3], s[4],
                s[5], s[6], s[7], s[8]);
  *out = text + (raw[0] == 0xEE ? std::string("-") : to_hex(raw, raw[0] + 1u));
  return r;
}

// The first word is 0x9EF06D5B. Bit 0 is the second output (1), bits 1 to 10 the first (0x2AD),
// bits 11 to 13 the third (5), bits 14 to 23 the fourth (0x3C1) and the top byte the fifth (0x9E).
// The second word gives one byte per output, with the last two swapped: 0x44 comes before 0x33.
TEST_F(ZemaHfTest, LogState) {
  const char* request = "01 7C 05 00 00 00 02 A8 90 53";
  const char* untouched = "EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE | -";
  run_all({
      {"words 12 and 24",
       log_state,
       {{"01 00 0B 00 5B 6D F0 9E 11 22 33 44 E1 E2 05 D9"},
        0,
        {request},
        "2AD 1 5 3C1 9E 11 22 44 33 | 08 5B 6D F0 9E 11 22 33 44"}},
      {"seven response bytes", log_state, {{"01 00 0A 00 5B 6D F0 9E 11 22 33 E1 E2 80 46"}, 63, {request}, untouched}},
      {"flags 00 without data", log_state, {{kAccepted}, 63, {request}, untouched}},
      {"one byte", log_state, {{kFlagsOnly}, 63, {request}, untouched}},
      {"refused", log_state, {{kRefused}, 15, {request}, untouched}},
      {"flags 01", log_state, {{kFlags01}, 1, {request}, untouched}},
  });
}

uint32_t setup(int32_t h, std::string* out) {
  uint8_t raw[256];
  raw[0] = 0xEE;
  const uint32_t r = c_zema_get_measurement_setup(h, nullptr, 0x02, raw);
  *out = raw[0] == 0xEE ? "-" : to_hex(raw, raw[0] + 1u);
  return r;
}

// The reply's length 0x13 is 19: one flag byte, 16 bytes of setup and two check bytes. Flags and
// check bytes are stripped, and the caller gets the count 0x10 followed by the 16 bytes.
TEST_F(ZemaHfTest, MeasurementSetup) {
  const char* request = "01 7C 05 00 00 00 02 A3 43 ED";
  run_all({
      {"16 bytes",
       setup,
       {{"01 00 13 00 82 B7 0E EE 7F 1A 50 39 BE F0 7E C2 34 7F 06 6E E1 E2 BA D7"},
        0,
        {request},
        "10 82 B7 0E EE 7F 1A 50 39 BE F0 7E C2 34 7F 06 6E"}},
      {"refused", setup, {{kRefused}, 15, {request}, "-"}},
      {"without data", setup, {{kAccepted}, 63, {request}, "-"}},
  });
}

// The decoders on a readout that the test writes; no exchange.
TEST_F(ZemaHfTest, DecodersOfTheReadout) {
  // The count byte comes first, then four words, low byte first: start time in bytes 1 to 4, the
  // three limits in 5 to 8, log mode with limit 4 in 9 to 12, and delay in 13 to 16.
  const auto readout = platform::hex("10 82 B7 0E EE 7F 1A 50 39 BE F0 7E C2 34 7F 06 6E");
  uint32_t t[7] = {};
  EXPECT_EQ(c_zema_get_start_time(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6], readout.data()), 0u);
  EXPECT_EQ(t[0], 0xEE0EB782u);
  // The first output is the undecoded word; the others are its fields. The year is 0xEE0EB782 >>
  // 26 = 0x3B, and the seconds are the low six bits, 0x02.
  EXPECT_EQ(t[1], 0x3Bu);
  EXPECT_EQ(t[6], 0x2u);
  double l[4] = {};
  EXPECT_EQ(c_zema_get_log_limits(&l[0], &l[1], &l[2], &l[3], readout.data()), 0u);
  // Codes 0x27F, 0x006, 0x395, 0x0BE with range selector 0.
  EXPECT_NEAR(l[0], 9.891, 1e-9);
  // A code becomes degrees as code x 0.169 - 98.1, so 6 gives 1.014 - 98.1 = -97.086.
  EXPECT_NEAR(l[1], -97.086, 1e-9);
  EXPECT_NEAR(l[2], 56.873, 1e-9);
  EXPECT_NEAR(l[3], -65.99, 1e-9);
  uint32_t m[7];
  for (uint32_t& v : m) v = 0xEE;
  EXPECT_EQ(c_zema_get_log_mode(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], readout.data()), 0u);
  // The word is 0xC27EF0BE. Above the ten bits of limit 4 (0x0BE) lies 0x1FBC; the top byte 0xC2
  // gives 1 from bit 25, 2 from bits 29 and 30, and 1 from bit 31.
  EXPECT_EQ(std::vector<uint32_t>(m, m + 7), (std::vector<uint32_t>{0x1FBC, 1, 0, 0, 0, 2, 1}));
  uint32_t dl[4] = {};
  EXPECT_EQ(c_zema_get_delay_time(&dl[0], &dl[1], &dl[2], &dl[3], readout.data()), 0u);
  // The word 0x6E067F34 has the layout that init writes: low byte 0x34, then 0x67F from bit 8 and
  // bit 31 as the last output. 0x6E0 comes from bit 20 on.
  EXPECT_EQ(std::vector<uint32_t>(dl, dl + 4), (std::vector<uint32_t>{0x34, 0x67F, 0x6E0, 0}));
  // Null outputs are skipped.
  EXPECT_EQ(c_zema_get_delay_time(nullptr, &dl[1], nullptr, nullptr, readout.data()), 0u);
}

TEST_F(ZemaHfTest, DecodersRefuseAShortReadout) {
  // Only the count byte differs from the full readout; all 16 data bytes are still there. The
  // refusal thus depends on the count alone.
  auto readout = platform::hex("0F 82 B7 0E EE 7F 1A 50 39 BE F0 7E C2 34 7F 06 6E");
  uint32_t d[4] = {7, 7, 7, 7};
  EXPECT_EQ(c_zema_get_delay_time(&d[0], &d[1], &d[2], &d[3], readout.data()), 63u);
  EXPECT_EQ(d[0], 7u);
  uint32_t m[7] = {};
  // Log mode ends at byte 12, so a count of 15 is enough for it, while the delay word needs all
  // 16.
  EXPECT_EQ(c_zema_get_log_mode(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], readout.data()), 0u);
  // Eight bytes cover the first three limits but not limit 4, which sits in the log mode word. The
  // call then fails as a whole and writes none of the four.
  readout[0] = 8;
  double l[4] = {5, 5, 5, 5};
  EXPECT_EQ(c_zema_get_log_limits(&l[0], &l[1], &l[2], &l[3], readout.data()), 63u);
  EXPECT_EQ(l[0], 5.0);
  EXPECT_EQ(c_zema_get_delay_time(&d[0], &d[1], &d[2], &d[3], nullptr), 79u);
}

std::string temperatures(const double* t, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += (i ? " " : "") + real(t[i]);
  return s;
}

// Runs one log read and prints seven temperatures, three battery values, three extra fields and
// the raw bytes. The presets -1 and 0xEE (238 in decimal) show which entries the decoder left
// alone.
uint32_t temperature_log(int32_t h, std::string* out, const uint8_t* uid, uint8_t flags,
                         uint32_t start, uint8_t count, uint32_t battery_mode, uint32_t abs_a,
                         uint32_t abs_b) {
  uint32_t extra[8];
  // Room for eight blocks: three samples each make 24 temperatures, and battery mode fills one
  // entry per block. A count of 7 already asks for eight blocks, so 8 would be one block too many.
  double bat[8], temp[24];
  for (auto& v : extra) v = 0xEE;
  for (auto& v : bat) v = -1;
  for (auto& v : temp) v = -1;
  uint8_t raw[256];
  raw[0] = 0xEE;
  const uint32_t r = c_zema_get_temperature_log(h, uid, flags, start, count, 1, 2, battery_mode,
                                                abs_a, abs_b, 0, extra, bat, temp, raw);
  *out = temperatures(temp, 7) + " | " + temperatures(bat, 3) + " | " + std::to_string(extra[0]) +
         " " + std::to_string(extra[1]) + " " + std::to_string(extra[2]) + " | " +
         (raw[0] == 0xEE ? std::string("-") : to_hex(raw, raw[0] + 1u));
  return r;
}
uint32_t log_two_blocks(int32_t h, std::string* out) {
  return temperature_log(h, out, nullptr, 0x02, 5, 1, 0, 1, 0);
}
uint32_t log_battery(int32_t h, std::string* out) {
  return temperature_log(h, out, nullptr, 0x02, 5, 1, 1, 0, 1);
}
// Both absolute arguments are set here, and the start block 5 is sent as given. With only one of
// them set, as in the two calls above, the request starts at block 8.
uint32_t log_uid_absolute(int32_t h, std::string* out) {
  return temperature_log(h, out, kUid, 0x22, 5, 1, 0, 1, 1);
}
uint32_t log_eight_blocks(int32_t h, std::string* out) {
  return temperature_log(h, out, nullptr, 0x02, 5, 8, 0, 1, 1);
}

TEST_F(ZemaHfTest, TemperatureLog) {
  // Offset 2, not absolute: the first block is start + offset + 1 = 8.
  const char* request = "01 7C 07 00 00 00 02 23 08 01 2F 88";
  // Each block holds three ten-bit codes from bit 0 up. The first, 0x3FF73AD8, gives 728, 462 and
  // 1023, or 24.932, -20.022 and 74.787 degrees. In battery mode the same block splits into
  // temperature, battery code and extra field: 0xABC192D8 gives 728, 100 (100 x 6.32 + 1620 =
  // 2252) and 0xABC = 2748.
  const char* blocks = "01 00 0B 00 D8 3A F7 3F 00 10 59 2F E1 E2 A9 F4";
  const char* untouched_tail =
      "-1.000000 -1.000000 -1.000000 -1.000000 -1.000000 -1.000000 -1.000000 | -1.000000 "
      "-1.000000 -1.000000 | 238 238 238 | -";
  run_all({
      {"two blocks, three samples each",
       log_two_blocks,
       {{blocks},
        0,
        {request},
        "24.932000 -20.022000 74.787000 -98.100000 -0.080000 29.833000 -1.000000 | -1.000000 "
        "-1.000000 -1.000000 | 238 238 238 | 08 D8 3A F7 3F 00 10 59 2F"}},
      {"battery mode: one sample, the battery and the extra field per block",
       log_battery,
       {{"01 00 0B 00 D8 92 C1 AB 44 22 13 00 E1 E2 D7 47"},
        0,
        {request},
        "24.932000 -0.080000 -1.000000 -1.000000 -1.000000 -1.000000 -1.000000 | 2252.000000 "
        "2884.000000 -1.000000 | 2748 1 238 | 08 D8 92 C1 AB 44 22 13 00"}},
      {"the block number always follows the UID",
       log_uid_absolute,
       {{blocks}, 0, {"01 7C 0F 00 00 00 22 23 11 22 33 44 55 66 04 E0 05 01 3C 87"}, ""}},
      {"fewer bytes than the blocks asked for",
       log_two_blocks,
       {{"01 00 0A 00 D8 3A F7 3F 00 10 59 E1 E2 91 09"}, 63, {request}, untouched_tail}},
      {"refused", log_two_blocks, {{kRefused}, 15, {request}, untouched_tail}},
      {"a count of 8 is refused before sending", log_eight_blocks, {{}, 79, {}, untouched_tail}},
  });
}

// Replies on this path carry the data directly, without flags or check bytes: length 04 and four
// bytes are handed over as count and data.
uint32_t get_calibration(int32_t h, std::string* out, const uint8_t* uid, uint8_t flags) {
  uint8_t reply[256];
  reply[0] = 0xEE;
  const uint32_t r = c_zema_get_internal_calibration(h, uid, flags, reply);
  *out = reply[0] == 0xEE ? "-" : to_hex(reply, reply[0] + 1u);
  return r;
}
uint32_t calibration_uid(int32_t h, std::string* out) { return get_calibration(h, out, kUid, 0x22); }
uint32_t calibration(int32_t h, std::string* out) { return get_calibration(h, out, nullptr, 0x02); }
const uint8_t kCalibration[4] = {0xC0, 0xC1, 0xC2, 0xC3};
uint32_t set_calibration(int32_t h, std::string*) {
  return c_zema_set_internal_calibration(h, nullptr, 0x02, kCalibration);
}

// Bit 0 of the options raises the reader's power-off time before the reading, and bit 1 reads the
// calibration and writes it back first. After a successful reading, any of the options 1 to 3 sets
// the time to 80.
uint32_t temperature(int32_t h, std::string* out, uint32_t options) {
  uint8_t raw[256];
  raw[0] = 0xEE;
  double t = -1.0;
  const uint32_t r = c_zema_get_temperature(h, nullptr, 0x02, options, raw, &t);
  *out = real(t) + " | " + (raw[0] == 0xEE ? std::string("-") : to_hex(raw, raw[0] + 1u));
  return r;
}
uint32_t temperature0(int32_t h, std::string* out) { return temperature(h, out, 0); }
uint32_t temperature1(int32_t h, std::string* out) { return temperature(h, out, 1); }
uint32_t temperature2(int32_t h, std::string* out) { return temperature(h, out, 2); }
uint32_t temperature3(int32_t h, std::string* out) { return temperature(h, out, 3); }

TEST_F(ZemaHfTest, CalibrationAndTemperature) {
  const char* done = "01 00 00 EF 63";
  // The byte after the length is the expected answer length, here 2 for the two-byte code; option,
  // flags and command follow.
  const char* measure = "01 7E 04 02 00 02 AD C0 49";
  const char* reading = "01 00 02 3C 02 64 B2";
  // 0xFA raises the time to 250; the frame below sends 0x50 = 80. A step that fails ends the
  // sequence at once, so this second write is not sent and the raised value stays.
  const char* raise = "01 F5 01 FA 1E EB";
  const char* lower = "01 F5 01 50 4E E1";
  const char* get_cal = "01 7E 04 08 00 02 A9 4A D3";
  // The four bytes are those of the calibration reply, written back unchanged. This is why a
  // shorter reply must stop the sequence before this frame.
  const char* set_cal = "01 7E 08 00 10 02 A5 C0 C1 C2 C3 0A 63";
  const char* cal_reply = "01 00 04 C0 C1 C2 C3 58 A7";
  run_all({
      {"calibration with UID: expected length 4",
       calibration_uid,
       {{cal_reply}, 0, {"01 7E 0C 04 00 22 A9 11 22 33 44 55 66 04 E0 02 D0"}, "04 C0 C1 C2 C3"}},
      {"calibration without UID: expected length 8", calibration, {{cal_reply}, 0, {get_cal}, "04 C0 C1 C2 C3"}},
      {"calibration, no transponder", calibration, {{kNoAnswer}, 36, {get_cal}, "-"}},
      {"calibration write: option 16", set_calibration, {{kFlagsOnly}, 0, {set_cal}, ""}},
      {"calibration write refused by the reader", set_calibration, {{kNoAnswer}, 36, {set_cal}, ""}},
      // 0x3C 0x02: code 572, 572 x 0.169 - 92.7 - 5.4 = -1.432.
      {"temperature, power-off time untouched", temperature0, {{reading}, 0, {measure}, "-1.432000 | 02 3C 02"}},
      {"raised before, set back after", temperature1, {{done, reading, done}, 0, {raise, measure, lower}, "-1.432000 | 02 3C 02"}},
      {"calibration refreshed; set to 80 afterwards though never raised",
       temperature2,
       {{cal_reply, kFlagsOnly, reading, done}, 0, {get_cal, set_cal, measure, lower}, "-1.432000 | 02 3C 02"}},
      {"a failed reading leaves the raised time",
       temperature3,
       {{done, cal_reply, kFlagsOnly, kNoAnswer}, 36, {raise, get_cal, set_cal, measure}, "-1.000000 | -"}},
      {"a failed calibration read stops", temperature2, {{kNoAnswer}, 36, {get_cal}, "-1.000000 | -"}},
      {"a calibration shorter than 4 bytes is not written back",
       temperature2,
       {{"01 00 03 C0 C1 C2 60 15"}, 63, {get_cal}, "-1.000000 | -"}},
      {"a reading of one byte", temperature0, {{"01 00 01 3C AD FD"}, 63, {measure}, "-1.000000 | 01 3C"}},
  });
}

// The interface type decides the path; 868 would take the custom dialogue.
TEST_F(ZemaHfTest, OtherInterfaceTypes) {
  // 125 is accepted as a setting, yet the commands below have no path for it: they return 79 with
  // no request sent and leave their outputs at the presets.
  ASSERT_EQ(c_set_interface_type(125), 0u);
  run(3, init, {{}, 79, {}, ""});
  run(3, [](int32_t h, std::string*) { return c_zema_set_passive(h, nullptr, 2); }, {{}, 79, {}, ""});
  run(3, [](int32_t h, std::string*) { return c_zema_verify_password(h, nullptr, 2, 0); }, {{}, 79, {}, ""});
  run(3, battery0, {{}, 79, {}, "-1.000000"});
  run(3, log_state, {{}, 79, {}, "EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE | -"});
  run(3, setup, {{}, 79, {}, "-"});
  // The temperature log does nothing and reports success.
  run(3, log_two_blocks,
      {{},
       0,
       {},
       "-1.000000 -1.000000 -1.000000 -1.000000 -1.000000 -1.000000 -1.000000 | -1.000000 "
       "-1.000000 -1.000000 | 238 238 238 | -"});
  const auto readout = platform::hex("10 82 B7 0E EE 7F 1A 50 39 BE F0 7E C2 34 7F 06 6E");
  uint32_t v[7] = {1, 1, 1, 1, 1, 1, 1};
  // The start time decoder differs from the other three: it reports success without writing, so
  // its result alone does not tell whether the outputs are valid.
  EXPECT_EQ(c_zema_get_start_time(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], readout.data()), 0u);
  EXPECT_EQ(v[0], 1u);  // nothing written
  EXPECT_EQ(c_zema_get_log_mode(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], readout.data()), 79u);
  EXPECT_EQ(c_zema_get_delay_time(&v[0], &v[1], &v[2], &v[3], readout.data()), 79u);
  double l[4] = {};
  EXPECT_EQ(c_zema_get_log_limits(&l[0], &l[1], &l[2], &l[3], readout.data()), 79u);
  // Calibration and single temperature always send their HF requests.
  run(3, temperature0, {{"01 00 02 3C 02 64 B2"}, 0, {"01 7E 04 02 00 02 AD C0 49"}, "-1.432000 | 02 3C 02"});
  // Set directly in the driver's settings. The same two frames as on HF must still go out, which
  // shows that these calls do not look at the interface type.
  default_driver().settings.interface_type = 868;
  run(3, temperature0, {{"01 00 02 3C 02 64 B2"}, 0, {"01 7E 04 02 00 02 AD C0 49"}, "-1.432000 | 02 3C 02"});
  run(3, calibration, {{"01 00 04 C0 C1 C2 C3 58 A7"}, 0, {"01 7E 04 08 00 02 A9 4A D3"}, "04 C0 C1 C2 C3"});
}

}  // namespace
}  // namespace zem
