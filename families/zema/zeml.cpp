// SPDX-License-Identifier: Apache-2.0
#include "families/zema/zeml.hpp"

#include <cstring>

#include "core/command_names.hpp"
#include "core/exchange.hpp"
#include "core/settings.hpp"

namespace zem::zeml {

namespace {

#define ZEML_COMMANDS(X)          \
  X(kCmdReadBlock, 0xA3)          \
  X(kCmdReadRoCode, 0xA1)         \
  X(kCmdReadEe16, 0xD3)           \
  X(kCmdReadEe64, 0xDF)           \
  X(kCmdReadEe128, 0xDB)          \
  X(kCmdWriteBlock, 0xA2)         \
  X(kCmdWriteConfiguration, 0xA8) \
  X(kCmdSetProtection, 0xAA)      \
  X(kCmdSendProtectCode, 0xA7)    \
  X(kCmdProgProtectCode, 0xA6)    \
  X(kCmdWriteEe16, 0xD2)          \
  X(kCmdWriteEe64, 0xDE)          \
  X(kCmdWriteEe128, 0xDA)         \
  X(kCmdSetOutTarnw, 0xD4)        \
  X(kCmdSetOutZeml, 0xD6)         \
  X(kCmdReadInTarnw, 0xD5)        \
  X(kCmdReadInZeml, 0xD7)
ZEM_COMMAND_TABLE(ZEML_COMMANDS, "zeml", kOn1356MHz, CommandFrames::classic)

constexpr uint8_t kZemlType = 246;

// A read whose reply carries `count` data bytes after the 5-byte header.
constexpr ClassicCommand read_command(uint8_t command, uint32_t wait_ms, int32_t count,
                                      bool length_checked) {
  // The data size is fixed by the command, not taken from the reply. length_must_equal repeats it
  // when length_checked is set and is -1 otherwise: kReadEe64 has 64 in both fields, kReadBlock
  // has 4 and -1.
  return {.command = command,
          .wait_ms = wait_ms,
          .shape = ReplyShape::header_then,
          .rest_size = count,
          .status = StatusCheck::before_rest,
          .length_must_equal = length_checked ? count : -1};
}

constexpr ClassicCommand kReadBlock = read_command(kCmdReadBlock, 50, 4, false);
constexpr ClassicCommand kReadRoCode = read_command(kCmdReadRoCode, 50, 8, false);
constexpr ClassicCommand kReadEe16 = read_command(kCmdReadEe16, 50, 16, false);
constexpr ClassicCommand kReadEe64 = read_command(kCmdReadEe64, 100, 64, true);
constexpr ClassicCommand kReadEe128 = read_command(kCmdReadEe128, 100, 128, true);

// A write answered by a 5-byte status reply.
constexpr ClassicCommand write_command(uint8_t command, uint32_t wait_ms, bool flush) {
  return {.command = command, .flush = flush, .wait_ms = wait_ms};
}

constexpr ClassicCommand kWriteBlock = write_command(kCmdWriteBlock, 90, false);
constexpr ClassicCommand kWriteConfiguration = write_command(kCmdWriteConfiguration, 0, false);
constexpr ClassicCommand kSetProtection = write_command(kCmdSetProtection, 0, true);
constexpr ClassicCommand kSendProtectCode = write_command(kCmdSendProtectCode, 0, false);
constexpr ClassicCommand kProgProtectCode = write_command(kCmdProgProtectCode, 0, false);
constexpr ClassicCommand kWriteEe16 = write_command(kCmdWriteEe16, 110, false);
constexpr ClassicCommand kWriteEe64 = write_command(kCmdWriteEe64, 120, false);
constexpr ClassicCommand kWriteEe128 = write_command(kCmdWriteEe128, 120, false);
constexpr ClassicCommand kSetOutTarnw = write_command(kCmdSetOutTarnw, 200, true);
constexpr ClassicCommand kSetOutZeml = write_command(kCmdSetOutZeml, 200, true);

// Inputs: a refusal is the 5-byte header alone, whose CRC is checked.
constexpr ClassicCommand input_command(uint8_t command) {
  return {.command = command,
          .wait_ms = 15,
          .shape = ReplyShape::header_then,
          .rest_size = 1,
          .status = StatusCheck::header_crc,
          .length_must_equal = 1};
}
constexpr ClassicCommand kReadInTarnw = input_command(kCmdReadInTarnw);
constexpr ClassicCommand kReadInZeml = input_command(kCmdReadInZeml);

// Request data for an EEPROM address: 2 bytes, or 3 when wide and bits 16-23 are set.
struct Address {
  uint8_t bytes[3];
  size_t size;
};
Address address_bytes(uint32_t a, bool wide) {
  // Wide 0x012345 goes out as 01 23 45, wide 0x002345 as 23 45. Without wide, 0x012345 also
  // becomes 23 45, because the upper bits are dropped. Bits 24-31 are dropped in both forms.
  if (wide && (a & 0xFF0000u) != 0) {
    return {{static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)}, 3};
  }
  return {{static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a), 0}, 2};
}

