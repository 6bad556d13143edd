// SPDX-License-Identifier: Apache-2.0
#include "families/uhf/uii.hpp"

#include "core/results.hpp"

namespace zem::uii {

// Five control characters have fixed codes; any other character keeps its low six bits, so 'A'
// (0x41) becomes 1 and '0' (0x30) stays 0x30. The five pairs must stay in step with code_to_char,
// which turns them back.
uint8_t char_to_code(uint8_t c) {
  switch (c) {
    case 0x04: return 33;
    case 0x1C: return 35;
    case 0x1D: return 30;
    case 0x1E: return 31;
    case 0x1F: return 36;
    default: return c & 0x3F;
  }
}

uint8_t code_to_char(uint8_t v) {
  switch (v) {
    case 30: return 0x1D;
    case 31: return 0x1E;
    case 33: return 0x04;
    case 35: return 0x1C;
    case 36: return 0x1F;
    // Codes from 32 up are their own character; below that 0x40 is added back, so 1 gives 'A'.
    default: return v >= 32 ? v : static_cast<uint8_t>(v + 0x40);
  }
}

namespace {

bool refused(uint32_t scheme, const uint8_t* base, uint32_t n, const uint8_t* out) {
  return scheme != 1 || n >= 256 || (n > 0 && base == nullptr) || out == nullptr;
}

}  // namespace

uint32_t encode(uint32_t scheme, const uint8_t* base, uint32_t offset, uint32_t n, uint8_t* out,
                uint32_t* reported) {
  if (refused(scheme, base, n, out)) return kNotSupported;
  const uint8_t* text = base + offset;
  // Bits missing to a whole byte after n six-bit codes: 5 characters make 30 bits, so 2 are
  // missing.
  const uint32_t pad_bits = (8 - (6 * n) % 8) % 8;
  const uint32_t groups = (n + 3) / 4;
  const uint32_t k = groups * 4 - n;  // end-of-transmission characters appended
  for (uint32_t g = 0; g < groups; ++g) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i) {
      uint32_t at = g * 4 + i;
      value = value << 6 | char_to_code(at < n ? text[at] : 0x04);
    }
    out[g * 3] = static_cast<uint8_t>(value >> 16);
    out[g * 3 + 1] = static_cast<uint8_t>(value >> 8);
    out[g * 3 + 2] = static_cast<uint8_t>(value);
  }
  // For 5 characters groups is 2, k is 3 and pad_bits is 2: 6 bytes are written and 5 is reported.
  // pad_bits is non-zero only when n is not a multiple of 4, so k is then at least 1 and k - 1
  // cannot wrap.
  if (reported != nullptr) {
    *reported = pad_bits != 0 ? 3 * groups - (k - 1) + 1 : 3 * groups - k + 1;
  }
  return kOk;
}

// out must not overlap the input: four characters are written for every three bytes read, so the
// output would overtake bytes still to be read.
uint32_t decode(uint32_t scheme, const uint8_t* base, uint32_t offset, uint32_t n, uint8_t* out,
                uint32_t* reported) {
  if (refused(scheme, base, n, out)) return kNotSupported;
  const uint8_t* bytes = base + offset;
  const uint32_t groups = (n + 2) / 3;
  const uint32_t z = 8 * (groups * 3 - n);  // bits of the appended zero bytes
  for (uint32_t g = 0; g < groups; ++g) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < 3; ++i) {
      uint32_t at = g * 3 + i;
      value = value << 8 | (at < n ? bytes[at] : 0);
    }
    for (uint32_t i = 0; i < 4; ++i) {
      out[g * 4 + i] = code_to_char(static_cast<uint8_t>((value >> (18 - 6 * i)) & 0x3F));
    }
  }
  // A single input byte makes one group with z = 16: 4 characters are written, 2 of them carry the
  // 8 data bits, and 3 is reported.
  if (reported != nullptr) {
    *reported = z == 0 ? 4 * groups + 1 : 4 * groups - ((z - 1) / 8) - 1 + 1;
  }
  return kOk;
}

}  // namespace zem::uii
