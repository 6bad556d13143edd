// SPDX-License-Identifier: Apache-2.0
// The zema data logger's configuration fields and conversions: where each field sits
// in the logger's configuration words (13.56 MHz) and strings (868 MHz), how a value is
// put into and taken out of its bit range, and how the 10-bit field codes become
// temperatures and battery voltages. Pure computations; nothing here talks to a reader.
//
// HF configuration word: 32 bits, least significant byte first on the air; bit 0 is the
// lowest bit of the first byte. Word 8 = 0x273F7EFA travels as FA 7E 3F 27.
// UHF configuration string: 1 to 8 bytes, most significant byte first; bit 0 is the
// lowest bit of the last byte. The same start time as a 4-byte string: 27 3F 7E FA.
//
// Measurement setup readout (length-prefixed; offsets count the length byte as 0):
//   HF:  1-4 word 8 | 5-8 word 9 | 9-12 word 10 | 13-16 word 11
//   UHF: 1-4 start  | 5-9 limits | 10-12 mode   | 13-14 first delay (d1) | 15-16 second delay (d0)
// Logging state (length-prefixed response): HF words 12 and 24 at 1-4 and 5-8 (little
// endian); UHF strings X and Y at 1-4 and 5-8 (big endian).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zem::zema {

inline constexpr int32_t kInterfaceHf = 1356;
inline constexpr int32_t kInterfaceUhf = 868;

enum class Band : uint8_t { hf, uhf };
// The band of an interface type; nullopt for every type but 1356 and 868.
std::optional<Band> band_of(int32_t interface_type);

// The logger's configuration words (HF) and strings (UHF), by what they hold.
enum class Word : uint8_t {
  start_time,    // HF word 8; UHF 4-byte string
  limits,        // HF word 9; UHF 5-byte string (limits 1 to 4)
  mode,          // HF word 10 (limit 4 and the log mode); UHF 3-byte string
  delay,         // HF word 11; UHF the first 2-byte delay string (d1)
  delay_second,  // UHF only: the second 2-byte delay string (d0)
  state_a,       // HF word 12; UHF string X (response bytes 0-3)
  state_b,       // HF word 24; UHF string Y (response bytes 4-7)
};

enum class Field : uint8_t {
  year, month, day, hour, minute, second, raw_start,
  limit1, limit2, limit3, limit4, limit_l,
  m0, m1, m2, m3, m4, m5, m6,
  mode_mark,  // UHF: the bit that every log-mode string carries set
  d0, d1, d2, d3,
  s0, s1, s2, s3, s4, s5, s6, s7, s8,
};

// A field's bit range first..last inside a word or string.
struct FieldBits {
  Field field;
  Word word;
  uint8_t first;
  uint8_t last;
};

// Where a word sits in a readout (offset counts the length byte as 0) and its size.
struct WordPlace {
  Word word;
  uint8_t offset;
  uint8_t size;
};

// The fields of each band. A field missing from a band's table is not held there.
inline constexpr FieldBits kHfFields[] = {
    {Field::year, Word::start_time, 26, 31},   {Field::month, Word::start_time, 22, 25},
    {Field::day, Word::start_time, 17, 21},    {Field::hour, Word::start_time, 12, 16},
    {Field::minute, Word::start_time, 6, 11},  {Field::second, Word::start_time, 0, 5},
    {Field::raw_start, Word::start_time, 0, 31},
    {Field::limit1, Word::limits, 0, 9},       {Field::limit2, Word::limits, 10, 19},
    {Field::limit3, Word::limits, 20, 29},     {Field::limit_l, Word::limits, 30, 31},
    {Field::limit4, Word::mode, 0, 9},         {Field::m0, Word::mode, 10, 24},
    {Field::m1, Word::mode, 25, 25},           {Field::m2, Word::mode, 26, 26},
    {Field::m3, Word::mode, 27, 27},           {Field::m4, Word::mode, 28, 28},
    {Field::m5, Word::mode, 29, 30},           {Field::m6, Word::mode, 31, 31},
    {Field::d0, Word::delay, 0, 7},            {Field::d1, Word::delay, 8, 19},
    {Field::d2, Word::delay, 20, 30},          {Field::d3, Word::delay, 31, 31},
    {Field::s0, Word::state_a, 1, 10},         {Field::s1, Word::state_a, 0, 0},
    {Field::s2, Word::state_a, 11, 13},        {Field::s3, Word::state_a, 14, 23},
    {Field::s4, Word::state_a, 24, 31},        {Field::s5, Word::state_b, 0, 7},
    {Field::s6, Word::state_b, 8, 15},         {Field::s7, Word::state_b, 24, 31},
    {Field::s8, Word::state_b, 16, 23},
};

inline constexpr FieldBits kUhfFields[] = {
    {Field::year, Word::start_time, 26, 31},   {Field::month, Word::start_time, 22, 25},
    {Field::day, Word::start_time, 17, 21},    {Field::hour, Word::start_time, 12, 16},
    {Field::minute, Word::start_time, 6, 11},  {Field::second, Word::start_time, 0, 5},
    {Field::raw_start, Word::start_time, 0, 31},
    {Field::limit1, Word::limits, 30, 39},     {Field::limit2, Word::limits, 20, 29},
    {Field::limit3, Word::limits, 10, 19},     {Field::limit4, Word::limits, 0, 9},
    {Field::m0, Word::mode, 1, 15},            {Field::m3, Word::mode, 20, 20},
    {Field::m4, Word::mode, 16, 16},           {Field::m5, Word::mode, 21, 23},
    {Field::m6, Word::mode, 17, 19},           {Field::mode_mark, Word::mode, 17, 17},
    {Field::d0, Word::delay_second, 7, 15},    {Field::d1, Word::delay, 4, 15},
    // s0 is response byte 7 whole: the low byte of string Y.
    {Field::s0, Word::state_b, 0, 7},          {Field::s1, Word::state_b, 0, 0},
    {Field::s2, Word::state_b, 16, 21},        {Field::s3, Word::state_b, 1, 15},
    {Field::s4, Word::state_b, 22, 31},        {Field::s5, Word::state_a, 24, 31},
    {Field::s6, Word::state_a, 16, 23},        {Field::s7, Word::state_a, 0, 7},
    {Field::s8, Word::state_a, 8, 15},
};

