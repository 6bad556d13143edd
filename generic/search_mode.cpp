// SPDX-License-Identifier: Apache-2.0
#include "generic/search_mode.hpp"

#include <cstring>

#include "core/command_names.hpp"
#include "core/exchange.hpp"
#include "core/frames.hpp"
#include "core/link.hpp"
#include "core/results.hpp"
#include "core/settings.hpp"
#include "families/hf/myd.hpp"
#include "reader/transponder_types.hpp"

namespace zem::search {
namespace {

#define SEARCH_COMMANDS(X) \
  X(kCmdSearchOn, 0xF1)    \
  X(kCmdSearchOff, 0xF2)
ZEM_COMMAND_TABLE(SEARCH_COMMANDS, "search", kOnEveryBand, CommandFrames::classic)

// 01 F1 03 interval mask-lo mask-hi: the reader answers 01 status 00 CRC.
constexpr ClassicCommand kSearchOn{
    .command = kCmdSearchOn, .flush = true, .wait_ms = 20, .length_must_equal = 0};
// 01 F2 00: the reader answers 01 status n, then n more bytes: the two type-bit bytes
// and the identifier of what it found, and the CRC. n = 0 when it found nothing.
constexpr ClassicCommand kSearchOff{.command = kCmdSearchOff,
                                    .flush = true,
                                    .wait_ms = 35,
                                    .shape = ReplyShape::header_then,
                                    .rest_wait_ms = 20};
// The reader's search interval in units of 20 ms; no export changes it.
constexpr uint32_t kSearchInterval = 20;
constexpr uint32_t kOptionUseMask = 0x01;
constexpr uint32_t kTypeBitsIso15693 = 0x0001;
constexpr uint32_t kUidSize = 8;

// The type code that a single family bit of the search reply sets; 0 for none.
uint8_t type_of_family_bit(uint32_t bits) {
  switch (bits) {
    case 0x0002: return 246;
    case 0x0004: return 240;
    case 0x0008: return 243;
    case 0x0010: return 242;
    case 0x0020: return reader::kTypeIcu;
    case 0x0040: return 244;
    case 0x0080: return 241;
    case 0x0100: return reader::kTypeIso14443a;
    case 0x0200: return reader::kTypePicoTag;
    case 0x0800: return 250;
    default: return 0;
  }
}

// An ISO 15693 find: the UID as the reader delivers it (u[6] the manufacturer code,
// u[7] the top byte). The manufacturer code is the type, except that a my-d chip
// outside custom mode is type 245; both my-d forms set the memory-size word.
void set_iso15693_type(Driver& d, const uint8_t* u) {
  uint8_t type = u[6];
  if (type == reader::kTypeMydCustom) {
    const bool small = u[5] != 0;
    if (u[7] == 0xE0 && hf::get_myd_custom_mode(d) == 0) {
      type = reader::kTypeMyd;
      drv_set_memory_size(d, small ? 224 : 992);
    } else {
      drv_set_memory_size(d, small ? 232 : 1000);
    }
  }
  drv_set_transponder_type(d, type);
}

}  // namespace

const CommandTable& command_table() { return kCommandTable; }

uint32_t search_on(Driver& d, int32_t handle, uint32_t options, uint32_t mask,
                   uint32_t notification) {
  const uint32_t families = (options & kOptionUseMask) != 0 ? mask : d.settings.system_mask;
  const uint8_t data[3] = {static_cast<uint8_t>(kSearchInterval * 20),
                           static_cast<uint8_t>(families), static_cast<uint8_t>(families >> 8)};
  const uint32_t result = classic_exchange(d, handle, kSearchOn, data, sizeof data, nullptr);
  if (result != kOk) return result;
  // The reader searches now; only the notification the host asked for cannot be given.
  return notification != 0 ? kNotSupported : kOk;
}

uint32_t search_off(Driver& d, int32_t handle, uint32_t /*unused*/, uint32_t* type_bits,
                    uint8_t* identifier) {
  ClassicReply reply;
  const uint32_t result = classic_exchange(d, handle, kSearchOff, nullptr, 0, &reply);
  // A reader status comes back from a checked reply; anything else is a link failure.
  const bool checked = result == kOk || (result == reply.status() && reply.size >= 5 &&
                                         classic_check(reply.frame, reply.size));
  if (!checked) return result;
  const uint32_t n = reply.length();
  if (n == 0) {
    if (type_bits != nullptr) *type_bits = 0;
    return result;
  }
  // The type bits are the first two data bytes; a single byte would leave the CRC in
  // their place and an identifier of length 255.
  if (n < 2) return kFailure;
  const uint8_t* data = reply.data();
  const uint32_t bits = data[0] + data[1] * 256u;
  if (type_bits != nullptr) *type_bits = bits;
  const uint32_t id_length = n - 2;
  if (identifier != nullptr) {
    identifier[0] = static_cast<uint8_t>(id_length);
    std::memcpy(identifier + 1, data + 2, id_length);
  }
  if (bits == kTypeBitsIso15693) {
    // The UID decides the type; a shorter identifier holds no UID to read it from.
    if (id_length < kUidSize) return kFailure;
    set_iso15693_type(d, data + 2);
  } else if (const uint8_t type = type_of_family_bit(bits); type != 0) {
    drv_set_transponder_type(d, type);
  }
  return result;
}

uint32_t search_get_state(Driver& d, int32_t handle) {
  uint32_t bits = 0;
  if (link_modem_status(d, handle, &bits) == 0) return kNotSupported;
  return (bits & platform::kModemDsr) != 0 ? 0u : 1u;
}

}  // namespace zem::search
