// SPDX-License-Identifier: Apache-2.0
// I-CODE1 transponders (13.56 MHz): 4-byte blocks; blocks 0 and 1 hold the 8-byte
// serial number (block 0 first), block 2 the access bits (two bits per block, block n
// at bits 2 x (n mod 4) of byte n / 4), block 4 the family code (byte 0) and the
// application code (byte 1). Every write is read back and compared.
//
// Results: 0, the reader's non-zero status byte (1..62 mean "no I-CODE1 here" to the
// HF identification), 47 when a block read back after writing differs from what was
// written, 63 for a missing handle, a null pointer, link failures, short replies,
// wrong start bytes or CRCs. Caller buffers are written only on success.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::ic1 {

inline constexpr size_t kBlockSize = 4;
inline constexpr size_t kBlockResultSize = kBlockSize + 1;
inline constexpr size_t kSerialResultSize = 2 * kBlockSize + 1;
inline constexpr uint8_t kAccessBlock = 2;
inline constexpr uint8_t kFamilyBlock = 4;
// Blocks whose access bits block 2 holds (0 and 1, the serial number, cannot be
// opened).
inline constexpr uint32_t kFirstAccessBlock = 2;
inline constexpr uint32_t kLastAccessBlock = 15;
// The transponder type that read_serial records.
inline constexpr uint8_t kType = 241;

// Command 0x40 with the block's low byte: the 4 block bytes go to out without a length byte.
uint32_t read_block_raw(Driver& d, int32_t handle, uint32_t block, uint8_t* out);
// Command 0x60 with the block's low byte and the 4 data bytes; after the reader's
// success the block is read back: 47 when it differs from data.
uint32_t write_block_verified(Driver& d, int32_t handle, uint32_t block, const uint8_t* data);

// out receives 8, block 0 and block 1 (9 bytes); records type 241.
uint32_t read_serial(Driver& d, int32_t handle, uint8_t* out);
// out receives 4 and the block (5 bytes).
uint32_t read_block(Driver& d, int32_t handle, uint32_t block, uint8_t* out);
uint32_t write_block(Driver& d, int32_t handle, uint32_t block, const uint8_t* data);
// Block 4 bytes 0 and 1 become the low bytes of the two codes; written and verified.
uint32_t set_family_code(Driver& d, int32_t handle, uint32_t family, uint32_t application);
uint32_t read_family_code(Driver& d, int32_t handle, uint32_t* family, uint32_t* application);
// Clears the two access bits of block 2..15 in block 2 (written and verified). A
// block below 2 gives 63, one above 15 (a byte outside block 2) 79, without traffic.
uint32_t set_access(Driver& d, int32_t handle, uint32_t block);
// out receives 4 and the bytes of block 2, each masked with 0x55 (5 bytes).
uint32_t read_access(Driver& d, int32_t handle, uint8_t* out);

// The I-CODE1 commands, each code beside its name.
const CommandTable& command_table();

}  // namespace zem::ic1
