// SPDX-License-Identifier: Apache-2.0
// EPC Class 1 Gen 2 operations on 868 MHz: inventory, word read and write, lock, kill.
//
// Under protocol type 4 each operation is one intprotv4 frame with command 0x30 (a
// write: one per word) and three strings: sub-command and FF, the access byte(s), the
// operation data. E.g. reading 4 bytes from bank 3 of the transponder 12 EPC bytes:
//   02 seq 00 17 30 | 12 FF | 01 | 03 00 00 00 02 <12 EPC bytes> | crc-lo crc-hi
// Under protocol type 4097 the inventory, read and write go to the cn module; lock
// and kill have no form there. Every other protocol type gives 79.
//
// Results: 0, the reader's non-zero status, 17 (an address that the request cannot
// carry), 63 (no handle, failed write, short or corrupt reply, reply data missing or
// running past their end), 79 (no such operation under the protocol type, a length
// of 0, missing data or password). Null out pointers are not written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/driver.hpp"
#include "families/uhf/cn.hpp"
#include "families/uhf/lr_commands.hpp"

namespace zem::uhf {

inline constexpr uint8_t kSubInventory = 0x10;
inline constexpr uint8_t kSubReadWords = 0x12;
inline constexpr uint8_t kSubWriteWord = 0x14;
inline constexpr uint8_t kSubKill = 0x16;
inline constexpr uint8_t kSubLock = 0x18;

// The most transponders an inventory reports, and the longest target identifier sent.
inline constexpr uint8_t kMaxInventory = 32;
inline constexpr uint8_t kMaxTarget = 31;
// Bit 3 of the extended parameter: the inventory carries the EPC filter.
inline constexpr uint8_t kExtendedFilter = 0x08;
// The most words one read asks for: their bytes must fit a length-prefixed string.
inline constexpr uint32_t kMaxReadWords = 127;
// Size of the identifiers output that holds every inventory: the whole intprotv4
// reply, or 16 identifiers of 90 bytes from the cn module.
inline constexpr size_t kInventoryIdentifiersSize = 1440;

// The transponder an operation addresses: up to 31 bytes are sent; null or length 0
// sends none.
struct Target {
  const uint8_t* id = nullptr;
  uint8_t length = 0;
};

// Inventory under the current protocol type (4: the intprotv4 inventory, 4097: the cn
// module's). Outputs: count 1 byte, class bytes and lengths 32 bytes each, identifiers
// kInventoryIdentifiersSize bytes.
uint32_t read_epc_gen2(Driver& d, int32_t handle, const InventoryOut& out);
// The intprotv4 inventory whatever the protocol type: with the extended parameter as a
// second access byte when not 0 and the EPC filter when its bit 3 is set. The class byte
// of every transponder is 3; a count above 32 reports 32.
uint32_t read_epc_code_intprotv4(Driver& d, int32_t handle, const InventoryOut& out);

// Words of a bank from byte address start (an odd one starts at the word start / 2),
// (length + 1) / 2 words, at most 127. out: length-prefixed, 256 bytes.
uint32_t read_words(Driver& d, int32_t handle, uint32_t bank, uint32_t start, uint32_t length,
                    const Target& target, uint8_t* out);
// One request per word; the first non-zero result stops and is returned. An odd length
// sends 00 as the low byte of the last word, never a byte beyond data's length.
uint32_t write_words(Driver& d, int32_t handle, uint32_t bank, uint32_t start, uint32_t length,
                     const Target& target, const uint8_t* data);
// payload: the 20-bit lock mask and action field (low 20 bits).
uint32_t lock(Driver& d, int32_t handle, uint32_t payload, const Target& target);
// password: 4 bytes (null gives 79); the option byte follows it unchanged.
uint32_t kill(Driver& d, int32_t handle, const uint8_t* password, uint8_t option,
              const Target& target);

}  // namespace zem::uhf
