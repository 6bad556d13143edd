// SPDX-License-Identifier: Apache-2.0
// LEGIC transponders read by the reader itself, in classic frames: the UID (0x71) and
// 8 bytes at a byte address (0x77), and the application segment found on the
// transponder from those 8-byte reads.
//
// Segment layout: the byte at address 12 is 0x11; byte 0 of address 4 is the mask
// with which the stored bytes are combined by XOR; the segment length is (the byte at
// address 22 XOR mask) - 5, modulo 256; the segment data start at address 27.
//
// Results: 0, the reader's non-zero status, 63 (no handle, failed write, short reply,
// wrong start byte, length or CRC), 79 (a mode other than 0 and 255, no segment).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::legic {

inline constexpr uint8_t kType = 244;
inline constexpr size_t kUidStringSize = 5;
inline constexpr size_t kBlockStringSize = 9;
// The segment string: length byte and up to 255 bytes.
inline constexpr size_t kSegmentStringSize = 256;
inline constexpr uint8_t kKindModule = 255;

inline constexpr uint16_t kMarkerAddress = 12;
inline constexpr uint8_t kMarker = 0x11;
inline constexpr uint16_t kMaskAddress = 4;
inline constexpr uint16_t kLengthAddress = 22;
inline constexpr uint16_t kDataAddress = 27;

inline constexpr uint32_t kModeMasked = 0;
inline constexpr uint32_t kModeRaw = 255;

// 0x71: uid (5 bytes) = 4 and the 4 UID bytes; *kind = reply byte d5; records type 244.
uint32_t read_uid_classic(Driver& d, int32_t handle, uint8_t* kind, uint8_t* uid);
// 0x77 with the address low byte first; out (9 bytes) = 8 and the 8 bytes.
uint32_t read_block_8(Driver& d, int32_t handle, uint16_t address, uint8_t* out);
// out (L + 1 bytes, at most 256) = L and the segment bytes, combined with the mask in
// mode 0 and unchanged in mode 255; *kind = 255.
uint32_t read_segment(Driver& d, int32_t handle, uint32_t mode, uint8_t* kind, uint8_t* out);

// The LEGIC commands, each code beside its name.
const CommandTable& reads_command_table();

}  // namespace zem::legic
