// SPDX-License-Identifier: Apache-2.0
// The zemlog exports against the virtual zemlog device: logging and reading datasets,
// the logging parameters in the reader EEPROM, the device check and the retries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/scripted.hpp"
#include "sim/reader_control.hpp"
#include "sim/zemlog.hpp"
#include "tests/reader_fixture.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::to_hex;

// gtest builds a fresh fixture for each test, so the device state set up here is the starting
// point of every case. Tests arrange or inspect the simulated side through log() and control() and
// make their calls through the handle, which lets a result be checked both as returned and as
// stored.
class ZemlogSimTest : public testing_reader::SimTest {
 protected:
  // The tests start with a device that answers, in layout 0x21, which is the 33 passed to the
  // exports. A test for another layout has to switch it first.
  ZemlogSimTest() {
    log().present = true;
    log().reset(0x21);
  }
  // This is a reference into the reader's state, so a change takes effect for the next command.
  // Its eeprom is not the one in control(): the rollover flag is byte 6 here, while the parameters
  // are bytes 224 to 239 there.
  sim::ZemlogDevice& log() { return reader.state<sim::ZemlogDevice>(); }
  sim::ReaderControlState& control() { return reader.state<sim::ReaderControlState>(); }
  // The reader identification marks a zemlog device by a data byte 6 other than 0.
  void mark_as_zemlog() { reader.identity().reader_id = sim::from_hex("34 12 00 00 00 00 01 40"); }
  // The ASSERT leaves only this helper, so the calling test goes on after a failed read.
  void expect_counters(uint32_t layout, uint32_t count, uint32_t number) {
    uint32_t c = 0, n = 0;
    ASSERT_EQ(zemlog_c_get_datacount(handle, layout, &c, &n), 0u);
    EXPECT_EQ(c, count);
    EXPECT_EQ(n, number);
  }
  // Packed BCD in the order year, month, day, hour, minute, second: stamp(10) is 26 12 24 12 10
  // 00, that is 12:10:00 on 24 December 2026.
  static std::array<uint8_t, 6> stamp(uint8_t minute) {
    return {0x26, 0x12, 0x24, 0x12, sim::zemlog_bcd(minute), 0x00};
  }
};

TEST_F(ZemlogSimTest, LoggedRecordsAreCountedAndRead) {
  for (uint8_t i = 0; i < 3; ++i) log().log({uint8_t(0xA0 + i)}, stamp(10 * i));
  expect_counters(33, 3, 3);
  uint8_t out[129] = {};
  // Record indexes start at 0, so start 1 with count 2 returns the records A1 and A2. out[0] holds
  // the number of bytes that follow, 2 x 16 = 32 = 0x20.
  ASSERT_EQ(zemlog_c_get_dataset(handle, 33, 1, 2, out), 0u);
  EXPECT_EQ(to_hex(out, 33),
            "20 A1 00 00 00 00 00 00 00 1A 0C 18 0C 0A 00 00 00 "
            "A2 00 00 00 00 00 00 00 1A 0C 18 0C 14 00 00 00");
  // Setting the number moves where the next record goes.
  ASSERT_EQ(zemlog_c_set_datasetnumber(handle, 33, 1), 0u);
  // The new record lands on index 1 and replaces A1. The count therefore stays 3, while the number
  // moves from 1 to 2.
  log().log({0xEE}, stamp(40));
  ASSERT_EQ(zemlog_c_get_dataset(handle, 33, 1, 1, out), 0u);
  EXPECT_EQ(out[1], 0xEE);
  expect_counters(33, 3, 2);
  ASSERT_EQ(zemlog_c_reset_datasetcount(handle, 33), 0u);
  expect_counters(33, 0, 0);
}

TEST_F(ZemlogSimTest, EachLayout) {
  const struct {
    uint8_t layout;
    uint32_t size;
  } layouts[] = {{0x20, 16}, {0x21, 16}, {0x22, 128}, {0x41, 32}};
  for (const auto& l : layouts) {
    SCOPED_TRACE(int(l.layout));
    // The reset clears the counters left by the previous layout; without it the expected 2 and 2
    // would not hold.
    ASSERT_EQ(zemlog_c_reset_datasetcount(handle, l.layout), 0u);
    log().layout = l.layout;
    log().log({0x11, 0x22}, stamp(1));
    log().log({0x33, 0x44}, stamp(2));
    expect_counters(l.layout, 2, 2);
    uint8_t out[129] = {};
    ASSERT_EQ(zemlog_c_get_dataset(handle, l.layout, 1, 1, out), 0u);
    EXPECT_EQ(out[0], l.size);
    EXPECT_EQ(to_hex(out + 1, 2), "33 44");
    // The time stamp starts at byte 8 of a record in all four layouts, which is out + 9 after the
    // length byte.
    EXPECT_EQ(to_hex(out + 9, 6), "1A 0C 18 0C 02 00");
  }
}

