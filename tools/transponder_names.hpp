// SPDX-License-Identifier: Apache-2.0
// Names of the library's transponder type codes, as zemctl shows them.
#pragma once

#include <cstdint>

namespace zemctl {

// The ISO 14443A type codes (176..201, 247); "unknown" for others.
const char* iso14443a_type_name(uint32_t type);

// The name of a type code that an identification or inventory of the band reports
// ("ISO 15693 NXP", "EPC Gen 2", "Unique"); "unknown" for others.
const char* type_name(uint32_t type, int32_t band);

}  // namespace zemctl
