// SPDX-License-Identifier: Apache-2.0
// zemg transponders (13.56 MHz): a UID, a read-only code, 16-byte blocks, a lock bit
// and lockable 16-byte blocks. The reader carries out the commands; each function is
// one classic exchange, except the block lock, which rewrites the configuration block
// through the PicoTag 8-byte block commands.
//
// Results: 0, the reader's non-zero status byte (1..62 mean "no zemg here" to the HF
// identification), 63 for a missing handle, a null pointer, a failed write, a short
// reply or a wrong CRC (and a wrong start byte on the reads), 79 for a block index
// above 1. Caller buffers are written only on success.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::zemg {

inline constexpr size_t kUidSize = 8;
inline constexpr size_t kBlockSize = 16;
inline constexpr size_t kConfigSize = 8;
// Result buffers: length byte and the bytes.
inline constexpr size_t kUidResultSize = kUidSize + 1;
inline constexpr size_t kBlockResultSize = kBlockSize + 1;
inline constexpr size_t kConfigResultSize = kConfigSize + 1;
// The transponder type that read_uid records.
inline constexpr uint8_t kType = 243;
// The selector the HF identification passes to read_config_block (0x01 is sent).
inline constexpr uint8_t kIdentifySelector = 251;
// Configuration block: byte 3 carries the block-lock bits, byte 5 bit 0x20 a flag
// that tells the two kinds of transponder apart.
inline constexpr size_t kConfigLockByte = 3;
inline constexpr size_t kConfigFlagByte = 5;
inline constexpr uint8_t kConfigFlag = 0x20;

// Command 0xB1: uid receives 8, the first 6 UID bytes and two bytes 0; records type 243.
uint32_t read_uid(Driver& d, int32_t handle, uint8_t* uid);
// Command 0xB1: uid receives 8 and all 8 UID bytes; no type is recorded.
uint32_t read_complete_uid(Driver& d, int32_t handle, uint8_t* uid);
// Command 0x90: code receives 8 and the 8-byte read-only code.
uint32_t read_ro(Driver& d, int32_t handle, uint8_t* code);
// Command 0x93 with the mode byte and the block's low byte; out receives 16 and the
// block (17 bytes).
uint32_t read_block_16(Driver& d, int32_t handle, uint32_t block, uint8_t mode, uint8_t* out);
// Command 0x92 with the mode byte, the block's low byte and 16 data bytes.
uint32_t write_block_16(Driver& d, int32_t handle, uint32_t block, uint8_t mode,
                        const uint8_t* data);
// Command 0x94.
uint32_t set_lockbit(Driver& d, int32_t handle);
// Locks (release 0) or releases (any other value) 16-byte block 0 or 1 by setting or
// clearing its bits in byte 3 of the configuration block: 0x30 for block 0, 0x40 for 1.
uint32_t lock_block_16(Driver& d, int32_t handle, uint32_t index, uint32_t release);
// Command 0xB3 with (selector + 6) mod 256; out receives 8 and the 8-byte configuration
// block (9 bytes). A 5-byte refusal gives its status unchecked.
uint32_t read_config_block(Driver& d, int32_t handle, uint8_t selector, uint8_t* out);

// The zemg commands, each code beside its name.
const CommandTable& command_table();

}  // namespace zem::zemg
