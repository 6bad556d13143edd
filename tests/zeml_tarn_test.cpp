// SPDX-License-Identifier: Apache-2.0
// zeml and tarnw commands and the tarnv, qdx and tarnp sensors, byte-exact on the
// scripted device through the exports. Frames are written out literally (CRC-16/MCRF4XX
// computed by hand).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/driver.hpp"
#include "core/settings.hpp"
#include "families/sensors/tarn.hpp"
#include "platform/scripted.hpp"
#include "tests/flush_wait_cases.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::hex;
using platform::reply;
using platform::silence;
using platform::to_hex;

// Status 0, no data. Replies are laid out as 01, status, data length, data and CRC; requests have
// the command in place of the status.
constexpr const char* kOk = "01 00 00 EF 63";

// Gives each test a driver on a scripted platform with one attached device. The exports take only
// a handle and reach the driver through the process-wide default, so the fixture installs its
// platform there and takes it out again at the end.
class ZemlTest : public ::testing::Test {
 protected:
  // The default driver has to be on this platform before the device is attached, since the handle
  // is used with that driver.
  ZemlTest() : device(platform.add_device(L"COM2:")) {
    reset_default_driver(&platform);
    handle = platform.attach(device);
  }
  // Runs before the platform member is destroyed, so the default driver is not left with a pointer
  // to it.
  ~ZemlTest() override { reset_default_driver(nullptr); }

  // The requests as hex text in the order they were sent, so that a test can compare bytes, order
  // and number in one check.
  std::vector<std::string> writes() const {
    std::vector<std::string> out;
    for (const auto& w : device.writes()) out.push_back(to_hex(w.bytes));
    return out;
  }

  // Declared before device, because members are initialised in this order and add_device() is
  // called on it.
  platform::ScriptedPlatform platform;
  platform::ScriptedDevice& device;
  int32_t handle = -1;
};

// An address above 0xFFFF is sent in three bytes and a smaller one in two, and the length byte
// follows: 0x012345 goes out as 03 01 23 45, and 0x2345 as 02 23 45.
TEST_F(ZemlTest, ReadEe64AddressWidth) {
  const std::string reply64 =
      "01 00 40 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A "
      "1B 1C 1D 1E 1F 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30 31 32 33 34 35 36 37 38 "
      "39 3A 3B 3C 3D 3E 3F A3 C3";
  device.script({reply(reply64), reply(reply64)});
  uint8_t out[65] = {};
  ASSERT_EQ(zeml_c_read_block_ee_64(handle, 0x012345, out), 0u);
  ASSERT_EQ(zeml_c_read_block_ee_64(handle, 0x2345, out), 0u);
  EXPECT_EQ(writes(), (std::vector<std::string>{"01 DF 03 01 23 45 73 FA", "01 DF 02 23 45 07 D8"}));
  EXPECT_EQ(out[0], 64);
  EXPECT_EQ(out[64], 0x3F);
}

// The extra byte brings the reply to 3 + 63 + 2 + 1 = 69 bytes, as many as a proper one of 3 + 64
// + 2. The number of bytes received therefore cannot give the error away; the length byte has to
// be checked.
TEST_F(ZemlTest, ReadEe64LengthByteMustBe64) {
  // 63 data bytes and a CRC, then one byte more: the length byte says 63.
  device.script({reply(
      "01 00 3F 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A "
      "1B 1C 1D 1E 1F 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30 31 32 33 34 35 36 37 38 "
      "39 3A 3B 3C 3D 3E 98 CF 00")});
  uint8_t out[65] = {0x77};
  EXPECT_EQ(zeml_c_read_block_ee_64(handle, 0, out), 63u);
  EXPECT_EQ(out[0], 0x77);
}

