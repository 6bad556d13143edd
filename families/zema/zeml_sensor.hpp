// SPDX-License-Identifier: Apache-2.0
// Digital sensors on a zeml transponder. The reader runs the sensor access (command
// 0xBD, a sub-command in the first data byte, always in a classic frame) and returns
// raw sensor bytes; the library tells the sensor by its information record and turns
// the raw bytes into physical values, for some sensors with calibration coefficients
// that the sensor stores.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::zeml_sensor {

inline constexpr uint8_t kTypeTemperature = 0x20;
inline constexpr uint8_t kTypeHumidity = 0x23;
inline constexpr uint8_t kTypePressure = 0x24;   // carries calibration coefficients
inline constexpr uint8_t kTypeResistance = 0x25;
inline constexpr uint8_t kTypeAxes = 0x28;

inline constexpr size_t kInfoSize = 15;          // bytes of the information record used
inline constexpr uint8_t kUnreadable = 255;      // measurement time of a sensor that cannot be read
inline constexpr size_t kMaxExtra = 31;          // extra request bytes
inline constexpr size_t kMaxChannels = 3;
inline constexpr size_t kMaxValues = 5;
inline constexpr size_t kCalibrationSize = 256;  // length byte and up to 255 bytes

// What the information record says about the sensor.
struct SensorInfo {
  uint32_t id = 0;  // 24 bits, record bytes 2..4, most significant first
  uint8_t type = 0;
  uint8_t sub_type = 0;
  uint8_t parameter_a = 0;
  uint8_t parameter_b = 0;
  uint8_t measurement_time = 0;  // units of 10 ms
};
// False for a record shorter than kInfoSize.
bool parse_info(const uint8_t* record, size_t n, SensorInfo* info);

// The channel table: how many channels the sensor has and the format code of each.
// False where the table has no entry (nothing is to be written then).
bool channels(const SensorInfo& info, uint8_t* count, uint8_t codes[kMaxChannels]);

// Decodes a sensor data record (byte 0 the format, byte 1 its variant or mode, then
// the raw bytes). calibration is the length-prefixed record of a pressure sensor (may
// be null for the other formats). False for a record that cannot be decoded, short
// ones included; nothing is written then.
//
// Format 1 mode 1 keeps 8 bits of the magnitude of a negative reading:
// -((((-raw) mod 2^32) >> 4) & 0xFF) x 0.125, so that readings below -31.875 lose
// their high bits.
bool decode(const uint8_t* record, size_t n, const SensorInfo& info, const uint8_t* calibration,
            float values[kMaxValues], uint8_t* value_count);

// Information: the sensor identifier, type and sub-type, its channels, and for a
// pressure sensor its calibration record (kCalibrationSize bytes; length 0 for the
// others). reader_id_flag 0 reads the reader identification first (pressure sensors
// only, before the calibration is asked for). 79 for a sensor that cannot be read.
uint32_t get_information(Driver& d, int32_t handle, uint32_t reader_id_flag, uint32_t* sensor_id,
                         uint8_t* type, uint8_t* sub_type, uint8_t* channel_count,
                         uint8_t* channel_codes, uint8_t* calibration);

// A measurement: the sub-command with its parameter byte and extra bytes (at most 31,
// else 79) starts it and names the sensor (8 when it is not the expected one), the
// library waits the sensor's measurement time, fetches the data record (0xFF, the
// same parameter and extra bytes) and decodes it into up to kMaxValues values.
struct Measurement {
  uint32_t reader_id_flag = 1;
  uint8_t sub_command = 0xFC;
  uint8_t parameter = 0;
  uint32_t extra_count = 0;
  const uint8_t* extra = nullptr;
  uint32_t expected_id = 0;
  uint8_t expected_type = 0;
  uint8_t expected_sub_type = 0;
};
uint32_t get_data(Driver& d, int32_t handle, const Measurement& m, uint8_t* channel_count,
                  uint8_t* channel_codes, const uint8_t* calibration, uint8_t* value_count,
                  float* values);

// The zeml sensor commands, each code beside its name.
const CommandTable& command_table();

}  // namespace zem::zeml_sensor