TEST_F(ZemlogSimTest, ClockAndState) {
  ASSERT_EQ(zemlog_c_set_time(handle, 2027, 1, 31, 23, 59, 58), 0u);
  // The device keeps a two-digit year, so 2027 is stored as 27 and the read adds the century back.
  EXPECT_EQ(to_hex(sim::Bytes(log().clock.begin(), log().clock.end())), "27 01 31 23 59 58");
  uint32_t t[7] = {};
  ASSERT_EQ(zemlog_c_get_time(handle, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6]), 0u);
  EXPECT_EQ(std::vector<uint32_t>(t, t + 7), (std::vector<uint32_t>{2027, 1, 31, 23, 59, 58, 0}));
  // The first byte gives the flag and the other three the values: 0x40 = 64 x 19.53125 = 1250, 0
  // gives 0, and 2 x 402.5 = 805.
  log().state[3] = {0x00, 0x40, 0x00, 0x02};
  double v1 = 0, v2 = 0, v3 = 0;
  uint8_t flag = 9;
  ASSERT_EQ(zemlog_c_get_state(handle, 3, &v1, &v2, &v3, &flag, nullptr), 0u);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(v1, 1250.0);
  EXPECT_EQ(v2, 0.0);
  EXPECT_EQ(v3, 805.0);
}

