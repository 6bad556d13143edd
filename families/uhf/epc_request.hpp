// SPDX-License-Identifier: Apache-2.0
// What every request of the long-range reader's command 0x30 is made of: the
// sub-command string [2 sub FF], an access string, and the operation data, a
// length-prefixed string that the operations fill byte by byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/driver.hpp"
#include "core/exchange.hpp"
#include "core/request_bytes.hpp"
#include "families/uhf/epc.hpp"

namespace zem::uhf {

// Appends the target identifier: at most 31 bytes, none when null or of length 0.
inline RequestBytes& add_target(RequestBytes& data, const Target& t) {
  if (t.id != nullptr) data.add(t.id, std::min(t.length, kMaxTarget));
  return data;
}

// One request: sub-command and FF, the access string (length-prefixed), the data.
inline uint32_t epc_exchange(Driver& d, int32_t handle, const FrameCommand& command, uint8_t sub,
                             const uint8_t* access, const RequestBytes& data, ExchangeFrame& frame) {
  const uint8_t head[3] = {2, sub, 0xFF};
  return frame_exchange(d, handle, command, head, access, data.prefixed(), frame);
}

}  // namespace zem::uhf
