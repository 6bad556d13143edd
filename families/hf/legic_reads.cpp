// SPDX-License-Identifier: Apache-2.0
#include "families/hf/legic_reads.hpp"

#include <algorithm>
#include <cstring>

#include "core/command_names.hpp"
#include "core/exchange.hpp"
#include "core/link.hpp"
#include "core/settings.hpp"

namespace zem::legic {
namespace {

#define LEGIC_READ_COMMANDS(X) \
  X(kCmdReadUid, 0x71)         \
  X(kCmdReadBlock8, 0x77)
ZEM_COMMAND_TABLE(LEGIC_READ_COMMANDS, "LEGIC", kOn1356MHz, CommandFrames::classic)

// Both commands follow a 15 ms pause; the header wait asks for 4 bytes while 5 are
// read, and the rest relies on the link's own read wait.
constexpr ClassicCommand legic_read(uint8_t command, uint32_t wait_ms, int32_t rest) {
  // rest is both the number of bytes read after the header and the length the reply must announce,
  // so the two cannot drift apart: 6 for the UID, 8 for a block.
  return ClassicCommand{.command = command,
                        .flush = true,
                        .wait_ms = wait_ms,
                        .wait_count = 4,
                        .shape = ReplyShape::header_then,
                        .reply_size = 5,
                        .rest_size = rest,
                        .status = StatusCheck::before_rest,
                        .length_must_equal = rest,
                        .settle_ms = 15,
                        .settle_count = kLinkPieceMax};
}

constexpr ClassicCommand kReadUid = legic_read(kCmdReadUid, 50, 6);
constexpr ClassicCommand kReadBlock8 = legic_read(kCmdReadBlock8, 100, 8);

// 8 bytes at address into bytes (no length byte).
uint32_t read_8(Driver& d, int32_t handle, uint16_t address, uint8_t* bytes) {
  uint8_t out[kBlockStringSize] = {};
  const uint32_t result = read_block_8(d, handle, address, out);
  if (result != kOk) return result;
  if (out[0] != 8) return kFailure;
  std::memcpy(bytes, out + 1, 8);
  return kOk;
}

}  // namespace

const CommandTable& reads_command_table() { return kCommandTable; }

uint32_t read_uid_classic(Driver& d, int32_t handle, uint8_t* kind, uint8_t* uid) {
  ClassicReply reply;
  const uint32_t result = classic_exchange(d, handle, kReadUid, nullptr, 0, &reply);
  if (result != kOk) return result;
  if (uid != nullptr) {
    uid[0] = 4;
    std::memcpy(uid + 1, reply.data(), 4);
  }
  drv_set_transponder_type(d, kType);
  if (kind != nullptr) *kind = reply.data()[5];
  return kOk;
}

uint32_t read_block_8(Driver& d, int32_t handle, uint16_t address, uint8_t* out) {
  if (out == nullptr) return kFailure;
  const uint8_t request[2] = {static_cast<uint8_t>(address & 0xFF), static_cast<uint8_t>(address >> 8)};
  ClassicReply reply;
  const uint32_t result = classic_exchange(d, handle, kReadBlock8, request, sizeof request, &reply);
  if (result != kOk) return result;
  out[0] = 8;
  std::memcpy(out + 1, reply.data(), 8);
  return kOk;
}

uint32_t read_segment(Driver& d, int32_t handle, uint32_t mode, uint8_t* kind, uint8_t* out) {
  if (handle == kNoHandle) return kFailure;
  if (mode != kModeMasked && mode != kModeRaw) return kNotSupported;
  if (out == nullptr) return kNotSupported;
  uint8_t bytes[8] = {};
  if (uint32_t r = read_8(d, handle, kMarkerAddress, bytes); r != kOk) return r;
  if (bytes[0] != kMarker) return kNotSupported;
  if (uint32_t r = read_8(d, handle, kMaskAddress, bytes); r != kOk) return r;
  const uint8_t mask = bytes[0];
  if (uint32_t r = read_8(d, handle, kLengthAddress, bytes); r != kOk) return r;
  // Adding 251 subtracts 5 modulo 256: a stored 0x47 with mask 0x5A gives 29, then 280, cut to 24.
  // An unmasked 5 means an empty segment and gives 79; smaller values wrap, so 4 yields 255.
  const uint8_t length = static_cast<uint8_t>((bytes[0] ^ mask) + 251);
  if (length == 0) return kNotSupported;
  out[0] = length;
  for (uint32_t k = 0; k < length; k += 8) {
    if (uint32_t r = read_8(d, handle, static_cast<uint16_t>(kDataAddress + k), bytes); r != kOk) {
      return r;
    }
    // Each read brings 8 bytes even when fewer remain: length 20 takes reads at 27, 35 and 43, and
    // the last keeps 4, so nothing past out[length] is written.
    const uint32_t n = std::min<uint32_t>(8, length - k);
    for (uint32_t i = 0; i < n; ++i) {
      out[1 + k + i] = mode == kModeMasked ? static_cast<uint8_t>(bytes[i] ^ mask) : bytes[i];
    }
  }
  if (kind != nullptr) *kind = kKindModule;
  return kOk;
}

}  // namespace zem::legic
