// SPDX-License-Identifier: Apache-2.0
// zemk transponders: up to 16 zones of 15 blocks of 32 bytes (240 blocks in linear
// numbering, block L = zone L / 15, block L mod 15) and a system zone with the
// configuration (the AFI at address 9). The reader knows the family's commands
// 0xC4 to 0xD1; each is a classic frame. For instance a read of block 5 of zone 2,
// mode 0, option 0, no password, the preparation skipped (flags 0xFF):
//   01 D1 07 00 00 00 00 00 02 05 CRC-lo CRC-hi
//   (mode, option, password field of 3 bytes, zone, block)
//
// Preparation, by the flags argument (a set bit skips the step):
//   bit 0: the reader's automatic power-off is set to 37 first (0xF5); its failure is
//          returned (low 8 bits) and nothing else is sent;
//   bit 1: the transponder is activated (activate with flags 0, which sets the
//          power-off again); its result is ignored, except by read_system_zone;
//   bit 2: zone commands make their zone the active one (set_active_zone with flags 0);
//          its failure is returned.
// The library remembers the zone last made active (0xFF after load): a zone command
// for another zone sends its mode byte with bit 3 (0x08) cleared, which tells the
// transponder that the zone changed; after a successful reply to such a command the
// remembered zone is the command's zone. The system-zone commands send the mode byte
// unchanged.
//
// Passwords are length-prefixed strings of at least 3 bytes (shorter ones give 79
// before anything is sent); they travel scrambled with the word agreed with the reader
// (its first three scrambled bytes are the request's password field). Without a
// password the field is three zero bytes.
//
// Results: 0; the reader's status; 63 for no handle, a failed write, a short reply, a
// wrong start byte (reads) or a wrong CRC; 79 for a count above 32, a block above 15, a
// linear block above 239, a password shorter than 3 bytes (or missing where one is
// required), missing write data; the result of a preparation step that failed. Read
// outputs are written only on success; a null one gives 63 before anything is sent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::zemk {

inline constexpr uint8_t kType = 250;
inline constexpr uint32_t kSkipAutoOff = 0x01;
inline constexpr uint32_t kSkipActivate = 0x02;
inline constexpr uint32_t kSkipZone = 0x04;
inline constexpr uint8_t kModeSameZone = 0x08;
inline constexpr uint8_t kAutoOffValue = 37;
inline constexpr uint8_t kNoZone = 0xFF;
inline constexpr uint32_t kMaxCount = 32;
inline constexpr uint32_t kBlockSize = 32;
inline constexpr uint32_t kMaxBlock = 15;
inline constexpr uint32_t kBlocksPerZone = 15;
inline constexpr uint32_t kMaxLinearBlock = 239;
inline constexpr size_t kPasswordSize = 3;
inline constexpr size_t kUidStringSize = 9;
inline constexpr size_t kBlockStringSize = kBlockSize + 1;

// What every access carries besides its address: the flags, the mode byte, the
// option byte and the password (length-prefixed, or null).
struct Access {
  uint32_t flags = 0;
  uint8_t mode = 0;
  uint8_t option = 0;
  const uint8_t* password = nullptr;
};

// The zone last made active (0xFF: none since load), kept in the driver state; a zone
// command tells the transponder through its mode byte whether the zone changed.
struct ZemkState {
  uint8_t active_zone = 0xFF;
};

// The zone last made active (kNoZone: none).
uint8_t active_zone(const Driver& d);

// 0xCC; flags bit 0.
uint32_t activate(Driver& d, int32_t handle, uint32_t flags);
// 0xCD zone; flags bit 0. On status 0 the remembered zone becomes the zone.
uint32_t set_active_zone(Driver& d, int32_t handle, uint8_t zone, uint32_t flags);
// 0xCB option; flags bits 0 and 1. uid: 8 and the 8 UID bytes (kUidStringSize); sets
// the current transponder type to 250. The identification calls it with flags 255.
uint32_t read_uid(Driver& d, int32_t handle, uint32_t flags, uint8_t option, uint8_t* uid);
// 0xC4 mode option password address-high address-low count; flags bits 0 and 1, and a
// failed activation is returned. out: count, then the data (count + 1 bytes).
uint32_t read_system_zone(Driver& d, int32_t handle, uint8_t address_high, uint8_t address_low,
                          uint32_t count, const Access& access, uint8_t* out);
// 0xC5 as the read, then the count data bytes.
uint32_t write_system_zone(Driver& d, int32_t handle, uint8_t address_high, uint8_t address_low,
                           uint32_t count, const Access& access, const uint8_t* data);
// 0xC6 b2 b1 password; flags bits 0 and 1; a password is required.
uint32_t check_password(Driver& d, int32_t handle, uint8_t b1, uint32_t flags, uint8_t b2,
                        const uint8_t* password);
// 0xCE mode' option password zone address-high address-low count. out: count + 1 bytes.
uint32_t read_zone(Driver& d, int32_t handle, uint8_t zone, uint16_t address, uint32_t count,
                   const Access& access, uint8_t* out);
// 0xCF as the read, then the count data bytes.
uint32_t write_zone(Driver& d, int32_t handle, uint8_t zone, uint16_t address, uint32_t count,
                    const Access& access, const uint8_t* data);
// 0xD1 mode' option password zone block. out: 32 and the block (kBlockStringSize).
uint32_t read_block_32(Driver& d, int32_t handle, uint8_t zone, uint32_t block,
                       const Access& access, uint8_t* out);
// 0xD0 mode' option password zone block and the 32 data bytes.
uint32_t write_block_32(Driver& d, int32_t handle, uint8_t zone, uint32_t block,
                        const Access& access, const uint8_t* data);
// Linear block L (0..239): zone L / 15, block L mod 15.
uint32_t read_linear(Driver& d, int32_t handle, uint32_t linear, const Access& access,
                     uint8_t* out);
uint32_t write_linear(Driver& d, int32_t handle, uint32_t linear, const Access& access,
                      const uint8_t* data);
// The system zone byte at address 9; *afi written on success.
uint32_t read_afi(Driver& d, int32_t handle, uint32_t flags, uint8_t mode, uint8_t* afi);
// Without a password 79. The password is checked (b1 7, b2 9), the system zone is made
// writable (0x0F at address 24), the AFI written at address 9 and the zone closed again
// (0x8F at address 24), every step with flags 0xFF and mode 0x14; the first failure
// ends the sequence and is returned.
uint32_t write_afi(Driver& d, int32_t handle, uint8_t afi, const uint8_t* password);

// The zemk commands, each code beside its name.
const CommandTable& command_table();

}  // namespace zem::zemk
