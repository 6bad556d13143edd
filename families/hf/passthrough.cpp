// SPDX-License-Identifier: Apache-2.0
// Transparent pass-through: the caller's request behind the command's leading bytes,
// one protocol-aware exchange, and the reply data handed back as they came.
#include "families/hf/passthrough.hpp"

#include <cstring>

#include "core/command_names.hpp"
#include "core/exchange.hpp"
#include "core/frames.hpp"
#include "core/request_bytes.hpp"
#include "core/results.hpp"

namespace zem::hf {

namespace {

#define PASSTHROUGH_COMMANDS(X)    \
  X(kCmdTransparentIso15693, 0x7C) \
  X(kCmdTransparentData, 0x7E)     \
  X(kCmdSamData, 0xE7)
ZEM_COMMAND_TABLE(PASSTHROUGH_COMMANDS, "pass-through", kOn1356MHz, CommandFrames::current)
// The ISO 14443A pass-through always goes in a classic frame.
#define PASSTHROUGH_CLASSIC_COMMANDS(X) X(kCmdTransparentHf, 0x7D)
ZEM_COMMAND_TABLE_AS(kClassicCommandTable, kClassicCommandNames, PASSTHROUGH_CLASSIC_COMMANDS, "pass-through",
                     kOn1356MHz, CommandFrames::classic)

constexpr FrameCommand kTransparentData{.command = kCmdTransparentData};
constexpr FrameCommand kTransparentIso15693{.command = kCmdTransparentIso15693};
constexpr FrameCommand kTransparentHf{.command = kCmdTransparentHf,
                                      .protocol = kProtocolClassic};
// The secure access module takes longer for its key and authentication commands.
constexpr FrameCommand kSamData{.command = kCmdSamData, .header_wait_ms = 800,
                                .rest_wait_ms = 800};
constexpr FrameCommand kSamDataLong{.command = kCmdSamData, .header_wait_ms = 1600,
                                    .rest_wait_ms = 800};

// One pass-through exchange: `lead` (length-prefixed) before the request bytes.
// Data string A (used by the intprotv4 frame only) stays empty.
uint32_t exchange(Driver& d, int32_t handle, const FrameCommand& command, const uint8_t* lead,
                  uint32_t request_length, const uint8_t* request, ExchangeFrame& frame) {
  if (handle == kNoHandle) return kFailure;
  RequestBytes body;
  body.add(request, request_length);
  if (body.too_long()) return kNotSupported;
  static constexpr uint8_t kEmpty[1] = {0};
  return frame_exchange(d, handle, command, kEmpty, lead, body.prefixed(), frame);
}

// The reply data of a checked frame, bounded: nullptr with *n = 0 when the frame
// announces more than it carries or more than `capacity` bytes.
const uint8_t* reply_data(const ExchangeFrame& frame, size_t capacity, uint32_t* n) {
  *n = 0;
  uint32_t announced = frame.data_length();
  if (frame.data_received() < announced || announced > capacity) return nullptr;
  *n = announced;
  return frame.data();
}

// Copies the reply as a length-prefixed string. 0; 63 without data or when the
// string would not fit.
uint32_t copy_reply_string(const ExchangeFrame& frame, uint8_t* reply, size_t reply_capacity,
                           uint32_t* count) {
  size_t room = reply_capacity > 0 ? reply_capacity - 1 : 0;
  if (room > kReplyStringSize - 1) room = kReplyStringSize - 1;
  uint32_t n = 0;
  const uint8_t* data = reply_data(frame, room, &n);
  if (data == nullptr || n == 0) return kFailure;
  if (reply != nullptr) {
    reply[0] = static_cast<uint8_t>(n);
    std::memcpy(reply + 1, data, n);
  }
  *count = n;
  return kOk;
}

// The 0x7E statuses that carry a meaning of their own.
uint32_t map_transparent_status(uint32_t result) {
  if (result == kStatusTransparentNoAnswer) return kNoTransponder;
  if (result == kStatusTransparentBadCrc) return kChecksumMismatch;
  return result;
}

}  // namespace

const CommandTable& passthrough_command_table() { return kCommandTable; }
const CommandTable& passthrough_classic_command_table() { return kClassicCommandTable; }

uint32_t send_transparent_data(Driver& d, int32_t handle, uint32_t request_length, uint8_t option,
                               const uint8_t* request, uint32_t* in_out_length, uint8_t* reply,
                               size_t reply_capacity) {
  uint8_t expected = in_out_length != nullptr ? static_cast<uint8_t>(*in_out_length) : 0;
  const uint8_t lead[3] = {2, expected, option};
  ExchangeFrame frame;
  uint32_t result = exchange(d, handle, kTransparentData, lead, request_length, request, frame);
  if (result != kOk) return map_transparent_status(result);
  uint32_t count = 0;
  result = copy_reply_string(frame, reply, reply_capacity, &count);
  if (result == kOk && in_out_length != nullptr) *in_out_length = count;
  return result;
}

uint32_t send_transparent_data_iso15693(Driver& d, int32_t handle, uint32_t request_length,
                                        uint8_t option, const uint8_t* request,
                                        uint32_t* out_length, uint8_t* reply,
                                        size_t reply_capacity) {
  const uint8_t lead[3] = {2, 0xFF, option};
  ExchangeFrame frame;
  uint32_t result = exchange(d, handle, kTransparentData, lead, request_length, request, frame);
  if (result != kOk) return map_transparent_status(result);
  uint32_t count = 0;
  result = copy_reply_string(frame, reply, reply_capacity, &count);
  // The length is reported for an empty reply too (0), not for one that does not fit.
  bool empty = result != kOk && frame.data_length() == 0;
  if (out_length != nullptr && (result == kOk || empty)) *out_length = count;
  return result;
}

uint32_t send_transparent_iso15693(Driver& d, int32_t handle, uint32_t request_length, uint8_t a,
                                   uint8_t b, uint8_t c, const uint8_t* request,
                                   uint32_t* out_length, uint8_t* reply, size_t reply_capacity) {
  const uint8_t lead[4] = {3, a, b, c};
  ExchangeFrame frame;
  uint32_t result = exchange(d, handle, kTransparentIso15693, lead, request_length, request, frame);
  if (result != kOk) return result;
  uint32_t count = 0;
  result = copy_reply_string(frame, reply, reply_capacity, &count);
  if (result == kOk && out_length != nullptr) *out_length = count;
  return result;
}

uint32_t transparent_hf(Driver& d, int32_t handle, const HfParams& params, uint8_t request_length,
                        const uint8_t* request, uint8_t* reply, size_t reply_capacity) {
  uint8_t lead[9] = {8};
  std::memcpy(lead + 1, params.p, 8);
  ExchangeFrame frame;
  uint32_t result = exchange(d, handle, kTransparentHf, lead, request_length, request, frame);
  if (result != kOk || reply == nullptr) return result;
  uint32_t count = 0;
  return copy_reply_string(frame, reply, reply_capacity, &count);
}

uint32_t communicate_sam_data(Driver& d, int32_t handle, uint32_t request_length,
                              const uint8_t* request, uint8_t* out_length, uint8_t* out_data,
                              size_t out_capacity) {
  bool long_command = false;
  if (request != nullptr && request_length >= 2) {
    long_command = request[1] == 0x52 ||
                   (request_length >= 3 && request[1] == 0x9A && request[2] == 0x14);
  }
  static constexpr uint8_t kNoLead[1] = {0};
  ExchangeFrame frame;
  uint32_t result = exchange(d, handle, long_command ? kSamDataLong : kSamData, kNoLead,
                             request_length, request, frame);
  if (result != kOk) return result;
  uint32_t n = 0;
  size_t room = out_capacity < 255 ? out_capacity : 255;
  const uint8_t* data = reply_data(frame, room, &n);
  if (data == nullptr || n == 0) return kFailure;
  if (out_data != nullptr) std::memcpy(out_data, data, n);
  if (out_length != nullptr) *out_length = static_cast<uint8_t>(n);
  return kOk;
}

}  // namespace zem::hf
