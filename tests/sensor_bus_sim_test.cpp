// SPDX-License-Identifier: Apache-2.0
// tarnq, zemp, I2C/SPI and GPS exports end to end against the virtual reader on the
// scripted device.
#include <gtest/gtest.h>

#include <string>

#include "core/driver.hpp"
#include "platform/scripted.hpp"
#include "sim/reader.hpp"
#include "sim/sensor_bus.hpp"
#include "tests/reader_fixture.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using SensorBusSimTest = testing_reader::SimTest;

TEST_F(SensorBusSimTest, TarnqMeasurement) {
  ASSERT_GT(handle, 0);
  // With every output null the call ends in 79. The next call asks for raw data, so it gets past
  // that check and fails because the field is still empty.
  EXPECT_EQ(tarnq_c_get_data(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 79u);
  uint8_t raw[20];
  EXPECT_NE(tarnq_c_get_data(handle, nullptr, raw, nullptr, nullptr, nullptr, nullptr), 0u);  // nobody
  auto& sensor = reader.field().place<sim::TarnqSensor>();
  // The sensor needs 1.2 s for its measurement, so the read below succeeds only if the driver
  // waits that long for the result.
  sensor.measure_ms = 1200;
  double t = 0, p = 0;
  uint32_t cal[7] = {};
  ASSERT_EQ(tarnq_c_get_data(handle, cal, raw, nullptr, nullptr, &t, &p), 0u);
  EXPECT_NEAR(t, 20.4, 1e-9);
  EXPECT_NEAR(p, 1522.0, 1e-9);
  EXPECT_EQ(cal[6], 14u);
}

TEST_F(SensorBusSimTest, ZempRoundTripAndLock) {
  reader.field().place<sim::ZempTag>();
  const uint8_t data[] = {0xCA, 0xFE, 0xBA, 0xBE};
  ASSERT_EQ(zemp_c_write_block(handle, 5, data), 0u);
  uint8_t out[17] = {};
  // Blocks 4 to 7 of 4 bytes each make 16 bytes behind the length byte, hence 17 in all. Block 5
  // is the second of them and starts at 1 + 4 = 5.
  ASSERT_EQ(zemp_c_read_block(handle, 4, 7, out), 0u);
  EXPECT_EQ(out[0], 16);
  EXPECT_EQ(platform::to_hex(out + 5, 4), "CA FE BA BE");
  ASSERT_EQ(zemp_c_lock_block(handle, 5), 0u);
  EXPECT_NE(zemp_c_write_block(handle, 5, data), 0u);  // the reader's status for a locked block
  ASSERT_EQ(zemp_c_read_block(handle, 5, 5, out), 0u);
  EXPECT_EQ(platform::to_hex(out, 5), "04 CA FE BA BE");
}

TEST_F(SensorBusSimTest, I2cAndSpi) {
  reader.field().place<sim::ZemlBusTag>();
  EXPECT_EQ(c_reader_set_i2c_timing(handle, 3, 9), 0u);
  const uint8_t write[] = {0xA0, 0x10, 0x11, 0x22, 0x33};
  ASSERT_EQ(zeml_c_write_i2c_1(handle, 5, write), 0u);
  // A write of address and register without data only sets the position. The read that follows
  // carries no register of its own, so it starts at 0x10 and returns the three bytes written
  // above.
  const uint8_t point[] = {0xA0, 0x10};
  ASSERT_EQ(zeml_c_write_i2c_1(handle, 2, point), 0u);
  const uint8_t read[] = {0xA1, 0x03};
  uint8_t reply[251] = {};
  ASSERT_EQ(zeml_c_read_i2c_1(handle, 2, read, reply), 0u);
  EXPECT_EQ(platform::to_hex(reply, 4), "03 11 22 33");
  uint8_t spi[256] = {};
  // The same count of 4 gives 8 bytes with 0x81 but 4 with 0x01, so the buffer must be sized by
  // the mode as well as the count.
  ASSERT_EQ(zeml_c_get_spi_0(handle, 0x81, 4, spi), 0u);
  EXPECT_EQ(spi[0], 8);
  ASSERT_EQ(zeml_c_get_spi_0(handle, 0x01, 4, spi), 0u);
  EXPECT_EQ(platform::to_hex(spi, 5), "04 01 08 0F 16");
}

TEST_F(SensorBusSimTest, GpsSentenceAmongOtherTraffic) {
  for (uint32_t selector : {0u, 1u}) {
    SCOPED_TRACE(selector);
    sim::stream_gps(reader, 300);
    uint8_t out[84] = {};
    ASSERT_EQ(gps_c_read_data(handle, selector, out), 0u);
    const std::string want = sim::gps_burst()[selector == 0 ? 0 : 1];
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), want.size()), want);
    // The length byte leaves out the closing CR and LF, though both are stored: a sentence of 67
    // characters with its line end gives 65.
    EXPECT_EQ(out[0], want.size() - 2);
    platform.advance(2000);
  }
  // "$GPGGA,...*47" is the well-known form of that sentence with its checksum.
  EXPECT_EQ(sim::nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
            "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");
}

// On a pseudo-terminal the GPS receiver sends its sentences on its own, between the
// reader's answers, and the export picks the one the selector asks for.
TEST(GpsOnTerminal, ReceiverStreamsOnItsOwn) {
  // Declared before the server, which works on it, so that it is destroyed after it.
  sim::Reader reader;
  reader.state<sim::GpsStream>().interval_ms = 200;
  sim::PtyServer server(reader);
  std::string error;
  ASSERT_TRUE(server.open(&error)) << error;
  server.start();
  // The exports share one process-wide driver; resetting it here and at the end keeps state from
  // passing between tests.
  reset_default_driver(nullptr);
  std::wstring name(server.path().begin(), server.path().end());
  const int32_t handle = c_openinterface(name.c_str());
  ASSERT_GT(handle, 0);
  uint8_t out[84] = {};
  EXPECT_EQ(gps_c_read_data(handle, 0, out), 0u);
  const std::string gga = sim::gps_burst()[0];
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), gga.size()), gga);
  // The port is closed while the server still holds the other end of the terminal.
  c_closeinterface(handle);
  server.stop();
  reset_default_driver(nullptr);
}

}  // namespace
}  // namespace zem
