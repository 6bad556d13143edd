// SPDX-License-Identifier: Apache-2.0
// The zema exports against the virtual reader's loggers on both bands: configure,
// start, let the virtual clock run, read the state, the setup and the log back; the
// password; battery, calibration and single temperature.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/driver.hpp"
#include "families/uhf/epc.hpp"
#include "families/zema/zema.hpp"
#include "platform/scripted.hpp"
#include "sim/iso15693.hpp"
#include "sim/reader_control.hpp"
#include "sim/variosens.hpp"
#include "sim/zema.hpp"
#include "tests/reader_fixture.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::hex;
using platform::to_hex;

const uint8_t kUid[8] = {0x21, 0x43, 0x65, 0x87, 0x00, 0x00, 0x1A, 0xE0};
const uint8_t kPassword[4] = {0x31, 0x41, 0x59, 0x26};

class ZemaSimTest : public testing_reader::SimTest {
 protected:
  template <class T>
  void use_clock(T& tag) {
    tag.clock_ms = [this] { return uint64_t{platform.now()}; };
    // One degree a minute from 2 degrees on.
    tag.profile = [](double s) { return 2.0 + s / 60.0; };
  }
  sim::ZemaHfTag& place_hf() {
    auto& tag = reader.field().place<sim::ZemaHfTag>(sim::Bytes(kUid, kUid + 8));
    use_clock(tag);
    return tag;
  }
  void use_uhf() {
    default_driver().settings.interface_type = 868;
    default_driver().settings.protocol_type = 4;
    reader.settings().protocol = 4;
  }
  // Delay 30 s, a sample a minute, limits 5, 6, 7 and 3 degrees, started.
  void configure(const uint8_t* id, uint8_t flags, uint32_t battery) {
    const double l1 = 5.0, l2 = 6.0, l3 = 7.0, l4 = 3.0;
    ASSERT_EQ(c_zema_init(handle, id, flags, 0, 30, 0), 0u);
    ASSERT_EQ(c_zema_set_log_mode(handle, id, flags, &l4, 60, 0, 0, 0, battery, 0, 0), 0u);
    ASSERT_EQ(c_zema_set_log_limits(handle, id, flags, &l1, &l2, &l3, 0), 0u);
    ASSERT_EQ(c_zema_start_log(handle, id, flags, nullptr, 26, 12, 24, 13, 30, 0), 0u);
  }
  struct State {
    uint32_t s[9] = {};
  };
  State state(const uint8_t* id, uint8_t flags, uint32_t expected = 0) {
    State st;
    uint8_t raw[256] = {};
    uint32_t* s = st.s;
    EXPECT_EQ(c_zema_get_log_state(handle, id, flags, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5],
                                   &s[6], &s[7], &s[8], raw),
              expected);
    return st;
  }
};

TEST_F(ZemaSimTest, HfLoggerLogsOnTheClock) {
  place_hf();
  configure(nullptr, 0x02, 0);
  // 30 s delay, then a sample every minute: after 5 min 30 s, 6 samples (2 .. 7 degrees).
  platform.advance(330'000);
  State st = state(nullptr, 0x02);
  EXPECT_EQ(st.s[1], 1u);  // logging
  EXPECT_EQ(st.s[0], 6u);  // samples
  EXPECT_EQ(st.s[2], 2u);  // phase: logging
  // Above 5, 6, 7 and below 3: samples at 2.5 .. 7.5 degrees.
  EXPECT_EQ(st.s[5], 3u);
  EXPECT_EQ(st.s[6], 2u);
  EXPECT_EQ(st.s[8], 1u);
  EXPECT_EQ(st.s[7], 1u);

  double temp[24];
  for (double& t : temp) t = -99;
  uint8_t raw[256] = {};
  // Blocks 1 and 2 (start 0, offset 0, not absolute).
  ASSERT_EQ(c_zema_get_temperature_log(handle, nullptr, 0x02, 0, 1, 0, 0, 0, 0, 0, 0, nullptr,
                                       nullptr, temp, raw),
            0u);
  EXPECT_EQ(raw[0], 8);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(temp[k], 2.5 + k, 0.17) << k;
  EXPECT_EQ(temp[6], -99.0);
  // The setup reads back what was written.
  uint8_t setup[256] = {};
  ASSERT_EQ(c_zema_get_measurement_setup(handle, kUid, 0x22, setup), 0u);
  uint32_t t[7] = {};
  EXPECT_EQ(c_zema_get_start_time(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6], setup), 0u);
  EXPECT_EQ(std::vector<uint32_t>(t + 1, t + 7), (std::vector<uint32_t>{26, 12, 24, 13, 30, 0}));
  double l[4] = {};
  EXPECT_EQ(c_zema_get_log_limits(&l[0], &l[1], &l[2], &l[3], setup), 0u);
  EXPECT_NEAR(l[0], 5.0, 0.17);
  EXPECT_NEAR(l[3], 3.0, 0.17);
  uint32_t m[7] = {};
  EXPECT_EQ(c_zema_get_log_mode(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], setup), 0u);
  EXPECT_EQ(m[0], 60u);
  uint32_t d[4] = {};
  EXPECT_EQ(c_zema_get_delay_time(&d[0], &d[1], &d[2], &d[3], setup), 0u);
  EXPECT_EQ(d[1], 30u);
  // Passive mode stops the log.
  ASSERT_EQ(c_zema_set_passive(handle, nullptr, 0x02), 0u);
  platform.advance(600'000);
  st = state(nullptr, 0x02);
  EXPECT_EQ(st.s[0], 6u);
  EXPECT_EQ(st.s[1], 0u);
  EXPECT_EQ(st.s[2], 4u);
}

