// SPDX-License-Identifier: Apache-2.0
// zeml sensor information and data: the channel table, each decoder on worked values
// (the expected values were worked out by hand from the conversion rules; the
// pressure sensor's coefficients are a published example whose result is 1000.09 mbar
// at 20.07 degrees), the exports byte-exact on the scripted device, and every sensor
// model of the virtual reader through the exports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/driver.hpp"
#include "families/zema/zeml_sensor.hpp"
#include "platform/scripted.hpp"
#include "sim/zeml_sensor.hpp"
#include "tests/reader_fixture.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::hex;
using platform::reply;
using platform::silence;
using platform::to_hex;
using zeml_sensor::SensorInfo;

// A reply of status 0 that carries no data. The second byte is the status and the third the data
// length, with the CRC at the end; so 01 03 00 87 49 further down is status 3, which the exports
// return as it stands.
constexpr const char* kOk = "01 00 00 EF 63";
// C1..C6 = 40127, 36924, 23317, 23282, 33464, 28312 (format 4, variant 0).
constexpr const char* kCoefficients = "0E 04 00 9C BF 90 3C 5B 15 5A F2 82 B8 6E 98";
// K0..K4 = 1.5, 2.0, 0.5, 1.0, 0.25 at offsets 5, 9, 13, 21 and 25 (format 4, variant 1).
constexpr const char* kFloatCoefficients =
    "20 04 01 00 00 3F C0 00 00 40 00 00 00 3F 00 00 00 00 00 00 00 3F 80 00 00 3E 80 00 00 00 00 00 00";

// --- the channel table -----------------------------------------------------------

TEST(ZemlSensorChannels, Table) {
  // Rows give type, sub-type, parameters A and B, whether the sensor is in the table, and its
  // channel codes. Type 0x20 is told apart by its sub-type. For type 0x25 both parameters matter:
  // with A = 1, B = 0x10 gives code 1 and B = 0 gives code 5, while A = 6 is not listed.
  const struct {
    uint8_t type, sub_type, a, b;
    bool listed;
    std::vector<uint8_t> codes;
  } cases[] = {
      {0x20, 3, 0, 0, true, {0}},       {0x20, 1, 0, 0, true, {1}},       {0x23, 1, 0, 0, true, {3, 1}},
      {0x24, 0x21, 0, 0, true, {4, 1}}, {0x25, 1, 1, 0x10, true, {1}},    {0x25, 1, 1, 0, true, {5}},
      {0x25, 1, 2, 0, true, {6}},       {0x25, 1, 3, 0, true, {6}},       {0x25, 1, 5, 0, true, {5}},
      {0x25, 1, 6, 0, false, {}},       {0x28, 1, 0, 0, true, {8, 8, 8}}, {0x30, 1, 0, 0, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " A " << int(c.a) << " B " << int(c.b));
    SensorInfo info{.type = c.type, .sub_type = c.sub_type, .parameter_a = c.a, .parameter_b = c.b};
    // 0x77 is neither a code nor a count of the table, so a listed sensor passes only if
    // channels() wrote both. Type 0x28 fills all three places, so a caller's codes array needs
    // room for three.
    uint8_t count = 0x77, codes[3] = {0x77, 0x77, 0x77};
    EXPECT_EQ(zeml_sensor::channels(info, &count, codes), c.listed);
    // For an unlisted sensor only the result is checked; what count and codes then hold is left
    // open.
    if (c.listed) {
      EXPECT_EQ(count, c.codes.size());
      EXPECT_EQ(std::vector<uint8_t>(codes, codes + count), c.codes);
    }
  }
}

// --- decoders --------------------------------------------------------------------

struct DecodeCase {
  const char* name;
  const char* record;
  // What the information record would have said about the sensor. The same record bytes can be
  // decoded or refused depending on it, as the pressure rows with sub-type 0x12 and type 0x23
  // show.
  SensorInfo info;
  const char* calibration;  // length-prefixed; "" for none
  bool accepted;
  // Expected outputs in the order decode() writes them; empty where the record is refused.
  std::vector<float> values;
};

// Builds the sensor description of a row. The defaults are sub-type 1 and both parameters 0, so
// sensor(0x25, 1, 1) means A = 1 with B = 0.
SensorInfo sensor(uint8_t type, uint8_t sub_type = 1, uint8_t a = 0, uint8_t b = 0) {
  return {.type = type, .sub_type = sub_type, .parameter_a = a, .parameter_b = b};
}

