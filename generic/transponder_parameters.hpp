// SPDX-License-Identifier: Apache-2.0
// The current transponder's type, memory size and family bit, as the host asks for
// them after an identification.
#pragma once

#include <cstdint>

#include "core/driver.hpp"

namespace zem::generic {

// The current transponder type with its memory size and family bit; reserved gets 0.
// Type 247 under protocol type 3: after 180 ms the transponder in the field is
// classified and its sub-type is reported (the stored type stays 247). Null outputs
// are skipped. Always 0.
uint32_t get_transponder_parameters(Driver& d, uint32_t* type, uint32_t* memory_size,
                                    uint32_t* family_bit, uint32_t* reserved);

}  // namespace zem::generic
