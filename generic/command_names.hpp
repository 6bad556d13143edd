// SPDX-License-Identifier: Apache-2.0
// The library's command tables together: the names the trace decoder gives the command
// codes of the frames it sees.
#pragma once

#include <cstdint>

#include "core/command_names.hpp"

namespace zem::command_names {

struct Found {
  const char* family = "";
  const char* name = "";
};

// The index-th command (from 0) with this code among the tables of the families that
// send on the band (125, 1356, 868; any other value: every band) in frames of the kind
// (a protocol type: 2 and 3 are classic frames, which carry the classic commands and
// those of the protocol type in use; 4, 4098, 4100 carry the latter; 0: any frame).
// nullptr past the last. The order is the tables' order, and each table's own.
const Found* find(uint32_t code, int32_t band, int32_t kind, uint32_t index, Found* out);

}  // namespace zem::command_names
