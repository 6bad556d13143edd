// SPDX-License-Identifier: Apache-2.0
// Exports of the EPC custom and transparent dialogues, the signal strength and the
// UHF sensor temperature.
#include <algorithm>

#include "exports/guard.hpp"
#include "families/uhf/epc_custom.hpp"
#include "families/uhf/uhf_temperature.hpp"

using zem::default_driver;
using zem::guarded;
using zem::kFailure;
using zem::uhf::Target;

extern "C" {

ZEM_API uint32_t epc_c_direct_custom_command(int32_t handle, uint32_t, uint32_t,
                                             const uint8_t* target, uint8_t target_length,
                                             uint8_t step, const uint8_t* custom_data,
                                             uint8_t* reply) {
  return guarded(kFailure, [&] {
    return zem::uhf::direct_custom_command(default_driver(), handle, Target{target, target_length},
                                           step, custom_data, reply);
  });
}

ZEM_API uint32_t epc_c_custom(int32_t handle, uint32_t, uint32_t, const uint8_t* target,
                              uint8_t target_length, const uint8_t* command, uint8_t* reply) {
  return guarded(kFailure, [&] {
    return zem::uhf::custom(default_driver(), handle, Target{target, target_length}, command, reply);
  });
}

ZEM_API uint32_t c_transparent_UHF_open(int32_t handle, uint32_t, uint32_t, uint32_t target_length,
                                        const uint8_t* target, uint8_t* reply) {
  return guarded(kFailure, [&] {
    const auto length = static_cast<uint8_t>(std::min<uint32_t>(target_length, 255));
    return zem::uhf::transparent_open(default_driver(), handle, Target{target, length}, reply);
  });
}

ZEM_API uint32_t c_transparent_UHF_close(int32_t handle, uint32_t, uint32_t) {
  return guarded(kFailure, [&] { return zem::uhf::transparent_close(default_driver(), handle); });
}

ZEM_API uint32_t c_transparent_UHF_execute(int32_t handle, uint32_t, uint32_t, uint8_t mode,
                                           uint32_t reply_length, uint8_t bits_in_last,
                                           uint8_t count, const uint8_t* command,
                                           uint8_t append_handle,
                                           const uint8_t* transponder_handle, uint8_t* reply) {
  return guarded(kFailure, [&] {
    const zem::uhf::TransparentCommand execute{.mode = mode,
                                               .reply_length = reply_length,
                                               .bits_in_last = bits_in_last,
                                               .count = count,
                                               .bytes = command,
                                               .append_handle = append_handle != 0,
                                               .transponder_handle = transponder_handle};
    return zem::uhf::transparent_execute(default_driver(), handle, execute, reply);
  });
}

ZEM_API uint32_t epc_c_custom_ext(int32_t handle, uint32_t, uint32_t, const uint8_t* target,
                                  uint8_t target_length, uint8_t count, const uint8_t* command,
                                  uint8_t bits_in_last, uint32_t reply_length, uint8_t mode_flag,
                                  uint8_t* reply) {
  return guarded(kFailure, [&] {
    return zem::uhf::custom_ext(default_driver(), handle, Target{target, target_length}, count,
                                command, bits_in_last, reply_length, mode_flag, reply);
  });
}

ZEM_API uint32_t c_get_last_RSSI(int32_t handle, uint8_t* rssi) {
  return guarded(kFailure, [&] { return zem::uhf::get_last_rssi(default_driver(), handle, rssi); });
}

ZEM_API uint32_t c_get_temperature_intprotv4(int32_t handle, uint32_t, uint32_t, uint8_t mode,
                                             uint8_t parameter, const uint8_t* target,
                                             uint8_t target_length, double* temperature,
                                             uint8_t* reply) {
  return guarded(kFailure, [&] {
    return zem::uhf::get_temperature_intprotv4(default_driver(), handle, mode, parameter,
                                               Target{target, target_length}, temperature, reply);
  });
}

}  // extern "C"
