// SPDX-License-Identifier: Apache-2.0
// The long-range reader's clock exports: seven bytes, each in an argument of its own.
#include "core/driver.hpp"
#include "core/results.hpp"
#include "families/uhf/lr_settings.hpp"

namespace zem::exports {

uint32_t get_date_time(Driver& d, int32_t handle, uint32_t, uint32_t, uint8_t* t1, uint8_t* t2, uint8_t* t3,
                       uint8_t* t4, uint8_t* t5, uint8_t* t6, uint8_t* t7, int32_t* offset_minutes) {
  uhf::DateTime value;
  const uint32_t result = uhf::get_date_time(d, handle, &value, offset_minutes);
  if (result != kOk) return result;
  uint8_t* outs[7] = {t1, t2, t3, t4, t5, t6, t7};
  for (int i = 0; i < 7; ++i) {
    if (outs[i] != nullptr) *outs[i] = value.bytes[i];
  }
  return result;
}

uint32_t set_date_time(Driver& d, int32_t handle, uint32_t, uint32_t, uint8_t t1, uint8_t t2, uint8_t t3,
                       uint8_t t4, uint8_t t5, uint8_t t6, uint8_t t7, int32_t offset_minutes) {
  const uhf::DateTime value{{t1, t2, t3, t4, t5, t6, t7}};
  return uhf::set_date_time(d, handle, value, offset_minutes);
}

}  // namespace zem::exports
