// SPDX-License-Identifier: Apache-2.0
// UHF sensor temperature against the scripted device: the choice of reader by its
// hardware information, the older reader's request in each mode, the automatic mode,
// the newer reader's transparent sensor command, the four decodings and each failure.
// Frames are written out literally, with their CRC-16/MCRF4XX worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/driver.hpp"
#include "families/uhf/uhf_temperature.hpp"
#include "platform/scripted.hpp"
#include "long_range_fixture.hpp"

namespace zem {
namespace {

using platform::Bytes;
using platform::hex;
using platform::to_hex;

// Feeds a scripted reader's replies to the temperature call and checks the frames sent, the
// result, the decoded value and the reply buffer. A read first asks for the hardware information,
// whose third field decides the path: an older reader gets one request carrying a mode, a newer
// one an open, execute and close dialogue with the tag. On the older path mode 0 stands for a
// current mode kept in the driver's state; a refusal moves it on, so it carries over from one read
// to the next within a test.
const Bytes kEpc = hex("E2 80 11 60 60 00 02 04 AA BB CC DD");

// The fourth byte is the length of what follows it, checksum included: 07 covers 10 28 FF 01 00
// and the two checksum bytes.
const char* const kHardwareRequest = "02 07 00 07 10 28 FF 01 00 DD 54";
// Hardware information whose third field is 01 07 03 (an older reader) or 98 02 06.
const char* const kOlderReader = "02 07 00 0D 00 4C 52 02 10 01 07 03 02 01 00 51 A0";
const char* const kNewerReader = "02 07 00 0D 00 4C 52 02 10 98 02 06 02 01 00 33 8A";
// Status 05 without data. The read hands a reader's status through as its own result, so this
// refusal shows up as 5.
const char* const kRefused = "02 07 00 03 05 E4 0C";

class UhfTemperatureTest : public testing_reader::LongRangeTest {
 protected:
  // 0xEE marks bytes the call has not written; the tests look for it to tell an untouched buffer
  // from a filled one.
  UhfTemperatureTest() { std::memset(reply, 0xEE, sizeof reply); }

  // Sets the temperature to -1000 first, a value no reply here decodes to, so a failed read can be
  // seen to leave the output alone. Without a target the pointer is null and the length 0.
  uint32_t read(uint8_t mode, uint8_t parameter = 0, bool with_target = false) {
    temperature = -1000.0;
    const uhf::Target target{with_target ? kEpc.data() : nullptr,
                             static_cast<uint8_t>(with_target ? kEpc.size() : 0)};
    return uhf::get_temperature_intprotv4(driver, handle, mode, parameter, target, &temperature,
                                          reply);
  }
  // The mode that a read with mode 0 will use. It is 1 until a refusal moves it.
  uint8_t auto_mode() const { return driver.state<uhf::UhfTemperatureState>().mode; }

  double temperature = 0.0;
  // Filled as a length byte followed by the data, so the longest reply accepted on the older path,
  // eight data bytes, takes 9 of the 16.
  uint8_t reply[16];
};

// ---------------------------------------------------------------------------
// Decoding.

struct DecodeCase {
  uint8_t mode;
  uint16_t raw;
  // 999.0 is the value given for a raw word that the mode cannot decode.
  double temperature;
};

// Mode 1 counts quarter degrees with bit 8 as the sign: 0x64 = 100 gives 25.0, and 0x1FC gives
// (252 - 256) / 4 = -1.0. Mode 2 takes the low ten bits, so 0xFC00 counts as 0. Mode 3 is a signed
// word in 1/256 degree: 0x1900 = 6400 gives 25.0. Mode 4 needs bit 0 set and drops the low three
// bits: 0x0C81 >> 3 = 400 sixteenths, again 25.0. Modes outside 1 to 4 give 999.
const DecodeCase kDecodes[] = {
    {1, 0x0064, 25.0},   {1, 0x01FC, -1.0},    {1, 0x0100, 999.0}, {1, 0x8064, 999.0},
    {1, 0x7E64, 25.0},   // bits 9-14 are ignored
    {1, 0x00FF, 63.75},  {1, 0x0101, -63.75},
    {2, 0x0200, 512 * 0.18 - 89.3},           {2, 0xFC00, -89.3},  {2, 0x03FF, 1023 * 0.18 - 89.3},
    {3, 0x1900, 25.0},   {3, 0xFF00, -1.0},    {3, 0x1901, 999.0}, {3, 0x8000, -128.0},
    {3, 0x7FF0, 127.9375},
    {4, 0x0C81, 25.0},   {4, 0x0C80, 999.0},   {4, 0xFF81, -1.0},  {4, 0xFFF9, -0.0625}, {4, 0x8001, -256.0},
    {4, 0x7FF9, 255.9375},
    {0, 0x0064, 999.0},  {5, 0x0064, 999.0},
};

TEST(UhfTemperatureDecode, FourFormats) {
  for (const auto& c : kDecodes) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " raw " + std::to_string(c.raw));
    EXPECT_DOUBLE_EQ(uhf::decode_temperature(c.mode, c.raw), c.temperature);
  }
}