// Runs decode() on one row and checks its result, then either that the outputs were left alone or
// each value. An empty calibration string is passed as a null pointer, so the row "no calibration"
// tries a missing block and not one of length 0.
void expect_decoded(const DecodeCase& c) {
  SCOPED_TRACE(c.name);
  const platform::Bytes record = hex(c.record);
  const platform::Bytes cal = hex(c.calibration);
  // Five places are the most a row needs: the four-channel resistance record gives four values and
  // their mean. No row expects -7, so a place left unwritten cannot pass for a result.
  float values[5] = {-7, -7, -7, -7, -7};
  uint8_t count = 0x77;
  EXPECT_EQ(zeml_sensor::decode(record.data(), record.size(), c.info, cal.empty() ? nullptr : cal.data(),
                                values, &count),
            c.accepted);
  if (!c.accepted) {
    EXPECT_EQ(count, 0x77);  // nothing written
    EXPECT_EQ(values[0], -7.0f);
    return;
  }
  // This has to end the test: the loop below takes its bound from the expected list, and after a
  // smaller count it would compare places that were not written.
  ASSERT_EQ(count, c.values.size());
  // The comparison allows a few units in the last place, so expected values can be written as
  // rounded decimals such as 23.431564.
  for (size_t i = 0; i < c.values.size(); ++i) EXPECT_FLOAT_EQ(values[i], c.values[i]) << "value " << i;
}

// The reading is a signed 16-bit word, most significant byte first, whose low four bits are
// dropped: 19 00 is 0x1900 >> 4 = 400. FF 00 is -256 and gives -16, which is -1.0 in mode 0 and
// -2.0 in mode 1. The second byte is the mode; 2 is refused.
TEST(ZemlSensorDecode, TemperatureFormat1) {
  const DecodeCase cases[] = {
      {"mode 0, 400 x 0.0625", "01 00 19 00", sensor(0x20), "", true, {25.0f}},
      {"mode 0, negative", "01 00 FF 00", sensor(0x20), "", true, {-1.0f}},
      {"mode 0, -32 degrees", "01 00 E0 00", sensor(0x20), "", true, {-32.0f}},
      {"mode 1, 400 x 0.125", "01 01 19 00", sensor(0x20), "", true, {50.0f}},
      {"mode 1, negative", "01 01 FF 00", sensor(0x20), "", true, {-2.0f}},
      // Mode 1 keeps 8 bits of a negative magnitude: 0x200 of -0xE000 >> 4 is lost.
      {"mode 1, 8-bit magnitude", "01 01 E0 00", sensor(0x20), "", true, {0.0f}},
      {"mode 2", "01 02 19 00", sensor(0x20), "", false, {}},
      {"short", "01 00 19", sensor(0x20), "", false, {}},
  };
  for (const auto& c : cases) expect_decoded(c);
}

// The record holds the temperature word before the humidity word, but the humidity comes out
// first, which agrees with the channel codes 3 and 1 of type 0x23. The temperature word 0x6666
// enters the formula as 0x6664, its two lowest bits cleared.
TEST(ZemlSensorDecode, HumidityFormat3) {
  const DecodeCase cases[] = {
      // 0x8000 x 2^-16 x 125 - 6 = 56.5; 0x6664 x 2^-16 x 175.72 - 46.85 = 23.43.
      {"worked values", "03 00 66 66 80 00", sensor(0x23), "", true, {56.5f, 23.431564f}},
      {"variant 1", "03 01 66 66 80 00", sensor(0x23), "", false, {}},
      {"short", "03 00 66 66 80", sensor(0x23), "", false, {}},
  };
  for (const auto& c : cases) expect_decoded(c);
}

