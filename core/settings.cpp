// SPDX-License-Identifier: Apache-2.0
#include "core/settings.hpp"

#include <cstring>

#include "core/driver.hpp"
#include "core/frames.hpp"
#include "core/link.hpp"
#include "core/results.hpp"

namespace zem {

// Checks, stores and reads back the driver's settings, which live in d.settings and are shared by
// the operations here. Setters test their input before they store it, so a refused value leaves
// the old one in place. The protocol type also drives the port, which is set up again after a
// change. The EPC filter is kept as one packed 48-byte record: its bit pointer passes through the
// EBV pair, and the AFI mask is just a filter of a fixed shape in that record. Reading the handle
// may probe the port and close it.
uint32_t set_protocol_type(Driver& d, int32_t type) {
  switch (type) {
    case kProtocolSum:
    case kProtocolClassic:
    case kProtocolIntprotV4:
    case kProtocolCn:
    case kProtocolLen:
    case kProtocolMode4099:
    case kProtocolTunnel:
    case kProtocolAuto:
      break;
    default:
      return kNotSupported;
  }
  d.settings.protocol_type = type;
  // The port follows the protocol: baud rate and wake sequence are applied again.
  set_interface_type(d, d.settings.interface_type);
  return kOk;
}

// Resolves the automatic setting at each call instead of storing the outcome, so a later change of
// interface type changes the answer. With kProtocolAuto, interface 868 gives kProtocolIntprotV4,
// and any other, such as the default 1356, gives kProtocolClassic.
int32_t effective_protocol_type(const Driver& d) {
  if (d.settings.protocol_type != kProtocolAuto) return d.settings.protocol_type;
  return d.settings.interface_type == 868 ? kProtocolIntprotV4 : kProtocolClassic;
}

uint32_t set_system_mask(Driver& d, uint32_t mask) {
  if (mask == 0) return kFailure;
  d.settings.system_mask = mask;
  return kOk;
}

uint32_t set_timeout(Driver& d, uint32_t ms) {
  // The accepted range is 1 to 4999 ms; 5000 is already refused.
  if (ms == 0 || ms >= 5000) return kFailure;
  d.settings.timeout_ms = ms;
  return kOk;
}

// Seven bits of the pointer go in each byte, highest group first, and a set top bit says that
// another byte follows. 300 is 2 * 128 + 44, so it becomes 82 2C 00. Unused bytes on the right
// stay zero.
std::array<uint8_t, 3> ebv_encode(int64_t p) {
  if (p >= 0 && p <= 127) return {static_cast<uint8_t>(p), 0, 0};
  if (p >= 128 && p <= 16383)
    return {static_cast<uint8_t>(0x80 | (p >> 7)), static_cast<uint8_t>(p & 0x7F), 0};
  if (p >= 16384 && p <= 0x1FFFFF)
    return {static_cast<uint8_t>(0x80 | (p >> 14)), static_cast<uint8_t>(0x80 | ((p >> 7) & 0x7F)),
            static_cast<uint8_t>(p & 0x7F)};
  return {0, 0, 0};  // a pointer the three bytes cannot hold (negative ones included)
}

uint32_t ebv_decode(const uint8_t* b) {
  // Bit 23 of v is the continuation bit of the first byte and bit 15 that of the second. 82 2C 00
  // has only the first one set, so the result is 2 << 7 | 0x2C = 300. All three bytes are read
  // even for a short form, so the argument must point to three.
  uint32_t v = uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
  if ((v & 0x800000) == 0) return b[0];
  if ((v & 0x8000) == 0) return (uint32_t{b[0]} & 0x7F) << 7 | b[1];
  return (uint32_t{b[0]} & 0x7F) << 14 | (uint32_t{b[1]} & 0x7F) << 7 | b[2];
}

uint32_t get_epc_filter(const Driver& d, uint8_t* bank, uint32_t* bit_pointer, uint8_t* bit_length,
                        uint8_t* mask) {
  const auto& f = d.settings.epc_filter;
  // The first byte counts the mask bytes plus five, so 5 or less means an empty mask. The zeroed
  // default store and a filter set with zero bits both read back as no filter.
  if (f[0] <= 5) return kNotSupported;
  if (bank == nullptr || bit_pointer == nullptr || bit_length == nullptr || mask == nullptr)
    return kNotSupported;
  *bank = f[1];
  *bit_pointer = ebv_decode(&f[2]);
  *bit_length = f[5];
  // Rounds up to whole bytes: 12 bits take 2. The length byte ends at 255, so at most 32 bytes are
  // copied, and the caller's mask buffer must have room for the stored length.
  size_t n = (f[5] + 7u) / 8u;
  std::memcpy(mask, &f[6], n);
  return kOk;
}

uint32_t set_epc_filter(Driver& d, uint8_t bank, int32_t bit_pointer, int32_t bit_length,
                        const uint8_t* mask) {
  // The length byte holds the bit count, and the store holds 42 mask bytes: a longer
  // mask would read back wrong, so it is refused.
  if (bit_length < 0 || bit_length > 255) return kNotSupported;
  size_t n = static_cast<size_t>(bit_length) / 8 + (bit_length % 8 != 0 ? 1 : 0);
  if (n > kEpcFilterMaxMask) return kNotSupported;
  if (n > 0 && mask == nullptr) return kNotSupported;
  auto& f = d.settings.epc_filter;
  // Clearing comes after the checks, so a refusal keeps the old filter. It also keeps the tail of
  // a longer earlier mask out of the record, which drv_copy_epc_filter hands out whole.
  f.fill(0);
  // The five are the bank, three pointer bytes and the length byte.
  f[0] = static_cast<uint8_t>(n + 5);
  f[1] = bank;
  auto ebv = ebv_encode(bit_pointer);
  f[2] = ebv[0];
  f[3] = ebv[1];
  f[4] = ebv[2];
  f[5] = static_cast<uint8_t>(bit_length);
  if (n > 0) std::memcpy(&f[6], mask, n);
  return kOk;
}

uint32_t get_afi_mask(const Driver& d, uint8_t* afi) {
  uint8_t bank = 0, bits = 0;
  uint32_t pointer = 0;
  // Sized for the largest mask, not for one AFI byte, because get_epc_filter copies whatever
  // length is stored.
  uint8_t mask[kEpcFilterMaxMask] = {};
  if (get_epc_filter(d, &bank, &pointer, &bits, mask) != kOk || bank != 1 || pointer != 24)
    return kNotSupported;
  if (afi == nullptr) return kNotSupported;
  *afi = mask[0];
  return kOk;
}

// Replaces the whole stored filter. For AFI 0x50 the store starts 06 01 18 00 00 08 50: one mask
// byte plus five, bank 1, bit 24, eight bits, the value.
uint32_t set_afi_mask(Driver& d, uint8_t afi) { return set_epc_filter(d, 1, 24, 8, &afi); }

int32_t get_handle(Driver& d) {
  uint32_t port_type = d.link.port_type;
  // For these port types the stored handle is returned as it is, without a probe.
  if (port_type == kPortNone || port_type == kPortStream || port_type == kPortUnchecked)
    return d.settings.handle;
  int32_t h = d.settings.handle;
  if (h == kNoHandle || h == 0) return kNoHandle;
  {
    // The settings lock is taken before the port lock. Other code that needs both must keep this
    // order, or two threads can each wait for the other. Both are released at the closing brace,
    // before close_interface runs.
    std::lock_guard<std::recursive_mutex> settings_guard(d.settings_lock);
    std::lock_guard<std::recursive_mutex> port_guard(d.port_lock);
    uint32_t queued = 0;
    if (d.platform().comm_status(h, &queued)) return h;
    note_os_error(d);
  }
  // A handle that fails the probe is closed here, so this getter can end the connection; the
  // caller then sees -1.
  close_interface(d, h);
  return kNoHandle;
}

void drv_set_transponder_type(Driver& d, uint8_t type) { d.settings.transponder_type = type; }
uint8_t drv_get_transponder_type(const Driver& d) { return d.settings.transponder_type; }
void drv_set_access_state(Driver& d, uint8_t state) { d.settings.access_state = state; }
uint8_t drv_get_access_state(const Driver& d) { return d.settings.access_state; }
void drv_set_memory_size(Driver& d, uint32_t size) { d.settings.memory_size = size; }
uint32_t drv_get_memory_size(const Driver& d) { return d.settings.memory_size; }
void drv_set_identify_all(Driver& d, bool on) { d.settings.identify_all = on; }
bool drv_is_identify_all(const Driver& d) { return d.settings.identify_all; }
bool drv_is_emulation(const Driver& d) { return d.settings.emulation; }
bool drv_is_tag_present(const Driver& d) { return d.settings.tag_present; }
void drv_copy_epc_filter(const Driver& d, uint8_t* out48) {
  std::memcpy(out48, d.settings.epc_filter.data(), kEpcFilterSize);
}

}  // namespace zem
