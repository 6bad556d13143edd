// SPDX-License-Identifier: Apache-2.0
// The zeml transponder: read-only code, 4-byte blocks, an EEPROM read and written in
// pieces of 16, 64 and 128 bytes, configuration, protection with a 4-byte protect code,
// and digital inputs and outputs (shared with the tarnw sensor transponder).
#pragma once

#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::zeml {

// Results are length-prefixed: out receives the length byte and the data bytes
// (5, 9, 17, 65 or 129 bytes in all).
uint32_t read_block(Driver& d, int32_t handle, uint32_t block, uint8_t* out);
// Sets transponder type 246 on success.
uint32_t read_ro_code(Driver& d, int32_t handle, uint8_t* out);
uint32_t read_ee_16(Driver& d, int32_t handle, uint32_t address, uint8_t* out);
uint32_t read_ee_64(Driver& d, int32_t handle, uint32_t address, uint8_t* out);
uint32_t read_ee_128(Driver& d, int32_t handle, uint32_t address, uint8_t* out);

// Writes: plain data bytes of the command's size; null data gives 63.
// lock_flag 1 sets bit 7 of the block byte (the block number keeps 7 bits).
uint32_t write_block(Driver& d, int32_t handle, uint32_t block, const uint8_t* data4,
                     uint32_t lock_flag);
uint32_t write_ro_code(Driver& d, int32_t handle, const uint8_t* data4, uint32_t lock_flag);
uint32_t write_configuration(Driver& d, int32_t handle, const uint8_t* data3);
uint32_t set_protection(Driver& d, int32_t handle, uint32_t value);
uint32_t send_protect_code(Driver& d, int32_t handle, const uint8_t* code4);
// Sends the current code (its result is not looked at), then programs the new one.
uint32_t prog_protect_code(Driver& d, int32_t handle, const uint8_t* current4, const uint8_t* new4);
uint32_t write_ee_16(Driver& d, int32_t handle, uint32_t address, const uint8_t* data16);
uint32_t write_ee_64(Driver& d, int32_t handle, uint32_t address, const uint8_t* data64);
uint32_t write_ee_128(Driver& d, int32_t handle, uint32_t address, const uint8_t* data128);

// Digital inputs (tarnw 0xD5, zeml 0xD7) and outputs (tarnw 0xD4, zeml 0xD6).
enum class Port : uint8_t { tarnw, zeml };
uint32_t read_in(Driver& d, int32_t handle, Port port, uint8_t* input);
uint32_t set_out(Driver& d, int32_t handle, Port port, uint32_t value);

// The zeml commands, each code beside its name.
const CommandTable& command_table();

}  // namespace zem::zeml