// D1 and D2 are 24-bit readings, most significant byte first. D2 is taken against C5 x 256 =
// 8566784: 8569150 lies 2366 above it, and 2366 x 28312 / 2^23 truncates to 7 hundredths over 20
// degrees. There, sub-type 0x11 gives twice the pressure of 0x21, and 0x22 ten times. The
// corrections also depend on the sub-type: the same D2 gives 9.6 degrees under 0x21 and 9.7 under
// 0x22. The calibration must agree with the record in format and variant, and 13 bytes are too
// few.
TEST(ZemlSensorDecode, PressureWithCoefficients) {
  // D1 = 9085466 (8A A2 1A) throughout; D2 sets the temperature: 8569150 gives 20.07
  // degrees, 8270494 9.6 (second-order terms below 20), 7381621 -26.53 (also below
  // -15), 9455654 49.99 (above 45).
  const DecodeCase cases[] = {
      {"0x21 at 20.07", "04 00 8A A2 1A 82 C1 3E", sensor(0x24, 0x21), kCoefficients, true, {1000.09f, 20.07f}},
      {"0x21 below 20", "04 00 8A A2 1A 7E 32 9E", sensor(0x24, 0x21), kCoefficients, true, {980.46f, 9.6f}},
      {"0x21 below -15", "04 00 8A A2 1A 70 A2 75", sensor(0x24, 0x21), kCoefficients, true, {918.48f, -26.53f}},
      {"0x21 above 45", "04 00 8A A2 1A 90 48 26", sensor(0x24, 0x21), kCoefficients, true, {1057.67f, 49.99f}},
      {"0x11 at 20.07", "04 00 8A A2 1A 82 C1 3E", sensor(0x24, 0x11), kCoefficients, true, {2000.18f, 20.07f}},
      {"0x11 below 20", "04 00 8A A2 1A 7E 32 9E", sensor(0x24, 0x11), kCoefficients, true, {1959.92f, 9.6f}},
      {"0x11 below -15", "04 00 8A A2 1A 70 A2 75", sensor(0x24, 0x11), kCoefficients, true, {1820.83f, -26.53f}},
      {"0x11 above 45", "04 00 8A A2 1A 90 48 26", sensor(0x24, 0x11), kCoefficients, true, {2115.27f, 49.99f}},
      {"0x22 at 20.07", "04 00 8A A2 1A 82 C1 3E", sensor(0x24, 0x22), kCoefficients, true, {10000.9f, 20.07f}},
      {"0x22 above 45", "04 00 8A A2 1A 90 48 26", sensor(0x24, 0x22), kCoefficients, true, {10578.0f, 49.59f}},
      {"0x22 below 20", "04 00 8A A2 1A 7E 32 9E", sensor(0x24, 0x22), kCoefficients, true, {9803.3f, 9.7f}},
      {"0x23 below -15", "04 00 8A A2 1A 70 A2 75", sensor(0x24, 0x23), kCoefficients, true, {9163.2f, -24.89f}},
      {"unknown sub-type", "04 00 8A A2 1A 82 C1 3E", sensor(0x24, 0x12), kCoefficients, false, {}},
      {"not a pressure sensor", "04 00 8A A2 1A 82 C1 3E", sensor(0x23, 0x21), kCoefficients, false, {}},
      {"no calibration", "04 00 8A A2 1A 82 C1 3E", sensor(0x24, 0x21), "", false, {}},
      {"calibration too short", "04 00 8A A2 1A 82 C1 3E", sensor(0x24, 0x21),
       "0D 04 00 9C BF 90 3C 5B 15 5A F2 82 B8 6E", false, {}},
      {"calibration of another format", "04 00 8A A2 1A 82 C1 3E", sensor(0x24, 0x21),
       "0E 03 00 9C BF 90 3C 5B 15 5A F2 82 B8 6E 98", false, {}},
      {"calibration of the other variant", "04 01 8A A2 1A 82 C1 3E", sensor(0x24, 0x21), kCoefficients, false, {}},
      {"short record", "04 00 8A A2 1A 82 C1", sensor(0x24, 0x21), kCoefficients, false, {}},
  };
  for (const auto& c : cases) expect_decoded(c);
}

