// SPDX-License-Identifier: Apache-2.0
// Custom and transparent dialogues with one EPC transponder, and the signal strength.
#include "families/uhf/epc_custom.hpp"

#include <algorithm>
#include <cstring>

#include "core/exchange.hpp"
#include "core/frames.hpp"
#include "core/results.hpp"
#include "core/settings.hpp"
#include "families/uhf/epc_request.hpp"

namespace zem::uhf {

namespace {

// A request too long for one frame is a failure of the dialogue, not of the caller.
constexpr FrameCommand kDialogueExchange{
    .command = kCmdEpc, .protocol = kProtocolIntprotV4, .header_wait_ms = 300,
    .rest_wait_ms = 300, .encode_failure = kFailure};
constexpr FrameCommand kRssiExchange{
    .command = kCmdRssi, .protocol = kProtocolIntprotV4, .header_wait_ms = 300,
    .rest_wait_ms = 300, .encode_failure = kFailure};

constexpr uint8_t kDialogueAccess[2] = {1, 0x01};
constexpr uint8_t kRssiAccess[3] = {2, 0x01, 0x02};

// Operation bytes of the open, close and send/execute steps of both families.
constexpr uint8_t kOpOpen = 0x00;
constexpr uint8_t kOpClose = 0x01;
constexpr uint8_t kOpCommand = 0x02;

// The transparent execute before its command bytes: 02 mode RLhi RLlo N bits.
constexpr size_t kExecuteHead = 6;

uint32_t dialogue(Driver& d, int32_t handle, uint8_t sub, const RequestBytes& data,
                  ExchangeFrame& frame) {
  return epc_exchange(d, handle, kDialogueExchange, sub, kDialogueAccess, data, frame);
}

// The reply data as a length-prefixed string: 63 when there are none, or more than
// the string can hold (the caller's 256 bytes are never overrun).
uint32_t take_reply(const ExchangeFrame& frame, uint8_t* out) {
  const uint32_t n = frame.data_received();
  if (n == 0 || n > kDialogueReplySize - 1) return kFailure;
  if (out != nullptr) {
    out[0] = static_cast<uint8_t>(n);
    std::memcpy(out + 1, frame.data(), n);
  }
  return kOk;
}

uint32_t open_step(Driver& d, int32_t handle, uint8_t sub, const Target& target, uint8_t* reply) {
  RequestBytes data;
  add_target(data.add(kOpOpen), target);
  ExchangeFrame frame;
  const uint32_t result = dialogue(d, handle, sub, data, frame);
  return result == kOk ? take_reply(frame, reply) : result;
}

uint32_t close_step(Driver& d, int32_t handle, uint8_t sub) {
  RequestBytes data;
  data.add(kOpClose);
  ExchangeFrame frame;
  return dialogue(d, handle, sub, data, frame);
}

// The open of a sequence: 0 with the transponder handle in opened[1..2]. A reply too
// short to carry a handle closes the dialogue the reader has opened and gives 63.
uint32_t open_for_sequence(Driver& d, int32_t handle, uint8_t sub, const Target& target,
                           uint8_t* opened) {
  const uint32_t result = open_step(d, handle, sub, target, opened);
  if (result != kOk) return result;
  if (opened[0] < 2) {
    close_step(d, handle, sub);
    return kFailure;
  }
  return kOk;
}

}  // namespace

uint32_t direct_custom_command(Driver& d, int32_t handle, const Target& target, uint8_t step,
                               const uint8_t* custom_data, uint8_t* reply) {
  if (handle == kNoHandle) return kFailure;
  switch (step) {
    case kStepOpen:
      return open_step(d, handle, kSubCustom, target, reply);
    case kStepClose:
      return close_step(d, handle, kSubCustom);
    case kStepSend: {
      if (custom_data == nullptr || custom_data[0] > kMaxCustomData) return kNotSupported;
      RequestBytes data;
      data.add(kOpCommand).add(custom_data + 1, custom_data[0]);
      ExchangeFrame frame;
      const uint32_t result = dialogue(d, handle, kSubCustom, data, frame);
      return result == kOk ? take_reply(frame, reply) : result;
    }
    default:
      return kNotSupported;
  }
}

uint32_t custom(Driver& d, int32_t handle, const Target& target, const uint8_t* command,
                uint8_t* reply) {
  if (handle == kNoHandle) return kFailure;
  // The handle takes two of the send's 32 data bytes.
  if (command == nullptr || command[0] + 2u > kMaxCustomData) return kNotSupported;
  uint8_t opened[kDialogueReplySize] = {};
  uint32_t result = open_for_sequence(d, handle, kSubCustom, target, opened);
  if (result != kOk) return result;

  uint8_t custom_data[kMaxCustomData + 1] = {static_cast<uint8_t>(command[0] + 2), opened[1],
                                             opened[2]};
  std::memcpy(custom_data + 3, command + 1, command[0]);
  uint8_t answer[kDialogueReplySize] = {};
  result = direct_custom_command(d, handle, target, kStepSend, custom_data, answer);
  // The reader echoes the handle before the transponder's answer; a reply without
  // it answers nothing.
  if (result == kOk && answer[0] < 2) result = kFailure;
  if (result == kOk && reply != nullptr) {
    reply[0] = static_cast<uint8_t>(answer[0] - 2);
    std::memcpy(reply + 1, answer + 3, reply[0]);
  }
  direct_custom_command(d, handle, target, kStepClose, nullptr, nullptr);
  return result;
}

uint32_t transparent_open(Driver& d, int32_t handle, const Target& target, uint8_t* reply) {
  if (handle == kNoHandle) return kFailure;
  return open_step(d, handle, kSubTransparent, target, reply);
}

uint32_t transparent_close(Driver& d, int32_t handle) {
  if (handle == kNoHandle) return kFailure;
  return close_step(d, handle, kSubTransparent);
}

size_t join_handle(uint8_t* bytes, size_t n, uint8_t bits_in_last, const uint8_t* transponder_handle) {
  const uint32_t h = uint32_t{transponder_handle[0]} << 8 | transponder_handle[1];
  if (bits_in_last == 0 || bits_in_last >= 8 || n == 0) {
    bytes[n] = transponder_handle[0];
    bytes[n + 1] = transponder_handle[1];
    return n + 2;
  }
  // (With 8 valid bits the join is the same as appending whole bytes.)
  // Bits a caller left below the last valid one would land in the handle.
  const uint32_t last = bytes[n - 1] & (0xFFu << (8 - bits_in_last)) & 0xFFu;
  const uint32_t joined = last << 16 | h << (8 - bits_in_last);
  bytes[n - 1] = static_cast<uint8_t>(joined >> 16);
  bytes[n] = static_cast<uint8_t>(joined >> 8);
  bytes[n + 1] = static_cast<uint8_t>(joined);
  return n + 2;
}

uint32_t transparent_execute(Driver& d, int32_t handle, const TransparentCommand& command,
                             uint8_t* reply) {
  if (handle == kNoHandle) return kFailure;
  if (command.count > 0 && command.bytes == nullptr) return kNotSupported;
  if (command.append_handle &&
      (command.transponder_handle == nullptr || command.bits_in_last > 8 ||
       (command.count == 0 && command.bits_in_last != 0))) {
    return kNotSupported;
  }
  const size_t count = command.count + (command.append_handle ? 2u : 0u);
  // More than one length-prefixed string holds certainly does not fit a frame.
  if (kExecuteHead + count > 255) return kFailure;

  uint8_t bytes[255 + 2] = {};
  if (command.count > 0) std::memcpy(bytes, command.bytes, command.count);
  if (command.append_handle) {
    join_handle(bytes, command.count, command.bits_in_last, command.transponder_handle);
  }
  RequestBytes data;
  data.add(kOpCommand)
      .add(command.mode)
      .add(static_cast<uint8_t>(command.reply_length >> 8))
      .add(static_cast<uint8_t>(command.reply_length))
      .add(static_cast<uint8_t>(count))
      .add(command.bits_in_last)
      .add(bytes, count);
  ExchangeFrame frame;
  const uint32_t result = dialogue(d, handle, kSubTransparent, data, frame);
  return result == kOk ? take_reply(frame, reply) : result;
}

uint32_t custom_ext(Driver& d, int32_t handle, const Target& target, uint8_t count,
                    const uint8_t* command, uint8_t bits_in_last, uint32_t reply_length,
                    uint8_t mode_flag, uint8_t* reply) {
  if (handle == kNoHandle) return kFailure;
  uint8_t buffer[kDialogueReplySize] = {};
  uint32_t result = open_for_sequence(d, handle, kSubTransparent, target, buffer);
  if (result != kOk) return result;
  const uint8_t transponder_handle[2] = {buffer[1], buffer[2]};
  const TransparentCommand execute{.mode = static_cast<uint8_t>(mode_flag != 0 ? 2 : 1),
                                   .reply_length = reply_length,
                                   .bits_in_last = bits_in_last,
                                   .count = count,
                                   .bytes = command,
                                   .append_handle = true,
                                   .transponder_handle = transponder_handle};
  result = transparent_execute(d, handle, execute, buffer);
  transparent_close(d, handle);
  if (result == kOk && reply != nullptr) std::memcpy(reply, buffer, buffer[0] + 1u);
  return result;
}

uint32_t get_last_rssi(Driver& d, int32_t handle, uint8_t* rssi) {
  RequestBytes data;
  data.add(0x00);
  ExchangeFrame frame;
  const uint32_t result = epc_exchange(d, handle, kRssiExchange, kSubRssi, kRssiAccess, data, frame);
  if (result != kOk) return result;
  if (frame.data_received() == 0) return kFailure;
  if (rssi != nullptr) *rssi = frame.data()[0];
  return kOk;
}

}  // namespace zem::uhf
