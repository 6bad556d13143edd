// SPDX-License-Identifier: Apache-2.0
// variosens exports against the virtual reader's label, which logs on the virtual
// clock: configure, start, let time pass, read the state and the samples back.
#include <gtest/gtest.h>

#include <vector>

#include "sim/iso15693.hpp"
#include "sim/variosens.hpp"
#include "tests/reader_fixture.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

// Drives the exported variosens calls from end to end against a simulated label whose logging
// follows a virtual clock. A state read copies the label's block to the caller and into a kept
// copy, and the decoders without a handle work from that copy, so each test must read the state
// before it decodes. The calibration fetched that way turns limits in degrees into counter values
// when a log is set up, and stored counters back into degrees when samples are read. Time passes
// when a test advances the platform.
constexpr uint8_t kUnaddressed = 0x02;
// The ISO 15693 address flag 0x20 added to 0x02: the request then carries a UID, and the
// transponder with that UID answers.
constexpr uint8_t kAddressed = 0x22;

// Places one label in the virtual reader's field and gives it a clock and a temperature curve,
// then offers helpers for the steps the tests share. The calibration members are filled by
// read_calibration() and used by start() and samples(), so start() has to come before samples().
class VariosensSimTest : public testing_reader::SimTest {
 protected:
  VariosensSimTest() : label(reader.field().place<sim::VariosensLabel>(0x5A000001u)) {
    // The label takes its time from the platform, so platform.advance() is what makes samples come
    // due.
    label.clock = [this] { return uint64_t{platform.now()}; };
    // 20 degrees, rising by one degree a minute from the time the test starts.
    const uint64_t t0 = platform.now();
    // Copies t0, since the local is gone when the label asks for a temperature later. One minute
    // after t0 the curve gives 20 + 60000 / 60000 = 21 degrees.
    label.temperature = [t0](uint64_t ms) { return 20.0 + double(ms - t0) / 60000.0; };
  }

  // The label's calibration from a state read.
  void read_calibration() {
    // One length byte and 32 bytes of state.
    uint8_t state[33] = {};
    ASSERT_EQ(c_variosens_get_log_state(handle, nullptr, kUnaddressed, state), 0u);
    ASSERT_EQ(state[0], 32);
    ASSERT_EQ(c_variosens_get_calibration_data(&t1, &t2, &c1, &c2), 0u);
  }

  // init, timer, mode with limits in degrees, start time in block 3, start.
  void start(uint32_t interval_s, uint32_t samples, uint8_t mode, double low, double high) {
    // Must come first: the limits passed to set_log_mode below are converted with this
    // calibration.
    read_calibration();
    ASSERT_EQ(c_variosens_init(handle, nullptr, kUnaddressed, 0), 0u);
    ASSERT_EQ(c_variosens_set_log_timer(handle, nullptr, kUnaddressed, interval_s, samples), 0u);
    ASSERT_EQ(c_variosens_set_log_mode(handle, nullptr, kUnaddressed, mode, 0, 0, 0, &low, &high,
                                       &t1, &t2, c1, c2),
              0u);
    // Low byte first, so the decoders give it back as 0x12345678.
    const uint8_t start_time[4] = {0x78, 0x56, 0x34, 0x12};
    ASSERT_EQ(c_variosens_write_single_block(handle, nullptr, kUnaddressed, 3, start_time), 0u);
    ASSERT_EQ(c_variosens_set_passive(handle, nullptr, kUnaddressed), 0u);
  }

  // The kept samples in degrees, read from block 8 on.
  std::vector<double> samples(uint32_t count) {
    std::vector<double> out;
    // A sample takes two bytes and a block holds two samples: 5 samples need 3 blocks, or 12
    // bytes. The read takes the number of blocks less one, so count must be at least 1.
    const uint8_t blocks = static_cast<uint8_t>((count + 1) / 2);
    uint8_t reply[256] = {};
    EXPECT_EQ(c_variosens_read_multiple_blocks(handle, nullptr, kUnaddressed, 8, blocks - 1, reply),
              0u);
    EXPECT_EQ(reply[0], 4 * blocks);
    for (uint32_t i = 0; i < count; ++i) {
      // Sample i starts at byte 1 + 2 * i, behind the length byte, with its low byte first.
      const uint32_t counter = reply[1 + 2 * i] | reply[2 + 2 * i] << 8;
      double t = 0;
      EXPECT_EQ(c_variosens_countervalue_to_temp(&t, counter, &t1, &t2, c1, c2), 0u);
      out.push_back(t);
    }
    return out;
  }