// The two decoded rows differ only in the sign of X, which moves the pressure by 8192 x 0.5 x
// 2^-15 x 1000 = 125 to either side of 1750. The temperature does not depend on X. Record and
// calibration both carry format 4, variant 1, and a calibration of 31 bytes is refused even though
// the byte it lacks is a zero.
TEST(ZemlSensorDecode, PressureWithFloatCoefficients) {
  // X = (0x60 - 64) x 256 = 8192: ((8192 x 0.5 x 2^-15 + 1.5) x 1.0 + 0.25) x 1000 = 1875;
  // ((0x1900 >> 4) - 24) x 0.05 + 0.5 = 19.3. With 0x20, X = -8192.
  const DecodeCase cases[] = {
      {"positive X", "04 01 60 00 19 00", sensor(0x30), kFloatCoefficients, true, {1875.0f, 19.3f}},
      {"negative X", "04 01 20 00 19 00", sensor(0x30), kFloatCoefficients, true, {1625.0f, 19.3f}},
      {"calibration of 31 bytes", "04 01 60 00 19 00", sensor(0x30),
       "1F 04 01 00 00 3F C0 00 00 40 00 00 00 3F 00 00 00 00 00 00 00 3F 80 00 00 3E 80 00 00 00 00 00", false,
       {}},
      {"short", "04 01 60 00 19", sensor(0x30), kFloatCoefficients, false, {}},
  };
  for (const auto& c : cases) expect_decoded(c);
}

// In the four-channel row the leading 80 of a reading does not enter its value: 80 00 14 50 counts
// as 5200. Then 5200 / (10000 - 5200) = 1.08333 of the 1000.0 reference, and 0.08333 / 0.00385 =
// 21.645. The first reading, 5000, meets the reference exactly and gives 0. With A = 1 and A = 4
// the reading is a signed word in millionths, so FF FF FF FF is -0.000001.
TEST(ZemlSensorDecode, ResistanceFormat5) {
  // F_a = 10.0 (00 00 20 41), F_b = 1000.0 (00 00 7A 44), F_c = 1000.0, least
  // significant byte first; readings most significant first.
  const DecodeCase cases[] = {
      {"A 1: 1234567 x 0.000001", "05 00 00 12 D6 87", sensor(0x25, 1, 1), "", true, {1.234567f}},
      {"A 4, negative", "05 00 FF FF FF FF", sensor(0x25, 1, 4), "", true, {-0.000001f}},
      {"A 2, sub-type 0x13: 5000 x 1000 / (10000 - 5000) x 0.001", "05 00 00 00 20 41 00 00 7A 44 00 00 13 88",
       sensor(0x25, 0x13, 2), "", true, {1.0f}},
      {"A 3, sub-type 0x23: four channels and their mean",
       "05 00 00 00 20 41 00 00 7A 44 00 00 7A 44 80 00 13 88 80 00 14 50 80 00 13 EC 80 00 13 24",
       sensor(0x25, 0x23, 3), "", true, {0.0f, 21.645033f, 10.601632f, -10.185896f, 5.5151925f}},
      {"A 3, sub-type 0x23, short", "05 00 00 00 20 41 00 00 7A 44 00 00 7A 44 80 00 13 88 80 00 14 50 80 00 13 EC 80 00 13",
       sensor(0x25, 0x23, 3), "", false, {}},
      {"A 2, other sub-type", "05 00 00 00 20 41 00 00 7A 44 00 00 13 88", sensor(0x25, 0x14, 2), "", false, {}},
      {"parameter B set", "05 00 00 12 D6 87", sensor(0x25, 1, 1, 0x10), "", false, {}},
      {"A 6", "05 00 00 12 D6 87", sensor(0x25, 1, 6), "", false, {}},
  };
  for (const auto& c : cases) expect_decoded(c);
}

// The axis words come least significant byte first, unlike the readings of the formats above: 18
// 14 is 0x1418, whose low 11 bits are 0x418 = 1048.
TEST(ZemlSensorDecode, AxesFormat8AndOtherFormats) {
  const DecodeCase cases[] = {
      // 0x03E8: 1000 x 0.001; 0x1418: (0x418 - 2048) x 0.001; 0x3FFF: (0x7FF - 2048) x 0.001.
      {"three axes", "08 00 E8 03 18 14 FF 3F", sensor(0x28), "", true, {1.0f, -1.0f, -0.001f}},
      {"variant 1", "08 01 E8 03 18 14 FF 3F", sensor(0x28), "", false, {}},
      {"short", "08 00 E8 03 18 14 FF", sensor(0x28), "", false, {}},
      {"format 2", "02 00 E8 03 18 14 FF 3F", sensor(0x28), "", false, {}},
      {"format byte only", "01", sensor(0x20), "", false, {}},
  };
  for (const auto& c : cases) expect_decoded(c);
}

