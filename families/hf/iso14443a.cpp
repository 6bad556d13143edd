// SPDX-License-Identifier: Apache-2.0
// ISO 14443A, MIFARE Ultralight and NTAG: the raw ISO 14443-3 frames sent through
// the 0x7D pass-through, the classification built on them, and the reader's own
// Ultralight commands 0xC8, 0xC9 and 0xCA.
#include "families/hf/iso14443a.hpp"

#include <cstring>
#include <initializer_list>

#include "core/command_names.hpp"
#include "core/exchange.hpp"
#include "core/results.hpp"
#include "core/settings.hpp"
#include "families/hf/passthrough.hpp"

namespace zem::hf {

namespace {

#define ISO14443A_COMMANDS(X) \
  X(kCmdUlReadUid, 0xC8)      \
  X(kCmdUlReadBlock16, 0xC9)  \
  X(kCmdUlWriteBlock4, 0xCA)
ZEM_COMMAND_TABLE(ISO14443A_COMMANDS, "ISO 14443A", kOn1356MHz, CommandFrames::classic)

// Parameter bytes of 0x7D. p3 = 2: the reader appends a CRC_A to the request; p4 = 2:
// the answer carries one; p7: valid bits of the last request byte (0 = all 8).
constexpr HfParams kParamsShortFrame{{2, 2, 0, 0, 0, 10, 7, 0}};  // REQA, 7 bits
constexpr HfParams kParamsAnticollision{{2, 2, 0, 0, 0, 10, 0, 0}};
constexpr HfParams kParamsCrcBoth{{2, 2, 2, 2, 0, 10, 0, 0}};  // select, READ, 1A, 1B, 60
constexpr HfParams kParamsWrite{{2, 2, 2, 0, 0, 10, 0, 0}};    // the 4-bit ACK has no CRC_A

constexpr uint8_t kReqa = 0x26;
constexpr uint8_t kSelectCode[3] = {0x93, 0x95, 0x97};  // cascade levels 1, 2, 3
constexpr uint8_t kNvbAnticollision = 0x20;
constexpr uint8_t kNvbSelect = 0x70;
constexpr uint8_t kRead = 0x30;
constexpr uint8_t kWrite = 0xA2;
constexpr uint8_t kUlcAuthenticate = 0x1A;
constexpr uint8_t kPwdAuth = 0x1B;
constexpr uint8_t kGetVersion = 0x60;
constexpr uint8_t kUlcAuthAnswerStart = 0xAF;
constexpr uint8_t kAck = 0x0A;  // the 4-bit acknowledge of a WRITE

// One raw frame with its answer as a reply string (length byte, then the data).
struct RawAnswer {
  uint8_t bytes[kReplyStringSize] = {};
  uint8_t size() const { return bytes[0]; }
  const uint8_t* data() const { return bytes + 1; }
};

uint32_t send_raw(Driver& d, int32_t handle, const HfParams& params,
                  std::initializer_list<uint8_t> frame, RawAnswer* answer) {
  uint8_t request[8] = {};
  size_t n = 0;
  for (uint8_t b : frame) request[n++] = b;
  return transparent_hf(d, handle, params, static_cast<uint8_t>(n), request,
                        answer != nullptr ? answer->bytes : nullptr);
}

uint32_t send_raw(Driver& d, int32_t handle, const HfParams& params, const uint8_t* request,
                  uint8_t n, RawAnswer* answer) {
  return transparent_hf(d, handle, params, n, request,
                        answer != nullptr ? answer->bytes : nullptr);
}

// Anticollision and select of one cascade level; `level_bytes` receives the 4 bytes
// of the level (a cascade tag included) and *sak the select answer's first byte.
uint32_t select_level(Driver& d, int32_t handle, int level, uint8_t* level_bytes, uint8_t* sak) {
  RawAnswer anticollision;
  uint32_t result = send_raw(d, handle, kParamsAnticollision,
                             {kSelectCode[level], kNvbAnticollision}, &anticollision);
  if (result != kOk) return result;
  if (anticollision.size() != 5) return kNoTransponder;
  // The select carries the 4 bytes and the BCC as the transponder sent them.
  uint8_t select[7] = {kSelectCode[level], kNvbSelect};
  std::memcpy(select + 2, anticollision.data(), 5);
  RawAnswer answer;
  result = send_raw(d, handle, kParamsCrcBoth, select, sizeof select, &answer);
  if (result != kOk) return result;
  std::memcpy(level_bytes, anticollision.data(), 4);
  *sak = answer.data()[0];
  return kOk;
}

// Page numbering of the reader's Ultralight commands: mode 0 counts from the first
// user page (page 4), mode 1 sends the page as given.
bool page_on_wire(uint8_t page, uint32_t mode, uint8_t* wire) {
  if (mode > 1) return false;
  *wire = static_cast<uint8_t>(page + (mode == 0 ? 4 : 0));
  return true;
}

// 0xC8: the UID of the Ultralight in the field, as many bytes as the length says; a
// header without data is taken as it is, without its CRC test.
constexpr ClassicCommand kUlReadUid{.command = kCmdUlReadUid, .wait_ms = 50, .wait_count = 5,
                                    .shape = ReplyShape::header_then, .reply_size = 5,
                                    .status = StatusCheck::before_rest, .check_empty = false};
// 0xC9: 16 bytes (four pages) from a page.
constexpr ClassicCommand kUlReadBlock16{.command = kCmdUlReadBlock16, .wait_ms = 55, .wait_count = 5,
                                        .shape = ReplyShape::header_then, .reply_size = 5,
                                        .rest_size = 16, .rest_wait_ms = 55,
                                        .status = StatusCheck::before_rest,
                                        .length_must_equal = 16};
// 0xCA: one page; the answer is a bare status frame, trusted on its CRC alone.
constexpr ClassicCommand kUlWriteBlock4{.command = kCmdUlWriteBlock4, .wait_ms = 55, .reply_size = 5,
                                        .check_start = false};

// GET_VERSION answers by product subtype and storage size.
struct VersionType {
  uint8_t subtype;
  uint8_t storage;
  uint8_t type;
};
constexpr VersionType kVersionTypes[] = {
    {0x01, 0x0B, 182}, {0x01, 0x0E, 183}, {0x02, 0x0F, 177}, {0x02, 0x11, 178},
    {0x02, 0x13, 179}, {0x04, 0x0F, 184}, {0x04, 0x13, 185}, {0x05, 0x13, 180},
    {0x05, 0x15, 181},
};

}  // namespace

const CommandTable& iso14443a_command_table() { return kCommandTable; }

uint32_t iso14443a_read_uid_sak(Driver& d, int32_t handle, uint8_t* uid_string, uint8_t* sak) {
  if (handle == kNoHandle) return kFailure;
  uint32_t result = send_raw(d, handle, kParamsShortFrame, {kReqa}, nullptr);
  if (result != kOk) return result;
  uint8_t uid[kUidStringSize] = {};
  uint8_t level_bytes[4] = {};
  uint8_t level_sak = 0;
  uint8_t length = 0;
  for (int level = 0; level < 3; ++level) {
    result = select_level(d, handle, level, level_bytes, &level_sak);
    if (result != kOk) return result;
    if (sak != nullptr) *sak = level_sak;
    // A level that is not the last starts with the cascade tag: its last three
    // bytes belong to the UID, and the next level follows them.
    std::memcpy(uid + 1 + length, level_bytes, 4);
    if (level == 2 || level_sak != kSakCascade) {
      length = static_cast<uint8_t>(length + 4);
      break;
    }
    std::memmove(uid + 1 + length, level_bytes + 1, 3);
    length = static_cast<uint8_t>(length + 3);
  }
  uid[0] = length;
  if (uid_string != nullptr) std::memcpy(uid_string, uid, 1u + length);
  return kOk;
}

uint32_t iso14443a_read_transparent(Driver& d, int32_t handle, uint8_t page, uint8_t* out17) {
  if (handle == kNoHandle) return kFailure;
  RawAnswer answer;
  uint32_t result = send_raw(d, handle, kParamsCrcBoth, {kRead, page}, &answer);
  if (result != kOk) return result;
  if (out17 != nullptr) {
    // The output holds 16 data bytes; a longer answer is cut there and says so.
    std::memcpy(out17, answer.bytes, kPageReadSize);
    if (out17[0] > kPageReadSize - 1) out17[0] = kPageReadSize - 1;
  }
  return kOk;
}

uint32_t iso14443a_write_transparent(Driver& d, int32_t handle, uint8_t page,
                                     const uint8_t* data4) {
  if (handle == kNoHandle) return kFailure;
  if (data4 == nullptr) return kNotSupported;
  RawAnswer answer;
  uint32_t result = send_raw(d, handle, kParamsWrite,
                             {kWrite, page, data4[0], data4[1], data4[2], data4[3]}, &answer);
  if (result != kOk) return result;
  // The transponder acknowledges with the 4-bit ACK, which the reader hands on as the
  // one byte 0x0A; any other answer (a NAK: 0x0, 0x1, 0x4, 0x5, ...) means that
  // nothing was written.
  if (answer.size() != 1 || answer.data()[0] != kAck) return kTransponderNak;
  return kOk;
}

uint32_t ntag_password_auth(Driver& d, int32_t handle, const uint8_t* password4, uint32_t* pack) {
  if (handle == kNoHandle) return kFailure;
  if (password4 == nullptr) return kNotSupported;
  RawAnswer answer;
  uint32_t result = send_raw(d, handle, kParamsCrcBoth,
                             {kPwdAuth, password4[0], password4[1], password4[2], password4[3]},
                             &answer);
  if (result != kOk) return result;
  // A transponder that accepts the password answers with its 2-byte PACK; anything
  // shorter is no acceptance.
  if (answer.size() < 2) return kNoTransponder;
  if (pack != nullptr) *pack = answer.data()[0] * 256u + answer.data()[1];
  return kOk;
}

uint32_t ntag_get_version(Driver& d, int32_t handle, NtagVersion* version) {
  if (handle == kNoHandle) return kFailure;
  RawAnswer answer;
  uint32_t result = send_raw(d, handle, kParamsCrcBoth, {kGetVersion}, &answer);
  if (result != kOk) return result;
  if (answer.size() != 8) return kNoTransponder;
  const uint8_t* v = answer.data();  // v[0] is the fixed header
  if (version != nullptr) {
    *version = NtagVersion{v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
  }
  return kOk;
}

uint32_t ulc_auth_probe(Driver& d, int32_t handle) {
  if (handle == kNoHandle) return kFailure;
  RawAnswer answer;
  uint32_t result = send_raw(d, handle, kParamsCrcBoth, {kUlcAuthenticate, 0x00}, &answer);
  if (result != kOk) return result;
  return answer.size() == 9 && answer.data()[0] == kUlcAuthAnswerStart ? kOk : kNoTransponder;
}

uint8_t iso14443a_type_from_sak(Driver& d, uint8_t sak, int32_t handle) {
  if (sak & 0x02) return kTypeIso14443aGeneric;
  if (sak & 0x08) {
    if (sak & 0x10) return kTypeMifareClassic4k;
    return (sak & 0x01) ? kTypeMifareMini : kTypeMifareClassic1k;
  }
  if (sak & 0x10) return (sak & 0x01) ? kTypeMifarePlus4k : kTypeMifarePlus2k;
  if (sak & 0x20) return kTypeIso14443a4;

  NtagVersion version;
  if (ntag_get_version(d, handle, &version) == kOk) {
    for (const VersionType& row : kVersionTypes) {
      if (row.subtype == version.product_subtype && row.storage == version.storage_size) {
        return row.type;
      }
    }
    return kTypeUltralightFamily;
  }
  // A transponder that refused a command is halted: select it again before each probe.
  uint8_t uid[kUidStringSize] = {};
  uint8_t again = 0;
  if (iso14443a_read_uid_sak(d, handle, uid, &again) != kOk) return kTypeUltralightFamily;
  if (ulc_auth_probe(d, handle) == kOk) return kTypeUltralightC;
  if (iso14443a_read_uid_sak(d, handle, uid, &again) != kOk) return kTypeUltralightFamily;
  uint8_t pages[kPageReadSize] = {};
  if (iso14443a_read_transparent(d, handle, 16, pages) == kOk) return kTypeUltralightLarge;
  return kTypeUltralightFamily;
}

uint8_t iso14443a_detect_type(Driver& d, int32_t handle) {
  // Room for a triple-size UID: the length byte and 10 bytes.
  uint8_t uid[kUidStringSize] = {};
  uint8_t sak = 0;
  if (iso14443a_read_uid_sak(d, handle, uid, &sak) != kOk) return kTypeIso14443aGeneric;
  return iso14443a_type_from_sak(d, sak, handle);
}

uint32_t mifare_ul_c_read_uid(Driver& d, int32_t handle, uint8_t* uid_string) {
  ClassicReply reply;
  uint32_t result = classic_exchange(d, handle, kUlReadUid, nullptr, 0, &reply);
  if (result != kOk) return result;
  uint8_t n = reply.length();
  if (n == 0) return kOk;  // the reader found nothing to report
  // An ISO 14443A UID has at most 10 bytes, and the UID string has room for no more.
  if (n > kUidStringSize - 1) return kFailure;
  if (uid_string != nullptr) {
    uid_string[0] = n;
    std::memcpy(uid_string + 1, reply.data(), n);
  }
  drv_set_transponder_type(d, kTypeIso14443aGeneric);
  return kOk;
}

uint32_t mifare_ul_c_read_block_16(Driver& d, int32_t handle, uint8_t page, uint32_t mode,
                                   uint8_t* out17) {
  if (handle == kNoHandle) return kFailure;
  uint8_t wire = 0;
  if (!page_on_wire(page, mode, &wire)) return kNotSupported;
  ClassicReply reply;
  uint32_t result = classic_exchange(d, handle, kUlReadBlock16, &wire, 1, &reply);
  if (result != kOk) return result;
  if (out17 != nullptr) {
    out17[0] = 16;
    std::memcpy(out17 + 1, reply.data(), 16);
  }
  return kOk;
}

uint32_t mifare_ul_c_write_block_4(Driver& d, int32_t handle, uint8_t page, uint32_t mode,
                                   const uint8_t* data4) {
  if (handle == kNoHandle) return kFailure;
  uint8_t request[5] = {};
  if (!page_on_wire(page, mode, &request[0])) return kNotSupported;
  if (data4 == nullptr) return kNotSupported;
  std::memcpy(request + 1, data4, 4);
  return classic_exchange(d, handle, kUlWriteBlock4, request, sizeof request, nullptr);
}

}  // namespace zem::hf
