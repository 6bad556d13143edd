// SPDX-License-Identifier: Apache-2.0
// The zema logger's field packing and conversions: every row of both bands' layouts
// packed and read back against bytes written out by hand, the refusals of the bit
// range helpers, and the temperature and battery formulas on worked values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "families/zema/zema_fields.hpp"
#include "platform/scripted.hpp"

namespace zem::zema {
namespace {

using platform::hex;
using platform::to_hex;

// Bytes are printed in storage order, so the same number reads reversed between the bands: HF
// words start with the least significant byte, UHF words with the most significant.
std::string packed_hex(const Packed& p) { return to_hex(p.bytes().data(), p.bytes().size()); }

// Each field set to all ones in a zeroed word: exactly its bits are set.
struct RowCase {
  // The bytes are the expected word after the field alone was set, which makes them the field's
  // mask in storage order.
  Field field;
  Word word;
  const char* bytes;
};

// Read these from the right: month is "00 00 C0 03", the word 0x03C00000, so bits 22 to 25.
// raw_start covers the same word as the six calendar fields.
const RowCase kHfRows[] = {
    {Field::year, Word::start_time, "00 00 00 FC"},  {Field::month, Word::start_time, "00 00 C0 03"},
    {Field::day, Word::start_time, "00 00 3E 00"},   {Field::hour, Word::start_time, "00 F0 01 00"},
    {Field::minute, Word::start_time, "C0 0F 00 00"}, {Field::second, Word::start_time, "3F 00 00 00"},
    {Field::raw_start, Word::start_time, "FF FF FF FF"},
    {Field::limit1, Word::limits, "FF 03 00 00"},    {Field::limit2, Word::limits, "00 FC 0F 00"},
    {Field::limit3, Word::limits, "00 00 F0 3F"},    {Field::limit_l, Word::limits, "00 00 00 C0"},
    {Field::limit4, Word::mode, "FF 03 00 00"},      {Field::m0, Word::mode, "00 FC FF 01"},
    {Field::m1, Word::mode, "00 00 00 02"},          {Field::m2, Word::mode, "00 00 00 04"},
    {Field::m3, Word::mode, "00 00 00 08"},          {Field::m4, Word::mode, "00 00 00 10"},
    {Field::m5, Word::mode, "00 00 00 60"},          {Field::m6, Word::mode, "00 00 00 80"},
    {Field::d0, Word::delay, "FF 00 00 00"},         {Field::d1, Word::delay, "00 FF 0F 00"},
    {Field::d2, Word::delay, "00 00 F0 7F"},         {Field::d3, Word::delay, "00 00 00 80"},
    {Field::s0, Word::state_a, "FE 07 00 00"},       {Field::s1, Word::state_a, "01 00 00 00"},
    {Field::s2, Word::state_a, "00 38 00 00"},       {Field::s3, Word::state_a, "00 C0 FF 00"},
    {Field::s4, Word::state_a, "00 00 00 FF"},       {Field::s5, Word::state_b, "FF 00 00 00"},
    {Field::s6, Word::state_b, "00 FF 00 00"},       {Field::s7, Word::state_b, "00 00 00 FF"},
    {Field::s8, Word::state_b, "00 00 FF 00"},
};

// Words differ in length here: limits take five bytes for four 10-bit values, mode three and the
// second delay two. There are no rows for limit_l, m1, m2, d2 and d3, while mode_mark exists just
// on this band. Some fields overlap: mode_mark lies within m6, and s0 shares bits with s1 and s3.
const RowCase kUhfRows[] = {
    {Field::year, Word::start_time, "FC 00 00 00"},  {Field::month, Word::start_time, "03 C0 00 00"},
    {Field::day, Word::start_time, "00 3E 00 00"},   {Field::hour, Word::start_time, "00 01 F0 00"},
    {Field::minute, Word::start_time, "00 00 0F C0"}, {Field::second, Word::start_time, "00 00 00 3F"},
    {Field::raw_start, Word::start_time, "FF FF FF FF"},
    {Field::limit1, Word::limits, "FF C0 00 00 00"}, {Field::limit2, Word::limits, "00 3F F0 00 00"},
    {Field::limit3, Word::limits, "00 00 0F FC 00"}, {Field::limit4, Word::limits, "00 00 00 03 FF"},
    {Field::m0, Word::mode, "00 FF FE"},             {Field::m3, Word::mode, "10 00 00"},
    {Field::m4, Word::mode, "01 00 00"},             {Field::m5, Word::mode, "E0 00 00"},
    {Field::m6, Word::mode, "0E 00 00"},             {Field::mode_mark, Word::mode, "02 00 00"},
    {Field::d0, Word::delay_second, "FF 80"},        {Field::d1, Word::delay, "FF F0"},
    {Field::s0, Word::state_b, "00 00 00 FF"},       {Field::s1, Word::state_b, "00 00 00 01"},
    {Field::s2, Word::state_b, "00 3F 00 00"},       {Field::s3, Word::state_b, "00 00 FF FE"},
    {Field::s4, Word::state_b, "FF C0 00 00"},       {Field::s5, Word::state_a, "FF 00 00 00"},
    {Field::s6, Word::state_a, "00 FF 00 00"},       {Field::s7, Word::state_a, "00 00 00 FF"},
    {Field::s8, Word::state_a, "00 00 FF 00"},
};

// The layout table is passed for its length alone: M is deduced from it and compared with N, so a
// row added to the layout without a case here fails the test.
template <size_t N, size_t M>
void expect_rows(Band band, const RowCase (&rows)[N], const FieldBits (& /*table*/)[M]) {
  EXPECT_EQ(N, M);  // every row of the layout has its case
  for (const RowCase& c : rows) {
    SCOPED_TRACE(static_cast<int>(c.field));
    // A fresh word for each row, since overlapping fields would otherwise leave their bits in the
    // next result.
    Packed p(band, c.word);
    // All 64 bits are set, so put has to cut the value to the field's width; a bit too many would
    // show up in a neighbouring field.
    p.put(c.field, ~uint64_t{0});
    EXPECT_EQ(packed_hex(p), c.bytes);
  }
}

TEST(ZemaFields, EveryHfRowPacksItsBits) { expect_rows(Band::hf, kHfRows, kHfFields); }

TEST(ZemaFields, EveryUhfRowPacksItsBits) { expect_rows(Band::uhf, kUhfRows, kUhfFields); }

// Putting a field the word doesn't hold is no error: the call changes nothing and the chain goes
// on. Callers can thus put the same list of fields for either band.
TEST(ZemaFields, FieldsOfAnotherWordOrBandAreSkipped) {
  Packed mode(Band::uhf, Word::mode);
  mode.put(Field::m1, 1).put(Field::m2, 1).put(Field::limit1, 0x3FF);  // not held there
  EXPECT_EQ(packed_hex(mode), "00 00 00");
  Packed hf(Band::hf, Word::delay_second);  // HF has no second delay word
  EXPECT_EQ(hf.bytes().size(), 0u);
}

// One readout of 16 bytes decoded with each band's offsets.
const char* const kReadout = "10 82 B7 0E EE 7F 1A 50 39 BE F0 7E C2 34 7F 06 6E";

// The value is the field shifted down to bit 0, without any conversion to a date or temperature.
struct ReadCase {
  Field field;
  uint32_t value;
};

// The readout's first byte is its length, 0x10 for 16, and the data follows. Bytes 1 to 4, 82 B7
// 0E EE, form the word 0xEE0EB782 on HF; its top six bits are the year, 0xEE >> 2 = 0x3B.
TEST(ZemaFields, ReadoutFieldsOnHf) {
  const ReadCase cases[] = {
      {Field::year, 0x3B},     {Field::month, 0x8},   {Field::day, 0x7},
      {Field::hour, 0xB},      {Field::minute, 0x1E}, {Field::second, 0x2},
      {Field::raw_start, 0xEE0EB782},
      {Field::limit1, 0x27F},  {Field::limit2, 0x6},  {Field::limit3, 0x395},
      {Field::limit_l, 0x0},   {Field::limit4, 0xBE}, {Field::m0, 0x1FBC},
      {Field::m1, 0x1},        {Field::m2, 0x0},      {Field::m3, 0x0},
      {Field::m4, 0x0},        {Field::m5, 0x2},      {Field::m6, 0x1},
      {Field::d0, 0x34},       {Field::d1, 0x67F},    {Field::d2, 0x6E0},
      {Field::d3, 0x0},
  };
  const auto readout = hex(kReadout);
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.field));
    EXPECT_EQ(read_field(Band::hf, c.field, readout.data()), c.value);
  }
}

