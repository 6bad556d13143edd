// SPDX-License-Identifier: Apache-2.0
#include "generic/hf_module.hpp"

#include <algorithm>
#include <cstring>

#include "core/frames.hpp"
#include "core/settings.hpp"
#include "families/hf/iso15693.hpp"
#include "families/hf/legic_module.hpp"
#include "families/hf/legic_reads.hpp"
#include "families/hf/zemk.hpp"
#include "generic/band.hpp"
#include "generic/hf_band.hpp"
#include "reader/transponder_types.hpp"

namespace zem::hf_module {
namespace {

// The media the identification searches, in this order, each under its mask bit.
struct Medium {
  uint32_t mask_bit;
  uint8_t medium;
  uint8_t type;  // 1: an ISO 15693 transponder whose type the UID tells
};

constexpr Medium kMedia[] = {
    {hf_band::kMaskLegic, legic::kTechLegic, legic::kType},
    {hf_band::kMaskIso15693, legic::kTechIso15693, reader::kTypeNone},
    {hf_band::kMaskZemk, legic::kTechZemk, zemk::kType},
    {hf_band::kMaskIso14443a, legic::kTechIso14443a, reader::kTypeIso14443a},
    {hf_band::kMaskPicoTag, legic::kTechPicoTag, band::kTypePicoTagFlagged},
};

// Module codes below 16 are the module's own refusals.
uint32_t module_code(uint32_t result) { return result < 16 ? kNotSupported : result; }

// Adds what one search found; entries that do not fit the queue are dropped.
void queue_found(ModuleQueue& q, uint8_t type, uint8_t count, const uint8_t* lengths,
                 const uint8_t* identifiers) {
  // Identifiers lie back to back with differing lengths, so this offset advances by each entry's
  // own length: lengths 4 and 8 put the second at offset 4.
  size_t at = 0;
  for (uint8_t i = 0; i < count; ++i) {
    // Checked before the push, which would otherwise read beyond the identifier buffer.
    if (at + lengths[i] > legic::kSearchIdentifiersSize) break;
    if (!q.push(type, identifiers + at, lengths[i])) break;
    at += lengths[i];
  }
}

// Runs the searches of an empty queue: 0 with entries queued, or the search's code.
uint32_t search_media(Driver& d, int32_t handle) {
  ModuleQueue& q = d.state<ModuleQueue>();
  uint32_t result = kNoTransponder;
  for (const Medium& m : kMedia) {
    if (result != kNoTransponder) break;
    if ((d.settings.system_mask & m.mask_bit) == 0) continue;
    uint8_t count = 0;
    uint8_t lengths[legic::kMaxSearchCount] = {};
    uint8_t identifiers[legic::kSearchIdentifiersSize] = {};
    result = legic::search_txp(d, handle, m.medium, &count, lengths, identifiers);
    if (result == kOk && count == 0) result = kNoTransponder;
    if (result == kOk) {
      q.last_medium = m.medium;
      queue_found(q, m.type, count, lengths, identifiers);
      legic::appl_state(d, handle, legic::kStateDone, nullptr);
    } else if (result != kNoTransponder) {
      result = module_code(result);
    }
  }
  legic::appl_state(d, handle, legic::kStateDone, nullptr);
  return result;
}

// Ends the application state as finish does, but passes a state byte along. The call's own result
// is ignored, so the code the caller is about to return stands.
void end_with_state(Driver& d, int32_t handle) {
  uint8_t state = 0xFF;
  legic::appl_state(d, handle, legic::kStateDone, &state);
}

// Sends an ISO 15693 frame (without its CRC) through the envelope; reply gets the
// module's counted string.
uint32_t envelope(Driver& d, int32_t handle, uint8_t* frame, size_t n, uint8_t* reply) {
  // The CRC covers the n bytes present so far and is appended behind them, so the frame buffer
  // needs two spare bytes. Read single block 5 has n = 3: the CRC goes to frame[3] and frame[4],
  // and 5 bytes are sent.
  const uint16_t crc = iso15693_frame_crc(frame, n);
  frame[n] = static_cast<uint8_t>(crc & 0xFF);
  frame[n + 1] = static_cast<uint8_t>(crc >> 8);
  const uint32_t result = legic::envelope(d, handle, legic::Bytes{frame, static_cast<uint32_t>(n + 2)}, reply);
  if (result != kOk) return module_code(result);
  // reply[0] is the count and reply[1] the transponder's flags byte, so the empty answer must be
  // ruled out before the flags are looked at. Any flag bit set is taken as a refusal.
  if (reply[0] == 0) return kFailure;
  if (reply[1] != 0) return kNoTransponder;
  return kOk;
}

// The block address a transponder type's frames carry.
uint8_t block_address(uint8_t type, uint32_t block) {
  if (type == reader::kTypeMydCustom) return static_cast<uint8_t>(block + 3);
  if (type == reader::kTypeIso15693Em) return static_cast<uint8_t>(block + 13);
  return static_cast<uint8_t>(block);
}

// The head of a frame: flags, command and (addressed) the UID.
size_t frame_head(uint8_t* frame, uint8_t flags, uint8_t command, const uint8_t* uid) {
  // Returns the index of the next free byte: 2 without a UID, 10 with one. The flags must agree
  // with the uid argument, since the transponder learns from them whether a UID follows.
  frame[0] = flags;
  frame[1] = command;
  if (uid == nullptr) return 2;
  std::memcpy(frame + 2, uid, 8);
  return 10;
}

constexpr uint8_t kIsoReadSingle = 0x20;
constexpr uint8_t kIsoWriteSingle = 0x21;
constexpr uint8_t kIsoLock = 0x22;
constexpr uint8_t kIsoReadMultiple = 0x23;
constexpr uint8_t kFlags = 0x03;           // high data rate, one subcarrier
constexpr uint8_t kFlagsAddressed = 0x23;  // and a UID
constexpr uint8_t kFlagsOption = 0x43;     // and the option flag (writes of type 7)

}  // namespace

// The complement is computed as an int, so the cast keeps only its low 16 bits: a crc16 of 0x1234
// gives 0xEDCB.
uint16_t iso15693_frame_crc(const uint8_t* frame, size_t n) {
  return static_cast<uint16_t>(~crc16(frame, n));
}

uint32_t identify(Driver& d, int32_t handle, uint8_t* identifier) {
  ModuleQueue& q = d.state<ModuleQueue>();
  uint32_t result = kOk;
  if (q.count == 0) result = search_media(d, handle);
  if (is_driver_failure(result) || q.count == 0) return result;
  // The module hands identifiers over last byte first.
  const uint8_t n = q.lengths[0];
  identifier[0] = n;
  for (uint8_t i = 0; i < n; ++i) identifier[1 + i] = q.bytes[n - 1 - i];
  uint8_t type = q.kinds[0];
  if (type == reader::kTypeNone && n >= hf::kUidSize) type = hf::iso15693_type_from_uid(d, identifier + 1);
  drv_set_transponder_type(d, type);
  q.pop();
  return kOk;
}

uint32_t select_single(Driver& d, int32_t handle) {
  const bool segment = (d.settings.system_mask & hf_band::kMaskLegicSegment) != 0;
  const uint8_t medium = segment ? d.state<ModuleQueue>().last_medium : legic::kTechIso15693;
  uint8_t count = 0;
  uint8_t lengths[legic::kMaxSearchCount] = {};
  uint8_t identifiers[legic::kSearchIdentifiersSize] = {};
  uint32_t result = legic::search_txp(d, handle, medium, &count, lengths, identifiers);
  if (result != kOk) {
    end_with_state(d, handle);
    return kNotSupported;
  }
  if (count != 1) {
    end_with_state(d, handle);
    return kNoTransponder;
  }
  uint8_t selected = 0;
  result = segment ? legic::select_txp(d, handle, medium, 0, 0, 0, &selected)
                   : legic::select_txp(d, handle, 1, 0, 1, 0, &selected);
  if (result != kOk) {
    end_with_state(d, handle);
    return kNoTransponder;
  }
  return kOk;
}

void finish(Driver& d, int32_t handle) { legic::appl_state(d, handle, legic::kStateDone, nullptr); }

uint32_t read_block(Driver& d, int32_t handle, uint8_t type, uint32_t block, const uint8_t* uid,
                    uint8_t* out) {
  if (type == reader::kTypeMydCustom || type == band::kTypePicoTagFlagged) return kNotSupported;
  uint8_t frame[16] = {};
  size_t n = 0;
  if (type == reader::kTypeIso15693Em) {
    n = frame_head(frame, kFlags, kIsoReadMultiple, nullptr);
    frame[n++] = block_address(type, block);
    frame[n++] = 0x00;  // one block
  } else if (type == reader::kTypeMyd) {
    n = frame_head(frame, kFlagsAddressed, kIsoReadSingle, uid);
    frame[n++] = block_address(type, block);
  } else {
    n = frame_head(frame, kFlags, kIsoReadSingle, nullptr);
    frame[n++] = block_address(type, block);
  }
  uint8_t reply[legic::kStringSize] = {};
  const uint32_t result = envelope(d, handle, frame, n, reply);
  if (result != kOk) return result;
  if (reply[0] < 3) return kFailure;
  out[0] = static_cast<uint8_t>(reply[0] - 3);
  std::memcpy(out + 1, reply + 2, out[0]);
  return kOk;
}

uint32_t write_block(Driver& d, int32_t handle, uint8_t type, uint32_t block, const uint8_t* uid,
                     const uint8_t* data, uint32_t size) {
  if (type == reader::kTypeMydCustom) return kNotSupported;
  uint8_t frame[16 + 64] = {};
  size_t n = 0;
  if (type == reader::kTypeIso15693Other) {
    n = frame_head(frame, kFlagsOption, kIsoWriteSingle, nullptr);
  } else if (type == reader::kTypeMyd) {
    n = frame_head(frame, kFlagsAddressed, kIsoWriteSingle, uid);
  } else {
    n = frame_head(frame, kFlags, kIsoWriteSingle, nullptr);
  }
  frame[n++] = block_address(type, block);
  std::memcpy(frame + n, data, size);
  n += size;
  uint8_t reply[legic::kStringSize] = {};
  return envelope(d, handle, frame, n, reply);
}

// Carries no UID whatever the type, so it reaches the transponder selected beforehand.
uint32_t lock_block(Driver& d, int32_t handle, uint8_t type, uint32_t block) {
  uint8_t frame[8] = {};
  size_t n = frame_head(frame, kFlags, kIsoLock, nullptr);
  frame[n++] = block_address(type, block);
  uint8_t reply[legic::kStringSize] = {};
  return envelope(d, handle, frame, n, reply);
}

// Looks up the segment named by the transponder page first and reads only if that succeeds. A null
// out still performs the read and reports its result.
uint32_t segment_read(Driver& d, int32_t handle, int32_t start, int32_t count, uint8_t* out) {
  uint32_t result = legic::search_segment(d, handle, static_cast<uint8_t>(d.settings.transponder_page),
                                          0, 0, nullptr, nullptr);
  if (result == kOk) {
    uint8_t reply[legic::kStringSize] = {};
    result = legic::read(d, handle, static_cast<uint16_t>(start), static_cast<uint8_t>(count), reply);
    if (result == kOk && out != nullptr) {
      // Never more than the caller asked for, whatever the module's count says.
      const uint8_t n = std::min<uint32_t>(reply[0], static_cast<uint32_t>(count)) & 0xFF;
      out[0] = n;
      std::memcpy(out + 1, reply + 1, n);
    }
  }
  // Runs after a failed search too, and leaves result untouched.
  end_with_state(d, handle);
  return result;
}

// Follows the same sequence as segment_read: find the segment, access it, end the state on either
// outcome.
uint32_t segment_write(Driver& d, int32_t handle, int32_t start, int32_t count, const uint8_t* data) {
  uint32_t result = legic::search_segment(d, handle, static_cast<uint8_t>(d.settings.transponder_page),
                                          0, 0, nullptr, nullptr);
  if (result == kOk) {
    result = legic::write(d, handle, static_cast<uint16_t>(start), static_cast<uint8_t>(count), data);
  }
  end_with_state(d, handle);
  return result;
}

}  // namespace zem::hf_module
