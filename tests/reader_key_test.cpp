// SPDX-License-Identifier: Apache-2.0
// The scrambling word and the reader key against the scripted device: scrambling of
// length-prefixed strings, the agreement of a new word (the exact request, the device
// information read after it, the word derived), and key loading. Frames are written
// out literally (CRC-16/MCRF4XX, low byte first).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/driver.hpp"
#include "platform/scripted.hpp"
#include "reader/reader_key.hpp"
#include "tests/reader_fixture.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::hex;
using platform::to_hex;

using ReaderKeyTest = testing_reader::ScriptedTest;

constexpr const char* kDone = "01 00 00 EF 63";
constexpr const char* kStatus10 = "01 0A 00 9F 9E";
// Device information: version 0x0102 (low byte first), then AA BB CC DD EE FF.
constexpr const char* kDeviceInfo = "01 00 08 02 01 AA BB CC DD EE FF 02 5E";
constexpr const char* kDeviceInfoRequest = "01 17 00 76 BB";

// The reflected CRC-16 with polynomial 0x8408, bit by bit, from a given start value:
// an independent form of the derivation the reader makes.
uint16_t crc_bitwise(uint16_t crc, const uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0x8408 : crc >> 1;
  }
  return crc;
}

std::string scrambled(const Driver& d, const std::string& input_hex) {
  const platform::Bytes input = hex(input_hex);
  uint8_t out[reader::kScrambledSize];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(reader::scramble_data(d, input.data(), out), 0u);
  return to_hex(out, input.size());
}

TEST_F(ReaderKeyTest, BeforeAnyAgreementDataTravelUnchanged) {
  EXPECT_EQ(reader::scrambling_word(driver), 0u);
  EXPECT_EQ(scrambled(driver, "04 11 22 33 44"), "04 11 22 33 44");
}

TEST_F(ReaderKeyTest, EvenBytesTakeTheLowByteOddBytesTheHighByte) {
  driver.state<reader::ReaderKeyState>().scrambling_word = 0xCCD6;
  EXPECT_EQ(scrambled(driver, "03 00 00 00"), "03 D6 CC D6");
  EXPECT_EQ(scrambled(driver, "03 11 22 33"), "03 C7 EE E5");
  // Only the low 16 bits of the word count.
  driver.state<reader::ReaderKeyState>().scrambling_word = 0xFFFF00FF;
  EXPECT_EQ(scrambled(driver, "02 0F F0"), "02 F0 F0");
}

TEST_F(ReaderKeyTest, ScramblingTwiceGivesTheInputBackAlsoInPlace) {
  driver.state<reader::ReaderKeyState>().scrambling_word = 0x58EB;
  uint8_t data[6] = {5, 1, 2, 3, 4, 5};
  ASSERT_EQ(reader::scramble_data(driver, data, data), 0u);
  EXPECT_EQ(to_hex(data, 6), "05 EA 5A E8 5C EE");
  ASSERT_EQ(reader::scramble_data(driver, data, data), 0u);
  EXPECT_EQ(to_hex(data, 6), "05 01 02 03 04 05");
}

TEST_F(ReaderKeyTest, MissingOrEmptyStringIs79AndWritesNothing) {
  const uint8_t empty[1] = {0};
  const uint8_t one[2] = {1, 0x42};
  uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(reader::scramble_data(driver, empty, out), 79u);
  EXPECT_EQ(reader::scramble_data(driver, nullptr, out), 79u);
  EXPECT_EQ(reader::scramble_data(driver, one, nullptr), 79u);
  EXPECT_EQ(to_hex(out, 4), "EE EE EE EE");
}

TEST_F(ReaderKeyTest, WordIsTheCrcStartedAtTheVersionOverTheValueLowByte) {
  // Worked out by hand from the CRC definition.
  EXPECT_EQ(reader::derive_scrambling_word(0x1234, 0x5A), 0xCCD6);
  EXPECT_EQ(reader::derive_scrambling_word(0x0000, 0x00), 0x0000);
  EXPECT_EQ(reader::derive_scrambling_word(0xFFFF, 0x5A), 0xDE3F);
  // The bytes above the low one do not enter it.
  EXPECT_EQ(reader::derive_scrambling_word(0x0102, 0xABCD), 0x58EB);
  EXPECT_EQ(reader::derive_scrambling_word(0x0102, 0x7712CD), 0x58EB);
}

TEST_F(ReaderKeyTest, GivenValueIsSentLowByteFirstAndAgreesTheWord) {
  device.script({platform::reply(kDone), platform::reply(kDeviceInfo)});
  const uint32_t start = platform.now();
  EXPECT_EQ(reader::set_random(driver, handle, 1, 0x1234ABCD), 0u);
  EXPECT_EQ(written(), std::string("01 D8 04 CD AB 34 12 A7 D1 ") + kDeviceInfoRequest);
  // Both replies were there at once: no wait ran out.
  EXPECT_EQ(platform.now(), start);
  EXPECT_EQ(reader::scrambling_word(driver), 0x58EBu);
  EXPECT_EQ(scrambled(driver, "03 00 00 00"), "03 EB 58 EB");
}

struct SetRandomCase {
  const char* name;
  const char* reply;       // the answer to 0xD8
  const char* info_reply;  // the answer to the device information ("" = silence)
  const char* request;     // every byte written
  uint32_t result;
};

