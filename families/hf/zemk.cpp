// SPDX-License-Identifier: Apache-2.0
// zemk commands: classic frames behind the preparation steps, with the password
// field scrambled and the remembered zone kept in the driver state.
#include "families/hf/zemk.hpp"

#include <cstring>

#include "core/command_names.hpp"
#include "core/exchange.hpp"
#include "core/results.hpp"
#include "core/settings.hpp"
#include "families/classic/tag_commands.hpp"
#include "families/classic/tag_reply.hpp"
#include "reader/reader_control.hpp"
#include "reader/reader_key.hpp"

namespace zem::zemk {

namespace {

#define ZEMK_COMMANDS(X)       \
  X(kCmdActivate, 0xCC)        \
  X(kCmdSetActiveZone, 0xCD)   \
  X(kCmdCheckPassword, 0xC6)   \
  X(kCmdWriteSystemZone, 0xC5) \
  X(kCmdWriteZone, 0xCF)       \
  X(kCmdWriteBlock32, 0xD0)    \
  X(kCmdReadUid, 0xCB)         \
  X(kCmdReadBlock32, 0xD1)     \
  X(kCmdReadZone, 0xCE)        \
  X(kCmdReadSystemZone, 0xC4)
ZEM_COMMAND_TABLE(ZEMK_COMMANDS, "zemk", kOn1356MHz, CommandFrames::classic)

// Commands that answer with the status alone: 01 status 00 CRC within 70 ms, judged by
// the CRC (the start byte is tested on reads only).
constexpr ClassicCommand status_command(uint8_t code) {
  return tag::status_reply(code, true, 70, false);
}
constexpr ClassicCommand kActivate = status_command(kCmdActivate);
constexpr ClassicCommand kSetActiveZone = status_command(kCmdSetActiveZone);
constexpr ClassicCommand kCheckPassword = status_command(kCmdCheckPassword);
constexpr ClassicCommand kWriteSystemZone = status_command(kCmdWriteSystemZone);
constexpr ClassicCommand kWriteZone = status_command(kCmdWriteZone);
constexpr ClassicCommand kWriteBlock32 = status_command(kCmdWriteBlock32);
// Reads: the 5-byte header within 70 ms (a non-zero status is returned at once), then
// the rest of the data within the command's own wait.
constexpr ClassicCommand kReadUid = tag::header_then_read(kCmdReadUid, 70, 5, 8, 25);
constexpr ClassicCommand kReadBlock32 = tag::header_then_read(kCmdReadBlock32, 70, 5, kBlockSize, 25);
constexpr ClassicCommand kReadZone = tag::header_then_read(kCmdReadZone, 70, 5, -1, 75);
constexpr ClassicCommand kReadSystemZone = tag::header_then_read(kCmdReadSystemZone, 70, 5, -1, 55);

// A read of count bytes: exactly that many must come.
ClassicCommand reading(ClassicCommand command, uint32_t count) {
  // The command arrives by value, so the shared constant keeps its own sizes. Counts here are at
  // most 32 (kMaxCount or kBlockSize), so the casts cannot change them.
  command.rest_size = static_cast<int32_t>(count);
  command.length_must_equal = static_cast<int32_t>(count);
  return command;
}

// The AFI write: the system zone's write-enable byte and the AFI's address.
constexpr uint8_t kWriteEnableAddress = 24;
constexpr uint8_t kAfiAddress = 9;
constexpr uint8_t kWriteEnable = 0x0F;
// Differs from kWriteEnable in bit 7 alone.
constexpr uint8_t kWriteDisable = 0x8F;
constexpr uint8_t kAfiMode = 0x14;
// Sets all three skip bits, so no step of write_afi runs any preparation.
constexpr uint32_t kAfiFlags = 0xFF;
constexpr uint8_t kAfiCheckB1 = 7;
constexpr uint8_t kAfiCheckB2 = 9;

// Applied to a failed power-off setting in prepare; the other results are passed on whole.
uint8_t low8(uint32_t result) { return static_cast<uint8_t>(result & 0xFF); }

// The checks made before anything is sent, and the scrambled password field.
struct Secured {
  // Stays zero when secure() is given no password, so the bytes after the field keep their
  // positions in the request.
  uint8_t field[kPasswordSize] = {};
};

// Runs before prepare in the commands that take a password, so a missing handle or a short
// password is refused before anything goes to the reader.
uint32_t secure(const Driver& d, int32_t handle, const uint8_t* password, Secured* out) {
  if (handle == kNoHandle) return kFailure;
  // A null password is valid here and leaves the field as it is; check_password and write_afi,
  // which need one, refuse null themselves.
  if (password == nullptr) return kOk;
  // The field takes three bytes of the caller's string: a shorter one would be read past.
  if (password[0] < kPasswordSize) return kNotSupported;
  uint8_t scrambled[reader::kScrambledSize];
  const uint32_t result = reader::scramble_data(d, password, scrambled);
  if (result != kOk) return result;
  // Index 0 of the scrambled string is skipped and the next three bytes are taken, so a longer
  // password is accepted but adds no bytes to the request.
  std::memcpy(out->field, scrambled + 1, kPasswordSize);
  return kOk;
}

// The preparation steps of a command; zone is null for commands without a zone.
// activation_counts: a failed activation ends the command.
uint32_t prepare(Driver& d, int32_t handle, uint32_t flags, bool activation_counts,
                 const uint8_t* zone) {
  // The order is fixed: power-off, activation, zone. With flags 0 a zone read sends the power-off
  // setting, then activate sends it again before 0xCC, then set_active_zone sends it once more
  // before 0xCD, and only then does 0xCE follow. With flags 0xFF just 0xCE goes out.
  if ((flags & kSkipAutoOff) == 0) {
    const uint32_t result = reader::set_auto_off(d, handle, kAutoOffValue);
    if (result != kOk) return low8(result);
  }
  if ((flags & kSkipActivate) == 0) {
    // The nested call gets flags 0, but activate adds kSkipActivate itself, so prepare does not
    // call activate again without end.
    const uint32_t result = activate(d, handle, 0);
    // When the result does not count, a power-off failure inside activate is ignored too, not just
    // a bad answer to 0xCC.
    if (activation_counts && result != kOk) return result;
  }
  if (zone != nullptr && (flags & kSkipZone) == 0) {
    // On success this also updates the remembered zone, which zone_command compares against right
    // after prepare.
    const uint32_t result = set_active_zone(d, handle, *zone, 0);
    if (result != kOk) return result;
  }
  return kOk;
}

// The request head: mode, option and the password field.
tag::Request head(uint8_t mode, uint8_t option, const Secured& secured) {
  tag::Request request{mode, option};
  request.add(secured.field, kPasswordSize);
  return request;
}

// A zone command: the preparation with the zone step, the bit-3 rule on the mode
// byte, the exchange, and the remembered zone after success. `tail` follows the zone
// byte; `data` (write) or `out` (read, `count` bytes) is given.
struct ZoneCommand {
  // Refers to one of the constants above; reading() copies it before changing sizes.
  const ClassicCommand& command;
  uint8_t zone;
  const uint8_t* tail;
  size_t tail_size;
  const uint8_t* data = nullptr;
  uint8_t* out = nullptr;
  uint32_t count = 0;
};

uint32_t zone_command(Driver& d, int32_t handle, const Access& access, const ZoneCommand& c) {
  Secured secured;
  uint32_t result = secure(d, handle, access.password, &secured);
  if (result != kOk) return result;
  const bool read = c.data == nullptr;
  if (read && c.out == nullptr) return kFailure;
  result = prepare(d, handle, access.flags, false, &c.zone);
  if (result != kOk) return result;
  uint8_t mode = access.mode;
  if (c.zone != d.state<ZemkState>().active_zone) mode &= static_cast<uint8_t>(~kModeSameZone);
  tag::Request request = head(mode, access.option, secured);
  request.add(&c.zone, 1).add(c.tail, c.tail_size);
  if (read) {
    result = tag::exchange_string(d, handle, reading(c.command, c.count), request, c.out, c.count);
  } else {
    request.add(c.data, c.count);
    result = tag::exchange_status(d, handle, c.command, request);
  }
  if (result == kOk && (mode & kModeSameZone) == 0) d.state<ZemkState>().active_zone = c.zone;
  return result;
}

// A system-zone command: the mode byte unchanged, no zone step.
uint32_t system_command(Driver& d, int32_t handle, uint8_t address_high, uint8_t address_low,
                        uint32_t count, const Access& access, const uint8_t* data, uint8_t* out) {
  if (count > kMaxCount) return kNotSupported;
  Secured secured;
  uint32_t result = secure(d, handle, access.password, &secured);
  if (result != kOk) return result;
  const bool read = data == nullptr;
  if (read && out == nullptr) return kFailure;
  result = prepare(d, handle, access.flags, read, nullptr);
  if (result != kOk) return result;
  tag::Request request = head(access.mode, access.option, secured);
  const uint8_t tail[3] = {address_high, address_low, static_cast<uint8_t>(count)};
  request.add(tail, sizeof tail);
  if (read)
    return tag::exchange_string(d, handle, reading(kReadSystemZone, count), request, out, count);
  request.add(data, count);
  return tag::exchange_status(d, handle, kWriteSystemZone, request);
}

uint32_t zone_access(Driver& d, int32_t handle, uint8_t zone, uint16_t address, uint32_t count,
                     const Access& access, const uint8_t* data, uint8_t* out) {
  if (count > kMaxCount) return kNotSupported;
  // The address travels high byte first: 0x0123 becomes 01 23, followed by the count.
  const uint8_t tail[3] = {static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                           static_cast<uint8_t>(count)};
  // The command holds pointers to tail and to the caller's buffers; they need to last only for
  // this call.
  return zone_command(
      d, handle, access,
      {data != nullptr ? kWriteZone : kReadZone, zone, tail, sizeof tail, data, out, count});
}

uint32_t block_access(Driver& d, int32_t handle, uint8_t zone, uint32_t block, const Access& access,
                      const uint8_t* data, uint8_t* out) {
  if (block > kMaxBlock) return kNotSupported;
  const uint8_t tail[1] = {static_cast<uint8_t>(block)};
  // The block size is not part of the tail; it sets the number of data bytes appended to a write
  // or expected from a read.
  return zone_command(d, handle, access,
                      {data != nullptr ? kWriteBlock32 : kReadBlock32, zone, tail, sizeof tail,
                       data, out, kBlockSize});
}

}  // namespace

const CommandTable& command_table() { return kCommandTable; }

uint8_t active_zone(const Driver& d) { return d.state<ZemkState>().active_zone; }

uint32_t activate(Driver& d, int32_t handle, uint32_t flags) {
  if (handle == kNoHandle) return kFailure;
  // kSkipActivate is forced because prepare itself calls activate; of the caller's flags only the
  // power-off bit has an effect.
  const uint32_t result = prepare(d, handle, flags | kSkipActivate, false, nullptr);
  if (result != kOk) return result;
  return tag::exchange_status(d, handle, kActivate, {});
}

uint32_t set_active_zone(Driver& d, int32_t handle, uint8_t zone, uint32_t flags) {
  if (handle == kNoHandle) return kFailure;
  const uint32_t result = prepare(d, handle, flags | kSkipActivate, false, nullptr);
  if (result != kOk) return result;
  const uint32_t status = tag::exchange_status(d, handle, kSetActiveZone, {zone});
  if (status == kOk) d.state<ZemkState>().active_zone = zone;
  return status;
}

uint32_t read_uid(Driver& d, int32_t handle, uint32_t flags, uint8_t option, uint8_t* uid) {
  if (handle == kNoHandle) return kFailure;
  if (uid == nullptr) return kFailure;
  // No zone is passed, so the kSkipZone bit makes no difference here.
  uint32_t result = prepare(d, handle, flags, false, nullptr);
  if (result != kOk) return result;
  result = tag::exchange_string(d, handle, kReadUid, {option}, uid, 8);
  // Recorded only after a full, valid UID answer; a failed read keeps the earlier type.
  if (result == kOk) drv_set_transponder_type(d, kType);
  return result;
}

uint32_t read_system_zone(Driver& d, int32_t handle, uint8_t address_high, uint8_t address_low,
                          uint32_t count, const Access& access, uint8_t* out) {
  return system_command(d, handle, address_high, address_low, count, access, nullptr, out);
}

uint32_t write_system_zone(Driver& d, int32_t handle, uint8_t address_high, uint8_t address_low,
                           uint32_t count, const Access& access, const uint8_t* data) {
  // Without this test system_command would take the call for a read with no output and return 63
  // instead of 79.
  if (data == nullptr) return kNotSupported;
  return system_command(d, handle, address_high, address_low, count, access, data, nullptr);
}

uint32_t check_password(Driver& d, int32_t handle, uint8_t b1, uint32_t flags, uint8_t b2,
                        const uint8_t* password) {
  if (password == nullptr) return kNotSupported;
  Secured secured;
  uint32_t result = secure(d, handle, password, &secured);
  if (result != kOk) return result;
  result = prepare(d, handle, flags, false, nullptr);
  if (result != kOk) return result;
  tag::Request request{b2, b1};
  request.add(secured.field, kPasswordSize);
  return tag::exchange_status(d, handle, kCheckPassword, request);
}

uint32_t read_zone(Driver& d, int32_t handle, uint8_t zone, uint16_t address, uint32_t count,
                   const Access& access, uint8_t* out) {
  return zone_access(d, handle, zone, address, count, access, nullptr, out);
}

uint32_t write_zone(Driver& d, int32_t handle, uint8_t zone, uint16_t address, uint32_t count,
                    const Access& access, const uint8_t* data) {
  if (count > kMaxCount) return kNotSupported;
  if (data == nullptr) return kNotSupported;
  return zone_access(d, handle, zone, address, count, access, data, nullptr);
}

uint32_t read_block_32(Driver& d, int32_t handle, uint8_t zone, uint32_t block,
                       const Access& access, uint8_t* out) {
  return block_access(d, handle, zone, block, access, nullptr, out);
}

uint32_t write_block_32(Driver& d, int32_t handle, uint8_t zone, uint32_t block,
                        const Access& access, const uint8_t* data) {
  if (block > kMaxBlock) return kNotSupported;
  if (data == nullptr) return kNotSupported;
  return block_access(d, handle, zone, block, access, data, nullptr);
}

uint32_t read_linear(Driver& d, int32_t handle, uint32_t linear, const Access& access,
                     uint8_t* out) {
  // The limit keeps the zone within one hex digit: block 37 is zone 2, block 7, and 239 is zone
  // 15, block 14. The remainder never reaches 15, so kMaxBlock cannot refuse it.
  if (linear > kMaxLinearBlock) return kNotSupported;
  return read_block_32(d, handle, static_cast<uint8_t>(linear / kBlocksPerZone),
                       linear % kBlocksPerZone, access, out);
}

uint32_t write_linear(Driver& d, int32_t handle, uint32_t linear, const Access& access,
                      const uint8_t* data) {
  // Uses the same split as read_linear, so one linear number names the same block in both
  // directions.
  if (linear > kMaxLinearBlock) return kNotSupported;
  return write_block_32(d, handle, static_cast<uint8_t>(linear / kBlocksPerZone),
                        linear % kBlocksPerZone, access, data);
}

uint32_t read_afi(Driver& d, int32_t handle, uint32_t flags, uint8_t mode, uint8_t* afi) {
  // Two bytes, since the read puts the count in front of the single data byte; the AFI is
  // therefore s[1].
  uint8_t s[2] = {};
  const uint32_t result =
      read_system_zone(d, handle, 0, kAfiAddress, 1, {flags, mode, 0, nullptr}, s);
  // A null afi still performs the read and returns its result.
  if (result == kOk && afi != nullptr) *afi = s[1];
  return result;
}

uint32_t write_afi(Driver& d, int32_t handle, uint8_t afi, const uint8_t* password) {
  if (password == nullptr) return kNotSupported;
  // Must come first: the three writes below carry no password, so this is the only step that
  // presents it.
  uint32_t result = check_password(d, handle, kAfiCheckB1, kAfiFlags, kAfiCheckB2, password);
  if (result != kOk) return result;
  const Access plain{kAfiFlags, kAfiMode, 0, nullptr};
  const uint8_t enable[1] = {kWriteEnable};
  const uint8_t value[1] = {afi};
  const uint8_t disable[1] = {kWriteDisable};
  result = write_system_zone(d, handle, 0, kWriteEnableAddress, 1, plain, enable);
  if (result != kOk) return result;
  result = write_system_zone(d, handle, 0, kAfiAddress, 1, plain, value);
  if (result != kOk) return result;
  // The result of closing is returned, so 0 means that all four exchanges succeeded.
  return write_system_zone(d, handle, 0, kWriteEnableAddress, 1, plain, disable);
}

}  // namespace zem::zemk
