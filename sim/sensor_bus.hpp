// SPDX-License-Identifier: Apache-2.0
// Virtual-reader models for the tarnq sensor, the zemp transponder, the I2C and SPI
// devices behind a zeml transponder, and a GPS receiver on the reader's line.
#pragma once

#include <string>
#include <vector>

#include "sim/reader.hpp"

namespace zem::sim {

// The tarnq sensor: one measurement answers status/value bytes, the raw pressure and
// temperature readings (most significant byte first) and the 8-byte calibration block.
class TarnqSensor : public Transponder {
 public:
  TarnqSensor() : Transponder({0xE0, 0x51, 0x00, 0x01}, 0, 4) {}
  std::string name() const override { return "tarnq"; }
  Bytes measurement() const;

  uint8_t status_nibble = 0x0A;
  uint16_t value12 = 0x234;
  uint16_t raw_pressure = 23552;
  uint16_t raw_temperature = 20288;
  Bytes calibration = {0x80, 0x00, 0x80, 0x01, 0x00, 0x0E, 0x00, 0x00};
  uint32_t measure_ms = 400;  // how long the reader takes to answer
};

// The zemp transponder: 4-byte blocks, lockable one by one.
class ZempTag : public Transponder {
 public:
  explicit ZempTag(Bytes id = {0x5A, 0x50, 0x00, 0x01}, size_t blocks = 16)
      : Transponder(std::move(id), blocks * 4, 4) {}
  std::string name() const override { return "zemp"; }
};

// A zeml transponder with an I2C memory device and an SPI device behind it. The I2C
// device answers a write [address, pointer, data...] by storing the data at the pointer
// and a read [address | 1, count] with count bytes from the pointer.
class ZemlBusTag : public Transponder {
 public:
  ZemlBusTag() : Transponder({0x4C, 0x42, 0x00, 0x01}, 0, 4), i2c_memory(256, 0), spi_data(512) {
    for (size_t i = 0; i < spi_data.size(); ++i) spi_data[i] = static_cast<uint8_t>(i * 7 + 1);
  }
  std::string name() const override { return "zeml-bus"; }
  uint8_t i2c_address = 0xA0;
  Bytes i2c_memory;
  uint8_t i2c_pointer = 0;
  Bytes spi_data;
};

// What the reader keeps of the I2C timing command.
struct BusTiming {
  uint8_t first = 0;
  uint8_t second = 0;
};

// NMEA 0183 sentences with their checksums ("$" body "*" hh CR LF).
std::string nmea(const std::string& body);
// A GPS receiver's burst: GGA, VTG and RMC sentences for a fixed position.
std::vector<std::string> gps_burst();
// Sends the burst on the reader's line, unasked, delay_ms from now, after some other
// traffic; the bytes of all sentences as one stream.
void stream_gps(Reader& reader, uint32_t delay_ms);

// A GPS receiver that sends its burst on its own every interval_ms (0: it is silent);
// on a pseudo-terminal the reader's idle work sends it.
struct GpsStream {
  uint32_t interval_ms = 0;
  uint64_t last_us = 0;
};

}  // namespace zem::sim
