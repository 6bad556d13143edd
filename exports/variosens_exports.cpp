// SPDX-License-Identifier: Apache-2.0
// The variosens exports that give back what the library kept of the last log run: the
// kept values to the caller's outputs, and 0.
#include "core/driver.hpp"
#include "core/results.hpp"
#include "families/sensors/variosens.hpp"

namespace zem::exports {

// The label starts logging with c_variosens_init; this call only answers 0.
uint32_t variosens_start_log() { return kOk; }

uint32_t variosens_get_calibration_data(Driver& d, double* t1, double* t2, uint32_t* c1, uint32_t* c2) {
  variosens::kept_calibration(d, t1, t2, c1, c2);
  return kOk;
}

uint32_t variosens_get_log_timer(Driver& d, uint32_t* start_time, uint32_t* field_a, uint32_t* field_b) {
  variosens::kept_log_timer(d, start_time, field_a, field_b);
  return kOk;
}

uint32_t variosens_get_log_counter(Driver& d, uint8_t* counter_byte, uint8_t* field, uint8_t* flag1, uint8_t* flag2,
                                   uint32_t* value) {
  variosens::kept_log_counter(d, counter_byte, field, flag1, flag2, value);
  return kOk;
}

uint32_t variosens_get_start_time(Driver& d, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                  uint32_t* start_time) {
  if (start_time != nullptr) *start_time = variosens::kept_start_time(d);
  return kOk;
}

}  // namespace zem::exports
