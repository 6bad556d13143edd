// SPDX-License-Identifier: Apache-2.0
// zeml and tarn sensor exports end to end against the virtual reader.
#include <gtest/gtest.h>

#include <vector>

#include "core/driver.hpp"
#include "platform/scripted.hpp"
#include "sim/reader.hpp"
#include "sim/zeml_tarn.hpp"
#include "tests/reader_fixture.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using ZemlTarnSimTest = testing_reader::SimTest;

// The pieces of 16, 64 and 128 bytes go to ranges that do not overlap, 0x0100 to 0x010F, 0x7F00 to
// 0x7F3F and 0x2000 to 0x207F, so all three can be written before the first is read back.
TEST_F(ZemlTarnSimTest, EepromRoundTripsInEveryPieceSize) {
  ASSERT_GT(handle, 0);
  reader.field().place<sim::ZemlTag>();
  std::vector<uint8_t> data(128);
  // XOR with a constant keeps the 128 values different from each other, so data shifted by a byte
  // would not compare equal.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i ^ 0x5A);
  ASSERT_EQ(zeml_c_write_block_ee(handle, 0x0100, data.data()), 0u);
  ASSERT_EQ(zeml_c_write_block_ee_64(handle, 0x7F00, data.data()), 0u);
  ASSERT_EQ(zeml_c_write_block_ee_128(handle, 0x2000, data.data()), 0u);
  // One byte more than the longest piece, because a read puts the length in out[0] and the data
  // after it.
  uint8_t out[129] = {};
  ASSERT_EQ(zeml_c_read_block_ee(handle, 0x0100, out), 0u);
  EXPECT_EQ(std::vector<uint8_t>(out + 1, out + 17), std::vector<uint8_t>(data.begin(), data.begin() + 16));
  ASSERT_EQ(zeml_c_read_block_ee_64(handle, 0x7F00, out), 0u);
  EXPECT_EQ(std::vector<uint8_t>(out + 1, out + 65), std::vector<uint8_t>(data.begin(), data.begin() + 64));
  ASSERT_EQ(zeml_c_read_block_ee_128(handle, 0x2000, out), 0u);
  EXPECT_EQ(out[0], 128);
  EXPECT_EQ(std::vector<uint8_t>(out + 1, out + 129), data);
  // Beyond the 32 KiB: the reader refuses with its status.
  EXPECT_NE(zeml_c_read_block_ee_64(handle, 0x010000, out), 0u);
}

TEST_F(ZemlTarnSimTest, ProtectionNeedsTheCode) {
  auto& tag = reader.field().place<sim::ZemlTag>();
  tag.protect_code = {1, 2, 3, 4};
  ASSERT_EQ(zeml_c_set_protection(handle, 1), 0u);
  std::vector<uint8_t> data(16, 0x11);
  EXPECT_NE(zeml_c_write_block_ee(handle, 0, data.data()), 0u);
  const uint8_t code[] = {1, 2, 3, 4}, fresh[] = {9, 9, 9, 9};
  // Sending the code is all that changes between the refused write and the one below, which has
  // the same arguments.
  ASSERT_EQ(zeml_c_send_protect_code(handle, code), 0u);
  EXPECT_EQ(zeml_c_write_block_ee(handle, 0, data.data()), 0u);
  ASSERT_EQ(zeml_c_prog_protect_code(handle, code, fresh), 0u);
  EXPECT_EQ(tag.protect_code, (sim::Bytes{9, 9, 9, 9}));
}

TEST_F(ZemlTarnSimTest, BlocksCodeAndPorts) {
  auto& tag = reader.field().place<sim::ZemlTag>();
  const uint8_t data[] = {0xDE, 0xAD, 0xBE, 0xEF};
  // The last argument 1 locks the block in the same step as the write, so the next write is
  // refused although it asks for no lock.
  ASSERT_EQ(zeml_c_write_block(handle, 5, data, 1), 0u);
  EXPECT_TRUE(tag.is_locked(5));
  EXPECT_NE(zeml_c_write_block(handle, 5, data, 0), 0u);
  uint8_t block[5] = {};
  ASSERT_EQ(zeml_c_read_block(handle, 5, block), 0u);
  EXPECT_EQ(platform::to_hex(block, 5), "04 DE AD BE EF");
  uint8_t code[9] = {};
  ASSERT_EQ(zeml_c_read_ro_code(handle, code), 0u);
  EXPECT_EQ(platform::to_hex(code, 9), "08 4C 30 00 00 12 34 56 78");
  uint8_t in = 0;
  ASSERT_EQ(tarnw_c_read_in(handle, &in), 0u);
  EXPECT_EQ(in, 0x5A);
  ASSERT_EQ(zeml_c_read_in2(handle, &in), 0u);
  EXPECT_EQ(in, 0xA5);
  ASSERT_EQ(zeml_c_set_out2(handle, 0x3C), 0u);
  // The outputs are counted from 0, so the second port is index 1.
  EXPECT_EQ(tag.outputs[1], 0x3C);
}

TEST_F(ZemlTarnSimTest, Sensors) {
  // 0xFF80 is -128 as a signed 16-bit value, and -128 / 128 gives the -1.0 expected below.
  reader.field().place<sim::TarnvSensor>().raw = 0xFF80;
  reader.field().place<sim::QdxSensor>().raw = 3;
  double t = 0, v = 0;
  uint8_t raw[2] = {};
  ASSERT_EQ(c_get_temperature_tarnv(handle, &t, raw), 0u);
  EXPECT_EQ(t, -1.0);
  ASSERT_EQ(c_get_data_qdx(handle, &v, raw), 0u);
  EXPECT_EQ(v, 6000.0);
}

// Flags 0 run the whole sequence with its settling wait, while the later calls pass 7 and measure
// at once. The record of the first call feeds both conversions, and the temperature found goes
// into the pressure, so the order of the calls matters.
TEST_F(ZemlTarnSimTest, TarnpCalibrationThenTemperatureAndPressure) {
  auto& sensor = reader.field().place<sim::TarnpSensor>(1);
  uint32_t record[7] = {};
  uint8_t raw[9] = {}, id[9] = {};
  uint32_t start = platform.now();
  ASSERT_EQ(tarnp_c_get_calibration(handle, 0, record, raw, id), 0u);
  EXPECT_GE(platform.now() - start, 3000u);  // powered up and settled
  EXPECT_EQ(platform::to_hex(id, 9), "08 A0 A1 A2 A3 B0 B1 B2 B3");
  EXPECT_EQ(record[0], 6u);
  EXPECT_EQ(record[1], 16384u);
  double temperature = 0, pressure = 0;
  ASSERT_EQ(tarnp_c_get_temperature(handle, 7, record, &temperature, raw, nullptr), 0u);
  EXPECT_NEAR(temperature, 29.7, 1e-9);
  ASSERT_EQ(tarnp_c_get_pressure(handle, 7, record, temperature, &pressure, raw, nullptr), 0u);
  EXPECT_EQ(raw[0], 2);
  // Kind 3 is one the driver does not measure; the export finds it out by reading the kind again
  // and gives 79.
  sensor.set_kind(3);
  EXPECT_EQ(tarnp_c_get_status(handle, 7, raw, nullptr), 79u);
}

}  // namespace
}  // namespace zem
