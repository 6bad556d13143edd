// SPDX-License-Identifier: Apache-2.0
#include "families/classic/icode1.hpp"

#include <cstring>

#include "core/command_names.hpp"
#include "core/exchange.hpp"
#include "core/settings.hpp"
#include "families/classic/tag_commands.hpp"
#include "families/classic/tag_reply.hpp"

namespace zem::ic1 {
namespace {

#define ICODE1_COMMANDS(X) \
  X(kCmdReadBlock, 0x40)   \
  X(kCmdWriteBlock, 0x60)
ZEM_COMMAND_TABLE(ICODE1_COMMANDS, "I-CODE1", kOn1356MHz, CommandFrames::classic)

// 01 40 01 block CRC: the answer 01 00 04, the block and the CRC.
constexpr ClassicCommand kReadBlock = tag::header_then_read(kCmdReadBlock, 50, 5, kBlockSize);
// The same read right after another command: the transponder gets up to 5 ms first.
constexpr ClassicCommand settled(ClassicCommand command) {
  command.settle_ms = 5;
  command.settle_count = 100;
  return command;
}
constexpr ClassicCommand kReadBlockSettled = settled(kReadBlock);

// 01 60 05 block d0 d1 d2 d3 CRC: the 5-byte status answer; the wait of 5 ms asks for
// more than ever comes.
constexpr ClassicCommand kWriteBlock{.command = kCmdWriteBlock, .flush = true, .wait_ms = 5, .wait_count = 50};

uint32_t read_raw(Driver& d, int32_t handle, const ClassicCommand& command, uint32_t block,
                  uint8_t* out) {
  // Only the low byte of the block number is sent, so 260 reaches block 4.
  return tag::exchange_data(d, handle, command, {static_cast<uint8_t>(block & 0xFF)}, out,
                            kBlockSize);
}

// Reads a block and hands it to change(), then writes it back and verifies it.
template <class Change>
uint32_t modify_block(Driver& d, int32_t handle, uint8_t block, Change change) {
  uint8_t bytes[kBlockSize];
  const uint32_t result = read_block_raw(d, handle, block, bytes);
  if (result != kOk) return result;
  // Runs only after a successful read; bytes that change() leaves alone go back with the values
  // just read.
  change(bytes);
  return write_block_verified(d, handle, block, bytes);
}

}  // namespace

const CommandTable& command_table() { return kCommandTable; }

uint32_t read_block_raw(Driver& d, int32_t handle, uint32_t block, uint8_t* out) {
  return read_raw(d, handle, kReadBlock, block, out);
}

uint32_t write_block_verified(Driver& d, int32_t handle, uint32_t block, const uint8_t* data) {
  if (data == nullptr) return kFailure;
  tag::Request request{static_cast<uint8_t>(block & 0xFF)};
  uint32_t result = tag::exchange_status(d, handle, kWriteBlock, request.add(data, kBlockSize));
  if (result != kOk) return result;
  uint8_t back[kBlockSize];
  result = read_raw(d, handle, kReadBlockSettled, block, back);
  if (result != kOk) return result;
  return std::memcmp(back, data, kBlockSize) == 0 ? kOk : kVerifyFailed;
}

uint32_t read_serial(Driver& d, int32_t handle, uint8_t* out) {
  if (handle == kNoHandle || out == nullptr) return kFailure;
  // Both halves are collected here, so a failure on block 1 leaves out untouched and the
  // transponder type unrecorded.
  uint8_t serial[2 * kBlockSize];
  uint32_t result = read_raw(d, handle, kReadBlock, 0, serial);
  if (result != kOk) return result;
  result = read_raw(d, handle, kReadBlockSettled, 1, serial + kBlockSize);
  if (result != kOk) return result;
  out[0] = sizeof serial;
  std::memcpy(out + 1, serial, sizeof serial);
  drv_set_transponder_type(d, kType);
  return kOk;
}

uint32_t read_block(Driver& d, int32_t handle, uint32_t block, uint8_t* out) {
  return tag::exchange_string(d, handle, kReadBlock, {static_cast<uint8_t>(block & 0xFF)}, out,
                              kBlockSize);
}

uint32_t write_block(Driver& d, int32_t handle, uint32_t block, const uint8_t* data) {
  return write_block_verified(d, handle, block, data);
}

uint32_t set_family_code(Driver& d, int32_t handle, uint32_t family, uint32_t application) {
  return modify_block(d, handle, kFamilyBlock, [&](uint8_t* bytes) {
    // Only the low byte of each code fits: 0x1234 is stored as 0x34. Bytes 2 and 3 of the block
    // keep their contents.
    bytes[0] = static_cast<uint8_t>(family & 0xFF);
    bytes[1] = static_cast<uint8_t>(application & 0xFF);
  });
}

uint32_t read_family_code(Driver& d, int32_t handle, uint32_t* family, uint32_t* application) {
  if (family == nullptr || application == nullptr) return kFailure;
  uint8_t bytes[kBlockSize];
  const uint32_t result = read_block_raw(d, handle, kFamilyBlock, bytes);
  if (result != kOk) return result;
  *family = bytes[0];
  *application = bytes[1];
  return kOk;
}

uint32_t set_access(Driver& d, int32_t handle, uint32_t block) {
  if (handle == kNoHandle || block < kFirstAccessBlock) return kFailure;
  // Blocks above 15 would address a byte beyond the 4 bytes of block 2.
  if (block > kLastAccessBlock) return kNotSupported;
  return modify_block(d, handle, kAccessBlock, [&](uint8_t* bytes) {
    // Block 6 gives byte 1 and a shift of 4: the mask is 0xCF, so bits 4 and 5 are cleared and the
    // pairs of blocks 4, 5 and 7 stay.
    bytes[block / 4] &= static_cast<uint8_t>(~(3u << (2 * (block % 4))));
  });
}

uint32_t read_access(Driver& d, int32_t handle, uint8_t* out) {
  if (out == nullptr) return kFailure;
  uint8_t bytes[kBlockSize];
  const uint32_t result = read_block_raw(d, handle, kAccessBlock, bytes);
  if (result != kOk) return result;
  out[0] = kBlockSize;
  // 0x55 keeps the lower bit of each two-bit pair, so a stored 0xFF is reported as 0x55 and a set
  // upper bit alone as 0.
  for (size_t i = 0; i < kBlockSize; ++i) out[1 + i] = bytes[i] & 0x55;
  return kOk;
}

}  // namespace zem::ic1