TEST_F(ZemlTest, ReadsAndTheTransponderType) {
  device.script({reply("01 00 04 11 22 33 44 39 30"), reply("01 00 08 01 02 03 04 05 06 07 08 D7 34"),
                 reply("01 03 00 87 49")});
  uint8_t block[5] = {};
  // Only the low byte of the block number is sent: 0x103 goes out as 03, the same request as for
  // block 3 below.
  ASSERT_EQ(zeml_c_read_block(handle, 0x103, block), 0u);
  EXPECT_EQ(to_hex(block, 5), "04 11 22 33 44");
  uint8_t code[9] = {};
  ASSERT_EQ(zeml_c_read_ro_code(handle, code), 0u);
  EXPECT_EQ(to_hex(code, 9), "08 01 02 03 04 05 06 07 08");
  EXPECT_EQ(drv_get_transponder_type(default_driver()), 246);
  EXPECT_EQ(zeml_c_read_block(handle, 3, block), 3u);  // the reader's status
  EXPECT_EQ(writes(), (std::vector<std::string>{"01 A3 01 03 6A D4", "01 A1 00 C8 D5", "01 A3 01 03 6A D4"}));
}

// Bit 7 of the block byte is the lock flag and is set by the last argument alone. Only 1 sets it:
// with 0 and 2 the 0x85 given by the caller goes out as 0x05, so a stray high bit in the block
// number cannot lock a block.
TEST_F(ZemlTest, WriteBlockLockFlag) {
  device.script({reply(kOk), reply(kOk), reply(kOk)});
  const uint8_t data[] = {1, 2, 3, 4};
  EXPECT_EQ(zeml_c_write_block(handle, 0x85, data, 1), 0u);
  EXPECT_EQ(zeml_c_write_block(handle, 0x85, data, 0), 0u);
  EXPECT_EQ(zeml_c_write_block(handle, 0x85, data, 2), 0u);
  EXPECT_EQ(writes(), (std::vector<std::string>{"01 A2 05 85 01 02 03 04 DF 52",
                                                "01 A2 05 05 01 02 03 04 8A D8",
                                                "01 A2 05 05 01 02 03 04 8A D8"}));
  // A null data pointer and a handle of -1 give 63 without a request, as the unchanged write count
  // shows.
  EXPECT_EQ(zeml_c_write_block(handle, 1, nullptr, 0), 63u);
  EXPECT_EQ(zeml_c_write_ro_code(-1, data, 0), 63u);
  EXPECT_EQ(device.writes().size(), 3u);
}

// The current code is sent first with A7, then the new one with A6. The refusal of the first does
// not stop the second, and the result is that of the second alone, so 0 does not tell that the
// current code was accepted.
TEST_F(ZemlTest, ProgProtectCodeAfterARejectedCode) {
  device.script({reply("01 03 00 87 49"), reply(kOk)});
  const uint8_t current[] = {1, 2, 3, 4}, fresh[] = {5, 6, 7, 8};
  EXPECT_EQ(zeml_c_prog_protect_code(handle, current, fresh), 0u);
  EXPECT_EQ(writes(), (std::vector<std::string>{"01 A7 04 01 02 03 04 16 98", "01 A6 04 05 06 07 08 BC 20"}));
  EXPECT_EQ(zeml_c_prog_protect_code(handle, current, nullptr), 63u);
}

// The protection value 0x107 is cut to its low byte 07. The refused output command appears once in
// the log, so a status from the reader is returned without another try.
TEST_F(ZemlTest, SmallWrites) {
  device.script({reply(kOk), reply(kOk), reply("01 03 00 87 49")});
  const uint8_t conf[] = {1, 2, 3};
  EXPECT_EQ(zeml_c_write_configuration(handle, conf), 0u);
  EXPECT_EQ(zeml_c_set_protection(handle, 0x107), 0u);
  EXPECT_EQ(tarnw_c_set_out(handle, 0x33), 3u);
  EXPECT_EQ(writes(), (std::vector<std::string>{"01 A8 03 01 02 03 85 C2", "01 AA 01 07 50 0E",
                                                "01 D4 01 33 34 E9"}));
}

