// Reader commands of the generic operations in the virtual reader: the reader's own
// temperature sensor (0xED) and the protocol-2 reader identification (0x99).
#pragma once

#include <cstdint>

#include "sim/reader.hpp"

namespace zem::sim {

// The raw values the reader's sensor reports in its two ranges (800 is 37.1 degrees
// in the low range).
struct ReaderTemperatureState {
  uint16_t low_range = 800;
  uint16_t high_range = 300;
};

}  // namespace zem::sim