struct ReaderKindCase {
  const char* field;
  bool newer;
};

// The rows sit on both sides of each limit. With 98 in front, 02 06 up to 03 00 counts as newer
// and 03 01 no longer does; with F1 00 in front, 06 to 0B does. Another first byte, as in 01 07
// 03, means an older reader.
const ReaderKindCase kReaderKinds[] = {
    {"98 02 05", false}, {"98 02 06", true},  {"98 02 FF", true},  {"98 03 00", true},
    {"98 03 01", false}, {"98 01 06", false}, {"F1 00 05", false}, {"F1 00 06", true},
    {"F1 00 0B", true},  {"F1 00 0C", false}, {"F1 01 06", false}, {"01 07 03", false},
};

TEST(UhfTemperatureReaderKind, HardwareInformationRules) {
  for (const auto& c : kReaderKinds) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(uhf::passes_sensor_command(hex(c.field).data()), c.newer);
  }
}

// ---------------------------------------------------------------------------
// The older reader's command.

struct OlderRequestCase {
  const char* name;
  uint8_t mode, parameter;
  bool target;
  const char* request;
};

// After 30 B0 FF 01 comes the mode. Without a target, modes 2 and 4 append the parameter and modes
// 1 and 3 send none, hence lengths 08 and 07. With a target a byte must stand between mode and
// identifier, so modes 1 and 3 fill it with 00; the length is then 4 + 1 + 1 + 12 + 2 = 20 = 0x14.
const OlderRequestCase kOlderRequests[] = {
    {"mode 1", 1, 0x33, false, "02 07 00 07 30 B0 FF 01 01 D2 2E"},
    {"mode 2 with its parameter", 2, 0x33, false, "02 07 00 08 30 B0 FF 01 02 33 35 C5"},
    {"mode 3", 3, 0x33, false, "02 07 00 07 30 B0 FF 01 03 C0 0D"},
    {"mode 4 with its parameter", 4, 0x33, false, "02 07 00 08 30 B0 FF 01 04 33 E5 91"},
    {"mode 1 with a target: mode, 00, the whole identifier", 1, 0x33, true,
     "02 07 00 14 30 B0 FF 01 01 00 E2 80 11 60 60 00 02 04 AA BB CC DD E6 FB"},
    {"mode 3 with a target", 3, 0x33, true,
     "02 07 00 14 30 B0 FF 01 03 00 E2 80 11 60 60 00 02 04 AA BB CC DD 32 06"},
    {"mode 2 with a target", 2, 0x33, true,
     "02 07 00 14 30 B0 FF 01 02 33 E2 80 11 60 60 00 02 04 AA BB CC DD 5F 99"},
    {"automatic: the current mode, parameter 0", 0, 0x33, false, "02 07 00 07 30 B0 FF 01 01 D2 2E"},
};

