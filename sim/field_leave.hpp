// SPDX-License-Identifier: Apache-2.0
// Transponders that leave the field on their own: `--leave-after-ms N` (zemsim and
// `zemctl --simulate --sim-option`) empties the field about N ms after the reader
// answered its first request, so that a watching host sees them depart.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace zem::sim {

struct FieldLeave {
  uint32_t after_ms = 0;   // 0: the transponders stay
  std::optional<std::chrono::steady_clock::time_point> start;  // the first request answered
  bool done = false;
};

}  // namespace zem::sim
