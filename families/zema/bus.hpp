// SPDX-License-Identifier: Apache-2.0
// Devices behind the reader: a GPS receiver whose NMEA 0183 sentences arrive on the
// reader's line, and the I2C and SPI buses of a zeml transponder.
#pragma once

#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::bus {

inline constexpr uint32_t kGpsSentenceSize = 84;  // count, "$", up to 82 characters
inline constexpr uint32_t kGpsWindowMs = 1250;

// Waits for a sentence whose fourth character after the "$" is 'G' (selector 0) or
// 'T' (selector 1). out: count of characters before the line feed, "$", characters.
uint32_t gps_read(Driver& d, int32_t handle, uint32_t selector, uint8_t* out);

uint32_t set_i2c_timing(Driver& d, int32_t handle, uint8_t first, uint8_t second);
// Requests of more than one classic frame's 250 data bytes, and replies announcing
// more than that, are refused with 79. reply: length byte and data (251 bytes).
uint32_t read_i2c(Driver& d, int32_t handle, uint8_t n, const uint8_t* data, uint8_t* reply);
uint32_t write_i2c(Driver& d, int32_t handle, uint8_t n, const uint8_t* data);
// result: length byte and m data bytes, m = count, or 2 x count (mod 256) for mode 0x81.
uint32_t get_spi(Driver& d, int32_t handle, uint8_t mode, uint8_t count, uint8_t* result);

// The bus commands, each code beside its name.
const CommandTable& command_table();

}  // namespace zem::bus