// The last row relies on the rows before it: its automatic read sends mode 1 because successful
// reads in explicit modes have not moved the current mode. The shared answer 19 00 does not decode
// in mode 1 or 4, yet the result is 0, so the result tells that data arrived and not that it made
// a temperature.
TEST_F(UhfTemperatureTest, OlderReaderRequests) {
  for (const auto& c : kOlderRequests) {
    SCOPED_TRACE(c.name);
    device.clear_records();
    answers({kOlderReader, "02 07 00 05 00 19 00 3B 74"});
    EXPECT_EQ(read(c.mode, c.parameter, c.target), 0u);
    EXPECT_EQ(writes(), (std::vector<std::string>{kHardwareRequest, c.request}));
  }
  EXPECT_EQ(auto_mode(), 1);
}

TEST_F(UhfTemperatureTest, OlderReaderDecodesInTheModeAsked) {
  answers({kOlderReader, "02 07 00 05 00 19 00 3B 74"});
  EXPECT_EQ(read(3), 0u);
  EXPECT_DOUBLE_EQ(temperature, 25.0);
  // Length 2, then the two data bytes, high byte first: 19 00 is the raw word 0x1900.
  EXPECT_EQ(to_hex(reply, 3), "02 19 00");
  answers({kOlderReader, "02 07 00 05 00 19 01 B2 65"});
  EXPECT_EQ(read(3), 0u);
  EXPECT_DOUBLE_EQ(temperature, 999.0);
  answers({kOlderReader, "02 07 00 05 00 00 64 90 13"});
  EXPECT_EQ(read(1), 0u);
  EXPECT_DOUBLE_EQ(temperature, 25.0);
}

// Three refusals in automatic mode leave the current mode at 4; the next one wraps to 1.
TEST_F(UhfTemperatureTest, AutomaticModeAdvancesOnEveryRefusal) {
  // The caller's 0x33 does not reach the wire in automatic mode: the requests in modes 2 and 4
  // carry 00 in its place, and those in modes 1 and 3 have no parameter.
  const char* const requests[] = {"02 07 00 07 30 B0 FF 01 01 D2 2E", "02 07 00 08 30 B0 FF 01 02 00 2D C6",
                                  "02 07 00 07 30 B0 FF 01 03 C0 0D", "02 07 00 08 30 B0 FF 01 04 00 FD 92"};
  const uint8_t after[] = {2, 3, 4, 1};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    device.clear_records();
    answers({kOlderReader, kRefused});
    EXPECT_EQ(read(0, 0x33), 5u);
    EXPECT_EQ(writes(), (std::vector<std::string>{kHardwareRequest, requests[i]}));
    EXPECT_EQ(auto_mode(), after[i]);
  }
}

// A refusal of an explicitly named mode moves the automatic mode too; a lost or
// damaged reply, or a success, does not.
TEST_F(UhfTemperatureTest, WhatMovesTheAutomaticMode) {
  // Mode 4 is refused while the current mode is 1. The current mode goes to 2, so the step counts
  // from the kept mode and not from the one asked.
  answers({kOlderReader, kRefused});
  EXPECT_EQ(read(4, 1), 5u);
  EXPECT_EQ(auto_mode(), 2);
  answers({kOlderReader, ""});
  EXPECT_EQ(read(0), 63u);
  // Carries the refusal status 05 but a wrong checksum, so the status is not believed: the result
  // is 63 and the mode stays.
  answers({kOlderReader, "02 07 00 03 05 00 00"});
  EXPECT_EQ(read(0), 63u);
  // The data 02 00 gives 512 * 0.18 - 89.3 = 2.86 in mode 2. The value proves both that the
  // automatic read used mode 2 and that the two failed replies before it did not move it.
  answers({kOlderReader, "02 07 00 05 00 02 00 02 05"});
  EXPECT_EQ(read(0), 0u);
  EXPECT_DOUBLE_EQ(temperature, 512 * 0.18 - 89.3);
  EXPECT_EQ(auto_mode(), 2);
}

struct OlderReplyCase {
  const char* name;
  const char* reply;
  uint32_t result;
  const char* out;  // the reply buffer afterwards ("" = untouched)
};

