// SPDX-License-Identifier: Apache-2.0
// The 125 kHz band: identification through the identifier families in a fixed
// order, the reader identification, and byte ranges of transponders with 4-byte blocks
// (Titan, type 226).
//
// Identifiers are length-prefixed (8 identifier bytes from every family); byte-range
// outputs are the count's low 8 bits and the count bytes (count + 1 bytes).
#pragma once

#include <cstdint>

#include "core/driver.hpp"

namespace zem::lf_band {

// System-mask bits of the 125 kHz families.
inline constexpr uint32_t kMaskUnique = 0x01;
inline constexpr uint32_t kMaskTitan = 0x02;
inline constexpr uint32_t kMaskPsk = 0x04;
inline constexpr uint32_t kMaskFdxb = 0x10;

inline constexpr uint8_t kTypeUnique = 224;
inline constexpr uint8_t kTypeFdxb = 225;
inline constexpr uint8_t kTypeTitan = 226;
inline constexpr uint8_t kTypePsk1 = 228;
inline constexpr uint8_t kTypePsk2 = 229;

// identifier: 33 bytes. 0, the last probe's result, 63 (no family in the mask, no
// port), 255 (handle 0).
uint32_t identify(Driver& d, uint8_t* identifier);
// 0, 255 (handle 0), 63, or the reader identification's result.
uint32_t read_reader_id(Driver& d, uint32_t* reader_id, uint8_t* data);
// expected: the identifier bytes (compared over the identified length). 17 for a bad
// range, 8 for another transponder, 79 for a type without block commands.
uint32_t read_bytes(Driver& d, const uint8_t* expected, int32_t start, int32_t count,
                    uint8_t* out);
uint32_t write_bytes(Driver& d, const uint8_t* expected, int32_t start, int32_t count,
                     const uint8_t* data);

}  // namespace zem::lf_band
