// SPDX-License-Identifier: Apache-2.0
// Byte ranges of the 13.56 MHz transponder identified last: the range is cut into the
// blocks of the current transponder type, the partial blocks at both ends are read
// and merged before writing, and each block goes through the family's own block
// command (one row per type in the block table).
//
// uid: the caller's identifier bytes (compared with a new identification, or used as
// the address of the ISO 15693 addressed commands when the host identified all
// transponders). Outputs: the count's low 8 bits and the count bytes.
#pragma once

#include <cstdint>

#include "core/driver.hpp"
#include "generic/band.hpp"

namespace zem::hf_memory {

// Block sizes of a transponder type: read, and write (0: the whole range in one write).
struct BlockSizes {
  uint32_t read = 4;
  uint32_t write = 4;
};
BlockSizes block_sizes(uint8_t type);

// 63 (no port), 17 (range), 8 (another transponder), 79 (protocol type without block
// access), or the first failing block's code.
uint32_t read_bytes(Driver& d, const uint8_t* uid, int32_t start, int32_t count, uint8_t* out,
                    const band::Deadline& deadline);
// lock non-zero: the written blocks are locked afterwards (not for types 65, 240, 241,
// 243 and 246).
uint32_t write_bytes(Driver& d, const uint8_t* uid, int32_t start, int32_t count,
                     const uint8_t* data, uint8_t lock, const band::Deadline& deadline);

}  // namespace zem::hf_memory
