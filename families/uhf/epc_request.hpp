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
#include "families/uhf/epc.hpp"

namespace zem::uhf {

// A length-prefixed string being filled: bytes beyond 255 are dropped, so callers
// that may reach that far check their sizes first.
struct OperationData {
  uint8_t bytes[256] = {};
  size_t size() const { return bytes[0]; }
  OperationData& add(uint8_t b) {
    if (bytes[0] < 255) bytes[++bytes[0]] = b;
    return *this;
  }
  OperationData& add(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) add(p[i]);
    return *this;
  }
  OperationData& add24(uint32_t v) {
    return add(static_cast<uint8_t>(v >> 16)).add(static_cast<uint8_t>(v >> 8)).add(static_cast<uint8_t>(v));
  }
  // The target identifier: at most 31 bytes, none when null or of length 0.
  OperationData& add(const Target& t) {
    if (t.id != nullptr) add(t.id, std::min(t.length, kMaxTarget));
    return *this;
  }
};

// One request: sub-command and FF, the access string (length-prefixed), the data.
inline uint32_t epc_exchange(Driver& d, int32_t handle, const FrameCommand& command, uint8_t sub,
                             const uint8_t* access, const OperationData& data, ExchangeFrame& frame) {
  const uint8_t head[3] = {2, sub, 0xFF};
  return frame_exchange(d, handle, command, head, access, data.bytes, frame);
}

}  // namespace zem::uhf