// The second and third replies differ only in the last CRC byte, 49 against 48. The status 3 is
// believed only with a good CRC; otherwise the result is 63, the same as for silence.
TEST_F(ZemlTest, InputReads) {
  device.script({reply("01 00 01 5A 9D FB"), reply("01 03 00 87 49"), reply("01 03 00 87 48"), silence()});
  uint8_t in = 0;
  EXPECT_EQ(tarnw_c_read_in(handle, &in), 0u);
  EXPECT_EQ(in, 0x5A);
  EXPECT_EQ(zeml_c_read_in2(handle, &in), 3u);   // a refusal with a good CRC
  EXPECT_EQ(zeml_c_read_in2(handle, &in), 63u);  // a refusal with a bad CRC
  EXPECT_EQ(tarnw_c_read_in(handle, &in), 63u);  // nothing came
  EXPECT_EQ(writes(), (std::vector<std::string>{"01 D5 00 6C 42", "01 D7 00 DC 71", "01 D7 00 DC 71",
                                                "01 D5 00 6C 42"}));
}

TEST_F(ZemlTest, EepromWritesOfEachSize) {
  device.script({reply(kOk), reply(kOk), reply(kOk), reply(kOk)});
  std::vector<uint8_t> data(128, 0xEE);
  EXPECT_EQ(zeml_c_write_block_ee(handle, 0x1234, data.data()), 0u);
  EXPECT_EQ(zeml_c_write_block_ee_64(handle, 0x1234, data.data()), 0u);
  EXPECT_EQ(zeml_c_write_block_ee_64(handle, 0x051234, data.data()), 0u);
  EXPECT_EQ(zeml_c_write_block_ee_128(handle, 0x1234, data.data()), 0u);
  ASSERT_EQ(device.writes().size(), 4u);
  // Three bytes of header, the address, the data and two bytes of CRC: 3 + 2 + 16 + 2 = 23, and 72
  // for the 64-byte piece with a three-byte address. The length byte counts address and data,
  // hence 0x12 = 18, 0x42 = 66, 0x43 = 67 and 0x82 = 130.
  const size_t sizes[] = {23, 71, 72, 135};
  const char* heads[] = {"01 D2 12 12 34", "01 DE 42 12 34", "01 DE 43 05 12 34", "01 DA 82 12 34"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(device.writes()[i].bytes.size(), sizes[i]);
    EXPECT_EQ(to_hex(device.writes()[i].bytes).substr(0, std::string(heads[i]).size()), heads[i]);
  }
}

