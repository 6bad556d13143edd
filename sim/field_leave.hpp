// Transponders that leave the field on their own: `--leave-after-ms N` (zemsim and
// `zemctl --simulate --sim-option`) empties the field about N ms after the reader
// answered its first request, so that a watching host sees them depart.
#pragma once

#include <cstdint>

namespace zem::sim {

struct FieldLeave {
  uint32_t after_ms = 0;   // 0: the transponders stay
  uint64_t start_us = 0;   // when the first request had been answered; 0: none yet
  bool done = false;
};

}  // namespace zem::sim
