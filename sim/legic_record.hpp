// SPDX-License-Identifier: Apache-2.0
// LEGIC application records in the virtual reader's models.
//
// On a medium that the reader reads itself (LegicMemoryTag, commands 0x71 and 0x77):
// the mask byte at address 4, the marker 60 EA 9F FF at 5 to 8, and the 8 record
// bytes from address 27, each XOR the mask (the first 8 bytes of an application
// segment, when the medium has one). Behind the reader module (LegicTag): the first 8
// bytes of segment 0, as they are.
#pragma once

#include "sim/legic_module.hpp"
#include "sim/legic_reads.hpp"

namespace zem::sim {

void set_legic_record(LegicMemoryTag& tag, uint8_t mask, const Bytes& record);
// Only the marker: the first 8 bytes of the medium's segment become its record.
void mark_legic_record(LegicMemoryTag& tag);
void set_legic_record(LegicTag& tag, const Bytes& record);

}  // namespace zem::sim
