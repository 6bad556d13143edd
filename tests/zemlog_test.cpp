// SPDX-License-Identifier: Apache-2.0
// The zemlog logging device through its exports, byte-exact on the scripted device.
// Frames are written out literally (CRC-16/MCRF4XX worked out by hand).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/driver.hpp"
#include "platform/scripted.hpp"
#include "tests/flush_wait_cases.hpp"
#include "tests/reader_fixture.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::reply;
using platform::silence;
using platform::to_hex;

// A reply is the start byte 01, a status, a data length, the data and two CRC bytes. This one has
// status 0 and no data.
constexpr const char* kOk = "01 00 00 EF 63";
constexpr const char* kRefused = "01 05 00 57 1D";  // status 5, no data

using ZemlogTest = testing_reader::ExportScriptedTest;

// The upper digit has weights 40, 20 and 10 and the lower one 8, 4, 2 and 1. Values up to 79 give
// ordinary BCD. 80 becomes 0x7A, which still decodes to 7 x 10 + 10 = 80, and the largest value
// seven bits can express is 0x7F = 70 + 15 = 85.
TEST(ZemlogPouch, SevenBitBcd) {
  EXPECT_EQ(pouch_makenibble(59), 0x59);
  EXPECT_EQ(pouch_makenibble(0), 0x00);
  EXPECT_EQ(pouch_makenibble(79), 0x79);
  // Beyond 79 the weights are taken greedily: 80 = 40 + 20 + 10 + 8 + 2.
  EXPECT_EQ(pouch_makenibble(80), 0x7A);
  // 300 - 40 leaves 260, kept to 8 bits: 4.
  EXPECT_EQ(pouch_makenibble(300), 0x44);
  EXPECT_EQ(pouch_makefromnibble(0x59), 59);
  EXPECT_EQ(pouch_makefromnibble(0xD9), 59);  // bit 7 is ignored
  EXPECT_EQ(pouch_makefromnibble(0x7F), 85);
  EXPECT_EQ(pouch_makefromnibble(0x00), 0);
}

TEST_F(ZemlogTest, SetAndGetTheClock) {
  // Replies are used up in order, one per request. The clock reply carries year 10 although 09 was
  // set, so 2010 can only come from the reply.
  device.script({reply(kOk), reply("01 00 06 10 12 24 13 05 00 A6 52")});
  EXPECT_EQ(zemlog_c_set_time(handle, 2009, 12, 24, 13, 5, 0), 0u);
  uint32_t year = 0, f[5] = {}, spare = 7;
  EXPECT_EQ(zemlog_c_get_time(handle, &year, &f[0], &f[1], &f[2], &f[3], &f[4], &spare), 0u);
  // The set request E0 carries six BCD bytes, with 2009 cut to 09. The read request E1 has length
  // 0.
  EXPECT_EQ(writes(), (std::vector<std::string>{"01 E0 06 09 12 24 13 05 00 86 2D", "01 E1 00 AE 93"}));
  EXPECT_EQ(year, 2010u);
  EXPECT_EQ(std::vector<uint32_t>(f, f + 5), (std::vector<uint32_t>{12, 24, 13, 5, 0}));
  // The last output has no counterpart among the six clock bytes and is set to 0, replacing the 7.
  EXPECT_EQ(spare, 0u);
}