// A record cut anywhere is decoded or refused, and never read past its end: each
// prefix lives in a heap block of exactly its size (the sanitizer build catches a read
// beyond it). Only the full record is decoded.
TEST(ZemlSensorDecode, EveryPrefixOfARecordIsSafe) {
  // The calibration stays whole and only the record is cut, so a refusal can only come from the
  // record's length.
  const struct {
    const char* record;
    SensorInfo info;
    const char* calibration;
  } records[] = {
      {"01 00 19 00", sensor(0x20), ""},
      {"03 00 66 66 80 00", sensor(0x23), ""},
      {"04 00 8A A2 1A 82 C1 3E", sensor(0x24, 0x21), kCoefficients},
      {"04 01 60 00 19 00", sensor(0x30), kFloatCoefficients},
      {"05 00 00 12 D6 87", sensor(0x25, 1, 1), ""},
      {"05 00 00 00 20 41 00 00 7A 44 00 00 13 88", sensor(0x25, 0x13, 2), ""},
      {"05 00 00 00 20 41 00 00 7A 44 00 00 7A 44 80 00 13 88 80 00 14 50 80 00 13 EC 80 00 13 24",
       sensor(0x25, 0x23, 3), ""},
      {"08 00 E8 03 18 14 FF 3F", sensor(0x28), ""},
  };
  for (const auto& r : records) {
    SCOPED_TRACE(r.record);
    const platform::Bytes full = hex(r.record);
    const platform::Bytes cal = hex(r.calibration);
    // Starts at 0, where data() of the empty vector may be null, and includes the full length, the
    // one that must be accepted.
    for (size_t n = 0; n <= full.size(); ++n) {
      // A new vector is built for each length instead of passing full.data() with a smaller n:
      // there the bytes after the cut would still be readable, and a read past the end would go
      // unnoticed.
      std::vector<uint8_t> prefix(full.begin(), full.begin() + static_cast<long>(n));
      prefix.shrink_to_fit();
      float values[5] = {};
      uint8_t count = 0;
      const bool decoded = zeml_sensor::decode(prefix.data(), n, r.info, cal.empty() ? nullptr : cal.data(), values,
                                               &count);
      EXPECT_EQ(decoded, n == full.size()) << "length " << n;
    }
  }
}

// --- the exports on the scripted device --------------------------------------------

using ZemlSensorTest = testing_reader::ExportScriptedTest;

// Information records: identifier 0x240001 type 0x24 sub-type 0x21 time 5; identifier
// 0x200001 type 0x20 sub-type 1 time 50 (and 255); 14 bytes only.
constexpr const char* kInfoPressure = "01 00 0F 5A 53 24 00 01 00 00 00 00 00 24 21 00 00 05 75 5E";
// The 15 data bytes end with the measurement time in steps of 10 ms: 0x32 = 50 is 500 ms. The
// identifier 20 00 01 is at bytes 3 to 5 of the data, type and sub-type at 11 and 12.
constexpr const char* kInfoTemperature = "01 00 0F 5A 53 20 00 01 00 00 00 00 00 20 01 00 00 32 BE AF";
// The same record with 0xFF as its time, which marks a sensor that cannot be read: the exports
// give 79.
constexpr const char* kInfoUnreadable = "01 00 0F 5A 53 20 00 01 00 00 00 00 00 20 01 00 00 FF 57 B2";
// One data byte fewer, so the time is gone; the exports give 63 although the status is 0.
constexpr const char* kInfoShort = "01 00 0E 5A 53 20 00 01 00 00 00 00 00 20 01 00 00 12 AC";
// The answer to the reader identification request 01 F6 00.
constexpr const char* kReaderId = "01 00 08 34 12 00 00 00 00 00 40 50 E1";

