// SPDX-License-Identifier: Apache-2.0
// Search mode.
//
// In search mode the reader looks for transponders on its own and raises DSR when it
// has found one; the host polls the line (search_get_state) and ends the mode with
// search_off, which reports the transponder found and makes it the current one. The
// library keeps no state about the mode itself: the reader does.
//
// Results: 0 done, the reader's non-zero status byte, 63 (no handle, failed write,
// short or corrupt reply), 79 where a function says so.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::search {

// Bytes the identifier output of search_off needs (length byte and up to 253 bytes).
inline constexpr size_t kIdentifierSize = 254;

// Starts search mode (0xF1, interval byte, mask low, mask high). The mask is the given
// one when options bit 0 is set, else the system mask; the interval byte is the low 8
// bits of the search interval in ms. With the reader in search mode the result is 79
// when a notification argument is given (no notification exists here), else 0.
uint32_t search_on(Driver& d, int32_t handle, uint32_t options, uint32_t mask,
                   uint32_t notification);

// Ends search mode (0xF2) and collects what the reader found: *type_bits (the family
// bit of the transponder, 0 when nothing was found) and identifier (kIdentifierSize
// bytes, length-prefixed). The family bit sets the current transponder type as an
// identification does (for ISO 15693 from the UID, with the my-d memory-size word).
// Returns the reader's status (0 = found). A reply that carries fewer than the two
// type-bit bytes, or an ISO 15693 find with fewer than 8 UID bytes, gives 63 and leaves
// the current type unchanged. Null outputs are skipped.
uint32_t search_off(Driver& d, int32_t handle, uint32_t unused, uint32_t* type_bits,
                    uint8_t* identifier);

// The DSR line: 1 when it is off (nothing found yet), 0 when on, 79 when the port's
// modem lines cannot be read (a PC-Card port, a pseudo-terminal).
uint32_t search_get_state(Driver& d, int32_t handle);

// The search commands, each code beside its name.
const CommandTable& command_table();

}  // namespace zem::search