// Two to eight data bytes are accepted, and the first two make the raw word. The buffer follows a
// looser rule than the result: a single byte is copied out as 01 19 although the read fails with
// 63, whereas an empty reply, nine bytes or a bad checksum leave it untouched.
const OlderReplyCase kOlderReplies[] = {
    {"no data", "02 07 00 03 00 49 5B", 63, ""},
    {"one data byte", "02 07 00 04 00 19 DB DE", 63, "01 19"},
    {"eight data bytes", "02 07 00 0B 00 19 00 01 02 03 04 05 06 6C 1C", 0, "08 19 00 01 02 03 04 05 06"},
    {"nine data bytes", "02 07 00 0C 00 19 00 01 02 03 04 05 06 07 2F 7D", 63, ""},
    {"bad checksum", "02 07 00 05 00 19 00 00 00", 63, ""},
};

// Refills the buffer for each row, since a row that expects it untouched would otherwise see what
// the row before it left.
TEST_F(UhfTemperatureTest, OlderReaderReplies) {
  for (const auto& c : kOlderReplies) {
    SCOPED_TRACE(c.name);
    std::memset(reply, 0xEE, sizeof reply);
    answers({kOlderReader, c.reply});
    EXPECT_EQ(read(3), c.result);
    if (*c.out) {
      EXPECT_EQ(to_hex(reply, reply[0] + 1u), c.out);
    } else {
      EXPECT_EQ(reply[0], 0xEE);
    }
    if (c.result == 0) {
      EXPECT_DOUBLE_EQ(temperature, 25.0);
    } else {
      EXPECT_EQ(temperature, -1000.0);
    }
    drain();
  }
}

// The mode is judged after the hardware information has been read, because a newer reader takes
// any mode. So one request goes out before 79 is returned, and the current mode stays.
TEST_F(UhfTemperatureTest, OlderReaderModeAbove4) {
  answers({kOlderReader});
  EXPECT_EQ(read(5), 79u);
  EXPECT_EQ(writes(), std::vector<std::string>{kHardwareRequest});
  EXPECT_EQ(auto_mode(), 1);
}

// A reader whose hardware information cannot be read counts as an older one.
TEST_F(UhfTemperatureTest, UnreadableHardwareInformationMeansAnOlderReader) {
  answers({"", "02 07 00 05 00 00 64 90 13"});
  EXPECT_EQ(read(1), 0u);
  EXPECT_DOUBLE_EQ(temperature, 25.0);
  EXPECT_EQ(writes(), (std::vector<std::string>{kHardwareRequest, "02 07 00 07 30 B0 FF 01 01 D2 2E"}));
}

// The same valid reply is taken when it arrives after 420 ms and is too late after 520 ms, which
// puts the limit between the two.
TEST_F(UhfTemperatureTest, OlderReaderWaitsUpTo450Ms) {
  device.script({platform::reply(kOlderReader), platform::pieces({{420, hex("02 07 00 05 00 00 64 90 13")}})});
  EXPECT_EQ(read(1), 0u);
  drain();
  device.script({platform::reply(kOlderReader), platform::pieces({{520, hex("02 07 00 05 00 00 64 90 13")}})});
  EXPECT_EQ(read(1), 63u);
}

// ---------------------------------------------------------------------------
// The newer reader: the sensor command in a transparent dialogue.

const char* const kSensorOpen = "02 07 00 13 30 D2 FF 01 00 E2 80 11 60 60 00 02 04 AA BB CC DD E6 6C";
// 18 command bits E0 01 40/2, the handle 12 34 from bit 18 on, reply length 97, mode 2.
const char* const kSensorExecute = "02 07 00 11 30 D2 FF 01 02 02 00 61 05 02 E0 01 44 8D 00 EA B1";
// The byte after FF 01 names the step of the dialogue: 00 opens it with the identifier, 02
// executes the command, 01 closes it.
const char* const kSensorClose = "02 07 00 07 30 D2 FF 01 01 40 8E";

