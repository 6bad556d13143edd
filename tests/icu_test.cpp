// SPDX-License-Identifier: Apache-2.0
// ICU commands against the scripted device: the memory image, its checksum, the range
// of offsets and counts, and the byte-by-byte writes. Frames are written out literally
// (CRC-16/MCRF4XX, low byte first); the image checksum is CRC-16/CCITT-FALSE.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "families/classic/icu.hpp"
#include "tests/classic_tag_cases.hpp"

namespace zem::testing_tags {
namespace {

// Checks the ICU commands at two levels: scripted answers pin the exact bytes sent, result codes
// and waiting times, then a simulated tag shows that reads and writes agree with each other. Reads
// of UID and data both fetch the whole 19-byte image with one command and cut out their part: user
// bytes at 0-11, checksum at 12-13, UID at 14-18. Writes go out one byte per frame, and the
// simulated run carries the tag's memory from step to step, so its order matters.
constexpr const char* kReadImage = "01 31 00 95 CC";
// User bytes "123456789ABC", checksum 0C FF (CRC-16/CCITT-FALSE), UID 51..55.
constexpr const char* kImage =
    "01 00 13 31 32 33 34 35 36 37 38 39 41 42 43 0C FF 51 52 53 54 55 E4 C1";
// The same with a wrong checksum low byte.
constexpr const char* kImageBadSum =
    "01 00 13 31 32 33 34 35 36 37 38 39 41 42 43 0C 00 51 52 53 54 55 CE 3C";

// At namespace scope, so lambdas without captures can take its address; on the wire it is 5A.
const uint8_t kZ = 'Z';
// Exactly the 12 user bytes, 41 to 4C, so writing it whole leaves nothing of the old data for the
// checksum to depend on.
const uint8_t kAlphabet[12] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'};

// The high and low helpers must split the same CRC: 0x29B1 gives 0x29 and 0xB1.
TEST(IcuChecksum, PublishedCheckValue) {
  const uint8_t digits[9] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(icu::crc16_ccitt_false(digits, 9), 0x29B1);
  EXPECT_EQ(icu::icu_crc_hi(digits, 9), 0x29);
  EXPECT_EQ(icu::icu_crc_lo(digits, 9), 0xB1);
  // With no input the CRC keeps its initial value 0xFFFF, so the low byte is 255.
  EXPECT_EQ(icu::icu_crc_lo(digits, 0), 255);
}

TEST_F(ClassicTagTest, IcuWireTable) {
  // The new checksum covers all 12 bytes, so the 11 unchanged ones must be read first. Putting 5A
  // at offset 1 gives checksum 40 DE, sent high byte to 0C, then low byte to 0D.
  const std::string one_byte = std::string(kReadImage) +
                               " 01 30 02 01 5A 81 26 01 30 02 0C 40 22 29 01 30 02 0D DE 0D 4D";
  const std::string whole =
      "01 30 02 00 41 0B 91 01 30 02 01 42 48 BA 01 30 02 02 43 A9 81 01 30 02 03 44 CE EC "
      "01 30 02 04 45 4F B0 01 30 02 05 46 0C 9B 01 30 02 06 47 ED A0 01 30 02 07 48 C2 41 "
      "01 30 02 08 49 83 D3 01 30 02 09 4A C0 F8 01 30 02 0A 4B 21 C3 01 30 02 0B 4C 46 AE";
  // The checksum frames come last, after the 12 data frames.
  const std::string whole_with_sum = whole + " 01 30 02 0C D2 B9 9E 01 30 02 0D 03 65 40";
  // One answer for each of 12 data and 2 checksum frames; the row without a checksum uses only the
  // first 12.
  const std::vector<std::string> done14(14, kDone);
  // Offset plus count may reach 12 but not pass it: 10 + 2 is accepted, 10 + 3 gives 17 with
  // nothing sent. INT32_MAX + 1 must be refused too, so the test cannot rely on a plain 32-bit
  // sum. The last argument governs only the image checksum (48 on a mismatch); a bad frame CRC
  // gives 63 even when it is 0. A refused byte ends the write at once, so the checksum frames are
  // not sent.
  run({
      {"UID: image bytes 14-18", [](int32_t h, uint8_t* out) { return icu_c_read_uid(h, out); },
       {kImage}, kReadImage, 0, "05 51 52 53 54 55", 65},
      {"UID refused", [](int32_t h, uint8_t* out) { return icu_c_read_uid(h, out); }, {kStatus10},
       kReadImage, 10, "EE", 1},
      {"all user bytes, checksum tested",
       [](int32_t h, uint8_t* out) { return icu_c_read_data(h, 0, 12, out, 1); }, {kImage},
       kReadImage, 0, "0C 31 32 33 34 35 36 37 38 39 41 42 43"},
      {"offset 10, count 2", [](int32_t h, uint8_t* out) { return icu_c_read_data(h, 10, 2, out, 1); },
       {kImage}, kReadImage, 0, "02 42 43"},
      {"checksum differs", [](int32_t h, uint8_t* out) { return icu_c_read_data(h, 0, 12, out, 1); },
       {kImageBadSum}, kReadImage, 48, "EE"},
      {"checksum not tested", [](int32_t h, uint8_t* out) { return icu_c_read_data(h, 0, 2, out, 0); },
       {kImageBadSum}, kReadImage, 0, "02 31 32"},
      {"image, bad CRC", [](int32_t h, uint8_t* out) { return icu_c_read_data(h, 0, 2, out, 0); },
       {"01 00 13 31 32 33 34 35 36 37 38 39 41 42 43 0C FF 51 52 53 54 55 E4 C2"}, kReadImage, 63,
       "EE"},
      {"image, rest missing", [](int32_t h, uint8_t* out) { return icu_c_read_data(h, 0, 2, out, 0); },
       {"01 00 13 31 32 33"}, kReadImage, 63, "EE"},
      {"offset 10, count 3", [](int32_t h, uint8_t* out) { return icu_c_read_data(h, 10, 3, out, 1); },
       {}, "", 17, "EE"},
      {"negative offset", [](int32_t h, uint8_t* out) { return icu_c_read_data(h, -1, 2, out, 1); },
       {}, "", 17, "EE"},
      {"negative count", [](int32_t h, uint8_t* out) { return icu_c_read_data(h, 2, -1, out, 1); },
       {}, "", 17, "EE"},
      {"offset that overflows a sum",
       [](int32_t h, uint8_t* out) { return icu_c_read_data(h, INT32_MAX, 1, out, 1); }, {}, "", 17},
      {"read, no handle", [](int32_t, uint8_t* out) { return icu_c_read_data(-1, 0, 1, out, 1); },
       {}, "", 63},
      {"byte write: address low byte and value, judged by the CRC",
       [](int32_t h, uint8_t*) { return icu_c_write_byte(h, 0x105, &kZ); }, {kStatus10Start81},
       "01 30 02 05 5A E1 41", 10},
      {"byte write, bad CRC", [](int32_t h, uint8_t*) { return icu_c_write_byte(h, 5, &kZ); },
       {"01 00 00 EF 64"}, "01 30 02 05 5A E1 41", 63},
      {"byte write, null value", [](int32_t h, uint8_t*) { return icu_c_write_byte(h, 5, nullptr); },
       {}, "", 63},
      {"one byte: image read first, then the byte and the new checksum",
       [](int32_t h, uint8_t*) { return icu_c_write_data(h, 1, 1, &kZ, 1); },
       {kImage, kDone, kDone, kDone}, one_byte.c_str(), 0},
      {"one byte, image checksum differs",
       [](int32_t h, uint8_t*) { return icu_c_write_data(h, 1, 1, &kZ, 1); }, {kImageBadSum},
       kReadImage, 48},
      {"all 12 bytes: no read first",
       [](int32_t h, uint8_t*) { return icu_c_write_data(h, 0, 12, kAlphabet, 1); }, done14,
       whole_with_sum.c_str(), 0},
      {"all 12 bytes without a checksum",
       [](int32_t h, uint8_t*) { return icu_c_write_data(h, 0, 12, kAlphabet, 0); }, done14,
       whole.c_str(), 0},
      {"the fourth byte refused",
       [](int32_t h, uint8_t*) { return icu_c_write_data(h, 0, 12, kAlphabet, 1); },
       {kDone, kDone, kDone, kStatus10},
       "01 30 02 00 41 0B 91 01 30 02 01 42 48 BA 01 30 02 02 43 A9 81 01 30 02 03 44 CE EC", 10},
      {"write offset 10, count 3",
       [](int32_t h, uint8_t*) { return icu_c_write_data(h, 10, 3, kAlphabet, 1); }, {}, "", 17},
      {"write negative offset",
       [](int32_t h, uint8_t*) { return icu_c_write_data(h, -2, 3, kAlphabet, 1); }, {}, "", 17},
      {"write, no handle", [](int32_t, uint8_t*) { return icu_c_write_data(-1, 0, 1, &kZ, 1); }, {},
       "", 63},
  });
}

// Image reads allow 25 ms on top of the 60 ms that a silent byte write takes, hence 85. Two
// received bytes end the extra wait early, which brings the UID case back to 60.
TEST_F(ClassicTagTest, IcuWaits) {
  using platform::silence;
  const auto uid = [](int32_t h, uint8_t* out) { return icu_c_read_uid(h, out); };
  const auto data = [](int32_t h, uint8_t* out) { return icu_c_read_data(h, 0, 12, out, 1); };
  const auto byte = [](int32_t h, uint8_t*) { return icu_c_write_byte(h, 5, &kZ); };
  run({
      {"UID: 25 ms", uid, {silence()}, 63, 85},
      {"UID: the wait ends at 2 bytes", uid, {platform::reply("01 0A")}, 63, 60},
      {"data: 25 ms", data, {silence()}, 63, 85},
      {"byte write: the read's own wait only", byte, {silence()}, 63, 60},
  });
}

}  // namespace
}  // namespace zem::testing_tags

