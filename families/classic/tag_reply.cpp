// SPDX-License-Identifier: Apache-2.0
#include "families/classic/tag_reply.hpp"

#include <cstring>

#include "core/results.hpp"

namespace zem::tag {

uint32_t exchange_data(Driver& d, int32_t handle, const ClassicCommand& command,
                       const RequestBytes& request, uint8_t* out, size_t count) {
  if (out == nullptr && count > 0) return kFailure;
  if (count > kMaxReplyData) return kNotSupported;
  ClassicReply reply;
  const uint32_t result =
      classic_exchange(d, handle, command, request.raw(), request.size(), &reply);
  if (result != kOk) return result;
  // Only bytes that really came are handed out, whatever the length byte says.
  if (reply.length() != count || reply.size < count + 5) return kFailure;
  if (count > 0) std::memcpy(out, reply.data(), count);
  return kOk;
}

uint32_t exchange_string(Driver& d, int32_t handle, const ClassicCommand& command,
                         const RequestBytes& request, uint8_t* out, size_t count) {
  if (out == nullptr) return kFailure;
  const uint32_t result = exchange_data(d, handle, command, request, out + 1, count);
  if (result != kOk) return result;
  out[0] = static_cast<uint8_t>(count);
  return kOk;
}

uint32_t exchange_status(Driver& d, int32_t handle, const ClassicCommand& command,
                         const RequestBytes& request) {
  return classic_exchange(d, handle, command, request.raw(), request.size(), nullptr);
}

}  // namespace zem::tag
