// SPDX-License-Identifier: Apache-2.0
#include "families/classic/zemg.hpp"

#include <cstring>

#include "core/command_names.hpp"
#include "core/exchange.hpp"
#include "core/settings.hpp"
#include "families/classic/tag_commands.hpp"
#include "families/classic/tag_reply.hpp"
#include "families/hf/picotag.hpp"

namespace zem::zemg {
namespace {

#define ZEMG_COMMANDS(X)    \
  X(kCmdReadUid, 0xB1)      \
  X(kCmdReadRo, 0x90)       \
  X(kCmdReadBlock16, 0x93)  \
  X(kCmdWriteBlock16, 0x92) \
  X(kCmdSetLockbit, 0x94)   \
  X(kCmdReadConfig, 0xB3)
ZEM_COMMAND_TABLE(ZEMG_COMMANDS, "zemg", kOn1356MHz, CommandFrames::classic)

// 01 B1 00 / 01 90 00: the answer 01 00 08, eight bytes and the CRC; the wait ends as
// soon as 2 bytes are in.
constexpr ClassicCommand kReadUid = tag::header_then_read(kCmdReadUid, 25, 2, kUidSize);
constexpr ClassicCommand kReadRo = tag::header_then_read(kCmdReadRo, 25, 2, kUidSize);
// 01 93 02 mode block CRC: the header within 55 ms, the 16 block bytes within 55 more.
constexpr ClassicCommand kReadBlock16 = tag::header_then_read(kCmdReadBlock16, 55, 5, kBlockSize, 55);
// The write and lock-bit answers are judged by their CRC alone; the start byte is not
// looked at.
constexpr ClassicCommand kWriteBlock16 = tag::status_reply(kCmdWriteBlock16, true, 85, false);
constexpr ClassicCommand kSetLockbit = tag::status_reply(kCmdSetLockbit, true, 0, false);

// 01 B3 01 sel CRC: the whole 13-byte answer in one read after up to 60 ms. A reader
// that refuses sends only the 5-byte header, whose status is taken as it stands; a
// bare header with status 0 carries no block and is a failure.
constexpr ClassicCommand kReadConfig{.command = kCmdReadConfig,
                                     .flush = true,
                                     .wait_ms = 60,
                                     .wait_count = 5,
                                     .reply_size = 13,
                                     .header_only_status = true,
                                     .check_start = false};

// Bits of configuration byte 3 that lock each of the two 16-byte blocks.
constexpr uint8_t kBlockLockBits[2] = {0x30, 0x40};

}  // namespace

const CommandTable& command_table() { return kCommandTable; }

uint32_t read_uid(Driver& d, int32_t handle, uint8_t* uid) {
  if (uid == nullptr) return kFailure;
  uint8_t bytes[kUidSize];
  const uint32_t result = tag::exchange_data(d, handle, kReadUid, {}, bytes, kUidSize);
  if (result != kOk) return result;
  // The identification works with the first 6 UID bytes.
  uid[0] = kUidSize;
  std::memcpy(uid + 1, bytes, 6);
  uid[7] = 0;
  uid[8] = 0;
  drv_set_transponder_type(d, kType);
  return kOk;
}

uint32_t read_complete_uid(Driver& d, int32_t handle, uint8_t* uid) {
  return tag::exchange_string(d, handle, kReadUid, {}, uid, kUidSize);
}

uint32_t read_ro(Driver& d, int32_t handle, uint8_t* code) {
  return tag::exchange_string(d, handle, kReadRo, {}, code, kUidSize);
}

uint32_t read_block_16(Driver& d, int32_t handle, uint32_t block, uint8_t mode, uint8_t* out) {
  return tag::exchange_string(d, handle, kReadBlock16, {mode, static_cast<uint8_t>(block & 0xFF)},
                              out, kBlockSize);
}

uint32_t write_block_16(Driver& d, int32_t handle, uint32_t block, uint8_t mode,
                        const uint8_t* data) {
  if (data == nullptr) return kFailure;
  tag::Request request{mode, static_cast<uint8_t>(block & 0xFF)};
  return tag::exchange_status(d, handle, kWriteBlock16, request.add(data, kBlockSize));
}

uint32_t set_lockbit(Driver& d, int32_t handle) {
  return tag::exchange_status(d, handle, kSetLockbit, {});
}

uint32_t lock_block_16(Driver& d, int32_t handle, uint32_t index, uint32_t release) {
  if (index >= sizeof kBlockLockBits) return kNotSupported;
  return picotag::update_config_lock_bits(d, handle, kBlockLockBits[index], release == 0);
}

uint32_t read_config_block(Driver& d, int32_t handle, uint8_t selector, uint8_t* out) {
  const uint8_t sent = static_cast<uint8_t>(selector + 6);
  return tag::exchange_string(d, handle, kReadConfig, {sent}, out, kConfigSize);
}

}  // namespace zem::zemg