// An unaddressed request reaches every transponder of the field; the first in the
// field's order that answers gives the answer. An ICODE SLIX stays silent on the log
// read (read multiple blocks); a variosens label answers it with its flags and block,
// without the logger's two trailing bytes: too short for the logger's decoding.
TEST_F(ZemaSimTest, AnUnaddressedLogReadIsAnsweredByTheFirstTransponderOfTheFieldThatAnswers) {
  auto read_log = [&] {
    double temp[3] = {};
    uint8_t raw[256] = {};
    return c_zema_get_temperature_log(handle, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr,
                                      temp, raw);
  };
  reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_slix, 0x1A2B3C4Du);
  place_hf();
  reader.field().place<sim::VariosensLabel>(0x5A000001u);
  EXPECT_EQ(read_log(), 0u);
  reader.field().clear();
  reader.field().place<sim::VariosensLabel>(0x5A000001u);
  place_hf();
  EXPECT_EQ(read_log(), 63u);
  // The demo field places the variosens demo before the logger's, in every build.
  reader.field().clear();
  ASSERT_TRUE(sim::place_demo(reader, "all"));
  EXPECT_EQ(read_log(), 63u);
}

TEST_F(ZemaSimTest, HfLogWithTheBattery) {
  auto& tag = place_hf();
  tag.battery_volts = 3.1;
  configure(kUid, 0x22, 1);
  platform.advance(150'000);  // samples at 30, 90 and 150 s
  uint32_t extra[8] = {};
  double battery[8] = {}, temp[8] = {};
  ASSERT_EQ(c_zema_get_temperature_log(handle, kUid, 0x22, 1, 2, 1, 0, 1, 1, 1, 0, extra, battery,
                                       temp, nullptr),
            0u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(temp[k], 2.5 + k, 0.17);
    EXPECT_NEAR(battery[k], 3100.0, 6.32);
    EXPECT_EQ(extra[k], uint32_t(k));
  }
  double volts = 0;
  ASSERT_EQ(c_zema_get_battery_level(handle, kUid, 0x22, 1, &volts), 0u);
  EXPECT_NEAR(volts, 3100.0, 6.32);
}

TEST_F(ZemaSimTest, HfPassword) {
  auto& tag = place_hf();
  ASSERT_EQ(c_zema_set_password(handle, nullptr, 0x02, 3, kPassword), 0u);
  tag.forget_password();  // as after leaving the field
  EXPECT_EQ(c_zema_verify_password(handle, nullptr, 0x02, 0), 15u);
  EXPECT_EQ(c_zema_set_passive(handle, nullptr, 0x02), 15u);
  EXPECT_EQ(c_zema_init(handle, nullptr, 0x02, 0, 0, 0), 15u);
  const uint8_t wrong[4] = {1, 2, 3, 4};
  EXPECT_EQ(c_zema_set_password(handle, nullptr, 0x02, 0, wrong), 15u);
  EXPECT_EQ(c_zema_set_password(handle, nullptr, 0x02, 0, kPassword), 0u);
  EXPECT_EQ(c_zema_verify_password(handle, nullptr, 0x02, 0), 0u);
  EXPECT_EQ(c_zema_set_passive(handle, nullptr, 0x02), 0u);
  // Reading needs no password.
  tag.forget_password();
  State st = state(nullptr, 0x02);
  EXPECT_EQ(st.s[2], 4u);
}

TEST_F(ZemaSimTest, HfCalibrationAndTemperature) {
  auto& tag = place_hf();
  tag.profile = nullptr;
  tag.celsius = 21.0;
  uint8_t reply[256] = {};
  ASSERT_EQ(c_zema_get_internal_calibration(handle, kUid, 0x22, reply), 0u);
  EXPECT_EQ(to_hex(reply, 5), "04 5A 01 7F 80");
  const uint8_t calibration[4] = {1, 2, 3, 4};
  ASSERT_EQ(c_zema_set_internal_calibration(handle, nullptr, 0x02, calibration), 0u);
  EXPECT_EQ(to_hex(tag.calibration.data(), 4), "01 02 03 04");
  double t = 0;
  uint8_t raw[256] = {};
  ASSERT_EQ(c_zema_get_temperature(handle, nullptr, 0x02, 3, raw, &t), 0u);
  EXPECT_NEAR(t, 21.0, 0.17);
  EXPECT_EQ(raw[0], 2);
  EXPECT_EQ(reader.state<sim::ReaderControlState>().auto_off, 80);
  // An addressed request for another UID: nobody answers.
  const uint8_t other[8] = {9, 9, 9, 9, 9, 9, 9, 0xE0};
  EXPECT_EQ(c_zema_get_temperature(handle, other, 0x22, 0, raw, &t), 36u);
  EXPECT_EQ(c_zema_set_passive(handle, other, 0x22), 0xB0u);
}

// --- 868 MHz ---------------------------------------------------------------------

const sim::Bytes kEpc = {0xE2, 0x00, 0x5A, 0x4D, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
const std::vector<uint8_t> kPrefixedEpc = [] {
  std::vector<uint8_t> v = {12};
  v.insert(v.end(), kEpc.begin(), kEpc.end());
  return v;
}();

TEST_F(ZemaSimTest, UhfLoggerLogsOnTheClock) {
  use_uhf();
  auto& tag = sim::place_zema_uhf(reader, kEpc);
  use_clock(tag);
  configure(kPrefixedEpc.data(), 0, 0);
  platform.advance(330'000);
  State st = state(nullptr, 0);
  EXPECT_EQ(st.s[1], 1u);
  EXPECT_EQ(st.s[3], 6u);  // samples
  EXPECT_EQ(st.s[2], 2u);
  EXPECT_EQ(st.s[0], 13u);  // the low byte of string Y: 6 << 1 | 1
  EXPECT_EQ(st.s[5], 3u);
  EXPECT_EQ(st.s[6], 2u);
  EXPECT_EQ(st.s[8], 1u);
  EXPECT_EQ(st.s[7], 6u);  // limit 4 is 80 degrees on this band

  uint8_t setup[256] = {};
  ASSERT_EQ(c_zema_get_measurement_setup(handle, kPrefixedEpc.data(), 0, setup), 0u);
  EXPECT_EQ(setup[0], 16);
  uint32_t m[7] = {9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(c_zema_get_log_mode(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], setup), 0u);
  EXPECT_EQ(std::vector<uint32_t>(m, m + 7), (std::vector<uint32_t>{60, 9, 9, 0, 0, 0, 1}));
  double l[4] = {};
  EXPECT_EQ(c_zema_get_log_limits(&l[0], &l[1], &l[2], &l[3], setup), 0u);
  EXPECT_NEAR(l[2], 7.0, 0.18);
  EXPECT_NEAR(l[3], 80.0, 0.18);  // limit 4 is always written as 80 degrees
  uint32_t d[4] = {9, 9, 9, 9};
  EXPECT_EQ(c_zema_get_delay_time(&d[0], &d[1], &d[2], &d[3], setup), 0u);
  EXPECT_EQ(std::vector<uint32_t>(d, d + 4), (std::vector<uint32_t>{0, 30, 9, 9}));
  uint32_t t[7] = {};
  EXPECT_EQ(c_zema_get_start_time(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6], setup), 0u);
  EXPECT_EQ(std::vector<uint32_t>(t + 1, t + 7), (std::vector<uint32_t>{26, 12, 24, 13, 30, 0}));
}

// The log through a byte read of the user bank: here the long-range reader's word
// read stands in for the band-independent byte read.
uint32_t read_user_bytes(Driver& d, const uint8_t* epc, int32_t start, int32_t count, uint8_t* out) {
  return uhf::read_words(d, d.settings.handle, 3, static_cast<uint32_t>(start),
                         static_cast<uint32_t>(count), uhf::Target{epc, 12}, out);
}

TEST_F(ZemaSimTest, UhfLogReadFromTheUserBank) {
  use_uhf();
  auto& tag = sim::place_zema_uhf(reader, kEpc);
  use_clock(tag);
  configure(kPrefixedEpc.data(), 0, 0);
  platform.advance(570'000);  // 10 samples: 2.5 .. 11.5 degrees
  default_driver().settings.handle = handle;
  zema::GenericAccess access;
  access.read_bytes = read_user_bytes;
  access.identify = [](Driver&, uint8_t* id) {
    id[0] = 12;
    std::copy(kEpc.begin(), kEpc.end(), id + 1);
    return uint32_t{0};
  };
  double temp[64];
  for (double& v : temp) v = -99;
  uint8_t raw[256] = {};
  zema::LogRequest q;
  q.count = 14;  // 112 bits: 11 samples, the last one not yet taken
  ASSERT_EQ(zema::get_temperature_log(default_driver(), handle, zema::Address{}, access, q,
                                      zema::LogOut{nullptr, nullptr, temp, raw}),
            0u);
  EXPECT_EQ(raw[0], 14);
  for (int k = 0; k < 10; ++k) EXPECT_NEAR(temp[k], 2.5 + k, 0.18) << k;
  EXPECT_NEAR(temp[10], -89.3, 1e-9);  // code 0: not taken yet
  EXPECT_EQ(temp[11], -99.0);
}

// Through the exports, with the band-independent inventory, identification and byte
// read behind them.
TEST_F(ZemaSimTest, UhfExportsFindTheLoggerByItsEpc) {
  use_uhf();
  c_set_handle(handle);
  auto& tag = sim::place_zema_uhf(reader, kEpc);
  use_clock(tag);
  configure(kPrefixedEpc.data(), 0, 0);
  platform.advance(570'000);  // 10 samples: 2.5 .. 11.5 degrees
  // The logging state takes the plain EPC and looks it up among the inventoried ones.
  State st = state(kEpc.data(), 0);
  EXPECT_EQ(st.s[3], 10u);
  const uint8_t unknown[12] = {0xE2, 0x00, 0x5A, 0x4D, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};
  state(unknown, 0, 36);

  double temp[64];
  for (double& v : temp) v = -99;
  uint8_t raw[256] = {};
  // 14 bytes from byte 0 (absolute): 11 whole samples, the last not taken yet.
  ASSERT_EQ(c_zema_get_temperature_log(handle, kPrefixedEpc.data(), 0, 0, 14, 0, 0, 0, 1, 1, 0,
                                       nullptr, nullptr, temp, raw),
            0u);
  EXPECT_EQ(raw[0], 14);
  for (int k = 0; k < 10; ++k) EXPECT_NEAR(temp[k], 2.5 + k, 0.18) << k;
  EXPECT_NEAR(temp[10], -89.3, 1e-9);
  EXPECT_EQ(temp[11], -99.0);
  // Without an identifier the logger is identified first; offset 5 starts at byte 10
  // (samples 8 on).
  for (double& v : temp) v = -99;
  ASSERT_EQ(c_zema_get_temperature_log(handle, nullptr, 0, 0, 4, 0, 5, 0, 0, 0, 0, nullptr,
                                       nullptr, temp, raw),
            0u);
  EXPECT_NEAR(temp[0], 10.5, 0.18);
  EXPECT_NEAR(temp[1], 11.5, 0.18);
  EXPECT_EQ(temp[3], -99.0);
}

TEST_F(ZemaSimTest, UhfPasswordBatteryAndRefusals) {
  use_uhf();
  auto& tag = sim::place_zema_uhf(reader, kEpc);
  tag.battery_volts = 3.0;
  double volts = 0;
  ASSERT_EQ(c_zema_get_battery_level(handle, kPrefixedEpc.data(), 0, 0, &volts), 0u);
  EXPECT_NEAR(volts, 3.0, 0.002);
  ASSERT_EQ(c_zema_set_password(handle, kPrefixedEpc.data(), 0, 0, kPassword), 0u);
  tag.forget_password();
  EXPECT_EQ(c_zema_set_passive(handle, kPrefixedEpc.data(), 0), 4u);  // the reader's status 04
  EXPECT_EQ(c_zema_verify_password(handle, kPrefixedEpc.data(), 0, 0), 79u);
  ASSERT_EQ(c_zema_set_password(handle, nullptr, 0, 0, kPassword), 0u);  // given again
  EXPECT_EQ(c_zema_set_passive(handle, nullptr, 0), 0u);
  // A transponder that is not in the field: the dialogue does not open.
  const std::vector<uint8_t> other = {2, 0x30, 0x00};
  EXPECT_EQ(c_zema_set_passive(handle, other.data(), 0), 0x24u);
  // Calibration and single temperature still go as HF requests: no HF logger here.
  double t = 0;
  EXPECT_EQ(c_zema_get_temperature(handle, nullptr, 0, 0, nullptr, &t), 36u);
}

}  // namespace
}  // namespace zem