// Four exchanges in a fixed order: the information, the reader identification, the request that
// sets the calibration mode, and the fetch of the calibration. The scripted replies are used up in
// that order, so a request added or left out shifts the ones after it.
TEST_F(ZemlSensorTest, InformationOfAPressureSensorFetchesItsCalibration) {
  device.script({reply(kInfoPressure), reply(kReaderId), reply(kOk),
                 reply("01 00 0E 04 00 9C BF 90 3C 5B 15 5A F2 82 B8 6E 98 24 2F")});
  uint32_t id = 0;
  uint8_t type = 0, sub = 0, count = 0, codes[3] = {}, cal[256] = {};
  ASSERT_EQ(zeml_c_get_sensor_information(handle, 0, 0, &id, &type, &sub, &count, codes, cal), 0u);
  EXPECT_EQ(writes(), (std::vector<std::string>{"01 BD 02 FE 00 7F 82", "01 F6 00 37 4B", "01 BD 03 04 00 01 8E 79",
                                                "01 BD 02 FF 00 A7 9B"}));
  EXPECT_EQ(id, 0x240001u);
  EXPECT_EQ(type, 0x24);
  EXPECT_EQ(sub, 0x21);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(to_hex(codes, 2), "04 01");
  // The length byte 0E comes before the 14 bytes. This is the form decode() takes, so a caller can
  // pass cal on unchanged.
  EXPECT_EQ(to_hex(cal, 15), kCoefficients);
}

TEST_F(ZemlSensorTest, InformationOfOtherSensorsHasAnEmptyCalibration) {
  device.script({reply(kInfoTemperature)});
  uint32_t id = 0;
  // The 0x55 shows that an empty calibration is written as a length of 0 and not just left alone.
  // 256 bytes have room for the length byte and the 255 bytes it can count at most.
  uint8_t type = 0, sub = 0, count = 0, codes[3] = {}, cal[256] = {0x55};
  ASSERT_EQ(zeml_c_get_sensor_information(handle, 0, 0, &id, &type, &sub, &count, codes, cal), 0u);
  EXPECT_EQ(writes(), std::vector<std::string>{"01 BD 02 FE 00 7F 82"});  // no reader id for this type
  EXPECT_EQ(id, 0x200001u);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(codes[0], 1);
  EXPECT_EQ(cal[0], 0);
}

