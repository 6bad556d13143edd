// SPDX-License-Identifier: Apache-2.0
#include "families/classic/zemd.hpp"

#include <cstring>

#include "core/command_names.hpp"
#include "core/exchange.hpp"
#include "core/frames.hpp"
#include "core/settings.hpp"
#include "families/classic/tag_commands.hpp"
#include "families/classic/tag_reply.hpp"

namespace zem::zemd {
namespace {

#define ZEMD_COMMANDS(X)        \
  X(kCmdReadRoCode, 0x88)       \
  X(kCmdReadRoReadonly, 0x8C)   \
  X(kCmdReadBlock, 0x82)        \
  X(kCmdWriteBlock, 0x42)       \
  X(kCmdSetLockbit, 0x06)       \
  X(kCmdTemperature, 0x12)      \
  X(kCmdSendReadProtect, 0x07)  \
  X(kCmdSendWriteProtect, 0x08) \
  X(kCmdProgPrepare, 0x0B)      \
  X(kCmdProgReadProtect, 0x09)  \
  X(kCmdProgWriteProtect, 0x0A)
ZEM_COMMAND_TABLE(ZEMD_COMMANDS, "zemd", kOn1356MHz, CommandFrames::classic)

using tag::header_then_read;
using tag::status_reply;

constexpr ClassicCommand kReadRoCode = header_then_read(kCmdReadRoCode, 50, 5, kCodeSize);
// The read-only probe answers fast: the wait ends as soon as 2 bytes are in.
constexpr ClassicCommand kReadRoReadonly = header_then_read(kCmdReadRoReadonly, 25, 2, kCodeSize);
constexpr ClassicCommand kReadBlock = header_then_read(kCmdReadBlock, 70, 5, kBlockSize);
// Waiting input is not discarded before a block write.
constexpr ClassicCommand kWriteBlock = status_reply(kCmdWriteBlock, false, 80);
constexpr ClassicCommand kSetLockbit = status_reply(kCmdSetLockbit, true, 80);
// The sensor needs up to 200 ms; its answer carries the one raw byte.
constexpr ClassicCommand kTemperature = header_then_read(kCmdTemperature, 200, 5, 1);
// The protect-code commands make no wait of their own: the read's port wait serves.
constexpr ClassicCommand kSendReadProtect = status_reply(kCmdSendReadProtect, true, 0);
constexpr ClassicCommand kSendWriteProtect = status_reply(kCmdSendWriteProtect, true, 0);
constexpr ClassicCommand kProgPrepare = status_reply(kCmdProgPrepare, true, 0);
constexpr ClassicCommand kProgReadProtect = status_reply(kCmdProgReadProtect, false, 0);
constexpr ClassicCommand kProgWriteProtect = status_reply(kCmdProgWriteProtect, false, 0);

uint32_t read_code(Driver& d, int32_t handle, const ClassicCommand& command, uint8_t type,
                   uint8_t* code) {
  const uint32_t result = tag::exchange_string(d, handle, command, {}, code, kCodeSize);
  if (result == kOk) drv_set_transponder_type(d, type);
  return result;
}

uint32_t send_code(Driver& d, int32_t handle, const ClassicCommand& command, const uint8_t* code) {
  if (code == nullptr) return kFailure;
  return tag::exchange_status(d, handle, command, tag::Request{}.add(code, kCodeSize));
}

// 0x0B carries code block B; its answer is only checked when it comes at all. Then the
// second command carries code A and the first half of B, and its answer decides.
uint32_t prog_protect_code(Driver& d, int32_t handle, const ClassicCommand& second,
                           uint32_t confirmation, const uint8_t* code_a, const uint8_t* code_b) {
  if (handle == kNoHandle || confirmation == 0 || code_a == nullptr || code_b == nullptr) {
    return kFailure;
  }
  uint32_t result = classic_send(d, handle, kProgPrepare, code_b, kBlockSize);
  if (result != kOk) return result;
  ClassicReply first;
  classic_receive(d, handle, kProgPrepare, &first);
  if (first.size == 5 && !classic_check(first.frame, first.size)) return kFailure;
  tag::Request request;
  request.add(code_a, kCodeSize).add(code_b, kCodeSize);
  return tag::exchange_status(d, handle, second, request);
}

}  // namespace

const CommandTable& command_table() { return kCommandTable; }

uint32_t read_ro_code(Driver& d, int32_t handle, uint8_t* code) {
  return read_code(d, handle, kReadRoCode, kTypeReadOnlyCode, code);
}

uint32_t read_ro_readonly(Driver& d, int32_t handle, uint8_t* code) {
  return read_code(d, handle, kReadRoReadonly, kTypeReadOnly, code);
}

uint32_t read_block(Driver& d, int32_t handle, uint32_t block, uint8_t* out) {
  return tag::exchange_string(d, handle, kReadBlock, {static_cast<uint8_t>(block & 0xFF)}, out,
                              kBlockSize);
}

uint32_t write_block(Driver& d, int32_t handle, uint32_t block, const uint8_t* data) {
  if (data == nullptr) return kFailure;
  tag::Request request{static_cast<uint8_t>(block & 0xFF)};
  return tag::exchange_status(d, handle, kWriteBlock, request.add(data, kBlockSize));
}

uint32_t write_ro_code(Driver& d, int32_t handle, const uint8_t* code) {
  if (code == nullptr) return kFailure;
  // The reader takes the code from the first 8 bytes of the block; the rest stays 0.
  uint8_t block[kBlockSize] = {};
  std::memcpy(block, code, kCodeSize);
  return write_block(d, handle, kReadOnlyCodeBlock, block);
}

uint32_t set_lockbit(Driver& d, int32_t handle) {
  return tag::exchange_status(d, handle, kSetLockbit, {});
}

double temperature_from_raw(uint8_t x) {
  // Half degrees; values above 180 are below zero (181 is -37.5, 255 is -0.5). The
  // reader's own arithmetic is single precision.
  const float celsius = x <= 180 ? static_cast<float>(x) * 0.5f : -(256.0f - x) * 0.5f;
  return static_cast<double>(celsius);
}

uint32_t get_temperature(Driver& d, int32_t handle, double* celsius, uint8_t* raw) {
  if (celsius == nullptr || raw == nullptr) return kFailure;
  uint8_t x = 0;
  const uint32_t result = tag::exchange_data(d, handle, kTemperature, {}, &x, 1);
  if (result != kOk) return result;
  *celsius = temperature_from_raw(x);
  raw[0] = 1;
  raw[1] = x;
  return kOk;
}

uint32_t send_read_protect_code(Driver& d, int32_t handle, const uint8_t* code) {
  return send_code(d, handle, kSendReadProtect, code);
}

uint32_t send_write_protect_code(Driver& d, int32_t handle, const uint8_t* code) {
  return send_code(d, handle, kSendWriteProtect, code);
}

uint32_t prog_read_protect_code(Driver& d, int32_t handle, uint32_t confirmation,
                                const uint8_t* code_a, const uint8_t* code_b) {
  return prog_protect_code(d, handle, kProgReadProtect, confirmation, code_a, code_b);
}

uint32_t prog_write_protect_code(Driver& d, int32_t handle, uint32_t confirmation,
                                 const uint8_t* code_a, const uint8_t* code_b) {
  return prog_protect_code(d, handle, kProgWriteProtect, confirmation, code_a, code_b);
}

}  // namespace zem::zemd
