// SPDX-License-Identifier: Apache-2.0
// The long-range reader's frequency synthesiser: the carrier is
//   step × (33 × A + 32 × B) kHz
// with A and B from 1 to 1024, B at most 3 × A, and a reference step of 125, 100, 50
// or 25 kHz. The reader also takes a channel index into its table of 50 channels,
// 902.7 MHz to 927.2 MHz in 500 kHz steps. Pure functions: no I/O.
#pragma once

#include <cstdint>
#include <optional>

namespace zem::uhf {

inline constexpr uint32_t kChannelCount = 50;
inline constexpr uint32_t kFirstChannelKhz = 902700;
inline constexpr uint32_t kChannelSpacingKhz = 500;
inline constexpr uint32_t kSynthMax = 1024;  // A and B never exceed this
// The reference steps by index; the reader is sent index + 4.
inline constexpr uint32_t kReferenceStepsKhz[4] = {125, 100, 50, 25};

struct SynthSetting {
  uint16_t a = 1;
  uint16_t b = kSynthMax;
  uint8_t step_index = 0;  // into kReferenceStepsKhz
  uint8_t channel = 0;     // into the channel table
};

// Frequency of channel i of the table, in kHz.
constexpr uint32_t channel_khz(uint32_t i) { return kFirstChannelKhz + kChannelSpacingKhz * i; }

// The largest channel index from 1 to 49 whose frequency lies strictly below khz, or 0.
uint8_t channel_below(uint32_t khz);

// Finds A, B and the step for a carrier of khz kHz. The steps are tried from the
// coarsest; for each, A climbs from 1 and B falls from 1024 until the carrier is hit
// with B <= 3 × A. 0 kHz gives A 1, B 1024, step index 0 at once. std::nullopt when
// no step has a solution.
std::optional<SynthSetting> synth_search(uint32_t khz);

}  // namespace zem::uhf
