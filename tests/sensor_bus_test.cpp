// SPDX-License-Identifier: Apache-2.0
// tarnq measurement, GPS sentences, I2C and SPI access, zemp blocks and UII packing,
// byte-exact on the scripted device through the exports. Frames are written out
// literally (CRC-16/MCRF4XX computed by hand).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/driver.hpp"
#include "core/link.hpp"
#include "platform/scripted.hpp"
#include "tests/flush_wait_cases.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::hex;
using platform::to_hex;

// Fixture for calls through the exports, which take a handle but no driver and so run on the
// process-wide default driver. Each test gets its own scripted device on COM2: and an attached
// handle, so the frames written and the replies scripted in one test can't reach the next.
class SensorBusTest : public ::testing::Test {
 protected:
  SensorBusTest() : device(platform.add_device(L"COM2:")) {
    // The exports look up the default driver, so it has to be pointed at this fixture's platform
    // before a test calls one of them.
    reset_default_driver(&platform);
    handle = platform.attach(device);
  }
  // The default driver outlives the fixture. It must let go of the platform here, because the
  // platform member is destroyed right after this body and a later test would otherwise run on a
  // dead object.
  ~SensorBusTest() override { reset_default_driver(nullptr); }

  std::string written() const { return to_hex(device.written_bytes()); }

  platform::ScriptedPlatform platform;
  // A reference into the platform, so the platform has to be declared above it: members are
  // initialised in declaration order.
  platform::ScriptedDevice& device;
  int32_t handle = -1;
};

// --- tarnq -------------------------------------------------------------------

struct TarnqCase {
  const char* name;
  const char* reply;
  // Indexed like the caller's array, with word 0 as a placeholder that is not compared with the
  // output.
  uint32_t calibration[7];
  double temperature;
  double pressure;
};

// The six calibration words fill the last eight data bytes without gaps. The all-ones row shows
// their widths: 32767, 4095, 1023, 1023, 2047 and 63 are 15, 12, 10, 10, 11 and 6 bits, 64
// together. In the second row the raw temperature is 4E E2, or 20194, which is 30 below 20224 and
// gives the -1500 after multiplying by 50.
const TarnqCase kTarnq[] = {
    // W5 0, W6 14, T = 8 x 2528 + 64: t10 = 64 x 64 / 1024 + 200 = 204.
    {"worked", "01 00 0E 34 A2 5C 00 4F 40 80 00 80 01 00 0E 00 00 03 B4",
     {0, 16384, 64, 0, 512, 0, 14}, 20.4, 1522.0},
    // (T - 20224) x 50 = -1500: divided by 1024 toward zero gives -1, so t10 = 199.
    {"negative divides toward zero", "01 00 0E 34 A2 5C 00 4E E2 80 00 80 01 00 00 00 00 2B 20",
     {0, 16384, 64, 0, 512, 0, 0}, 19.9, 1522.0},
    {"all ones", "01 00 0E 34 A2 FF FF 00 00 FF FF FF FF FF FF FF FF BE 2E",
     {0, 32767, 4095, 1023, 1023, 2047, 63}, -383.8, 2194.9},
    // (P - 7168) x s = 5988862769 does not fit 32 bits.
    {"wide product", "01 00 0E 34 A2 FF FF FF FF FF FE 00 3F 00 3F FF C0 8D 9D",
     {0, 32767, 4032, 1023, 0, 0, 63}, 520.0, 11345.8},
};