  // Besides returning the number of samples, this refreshes the kept block. The decoder calls that
  // follow it in the tests see the label as it was at this moment.
  uint32_t logged() {
    uint8_t state[33] = {};
    EXPECT_EQ(c_variosens_get_log_state(handle, nullptr, kUnaddressed, state), 0u);
    uint32_t value = 0;
    c_variosens_get_log_counter(nullptr, nullptr, nullptr, nullptr, &value);
    return value;
  }

  sim::VariosensLabel& label;
  double t1 = 0, t2 = 0;
  uint32_t c1 = 0, c2 = 0;
};

// 80 degrees spread over 800 counts make 0.1 degree a count, so a limit of 15.0 degrees becomes
// 150 + 35 * 10 = 500.
TEST_F(VariosensSimTest, CalibrationOfTheLabel) {
  read_calibration();
  EXPECT_DOUBLE_EQ(t1, -20.0);
  EXPECT_DOUBLE_EQ(t2, 60.0);
  EXPECT_EQ(c1, 150u);
  EXPECT_EQ(c2, 950u);
}

TEST_F(VariosensSimTest, LogsOneSampleAnIntervalAndReadsThemBackInDegrees) {
  start(60, 0, 0, 15.0, 30.0);
  // Half a second beyond the fifth interval, so the count does not hang on a sample falling due at
  // the very moment of the read.
  platform.advance(5 * 60000 + 500);
  EXPECT_EQ(logged(), 5u);

  // Outputs expected to be 0 start at 9 here and below, so a decoder that writes nothing would be
  // noticed.
  uint32_t start_time = 0, interval = 0, wanted = 9;
  c_variosens_get_log_timer(&start_time, &interval, &wanted);
  EXPECT_EQ(start_time, 0x12345678u);
  EXPECT_EQ(interval, 60u);
  EXPECT_EQ(wanted, 0u);

  uint8_t mode = 9, flag_a = 9, parameter = 9, flag_b = 9, counter_byte = 9, field = 9, flag1 = 0,
          flag2 = 9;
  double low = 0, high = 0;
  ASSERT_EQ(c_variosens_get_log_mode(&mode, &flag_a, &parameter, &flag_b, &low, &high, &t1, &t2,
                                     c1, c2),
            0u);
  EXPECT_EQ(mode, 0);
  EXPECT_DOUBLE_EQ(low, 15.0);
  EXPECT_DOUBLE_EQ(high, 30.0);
  c_variosens_get_log_counter(&counter_byte, &field, &flag1, &flag2, nullptr);
  EXPECT_EQ(counter_byte, 0);  // none above 30 degrees
  EXPECT_EQ(field, 0);         // none below 15
  EXPECT_EQ(flag1, 1);         // logging
  EXPECT_EQ(flag2, 0);         // memory not full

  // Samples at 1, 2, ... minutes: 21, 22, ... degrees (the counter has 0.1 degree steps).
  const std::vector<double> t = samples(5);
  ASSERT_EQ(t.size(), 5u);
  // The tolerance is a little over half a counter step of 0.1 degree, enough for a sample rounded
  // to its nearest step.
  for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], 21.0 + double(i), 0.051) << i;

  uint32_t seconds = 0;
  uint8_t to_next = 0, running = 0, reply[5] = {};
  ASSERT_EQ(c_variosens_get_timer_state(handle, nullptr, kUnaddressed, &seconds, &to_next, &running,
                                        reply),
            0u);
  EXPECT_EQ(seconds, 300u);
  EXPECT_EQ(to_next, 60u);
  EXPECT_EQ(running, 1);
  EXPECT_EQ(reply[0], 4);

  uint8_t state = 9, battery = 0, state_reply[9] = {};
  ASSERT_EQ(c_variosens_get_state(handle, nullptr, kUnaddressed, &state, 0, 0, 0, &battery,
                                  state_reply),
            0u);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(battery, 97);
}

// Three samples 30 s apart are complete after 90 s. The clock then runs on to ten minutes, and the
// count stays at 3 with the logging flag cleared.
TEST_F(VariosensSimTest, StopsAfterTheSamplesAsked) {
  start(30, 3, 0, 0.0, 100.0);
  platform.advance(10 * 60000);
  EXPECT_EQ(logged(), 3u);
  uint8_t flag1 = 9;
  c_variosens_get_log_counter(nullptr, nullptr, &flag1, nullptr, nullptr);
  EXPECT_EQ(flag1, 0);
  uint8_t state = 9;
  ASSERT_EQ(c_variosens_get_state(handle, nullptr, kUnaddressed, &state, 0, 0, 0, nullptr, nullptr),
            0u);
  EXPECT_EQ(state, 2);  // finished
}

