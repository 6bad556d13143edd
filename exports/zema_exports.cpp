// SPDX-License-Identifier: Apache-2.0
// Exports of the zema data logger: thin wrappers on the process default driver.
#include "exports/guard.hpp"
#include "families/zema/zema.hpp"
#include "generic/operations.hpp"

using zem::default_driver;
using zem::guarded;
using zem::kFailure;
using zem::zema::Address;

namespace {

// The band-independent operations that the UHF readers use: the inventory of every
// transponder, one identification and the byte read of the generic exports.
uint32_t identify_all(zem::Driver& d, uint8_t* count, uint8_t* identifiers, size_t capacity) {
  if (capacity < zem::generic::kIdentifiersSize) return kFailure;
  uint8_t types[zem::generic::kTypesSize] = {};
  return zem::generic::identify_all2(d, count, identifiers, types, 0, 0);
}

const zem::zema::GenericAccess& generic_access() {
  static constexpr zem::zema::GenericAccess kAccess{identify_all, zem::generic::identify,
                                                    zem::generic::read_bytes};
  return kAccess;
}

}  // namespace

extern "C" {

ZEM_API uint32_t c_zema_init(int32_t handle, const uint8_t* identifier, uint8_t flags, uint32_t d0,
                             uint32_t d1, uint32_t d3) {
  return guarded(kFailure, [&] {
    return zem::zema::init(default_driver(), handle, Address{identifier, flags}, d0, d1, d3);
  });
}

ZEM_API uint32_t c_zema_set_log_mode(int32_t handle, const uint8_t* identifier, uint8_t flags,
                                     const double* limit4, uint32_t m0, uint32_t m1, uint32_t m2,
                                     uint32_t m3, uint32_t m4, uint32_t m5, uint32_t m6) {
  return guarded(kFailure, [&] {
    return zem::zema::set_log_mode(default_driver(), handle, Address{identifier, flags}, limit4,
                                   zem::zema::LogMode{{m0, m1, m2, m3, m4, m5, m6}});
  });
}

ZEM_API uint32_t c_zema_set_log_limits(int32_t handle, const uint8_t* identifier, uint8_t flags,
                                       const double* limit1, const double* limit2,
                                       const double* limit3, uint32_t limit_l) {
  return guarded(kFailure, [&] {
    return zem::zema::set_log_limits(default_driver(), handle, Address{identifier, flags}, limit1,
                                     limit2, limit3, limit_l);
  });
}

ZEM_API uint32_t c_zema_set_passive(int32_t handle, const uint8_t* identifier, uint8_t flags) {
  return guarded(kFailure, [&] {
    return zem::zema::set_passive(default_driver(), handle, Address{identifier, flags});
  });
}

ZEM_API uint32_t c_zema_start_log(int32_t handle, const uint8_t* identifier, uint8_t flags,
                                  const uint32_t* raw_start, uint32_t year, uint32_t month,
                                  uint32_t day, uint32_t hour, uint32_t minute, uint32_t second) {
  return guarded(kFailure, [&] {
    return zem::zema::start_log(default_driver(), handle, Address{identifier, flags}, raw_start,
                                zem::zema::StartTime{year, month, day, hour, minute, second});
  });
}

ZEM_API uint32_t c_zema_verify_password(int32_t handle, const uint8_t* identifier, uint8_t flags,
                                        uint32_t selector) {
  return guarded(kFailure, [&] {
    return zem::zema::verify_password(default_driver(), handle, Address{identifier, flags},
                                      selector);
  });
}

ZEM_API uint32_t c_zema_set_password(int32_t handle, const uint8_t* identifier, uint8_t flags,
                                     uint32_t selector, const uint8_t* password) {
  return guarded(kFailure, [&] {
    return zem::zema::set_password(default_driver(), handle, Address{identifier, flags}, selector,
                                   password);
  });
}

ZEM_API uint32_t c_zema_get_battery_level(int32_t handle, const uint8_t* identifier,
                                          uint8_t flags, uint32_t range, double* voltage) {
  return guarded(kFailure, [&] {
    return zem::zema::get_battery_level(default_driver(), handle, Address{identifier, flags},
                                        range, voltage);
  });
}

ZEM_API uint32_t c_zema_get_log_state(int32_t handle, const uint8_t* identifier, uint8_t flags,
                                      uint32_t* s0, uint32_t* s1, uint32_t* s2, uint32_t* s3,
                                      uint32_t* s4, uint32_t* s5, uint32_t* s6, uint32_t* s7,
                                      uint32_t* s8, uint8_t* raw) {
  return guarded(kFailure, [&] {
    uint32_t* const state[9] = {s0, s1, s2, s3, s4, s5, s6, s7, s8};
    return zem::zema::get_log_state(default_driver(), handle, Address{identifier, flags},
                                    generic_access(), state, raw);
  });
}

ZEM_API uint32_t c_zema_get_measurement_setup(int32_t handle, const uint8_t* identifier,
                                              uint8_t flags, uint8_t* raw) {
  return guarded(kFailure, [&] {
    return zem::zema::get_measurement_setup(default_driver(), handle, Address{identifier, flags},
                                            raw);
  });
}

ZEM_API uint32_t c_zema_get_start_time(uint32_t* raw_start, uint32_t* year, uint32_t* month,
                                       uint32_t* day, uint32_t* hour, uint32_t* minute,
                                       uint32_t* second, const uint8_t* readout) {
  return guarded(kFailure, [&] {
    uint32_t* const out[7] = {raw_start, year, month, day, hour, minute, second};
    return zem::zema::get_start_time(default_driver(), out, readout);
  });
}

ZEM_API uint32_t c_zema_get_log_limits(double* limit1, double* limit2, double* limit3,
                                       double* limit4, const uint8_t* readout) {
  return guarded(kFailure, [&] {
    double* const out[4] = {limit1, limit2, limit3, limit4};
    return zem::zema::get_log_limits(default_driver(), out, readout);
  });
}

ZEM_API uint32_t c_zema_get_log_mode(uint32_t* m0, uint32_t* m1, uint32_t* m2, uint32_t* m3,
                                     uint32_t* m4, uint32_t* m5, uint32_t* m6,
                                     const uint8_t* readout) {
  return guarded(kFailure, [&] {
    uint32_t* const out[7] = {m0, m1, m2, m3, m4, m5, m6};
    return zem::zema::get_log_mode(default_driver(), out, readout);
  });
}

ZEM_API uint32_t c_zema_get_delay_time(uint32_t* d0, uint32_t* d1, uint32_t* d2, uint32_t* d3,
                                       const uint8_t* readout) {
  return guarded(kFailure, [&] {
    uint32_t* const out[4] = {d0, d1, d2, d3};
    return zem::zema::get_delay_time(default_driver(), out, readout);
  });
}

ZEM_API uint32_t c_zema_get_temperature_log(int32_t handle, const uint8_t* identifier,
                                            uint8_t flags, uint32_t start, uint8_t count,
                                            uint8_t battery_range, uint32_t offset,
                                            uint32_t battery_mode, uint32_t absolute_a,
                                            uint32_t absolute_b, uint32_t range, uint32_t* extra,
                                            double* battery, double* temperature, uint8_t* raw) {
  return guarded(kFailure, [&] {
    const zem::zema::LogRequest request{start,        count,      battery_range, offset,
                                        battery_mode, absolute_a, absolute_b,    range};
    return zem::zema::get_temperature_log(default_driver(), handle, Address{identifier, flags},
                                          generic_access(), request,
                                          zem::zema::LogOut{extra, battery, temperature, raw});
  });
}

ZEM_API uint32_t c_zema_get_internal_calibration(int32_t handle, const uint8_t* identifier,
                                                 uint8_t flags, uint8_t* reply) {
  return guarded(kFailure, [&] {
    return zem::zema::get_internal_calibration(default_driver(), handle,
                                               Address{identifier, flags}, reply);
  });
}

ZEM_API uint32_t c_zema_set_internal_calibration(int32_t handle, const uint8_t* identifier,
                                                 uint8_t flags, const uint8_t* calibration) {
  return guarded(kFailure, [&] {
    return zem::zema::set_internal_calibration(default_driver(), handle,
                                               Address{identifier, flags}, calibration);
  });
}

ZEM_API uint32_t c_zema_get_temperature(int32_t handle, const uint8_t* identifier, uint8_t flags,
                                        uint32_t options, uint8_t* raw, double* temperature) {
  return guarded(kFailure, [&] {
    return zem::zema::get_temperature(default_driver(), handle, Address{identifier, flags},
                                      options, raw, temperature);
  });
}

}  // extern "C"
