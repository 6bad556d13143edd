// SPDX-License-Identifier: Apache-2.0
// The tarnv temperature transponder, the qdx sensor and the tarnp pressure and
// temperature transponder. The reader measures; the library turns raw values into
// physical ones (tarnp with a calibration record read from the sensor).
#pragma once

#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::tarn {

// The last tarnp sensor kind reported, kept in the driver state.
struct TarnState {
  uint8_t last_tarnp_kind = 0;
};

// The conversions.
double tarnv_temperature(uint16_t raw);
double qdx_value(uint8_t raw);

// The tarnp calibration record: [0] the count 6, then C1..C6.
inline constexpr uint32_t kCalibrationWords = 7;
// Fills the record from the 8 data bytes of the calibration reply; false for kinds
// other than 1 and 2.
bool unpack_calibration(uint8_t kind, const uint8_t d[8], uint32_t record[kCalibrationWords]);
// 0 with *out, or 79 for a kind without formula or a record whose values no
// calibration reply can give (every coefficient fits 16 bits).
uint32_t tarnp_temperature(uint8_t kind, const uint32_t* record, uint16_t raw, double* out);
// 79 also for a caller temperature beyond +-100000 degrees (not a number included).
uint32_t tarnp_pressure(uint8_t kind, const uint32_t* record, double temperature, uint16_t raw,
                        double* out);

uint32_t get_temperature_tarnv(Driver& d, int32_t handle, double* temperature, uint8_t* raw2);
uint32_t get_data_qdx(Driver& d, int32_t handle, double* value, uint8_t* raw1);

// tarnp flags: bit 0 do not power up, bit 1 do not power down, bit 2 no identifier.
inline constexpr uint32_t kNoPowerUp = 1;
inline constexpr uint32_t kNoPowerDown = 2;
inline constexpr uint32_t kNoIdentifier = 4;
inline constexpr uint32_t kSettleMs = 3000;

// raw outputs: length byte then the data bytes (4 bytes for pressure and temperature,
// 3 for status, 9 for calibration); identifier: length byte 8 and blocks 0 and 1.
uint32_t tarnp_get_pressure(Driver& d, int32_t handle, uint32_t flags, const uint32_t* record,
                            double temperature, double* pressure, uint8_t* raw, uint8_t* identifier);
uint32_t tarnp_get_temperature(Driver& d, int32_t handle, uint32_t flags, const uint32_t* record,
                               double* temperature, uint8_t* raw, uint8_t* identifier);
uint32_t tarnp_get_status(Driver& d, int32_t handle, uint32_t flags, uint8_t* raw,
                          uint8_t* identifier);
uint32_t tarnp_get_calibration(Driver& d, int32_t handle, uint32_t flags, uint32_t* record,
                               uint8_t* raw, uint8_t* identifier);

// The tarn commands, each code beside its name.
const CommandTable& command_table();

}  // namespace zem::tarn
