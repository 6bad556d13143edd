// SPDX-License-Identifier: Apache-2.0
// Virtual-reader models of the zeml transponder and of the tarnv, qdx and tarnp sensor
// transponders.
#pragma once

#include <string>

#include "sim/reader.hpp"

namespace zem::sim {

// The zeml transponder: 4-byte blocks (block 1 holds the writable part of the code),
// an 8-byte read-only code, a 32 KiB EEPROM, a 3-byte configuration, protection with a
// 4-byte protect code, and an input and an output byte for each of its two ports.
class ZemlTag : public Transponder {
 public:
  explicit ZemlTag(Bytes ro_code = {0x4C, 0x30, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78},
                   size_t blocks = 32);
  std::string name() const override { return "zeml"; }

  Bytes ro_code;
  Bytes eeprom;  // 32 KiB, addressed by 16 or 24 bits (wrapping at its size)
  Bytes configuration = {0, 0, 0};
  uint8_t protection = 0;            // non-zero: EEPROM writes need the protect code first
  Bytes protect_code = {0, 0, 0, 0};
  bool code_accepted = false;        // the protect code was sent since the last change
  uint8_t inputs[2] = {0x5A, 0xA5};  // tarnw port, zeml port
  uint8_t outputs[2] = {0, 0};
};

// tarnv: a temperature reading of two bytes (0x0C80 is 25.0 degrees).
class TarnvSensor : public Transponder {
 public:
  TarnvSensor() : Transponder({0x54, 0x56, 0x00, 0x01}, 0, 4) {}
  std::string name() const override { return "tarnv"; }
  uint16_t raw = 0x0C80;
};

// qdx: one raw byte (the value is raw x 2000).
class QdxSensor : public Transponder {
 public:
  QdxSensor() : Transponder({0x51, 0x44, 0x00, 0x01}, 0, 4) {}
  std::string name() const override { return "qdx"; }
  uint8_t raw = 3;
};

// tarnp: a zeml-type transponder whose block 2 carries the marker 0x24 and the sensor
// kind, with raw pressure and temperature readings, status bytes and calibration data.
class TarnpSensor : public ZemlTag {
 public:
  explicit TarnpSensor(uint8_t kind = 1);
  std::string name() const override { return "tarnp"; }
  void set_kind(uint8_t kind);

  Bytes pressure = {0x5C, 0x00};     // 2 or 3 bytes
  Bytes temperature = {0x56, 0xD0};  // 2 or 3 bytes; 22224 is 29.7 degrees with C5 = C6 = 0
  Bytes status = {0x42};             // 1 or 2 bytes
  Bytes calibration = {0x80, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00};
};

}  // namespace zem::sim