// On an error the result is passed on and out stays untouched. A null out still runs the exchange
// and discards the data.
uint32_t read_into(Driver& d, int32_t handle, const ClassicCommand& command, const uint8_t* data,
                   size_t n, uint8_t* out) {
  ClassicReply reply;
  uint32_t result = classic_exchange(d, handle, command, data, n, &reply);
  if (result != kOk) return result;
  const uint32_t count = static_cast<uint32_t>(command.rest_size);
  if (out != nullptr) {
    // The length byte comes from the command's rest_size, so out must hold one byte more than
    // that: 129 bytes for kReadEe128.
    out[0] = static_cast<uint8_t>(count);
    std::memcpy(out + 1, reply.data(), count);
  }
  return kOk;
}

uint32_t read_ee(Driver& d, int32_t handle, const ClassicCommand& command, uint32_t address,
                 bool wide, uint8_t* out) {
  Address a = address_bytes(address, wide);
  return read_into(d, handle, command, a.bytes, a.size, out);
}

// A write of `size` plain data bytes after a prefix (block byte or address).
uint32_t write_with(Driver& d, int32_t handle, const ClassicCommand& command, const uint8_t* prefix,
                    size_t prefix_size, const uint8_t* data, size_t size) {
  // Checked before the copy below, since memcpy must not be given a null source.
  if (handle == -1 || data == nullptr) return kFailure;
  // Room for the longest prefix, a 3-byte address, and the largest piece, 128 bytes. prefix_size +
  // size must stay within this, so a larger command needs a larger array.
  uint8_t request[3 + 128];
  // Commands without a prefix pass null and 0, and memcpy requires valid pointers even for a size
  // of 0.
  if (prefix_size > 0) std::memcpy(request, prefix, prefix_size);
  std::memcpy(request + prefix_size, data, size);
  return classic_exchange(d, handle, command, request, prefix_size + size, nullptr);
}

uint32_t write_ee(Driver& d, int32_t handle, const ClassicCommand& command, uint32_t address,
                  bool wide, const uint8_t* data, size_t size) {
  Address a = address_bytes(address, wide);
  return write_with(d, handle, command, a.bytes, a.size, data, size);
}

uint32_t write_byte(Driver& d, int32_t handle, const ClassicCommand& command, uint32_t value) {
  // Only the low 8 bits are sent: 0x1FF goes out as 0xFF.
  const uint8_t byte = static_cast<uint8_t>(value);
  return classic_exchange(d, handle, command, &byte, 1, nullptr);
}

}  // namespace

const CommandTable& command_table() { return kCommandTable; }

uint32_t read_block(Driver& d, int32_t handle, uint32_t block, uint8_t* out) {
  // The block number keeps 8 bits here, while write_block keeps 7 and uses the eighth for the
  // lock.
  const uint8_t b = static_cast<uint8_t>(block);
  return read_into(d, handle, kReadBlock, &b, 1, out);
}