TEST_F(ZemlogSimTest, WithoutTheDeviceNothingAnswers) {
  log().present = false;
  uint32_t year = 0;
  EXPECT_EQ(zemlog_c_get_time(handle, &year, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 63u);
  EXPECT_EQ(zemlog_c_reset_datasetcount(handle, 33), 63u);
}

TEST_F(ZemlogSimTest, ParametersRoundTrip) {
  // Without this mark the read skips the device's own bytes 6, 14 and 15.
  mark_as_zemlog();
  log().eeprom[6] = 1;
  log().eeprom[14] = 0x05;
  log().eeprom[15] = 0x3C;
  control().eeprom[208] = 0x01;
  control().eeprom[209] = 0x02;
  control().eeprom[210] = 0x03;
  ASSERT_EQ(zemlog_c_set_parameters(handle, 600, 86400, 10, 3, 100000, 1), 0u);
  EXPECT_TRUE(control().service);  // the reader was told to take them over
  zemlog_parameter_record record{};
  uint8_t raw[20] = {};
  ASSERT_EQ(zemlog_c_get_parameters(handle, &record, raw), 0u);
  // The length 0x13 = 19 covers the three bytes from 208 and the sixteen parameter bytes, low byte
  // first. The parameters take 3, 4, 2, 2, 4 and 1 bytes: 600 = 0x258 becomes 58 02 00 and 86400 =
  // 0x15180 becomes 80 51 01 00.
  EXPECT_EQ(to_hex(raw, 20), "13 01 02 03 58 02 00 80 51 01 00 0A 00 03 00 A0 86 01 00 01");
  EXPECT_EQ(record.device_value, 0x030201u);
  EXPECT_EQ(record.parameter_1, 600u);
  EXPECT_EQ(record.parameter_2, 86400u);
  EXPECT_EQ(record.parameter_3, 10u);
  EXPECT_EQ(record.parameter_4, 3u);
  EXPECT_EQ(record.parameter_5, 100000u);
  EXPECT_EQ(record.parameter_6, 1u);
  EXPECT_EQ(record.rollover_flag, 1u);
  EXPECT_EQ(record.ee_byte_14, 0x05u);
  EXPECT_EQ(record.ee_byte_15, 0x3Cu);
}

TEST_F(ZemlogSimTest, ParametersOfAReaderThatIsNoZemlog) {
  zemlog_parameter_record record;
  // The fill pattern tells a field that was written from one that was left alone, which zeros
  // could not.
  std::memset(&record, 0xAA, sizeof record);
  uint8_t raw[20] = {};
  ASSERT_EQ(zemlog_c_get_parameters(handle, &record, raw), 0u);
  EXPECT_EQ(raw[0], 19);
  EXPECT_EQ(record.parameter_1, 0u);
  // The device's own bytes are not asked for and stay as they were.
  EXPECT_EQ(record.rollover_flag, 0xAA);
  EXPECT_EQ(record.ee_byte_14, 0xAA);
  EXPECT_EQ(record.ee_byte_15, 0xAA);
}

// A byte that fails is asked for again; the fifth failure in all ends the read with it,
// and nothing is written out.
TEST_F(ZemlogSimTest, ParameterReadRetriesWithinFiveFailures) {
  control().eeprom[239] = 0x77;
  // Four failures are still within the limit, so the fifth request succeeds and the read carries
  // on to its last byte, 239, which ends up in raw[19].
  for (int i = 0; i < 4; ++i) reader.silence_next();
  uint8_t raw[20] = {};
  zemlog_parameter_record record{};
  ASSERT_EQ(zemlog_c_get_parameters(handle, &record, raw), 0u);
  EXPECT_EQ(raw[19], 0x77);
  EXPECT_EQ(record.parameter_6, 0x77);

  reader.clear_handled();
  std::memset(raw, 0x55, sizeof raw);
  for (int i = 0; i < 5; ++i) reader.silence_next();
  EXPECT_EQ(zemlog_c_get_parameters(handle, &record, raw), 63u);
  EXPECT_EQ(reader.handled().size(), 5u);  // the first byte, five times
  EXPECT_EQ(raw[0], 0x55);
}

TEST_F(ZemlogSimTest, ParameterWriteRetriesAndGivesUp) {
  for (int i = 0; i < 3; ++i) reader.silence_next();
  ASSERT_EQ(zemlog_c_set_parameters(handle, 1, 2, 3, 4, 5, 6), 0u);
  EXPECT_EQ(control().eeprom[224], 1);
  EXPECT_EQ(control().eeprom[239], 6);

  // The successful write above set the service mark, so it is cleared to show that the failing
  // call does not set it again.
  control().service = false;
  reader.clear_handled();
  for (int i = 0; i < 5; ++i) reader.silence_next();
  EXPECT_EQ(zemlog_c_set_parameters(handle, 1, 2, 3, 4, 5, 6), 63u);
  EXPECT_EQ(reader.handled().size(), 5u);
  EXPECT_FALSE(control().service);  // no service command after a failed write
}

TEST_F(ZemlogSimTest, RolloverFlag) {
  EXPECT_EQ(zemlog_c_set_rollover_flag(handle, 1), 79u);  // a plain reader
  EXPECT_EQ(log().eeprom[6], 0);
  mark_as_zemlog();
  reader.clear_handled();
  // Values above 1 are refused before the device check, so not even an identification request goes
  // out.
  EXPECT_EQ(zemlog_c_set_rollover_flag(handle, 2), 79u);
  EXPECT_TRUE(reader.handled().empty());
  ASSERT_EQ(zemlog_c_set_rollover_flag(handle, 1), 0u);
  EXPECT_EQ(log().eeprom[6], 1);
  // The write is tried up to five times: four silent tries, then one that is answered.
  int silent = 4;
  // The handler stays installed and holds silent by reference, so assigning silent later arms it
  // again. With 4 it swallows four writes and passes the fifth on to the simulated device.
  reader.set_handler(sim::FrameKind::classic, 0xE2, [&silent](sim::Reader&, const sim::Request&) {
    return silent-- > 0 ? sim::no_answer() : sim::pass();
  });
  ASSERT_EQ(zemlog_c_set_rollover_flag(handle, 0), 0u);
  EXPECT_EQ(log().eeprom[6], 0);
  silent = 5;
  // The flag is put back to 1 so that a write of 0 getting through would show.
  log().eeprom[6] = 1;
  EXPECT_EQ(zemlog_c_set_rollover_flag(handle, 0), 63u);
  EXPECT_EQ(log().eeprom[6], 1);
}

TEST_F(ZemlogSimTest, DeviceCheckGivesUpAfterFiveTries) {
  mark_as_zemlog();
  int tries = 0;
  reader.set_handler(sim::FrameKind::classic, 0xF6, [&tries](sim::Reader&, const sim::Request&) {
    ++tries;
    return sim::no_answer();
  });
  // An unanswered check gives the flag setter the same 79 as a plain reader, whereas the parameter
  // read below reports 63.
  EXPECT_EQ(zemlog_c_set_rollover_flag(handle, 1), 79u);
  EXPECT_EQ(tries, 5);
  EXPECT_EQ(log().eeprom[6], 0);
  tries = 0;
  zemlog_parameter_record record{};
  EXPECT_EQ(zemlog_c_get_parameters(handle, &record, nullptr), 63u);
  EXPECT_EQ(tries, 5);
}

TEST_F(ZemlogSimTest, LoggingBeyondTheMemoryWrapsAndSetsTheRolloverFlag) {
  log().reset(0x22);
  // (32768 - 64) / 128 = 255 records fit.
  for (int i = 0; i < 256; ++i) log().log({uint8_t(i)}, stamp(0));
  // Record 256 goes to index 0 and overwrites the first one. The count stays at the capacity of
  // 255 and the number is 1 again.
  expect_counters(34, 255, 1);
  uint8_t out[129] = {};
  ASSERT_EQ(zemlog_c_get_dataset(handle, 34, 0, 1, out), 0u);
  EXPECT_EQ(out[1], 255);
  mark_as_zemlog();
  zemlog_parameter_record record{};
  ASSERT_EQ(zemlog_c_get_parameters(handle, &record, nullptr), 0u);
  EXPECT_EQ(record.rollover_flag, 1u);
}

}  // namespace
}  // namespace zem
