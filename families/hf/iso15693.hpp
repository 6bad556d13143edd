// SPDX-License-Identifier: Apache-2.0
// ISO 15693: the reader's inventory commands (one UID, all UIDs, stop, option flag),
// the block commands, and the AFI, DSFID and block-security requests that the library
// builds as raw ISO 15693 frames for the pass-through.
//
// Reader commands (protocol-aware exchange, current protocol type):
//   0x20 read UID            -> 8 UID bytes
//   0x21 set option flag     flag byte
//   0x22 read all UIDs       -> one reply per transponder (8 UID bytes), then status 0x35
//   0x28 stop reading all
//   0x41 read block          block            -> the block's bytes
//   0x43 read block, addr.   block, UID       -> the block's bytes
//   0x61 write block         block, 4 or 8 bytes
//   0x65 write block, addr.  block, UID, 4 or 8 bytes
//   0x62 lock block          block
// Example, classic frame: read UID is 01 20 00 lo hi; the reader answers
//   01 00 08 u0 .. u7 lo hi
//
// UIDs are 8 bytes in the reader's order: byte 6 the IC manufacturer code, byte 7
// 0xE0, bytes 5 and 4 the manufacturer's chip bits. UID strings are 9 bytes (8, then
// the UID); UID arguments are 8 raw bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"
#include "core/exchange.hpp"
#include "core/request_bytes.hpp"

namespace zem::hf {

// One protocol-aware exchange with the request bytes as its data.
uint32_t exchange_request(Driver& d, int32_t handle, const FrameCommand& command,
                          const RequestBytes& request, ExchangeFrame& frame);
// The same for a command whose reply carries nothing but its status.
uint32_t exchange_status(Driver& d, int32_t handle, const FrameCommand& command,
                         const RequestBytes& request);

// The reader's status that ends a read-all series.
inline constexpr uint8_t kStatusSeriesEnd = 0x35;

inline constexpr size_t kUidSize = 8;
// The UID list holds at most 31 UIDs: its length byte counts 8 per UID.
inline constexpr size_t kMaxUids = 31;
inline constexpr size_t kUidListSize = 1 + kMaxUids * kUidSize;  // 249 bytes
inline constexpr uint8_t kOptionFlagAutomatic = 255;

// ISO 15693 request flags: high data rate, and high data rate with a UID.
inline constexpr uint8_t kFlagsUnaddressed = 0x02;
inline constexpr uint8_t kFlagsAddressed = 0x22;

// Transponder type code from the UID alone; for my-d chips it also sets the
// memory-size word (the custom-mode flag decides between the two my-d types).
uint8_t iso15693_type_from_uid(Driver& d, const uint8_t* uid);

// The option-flag byte that the automatic choice sends for a transponder type.
uint8_t option_flag_for_type(uint8_t type);
// The transponder type that an explicitly given option-flag byte sets.
uint8_t type_for_option_flag(uint8_t flag);

// 0x20: uid_string (9 bytes) gets 8 and the UID; sets the current type from the UID
// and then sends its option flag. 0, status, 63 (also: fewer than 8 UID bytes, or a
// failed option flag), 79.
uint32_t read_uid(Driver& d, int32_t handle, uint8_t* uid_string);
// 0x21 with the flag byte; 255 chooses it from the current type, any other value is
// sent as it is and sets the current type. 0, status, 63, 79.
uint32_t set_option_flag(Driver& d, int32_t handle, uint32_t flag);
// 0x22: collects the series into list (kUidListSize bytes; its length byte grows by 8
// per UID from the value it held) and *count. At most 31 UIDs; a reader that reports
// more, a bad reply or a status-0 reply without a whole UID break the series, which is
// then stopped with 0x28. 0, 36 (none), the stop's result, 63 (a reply missing), 79.
uint32_t read_uid_all(Driver& d, int32_t handle, uint8_t* count, uint8_t* list);
// 0x28. 0, status, 63, 79.
uint32_t stop_read_uid_all(Driver& d, int32_t handle);

// Block commands. The block number is shifted past the reserved blocks of some chip
// families (type 5: 3, type 22: 13) and types 5, 8 and 22 write 8-byte blocks, others
// 4. Read outputs are length-prefixed strings of up to 256 bytes.
struct BlockLayout {
  uint32_t offset = 0;
  size_t block_size = 4;
};
BlockLayout block_layout(uint8_t type);

uint32_t read_block(Driver& d, int32_t handle, uint32_t block, uint8_t* out);
uint32_t write_block(Driver& d, int32_t handle, uint32_t block, const uint8_t* data);
uint32_t read_block_addressed(Driver& d, int32_t handle, const uint8_t* uid, uint32_t block,
                              uint8_t* out);
uint32_t write_block_addressed(Driver& d, int32_t handle, const uint8_t* uid, uint32_t block,
                               const uint8_t* data);
// Read multiple blocks (the transponder's command 0x23) by UID through the
// pass-through: `count` blocks from `first`, numbered as the block commands above
// number them; out gets count * block size bytes. 79 for a my-d type, a count of 0, a
// range past block 255 or an answer of more than 255 bytes, a transponder error or a
// short answer; else the pass-through's result.
uint32_t read_multiple_blocks_addressed(Driver& d, int32_t handle, const uint8_t* uid, uint32_t first,
                                        uint32_t count, uint8_t* out);
// Lock block (the transponder's command 0x22) by UID through the pass-through, the block
// numbered as the block commands number it: for a caller that addresses one transponder
// of several (the reader's own 0x62 is unaddressed). 79 for a my-d type or a
// transponder error; else the pass-through's result.
uint32_t lock_block_addressed(Driver& d, int32_t handle, const uint8_t* uid, uint32_t block);
// Type 5 locks through the my-d byte write (page block + 3, byte 9, value 0x66).
uint32_t lock_block(Driver& d, int32_t handle, uint32_t block);

// Pass-through requests (uid may be null). Reply strings need 256 bytes.
// Block count 64 or more: 79, nothing sent.
uint32_t get_multiple_block_security(Driver& d, int32_t handle, const uint8_t* uid, uint8_t option,
                                     uint8_t flags, uint8_t first_block, uint8_t block_count,
                                     uint8_t* reply);
// Get system information; 79 when the transponder reports an error or not the field.
uint32_t get_afi(Driver& d, int32_t handle, const uint8_t* uid, uint8_t* afi, uint8_t* reply);
uint32_t get_dsfid(Driver& d, int32_t handle, const uint8_t* uid, uint8_t* dsfid, uint8_t* reply);
// The memory size of the get-system-information answer: blocks and block size in
// bytes. 0 with known false when the answer carries no memory size; 79 when the
// transponder reports an error or the answer ends early.
struct MemorySize {
  bool known = false;
  uint32_t blocks = 0;
  uint32_t block_size = 0;
};
uint32_t get_memory_size(Driver& d, int32_t handle, const uint8_t* uid, MemorySize* size);
// 79 when the transponder's response flags are non-zero.
uint32_t write_afi(Driver& d, int32_t handle, const uint8_t* uid, uint8_t afi, uint8_t* reply);
uint32_t write_dsfid(Driver& d, int32_t handle, const uint8_t* uid, uint8_t dsfid, uint8_t* reply);

// The ISO 15693 commands, each code beside its name.
const CommandTable& iso15693_command_table();

}  // namespace zem::hf
