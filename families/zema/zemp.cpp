// SPDX-License-Identifier: Apache-2.0
#include "families/zema/zemp.hpp"

#include <cstring>

#include "core/command_names.hpp"
#include "core/exchange.hpp"

namespace zem::zemp {

namespace {

#define ZEMP_COMMANDS(X) \
  X(kCmdWrite, 0x48)     \
  X(kCmdRead, 0x49)      \
  X(kCmdLock, 0x4A)
ZEM_COMMAND_TABLE(ZEMP_COMMANDS, "zemp", kOnEveryBand, CommandFrames::classic)

// The write and lock replies are trusted on their CRC: their start byte is not tested.
constexpr ClassicCommand kWrite{.command = kCmdWrite, .check_start = false};
constexpr ClassicCommand kLock{.command = kCmdLock, .check_start = false};

uint8_t low(uint32_t block) { return static_cast<uint8_t>(block & 0xFF); }

}  // namespace

const CommandTable& command_table() { return kCommandTable; }

uint32_t read_block(Driver& d, int32_t handle, int32_t first, int32_t last, uint8_t* out) {
  // One to four blocks, first <= last (computed wide: no overflow at the limits).
  if (int64_t{last} - 3 > first || first > last) return kNotSupported;
  if (handle == -1) return kFailure;
  const uint32_t n = static_cast<uint32_t>(last - first + 1) * 4;
  const ClassicCommand read{.command = kCmdRead,
                            .wait_ms = 25,
                            .shape = ReplyShape::header_then,
                            .rest_size = static_cast<int32_t>(n),
                            .status = StatusCheck::before_rest};
  const uint8_t data[2] = {low(static_cast<uint32_t>(last)), low(static_cast<uint32_t>(first))};
  ClassicReply reply;
  uint32_t result = classic_exchange(d, handle, read, data, 2, &reply);
  if (result != kOk) return result;
  if (out != nullptr) {
    out[0] = static_cast<uint8_t>(n);
    std::memcpy(out + 1, reply.data(), n);
  }
  return kOk;
}

uint32_t write_block(Driver& d, int32_t handle, uint32_t block, const uint8_t* data) {
  if (handle == -1) return kFailure;
  if (data == nullptr) return kNotSupported;
  // data must hold 4 readable bytes; block 0x105 goes out as 05.
  const uint8_t request[5] = {low(block), data[0], data[1], data[2], data[3]};
  return classic_exchange(d, handle, kWrite, request, 5, nullptr);
}

uint32_t lock_block(Driver& d, int32_t handle, uint32_t block) {
  const uint8_t request[1] = {low(block)};
  return classic_exchange(d, handle, kLock, request, 1, nullptr);
}

}  // namespace zem::zemp
