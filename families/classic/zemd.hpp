// SPDX-License-Identifier: Apache-2.0
// zemd transponders (13.56 MHz): an 8-byte read-only code, 16-byte blocks, a lock bit,
// read and write protect codes and a temperature sensor. The reader carries out every
// command; each function is one classic exchange (two for the protect-code programming).
//
// Results: 0, the reader's non-zero status byte (1..62 mean "no zemd here" to the HF
// identification), or 63 for a missing handle, a null pointer, a failed write, a short
// reply, a wrong start byte or CRC. Caller buffers are written only on success.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::zemd {

inline constexpr size_t kCodeSize = 8;
inline constexpr size_t kBlockSize = 16;
// Result buffers: length byte and the bytes.
inline constexpr size_t kCodeResultSize = kCodeSize + 1;
inline constexpr size_t kBlockResultSize = kBlockSize + 1;
// The block number under which the read-only code is written.
inline constexpr uint8_t kReadOnlyCodeBlock = 0x80;
// Transponder types recorded by the two read-only-code reads.
inline constexpr uint8_t kTypeReadOnlyCode = 240;
inline constexpr uint8_t kTypeReadOnly = 242;

// Command 0x88; code receives 8 and the 8 code bytes; records type 240.
uint32_t read_ro_code(Driver& d, int32_t handle, uint8_t* code);
// Command 0x8C; as read_ro_code, records type 242.
uint32_t read_ro_readonly(Driver& d, int32_t handle, uint8_t* code);
// Command 0x82; out receives 16 and the block (17 bytes). The low byte of block is sent.
uint32_t read_block(Driver& d, int32_t handle, uint32_t block, uint8_t* out);
// Command 0x42 with the block and 16 plain data bytes; waiting input is kept.
uint32_t write_block(Driver& d, int32_t handle, uint32_t block, const uint8_t* data);
// The read-only code written as block 0x80: the 8 code bytes, then 8 bytes of 0.
uint32_t write_ro_code(Driver& d, int32_t handle, const uint8_t* code);
// Command 0x06.
uint32_t set_lockbit(Driver& d, int32_t handle);
// Command 0x12; *celsius gets the value, raw (2 bytes) 1 and the raw byte.
uint32_t get_temperature(Driver& d, int32_t handle, double* celsius, uint8_t* raw);
// The raw temperature byte in degrees Celsius: x / 2 up to 180, -(256 - x) / 2 above.
double temperature_from_raw(uint8_t x);
// Commands 0x07 and 0x08 with the 8 code bytes.
uint32_t send_read_protect_code(Driver& d, int32_t handle, const uint8_t* code);
uint32_t send_write_protect_code(Driver& d, int32_t handle, const uint8_t* code);
// Command 0x0B with the 16 bytes of code_b, then 0x09 (read) or 0x0A (write) with the
// 8 bytes of code_a and the first 8 of code_b; the second reply decides. A confirmation
// of 0 gives 63 without traffic.
uint32_t prog_read_protect_code(Driver& d, int32_t handle, uint32_t confirmation,
                                const uint8_t* code_a, const uint8_t* code_b);
uint32_t prog_write_protect_code(Driver& d, int32_t handle, uint32_t confirmation,
                                 const uint8_t* code_a, const uint8_t* code_b);

// The zemd commands, each code beside its name.
const CommandTable& command_table();

}  // namespace zem::zemd