TEST_F(SensorBusTest, TarnqConversions) {
  for (const TarnqCase& c : kTarnq) {
    SCOPED_TRACE(c.name);
    device.clear_records();
    // An answer after 1500 ms still has to be accepted; TarnqFailures shows that one after 1800 ms
    // is not.
    device.script({platform::reply(c.reply, 1500)});
    uint32_t cal[7] = {0xDEAD, 0, 0, 0, 0, 0, 0};
    uint8_t raw[20];
    // Filled with a value other than zero so that the three zero bytes checked at the end of the
    // buffer are known to have been written by the call.
    std::fill(std::begin(raw), std::end(raw), 0xEE);
    uint8_t nibble = 0;
    uint32_t value = 0;
    double t = 0, p = 0;
    ASSERT_EQ(tarnq_c_get_data(handle, cal, raw, &nibble, &value, &t, &p), 0u);
    EXPECT_EQ(written(), "01 56 00 C8 E4");
    EXPECT_EQ(cal[0], 0xDEADu);  // word 0 is not written
    for (int i = 1; i < 7; ++i) EXPECT_EQ(cal[i], c.calibration[i]) << i;
    // Nibble and value share the first two data bytes, 34 A2. Read low byte first they form
    // 0xA234: the top four bits are the nibble A, the lower twelve the value 0x234.
    EXPECT_EQ(nibble, 0x0A);
    EXPECT_EQ(value, 0x234u);
    EXPECT_NEAR(t, c.temperature, 1e-9);
    EXPECT_NEAR(p, c.pressure, 1e-9);
    // Length 19, the 14 data bytes, the CRC and three zero bytes.
    std::string reply = c.reply;
    // The leading 13 is 19 in hex and counts the bytes behind it: 14 data, 2 CRC, 3 zero.
    // substr(9) cuts the three header bytes off the reply text, each being two digits and a space.
    EXPECT_EQ(to_hex(raw, 20), "13 " + reply.substr(9) + " 00 00 00");
  }
}

// A reply with a nonzero status and a valid CRC is no link failure: its status 3 is the result.
// Nothing may be stored in that case, so a caller keeps the values it had. The null pointers show
// that the outputs the caller doesn't want can be left out.
TEST_F(SensorBusTest, TarnqStatusLeavesOutputsAlone) {
  device.script({platform::reply("01 03 00 87 49")});
  uint32_t cal[7] = {7, 7, 7, 7, 7, 7, 7};
  uint8_t raw[20] = {0x55};
  double t = 1.5;
  EXPECT_EQ(tarnq_c_get_data(handle, cal, raw, nullptr, nullptr, &t, nullptr), 3u);
  EXPECT_EQ(raw[0], 0x55);
  EXPECT_EQ(cal[1], 7u);
  EXPECT_EQ(t, 1.5);
}

// Result 63 stands for a bad handle, a late answer and a bad CRC alike, while a missing raw buffer
// gives 79. The two argument errors are found before anything is sent.
TEST_F(SensorBusTest, TarnqFailures) {
  uint8_t raw[20];
  EXPECT_EQ(tarnq_c_get_data(-1, nullptr, raw, nullptr, nullptr, nullptr, nullptr), 63u);
  EXPECT_EQ(tarnq_c_get_data(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 79u);
  EXPECT_TRUE(device.writes().empty());
  // The answer may take 1700 ms; later is silence.
  device.script({platform::reply("01 00 0E 34 A2 5C 00 4F 40 80 00 80 01 00 0E 00 00 03 B4", 1800)});
  EXPECT_EQ(tarnq_c_get_data(handle, nullptr, raw, nullptr, nullptr, nullptr, nullptr), 63u);
  // The answer due at 1800 ms has to arrive before it can be flushed. Left waiting, it would be
  // taken as the answer to the next request and hide the corrupted CRC.
  platform.advance(1000);
  link_flush_input(default_driver(), handle);  // the late answer is not discarded by tarnq
  // A corrupted CRC.
  device.script({platform::reply("01 00 0E 34 A2 5C 00 4F 40 80 00 80 01 00 0E 00 00 03 B5")});
  EXPECT_EQ(tarnq_c_get_data(handle, nullptr, raw, nullptr, nullptr, nullptr, nullptr), 63u);
}

TEST_F(SensorBusTest, TarnqDoesNotDiscardWaitingInput) {
  // The complete answer is already waiting before the request goes out, and none is scripted for
  // the request itself. The call can succeed only by reading these bytes, so a flush at its start
  // would turn the result into a failure.
  device.deliver(hex("01 00 0E 34 A2 5C 00 4F 40 80 00 80 01 00 0E 00 00 03 B4"));
  uint8_t raw[20];
  EXPECT_EQ(tarnq_c_get_data(handle, nullptr, raw, nullptr, nullptr, nullptr, nullptr), 0u);
}

// --- GPS ---------------------------------------------------------------------

std::vector<uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

// Selector 0 takes the GGA sentence and selector 1 the VTG sentence. VTG is sent first, so
// selector 0 has to read past a complete sentence of the other kind, and both have to skip the
// text in front of the first dollar sign.
TEST_F(SensorBusTest, GpsSelectorPicksTheSentence) {
  const std::string vtg = "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48\r\n";
  const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
  for (uint32_t selector : {0u, 1u}) {
    SCOPED_TRACE(selector);
    device.deliver(text("noise" + vtg + gga), 150);
    uint8_t out[84] = {};
    ASSERT_EQ(gps_c_read_data(handle, selector, out), 0u);
    const std::string& want = selector == 0 ? gga : vtg;
    // The count is two less than the number of characters stored, since it leaves out the dollar
    // sign and the line feed but includes the carriage return. The VTG sentence has 43 characters
    // and reports 41.
    EXPECT_EQ(out[0], want.size() - 2);  // characters between "$" and the line feed
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), want.size()), want);
    // With selector 1 the GGA sentence behind the chosen one may still be waiting, so the input is
    // emptied before the next use of the port.
    link_flush_input(default_driver(), handle);
    platform.advance(2000);
  }
}