TEST_F(ZemlogTest, ClockReadFailures) {
  // The year must keep this value through every failure, since outputs are written only after a
  // good reply. A status sent by the reader is returned as it is, here 5, while a damaged, short
  // or absent reply becomes 63.
  uint32_t year = 77;
  const struct {
    const char* name;
    platform::Step step;
    uint32_t result;
  } cases[] = {
      {"refusal: the header alone", reply(kRefused), 5},
      {"bad CRC", reply("01 00 06 10 12 24 13 05 00 A6 53"), 63},
      {"wrong start byte", reply("02 00 06 10 12 24 13 05 00 A6 52"), 63},
      {"short", reply("01 00 06 10 12 24 13 05 00 A6"), 63},
      {"silent", silence(), 63},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device.script({c.step});
    // The other outputs may be null, as a caller can ask for the year alone.
    EXPECT_EQ(zemlog_c_get_time(handle, &year, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), c.result);
    EXPECT_EQ(year, 77u);
    platform.advance(1000);
  }
  EXPECT_EQ(zemlog_c_get_time(-1, &year, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 63u);
}

TEST_F(ZemlogTest, EepromBlocks) {
  // The third reply is well formed but holds two bytes where the last read asks for three.
  device.script({reply("01 00 02 AA BB A3 D7"), reply(kOk), reply("01 00 02 AA BB A3 D7")});
  uint8_t out[65] = {};
  EXPECT_EQ(zemlog_c_read_block_ee(handle, 0x012345, 2, out), 0u);
  // The first output byte is the length, so a buffer needs one byte more than the count: 65 for
  // the largest read of 64.
  EXPECT_EQ(to_hex(out, 3), "02 AA BB");
  const uint8_t data[] = {0xAA, 0xBB};
  EXPECT_EQ(zemlog_c_write_block_ee(handle, 0x012345, 2, data), 0u);
  // A reply with fewer bytes than were asked for is refused.
  EXPECT_EQ(zemlog_c_read_block_ee(handle, 0x012345, 3, out), 63u);
  // The address goes out as three bytes, high byte first: 0x012345 is 01 23 45. A read adds the
  // count as a fourth byte. A write has no count of its own; its frame length 05 is three address
  // bytes plus two data bytes.
  EXPECT_EQ(writes(), (std::vector<std::string>{"01 E3 04 01 23 45 02 0C A4", "01 E2 05 01 23 45 AA BB 51 3B",
                                                "01 E3 04 01 23 45 03 85 B5"}));
  // Counts above 64 and a missing data pointer are refused before anything is sent.
  EXPECT_EQ(zemlog_c_read_block_ee(handle, 0, 65, out), 79u);
  EXPECT_EQ(zemlog_c_write_block_ee(handle, 0, 65, data), 79u);
  EXPECT_EQ(zemlog_c_write_block_ee(handle, 0, 2, nullptr), 63u);
  EXPECT_EQ(zemlog_c_read_block_ee(-1, 0, 2, out), 63u);
  EXPECT_EQ(device.writes().size(), 3u);
}

// The counters are two three-byte pointers, high byte first, at 0x7FE0 for layout 32 and at 0 for
// the others. A reset writes both, pointing them at the first record: 0 for layout 32, 0x40
// otherwise, where a seventh byte of 0 also goes to address 6. Setting the number writes just the
// second pointer, three bytes further on, as start + number x record size: 5 in layout 33 is 0x40
// + 5 x 16 = 0x90, and 2 in layout 34 is 0x40 + 2 x 128 = 0x140.
TEST_F(ZemlogTest, CounterWrites) {
  const struct {
    const char* name;
    std::function<uint32_t(int32_t)> call;
    const char* request;
  } cases[] = {
      {"reset, layout 32", [](int32_t h) { return zemlog_c_reset_datasetcount(h, 32); },
       "01 E2 09 00 7F E0 00 00 00 00 00 00 9F 52"},
      {"reset, layout 33", [](int32_t h) { return zemlog_c_reset_datasetcount(h, 33); },
       "01 E2 0A 00 00 00 00 00 40 00 00 40 00 DE 75"},
      {"number 3, layout 32", [](int32_t h) { return zemlog_c_set_datasetnumber(h, 32, 3); },
       "01 E2 06 00 7F E3 00 00 30 6F 97"},
      {"number 5, layout 33", [](int32_t h) { return zemlog_c_set_datasetnumber(h, 33, 5); },
       "01 E2 06 00 00 03 00 00 90 E0 F9"},
      {"number 2, layout 34", [](int32_t h) { return zemlog_c_set_datasetnumber(h, 34, 2); },
       "01 E2 06 00 00 03 00 01 40 B5 36"},
      {"number 1, layout 65", [](int32_t h) { return zemlog_c_set_datasetnumber(h, 65, 1); },
       "01 E2 06 00 00 03 00 00 60 6F 0E"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Records of earlier cases are dropped so that writes() holds this case's single request.
    device.clear_records();
    device.script({reply(kOk)});
    EXPECT_EQ(c.call(handle), 0u);
    EXPECT_EQ(writes(), std::vector<std::string>{c.request});
  }
  device.clear_records();
  // An unknown layout has no pointer address or record size, so it is turned away without traffic.
  EXPECT_EQ(zemlog_c_reset_datasetcount(handle, 35), 79u);
  EXPECT_EQ(zemlog_c_set_datasetnumber(handle, 0, 1), 79u);
  EXPECT_TRUE(device.writes().empty());
  device.script({reply(kRefused)});
  EXPECT_EQ(zemlog_c_reset_datasetcount(handle, 65), 5u);
}

// Count and number come from the two pointers as (pointer - start) / record size. In layout 34 the
// pointers 0x1C0 and 0xC0 give (448 - 64) / 128 = 3 and (192 - 64) / 128 = 1. Layout 32 starts at
// 0, so 0x50 and 0x30 give 5 and 3. Its read takes six bytes; the other layouts read a seventh,
// which does not enter into either result.
TEST_F(ZemlogTest, DataCount) {
  const struct {
    const char* name;
    uint32_t layout;
    const char* request;
    const char* reply;
    uint32_t result, count, number;
  } cases[] = {
      {"layout 33", 33, "01 E3 04 00 00 00 07 9B 3B", "01 00 07 00 00 40 00 00 90 00 D1 F4", 0, 0, 5},
      {"layout 32", 32, "01 E3 04 00 7F E0 06 94 09", "01 00 06 00 00 50 00 00 30 BD BF", 0, 5, 3},
      {"layout 34", 34, "01 E3 04 00 00 00 07 9B 3B", "01 00 07 00 01 C0 00 00 C0 01 D1 B8", 0, 3, 1},
      {"layout 65", 65, "01 E3 04 00 00 00 07 9B 3B", "01 00 07 00 01 20 00 00 80 00 D8 C4", 0, 7, 2},
      // P1 = 0x30 lies below the first record: no count can be made of it.
      {"pointer below the records", 33, "01 E3 04 00 00 00 07 9B 3B", "01 00 07 00 00 30 00 00 90 00 22 E1", 63,
       99, 99},
      {"refusal", 33, "01 E3 04 00 00 00 07 9B 3B", kRefused, 5, 99, 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device.clear_records();
    device.script({reply(c.reply)});
    // The 99s show that a refusal or an unusable pointer leaves both outputs untouched.
    uint32_t count = 99, number = 99;
    EXPECT_EQ(zemlog_c_get_datacount(handle, c.layout, &count, &number), c.result);
    EXPECT_EQ(writes(), std::vector<std::string>{c.request});
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(number, c.number);
  }
  uint32_t count = 0, number = 0;
  EXPECT_EQ(zemlog_c_get_datacount(handle, 66, &count, &number), 79u);
}

TEST_F(ZemlogTest, DatasetOfTwoSmallRecords) {
  device.script({reply("01 00 20 00 01 02 03 04 05 06 07 26 12 24 12 10 00 0E 0F 10 11 12 13 14 15 16 17 "
                       "26 12 24 12 20 00 1E 1F A7 13")});
  uint8_t out[129] = {};
  // Index 1 lies at 0x40 + 1 x 16 = 0x50, and two records of 16 bytes fit in one read of 0x20.
  ASSERT_EQ(zemlog_c_get_dataset(handle, 33, 1, 2, out), 0u);
  EXPECT_EQ(writes(), std::vector<std::string>{"01 E3 04 00 00 50 20 D1 BD"});
  // Time stamps 26-12-24 12:10:00 and 12:20:00 become plain numbers.
  EXPECT_EQ(to_hex(out, 33),
            "20 00 01 02 03 04 05 06 07 1A 0C 18 0C 0A 00 0E 0F 10 11 12 13 14 15 16 17 1A 0C 18 0C 14 00 1E 1F");
}

TEST_F(ZemlogTest, DatasetOfA32ByteRecordIsReadInTwoHalves) {
  device.script({reply("01 00 10 A0 A1 A2 A3 A4 A5 A6 A7 26 12 24 13 05 59 AE AF B2 20"),
                 reply("01 00 10 B0 B1 B2 B3 B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF 72 6C")});
  uint8_t out[129] = {};
  // Index 1 lies at 0x40 + 1 x 32 = 0x60, and the second half follows 16 bytes on at 0x70.
  ASSERT_EQ(zemlog_c_get_dataset(handle, 65, 1, 1, out), 0u);
  EXPECT_EQ(writes(), (std::vector<std::string>{"01 E3 04 00 00 60 10 F0 3A", "01 E3 04 00 00 70 10 61 AF"}));
  // The stamp is in the first half only: 13 05 59 becomes 0D 05 3B. B8 to BD sit at the same
  // offset in the second half and must not be converted, because the conversion goes by record and
  // not by reply.
  EXPECT_EQ(to_hex(out, 33),
            "20 A0 A1 A2 A3 A4 A5 A6 A7 1A 0C 18 0D 05 3B AE AF B0 B1 B2 B3 B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF");
}

TEST_F(ZemlogTest, DatasetOfA128ByteRecord) {
  device.script({reply("01 00 40 00 01 02 03 04 05 06 07 26 12 24 13 05 59 0E 0F 10 11 12 13 14 15 16 17 18 19 "
                       "1A 1B 1C 1D 1E 1F 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30 31 32 33 34 35 36 37 "
                       "38 39 3A 3B 3C 3D 3E 3F 93 C1"),
                 reply("01 00 40 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 "
                       "5A 5B 5C 5D 5E 5F 60 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70 71 72 73 74 75 76 77 "
                       "78 79 7A 7B 7C 7D 7E 7F CF 4E")});
  uint8_t out[129] = {};
  // A block read takes at most 64 bytes, so a record of 128 needs two, at 0x40 and 0x80.
  ASSERT_EQ(zemlog_c_get_dataset(handle, 34, 0, 1, out), 0u);
  EXPECT_EQ(writes(), (std::vector<std::string>{"01 E3 04 00 00 40 40 46 4B", "01 E3 04 00 00 80 40 EC 81"}));
  EXPECT_EQ(out[0], 0x80);
  EXPECT_EQ(to_hex(out + 9, 6), "1A 0C 18 0D 05 3B");
  // The neighbours on both sides of the stamp are unchanged, so exactly six bytes were converted.
  EXPECT_EQ(out[8], 0x07);
  EXPECT_EQ(out[15], 0x0E);
  // The second half starts at 1 + 64 because of the length byte, and the record ends at out[128],
  // the last element of the buffer.
  EXPECT_EQ(out[65], 0x40);
  EXPECT_EQ(out[128], 0x7F);
}

TEST_F(ZemlogTest, DatasetFailures) {
  uint8_t out[129] = {0x55};
  // Record counts beyond what one read of the layout holds, and unknown layouts: no traffic.
  EXPECT_EQ(zemlog_c_get_dataset(handle, 33, 0, 5, out), 79u);
  EXPECT_EQ(zemlog_c_get_dataset(handle, 32, 0, 0, out), 79u);
  EXPECT_EQ(zemlog_c_get_dataset(handle, 34, 0, 2, out), 79u);
  EXPECT_EQ(zemlog_c_get_dataset(handle, 65, 0, 2, out), 79u);
  EXPECT_EQ(zemlog_c_get_dataset(handle, 64, 0, 1, out), 79u);
  EXPECT_TRUE(device.writes().empty());
  // The second half refused: its status, and nothing written out.
  device.script({reply("01 00 10 A0 A1 A2 A3 A4 A5 A6 A7 26 12 24 13 05 59 AE AF B2 20"), reply(kRefused)});
  EXPECT_EQ(zemlog_c_get_dataset(handle, 65, 1, 1, out), 5u);
  // The first half had arrived correctly, yet the buffer keeps its old content: the output is
  // filled only once both halves are in.
  EXPECT_EQ(out[0], 0x55);
  device.script({silence()});
  EXPECT_EQ(zemlog_c_get_dataset(handle, 32, 2, 1, out), 63u);
  // Layout 32 has its records from address 0, so index 2 is at 2 x 16 = 0x20, without the 0x40 of
  // the other layouts.
  EXPECT_EQ(writes().back(), "01 E3 04 00 00 20 10 96 7C");
}

TEST_F(ZemlogTest, State) {
  device.script({reply("01 00 04 80 80 40 0A F4 09"), reply(kRefused)});
  double v1 = 0, v2 = 0, v3 = 0;
  uint8_t flag = 9, raw[5] = {};
  ASSERT_EQ(zemlog_c_get_state(handle, 7, &v1, &v2, &v3, &flag, raw), 0u);
  EXPECT_EQ(writes(), std::vector<std::string>{"01 E5 01 07 E1 42"});
  // The flag byte 0x80 is reported as 1, while raw keeps it unconverted behind the length byte.
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(v1, 2500.0);  // 128 x 19.53125
  EXPECT_EQ(v2, 1250.0);
  EXPECT_EQ(v3, 4025.0);  // 10 x 402.5
  EXPECT_EQ(to_hex(raw, 5), "04 80 80 40 0A");
  EXPECT_EQ(zemlog_c_get_state(handle, 7, &v1, &v2, &v3, &flag, raw), 5u);
}

// Only the EEPROM read discards waiting input first; the header waits are the device's.
TEST_F(ZemlogTest, FlushAndWaitOfEachCommand) {
  const int32_t h = handle;
  uint8_t out[65] = {};
  const uint8_t data[2] = {1, 2};
  double v = 0;
  // Each row gives a name, the call, the reply to feed it, whether waiting input is discarded
  // first, and the expected header wait.
  const FlushWaitCase cases[] = {
      {"set clock", [&] { return zemlog_c_set_time(h, 2026, 1, 2, 3, 4, 5); }, kOk, false, 50},
      {"read clock",
       [&] { return zemlog_c_get_time(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
       "01 00 06 10 12 24 13 05 00 A6 52", false, 100},
      {"write ee", [&] { return zemlog_c_write_block_ee(h, 0, 2, data); }, kOk, false, 120},
      {"read ee", [&] { return zemlog_c_read_block_ee(h, 0x012345, 2, out); }, "01 00 02 AA BB A3 D7", true, 100},
      {"state", [&] { return zemlog_c_get_state(h, 7, &v, &v, &v, nullptr, nullptr); },
       "01 00 04 80 80 40 0A F4 09", false, 40},
  };
  expect_flush_and_wait(platform, device, handle, cases);
}

TEST_F(ZemlogTest, SetParametersWritesSixteenBytesThenTheServiceCommand) {
  std::vector<platform::Step> steps(17, reply(kOk));
  // The sixteen writes answer with status 0, so a result of 5 can only come from the last step.
  steps.back() = reply(kRefused);  // the reader's answer to the service command is the result
  device.script(steps);
  EXPECT_EQ(zemlog_c_set_parameters(handle, 0x123456, 0x89ABCDEF, 0x1234, 0x5678, 0xCAFEBABE, 0x42), 5u);
  const std::vector<std::string> w = writes();
  ASSERT_EQ(w.size(), 17u);
  EXPECT_EQ(w[0], "01 F9 02 E0 56 16 DE");   // 224: parameter 1, low byte first
  EXPECT_EQ(w[15], "01 F9 02 EF 42 7B 0B");  // 239: parameter 6
  std::string values;
  // Every byte takes three characters in the text, so the value, the fifth byte of the frame,
  // starts at 12. The space after it is copied too, which is why the expected text ends in one.
  for (size_t i = 0; i < 16; ++i) values += w[i].substr(12, 3);
  // The parameters take 3, 4, 2, 2, 4 and 1 bytes, low byte first, sixteen in all: 0x123456 is
  // sent as 56 34 12. The order also shows that the addresses are written in ascending sequence.
  EXPECT_EQ(values, "56 34 12 EF CD AB 89 34 12 78 56 BE BA FE CA 42 ");
  EXPECT_EQ(w[16], "01 F3 01 00 12 65");  // service mode 0
}

}  // namespace
}  // namespace zem