uint32_t read_ro_code(Driver& d, int32_t handle, uint8_t* out) {
  uint32_t result = read_into(d, handle, kReadRoCode, nullptr, 0, out);
  // Set after the result is known, so a failed read does not mark the driver with this type.
  if (result == kOk) drv_set_transponder_type(d, kZemlType);
  return result;
}

uint32_t read_ee_16(Driver& d, int32_t handle, uint32_t address, uint8_t* out) {
  return read_ee(d, handle, kReadEe16, address, false, out);
}
// Of the three sizes, this one uses the wide address. write_ee_64 must encode it the same way, or
// a read and a write of the same address would send different address bytes.
uint32_t read_ee_64(Driver& d, int32_t handle, uint32_t address, uint8_t* out) {
  return read_ee(d, handle, kReadEe64, address, true, out);
}
uint32_t read_ee_128(Driver& d, int32_t handle, uint32_t address, uint8_t* out) {
  return read_ee(d, handle, kReadEe128, address, false, out);
}

uint32_t write_block(Driver& d, int32_t handle, uint32_t block, const uint8_t* data4,
                     uint32_t lock_flag) {
  // Block 5 gives 0x05, or 0x85 with lock_flag 1. Any other flag value, 2 for instance, writes
  // without the lock bit. The mask keeps a block number above 127 from setting that bit by itself.
  const uint8_t b = static_cast<uint8_t>((block & 0x7F) | (lock_flag == 1 ? 0x80 : 0));
  return write_with(d, handle, kWriteBlock, &b, 1, data4, 4);
}

// The code is written as ordinary block 1, so the block byte is 0x01, or 0x81 with the lock.
uint32_t write_ro_code(Driver& d, int32_t handle, const uint8_t* data4, uint32_t lock_flag) {
  return write_block(d, handle, 1, data4, lock_flag);
}

uint32_t write_configuration(Driver& d, int32_t handle, const uint8_t* data3) {
  return write_with(d, handle, kWriteConfiguration, nullptr, 0, data3, 3);
}

uint32_t set_protection(Driver& d, int32_t handle, uint32_t value) {
  return write_byte(d, handle, kSetProtection, value);
}

uint32_t send_protect_code(Driver& d, int32_t handle, const uint8_t* code4) {
  return write_with(d, handle, kSendProtectCode, nullptr, 0, code4, 4);
}

uint32_t prog_protect_code(Driver& d, int32_t handle, const uint8_t* current4, const uint8_t* new4) {
  // Both codes are checked before anything is sent. The result of send_protect_code is dropped, so
  // without this a null current code would go unnoticed and programming would go on, and a null
  // new code would show up only after the current one had been sent.
  if (handle == -1 || current4 == nullptr || new4 == nullptr) return kFailure;
  send_protect_code(d, handle, current4);  // a rejected code still lets programming be tried
  return write_with(d, handle, kProgProtectCode, nullptr, 0, new4, 4);
}

uint32_t write_ee_16(Driver& d, int32_t handle, uint32_t address, const uint8_t* data16) {
  return write_ee(d, handle, kWriteEe16, address, false, data16, 16);
}
uint32_t write_ee_64(Driver& d, int32_t handle, uint32_t address, const uint8_t* data64) {
  return write_ee(d, handle, kWriteEe64, address, true, data64, 64);
}
uint32_t write_ee_128(Driver& d, int32_t handle, uint32_t address, const uint8_t* data128) {
  return write_ee(d, handle, kWriteEe128, address, false, data128, 128);
}

uint32_t read_in(Driver& d, int32_t handle, Port port, uint8_t* input) {
  ClassicReply reply;
  uint32_t result = classic_exchange(d, handle, port == Port::tarnw ? kReadInTarnw : kReadInZeml,
                                     nullptr, 0, &reply);
  // The caller gets the bare input byte with no length in front, which is why this does not use
  // read_into. *input keeps its old value on failure.
  if (result == kOk && input != nullptr) *input = reply.data()[0];
  return result;
}

uint32_t set_out(Driver& d, int32_t handle, Port port, uint32_t value) {
  return write_byte(d, handle, port == Port::tarnw ? kSetOutTarnw : kSetOutZeml, value);
}

}  // namespace zem::zeml
