// SPDX-License-Identifier: Apache-2.0
// Exports of the variosens data-logging labels: thin wrappers on the process default
// driver.
#include "exports/guard.hpp"
#include "families/sensors/variosens.hpp"

using zem::default_driver;
using zem::guarded;
using zem::kFailure;
namespace vs = zem::variosens;

// Every wrapper: the family function on the process default driver, exceptions kept inside.
#define ZEM_WRAP(call) return guarded(kFailure, [&] { return call; })

extern "C" {

ZEM_API uint32_t c_variosens_init(int32_t handle, const uint8_t* uid, uint8_t flags,
                                  uint8_t value) {
  ZEM_WRAP(vs::init(default_driver(), handle, uid, flags, value));
}

ZEM_API uint32_t c_variosens_set_log_mode(int32_t handle, const uint8_t* uid, uint8_t flags,
                                          uint8_t mode, uint8_t flag_a, uint8_t parameter,
                                          uint8_t flag_b, const double* limit1,
                                          const double* limit2, const double* t1,
                                          const double* t2, uint32_t c1, uint32_t c2) {
  ZEM_WRAP(vs::set_log_mode(default_driver(), handle, uid, flags, mode, flag_a, parameter, flag_b,
                            limit1, limit2, t1, t2, c1, c2));
}

ZEM_API uint32_t c_variosens_set_log_timer(int32_t handle, const uint8_t* uid, uint8_t flags,
                                           uint32_t field_a, uint32_t field_b) {
  ZEM_WRAP(vs::set_log_timer(default_driver(), handle, uid, flags, field_a, field_b));
}

ZEM_API uint32_t c_variosens_set_custom(int32_t handle, const uint8_t* uid, uint8_t flags,
                                        uint8_t value, uint16_t word) {
  ZEM_WRAP(vs::set_custom(default_driver(), handle, uid, flags, value, word));
}

ZEM_API uint32_t c_variosens_start_log(void) { return zem::kOk; }

ZEM_API uint32_t c_variosens_get_log_state(int32_t handle, const uint8_t* uid, uint8_t flags,
                                           uint8_t* state) {
  ZEM_WRAP(vs::get_log_state(default_driver(), handle, uid, flags, state));
}

ZEM_API uint32_t c_variosens_get_calibration_data(double* t1, double* t2, uint32_t* c1,
                                                  uint32_t* c2) {
  return guarded(kFailure, [&] {
    vs::kept_calibration(default_driver(), t1, t2, c1, c2);
    return zem::kOk;
  });
}

ZEM_API uint32_t c_variosens_get_log_timer(uint32_t* start_time, uint32_t* field_a,
                                           uint32_t* field_b) {
  return guarded(kFailure, [&] {
    vs::kept_log_timer(default_driver(), start_time, field_a, field_b);
    return zem::kOk;
  });
}

ZEM_API uint32_t c_variosens_get_log_mode(uint8_t* mode, uint8_t* flag_a, uint8_t* parameter,
                                          uint8_t* flag_b, double* limit1, double* limit2,
                                          const double* t1, const double* t2, uint32_t c1,
                                          uint32_t c2) {
  ZEM_WRAP(vs::kept_log_mode(default_driver(), mode, flag_a, parameter, flag_b, limit1, limit2,
                             t1, t2, c1, c2));
}

ZEM_API uint32_t c_variosens_get_log_counter(uint8_t* counter_byte, uint8_t* field,
                                             uint8_t* flag1, uint8_t* flag2, uint32_t* value) {
  return guarded(kFailure, [&] {
    vs::kept_log_counter(default_driver(), counter_byte, field, flag1, flag2, value);
    return zem::kOk;
  });
}

ZEM_API uint32_t c_variosens_set_passive(int32_t handle, const uint8_t* uid, uint8_t flags) {
  ZEM_WRAP(vs::set_passive(default_driver(), handle, uid, flags));
}

ZEM_API uint32_t c_variosens_countervalue_to_temp(double* temperature, uint32_t counter,
                                                  const double* t1, const double* t2,
                                                  uint32_t c1, uint32_t c2) {
  ZEM_WRAP(vs::countervalue_to_temp(temperature, counter, t1, t2, c1, c2));
}

ZEM_API uint32_t c_variosens_get_state(int32_t handle, const uint8_t* uid, uint8_t flags,
                                       uint8_t* first, uint32_t /*reserved1*/,
                                       uint32_t /*reserved2*/, uint32_t /*reserved3*/,
                                       uint8_t* second, uint8_t* reply) {
  ZEM_WRAP(vs::get_state(default_driver(), handle, uid, flags, first, second, reply));
}

ZEM_API uint32_t c_variosens_read_multiple_blocks(int32_t handle, const uint8_t* uid,
                                                  uint8_t flags, uint8_t first_block,
                                                  uint8_t count_value, uint8_t* reply) {
  ZEM_WRAP(vs::read_multiple_blocks(default_driver(), handle, uid, flags, first_block,
                                    count_value, reply));
}

ZEM_API uint32_t c_variosens_get_start_time(uint32_t /*reserved1*/, uint32_t /*reserved2*/,
                                            uint32_t /*reserved3*/, uint32_t /*reserved4*/,
                                            uint32_t /*reserved5*/, uint32_t /*reserved6*/,
                                            uint32_t* start_time) {
  return guarded(kFailure, [&] {
    if (start_time != nullptr) *start_time = vs::kept_start_time(default_driver());
    return zem::kOk;
  });
}

ZEM_API uint32_t c_variosens_write_single_block(int32_t handle, const uint8_t* uid,
                                                uint8_t flags, uint8_t block,
                                                const uint8_t* data) {
  ZEM_WRAP(vs::write_single_block(default_driver(), handle, uid, flags, block, data));
}

ZEM_API uint32_t c_variosens_get_timer_state(int32_t handle, const uint8_t* uid, uint8_t flags,
                                             uint32_t* value, uint8_t* field, uint8_t* flag,
                                             uint8_t* reply) {
  ZEM_WRAP(vs::get_timer_state(default_driver(), handle, uid, flags, value, field, flag, reply));
}

}  // extern "C"