// The open's answer 12 34 is the handle that the execute frame must carry. Set in behind 18
// command bits it is shifted by two: E0 01 40 with 12 34 becomes E0 01 44 8D 00. The sensor's 00
// 64 gives 25.0 by format 1 although mode 3 was asked.
TEST_F(UhfTemperatureTest, NewerReaderDecodesInFormat1WhateverTheMode) {
  answers({kNewerReader, "02 07 00 05 00 12 34 34 E7", "02 07 00 05 00 00 64 90 13", "02 07 00 03 00 49 5B"});
  EXPECT_EQ(read(3, 0, true), 0u);
  EXPECT_DOUBLE_EQ(temperature, 25.0);
  EXPECT_EQ(writes(), (std::vector<std::string>{kHardwareRequest, kSensorOpen, kSensorExecute,
                                                kSensorClose}));
  // The caller's reply buffer is not written on this path.
  EXPECT_EQ(reply[0], 0xEE);
  // Any mode goes: the sensor command has no mode.
  answers({kNewerReader, "02 07 00 05 00 12 34 34 E7", "02 07 00 05 00 01 00 6A 2F", "02 07 00 03 00 49 5B"});
  // Mode 9 would be refused with 79 on an older reader. Here it has no effect, and the raw word
  // 0x0100 gives 999 with result 0.
  EXPECT_EQ(read(9, 0, true), 0u);
  EXPECT_DOUBLE_EQ(temperature, 999.0);
}

struct NewerReplyCase {
  const char* name;
  std::vector<const char*> replies;  // after the hardware information
  uint32_t result;
};

// Two data bytes are needed and ten are the most taken, against eight on the older path; 01 FC in
// front decodes to -1.0. A refused step gives its own status, and a refused execute keeps 0x0B
// even though the close is then answered with success. The row with a refused open scripts no
// further replies.
const NewerReplyCase kNewerReplies[] = {
    {"ten data bytes", {"02 07 00 05 00 12 34 34 E7", "02 07 00 0D 00 01 FC 02 03 04 05 06 07 08 09 18 EE", "02 07 00 03 00 49 5B"}, 0},
    {"eleven data bytes", {"02 07 00 05 00 12 34 34 E7", "02 07 00 0E 00 01 FC 02 03 04 05 06 07 08 09 0A 8A 3D", "02 07 00 03 00 49 5B"}, 63},
    {"one data byte", {"02 07 00 05 00 12 34 34 E7", "02 07 00 04 00 01 12 42", "02 07 00 03 00 49 5B"}, 63},
    {"execute without data", {"02 07 00 05 00 12 34 34 E7", "02 07 00 03 00 49 5B", "02 07 00 03 00 49 5B"}, 63},
    {"execute refused", {"02 07 00 05 00 12 34 34 E7", "02 07 00 03 0B 9A E5", "02 07 00 03 00 49 5B"}, 0x0B},
    {"open refused", {"02 07 00 03 24 6F 3C"}, 0x24},
};

TEST_F(UhfTemperatureTest, NewerReaderReplies) {
  for (const auto& c : kNewerReplies) {
    SCOPED_TRACE(c.name);
    std::vector<const char*> replies = {kNewerReader};
    replies.insert(replies.end(), c.replies.begin(), c.replies.end());
    answers(replies);
    EXPECT_EQ(read(0), c.result);
    if (c.result == 0) {
      EXPECT_DOUBLE_EQ(temperature, -1.0);
    } else {
      EXPECT_EQ(temperature, -1000.0);
    }
    drain();
  }
  // Refusals inside the dialogue leave the automatic mode alone.
  EXPECT_EQ(auto_mode(), 1);
}

// Calls the function directly because read() passes the fixture's valid handle. The missing handle
// is noticed before the hardware request, so nothing is sent and the temperature keeps its value.
TEST_F(UhfTemperatureTest, NoHandle) {
  temperature = -1000.0;
  EXPECT_EQ(uhf::get_temperature_intprotv4(driver, -1, 1, 0, {}, &temperature, reply), 63u);
  EXPECT_TRUE(device.writes().empty());
  EXPECT_EQ(temperature, -1000.0);
}

}  // namespace
}  // namespace zem