// Which commands discard waiting input first, and how long each waits for its reply header
// (the sensor measurements of tarnv and qdx too).
TEST_F(ZemlTest, FlushAndWaitOfEachCommand) {
  // The 16 and 128 byte replies carry the values 0, 1, 2 and so on; the CRC added after the loops
  // is fixed, so it must be worked out again if the data changes.
  std::string ee16 = "01 00 10", ee128 = "01 00 80";
  for (int i = 0; i < 16; ++i) ee16 += " " + to_hex(std::vector<uint8_t>{static_cast<uint8_t>(i)});
  for (int i = 0; i < 128; ++i) ee128 += " " + to_hex(std::vector<uint8_t>{static_cast<uint8_t>(i)});
  ee16 += " 25 A1";
  ee128 += " 2F E0";
  const std::string ee64 =
      "01 00 40 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A "
      "1B 1C 1D 1E 1F 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30 31 32 33 34 35 36 37 38 "
      "39 3A 3B 3C 3D 3E 3F A3 C3";
  std::vector<uint8_t> data(128, 0x11), out(129);
  uint8_t in = 0;
  const int32_t h = handle;
  // Each row has the call, a good reply to it, whether waiting input is discarded first, and the
  // wait in milliseconds. The reads, the port commands and the protection setting discard input;
  // the block, code, configuration and EEPROM writes do not, nor do tarnv and qdx.
  const FlushWaitCase cases[] = {
      {"read block", [&] { return zeml_c_read_block(h, 1, out.data()); }, "01 00 04 11 22 33 44 39 30", true, 50},
      {"read ro code", [&] { return zeml_c_read_ro_code(h, out.data()); },
       "01 00 08 01 02 03 04 05 06 07 08 D7 34", true, 50},
      {"read ee 16", [&] { return zeml_c_read_block_ee(h, 0, out.data()); }, ee16, true, 50},
      {"read ee 64", [&] { return zeml_c_read_block_ee_64(h, 0, out.data()); }, ee64, true, 100},
      {"read ee 128", [&] { return zeml_c_read_block_ee_128(h, 0, out.data()); }, ee128, true, 100},
      {"write block", [&] { return zeml_c_write_block(h, 1, data.data(), 0); }, kOk, false, 90},
      {"write ro code", [&] { return zeml_c_write_ro_code(h, data.data(), 0); }, kOk, false, 90},
      {"write configuration", [&] { return zeml_c_write_configuration(h, data.data()); }, kOk, false, 0},
      {"set protection", [&] { return zeml_c_set_protection(h, 1); }, kOk, true, 0},
      {"send protect code", [&] { return zeml_c_send_protect_code(h, data.data()); }, kOk, false, 0},
      {"write ee 16", [&] { return zeml_c_write_block_ee(h, 0, data.data()); }, kOk, false, 110},
      {"write ee 64", [&] { return zeml_c_write_block_ee_64(h, 0, data.data()); }, kOk, false, 120},
      {"write ee 128", [&] { return zeml_c_write_block_ee_128(h, 0, data.data()); }, kOk, false, 120},
      {"tarnw read in", [&] { return tarnw_c_read_in(h, &in); }, "01 00 01 5A 9D FB", true, 15},
      {"zeml read in", [&] { return zeml_c_read_in2(h, &in); }, "01 00 01 5A 9D FB", true, 15},
      {"tarnw set out", [&] { return tarnw_c_set_out(h, 1); }, kOk, true, 200},
      {"zeml set out", [&] { return zeml_c_set_out2(h, 1); }, kOk, true, 200},
      {"tarnv", [&] { return c_get_temperature_tarnv(h, nullptr, out.data()); }, "01 00 02 0C 80 DC A3", false, 200},
      {"qdx", [&] { return c_get_data_qdx(h, nullptr, out.data()); }, "01 00 01 03 D9 34", false, 200},
  };
  expect_flush_and_wait(platform, device, handle, cases);
}

// --- sensors -------------------------------------------------------------------

TEST_F(ZemlTest, TarnvTemperatures) {
  // The first row is 0x0C80 = 3200, and 3200 / 128 = 25.0; the second is 0xFF80 = -128 as a signed
  // value, which gives -1.0.
  const struct {
    const char* reply;
    double value;
  } cases[] = {{"01 00 02 0C 80 DC A3", 25.0}, {"01 00 02 FF 80 BC F5", -1.0}, {"01 00 02 E4 80 85 84", -23.0}};
  for (const auto& c : cases) {
    device.script({reply(c.reply)});
    double t = 0;
    uint8_t raw[2] = {};
    ASSERT_EQ(c_get_temperature_tarnv(handle, &t, raw), 0u);
    EXPECT_EQ(t, c.value);
    // A byte takes three characters in the text, so the two data bytes after the three of the
    // header start at character 9 and are five long: "0C 80" in the first row.
    EXPECT_EQ(to_hex(raw, 2), std::string(c.reply).substr(9, 5));
  }
  EXPECT_EQ(to_hex(device.writes().at(0).bytes), "01 DD 00 AC 8C");
  // With both outputs null there is nothing to deliver and the result is 63. A null value together
  // with a raw buffer is accepted, as the table above does.
  EXPECT_EQ(c_get_temperature_tarnv(handle, nullptr, nullptr), 63u);
}

TEST_F(ZemlTest, QdxValue) {
  device.script({reply("01 00 01 03 D9 34"), reply("01 00 01 03 D9 35")});
  double v = 0;
  uint8_t raw = 0;
  ASSERT_EQ(c_get_data_qdx(handle, &v, &raw), 0u);
  EXPECT_EQ(v, 6000.0);
  EXPECT_EQ(raw, 3);
  EXPECT_EQ(c_get_data_qdx(handle, &v, &raw), 63u);  // bad CRC
  EXPECT_EQ(to_hex(device.writes().at(0).bytes), "01 D9 00 CC EB");
}

// Element 0 holds 6, and the coefficients C1 to C6 follow at the index of their number, as a
// calibration call fills them in.
const uint32_t kRecord[7] = {6, 16384, 64, 0, 512, 0, 0};