// A line that never ends must not run past the caller's 84 bytes. Of the 91 characters sent, the
// dollar sign and 82 more are kept: one count byte plus 83 characters fill the buffer exactly up
// to index 83. The cut line is still reported as success.
TEST_F(SensorBusTest, GpsLongLineStopsAt82) {
  device.deliver(text("$" + std::string(90, 'G')), 150);
  uint8_t out[84] = {};
  ASSERT_EQ(gps_c_read_data(handle, 0, out), 0u);
  EXPECT_EQ(out[0], 82);
  EXPECT_EQ(out[1], '$');
  EXPECT_EQ(out[83], 'G');
}

TEST_F(SensorBusTest, GpsWithoutSentenceEndsAfterTheWindow) {
  // Selector 0 is the control: the same text satisfies it, so the failure under selector 2 comes
  // from the selector and not from the input.
  for (uint32_t selector : {0u, 2u}) {
    SCOPED_TRACE(selector);
    device.deliver(text("$GPGGA,1*00\r\n"), 200);
    uint8_t out[84] = {0x5A};
    uint32_t start = platform.now();
    uint32_t result = gps_c_read_data(handle, selector, out);
    if (selector == 0) {
      EXPECT_EQ(result, 0u);
      continue;
    }
    EXPECT_EQ(result, 36u);
    // The search goes on for the whole window even though a complete sentence of another kind came
    // early. The clock is the scripted platform's, so the bounds are exact and don't depend on the
    // speed of the machine.
    EXPECT_GT(platform.now() - start, 1250u);
    EXPECT_LE(platform.now() - start, 1250u + 60u);  // at most one read's wait beyond
    // The buffer keeps its old content when no sentence was found.
    EXPECT_EQ(out[0], 0x5A);
  }
  // The handle is checked before the output pointer is used, so a null buffer does no harm here.
  EXPECT_EQ(gps_c_read_data(-1, 0, nullptr), 63u);
}

// --- I2C, SPI ----------------------------------------------------------------

TEST_F(SensorBusTest, I2cFrames) {
  device.script({platform::reply("01 00 00 EF 63"), platform::reply("01 07 00 E7 2E"),
                 platform::reply("01 00 03 11 22 33 44 E5"), platform::reply("01 07 00 E7 2E")});
  EXPECT_EQ(c_reader_set_i2c_timing(handle, 0x12, 0x34), 0u);
  // The frame is the start byte 01, the command, the number of data bytes, the data and the CRC
  // with its low byte first. The two timing values travel unchanged in the order of the arguments.
  EXPECT_EQ(to_hex(device.writes().at(0).bytes), "01 EF 02 12 34 81 59");
  const uint8_t w[] = {0xA0, 0x01, 0x02};
  // A status other than 0 from the reader is returned as it is, here 7, and isn't folded into the
  // link failure 63.
  EXPECT_EQ(zeml_c_write_i2c_1(handle, 3, w), 7u);
  EXPECT_EQ(to_hex(device.writes().at(1).bytes), "01 AC 03 A0 01 02 7F 81");
  const uint8_t r[] = {0xA1, 0x05};
  uint8_t reply[251] = {};
  EXPECT_EQ(zeml_c_read_i2c_1(handle, 2, r, reply), 0u);
  EXPECT_EQ(to_hex(device.writes().at(2).bytes), "01 AB 02 A1 05 D6 0D");
  // The caller gets the length byte first and then the data, without status or CRC. That is why
  // the buffer holds 251 bytes: one count and at most 250 data bytes.
  EXPECT_EQ(to_hex(reply, 4), "03 11 22 33");
  EXPECT_EQ(zeml_c_read_i2c_1(handle, 2, r, reply), 7u);
}

