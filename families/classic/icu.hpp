// SPDX-License-Identifier: Apache-2.0
// ICU transponders (13.56 MHz): a 19-byte memory image read in one piece (offsets 0-11
// user data, 12 and 13 the checksum high and low byte, 14-18 the UID) and written byte
// by byte. The checksum is CRC-16/CCITT-FALSE over the 12 user bytes.
//
// Results: 0, the reader's non-zero status byte (1..62 mean "no ICU here" to the HF
// identification), 17 for an offset or count that leaves the 12 user bytes (negative
// ones included), 48 for an image whose checksum does not match, 63 for a missing
// handle, a null pointer, link failures, short replies, wrong start bytes or CRCs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::icu {

inline constexpr size_t kUserSize = 12;
inline constexpr size_t kImageSize = 19;
inline constexpr size_t kChecksumHighAddress = 12;
inline constexpr size_t kChecksumLowAddress = 13;
inline constexpr size_t kUidOffset = 14;
inline constexpr size_t kUidSize = 5;
inline constexpr size_t kUidResultSize = kUidSize + 1;
// The transponder type that read_uid records.
inline constexpr uint8_t kType = 65;

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial value 0xFFFF, most significant bit
// first, no final XOR. Check value over "123456789": 0x29B1.
uint16_t crc16_ccitt_false(const uint8_t* data, size_t n);
// Its high and low byte (an empty input gives 255 for both).
uint8_t icu_crc_hi(const uint8_t* data, size_t n);
uint8_t icu_crc_lo(const uint8_t* data, size_t n);

// Command 0x31: the 19-byte memory image into image (no length byte).
uint32_t read_image(Driver& d, int32_t handle, uint8_t* image);
// out receives 5 and the UID (6 bytes); records type 65.
uint32_t read_uid(Driver& d, int32_t handle, uint8_t* out);
// out receives count and the user bytes offset .. offset + count - 1 (count + 1 bytes,
// at most 13). check 1: the image's checksum is tested first (48 when it differs).
uint32_t read_data(Driver& d, int32_t handle, int32_t offset, int32_t count, uint8_t* out,
                   uint32_t check);
// Command 0x30 with the address's low byte and *value.
uint32_t write_byte(Driver& d, int32_t handle, uint32_t address, const uint8_t* value);
// Writes count bytes from offset, one command per byte in rising order; unless the
// whole user area is written the current bytes are read (checksum tested) first.
// checksum 1: a new checksum over the 12 user bytes follows at addresses 12 and 13.
uint32_t write_data(Driver& d, int32_t handle, int32_t offset, int32_t count, const uint8_t* data,
                    uint32_t checksum);

// The ICU commands, each code beside its name.
const CommandTable& command_table();

}  // namespace zem::icu