// With flags 7 the field is not switched on or off and no identifier is read. What remains is
// block 2, where 24 is the marker and the next byte the kind, and the measurement.
TEST_F(ZemlTest, TarnpFlagsSevenReadsOnlyTheKindAndMeasures) {
  device.script({reply("01 00 04 24 01 00 00 29 66"), reply("01 00 02 56 D0 DE DF")});
  double t = 0;
  uint8_t raw[4] = {};
  ASSERT_EQ(tarnp_c_get_temperature(handle, 7, kRecord, &t, raw, nullptr), 0u);
  EXPECT_NEAR(t, 29.7, 1e-9);  // (22224 - 8 x 2528) x 50 / 1024 + 200 = 297
  EXPECT_EQ(to_hex(raw, 3), "02 56 D0");
  EXPECT_EQ(writes(), (std::vector<std::string>{"01 A3 01 02 E3 C5", "01 51 00 C0 A9"}));
  // The driver keeps the kind it read in its own state, beyond the call.
  EXPECT_EQ(default_driver().state<tarn::TarnState>().last_tarnp_kind, 1);
  // 3000 ms is the settling wait of the full sequence, which must not occur here.
  EXPECT_TRUE(platform.sleeps().empty() || platform.sleeps().back() != 3000u);
}

TEST_F(ZemlTest, TarnpFullSequence) {
  device.script({reply(kOk),                            // field on, value 255
                 reply("01 00 04 A0 A1 A2 A3 A2 3D"),   // block 0: the transponder is there
                 reply("01 00 04 A0 A1 A2 A3 A2 3D"),   // identifier: block 0
                 reply("01 00 04 B0 B1 B2 B3 86 FE"),   // and block 1
                 reply("01 00 04 24 01 00 00 29 66"),   // block 2: kind 1
                 reply("01 00 03 56 D0 77 AF 24"),      // temperature, 3 data bytes
                 reply("01 00 08 34 12 00 00 00 00 00 40 50 E1"),  // reader identification
                 reply(kOk)});                          // field off, value 8
  double t = 0;
  uint8_t raw[4] = {}, id[9] = {};
  uint32_t start = platform.now();
  ASSERT_EQ(tarnp_c_get_temperature(handle, 0, kRecord, &t, raw, id), 0u);
  EXPECT_EQ(writes(), (std::vector<std::string>{"01 F5 01 FF B3 BC", "01 A3 01 00 F1 E6",
                                                "01 A3 01 00 F1 E6", "01 A3 01 01 78 F7",
                                                "01 A3 01 02 E3 C5", "01 51 00 C0 A9",
                                                "01 F6 00 37 4B", "01 F5 01 08 83 3F"}));
  EXPECT_EQ(to_hex(id, 9), "08 A0 A1 A2 A3 B0 B1 B2 B3");
  EXPECT_EQ(to_hex(raw, 4), "03 56 D0 77");
  // The settling wait: three whole seconds after the transponder answered, slept.
  const auto& w = device.writes();
  // Write 1 is the presence probe and write 2 the first identifier block, so the wait is measured
  // from one to the other. The upper limit catches a wait that is run twice or drawn out.
  EXPECT_GE(w[2].at_ms - w[1].at_ms, 3000u);
  EXPECT_LT(w[2].at_ms - w[1].at_ms, 3100u);
  EXPECT_GE(platform.now() - start, 3000u);
}

TEST_F(ZemlTest, TarnpKindThreeStopsBeforeMeasuring) {
  device.script({reply("01 00 04 24 03 00 00 91 D3"), reply("01 00 08 34 12 00 00 00 00 00 40 50 E1"),
                 reply(kOk)});
  uint8_t raw[3] = {};
  // Flags 1 and 4 together leave out the power-up, but without 2 the power-down still runs: the
  // reader identification and field-off follow even though kind 3 is refused and nothing is
  // measured. Compare flags 7, which send neither.
  EXPECT_EQ(tarnp_c_get_status(handle, 1 | 4, raw, nullptr), 79u);
  EXPECT_EQ(writes(), (std::vector<std::string>{"01 A3 01 02 E3 C5", "01 F6 00 37 4B", "01 F5 01 08 83 3F"}));
}

