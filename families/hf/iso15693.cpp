// SPDX-License-Identifier: Apache-2.0
#include "families/hf/iso15693.hpp"

#include <algorithm>
#include <cstring>

#include "core/command_names.hpp"
#include "core/results.hpp"
#include "core/settings.hpp"
#include "families/hf/myd.hpp"
#include "families/hf/passthrough.hpp"
#include "reader/transponder_types.hpp"

namespace zem::hf {

namespace {

#define ISO15693_COMMANDS(X)      \
  X(kCmdReadUid, 0x20)            \
  X(kCmdSetOptionFlag, 0x21)      \
  X(kCmdReadUidAll, 0x22)         \
  X(kCmdStopReadUidAll, 0x28)     \
  X(kCmdReadBlock, 0x41)          \
  X(kCmdReadBlockAddressed, 0x43) \
  X(kCmdWriteBlock, 0x61)         \
  X(kCmdLockBlock, 0x62)          \
  X(kCmdWriteBlockAddressed, 0x65)
ZEM_COMMAND_TABLE(ISO15693_COMMANDS, "ISO 15693", kOn1356MHz, CommandFrames::current)

constexpr FrameCommand kReadUid{.command = kCmdReadUid};
constexpr FrameCommand kSetOptionFlag{.command = kCmdSetOptionFlag};
constexpr FrameCommand kReadUidAll{.command = kCmdReadUidAll};
constexpr FrameCommand kStopReadUidAll{.command = kCmdStopReadUidAll};
constexpr FrameCommand kReadBlock{.command = kCmdReadBlock};
constexpr FrameCommand kReadBlockAddressed{.command = kCmdReadBlockAddressed};
// Both waits are set to 200 ms for the two block writes; the read and lock commands keep the
// defaults of FrameCommand.
constexpr FrameCommand kWriteBlock{
    .command = kCmdWriteBlock, .header_wait_ms = 200, .rest_wait_ms = 200};
constexpr FrameCommand kWriteBlockAddressed{
    .command = kCmdWriteBlockAddressed, .header_wait_ms = 200, .rest_wait_ms = 200};
constexpr FrameCommand kLockBlock{.command = kCmdLockBlock};

// ISO 15693 air commands built for the pass-through.
constexpr uint8_t kIsoWriteAfi = 0x27;
constexpr uint8_t kIsoWriteDsfid = 0x29;
constexpr uint8_t kIsoLockBlock = 0x22;
constexpr uint8_t kIsoReadMultipleBlocks = 0x23;
constexpr uint8_t kIsoGetSystemInformation = 0x2B;
constexpr uint8_t kIsoGetMultipleBlockSecurity = 0x2C;

// Information flags of the get-system-information answer.
constexpr uint8_t kInfoDsfid = 0x01;
constexpr uint8_t kInfoAfi = 0x02;
constexpr uint8_t kInfoMemorySize = 0x04;

// The block-security request can ask for at most 63 blocks.
constexpr uint8_t kMaxSecurityBlocks = 64;

// my-d blocks are locked by writing byte 9 of their page.
constexpr uint8_t kMydLockByte = 9;
constexpr uint8_t kMydLockValue = 0x66;

// A block-read reply as a length-prefixed string (at most 256 bytes).
uint32_t read_reply_data(const ExchangeFrame& frame, uint8_t* out) {
  // An empty reply is a failure, so a successful read leaves at least one data byte in out. The
  // cut at 255 keeps the count within the length byte; out needs room for that byte and the data.
  if (frame.data_received() == 0) return kFailure;
  const size_t n = std::min<size_t>(frame.data_received(), 255);
  out[0] = static_cast<uint8_t>(n);
  std::memcpy(out + 1, frame.data(), n);
  return kOk;
}

// The block number as sent, past the family's reserved blocks (low 8 bits).
uint8_t block_number(uint32_t block, const BlockLayout& layout) {
  // The sum wraps at 256: with an offset of 13, block 2 is sent as 15 and block 250 as 7 (263 -
  // 256).
  return static_cast<uint8_t>(block + layout.offset);
}

uint32_t read_block_request(Driver& d, int32_t handle, const FrameCommand& command,
                            const RequestBytes& request, uint8_t* out) {
  if (out == nullptr) return kNotSupported;
  ExchangeFrame frame;
  uint32_t result = exchange_request(d, handle, command, request, frame);
  if (result != kOk) return result;
  return read_reply_data(frame, out);
}

// Sends a raw ISO 15693 request through reader command 0x7C with the option bytes
// 0, 0, 0 and leaves the transponder's reply in reply.
uint32_t send_system_request(Driver& d, int32_t handle, const RequestBytes& request,
                             uint8_t* reply) {
  // The callers read reply after a success, so a null pointer is refused before any traffic. The
  // length goes as an argument of its own here, so raw() is passed, not the length-prefixed form
  // that exchange_request sends.
  if (reply == nullptr || request.too_long()) return kNotSupported;
  uint32_t length = 0;
  return send_transparent_iso15693(d, handle, request.size(), 0, 0, 0, request.raw(), &length,
                                   reply);
}

// The flags byte follows from uid: with a UID the request is addressed and 10 bytes long (flags,
// command, UID), without one it is 2 bytes long. Parameters such as the new AFI are appended by
// the caller.
RequestBytes system_request(const uint8_t* uid, uint8_t command) {
  RequestBytes request;
  request.add(uid != nullptr ? kFlagsAddressed : kFlagsUnaddressed).add(command);
  if (uid != nullptr) request.add(uid, kUidSize);
  return request;
}

// Get system information, then the DSFID or AFI field of the answer. The reply string
// r holds r[0] data bytes: r[1] response flags, r[2] information flags, r[3..10] UID,
// then DSFID and AFI when their flags are set.
uint32_t get_system_field(Driver& d, int32_t handle, const uint8_t* uid, uint8_t field,
                          uint8_t* value, uint8_t* reply) {
  uint32_t result = send_system_request(d, handle, system_request(uid, kIsoGetSystemInformation),
                                        reply);
  if (result != kOk) return result;
  const uint8_t n = reply[0];
  // The length test comes first, so the flag bytes are looked at only when the answer holds them.
  // Any response flag set, or a field the transponder does not report, gives kNotSupported.
  if (n < 2 || reply[1] != 0 || (reply[2] & field) == 0) return kNotSupported;
  // The optional fields are packed, so the place of the AFI depends on the DSFID: information
  // flags 0x03 put the DSFID at r[11] and the AFI at r[12], while flags 0x02 put the AFI at r[11].
  size_t at = 11;
  if (field == kInfoAfi && (reply[2] & kInfoDsfid) != 0) at = 12;
  if (n < at) return kNotSupported;  // the answer ends before the field it reports
  if (value != nullptr) *value = reply[at];
  return kOk;
}

uint32_t write_system_field(Driver& d, int32_t handle, const uint8_t* uid, uint8_t command,
                            uint8_t value, uint8_t* reply) {
  RequestBytes request = system_request(uid, command);
  request.add(value);
  uint32_t result = send_system_request(d, handle, request, reply);
  if (result != kOk) return result;
  // The write counts as done only when the answer has a response flags byte and that byte is 0. An
  // empty answer is refused, as it confirms nothing.
  if (reply[0] < 1 || reply[1] != 0) return kNotSupported;
  return kOk;
}

}  // namespace

const CommandTable& iso15693_command_table() { return kCommandTable; }

// The common way out for the reader commands. A missing handle gives kFailure before the request
// is looked at; an overlong request gives kNotSupported without traffic. The reply stays in the
// caller's frame.
uint32_t exchange_request(Driver& d, int32_t handle, const FrameCommand& command,
                          const RequestBytes& request, ExchangeFrame& frame) {
  if (handle == kNoHandle) return kFailure;
  if (request.too_long()) return kNotSupported;
  return frame_exchange(d, handle, command, nullptr, request.prefixed(), nullptr, frame);
}

// For commands whose reply data does not matter: the frame is dropped and the result alone tells
// the outcome.
uint32_t exchange_status(Driver& d, int32_t handle, const FrameCommand& command,
                         const RequestBytes& request) {
  ExchangeFrame frame;
  return exchange_request(d, handle, command, request, frame);
}

// ---------------------------------------------------------------------------
// Inventory

uint8_t iso15693_type_from_uid(Driver& d, const uint8_t* u) {
  switch (u[6]) {
    case 0x04:
      switch (u[5]) {
        case 1:
          return u[4] != 0 ? reader::kTypeNxpVariant216 : reader::kTypeIso15693Nxp;
        case 2:
          return (u[4] & 0x10) != 0 ? reader::kTypeNxpVariant214 : reader::kTypeNxpVariant212;
        case 3:
          return (u[4] & 0x10) != 0 ? reader::kTypeNxpVariant215 : reader::kTypeNxpVariant213;
        default:
          return reader::kTypeIso15693Nxp;
      }
    case 0x05:
      if (u[7] == 0x60) return reader::kTypeMydCustom;
      if (get_myd_custom_mode(d) == 0) {
        drv_set_memory_size(d, u[5] != 0 ? 224 : 992);
        return reader::kTypeMyd;
      }
      drv_set_memory_size(d, u[5] != 0 ? 232 : 1000);
      return reader::kTypeMydCustom;
    case 0x07:
      return reader::kTypeIso15693Other;
    case 0x08:
      return reader::kTypeIso15693Fujitsu;
    case 0x36:
      return reader::kTypeIso15693Em36;
    case 0x16:
      switch ((u[5] >> 2) & 0x1F) {
        case 9:
          return reader::kTypeEmVariant252;
        case 10:
          return reader::kTypeEmVariant251;
        default:
          return reader::kTypeIso15693Em;
      }
    default:
      return reader::kTypeIso15693Other;
  }
}

uint8_t option_flag_for_type(uint8_t type) {
  switch (type) {
    case reader::kTypeIso15693Nxp:
    case reader::kTypeNxpVariant212:
    case reader::kTypeNxpVariant213:
      return 0x00;
    case reader::kTypeMydCustom:
      return 0xA0;
    case reader::kTypeIso15693Fujitsu:
    case reader::kTypeIso15693Em:
      return 0x81;
    case reader::kTypeIso15693Em36:
      return 0x41;
    case reader::kTypeNxpVariant214:
    case reader::kTypeNxpVariant215:
    case reader::kTypeNxpVariant216:
      return 0x02;
    case reader::kTypeMyd:
      return 0x10;
    default:
      return 0x01;
  }
}

uint8_t type_for_option_flag(uint8_t flag) {
  switch (flag) {
    case 0x00:
      return reader::kTypeIso15693Nxp;
    case 0x02:
      return reader::kTypeNxpVariant216;
    case 0x10:
      return reader::kTypeMyd;
    case 0x41:
      return reader::kTypeIso15693Em36;
    case 0x81:
      return reader::kTypeIso15693Em;
    case 0xA0:
      return reader::kTypeMydCustom;
    default:
      return reader::kTypeIso15693Other;
  }
}

uint32_t read_uid(Driver& d, int32_t handle, uint8_t* uid_string) {
  if (handle == kNoHandle) return kFailure;
  if (uid_string == nullptr) return kNotSupported;
  ExchangeFrame frame;
  uint32_t result = exchange_request(d, handle, kReadUid, RequestBytes{}, frame);
  if (result != kOk) return result;
  // A UID is 8 bytes; a shorter answer is not a UID.
  if (frame.data_received() < kUidSize) return kFailure;
  uid_string[0] = kUidSize;
  std::memcpy(uid_string + 1, frame.data(), kUidSize);
  // The type has to be recorded before set_option_flag runs, since the automatic mode derives the
  // flag from it. If that second exchange fails, the result is kFailure although uid_string and
  // the type have already been written.
  drv_set_transponder_type(d, iso15693_type_from_uid(d, uid_string + 1));
  if (set_option_flag(d, handle, kOptionFlagAutomatic) != kOk) return kFailure;
  return kOk;
}

// In automatic mode the recorded type decides the flag and stays as it is. An explicit flag works
// the other way round: its low byte decides the type, which is recorded before the exchange and
// stays even if the exchange fails. Passing 0x81 thus makes later block calls use the EM offset of
// 13.
uint32_t set_option_flag(Driver& d, int32_t handle, uint32_t flag) {
  if (handle == kNoHandle) return kFailure;
  uint8_t byte = 0;
  if (flag == kOptionFlagAutomatic) {
    byte = option_flag_for_type(drv_get_transponder_type(d));
  } else {
    byte = static_cast<uint8_t>(flag);
    drv_set_transponder_type(d, type_for_option_flag(byte));
  }
  return exchange_status(d, handle, kSetOptionFlag, RequestBytes{}.add(byte));
}

// One command starts a series of replies, one UID in each, received into the same frame until the
// reader reports kStatusSeriesEnd. A broken series is stopped with a command of its own, and UIDs
// gathered before the break still count: the result is kOk if there is at least one.
uint32_t read_uid_all(Driver& d, int32_t handle, uint8_t* count, uint8_t* list) {
  if (handle == kNoHandle) return kFailure;
  if (count == nullptr || list == nullptr) return kNotSupported;
  *count = 0;
  bool broken = false;
  {
    ExchangeFrame frame;
    uint32_t sent = frame_send(d, handle, kReadUidAll, nullptr, RequestBytes{}.prefixed(), nullptr,
                               frame);
    if (sent != kOk) return sent;
    for (;;) {
      const uint32_t status = frame_receive(d, handle, kReadUidAll.header_wait_ms,
                                            kReadUidAll.rest_wait_ms, frame);
      // No reply header at all: the series is gone, nothing to stop.
      if (!frame.valid) return kFailure;
      // The frame check precedes the look at the status, so a damaged reply cannot end the series
      // as if it were complete.
      if (!frame.check_reply()) {
        broken = true;
        break;
      }
      if (status == kStatusSeriesEnd) break;
      if (status != kOk) continue;  // the reader reports a status of its own: skipped
      // A reply without a whole UID, or one UID more than the list holds, breaks the series.
      if (frame.data_received() < kUidSize || *count >= kMaxUids) {
        broken = true;
        break;
      }
      list[0] = static_cast<uint8_t>(list[0] + kUidSize);
      // UIDs are packed after the length byte: the third one (*count is 2) goes to list[17..24].
      // The limit test above runs before this copy and keeps it within kMaxUids entries.
      std::memcpy(list + 1 + kUidSize * *count, frame.data(), kUidSize);
      ++*count;
    }
  }
  if (broken) {
    // Runs after the inner block has ended the life of the series frame; the stop makes its
    // exchange with a new one. If it fails, its status replaces the result, even when UIDs were
    // found.
    uint32_t stopped = stop_read_uid_all(d, handle);
    if (stopped != kOk) return stopped & 0xFF;
  }
  return *count > 0 ? kOk : kNoTransponder;
}

uint32_t stop_read_uid_all(Driver& d, int32_t handle) {
  return exchange_status(d, handle, kStopReadUidAll, RequestBytes{});
}

// ---------------------------------------------------------------------------
// Blocks

BlockLayout block_layout(uint8_t type) {
  switch (type) {
    case reader::kTypeMydCustom:
      return {3, 8};
    case reader::kTypeIso15693Fujitsu:
      return {0, 8};
    case reader::kTypeIso15693Em:
      return {13, 8};
    default:
      return {0, 4};
  }
}

uint32_t read_block(Driver& d, int32_t handle, uint32_t block, uint8_t* out) {
  if (handle == kNoHandle) return kFailure;
  const BlockLayout layout = block_layout(drv_get_transponder_type(d));
  return read_block_request(d, handle, kReadBlock, RequestBytes{}.add(block_number(block, layout)),
                            out);
}

uint32_t read_block_addressed(Driver& d, int32_t handle, const uint8_t* uid, uint32_t block,
                              uint8_t* out) {
  if (handle == kNoHandle) return kFailure;
  if (uid == nullptr) return kNotSupported;
  const BlockLayout layout = block_layout(drv_get_transponder_type(d));
  RequestBytes request;
  request.add(block_number(block, layout)).add(uid, kUidSize);
  return read_block_request(d, handle, kReadBlockAddressed, request, out);
}

uint32_t write_block(Driver& d, int32_t handle, uint32_t block, const uint8_t* data) {
  if (handle == kNoHandle) return kFailure;
  if (data == nullptr) return kNotSupported;
  const BlockLayout layout = block_layout(drv_get_transponder_type(d));
  RequestBytes request;
  // The recorded type decides how many bytes are read from data, 4 or 8, so the caller's buffer
  // must hold a whole block of that type.
  request.add(block_number(block, layout)).add(data, layout.block_size);
  return exchange_status(d, handle, kWriteBlock, request);
}

uint32_t write_block_addressed(Driver& d, int32_t handle, const uint8_t* uid, uint32_t block,
                               const uint8_t* data) {
  if (handle == kNoHandle) return kFailure;
  if (uid == nullptr || data == nullptr) return kNotSupported;
  const BlockLayout layout = block_layout(drv_get_transponder_type(d));
  RequestBytes request;
  // The block number goes before the UID, as in the addressed read; with 8-byte blocks the request
  // is 17 bytes long.
  request.add(block_number(block, layout)).add(uid, kUidSize).add(data, layout.block_size);
  return exchange_status(d, handle, kWriteBlockAddressed, request);
}

uint32_t lock_block(Driver& d, int32_t handle, uint32_t block) {
  if (handle == kNoHandle) return kFailure;
  const uint8_t type = drv_get_transponder_type(d);
  const BlockLayout layout = block_layout(type);
  if (type == reader::kTypeMydCustom) {
    return myd_write_byte(d, handle, block_number(block, layout), kMydLockByte, kMydLockValue);
  }
  return exchange_status(d, handle, kLockBlock, RequestBytes{}.add(block_number(block, layout)));
}

// ---------------------------------------------------------------------------
// System commands through the pass-through

uint32_t get_multiple_block_security(Driver& d, int32_t handle, const uint8_t* uid, uint8_t option,
                                     uint8_t flags, uint8_t first_block, uint8_t block_count,
                                     uint8_t* reply) {
  if (block_count >= kMaxSecurityBlocks || reply == nullptr) return kNotSupported;
  RequestBytes request;
  // The flags come from the caller and are not derived from uid, unlike in system_request, so they
  // must agree with whether a UID is passed. The request is 12 bytes long with a UID and 4
  // without.
  request.add(flags).add(kIsoGetMultipleBlockSecurity);
  if (uid != nullptr) request.add(uid, kUidSize);
  request.add(first_block).add(block_count);
  uint32_t expected = block_count + 1u;
  return send_transparent_data(d, handle, request.size(), option, request.raw(), &expected, reply);
}

uint32_t get_afi(Driver& d, int32_t handle, const uint8_t* uid, uint8_t* afi, uint8_t* reply) {
  return get_system_field(d, handle, uid, kInfoAfi, afi, reply);
}

uint32_t read_multiple_blocks_addressed(Driver& d, int32_t handle, const uint8_t* uid, uint32_t first,
                                        uint32_t count, uint8_t* out) {
  if (uid == nullptr || out == nullptr) return kNotSupported;
  const uint8_t type = drv_get_transponder_type(d);
  const BlockLayout layout = block_layout(type);
  const uint32_t block = first + layout.offset;
  // The answer's flag byte and the blocks fit a reply string of 255 bytes.
  if (type == reader::kTypeMydCustom || count == 0 || block + count > 256 || 1 + count * layout.block_size > 255) {
    return kNotSupported;
  }
  RequestBytes request = system_request(uid, kIsoReadMultipleBlocks);
  request.add(static_cast<uint8_t>(block)).add(static_cast<uint8_t>(count - 1));
  uint8_t reply[kReplyStringSize] = {};
  const uint32_t result = send_system_request(d, handle, request, reply);
  if (result != kOk) return result;
  const size_t bytes = count * layout.block_size;
  if (reply[0] < 1 + bytes || reply[1] != 0) return kNotSupported;
  std::memcpy(out, reply + 2, bytes);
  return kOk;
}

uint32_t lock_block_addressed(Driver& d, int32_t handle, const uint8_t* uid, uint32_t block) {
  if (uid == nullptr) return kNotSupported;
  const uint8_t type = drv_get_transponder_type(d);
  if (type == reader::kTypeMydCustom) return kNotSupported;
  RequestBytes request = system_request(uid, kIsoLockBlock);
  request.add(block_number(block, block_layout(type)));
  uint8_t reply[kReplyStringSize] = {};
  const uint32_t result = send_system_request(d, handle, request, reply);
  if (result != kOk) return result;
  if (reply[0] < 1 || reply[1] != 0) return kNotSupported;
  return kOk;
}

uint32_t get_memory_size(Driver& d, int32_t handle, const uint8_t* uid, MemorySize* size) {
  uint8_t reply[kReplyStringSize] = {};
  uint32_t result = send_system_request(d, handle, system_request(uid, kIsoGetSystemInformation),
                                        reply);
  if (result != kOk) return result;
  const uint8_t n = reply[0];
  if (n < 10 || reply[1] != 0) return kNotSupported;
  *size = MemorySize{};
  const uint8_t flags = reply[2];
  if ((flags & kInfoMemorySize) == 0) return kOk;
  // After the flags and the UID: DSFID and AFI when present, then the block count - 1
  // and the block size - 1 (low five bits).
  size_t at = 11 + ((flags & kInfoDsfid) != 0 ? 1 : 0) + ((flags & kInfoAfi) != 0 ? 1 : 0);
  if (n < at + 1) return kNotSupported;
  size->known = true;
  size->blocks = reply[at] + 1u;
  size->block_size = (reply[at + 1] & 0x1Fu) + 1u;
  return kOk;
}

uint32_t get_dsfid(Driver& d, int32_t handle, const uint8_t* uid, uint8_t* dsfid, uint8_t* reply) {
  return get_system_field(d, handle, uid, kInfoDsfid, dsfid, reply);
}

uint32_t write_afi(Driver& d, int32_t handle, const uint8_t* uid, uint8_t afi, uint8_t* reply) {
  return write_system_field(d, handle, uid, kIsoWriteAfi, afi, reply);
}

uint32_t write_dsfid(Driver& d, int32_t handle, const uint8_t* uid, uint8_t dsfid, uint8_t* reply) {
  return write_system_field(d, handle, uid, kIsoWriteDsfid, dsfid, reply);
}

}  // namespace zem::hf
