// SPDX-License-Identifier: Apache-2.0
// The virtual reader's own settings: its configuration EEPROM (256 bytes; address 30
// holds the operation mode), LED, RF settings, test signal, sleep, service and 125 kHz
// modes and the automatic field-off value, as its commands 0xF0..0xFB and 0x7B leave
// them. Tests read and preset them through reader.state<ReaderControlState>().
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "sim/reader.hpp"

namespace zem::sim {

// Statuses of the reader's own commands.
inline constexpr uint8_t kControlBadRequest = 0x02;  // the request's data have the wrong size

// Operation modes (EEPROM address 30), taken over when the reader restarts (0xF3 01).
inline constexpr uint8_t kOperationModeAddress = 30;
inline constexpr uint8_t kModeOnRequest = 0;  // answers requests only
// Reports on its own: right after the restart the reader sends the identifier of the
// first transponder in its field unasked (status 0, the identifier as data), and it
// does so again whenever it restarts in this mode.
inline constexpr uint8_t kModeReportUnasked = 1;
inline constexpr uint32_t kUnaskedReportDelayMs = 20;

struct ReaderControlState {
  std::array<uint8_t, 256> eeprom{};
  uint8_t active_mode = kModeOnRequest;  // the operation mode since the last restart
  uint32_t restarts = 0;
  bool led = false;
  std::array<uint8_t, 4> rf_settings{};
  std::optional<uint8_t> test_signal;   // the last test value asked for
  bool asleep = false;
  std::optional<uint8_t> sleep_value;   // the value of the last sleep request that had one
  bool service = false;
  uint8_t mode_125 = 0;
  uint8_t auto_off = 0;
};

}  // namespace zem::sim