// The first data byte of block 2 must be 24. Here it is 25, so the kind after it is not used
// although 1 would be a good one.
TEST_F(ZemlTest, TarnpWithoutMarkerIs79) {
  device.script({reply("01 00 04 25 01 00 00 92 7A")});
  uint8_t raw[3] = {};
  EXPECT_EQ(tarnp_c_get_status(handle, 7, raw, nullptr), 79u);
}

TEST_F(ZemlTest, TarnpMeasurementAndPowerDownFailuresCombine) {
  device.script({reply("01 00 04 24 01 00 00 29 66"), reply("01 03 00 87 49"), reply("01 03 00 87 49"),
                 reply("01 03 00 87 49"), reply("01 00 08 34 12 00 00 00 00 00 40 50 E1"),
                 reply("01 04 00 8F 04"), reply("01 04 00 8F 04"), reply("01 04 00 8F 04")});
  uint8_t raw[3] = {};
  // The two results are joined bit by bit: status 3 from the measurement and 4 from the field-off
  // give 7. A result from this export can therefore be a mix and not a status the reader sent.
  EXPECT_EQ(tarnp_c_get_status(handle, 1 | 4, raw, nullptr), 3u | 4u);
  EXPECT_EQ(device.writes().size(), 8u);  // block 2, three measurements, id, three field-offs
}

// The same request goes out three times, and the failure ends the export before the presence
// probe.
TEST_F(ZemlTest, TarnpPowerUpGivesUpAfterThreeTries) {
  device.script({silence(), silence(), silence()});
  uint8_t raw[3] = {};
  EXPECT_EQ(tarnp_c_get_status(handle, 0, raw, nullptr), 63u);
  EXPECT_EQ(writes(), (std::vector<std::string>{"01 F5 01 FF B3 BC", "01 F5 01 FF B3 BC", "01 F5 01 FF B3 BC"}));
}

// Field on until it succeeds, the presence probe until an answer that is not a link
// failure, then a block of the identifier that keeps failing ends the export at once:
// no measurement and no power-down.
TEST_F(ZemlTest, TarnpRetriesThenAnIdentifierBlockFails) {
  const char* refused4 = "01 04 00 8F 04";
  device.script({reply("01 03 00 87 49"), silence(), reply(kOk),      // field on, third try
                 silence(), reply("01 03 00 87 49"),                   // probe: 63, then status 3
                 reply("01 00 04 A0 A1 A2 A3 A2 3D"),                  // identifier block 0
                 reply(refused4), reply(refused4), reply(refused4)});  // block 1 three times
  // Filled so that the check at the end can tell that no identifier was written: block 0 was read,
  // but without block 1 it is not handed over in part.
  uint8_t raw[3] = {}, id[9] = {0x77};
  EXPECT_EQ(tarnp_c_get_status(handle, 0, raw, id), 4u);
  EXPECT_EQ(writes(), (std::vector<std::string>{
                          "01 F5 01 FF B3 BC", "01 F5 01 FF B3 BC", "01 F5 01 FF B3 BC",
                          "01 A3 01 00 F1 E6", "01 A3 01 00 F1 E6", "01 A3 01 00 F1 E6",
                          "01 A3 01 01 78 F7", "01 A3 01 01 78 F7", "01 A3 01 01 78 F7"}));
  const auto& w = device.writes();
  // Write 4 is the probe answered with status 3, and write 5 the first identifier block. A refusal
  // is enough to count as an answer, so the settling wait starts after it.
  EXPECT_GE(w[5].at_ms - w[4].at_ms, 3000u);  // settled after the probe answered
  EXPECT_EQ(id[0], 0x77);
}