namespace zem::testing_tags {
namespace {

TEST_F(ClassicTagSimTest, IcuRoundTrips) {
  // The tag has to start with a matching checksum, because the partial write below tests the image
  // before it sends a byte.
  reader.field().place<sim::IcuTag>(sim::from_hex("51 52 53 54 55"),
                                     sim::from_hex("00 11 22 33 44 55 66 77 88 99 AA BB"));
  // One length byte and up to 12 user bytes.
  uint8_t out[13] = {};
  EXPECT_EQ(icu_c_read_uid(handle, out), 0u);
  EXPECT_EQ(hex_of(out, 6), "05 51 52 53 54 55");
  // The successful UID read also records the transponder type in the default driver.
  EXPECT_EQ(drv_get_transponder_type(default_driver()), 65);

  const uint8_t data[2] = {0xC3, 0xD4};
  // Replaces 33 44 at offsets 3 and 4 and renews the checksum, so the tested read that follows
  // passes.
  EXPECT_EQ(icu_c_write_data(handle, 3, 2, data, 1), 0u);
  EXPECT_EQ(icu_c_read_data(handle, 0, 12, out, 1), 0u);
  EXPECT_EQ(hex_of(out, 13), "0C 00 11 22 C3 D4 55 66 77 88 99 AA BB");

  // Without a new checksum the image no longer passes the test.
  EXPECT_EQ(icu_c_write_data(handle, 11, 1, &kZ, 0), 0u);
  // The checksum is tested over the whole image, so even a two-byte read fails.
  EXPECT_EQ(icu_c_read_data(handle, 10, 2, out, 1), 48u);
  EXPECT_EQ(icu_c_read_data(handle, 10, 2, out, 0), 0u);
  EXPECT_EQ(hex_of(out, 3), "02 AA 5A");
  // A partial write with a checksum would stop at 48 here. Writing all 12 bytes skips the read and
  // so makes the image valid again.
  EXPECT_EQ(icu_c_write_data(handle, 0, 12, kAlphabet, 1), 0u);
  EXPECT_EQ(icu_c_read_data(handle, 0, 12, out, 1), 0u);
  EXPECT_EQ(hex_of(out, 3), "0C 41 42");

  // The single-byte write does not limit the address to the user bytes: offset 15 lies in the UID
  // and 30 beyond the image, and the refusal comes from the tag.
  EXPECT_EQ(icu_c_write_byte(handle, 15, &kZ), sim::kTagLocked);
  EXPECT_EQ(icu_c_write_byte(handle, 30, &kZ), sim::kTagOutOfRange);
  // The same UID read succeeded above, so the 63 comes from the silence alone.
  reader.silence_next();
  EXPECT_EQ(icu_c_read_uid(handle, out), 63u);
}

}  // namespace
}  // namespace zem::testing_tags
