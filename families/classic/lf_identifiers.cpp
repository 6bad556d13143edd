// SPDX-License-Identifier: Apache-2.0
#include "families/classic/lf_identifiers.hpp"

#include <cstring>

#include "core/command_names.hpp"
#include "core/exchange.hpp"

namespace zem::lf {
namespace {

#define LF_COMMANDS(X)          \
  X(kCmdUniqueIdentifier, 0x01) \
  X(kCmdPsk1Identifier, 0x10)   \
  X(kCmdPsk2Identifier, 0x11)   \
  X(kCmdFdxbIdentifier, 0x21)   \
  X(kCmdTitanReadBlock, 0x13)   \
  X(kCmdTitanWriteBlock, 0x12)
ZEM_COMMAND_TABLE(LF_COMMANDS, "125 kHz", kOn125kHz, CommandFrames::classic)

// The reader answers an identifier read with 01 status 08, eight identifier bytes and
// the CRC (13 bytes). A non-zero status comes as a bare 5-byte reply and is returned
// at once; the rest is then never read.
constexpr ClassicCommand identifier_read(uint8_t command, uint32_t wait_ms) {
  return ClassicCommand{.command = command,
                        .flush = true,
                        .wait_ms = wait_ms,
                        .wait_count = 13,
                        .shape = ReplyShape::header_then,
                        .reply_size = 5,
                        .rest_size = 8,
                        .status = StatusCheck::before_rest,
                        .length_must_equal = 8};
}

constexpr ClassicCommand kUniqueIdentifier = identifier_read(kCmdUniqueIdentifier, 100);
constexpr ClassicCommand kPsk1Identifier = identifier_read(kCmdPsk1Identifier, 100);
constexpr ClassicCommand kPsk2Identifier = identifier_read(kCmdPsk2Identifier, 100);
// FDX-B transponders take longer to decode.
constexpr ClassicCommand kFdxbIdentifier = identifier_read(kCmdFdxbIdentifier, 200);

// Titan block read 01 13 01 block: the reply is 01 status 04, the four block bytes
// and the CRC (9 bytes), a bare 5-byte reply when the status is not 0.
constexpr ClassicCommand kTitanReadBlock{.command = kCmdTitanReadBlock,
                                         .flush = true,
                                         .wait_ms = 80,
                                         .shape = ReplyShape::header_then,
                                         .reply_size = 5,
                                         .rest_size = 4,
                                         .status = StatusCheck::before_rest,
                                         .length_must_equal = 4};

// Titan block write 01 12 05 block d0 d1 d2 d3: the reader answers 01 status 00 CRC.
// Waiting input is not discarded first.
constexpr ClassicCommand kTitanWriteBlock{.command = kCmdTitanWriteBlock, .flush = false, .wait_ms = 150};

uint32_t read_identifier(Driver& d, int32_t handle, const ClassicCommand& command,
                         uint8_t* identifier) {
  if (identifier == nullptr) return kFailure;
  ClassicReply reply;
  const uint32_t result = classic_exchange(d, handle, command, nullptr, 0, &reply);
  if (result != kOk) return result;
  identifier[0] = 8;
  std::memcpy(identifier + 1, reply.data(), 8);
  return kOk;
}

uint32_t read_titan_block(Driver& d, int32_t handle, uint32_t block, ClassicReply* reply) {
  const uint8_t data[1] = {static_cast<uint8_t>(block & 0xFF)};
  return classic_exchange(d, handle, kTitanReadBlock, data, sizeof data, reply);
}

}  // namespace

const CommandTable& command_table() { return kCommandTable; }

uint32_t unique_read_identifier(Driver& d, int32_t handle, uint8_t* identifier) {
  return read_identifier(d, handle, kUniqueIdentifier, identifier);
}

uint32_t psk_1_read_identifier(Driver& d, int32_t handle, uint8_t* identifier) {
  return read_identifier(d, handle, kPsk1Identifier, identifier);
}

uint32_t psk_2_read_identifier(Driver& d, int32_t handle, uint8_t* identifier) {
  return read_identifier(d, handle, kPsk2Identifier, identifier);
}

uint32_t fdxb_read_identifier(Driver& d, int32_t handle, uint8_t* identifier) {
  return read_identifier(d, handle, kFdxbIdentifier, identifier);
}

uint32_t titan_read_identifier(Driver& d, int32_t handle, uint8_t* identifier) {
  if (identifier == nullptr) return kFailure;
  ClassicReply reply;
  const uint32_t result = read_titan_block(d, handle, kTitanIdentifierBlock, &reply);
  if (result != kOk) return result;
  identifier[0] = 8;
  std::memcpy(identifier + 1, reply.data(), 4);
  std::memset(identifier + 5, 0, 4);
  return kOk;
}

uint32_t titan_read_block(Driver& d, int32_t handle, uint32_t block, uint8_t* out) {
  if (out == nullptr) return kFailure;
  ClassicReply reply;
  const uint32_t result = read_titan_block(d, handle, block, &reply);
  if (result != kOk) return result;
  out[0] = 4;
  std::memcpy(out + 1, reply.data(), 4);
  return kOk;
}

uint32_t titan_write_block(Driver& d, int32_t handle, uint32_t block, const uint8_t* data) {
  if (data == nullptr) return kFailure;
  const uint8_t request[5] = {static_cast<uint8_t>(block & 0xFF), data[0], data[1], data[2],
                              data[3]};
  ClassicReply reply;
  return classic_exchange(d, handle, kTitanWriteBlock, request, sizeof request, &reply);
}

}  // namespace zem::lf