// A kind that cannot be read: the power-down still runs, but the block's result is
// returned whatever the power-down gives. With the kind read and measured, a reader
// that never identifies itself makes the power-down result when the field-off works.
TEST_F(ZemlTest, TarnpPowerDownResults) {
  const char* refused4 = "01 04 00 8F 04";
  device.script({silence(), silence(), silence(),                      // block 2
                 reply(refused4), reply(refused4), reply(refused4),    // reader identification
                 reply(refused4), reply(refused4), reply(refused4)});  // field off
  uint8_t raw[3] = {0x77};
  // The failed power-down gave 4, yet the result is 63 and not 63 joined with 4. This is the
  // difference from a failed measurement, whose status is joined with that of the power-down.
  EXPECT_EQ(tarnp_c_get_status(handle, 1 | 4, raw, nullptr), 63u);
  EXPECT_EQ(writes(), (std::vector<std::string>{
                          "01 A3 01 02 E3 C5", "01 A3 01 02 E3 C5", "01 A3 01 02 E3 C5",
                          "01 F6 00 37 4B", "01 F6 00 37 4B", "01 F6 00 37 4B",
                          "01 F5 01 08 83 3F", "01 F5 01 08 83 3F", "01 F5 01 08 83 3F"}));
  EXPECT_EQ(raw[0], 0x77);

  // Empties the log, so that the second half can compare its requests from the start.
  device.clear_records();
  device.script({reply("01 00 04 24 01 00 00 29 66"), reply("01 00 01 07 FD 72"),
                 reply(refused4), reply(refused4), reply(refused4), reply(kOk)});
  // The measurement and the field-off both succeed, so the 4 can only come from the
  // identification, which was refused three times. It does not keep the field-off from being sent.
  EXPECT_EQ(tarnp_c_get_status(handle, 1 | 4, raw, nullptr), 4u);
  EXPECT_EQ(writes(), (std::vector<std::string>{"01 A3 01 02 E3 C5", "01 52 00 A8 83",
                                                "01 F6 00 37 4B", "01 F6 00 37 4B",
                                                "01 F6 00 37 4B", "01 F5 01 08 83 3F"}));
  EXPECT_EQ(to_hex(raw, 2), "01 07");
}

// Kind 2 is asked with command 55. The last data byte FF is shared between two coefficients, which
// the checks below take apart.
TEST_F(ZemlTest, TarnpCalibrationKinds) {
  device.script({reply("01 00 04 24 02 00 00 4D 89"), reply("01 00 08 01 02 03 04 05 06 07 FF E7 B7")});
  uint32_t record[7] = {};
  uint8_t raw[9] = {};
  ASSERT_EQ(tarnp_c_get_calibration(handle, 7, record, raw, nullptr), 0u);
  EXPECT_EQ(to_hex(device.writes().at(1).bytes), "01 55 00 A0 CE");
  EXPECT_EQ(record[0], 6u);
  EXPECT_EQ(record[6], 127u);     // C6 = d7 AND 0x7F
  EXPECT_EQ(record[4] & 1, 1u);   // C4's low bit from d7 bit 7
  // C1 takes the first byte times 32 and the upper five bits of the second: 01 and 02 give 32 + 0
  // = 32.
  EXPECT_EQ(record[1], 1u * 32 + (2 >> 3));
  EXPECT_EQ(to_hex(raw, 9), "08 01 02 03 04 05 06 07 FF");
}

// The record and the caller's temperature are checked before the device is used: values out of
// range give 79, missing pointers 63. Nothing is scripted, and no request may be sent.
TEST_F(ZemlTest, TarnpRefusesWhatTheFormulasCannotTake) {
  uint8_t raw[4];
  double out = 0;
  const uint32_t wild[7] = {6, 0xFFFFFFFFu, 0, 0, 0, 0, 0};
  EXPECT_EQ(tarnp_c_get_temperature(handle, 7, wild, &out, raw, nullptr), 79u);
  EXPECT_EQ(tarnp_c_get_pressure(handle, 7, kRecord, 1e300, &out, raw, nullptr), 79u);
  EXPECT_EQ(tarnp_c_get_pressure(handle, 7, nullptr, 20.0, &out, raw, nullptr), 63u);
  EXPECT_EQ(tarnp_c_get_pressure(handle, 7, kRecord, 20.0, nullptr, raw, nullptr), 63u);
  EXPECT_TRUE(device.writes().empty());
}

