// SPDX-License-Identifier: Apache-2.0
#include "families/zema/zema_fields.hpp"

#include <cmath>

namespace zem::zema {

namespace {

// The result points into the static table, so it stays valid for the whole program and must not be
// freed.
template <size_t N>
const FieldBits* find_in(const FieldBits (&table)[N], Field field) {
  for (const FieldBits& f : table) {
    if (f.field == field) return &f;
  }
  return nullptr;
}

template <size_t N>
const WordPlace* find_in(const WordPlace (&table)[N], Word word) {
  for (const WordPlace& w : table) {
    if (w.word == word) return &w;
  }
  return nullptr;
}

// Width 64 needs its own branch because shifting a 64-bit value by 64 is undefined; the range
// 0..63 of an 8-byte string reaches it.
uint64_t width_mask(uint32_t width) { return width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1; }

// Callers test this before computing last - first + 1, which would wrap for a reversed range and
// give a wrong mask.
bool valid_range(uint32_t first, uint32_t last, uint32_t bits) { return first <= last && last < bits; }

uint32_t load_le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void store_le32(uint32_t v, uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t load_be(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

void store_be(uint64_t v, uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[n - 1 - i] = static_cast<uint8_t>(v >> (8 * i));
}

// The 10-bit code of a scaled temperature: truncated toward zero, kept inside 0..1023.
uint32_t clamp_code(double scaled) {
  // NaN fails every comparison, so it is caught by name here; converting it or an out-of-range
  // double to an integer is undefined.
  if (std::isnan(scaled) || scaled >= 1023.0) return 1023;
  if (scaled < 0.0) return 0;
  return static_cast<uint32_t>(scaled);
}

// 92.7 + 5.4 as a sum of doubles (0x4058866666666667), not the literal 98.1.
constexpr double kHfOffset = 92.7 + 5.4;
constexpr double kHfFactor = 5.9171597633136095;  // 1 / 0.169
constexpr double kUhfOffset = 89.3;
constexpr double kUhfFactor = 5.555555555555555;  // 1 / 0.18
constexpr uint32_t kCodeMask = 0x3FF;
constexpr uint32_t kNoCode = 1023;

}  // namespace

std::optional<Band> band_of(int32_t interface_type) {
  if (interface_type == kInterfaceHf) return Band::hf;
  if (interface_type == kInterfaceUhf) return Band::uhf;
  return std::nullopt;
}

const FieldBits* find_field(Band band, Field field) {
  return band == Band::hf ? find_in(kHfFields, field) : find_in(kUhfFields, field);
}

const WordPlace* find_word(Band band, Word word) {
  return band == Band::hf ? find_in(kHfWords, word) : find_in(kUhfWords, word);
}

// Value bits beyond the range are cut off, not refused: month (bits 22 to 25) given 17 stores 1,
// and its neighbours keep their bits.
bool put_field_word(uint32_t value, uint32_t first, uint32_t last, uint8_t* word4) {
  if (word4 == nullptr || !valid_range(first, last, 32)) return false;
  const uint32_t mask = static_cast<uint32_t>(width_mask(last - first + 1) << first);
  const uint32_t word = load_le32(word4);
  store_le32((word & ~mask) | ((value << first) & mask), word4);
  return true;
}

bool get_field_word(uint32_t* value, uint32_t first, uint32_t last, const uint8_t* word4) {
  if (value == nullptr || word4 == nullptr || !valid_range(first, last, 32)) return false;
  *value = static_cast<uint32_t>((load_le32(word4) >> first) & width_mask(last - first + 1));
  return true;
}

bool put_field_string(uint64_t value, uint32_t first, uint32_t last, uint8_t* string) {
  if (string == nullptr || string[0] == 0 || string[0] > 8) return false;
  const size_t n = string[0];
  if (!valid_range(first, last, static_cast<uint32_t>(8 * n))) return false;
  const uint64_t mask = width_mask(last - first + 1) << first;
  const uint64_t bits = load_be(string + 1, n);
  store_be((bits & ~mask) | ((value << first) & mask), string + 1, n);
  return true;
}

bool get_field_string(uint64_t* value, uint32_t first, uint32_t last, const uint8_t* string) {
  if (value == nullptr || string == nullptr || string[0] == 0 || string[0] > 8) return false;
  const size_t n = string[0];
  if (!valid_range(first, last, static_cast<uint32_t>(8 * n))) return false;
  *value = (load_be(string + 1, n) >> first) & width_mask(last - first + 1);
  return true;
}

// A word the band lacks leaves the length at 0, which turns every put into a no-op and makes
// bytes() empty.
Packed::Packed(Band band, Word word) : band_(band), word_(word) {
  const WordPlace* place = find_word(band, word);
  string_[0] = place != nullptr ? place->size : 0;
}

// Where ranges overlap, the later put wins: on UHF, m6 (bits 17 to 19) put after mode_mark (bit
// 17) overwrites the mark.
Packed& Packed::put(Field field, uint64_t value) {
  const FieldBits* f = find_field(band_, field);
  if (f == nullptr || f->word != word_ || string_[0] == 0) return *this;
  if (band_ == Band::hf) {
    put_field_word(static_cast<uint32_t>(value), f->first, f->last, string_ + 1);
  } else {
    put_field_string(value, f->first, f->last, string_);
  }
  return *this;
}

// The span views this object's own buffer, so the Packed must outlive it.
std::span<const uint8_t> Packed::bytes() const { return {string_ + 1, string_[0]}; }

size_t field_end(Band band, Field field) {
  const FieldBits* f = find_field(band, field);
  const WordPlace* place = f != nullptr ? find_word(band, f->word) : nullptr;
  return place != nullptr ? place->offset + place->size - 1u : 0;
}

std::optional<uint32_t> read_field(Band band, Field field, const uint8_t* readout) {
  const FieldBits* f = find_field(band, field);
  const WordPlace* place = f != nullptr ? find_word(band, f->word) : nullptr;
  if (place == nullptr || readout == nullptr) return std::nullopt;
  // The length byte sits at offset 0, so the data count equals the last valid offset: HF limits at
  // 5 with size 4 need a count of at least 8.
  if (readout[0] < place->offset + place->size - 1u) return std::nullopt;
  if (band == Band::hf) {
    uint32_t value = 0;
    if (!get_field_word(&value, f->first, f->last, readout + place->offset)) return std::nullopt;
    return value;
  }
  // The string's bytes copied into a string of the word's size, then read.
  uint8_t string[9] = {place->size};
  // The string helper expects a length byte directly before the data, but in the readout that
  // position can hold the previous word's last byte.
  for (size_t i = 0; i < place->size; ++i) string[1 + i] = readout[place->offset + i];
  uint64_t value = 0;
  if (!get_field_string(&value, f->first, f->last, string)) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// Truncation loses up to one step: 25.0 on HF scales to about 728.4, is stored as 728 and reads
// back as about 24.93.
uint32_t code_from_temperature(int32_t interface_type, double t) {
  if (interface_type == kInterfaceHf) return clamp_code((t + kHfOffset) * kHfFactor);
  if (interface_type == kInterfaceUhf) return clamp_code((t + kUhfOffset) * kUhfFactor);
  return kNoCode;
}

double temperature_from_code(int32_t interface_type, uint32_t code, uint32_t range) {
  code &= kCodeMask;
  if (interface_type == kInterfaceUhf) return code * 0.18 - 89.3;
  if (interface_type != kInterfaceHf) return 0.0;
  if (range == 0) return code * 0.169 - 92.7 - 5.4;
  // Only a nonzero range treats 1023 as a marker; in range 0 the same code is an ordinary reading
  // of about 74.8.
  if (code == kNoCode) return 999.0;
  return ((code * 0.2929 + 300.0) * 4.0 - 744.0) * 0.08403361344537814;
}

double hf_battery_millivolts(uint32_t code, uint32_t range) {
  return range == 0 ? code * 3.35 + 860.0 : code * 6.32 + 1620.0;
}

// The scale bit lies above the 10 code bits, so the mask removes it: 0x41 0x00 gives code 256 and,
// with the bit set, about 2.11 V.
double uhf_battery_volts(uint8_t b0, uint8_t b1) {
  const uint32_t code = (uint32_t{b0} * 256 + b1) & kCodeMask;
  if ((b0 & 0x40) == 0) return (code * 0.85 + 873.0) * 0.001;
  return code * 1.65 * 0.001 + 1.69;
}

// Samples may straddle bytes: first_bit 10 with width 10 takes the low six bits of data[1], then
// the high four of data[2].
uint32_t bits_msb_first(const uint8_t* data, size_t first_bit, size_t width) {
  uint32_t value = 0;
  for (size_t bit = first_bit; bit < first_bit + width; ++bit) {
    value = value << 1 | ((data[bit / 8] >> (7 - bit % 8)) & 1u);
  }
  return value;
}

}  // namespace zem::zema
