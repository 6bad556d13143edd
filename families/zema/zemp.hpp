// SPDX-License-Identifier: Apache-2.0
// The zemp transponder: 4-byte blocks, read in runs of one to four, written and
// locked one at a time. Block numbers travel as their low byte.
#pragma once

#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::zemp {

// out: length byte and 4 bytes per block (17 bytes for four blocks).
uint32_t read_block(Driver& d, int32_t handle, int32_t first, int32_t last, uint8_t* out);
uint32_t write_block(Driver& d, int32_t handle, uint32_t block, const uint8_t* data);
uint32_t lock_block(Driver& d, int32_t handle, uint32_t block);

// The zemp commands, each code beside its name.
const CommandTable& command_table();

}  // namespace zem::zemp
