// SPDX-License-Identifier: Apache-2.0
// The zemlog logging device: a data logger on the serial line that answers its own
// commands 0xE0..0xE5 (clock, EEPROM, state) and the reader's commands (reader EEPROM,
// service mode, identification). Its EEPROM holds the logged datasets and their
// counter block; its logging parameters live in the reader EEPROM at 224..239.
//
// Times are stored as "pouch BCD": a value 0..79 in 7 bits, tens in bits 4-6 (weights
// 40, 20, 10), units in bits 0-3. The clock and every record's time stamp hold six
// such bytes, the first being year - 2000.
//
// The library keeps no state for the device.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"
#include "zemdrv.h"

namespace zem::zemlog {

// Dataset layout codes: where the counter block sits and how big a record is.
inline constexpr uint32_t kLayout16Top = 0x20;   // counters at 0x7FE0, 16-byte records from 0
inline constexpr uint32_t kLayout16 = 0x21;      // counters at 0, 16-byte records from 64
inline constexpr uint32_t kLayout128 = 0x22;     // counters at 0, 128-byte records from 64
inline constexpr uint32_t kLayout32 = 0x41;      // counters at 0, 32-byte records from 64

inline constexpr uint32_t kMaxBlock = 64;        // bytes one EEPROM command moves
// A dataset read needs a buffer of a length byte and up to 128 bytes.
inline constexpr size_t kDatasetBufferSize = 129;
inline constexpr size_t kParameterRawSize = 20;  // length byte 19 and the 19 bytes read

// The 7-bit BCD byte of a value. Values 0..79 give their BCD code; larger ones the
// greedy sum of the weights 40, 20, 10, 8, 4, 2, 1 (the difference kept to 8 bits).
uint8_t make_nibble(uint32_t value);
// The number a BCD byte stands for: the weights of bits 6..0 (bit 7 is ignored).
uint8_t make_from_nibble(uint8_t bcd);

// Clock (0xE1): year = BCD(d0) + 2000, then the five further fields; *spare = 0.
// Null outputs are skipped.
uint32_t get_time(Driver& d, int32_t handle, uint32_t* year, uint32_t* f1, uint32_t* f2,
                  uint32_t* f3, uint32_t* f4, uint32_t* f5, uint32_t* spare);
// Sets the clock (0xE0): BCD((year + 48) & 0xFF), i.e. year - 2000 for 2000..2207,
// and the BCD code of the low byte of each further field.
uint32_t set_time(Driver& d, int32_t handle, uint32_t year, uint32_t f1, uint32_t f2, uint32_t f3,
                  uint32_t f4, uint32_t f5);

// Device EEPROM (0xE3 read, 0xE2 write) at a 24-bit address; count 0..64, above 79.
// out (may be null) receives count and the bytes (count + 1 bytes). A write without
// data gives 63.
uint32_t read_block_ee(Driver& d, int32_t handle, uint32_t address, uint32_t count, uint8_t* out);
uint32_t write_block_ee(Driver& d, int32_t handle, uint32_t address, uint32_t count,
                        const uint8_t* data);

// Dataset counters: P1 (dataset count) and P2 (dataset number), 3 bytes each, high
// byte first; the layouts with counters at 0 keep the rollover flag at address 6.
// Unknown layout codes give 79 without traffic.
uint32_t reset_datasetcount(Driver& d, int32_t handle, uint32_t layout);
uint32_t set_datasetnumber(Driver& d, int32_t handle, uint32_t layout, uint32_t number);
// A counter block whose pointers lie below the first record (64) gives 63.
uint32_t get_datacount(Driver& d, int32_t handle, uint32_t layout, uint32_t* count, uint32_t* number);
// Records n .. n + k - 1 (k 1..4 for the 16-byte layouts, 1 otherwise) into out
// (kDatasetBufferSize bytes): the byte count, then the records with their time stamp
// bytes 8..13 decoded to plain numbers.
uint32_t get_dataset(Driver& d, int32_t handle, uint32_t layout, uint32_t n, uint32_t k, uint8_t* out);

// Logging parameters in the reader EEPROM (224..239, little-endian), written byte by
// byte (a failed byte is written again; the fifth failure in all is returned), then
// the reader is told to take them over with its service command.
uint32_t set_parameters(Driver& d, int32_t handle, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4,
                        uint32_t p5, uint8_t p6);
// Reads 208..210 and 224..239 (a failed byte is read again; the fifth failure in all
// is returned), fills the record and raw (kParameterRawSize bytes: 19 and the bytes),
// then, on a zemlog device, the rollover flag and device EEPROM bytes 14 and 15. On a
// reader that is no zemlog device those three fields are left as they were.
uint32_t get_parameters(Driver& d, int32_t handle, zemlog_parameter_record* record, uint8_t* raw);

// State (0xE5, parameter): flag = d0 bit 7, values d1 x 19.53125, d2 x 19.53125,
// d3 x 402.5; raw (5 bytes) = 4, d0..d3. Null outputs are skipped.
uint32_t get_state(Driver& d, int32_t handle, uint8_t parameter, double* v1, double* v2, double* v3,
                   uint8_t* flag, uint8_t* raw);
// Writes the rollover flag (0 or 1) at device address 6, up to five tries; 79 for a
// flag above 1 or a reader that is no zemlog device.
uint32_t set_rollover_flag(Driver& d, int32_t handle, uint32_t flag);

// The device check: 0 when the reader identification (up to five tries) marks a
// zemlog device (data byte 6 not 0), 79 when it does not, 63 when no try succeeds.
uint32_t device_check(Driver& d, int32_t handle);

// The zemlog commands, each code beside its name.
const CommandTable& command_table();

}  // namespace zem::zemlog
