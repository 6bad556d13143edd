// SPDX-License-Identifier: Apache-2.0
// The transparent UHF dialogue's exports that do more than call one function.
#include <algorithm>

#include "core/driver.hpp"
#include "families/uhf/epc_custom.hpp"

namespace zem::exports {

// The target's length arrives as a 32-bit value; more than 255 is taken as 255.
uint32_t transparent_uhf_open(Driver& d, int32_t handle, uint32_t, uint32_t, uint32_t target_length,
                              const uint8_t* target, uint8_t* reply) {
  const auto length = static_cast<uint8_t>(std::min<uint32_t>(target_length, 255));
  return uhf::transparent_open(d, handle, uhf::Target{target, length}, reply);
}

uint32_t transparent_uhf_execute(Driver& d, int32_t handle, uint32_t, uint32_t, uint8_t mode, uint32_t reply_length,
                                 uint8_t bits_in_last, uint8_t count, const uint8_t* command, uint8_t append_handle,
                                 const uint8_t* transponder_handle, uint8_t* reply) {
  const uhf::TransparentCommand execute{.mode = mode,
                                        .reply_length = reply_length,
                                        .bits_in_last = bits_in_last,
                                        .count = count,
                                        .bytes = command,
                                        .append_handle = append_handle != 0,
                                        .transponder_handle = transponder_handle};
  return uhf::transparent_execute(d, handle, execute, reply);
}

}  // namespace zem::exports
