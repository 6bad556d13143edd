// SPDX-License-Identifier: Apache-2.0
// The virtual zemlog logging device: a data logger on the serial line with a clock, a
// 32 KiB EEPROM holding its datasets and their counter block, and state readings. It
// answers its own commands 0xE0..0xE5; the reader commands it also knows (EEPROM bytes,
// identification) are the virtual reader's. A reader identification whose data byte
// 6 is not 0 marks the device (Identity::reader_id).
//
// Counter block: P1 (bytes 0-2) and P2 (bytes 3-5), 3 bytes each, high byte first;
// P2 is where the next record goes, P1 how far the records reach. When the memory is
// full the device starts again at the first record and sets the rollover flag (byte 6
// of the block; layout 32 has none). Each record holds its time stamp in bytes 8..13
// (BCD, year - 2000 first) and the logged values in the other bytes.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "sim/reader.hpp"

namespace zem::sim {

inline constexpr uint8_t kZemlogBadRequest = 0x02;
inline constexpr uint8_t kZemlogOutOfRange = 0x11;

struct ZemlogDevice {
  bool present = false;  // without a device its commands go unanswered
  uint8_t layout = 0x21;
  Bytes eeprom = Bytes(32 * 1024, 0xFF);
  std::array<uint8_t, 6> clock = {0x26, 0x12, 0x24, 0x12, 0x00, 0x00};  // BCD
  // The 4 state bytes answered for each parameter of 0xE5 (others: default_state).
  std::map<uint8_t, std::array<uint8_t, 4>> state;
  std::array<uint8_t, 4> default_state = {0x80, 0x80, 0x40, 0x0A};

  // Where the layout keeps its counter block, its first record and its record size.
  uint32_t counter_address() const;
  uint32_t first_record() const;
  uint32_t record_size() const;
  uint32_t p1() const;
  uint32_t p2() const;
  // Empties the log: both pointers at the first record, the rollover flag cleared.
  void reset(uint8_t layout_code);
  // Logs one record: `values` fill the bytes other than the time stamp (missing ones
  // are 0), `stamp` its six BCD bytes.
  void log(const Bytes& values, const std::array<uint8_t, 6>& stamp);
};

// The 7-bit BCD code of 0..79, as the device writes its time stamps.
uint8_t zemlog_bcd(uint32_t value);

}  // namespace zem::sim