const SetRandomCase kSetRandomCases[] = {
    {"status", kStatus10, kDeviceInfo, "01 D8 04 CD AB 34 12 A7 D1", 10},
    {"silence", "", kDeviceInfo, "01 D8 04 CD AB 34 12 A7 D1", 63},
    {"bad crc", "01 00 00 EF 64", kDeviceInfo, "01 D8 04 CD AB 34 12 A7 D1", 63},
    {"wrong start", "02 00 00 EF 63", kDeviceInfo, "01 D8 04 CD AB 34 12 A7 D1", 63},
    {"length byte not 0", "01 00 01 07 FD 72", kDeviceInfo, "01 D8 04 CD AB 34 12 A7 D1", 63},
    // The reader took the value but its version could not be read.
    {"device information silent", kDone, "", "01 D8 04 CD AB 34 12 A7 D1 01 17 00 76 BB", 63},
    {"device information refused", kDone, kStatus10, "01 D8 04 CD AB 34 12 A7 D1 01 17 00 76 BB",
     63},
};

TEST_F(ReaderKeyTest, FailedAgreementKeepsTheWord) {
  for (const SetRandomCase& c : kSetRandomCases) {
    SCOPED_TRACE(c.name);
    device.clear_records();
    driver.state<reader::ReaderKeyState>().scrambling_word = 0x1111;
    device.script({*c.reply ? platform::reply(c.reply) : platform::silence(),
                   *c.info_reply ? platform::reply(c.info_reply) : platform::silence()});
    EXPECT_EQ(reader::set_random(driver, handle, 1, 0x1234ABCD), c.result);
    EXPECT_EQ(written(), c.request);
    EXPECT_EQ(reader::scrambling_word(driver), 0x1111u);
    drain();
  }
  EXPECT_EQ(reader::set_random(driver, -1, 1, 5), 63u);
}

TEST_F(ReaderKeyTest, DrawnValueComesFromThePlatformSource) {
  platform.seed_random(7);
  device.script({platform::reply(kDone), platform::reply(kDeviceInfo)});
  ASSERT_EQ(reader::set_random(driver, handle, 0, 0xFFFFFFFF), 0u);
  const platform::Bytes sent = device.writes().at(0).bytes;
  ASSERT_EQ(sent.size(), 9u);
  // A 16-bit value: the upper two bytes are 0, the caller's value is not used.
  EXPECT_EQ(sent[5], 0);
  EXPECT_EQ(sent[6], 0);
  const uint8_t fed[2] = {sent[3], 0x00};
  EXPECT_EQ(reader::scrambling_word(driver), crc_bitwise(0x0102, fed, 2));

  // The same seed draws the same value again.
  platform::ScriptedPlatform other;
  other.seed_random(7);
  EXPECT_EQ(other.random() & 0xFFFF, sent[3] + sent[4] * 256u);
}

TEST(PlatformRandom, SystemSourceVariesAndScriptedSourceRepeats) {
  platform::Platform& system = platform::system_platform();
  const uint32_t first = system.random();
  bool varied = false;
  for (int i = 0; i < 4 && !varied; ++i) varied = system.random() != first;
  EXPECT_TRUE(varied);

  platform::ScriptedPlatform a;
  platform::ScriptedPlatform b;
  a.seed_random(99);
  b.seed_random(99);
  const uint32_t a1 = a.random();
  EXPECT_EQ(a1, b.random());
  EXPECT_NE(a1, a.random());
  b.seed_random(100);
  a.seed_random(99);
  EXPECT_EQ(a.random(), a1);
  EXPECT_NE(b.random(), a1);
}

TEST_F(ReaderKeyTest, KeyTravelsScrambledAfterItsNumber) {
  const uint8_t key[4] = {3, 0x11, 0x22, 0x33};
  device.script({platform::reply(kDone)});
  EXPECT_EQ(reader::load_key(driver, handle, 7, key), 0u);
  // Before any agreement the key goes out as it is.
  EXPECT_EQ(written(), "01 18 04 07 11 22 33 51 39");

  driver.state<reader::ReaderKeyState>().scrambling_word = 0xCCD6;
  device.clear_records();
  device.script({platform::reply(kStatus10)});
  EXPECT_EQ(reader::load_key(driver, handle, 7, key), 10u);
  EXPECT_EQ(written(), "01 18 04 07 C7 EE E5 36 B0");
  // The caller's key is left as it was.
  EXPECT_EQ(to_hex(key, 4), "03 11 22 33");
}

TEST_F(ReaderKeyTest, KeyReplyChecks) {
  const uint8_t key[2] = {1, 0x42};
  const char* const replies[] = {"", "01 00 00 EF 64", "02 00 00 EF 63", "01 00 01 07 FD 72"};
  for (const char* r : replies) {
    SCOPED_TRACE(r);
    device.script({*r ? platform::reply(r) : platform::silence()});
    EXPECT_EQ(reader::load_key(driver, handle, 1, key), 63u);
    drain();
  }
}

TEST_F(ReaderKeyTest, KeyRefusedWithoutTraffic) {
  const uint8_t empty[1] = {0};
  EXPECT_EQ(reader::load_key(driver, handle, 1, empty), 79u);
  EXPECT_EQ(reader::load_key(driver, handle, 1, nullptr), 79u);
  EXPECT_EQ(reader::load_key(driver, -1, 1, empty), 63u);
  // 250 key bytes and the key number would need a length byte of 251 and a frame
  // beyond 255 bytes.
  uint8_t too_long[251] = {250};
  EXPECT_EQ(reader::load_key(driver, handle, 1, too_long), 79u);
  EXPECT_TRUE(device.writes().empty());
  // 249 bytes still fit: the frame is 255 bytes.
  uint8_t longest[250] = {249};
  device.script({platform::reply(kDone)});
  EXPECT_EQ(reader::load_key(driver, handle, 1, longest), 0u);
  ASSERT_EQ(device.writes().size(), 1u);
  EXPECT_EQ(device.writes()[0].bytes.size(), 255u);
  EXPECT_EQ(device.writes()[0].bytes[2], 250);
}

}  // namespace
}  // namespace zem
