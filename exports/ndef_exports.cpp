// SPDX-License-Identifier: Apache-2.0
// The NDEF exports that do more than call one function: the container's facts as eight
// values, and the decoding of a message's records.
#include <algorithm>
#include <cstring>

#include "core/driver.hpp"
#include "core/results.hpp"
#include "generic/ndef_tag.hpp"
#include "ndef/ndef.hpp"

namespace zem::exports {
namespace {

// A field as a length-prefixed string of at most 255 bytes (256 of room).
void put_prefixed(const ndef::Bytes& field, uint8_t* out) {
  if (out == nullptr) return;
  const size_t n = std::min<size_t>(field.size(), 255);
  out[0] = static_cast<uint8_t>(n);
  if (n != 0) std::memcpy(out + 1, field.data(), n);
}

}  // namespace

uint32_t ndef_info(Driver& d, uint32_t tag_type, const uint8_t* uid, uint32_t* info) {
  if (info == nullptr) return kNotSupported;
  ndef_tag::Info i;
  const uint32_t r = ndef_tag::info(d, tag_type, uid, &i);
  if (r == kOk || r == kNdefNoMessage) {
    const uint32_t flags = (i.read_only ? 1u : 0u) | (i.multiple_block_read ? 2u : 0u) | (i.has_message ? 4u : 0u);
    const uint32_t values[8] = {i.version, i.data_size, flags, i.message_length,
                                i.room, i.block_size, i.container_size, i.reads};
    std::memcpy(info, values, sizeof values);
  }
  return r;
}

uint32_t ndef_record(Driver&, const uint8_t* message, uint32_t message_length, uint32_t index, uint32_t* count,
                     uint8_t* tnf, uint8_t* type, uint8_t* id, uint8_t* payload, uint32_t payload_size,
                     uint32_t* payload_length) {
  if (message == nullptr && message_length != 0) return kNotSupported;
  const ndef::Decoded d = ndef::decode(message, message_length);
  if (d.error != ndef::Error::none) {
    if (count != nullptr) *count = 0;
    if (payload_length != nullptr) *payload_length = static_cast<uint32_t>(d.offset);
    return kNdefMalformed;
  }
  if (count != nullptr) *count = static_cast<uint32_t>(d.records.size());
  if (index >= d.records.size()) return kOutOfRange;
  const ndef::Record& r = d.records[index];
  if (tnf != nullptr) *tnf = static_cast<uint8_t>(r.tnf);
  put_prefixed(r.type, type);
  put_prefixed(r.id, id);
  if (payload_length != nullptr) *payload_length = static_cast<uint32_t>(r.payload.size());
  if (r.payload.size() > payload_size) return kNdefTooLarge;
  if (payload != nullptr && !r.payload.empty()) std::memcpy(payload, r.payload.data(), r.payload.size());
  return kOk;
}

}  // namespace zem::exports