// The same bytes taken most significant first: the start word is 0x82B70EEE and the year 0x82 >> 2
// = 0x20. The limits now span five bytes, 7F 1A 50 39 BE, which moves the mode to F0 7E C2; m0 is
// 0x7EC2 >> 1 = 0x3F61.
TEST(ZemaFields, ReadoutFieldsOnUhf) {
  const ReadCase cases[] = {
      {Field::year, 0x20},     {Field::month, 0xA},     {Field::day, 0x1B},
      {Field::hour, 0x10},     {Field::minute, 0x3B},   {Field::second, 0x2E},
      {Field::raw_start, 0x82B70EEE},
      {Field::limit1, 0x1FC},  {Field::limit2, 0x1A5},  {Field::limit3, 0xE},
      {Field::limit4, 0x1BE},  {Field::m0, 0x3F61},     {Field::m3, 0x1},
      {Field::m4, 0x0},        {Field::m5, 0x7},        {Field::m6, 0x0},
      {Field::d0, 0xC},        {Field::d1, 0x347},
  };
  const auto readout = hex(kReadout);
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.field));
    EXPECT_EQ(read_field(Band::uhf, c.field, readout.data()), c.value);
  }
  EXPECT_FALSE(read_field(Band::uhf, Field::m1, readout.data()));  // not held on UHF
  EXPECT_FALSE(read_field(Band::uhf, Field::d3, readout.data()));
}