TEST_F(SensorBusTest, I2cLimits) {
  std::vector<uint8_t> big(255, 0);
  // 250 is the most a frame can carry. One byte more is refused in both directions before anything
  // is written, as the empty list of writes confirms.
  EXPECT_EQ(zeml_c_write_i2c_1(handle, 251, big.data()), 79u);
  EXPECT_EQ(zeml_c_read_i2c_1(handle, 251, big.data(), nullptr), 79u);
  EXPECT_TRUE(device.writes().empty());
  // A reply whose length byte announces more than a frame's 250 data bytes.
  device.script({platform::reply("01 00 FB 00 00")});
  uint8_t reply[251];
  // FB announces 251 bytes, which with the count would need 252 in a buffer of 251, so the call
  // gives up on the announced length and returns 79 rather than 63. A request of length 0 may pass
  // a null data pointer.
  EXPECT_EQ(zeml_c_read_i2c_1(handle, 0, nullptr, reply), 79u);
  // No answer within the wait.
  device.script({platform::silence()});
  EXPECT_EQ(zeml_c_read_i2c_1(handle, 0, nullptr, reply), 63u);
}

TEST_F(SensorBusTest, SpiReadCounts) {
  device.script({platform::reply("01 00 08 01 02 03 04 05 06 07 08 D7 34"),
                 platform::reply("01 00 04 01 02 03 04 05 04"), platform::reply("01 0B 00 47 87"),
                 platform::reply("01 00 00 EF 63")});
  uint8_t result[256] = {};
  // The same count of 4 brings eight bytes with 0x81 and four with 0x01. Both requests carry the
  // two arguments unchanged, so the difference has to be allowed for when the reply is read.
  EXPECT_EQ(zeml_c_get_spi_0(handle, 0x81, 4, result), 0u);
  EXPECT_EQ(to_hex(device.writes().at(0).bytes), "01 AD 02 81 04 F6 74");
  EXPECT_EQ(to_hex(result, 9), "08 01 02 03 04 05 06 07 08");
  EXPECT_EQ(zeml_c_get_spi_0(handle, 0x01, 4, result), 0u);
  EXPECT_EQ(to_hex(device.writes().at(1).bytes), "01 AD 02 01 04 3A F8");
  EXPECT_EQ(to_hex(result, 5), "04 01 02 03 04");
  // A refusal: the header alone, its status returned.
  EXPECT_EQ(zeml_c_get_spi_0(handle, 0x01, 4, result), 11u);
  // The header alone with status 0 carries no data: a failure, not success.
  EXPECT_EQ(zeml_c_get_spi_0(handle, 0x01, 4, result), 63u);
  EXPECT_EQ(zeml_c_get_spi_0(handle, 0x01, 4, nullptr), 63u);
}

// --- zemp --------------------------------------------------------------------

TEST_F(SensorBusTest, ZempBlocks) {
  device.script({platform::reply("01 00 10 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 70 BC"),
                 platform::reply("01 00 04 DE AD BE EF 5F D8"), platform::reply("01 00 00 EF 63"),
                 platform::reply("01 0B 00 47 87")});
  // Room for the length byte and four blocks of four bytes, the longest run one call may ask for.
  uint8_t out[17] = {};
  EXPECT_EQ(zemp_c_read_block(handle, 4, 7, out), 0u);
  // The arguments are first and last block, but the frame carries the last one first: 4 to 7 goes
  // out as 07 04.
  EXPECT_EQ(to_hex(device.writes().at(0).bytes), "01 49 02 07 04 8C 6A");
  EXPECT_EQ(out[0], 16);
  EXPECT_EQ(out[16], 0x1F);
  EXPECT_EQ(zemp_c_read_block(handle, 3, 3, out), 0u);
  EXPECT_EQ(to_hex(device.writes().at(1).bytes), "01 49 02 03 03 53 79");
  EXPECT_EQ(to_hex(out, 5), "04 DE AD BE EF");
  const uint8_t data[] = {1, 2, 3, 4};
  // Only the low byte of the block number fits the frame, so 0x105 is sent as 05. It stands behind
  // the length 5, which counts the number and the four data bytes.
  EXPECT_EQ(zemp_c_write_block(handle, 0x105, data), 0u);
  EXPECT_EQ(to_hex(device.writes().at(2).bytes), "01 48 05 05 01 02 03 04 45 13");
  EXPECT_EQ(zemp_c_lock_block(handle, 9), 11u);
  EXPECT_EQ(to_hex(device.writes().at(3).bytes), "01 4A 01 09 8F EE");
}