TEST_F(VariosensSimTest, LimitModeKeepsOnlySamplesOutsideTheLimits) {
  // 21 .. 30 degrees over ten minutes; limits 22.5 and 27.5.
  start(60, 0, 1, 22.5, 27.5);
  // Ten samples fall due, 21 to 30 degrees. The five from 23 to 27 lie within the limits and are
  // dropped, which leaves 2 + 3 = 5.
  platform.advance(10 * 60000 + 100);
  const uint32_t kept = logged();
  uint8_t above = 0, below = 0;
  c_variosens_get_log_counter(&above, &below, nullptr, nullptr, nullptr);
  EXPECT_EQ(below, 2);  // 21, 22
  EXPECT_EQ(above, 3);  // 28, 29, 30
  ASSERT_EQ(kept, 5u);
  // Kept samples are stored without gaps: 28 follows 22 directly, so a position no longer gives
  // the time of a sample.
  const std::vector<double> t = samples(kept);
  const double expected[] = {21, 22, 28, 29, 30};
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(t[i], expected[i], 0.051) << i;
}

TEST_F(VariosensSimTest, AddressedRequests) {
  uint8_t state[33] = {};
  EXPECT_EQ(c_variosens_get_log_state(handle, label.id().data(), kAddressed, state), 0u);
  EXPECT_EQ(state[0], 32);
  // Another UID: nobody answers (the reader's status 0xB0).
  uint8_t other[8] = {1, 2, 3, 4, 0, 1, 0x17, 0xE0};
  EXPECT_EQ(c_variosens_get_log_state(handle, other, kAddressed, state), 36u);
  EXPECT_EQ(c_variosens_init(handle, other, kAddressed, 0), 36u);
}

TEST_F(VariosensSimTest, LabelAmongOtherIso15693Transponders) {
  reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_slix, 0x01020304u);
  // Custom commands of manufacturer 0x17 reach only the label.
  uint8_t state[33] = {};
  EXPECT_EQ(c_variosens_get_log_state(handle, nullptr, kUnaddressed, state), 0u);
  EXPECT_EQ(state[0], 32);
  // Block reads and writes are standard ISO 15693 commands that both transponders may answer, so
  // from here on the label is addressed by its UID.
  const uint8_t data[4] = {0xA1, 0xA2, 0xA3, 0xA4};
  EXPECT_EQ(c_variosens_write_single_block(handle, label.id().data(), kAddressed, 3, data), 0u);
  uint8_t reply[5] = {};
  EXPECT_EQ(c_variosens_read_multiple_blocks(handle, label.id().data(), kAddressed, 3, 0, reply),
            0u);
  EXPECT_EQ(std::vector<uint8_t>(reply, reply + 5), (std::vector<uint8_t>{4, 0xA1, 0xA2, 0xA3, 0xA4}));
}

TEST_F(VariosensSimTest, LinkFaultsLeaveTheKeptBlock) {
  read_calibration();
  // Byte 12 is the first byte of block 3, where the start time lies with its low byte first.
  label.memory()[12] = 0x99;  // the start time changes on the label
  // A shortened reply and then a wrong checksum each give 63, and the start time still decodes as
  // the old 0. The third read arrives whole and brings 0x99.
  reader.truncate_next(3);
  uint8_t state[33] = {};
  EXPECT_EQ(c_variosens_get_log_state(handle, nullptr, kUnaddressed, state), 63u);
  uint32_t start_time = 1;
  c_variosens_get_start_time(0, 0, 0, 0, 0, 0, &start_time);
  EXPECT_EQ(start_time, 0u);
  reader.corrupt_checksum_next();
  EXPECT_EQ(c_variosens_get_log_state(handle, nullptr, kUnaddressed, state), 63u);
  EXPECT_EQ(c_variosens_get_log_state(handle, nullptr, kUnaddressed, state), 0u);
  c_variosens_get_start_time(0, 0, 0, 0, 0, 0, &start_time);
  EXPECT_EQ(start_time, 0x99u);
}

TEST_F(VariosensSimTest, UnderTheLenFrame) {
  ASSERT_EQ(c_set_protocol_type(4098), 0u);
  // The driver and the virtual reader must both be switched, as each frames its own side of the
  // exchange.
  reader.settings().protocol = 4098;
  read_calibration();
  EXPECT_EQ(c1, 150u);
}

}  // namespace
}  // namespace zem