TEST(ZemaFields, AReadoutThatEndsEarlyYieldsNothing) {
  auto readout = hex(kReadout);
  // Shortening the length byte is enough, as the data behind it stays in place. On HF d0 sits in
  // byte 13, still inside the 15, yet it is refused because its whole word must be there. On UHF
  // d1 lies in bytes 13 and 14 and can still be read.
  readout[0] = 15;  // word 11 / the second delay string end at offset 16
  EXPECT_FALSE(read_field(Band::hf, Field::d0, readout.data()));
  EXPECT_FALSE(read_field(Band::uhf, Field::d0, readout.data()));
  EXPECT_TRUE(read_field(Band::uhf, Field::d1, readout.data()));
  // The end is that of the word, not of the field: s8 fills the third byte of the second state
  // word, but the word ends at offset 8.
  EXPECT_EQ(field_end(Band::hf, Field::s8), 8u);
}

TEST(ZemaFields, WordRangesKeepTheirNeighbours) {
  // As a number this is 0x00FF00FF, as the first byte holds bits 0 to 7.
  uint8_t word[4] = {0xFF, 0x00, 0xFF, 0x00};
  // 0x1FFF into a 12-bit field at bits 4-15 stores 0xFFF.
  ASSERT_TRUE(put_field_word(0x1FFF, 4, 15, word));
  EXPECT_EQ(to_hex(word, 4), "FF FF FF 00");
  ASSERT_TRUE(put_field_word(0, 8, 11, word));
  EXPECT_EQ(to_hex(word, 4), "FF F0 FF 00");
  uint32_t v = 0;
  // Bits 4 to 15 of 0x00FFF0FF are 0xF0FF >> 4 = 0xF0F.
  ASSERT_TRUE(get_field_word(&v, 4, 15, word));
  EXPECT_EQ(v, 0xF0Fu);
  // The full width is an edge case: a mask made by shifting a 32-bit one by 32 would be undefined
  // in C++.
  ASSERT_TRUE(get_field_word(&v, 0, 31, word));
  EXPECT_EQ(v, 0x00FFF0FFu);
}

TEST(ZemaFields, WordRangesAreRefusedReversedOrOutsideTheWord) {
  uint8_t word[4] = {0x12, 0x34, 0x56, 0x78};
  // A recognizable value, to show that a refused read leaves the output as it was.
  uint32_t v = 0xAAAA;
  EXPECT_FALSE(put_field_word(1, 9, 8, word));
  EXPECT_FALSE(put_field_word(1, 0, 32, word));
  // A range that starts inside the word and ends outside is refused whole, not cut at bit 31.
  EXPECT_FALSE(put_field_word(1, 30, 40, word));
  EXPECT_EQ(to_hex(word, 4), "12 34 56 78");
  EXPECT_FALSE(get_field_word(&v, 9, 8, word));
  EXPECT_FALSE(get_field_word(&v, 0, 32, word));
  EXPECT_EQ(v, 0xAAAAu);
}

