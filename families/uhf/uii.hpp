// SPDX-License-Identifier: Apache-2.0
// UII encoding: a text identifier packed as six-bit codes, four characters per three
// bytes. Pure computations.
#pragma once

#include <cstdint>

namespace zem::uii {

uint8_t char_to_code(uint8_t c);
uint8_t code_to_char(uint8_t v);

// Writes 3 x ceil(n / 4) bytes. *reported: the length by the packing's pad-bit formula,
// one more than the bytes written when n mod 4 is 0 or 3. 0, or 79 (scheme not 1,
// n >= 256, null text or output).
uint32_t encode(uint32_t scheme, const uint8_t* base, uint32_t offset, uint32_t n, uint8_t* out,
                uint32_t* reported);
// Writes 4 x ceil(n / 3) characters (those of the appended zero bytes included).
// *reported: the count by the padding formula, one more than the characters that carry
// data. 0 or 79 as for encode.
uint32_t decode(uint32_t scheme, const uint8_t* base, uint32_t offset, uint32_t n, uint8_t* out,
                uint32_t* reported);

}  // namespace zem::uii
