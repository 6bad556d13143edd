// SPDX-License-Identifier: Apache-2.0
// EPC Gen 2 operations: intprotv4 frames with command 0x30, or the cn module.
#include "families/uhf/epc.hpp"

#include <algorithm>
#include <cstring>

#include "core/exchange.hpp"
#include "core/frames.hpp"
#include "core/results.hpp"
#include "core/settings.hpp"
#include "families/uhf/epc_request.hpp"

namespace zem::uhf {

namespace {

// The inventory waits longer for the reader to gather every transponder.
constexpr FrameCommand kInventoryExchange{
    .command = kCmdEpc, .protocol = kProtocolIntprotV4, .header_wait_ms = 800,
    .rest_wait_ms = 800};
constexpr FrameCommand kAccessExchange{
    .command = kCmdEpc, .protocol = kProtocolIntprotV4, .header_wait_ms = 300,
    .rest_wait_ms = 300};

constexpr uint8_t kAccessRead = 0x01;
constexpr uint8_t kAccessWrite = 0x00;
constexpr uint32_t kMaxWordAddress = 0xFFFFFF;  // three bytes in the request
constexpr uint32_t kMaxCnAddress = 0xFFFF;

uint32_t access_exchange(Driver& d, int32_t handle, uint8_t sub, uint8_t access,
                         const RequestBytes& data, ExchangeFrame& frame) {
  const uint8_t access_string[2] = {1, access};
  return epc_exchange(d, handle, kAccessExchange, sub, access_string, data, frame);
}

// Bank and word address, the start of every memory request.
RequestBytes memory_data(uint32_t bank, uint32_t word_address) {
  RequestBytes data;
  data.add(static_cast<uint8_t>(bank)).add24(word_address);
  return data;
}

// Word address and count of a byte range; false when it does not fit the request.
struct Words {
  uint32_t address = 0;
  uint32_t count = 0;
};
Words words_of(uint32_t start, uint32_t length) {
  return {start / 2, length / 2 + length % 2};
}
bool fits_address(const Words& w) { return w.address + (w.count - 1) <= kMaxWordAddress; }

// A memory access on the cn module, which takes the byte address (16 bits) and the
// length (8 bits) as they are: an address that does not fit is out of range, and a
// length that does not fit reaches the module's own limit of 128 (result 17).
template <class Buffer>
uint32_t cn_memory(uint32_t (*op)(Driver&, int32_t, const uint8_t*, uint8_t, uint8_t, uint16_t,
                                  uint8_t, Buffer),
                   Driver& d, int32_t handle, uint32_t bank, uint32_t start, uint32_t length,
                   const Target& target, Buffer buffer) {
  if (start > kMaxCnAddress) return kOutOfRange;
  return op(d, handle, target.id, target.length, static_cast<uint8_t>(bank),
            static_cast<uint16_t>(start), static_cast<uint8_t>(std::min(length, 255u)), buffer);
}

}  // namespace

uint32_t read_epc_gen2(Driver& d, int32_t handle, const InventoryOut& out) {
  switch (effective_protocol_type(d)) {
    case kProtocolIntprotV4:
      return read_epc_code_intprotv4(d, handle, out);
    case kProtocolCn:
      return cn::read_ids(d, handle, out);
    default:
      return kNotSupported;
  }
}

uint32_t read_epc_code_intprotv4(Driver& d, int32_t handle, const InventoryOut& out) {
  const uint8_t extended = d.settings.epc_extended_parameter;
  uint8_t access[3] = {1, kAccessRead, extended};
  if (extended != 0) access[0] = 2;
  RequestBytes filter;
  if (extended & kExtendedFilter) {
    // The stored block is itself a length-prefixed string: exactly the filter bytes travel.
    uint8_t block[kEpcFilterSize];
    drv_copy_epc_filter(d, block);
    filter.add(block + 1, std::min<size_t>(block[0], kEpcFilterSize - 1));
  }
  ExchangeFrame frame;
  uint32_t result = epc_exchange(d, handle, kInventoryExchange, kSubInventory, access, filter, frame);
  if (result != kOk) return result;

  // The reply of many transponders runs past 255 bytes: it is walked by its full
  // data length, and never past the bytes received.
  const uint32_t n = frame.data_received();
  if (n == 0) return kFailure;
  const uint8_t* data = frame.data();
  const uint8_t count = std::min(data[0], kMaxInventory);
  if (out.count != nullptr) *out.count = count;
  size_t pos = 1;
  size_t id_offset = 0;
  for (uint8_t i = 0; i < count; ++i) {
    if (pos >= n) return kFailure;
    const uint8_t length = data[pos];
    if (pos + 1 + length > n) return kFailure;
    if (out.classes != nullptr) out.classes[i] = 3;
    if (out.lengths != nullptr) out.lengths[i] = length;
    if (out.identifiers != nullptr) std::memcpy(out.identifiers + id_offset, data + pos + 1, length);
    id_offset += length;
    pos += 1 + length;
  }
  return kOk;
}

uint32_t read_words(Driver& d, int32_t handle, uint32_t bank, uint32_t start, uint32_t length,
                    const Target& target, uint8_t* out) {
  const int32_t protocol = effective_protocol_type(d);
  if (protocol == kProtocolCn) return cn_memory(cn::read_data, d, handle, bank, start, length, target, out);
  if (protocol != kProtocolIntprotV4) return kNotSupported;
  const Words w = words_of(start, length);
  if (w.count == 0 || w.count > kMaxReadWords) return kNotSupported;
  if (!fits_address(w)) return kOutOfRange;
  RequestBytes data = memory_data(bank, w.address);
  add_target(data.add(static_cast<uint8_t>(w.count)), target);
  ExchangeFrame frame;
  uint32_t result = access_exchange(d, handle, kSubReadWords, kAccessRead, data, frame);
  if (result != kOk) return result;
  const uint32_t n = frame.data_received();
  // More than a length-prefixed string holds is no answer to this request.
  if (n == 0 || n > 255) return kFailure;
  if (out != nullptr) frame.copy_data(out, 256);
  return kOk;
}

uint32_t write_words(Driver& d, int32_t handle, uint32_t bank, uint32_t start, uint32_t length,
                     const Target& target, const uint8_t* data) {
  const int32_t protocol = effective_protocol_type(d);
  if (protocol == kProtocolCn) return cn_memory(cn::write_data, d, handle, bank, start, length, target, data);
  if (protocol != kProtocolIntprotV4) return kNotSupported;
  const Words w = words_of(start, length);
  if (w.count == 0 || data == nullptr) return kNotSupported;
  if (!fits_address(w)) return kOutOfRange;
  for (uint32_t i = 0; i < w.count; ++i) {
    const uint8_t high = data[2 * i];
    const uint8_t low = 2 * i + 1 < length ? data[2 * i + 1] : 0x00;
    RequestBytes request = memory_data(bank, w.address + i);
    add_target(request.add(high).add(low), target);
    ExchangeFrame frame;
    uint32_t result = access_exchange(d, handle, kSubWriteWord, kAccessWrite, request, frame);
    if (result != kOk) return result;
  }
  return kOk;
}

uint32_t lock(Driver& d, int32_t handle, uint32_t payload, const Target& target) {
  if (effective_protocol_type(d) != kProtocolIntprotV4) return kNotSupported;
  RequestBytes data;
  add_target(data.add24((payload & 0xFFFFF) << 4), target);
  ExchangeFrame frame;
  return access_exchange(d, handle, kSubLock, kAccessWrite, data, frame);
}

uint32_t kill(Driver& d, int32_t handle, const uint8_t* password, uint8_t option,
              const Target& target) {
  if (effective_protocol_type(d) != kProtocolIntprotV4) return kNotSupported;
  if (password == nullptr) return kNotSupported;
  RequestBytes data;
  add_target(data.add(password, 4).add(option), target);
  ExchangeFrame frame;
  return access_exchange(d, handle, kSubKill, kAccessWrite, data, frame);
}

}  // namespace zem::uhf
