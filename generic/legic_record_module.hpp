// SPDX-License-Identifier: Apache-2.0
// The LEGIC record through the reader module (protocol type 4098): the identification
// with the LEGIC segment bit, then 8 bytes of segment 0 from address 0.
#pragma once

#include <cstdint>

#include "core/driver.hpp"

namespace zem::hf_band {

// record: 8 bytes. For its duration the call sets the system mask's segment bit, the
// transponder page 0 and (when it differs) the given handle as the driver's, and
// restores all three on every path. 0; 63 when the read delivered another count than
// 8; or the identification's or the read's result.
uint32_t legic_read_record(Driver& d, int32_t handle, uint8_t* record);

}  // namespace zem::hf_band
