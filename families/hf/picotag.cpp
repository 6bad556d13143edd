// SPDX-License-Identifier: Apache-2.0
#include "families/hf/picotag.hpp"

#include "core/command_names.hpp"
#include "core/exchange.hpp"
#include "core/settings.hpp"
#include "families/classic/tag_commands.hpp"
#include "families/classic/tag_reply.hpp"
#include "families/classic/zemg.hpp"

namespace zem::picotag {
namespace {

#define PICOTAG_COMMANDS(X) \
  X(kCmdReadBlock, 0xB7)    \
  X(kCmdWriteBlock, 0xB6)
ZEM_COMMAND_TABLE(PICOTAG_COMMANDS, "PicoTag", kOn1356MHz, CommandFrames::classic)

// 01 B7 02 option block CRC; the answer 01 00 08 block CRC comes as a header within
// 55 ms and the 8 block bytes within another 55 ms.
constexpr ClassicCommand kReadBlock = tag::header_then_read(kCmdReadBlock, 55, 5, kBlockSize, 55);
// 01 B6 0A option block data CRC; the 5-byte answer within 85 ms is judged by its CRC.
constexpr ClassicCommand kWriteBlock = tag::status_reply(kCmdWriteBlock, true, 85, false);

}  // namespace

const CommandTable& command_table() { return kCommandTable; }

uint32_t read_uid(Driver& d, int32_t handle, uint8_t* uid) {
  const uint32_t result = zemg::read_complete_uid(d, handle, uid);
  if (result == kOk) drv_set_transponder_type(d, kType);
  return result;
}

uint32_t read_block_8(Driver& d, int32_t handle, uint8_t block, uint8_t option, uint8_t* out) {
  return tag::exchange_string(d, handle, kReadBlock, {option, block}, out, kBlockSize);
}

uint32_t write_block_8(Driver& d, int32_t handle, uint32_t block, uint8_t option,
                       const uint8_t* data) {
  if (data == nullptr) return kFailure;
  tag::Request request{option, static_cast<uint8_t>(block & 0xFF)};
  return tag::exchange_status(d, handle, kWriteBlock, request.add(data, kBlockSize));
}

uint32_t update_config_lock_bits(Driver& d, int32_t handle, uint8_t mask, bool set) {
  uint8_t config[kBlockResultSize] = {};
  const uint32_t result = read_block_8(d, handle, kConfigBlock, 0, config);
  if (result != kOk) return result;
  uint8_t* bytes = config + 1;
  if (set) {
    bytes[kConfigLockByte] |= mask;
  } else {
    bytes[kConfigLockByte] &= static_cast<uint8_t>(~mask);
  }
  return write_block_8(d, handle, kConfigBlock, 0, bytes);
}

uint32_t lock_block_8(Driver& d, int32_t handle, uint32_t block, uint32_t lock) {
  if (block < kFirstLockableBlock || block > kLastLockableBlock) return kNotSupported;
  // A clear bit locks the block.
  const uint8_t bit = static_cast<uint8_t>(1u << (block - kFirstLockableBlock));
  return update_config_lock_bits(d, handle, bit, lock == 0);
}

}  // namespace zem::picotag
