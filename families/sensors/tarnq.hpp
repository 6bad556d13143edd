// SPDX-License-Identifier: Apache-2.0
// The tarnq sensor transponder: one measurement (reader command 0x56) whose reply
// carries the raw pressure and temperature readings and the calibration block.
#pragma once

#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::tarnq {

// The six calibration coefficients packed into the reply's 8-byte calibration block.
struct Calibration {
  int32_t w1 = 0, w2 = 0, w3 = 0, w4 = 0, w5 = 0, w6 = 0;
};
Calibration unpack_calibration(const uint8_t c[8]);

// The conversions, in 64-bit integers with truncation toward zero.
double temperature(int32_t raw_t, const Calibration& w);
double pressure(int32_t raw_p, double temperature, const Calibration& w);

struct Outputs {
  uint32_t* calibration = nullptr;  // seven words; words 1..6 receive W1..W6
  uint8_t* raw = nullptr;           // 20 bytes: length 19, 14 data, 2 CRC, 3 zero bytes
  uint8_t* status_nibble = nullptr;
  uint32_t* value12 = nullptr;
  double* temperature = nullptr;
  double* pressure = nullptr;
};

uint32_t get_data(Driver& d, int32_t handle, const Outputs& out);

// The tarnq commands, each code beside its name.
const CommandTable& command_table();

}  // namespace zem::tarnq