TEST(ZemaFields, StringRanges) {
  // The first byte is the length and not part of the ranges; bit 0 is the lowest bit of the last
  // byte. Five data bytes thus have bits 0 to 39, and 30 to 39 are the top ten: 0x3AC, or 11 1010
  // 1100, lands as EB 00.
  auto s = hex("05 00 00 00 00 00");
  ASSERT_TRUE(put_field_string(0x3AC, 30, 39, s.data()));
  EXPECT_EQ(to_hex(s), "05 EB 00 00 00 00");
  ASSERT_TRUE(put_field_string(0x1FFF, 0, 11, s.data()));
  EXPECT_EQ(to_hex(s), "05 EB 00 00 0F FF");
  uint64_t v = 0;
  ASSERT_TRUE(get_field_string(&v, 30, 39, s.data()));
  EXPECT_EQ(v, 0x3ACu);
  // Eight bytes are the longest string accepted, just what the 64-bit result can hold.
  auto eight = hex("08 01 02 03 04 05 06 07 08");
  ASSERT_TRUE(get_field_string(&v, 0, 63, eight.data()));
  EXPECT_EQ(v, 0x0102030405060708u);
  // Reversed, beyond the string, an empty or a too long string: refused, unchanged.
  EXPECT_FALSE(put_field_string(1, 5, 4, s.data()));
  // Bit 40 is the first one past the five data bytes.
  EXPECT_FALSE(put_field_string(1, 0, 40, s.data()));
  EXPECT_EQ(to_hex(s), "05 EB 00 00 0F FF");
  auto empty = hex("00");
  auto nine = hex("09 00 00 00 00 00 00 00 00 00");
  EXPECT_FALSE(put_field_string(1, 0, 0, empty.data()));
  EXPECT_FALSE(get_field_string(&v, 0, 0, nine.data()));
}

TEST(ZemaFields, StartTimeOnBothBands) {
  // Year 9, month 12, day 31, 23:59:58 is the word 0x273F7EFA.
  for (Band band : {Band::hf, Band::uhf}) {
    // The fields add up as 9 << 26, 12 << 22, 31 << 17, 23 << 12, 59 << 6 and 58. Both bands share
    // these positions and differ in byte order.
    Packed p(band, Word::start_time);
    p.put(Field::year, 9).put(Field::month, 12).put(Field::day, 31);
    p.put(Field::hour, 23).put(Field::minute, 59).put(Field::second, 58);
    EXPECT_EQ(packed_hex(p), band == Band::hf ? "FA 7E 3F 27" : "27 3F 7E FA");
  }
}

TEST(ZemaConversions, TemperatureToCode) {
  // Truncated, not rounded: (25 + 98.1) x 5.917... = 728.40, (20 + 89.3) x 5.555... = 607.22.
  EXPECT_EQ(code_from_temperature(1356, 25.0), 728u);
  EXPECT_EQ(code_from_temperature(868, 20.0), 607u);
  EXPECT_EQ(code_from_temperature(868, 80.0), 940u);
  EXPECT_EQ(code_from_temperature(1356, -20.0), 462u);
  // The addend is the sum 92.7 + 5.4, one bit above the double 98.1: here that decides.
  EXPECT_EQ(code_from_temperature(1356, -97.931), 1u);
  // For a band without a formula the result is the highest code, 1023.
  EXPECT_EQ(code_from_temperature(125, 25.0), 1023u);
  EXPECT_EQ(code_from_temperature(5, 25.0), 1023u);
}

