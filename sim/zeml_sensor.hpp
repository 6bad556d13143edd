// SPDX-License-Identifier: Apache-2.0
// Virtual zeml transponders with a digital sensor. The reader's sensor command 0xBD
// takes a sub-command in its first data byte: FE 00 answers the sensor's information
// record; a measurement request (FC, or any other sub-command) starts a measurement
// and answers the information record too; FF then hands out the data record of the
// last measurement, or, after 04 00 01, the calibration record of a pressure sensor.
//
// Information record: bytes 2..4 the sensor identifier (most significant first), 10
// the type, 11 the sub-type, 12 and 13 parameters A and B, 14 the measurement time in
// 10 ms (255: the sensor cannot be read). A data record: the format, its variant or
// mode, then the raw reading.
#pragma once

#include <cstdint>
#include <string>

#include "sim/reader.hpp"

namespace zem::sim {

inline constexpr uint8_t kSensorNothingMeasured = 0x03;  // FF before any measurement

// A model of its own, not a ZemlTag: the zeml block and EEPROM commands keep finding
// the plain zeml transponders of the field.
class ZemlSensorTag : public Transponder {
 public:
  ZemlSensorTag(Bytes info, Bytes data, Bytes calibration = {});
  std::string name() const override { return "zeml-sensor"; }

  // The sensors of the demo and the tests, each with a reading whose physical values
  // are given.
  // 0x20 temperature, format 1 mode 0, raw 0x1900: 25.0 degrees.
  static ZemlSensorTag temperature();
  // 0x23 humidity and temperature, format 3, raw 66 66 80 00: 56.5 %RH, 23.43 degrees.
  static ZemlSensorTag humidity();
  // 0x24 pressure, sub-type 0x21 with six coefficients (C1..C6 40127, 36924, 23317,
  // 23282, 33464, 28312), D1 9085466 and D2 8569150: 1000.09 mbar, 20.07 degrees.
  static ZemlSensorTag pressure();
  // 0x25 resistance, parameter A 1, raw 1234567: the value 1.234567.
  static ZemlSensorTag resistance();
  // 0x28 three axes, format 8, raws 03E8, 1418 and 3FFF: 1.0, -1.0 and -0.001.
  static ZemlSensorTag axes();

  // Sets the sensor identifier (24 bits) in the information record.
  void set_sensor_id(uint32_t id);

  Bytes info;         // the information record (15 bytes)
  Bytes data;         // the data record of a measurement
  Bytes calibration;  // pressure sensors: the calibration record (without length byte)
  uint8_t last_sub_command = 0;
  bool measured = false;
  uint32_t measurements = 0;  // measurement requests seen
};

}  // namespace zem::sim