// A run includes both ends, so 4 to 8 is five blocks and one too many, while 5 to 4 is backwards.
// The INT32_MIN to INT32_MAX pair catches a length worked out in 32 bits, where the subtraction
// overflows and could look like a short run. All of these are refused without a write.
TEST_F(SensorBusTest, ZempRunsOfOneToFour) {
  uint8_t out[17];
  EXPECT_EQ(zemp_c_read_block(handle, 4, 8, out), 79u);
  EXPECT_EQ(zemp_c_read_block(handle, 5, 4, out), 79u);
  EXPECT_EQ(zemp_c_read_block(handle, INT32_MIN, INT32_MAX, out), 79u);
  EXPECT_EQ(zemp_c_read_block(-1, 4, 4, out), 63u);
  EXPECT_TRUE(device.writes().empty());
  // The reply holds fewer block bytes than asked for.
  device.script({platform::reply("01 00 04 DE AD BE EF 5F D8")});
  // Blocks 3 to 4 need eight bytes and the reply carries four. Its CRC is right, so only the
  // comparison with the requested length can turn it down.
  EXPECT_EQ(zemp_c_read_block(handle, 3, 4, out), 63u);
}

// Which commands discard waiting input first, and how long each waits for its reply header.
TEST_F(SensorBusTest, FlushAndWaitOfEachCommand) {
  const uint8_t bytes[] = {0xA0, 0x01, 0x02, 0x03};
  uint8_t out[256] = {};
  const int32_t h = handle;
  // Each row gives a call, a reply that lets it succeed, whether old input is discarded first, and
  // the wait in milliseconds. The spi command is the one row that keeps waiting input.
  const FlushWaitCase cases[] = {
      {"i2c timing", [&] { return c_reader_set_i2c_timing(h, 1, 2); }, "01 00 00 EF 63", true, 30},
      {"i2c write", [&] { return zeml_c_write_i2c_1(h, 2, bytes); }, "01 00 00 EF 63", true, 100},
      {"i2c read", [&] { return zeml_c_read_i2c_1(h, 2, bytes, out); }, "01 00 03 11 22 33 44 E5", true, 250},
      {"spi", [&] { return zeml_c_get_spi_0(h, 0x01, 4, out); }, "01 00 04 01 02 03 04 05 04", false, 100},
      {"zemp read", [&] { return zemp_c_read_block(h, 3, 3, out); }, "01 00 04 DE AD BE EF 5F D8", true, 25},
      {"zemp write", [&] { return zemp_c_write_block(h, 3, bytes); }, "01 00 00 EF 63", true, 0},
      {"zemp lock", [&] { return zemp_c_lock_block(h, 3); }, "01 00 00 EF 63", true, 0},
  };
  expect_flush_and_wait(platform, device, handle, cases);
  // The write and lock replies are trusted on their CRC alone: another start byte is
  // taken, a bad CRC is not, and the status of such a reply is returned.
  device.script({platform::reply("02 00 00 8B 8C"), platform::reply("02 00 00 8B 8C"),
                 platform::reply("02 00 00 8B 8D"), platform::reply("01 00 00 EF 64"),
                 platform::reply("02 0B 00 23 68")});
  EXPECT_EQ(zemp_c_write_block(handle, 3, bytes), 0u);
  EXPECT_EQ(zemp_c_lock_block(handle, 3), 0u);
  EXPECT_EQ(zemp_c_write_block(handle, 3, bytes), 63u);
  EXPECT_EQ(zemp_c_lock_block(handle, 3), 63u);
  EXPECT_EQ(zemp_c_write_block(handle, 3, bytes), 11u);
}

// --- UII ---------------------------------------------------------------------

struct UiiCase {
  const char* text;
  const char* bytes;
  // Not the number of bytes written but the bytes the characters themselves need, rounded up, plus
  // one. Three characters are 18 bits, so 3 bytes and a reported 4; one character gives 2.
  uint32_t reported;
};