TEST(ZemaConversions, TemperaturesOutsideTheRangeGoToItsEnds) {
  // 100 degrees would wrap to a code of about -73 degrees under the 10-bit mask.
  EXPECT_EQ(code_from_temperature(1356, 100.0), 1023u);
  // This one is just inside: (74.9 + 98.1) / 0.169 = 1023.67, which truncates to 1023. The same
  // holds for 95 degrees on 868, with 1023.89.
  EXPECT_EQ(code_from_temperature(1356, 74.9), 1023u);
  EXPECT_EQ(code_from_temperature(1356, -98.2), 0u);
  // The limit has to apply before the conversion to an integer, which is undefined in C++ for a
  // double this far out of range.
  EXPECT_EQ(code_from_temperature(1356, -1e300), 0u);
  EXPECT_EQ(code_from_temperature(868, 95.0), 1023u);
  EXPECT_EQ(code_from_temperature(868, -90.0), 0u);
  EXPECT_EQ(code_from_temperature(868, std::numeric_limits<double>::infinity()), 1023u);
  // NaN fails every ordered comparison, so the outcome depends on how the range check is written;
  // it must come out as 1023.
  EXPECT_EQ(code_from_temperature(1356, std::nan("")), 1023u);
}

TEST(ZemaConversions, CodeToTemperature) {
  // With the selector set, the top code gives the marker 999 instead of a temperature; the formula
  // would yield about 139.
  EXPECT_DOUBLE_EQ(temperature_from_code(1356, 1023, 1), 999.0);
  EXPECT_NEAR(temperature_from_code(1356, 1023, 0), 74.787, 1e-9);
  // 728 x 0.169 - 98.1 = 24.932: the code made from 25.0 degrees comes back lower by less than one
  // step, because it was truncated.
  EXPECT_NEAR(temperature_from_code(1356, 728, 0), 24.932, 1e-9);
  EXPECT_NEAR(temperature_from_code(1356, 572, 0), -1.432, 1e-9);
  // ((500 x 0.2929 + 300) x 4 - 744) / 11.9 = 1041.8 / 11.9
  EXPECT_NEAR(temperature_from_code(1356, 500, 1), 87.546218487395, 1e-9);
  // A selector of 7 picks the same formula as 1: (300 x 4 - 744) / 11.9 = 456 / 11.9.
  EXPECT_NEAR(temperature_from_code(1356, 0, 7), 38.319327731092, 1e-9);
  EXPECT_NEAR(temperature_from_code(868, 607, 0), 19.96, 1e-9);
  EXPECT_NEAR(temperature_from_code(868, 607, 5), 19.96, 1e-9);  // the selector has no effect
  EXPECT_NEAR(temperature_from_code(868, 1024 + 607, 0), 19.96, 1e-9);  // masked to 10 bits
  // An unknown band gives 0.0, which can't be told from a real zero by the value alone.
  EXPECT_DOUBLE_EQ(temperature_from_code(125, 607, 0), 0.0);
}

TEST(ZemaConversions, BatteryVoltages) {
  EXPECT_DOUBLE_EQ(hf_battery_millivolts(100, 0), 1195.0);
  EXPECT_DOUBLE_EQ(hf_battery_millivolts(100, 1), 2252.0);
  // The selector counts as zero or not zero, so 9 gives the same voltage as 1.
  EXPECT_DOUBLE_EQ(hf_battery_millivolts(100, 9), 2252.0);
  // 0x0100: code 256; bit 0x40 of the first byte picks the formula.
  EXPECT_NEAR(uhf_battery_volts(0x01, 0x00), 1.0906, 1e-12);
  // Bit 0x40 is outside the 10-bit code, so the code is still 256. This result and the next fit
  // 1.69 + code x 0.00165.
  EXPECT_NEAR(uhf_battery_volts(0x41, 0x00), 2.1124, 1e-12);
  // Only 10 bits make the code: 0xFF 0xFF is 1023 with bit 0x40 set.
  EXPECT_NEAR(uhf_battery_volts(0xFF, 0xFF), 3.37795, 1e-12);
}

// Offsets count from the top bit of the first byte, unlike the ranges above, where bit 0 is the
// lowest. The second range crosses a byte boundary, and the last ends exactly with the fourth byte
// (22 + 10 = 32).
TEST(ZemaConversions, BitsFromTheMostSignificantBitOn) {
  const auto bytes = hex("B6 0F 01 80");
  EXPECT_EQ(bits_msb_first(bytes.data(), 0, 10), 0x2D8u);  // 1011011000
  EXPECT_EQ(bits_msb_first(bytes.data(), 10, 10), 0x0F0u);  // 0011110000
  EXPECT_EQ(bits_msb_first(bytes.data(), 22, 10), 0x180u);
}

}  // namespace
}  // namespace zem::zema
