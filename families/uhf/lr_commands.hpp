// SPDX-License-Identifier: Apache-2.0
// The long-range UHF reader's frame commands (intprotv4 whatever the protocol type):
// the settings (0x10), the EPC Gen 2 operations (0x30, a sub-command in the first data
// string), and 0xF0, which carries the signal strength and the frequency (told apart by
// their sub-commands).
#pragma once

#include <cstdint>

#include "core/command_names.hpp"

namespace zem::uhf {

#define LONG_RANGE_COMMANDS(X) \
  X(kCmdSettings, 0x10)        \
  X(kCmdEpc, 0x30)             \
  X(kCmdRssi, 0xF0)            \
  X(kCmdFrequency, 0xF0)
ZEM_COMMAND_TABLE_AS(kLongRangeCommandTable, kLongRangeCommandNames, LONG_RANGE_COMMANDS, "long-range reader",
                     kOn868MHz, CommandFrames::intprotv4)

// The table above, for the trace decoder.
const CommandTable& command_table();

}  // namespace zem::uhf
