// SPDX-License-Identifier: Apache-2.0
// The zema data logger's exports that do more than call one function: outputs
// gathered into arrays for the family, and the generic operations the UHF path uses.
#include "core/driver.hpp"
#include "core/results.hpp"
#include "families/zema/zema.hpp"
#include "generic/operations.hpp"

namespace zem::exports {
namespace {

using zema::Address;

// The band-independent operations that the UHF readers use: the inventory of every
// transponder, one identification and the byte read of the generic exports.
uint32_t identify_all(Driver& d, uint8_t* count, uint8_t* identifiers, size_t capacity) {
  if (capacity < generic::kIdentifiersSize) return kFailure;
  uint8_t types[generic::kTypesSize] = {};
  return generic::identify_all2(d, count, identifiers, types, 0, 0);
}

const zema::GenericAccess& generic_access() {
  static constexpr zema::GenericAccess kAccess{identify_all, generic::identify, generic::read_bytes};
  return kAccess;
}

}  // namespace

uint32_t zema_get_log_state(Driver& d, int32_t handle, const uint8_t* identifier, uint8_t flags, uint32_t* s0,
                            uint32_t* s1, uint32_t* s2, uint32_t* s3, uint32_t* s4, uint32_t* s5, uint32_t* s6,
                            uint32_t* s7, uint32_t* s8, uint8_t* raw) {
  uint32_t* const state[9] = {s0, s1, s2, s3, s4, s5, s6, s7, s8};
  return zema::get_log_state(d, handle, Address{identifier, flags}, generic_access(), state, raw);
}

uint32_t zema_get_start_time(Driver& d, uint32_t* raw_start, uint32_t* year, uint32_t* month, uint32_t* day,
                             uint32_t* hour, uint32_t* minute, uint32_t* second, const uint8_t* readout) {
  uint32_t* const out[7] = {raw_start, year, month, day, hour, minute, second};
  return zema::get_start_time(d, out, readout);
}

uint32_t zema_get_log_limits(Driver& d, double* limit1, double* limit2, double* limit3, double* limit4,
                             const uint8_t* readout) {
  double* const out[4] = {limit1, limit2, limit3, limit4};
  return zema::get_log_limits(d, out, readout);
}

uint32_t zema_get_log_mode(Driver& d, uint32_t* m0, uint32_t* m1, uint32_t* m2, uint32_t* m3, uint32_t* m4,
                           uint32_t* m5, uint32_t* m6, const uint8_t* readout) {
  uint32_t* const out[7] = {m0, m1, m2, m3, m4, m5, m6};
  return zema::get_log_mode(d, out, readout);
}

uint32_t zema_get_delay_time(Driver& d, uint32_t* d0, uint32_t* d1, uint32_t* d2, uint32_t* d3,
                             const uint8_t* readout) {
  uint32_t* const out[4] = {d0, d1, d2, d3};
  return zema::get_delay_time(d, out, readout);
}

uint32_t zema_get_temperature_log(Driver& d, int32_t handle, const uint8_t* identifier, uint8_t flags,
                                  uint32_t start, uint8_t count, uint8_t battery_range, uint32_t offset,
                                  uint32_t battery_mode, uint32_t absolute_a, uint32_t absolute_b, uint32_t range,
                                  uint32_t* extra, double* battery, double* temperature, uint8_t* raw) {
  const zema::LogRequest request{start, count, battery_range, offset, battery_mode, absolute_a, absolute_b, range};
  return zema::get_temperature_log(d, handle, Address{identifier, flags}, generic_access(), request,
                                   zema::LogOut{extra, battery, temperature, raw});
}

}  // namespace zem::exports
