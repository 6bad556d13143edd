// SPDX-License-Identifier: Apache-2.0
// Reader commands of the generic operations in the virtual reader: the reader's own
// temperature sensor (0xED) and the protocol-2 reader identification (0x99).
#pragma once

#include <cstdint>
#include <vector>

#include "sim/reader.hpp"

namespace zem::sim {

// The raw values the reader's sensor reports in its two ranges (800 is 37.1 degrees
// in the low range).
struct ReaderTemperatureState {
  uint16_t low_range = 800;
  uint16_t high_range = 300;
};

// A reader module whose selection (0x02 t 00 x 00) picks the first transponder of
// technology t of the last search, and whose envelope (0x08) carries ISO 15693 frames to the selected ISO
// 15693 transponder: the frame's CRC is checked and removed, the transponder's answer
// goes back with its CRC (an empty answer when the CRC is wrong or nobody answers).
// Every frame received is kept in *frames when given.
void install_module_iso15693(Reader& reader, std::vector<Bytes>* frames = nullptr);

}  // namespace zem::sim
