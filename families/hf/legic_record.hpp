// SPDX-License-Identifier: Apache-2.0
// The LEGIC record read: one application record of 8 bytes, returned in one of two
// decoded forms.
//
// On the reader's own LEGIC commands (every protocol type but 4098) the record comes
// from the transponder's layout: the 8 bytes at address 4 hold the mask byte (byte 0)
// and the marker 60 EA 9F FF (bytes 1 to 4); the record is stored at address 27, each
// byte XOR the mask. Through the reader module (4098) the module reads it: 8 bytes of
// segment 0 from address 0, unmasked (supplied by the generic layer, which owns the
// identification and the memory access).
//
// Output forms (r0..r7 the record):
//   kind 32: 04 r3 r4 r5 r6
//   kind 33: 08, r0 r1 r2 r3 as a 32-bit number (r0 the high byte) in ten decimal
//            digits of packed BCD (5 bytes, most significant first, tens digit in the
//            high nibble), then r4 r5 r6. E.g. 00 00 04 D2 (1234): 08 00 00 00 12 34 ..
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/driver.hpp"

namespace zem::legic {

inline constexpr uint32_t kRecordShort = 32;
inline constexpr uint32_t kRecordBcd = 33;
inline constexpr size_t kRecordSize = 8;
inline constexpr size_t kRecordStringSize = 9;  // the largest output form
inline constexpr uint16_t kRecordMaskAddress = 4;
inline constexpr uint16_t kRecordAddress = 27;
inline constexpr uint8_t kRecordMarker[4] = {0x60, 0xEA, 0x9F, 0xFF};

// The 8 record bytes through the reader module: 0 or the failing step's result.
using ModuleRecordRead = uint32_t (*)(Driver& d, int32_t handle, uint8_t* record);

// The record by the reader's own commands: 0, 79 (no marker), 63 (a read of another
// length), or the failing read's result.
uint32_t read_record_classic(Driver& d, int32_t handle, uint8_t* record);

// Writes the output form of a kind (32 or 33) into out (9 bytes at most).
void format_record(uint32_t kind, const uint8_t* record, uint8_t* out);

// legic_c_read_data: 63 (no handle), 79 (a kind other than 32 and 33, before any
// traffic; or no marker), or the read's result; on success out gets the form and
// *kind_out 255. Under protocol type 4098 module_read supplies the record.
uint32_t read_data(Driver& d, int32_t handle, uint32_t kind, uint8_t* kind_out, uint8_t* out,
                   ModuleRecordRead module_read);

}  // namespace zem::legic
