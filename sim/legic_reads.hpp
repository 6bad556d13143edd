// SPDX-License-Identifier: Apache-2.0
// LEGIC transponders as the reader reads them itself: a 4-byte UID and a byte-
// addressed memory, reached with the classic commands 0x71 (UID) and 0x77 (8 bytes
// at an address, low byte first).
//
// 0x71 answers 01 00 06, the 4 UID bytes, a byte 00 and the memory kind; 0x77 answers
// 01 00 08 and the 8 bytes. Statuses: 0x01 no LEGIC transponder, 0x02 a request of
// the wrong size, 0x03 an address whose 8 bytes leave the memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/reader.hpp"

namespace zem::sim {

inline constexpr uint8_t kLegicReaderNone = 0x01;
inline constexpr uint8_t kLegicReaderBadRequest = 0x02;
inline constexpr uint8_t kLegicReaderOutOfRange = 0x03;

class LegicMemoryTag : public Transponder {
 public:
  // uid: 4 bytes; memory: 256 bytes unless told otherwise.
  explicit LegicMemoryTag(Bytes uid, size_t memory_size = 256, uint8_t kind = 0x01);
  std::string name() const override { return "legic"; }
  // Lays out an application segment: the marker 0x11 at 12, the mask at 4, the
  // masked length (data + 5) at 22 and the data, each byte XOR mask, from 27.
  void set_segment(uint8_t mask, const Bytes& data);
  uint8_t kind;
};

}  // namespace zem::sim