TEST_F(ZemlSensorTest, InformationFailures) {
  // Identifier, type and sub-type are written once the information record is complete. They
  // therefore stay written when the sensor cannot be read or when a later calibration step fails,
  // and a caller must go by the result and not by them.
  const struct {
    const char* name;
    std::vector<platform::Step> steps;
    uint32_t result;
    bool identified;  // identifier, type and sub-type written
  } cases[] = {
      {"cannot be read", {reply(kInfoUnreadable)}, 79, true},
      {"record of 14 bytes", {reply(kInfoShort)}, 63, false},
      {"no data", {reply(kOk)}, 63, false},
      {"reader status", {reply("01 03 00 87 49")}, 3, false},
      {"bad CRC", {reply("01 00 0F 5A 53 20 00 01 00 00 00 00 00 20 01 00 00 32 BE AE")}, 63, false},
      {"silent", {silence()}, 63, false},
      {"calibration refused", {reply(kInfoPressure), reply(kOk), reply("01 03 00 87 49")}, 3, true},
      {"calibration empty", {reply(kInfoPressure), reply(kOk), reply(kOk)}, 63, true},
      {"calibration mode refused", {reply(kInfoPressure), reply("01 03 00 87 49")}, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device.script(c.steps);
    uint32_t id = 0;
    uint8_t type = 0, sub = 0, count = 0x77, codes[3] = {}, cal[256] = {0x55};
    // The third argument is 1 here, where the pressure test above passes 0, and the pressure rows
    // script no reader identification: the reply after the information belongs to the calibration
    // mode request.
    EXPECT_EQ(zeml_c_get_sensor_information(handle, 0, 1, &id, &type, &sub, &count, codes, cal), c.result);
    // The scripted identifiers are not 0, so an id of 0 means that none was written.
    EXPECT_EQ(id != 0, c.identified);
    EXPECT_EQ(cal[0], 0x55);
    // Moves the scripted clock on, so that a row starts a second after the one before.
    platform.advance(1000);
  }
  uint8_t type = 0;
  EXPECT_EQ(zeml_c_get_sensor_information(-1, 0, 1, nullptr, &type, nullptr, nullptr, nullptr, nullptr), 63u);
}

// Measuring takes two requests. The reply to the first, FC, is the information record, which is
// checked against the expected identifier and type and gives the waiting time; the second, FF,
// fetches the data. The calibration may be null because this type needs none.
TEST_F(ZemlSensorTest, DataWaitsTheMeasurementTime) {
  device.script({reply(kInfoTemperature), reply("01 00 04 01 00 19 00 78 9F")});
  uint8_t count = 0, codes[3] = {}, n = 0;
  float values[5] = {};
  ASSERT_EQ(zeml_c_get_sensor_data(handle, 0, 1, 0x200001, 0x20, 0x01, &count, codes, nullptr, &n, values), 0u);
  EXPECT_EQ(writes(), (std::vector<std::string>{"01 BD 02 FC 00 CF B1", "01 BD 02 FF 00 A7 9B"}));
  // back() needs a list that is not empty, so this check has to end the test.
  ASSERT_FALSE(platform.sleeps().empty());
  EXPECT_EQ(platform.sleeps().back(), 500u);  // 50 x 10 ms between the two requests
  // The wait must lie between the requests; a sleep after the fetch would satisfy the check above
  // but not this one.
  EXPECT_GE(device.writes()[1].at_ms - device.writes()[0].at_ms, 500u);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(values[0], 25.0f);
}

// The parameter 0x10 goes out in the first request and FF takes its place in the second, while
// 0x05 and the extra bytes AA BB are sent in both.
TEST_F(ZemlSensorTest, ExtendedDataRepeatsParameterAndExtraBytes) {
  device.script({reply(kReaderId), reply(kInfoTemperature), reply("01 00 04 01 00 19 00 78 9F")});
  const uint8_t extra[] = {0xAA, 0xBB};
  uint8_t n = 0;
  float values[5] = {};
  ASSERT_EQ(zeml_c_get_sensor_data_extended(handle, 0, 0x10, 0x05, 2, extra, 0x200001, 0x20, 0x01, nullptr, nullptr,
                                            nullptr, &n, values),
            0u);
  EXPECT_EQ(writes(), (std::vector<std::string>{"01 F6 00 37 4B", "01 BD 04 10 05 AA BB 2C 95",
                                                "01 BD 04 FF 05 AA BB 5F 93"}));
  EXPECT_EQ(values[0], 25.0f);
  std::vector<uint8_t> many(32, 0);
  // 32 extra bytes are refused with 79 before anything is sent: the write count below is still the
  // 3 of the first call.
  EXPECT_EQ(zeml_c_get_sensor_data_extended(handle, 1, 0x10, 0, 32, many.data(), 0x200001, 0x20, 0x01, nullptr,
                                            nullptr, nullptr, &n, values),
            79u);
  EXPECT_EQ(device.writes().size(), 3u);
}

// The first three rows each differ from the information record in one of type, sub-type and
// identifier. They end with 8 after a single request, so no data is fetched from a sensor the
// caller did not mean. The last three rows pass that check and fail at the fetch.
TEST_F(ZemlSensorTest, DataFailures) {
  const struct {
    const char* name;
    uint32_t expected_id;
    uint8_t expected_type, expected_sub;
    std::vector<platform::Step> steps;
    uint32_t result;
    size_t requests;
  } cases[] = {
      {"another type", 0x200001, 0x23, 0x01, {reply(kInfoTemperature)}, 8, 1},
      {"another sub-type", 0x200001, 0x20, 0x03, {reply(kInfoTemperature)}, 8, 1},
      {"another identifier", 0x200002, 0x20, 0x01, {reply(kInfoTemperature)}, 8, 1},
      {"cannot be read", 0x200001, 0x20, 0x01, {reply(kInfoUnreadable)}, 79, 1},
      {"short information", 0x200001, 0x20, 0x01, {reply(kInfoShort)}, 63, 1},
      {"no data", 0x200001, 0x20, 0x01, {reply(kInfoTemperature), reply(kOk)}, 63, 2},
      {"short data record", 0x200001, 0x20, 0x01, {reply(kInfoTemperature), reply("01 00 03 01 00 19 0A FE")}, 63, 2},
      {"data refused", 0x200001, 0x20, 0x01, {reply(kInfoTemperature), reply("01 03 00 87 49")}, 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the log, so that the count of requests is that of this row alone.
    device.clear_records();
    device.script(c.steps);
    uint8_t n = 0x77;
    float values[5] = {-7};
    EXPECT_EQ(zeml_c_get_sensor_data(handle, 0, 1, c.expected_id, c.expected_type, c.expected_sub, nullptr, nullptr,
                                     nullptr, &n, values),
              c.result);
    EXPECT_EQ(device.writes().size(), c.requests);
    EXPECT_EQ(n, 0x77);
    EXPECT_EQ(values[0], -7.0f);
    platform.advance(1000);
  }
}

// The expected request is byte for byte the one sent without this setting in the tests above: the
// protocol type must not change the framing of this command.
TEST_F(ZemlSensorTest, ClassicFramesUnderEveryProtocolType) {
  ASSERT_EQ(c_set_protocol_type(4098), 0u);
  device.script({reply(kInfoTemperature)});
  uint8_t type = 0;
  ASSERT_EQ(zeml_c_get_sensor_information(handle, 0, 1, nullptr, &type, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(writes(), std::vector<std::string>{"01 BD 02 FE 00 7F 82"});
  EXPECT_EQ(type, 0x20);
}

// --- the sensor models of the virtual reader ----------------------------------------

class ZemlSensorSimTest : public testing_reader::SimTest {
 protected:
  // Information, then a measurement with what it named; the values and their count.
  std::vector<float> measure(uint32_t* result) {
    // What the first call reports is the input of the second: identifier, type and sub-type have
    // to match the sensor or the result is 8, and the pressure sensor cannot be decoded without
    // cal.
    uint32_t id = 0;
    uint8_t type = 0, sub = 0, count = 0, codes[3] = {}, cal[256] = {}, n = 0;
    float values[5] = {};
    *result = zeml_c_get_sensor_information(handle, 0, 1, &id, &type, &sub, &count, codes, cal);
    if (*result != 0) return {};
    *result = zeml_c_get_sensor_data(handle, 0, 1, id, type, sub, &count, codes, cal, &n, values);
    // After a failure the list is empty, so the caller has to look at the result before the
    // values.
    return std::vector<float>(values, values + (*result == 0 ? n : 0));
  }
};

// The expected values are those of the decoder tests, reached here through the information, the
// wait and the framing as well.
TEST_F(ZemlSensorSimTest, EverySensorModel) {
  const struct {
    const char* name;
    sim::ZemlSensorTag tag;
    std::vector<float> values;
  } cases[] = {
      {"temperature", sim::ZemlSensorTag::temperature(), {25.0f}},
      {"humidity", sim::ZemlSensorTag::humidity(), {56.5f, 23.431564f}},
      {"pressure", sim::ZemlSensorTag::pressure(), {1000.09f, 20.07f}},
      {"resistance", sim::ZemlSensorTag::resistance(), {1.234567f}},
      {"axes", sim::ZemlSensorTag::axes(), {1.0f, -1.0f, -0.001f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the sensor of the row before would still be in the field.
    reader.field().clear();
    // The reference is to the sensor as it stands in the field; its counter is what the reader
    // changes, not that of the row.
    auto& tag = reader.field().place<sim::ZemlSensorTag>(c.tag);
    uint32_t result = 99;
    const std::vector<float> values = measure(&result);
    ASSERT_EQ(result, 0u);
    ASSERT_EQ(values.size(), c.values.size());
    for (size_t i = 0; i < values.size(); ++i) EXPECT_FLOAT_EQ(values[i], c.values[i]);
    // Reading the information, and the calibration of the pressure sensor, must not count as a
    // measurement.
    EXPECT_EQ(tag.measurements, 1u);
  }
}

// 8 means that a sensor answered but is not the expected one. With the field empty the same call
// gives 1.
TEST_F(ZemlSensorSimTest, AnotherSensorInTheFieldGives8) {
  reader.field().place<sim::ZemlSensorTag>(sim::ZemlSensorTag::humidity());
  uint8_t n = 0;
  float values[5] = {};
  EXPECT_EQ(zeml_c_get_sensor_data(handle, 0, 1, 0x200001, 0x20, 0x01, nullptr, nullptr, nullptr, &n, values), 8u);
  reader.field().clear();
  EXPECT_EQ(zeml_c_get_sensor_data(handle, 0, 1, 0x200001, 0x20, 0x01, nullptr, nullptr, nullptr, &n, values), 1u);
}

}  // namespace
}  // namespace zem