TEST_F(ZemlTest, TarnpPressureKindOne) {
  // Kind 1 with the record above, P = 7168 + 16384 and the caller's 20.4 degrees:
  // t = 64, a = 16384, m = 40960, r = 40960 - 256 = 40704 -> 1522.0.
  device.script({reply("01 00 04 24 01 00 00 29 66"), reply("01 00 02 5C 00 23 F4")});
  const uint32_t record[7] = {6, 16384, 64, 0, 512, 0, 14};
  double p = 0;
  uint8_t raw[4] = {};
  ASSERT_EQ(tarnp_c_get_pressure(handle, 7, record, 20.4, &p, raw, nullptr), 0u);
  EXPECT_NEAR(p, 1522.0, 1e-9);
  EXPECT_EQ(to_hex(device.writes().at(1).bytes), "01 50 00 18 B0");
}

// The formulas on worked values whose intermediate products are negative: each
// division truncates toward zero (flooring would give one less).
TEST(TarnpFormulas, NegativeIntermediatesDivideTowardZero) {
  // C1 to C6 are 4000, 3000, 500, 100, 1000 and 60. They are used directly with the formulas, so
  // no device is needed.
  const uint32_t k2[7] = {6, 4000, 3000, 500, 100, 1000, 60};
  double v = 0;
  // (9000 - 8 x 2250) x 160 / 2048 = -703.1 -> -703, so t10 = -503.
  ASSERT_EQ(tarn::tarnp_temperature(2, k2, 9000, &v), 0u);
  EXPECT_NEAR(v, -50.3, 1e-9);
  // (20000 - 18000) x 160 / 2048 = 156.25 -> 156, and 200 + 156 = 356 tenths of a degree.
  ASSERT_EQ(tarn::tarnp_temperature(2, k2, 20000, &v), 0u);
  EXPECT_NEAR(v, 35.6, 1e-9);
  const uint32_t zero[7] = {6, 0, 0, 0, 0, 0, 0};
  // (20000 - 20224) x 50 / 1024 = -10.9 -> -10, so t10 = 190.
  ASSERT_EQ(tarn::tarnp_temperature(1, zero, 20000, &v), 0u);
  EXPECT_NEAR(v, 19.0, 1e-9);
  // t = (253 - 200) x 2048 / 160 = 678. The offset is 13000 - 24 = 12976 and the slope 5000 + 57 =
  // 5057; 5057 x (12000 - 12976) / 4096 = -1204.99 -> -1204, and 1000 more gives -204. Flooring
  // would end at -205.
  ASSERT_EQ(tarn::tarnp_pressure(2, k2, 25.3, 12000, &v), 0u);
  EXPECT_EQ(v, -204.0);
  // t = -600 x 2048 / 160 = -7680, offset 13000 + 281 = 13281, slope 5000 - 656 = 4344; 4344 x
  // (3000 - 13281) / 4096 = -10903.5 -> -10903, plus 1000.
  ASSERT_EQ(tarn::tarnp_pressure(2, k2, -40.0, 3000, &v), 0u);
  EXPECT_EQ(v, -9903.0);
  const uint32_t k1[7] = {6, 16384, 64, 700, 100, 0, 14};
  // t = -600 x 1024 / 64 = -9600, offset 256 + 965 = 1221, slope 40960 - 6562 = 34398. 34398 x
  // (3000 - 7168) / 16384 = -8750.7 -> -8750, less 1221 = -9971; then -9971 x 10 / 32 = -3115.9 ->
  // -3115, and 2500 more gives -615 tenths.
  ASSERT_EQ(tarn::tarnp_pressure(1, k1, -40.0, 3000, &v), 0u);
  EXPECT_NEAR(v, -61.5, 1e-9);
  // The formulas refuse a kind they do not know by themselves, with the same 79 the exports give
  // for kind 3.
  EXPECT_EQ(tarn::tarnp_pressure(3, k1, -40.0, 3000, &v), 79u);
  EXPECT_EQ(tarn::tarnp_temperature(0, k1, 3000, &v), 79u);
}

}  // namespace
}  // namespace zem
