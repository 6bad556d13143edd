// SPDX-License-Identifier: Apache-2.0
#include "families/uhf/synth.hpp"

namespace zem::uhf {

uint8_t channel_below(uint32_t khz) {
  uint32_t i = kChannelCount - 1;
  while (i > 0 && channel_khz(i) >= khz) --i;
  return static_cast<uint8_t>(i);
}

std::optional<SynthSetting> synth_search(uint32_t khz) {
  if (khz == 0) return SynthSetting{};
  for (uint8_t s = 0; s < 4; ++s) {
    const uint64_t step = kReferenceStepsKhz[s];
    uint32_t a = 1;
    uint32_t b = kSynthMax;
    // Each turn moves A up or B down by one, so a step ends within 2048 turns.
    while (a <= kSynthMax && b > 0) {
      const uint64_t f = step * (33u * a + 32u * b);
      if (f == khz && b <= 3 * a) {
        return SynthSetting{.a = static_cast<uint16_t>(a),
                            .b = static_cast<uint16_t>(b),
                            .step_index = s,
                            .channel = channel_below(khz)};
      }
      if (f > khz) {
        --b;
      } else {
        ++a;  // below the target, or on it with B too large for this A
      }
    }
  }
  return std::nullopt;
}

}  // namespace zem::uhf