// Each character is packed as its low six bits, and an unfinished group of four is filled with the
// value 21 hex. For A that is 000001 100001 100001 100001, or 06 18 61. For ABCD no filler is
// needed: 000001 000010 000011 000100 is 04 20 C4.
TEST(UiiTest, EncodeVectors) {
  const UiiCase cases[] = {
      {"A", "06 18 61", 2}, {"AB", "04 28 61", 3}, {"ABCD", "04 20 C4", 4}, {"ABC", "04 20 E1", 4}};
  for (const UiiCase& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t out[8] = {};
    uint32_t length = 0;
    // Two characters in front of the text, together with the offset 2 in the call, show that
    // packing starts at the offset and not at the start of the buffer.
    const std::string t = std::string("xx") + c.text;
    ASSERT_EQ(c_uii_encode(0, 1, reinterpret_cast<const uint8_t*>(t.data()), 2,
                           static_cast<uint32_t>(t.size() - 2), out, &length),
              0u);
    EXPECT_EQ(to_hex(out, 3), c.bytes);
    EXPECT_EQ(length, c.reported);
  }
}

TEST(UiiTest, DecodeVectors) {
  uint8_t out[8] = {};
  uint32_t count = 0;
  const uint8_t a[] = {0x06, 0x18, 0x61};
  ASSERT_EQ(c_uii_decode(0, 1, a, 0, 3, out, &count), 0u);
  // The filler 21 hex decodes to the control character 04, so the decoder can't tell padding from
  // a real 04 and returns both the same way.
  EXPECT_EQ(to_hex(out, 4), "41 04 04 04");
  EXPECT_EQ(count, 5u);
  ASSERT_EQ(c_uii_decode(0, 1, a, 0, 2, out, &count), 0u);
  // Two bytes are short of a full group and are extended with zero bits: 000001 100001 100000
  // 000000 gives 41 04 20 40. All four characters are stored. The count is the 16 bits divided by
  // 6 and rounded up, 3, plus one.
  EXPECT_EQ(to_hex(out, 4), "41 04 20 40");
  EXPECT_EQ(count, 4u);
}

// A second argument of 2 or 3 and a length of 256 are refused with 79. The first check also shows
// that neither the output nor the length is touched by a refusal.
TEST(UiiTest, Refusals) {
  uint8_t out[8] = {0x77};
  uint32_t length = 9;
  const uint8_t t[] = {'A'};
  EXPECT_EQ(c_uii_encode(0, 2, t, 0, 1, out, &length), 79u);
  EXPECT_EQ(out[0], 0x77);
  EXPECT_EQ(length, 9u);
  std::vector<uint8_t> big(256, 'A'), wide(400);
  EXPECT_EQ(c_uii_encode(0, 1, big.data(), 0, 256, wide.data(), &length), 79u);
  EXPECT_EQ(c_uii_decode(0, 1, big.data(), 0, 256, wide.data(), &length), 79u);
  EXPECT_EQ(c_uii_decode(0, 3, big.data(), 0, 3, wide.data(), &length), 79u);
}

// Every character of the six-bit set (0x20..0x5F except the five whose places the
// control characters take) and the five control characters survive a round trip.
TEST(UiiTest, RoundTripOfEveryCharacter) {
  std::vector<uint8_t> chars;
  for (int c = 0x20; c <= 0x5F; ++c) {
    if (c == 0x21 || c == 0x23 || c == 0x24 || c == 0x5E || c == 0x5F) continue;
    chars.push_back(static_cast<uint8_t>(c));
  }
  for (uint8_t c : {0x04, 0x1C, 0x1D, 0x1E, 0x1F}) chars.push_back(c);
  // 0x20 to 0x5F are 64 values; five are left out and five control characters put in, so each
  // six-bit code is used once.
  ASSERT_EQ(chars.size(), 64u);
  uint8_t packed[48] = {};
  uint32_t length = 0;
  ASSERT_EQ(c_uii_encode(0, 1, chars.data(), 0, 64, packed, &length), 0u);
  // 64 characters of six bits are 48 bytes, and the reported length is one more. The decoder
  // likewise reports 65 for 64 characters, so neither number may be used as the size of the data.
  EXPECT_EQ(length, 49u);
  uint8_t back[64] = {};
  uint32_t count = 0;
  ASSERT_EQ(c_uii_decode(0, 1, packed, 0, 48, back, &count), 0u);
  EXPECT_EQ(count, 65u);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 64), chars);
}

}  // namespace
}  // namespace zem
