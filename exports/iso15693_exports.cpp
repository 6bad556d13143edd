// SPDX-License-Identifier: Apache-2.0
// The ISO 15693 and my-d exports that do more than call one function.
#include "core/driver.hpp"
#include "core/results.hpp"
#include "families/hf/myd.hpp"

namespace zem::exports {

uint32_t set_myd_custom_mode(Driver& d, uint32_t mode) {
  hf::set_myd_custom_mode(d, mode);
  return kOk;
}

}  // namespace zem::exports
