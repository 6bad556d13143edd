// SPDX-License-Identifier: Apache-2.0
// PicoTag transponders: 8-byte blocks; block 1 is the configuration block, whose byte
// 3 holds one write-lock bit for each of blocks 6 to 12 (bit b - 6; a clear bit locks
// the block). The reader knows the block commands (0xB7 read, 0xB6 write); locking is
// a read-modify-write of the configuration block. The UID is read with the zemg
// complete-UID command.
//
// Results: 0, the reader's status byte unchanged, 63 for a missing handle, a null
// pointer, a failed write, a short reply, a wrong start byte (read) or a wrong CRC,
// 79 for a lock block outside 6..12. Caller buffers are written only on success.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::picotag {

inline constexpr size_t kBlockSize = 8;
inline constexpr size_t kBlockResultSize = kBlockSize + 1;
inline constexpr uint8_t kConfigBlock = 1;
inline constexpr size_t kConfigLockByte = 3;
inline constexpr uint32_t kFirstLockableBlock = 6;
inline constexpr uint32_t kLastLockableBlock = 12;
// The transponder type that read_uid records.
inline constexpr uint8_t kType = 18;

// uid receives 8 and the 8 UID bytes (9 bytes); records type 18.
uint32_t read_uid(Driver& d, int32_t handle, uint8_t* uid);
// Request 01 B7 02 option block CRC; out receives 8 and the block (9 bytes).
uint32_t read_block_8(Driver& d, int32_t handle, uint8_t block, uint8_t option, uint8_t* out);
// Request 01 B6 0A option block and the 8 data bytes; the low byte of block is sent.
uint32_t write_block_8(Driver& d, int32_t handle, uint32_t block, uint8_t option,
                       const uint8_t* data);
// Locks (lock non-zero) or unlocks block 6..12 in the configuration block.
uint32_t lock_block_8(Driver& d, int32_t handle, uint32_t block, uint32_t lock);
// Reads the configuration block (option 0), sets (set true) or clears the bits of mask
// in its byte 3 and writes it back (option 0). A failed read leaves the transponder
// untouched; otherwise the write's result.
uint32_t update_config_lock_bits(Driver& d, int32_t handle, uint8_t mask, bool set);

// The PicoTag commands, each code beside its name.
const CommandTable& command_table();

}  // namespace zem::picotag