inline constexpr WordPlace kHfWords[] = {
    {Word::start_time, 1, 4}, {Word::limits, 5, 4},  {Word::mode, 9, 4},
    {Word::delay, 13, 4},     {Word::state_a, 1, 4}, {Word::state_b, 5, 4},
};

inline constexpr WordPlace kUhfWords[] = {
    {Word::start_time, 1, 4}, {Word::limits, 5, 5},       {Word::mode, 10, 3},
    {Word::delay, 13, 2},     {Word::delay_second, 15, 2}, {Word::state_a, 1, 4},
    {Word::state_b, 5, 4},
};

// A bit range first..last of a log block.
struct BitRange {
  uint8_t first;
  uint8_t last;
};
// One HF log block, a little-endian word: three samples; or, when the battery is
// logged, one sample (the first range), the battery code and an extra field.
inline constexpr BitRange kHfLogSamples[3] = {{0, 9}, {10, 19}, {20, 29}};
inline constexpr BitRange kHfLogBattery{10, 19};
inline constexpr BitRange kHfLogExtra{20, 31};
// The UHF log: 10-bit samples one after another from the most significant bit of the
// first byte on (eight samples in every 10 bytes).
inline constexpr size_t kUhfSampleBits = 10;

// The bit range of a field on a band; nullptr when the band does not hold it.
const FieldBits* find_field(Band band, Field field);
// The place of a word on a band; nullptr when the band has no such word.
const WordPlace* find_word(Band band, Word word);

// Bit ranges in a 4-byte word (least significant byte first). put stores the value's
// low (width) bits at the range and leaves the other bits as they are; get shifts the
// range's bits down to bit 0. Both refuse (false, nothing changed) a reversed range and
// one that leaves the 32 bits.
bool put_field_word(uint32_t value, uint32_t first, uint32_t last, uint8_t* word4);
bool get_field_word(uint32_t* value, uint32_t first, uint32_t last, const uint8_t* word4);
// The same on a length-prefixed big-endian string of 1 to 8 bytes; refused as well
// when the string is empty or longer than 8 bytes, or the range leaves its bits.
bool put_field_string(uint64_t value, uint32_t first, uint32_t last, uint8_t* string);
bool get_field_string(uint64_t* value, uint32_t first, uint32_t last, const uint8_t* string);

// A configuration word or string being built: zeroed at first, fields put in by name.
class Packed {
 public:
  Packed(Band band, Word word);
  // Stores the value at the field's range; a field that the band or this word does
  // not hold is skipped.
  Packed& put(Field field, uint64_t value);
  // The bytes as they go on the air (HF: 4, low byte first; UHF: the string's size).
  std::span<const uint8_t> bytes() const;

 private:
  Band band_;
  Word word_;
  uint8_t string_[9] = {};  // length-prefixed; HF uses the first four data bytes as the word
};

// Takes a field out of a readout (length-prefixed, offsets as above). nullopt when
// the band does not hold the field or the readout ends before the field's word.
std::optional<uint32_t> read_field(Band band, Field field, const uint8_t* readout);
// The last readout offset that a field's word takes (0 when the band lacks it).
size_t field_end(Band band, Field field);

// Temperature (degrees Celsius) to its 10-bit code under an interface type:
//   1356: (t + 98.1) x (1 / 0.169), truncated;  868: (t + 89.3) x (1 / 0.18), truncated.
// A temperature below the range gives 0, one above it 1023 (so does NaN); any other
// interface type gives 1023.
uint32_t code_from_temperature(int32_t interface_type, double t);
// 10-bit code (masked with 0x3FF first) to a temperature under an interface type:
//   868: code x 0.18 - 89.3 (the range selector has no effect);
//   1356, range 0: code x 0.169 - 92.7 - 5.4;
//   1356, range not 0: 999.0 for the code 1023, else
//                      ((code x 0.2929 + 300.0) x 4.0 - 744.0) / 11.9;
//   other interface types: 0.0.
double temperature_from_code(int32_t interface_type, uint32_t code, uint32_t range);

// HF battery code (8-bit from the battery command, 10-bit from the log) in millivolts:
// range 0 code x 3.35 + 860.0, otherwise code x 6.32 + 1620.0.
double hf_battery_millivolts(uint32_t code, uint32_t range);
// UHF battery command answer b0 b1 in volts: code = (b0 x 256 + b1) & 0x3FF; bit 0x40
// of b0 clear: (code x 0.85 + 873.0) x 0.001, set: code x 1.65 x 0.001 + 1.69.
double uhf_battery_volts(uint8_t b0, uint8_t b1);

// `width` bits from bit `first_bit` on, counted from the most significant bit of
// data[0]; the bits must lie inside the n bytes (callers check).
uint32_t bits_msb_first(const uint8_t* data, size_t first_bit, size_t width);

}  // namespace zem::zema
