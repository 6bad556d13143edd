// SPDX-License-Identifier: Apache-2.0
// Names of the library's transponder type codes (the library's own table,
// zem_transponder_type_name).
#include "tools/transponder_names.hpp"

#include "zemdrv.h"

namespace zemctl {

const char* iso14443a_type_name(uint32_t type) {
  if ((type >= 176 && type <= 201) || type == 247) return zem_transponder_type_name(type, 1356);
  return "unknown";
}

const char* type_name(uint32_t type, int32_t band) { return zem_transponder_type_name(type, band); }

}  // namespace zemctl
