// SPDX-License-Identifier: Apache-2.0
// NDEF messages on transponders, and the decoding of a message's records: thin
// wrappers on the calling thread's driver context.
#include <algorithm>
#include <cstring>

#include "exports/guard.hpp"
#include "generic/ndef_tag.hpp"
#include "ndef/ndef.hpp"

using zem::default_driver;
using zem::guarded;
using zem::kFailure;
namespace ndef_tag = zem::ndef_tag;

namespace {

// A field as a length-prefixed string of at most 255 bytes (256 of room).
void put_prefixed(const zem::ndef::Bytes& field, uint8_t* out) {
  if (out == nullptr) return;
  const size_t n = std::min<size_t>(field.size(), 255);
  out[0] = static_cast<uint8_t>(n);
  if (n != 0) std::memcpy(out + 1, field.data(), n);
}

}  // namespace

extern "C" {

ZEM_API uint32_t zem_ndef_read(uint32_t tag_type, const uint8_t* uid, uint8_t* message, uint32_t message_size,
                               uint32_t* message_length) {
  return guarded(kFailure, [&] {
    return ndef_tag::read(default_driver(), tag_type, uid, message, message_size, message_length);
  });
}

ZEM_API uint32_t zem_ndef_write(uint32_t tag_type, const uint8_t* uid, const uint8_t* message,
                                uint32_t message_length, uint32_t* room) {
  return guarded(kFailure, [&] {
    return ndef_tag::write(default_driver(), tag_type, uid, message, message_length, room);
  });
}

ZEM_API uint32_t zem_ndef_format(uint32_t tag_type, const uint8_t* uid, uint32_t flags) {
  return guarded(kFailure, [&] { return ndef_tag::format(default_driver(), tag_type, uid, flags); });
}

ZEM_API uint32_t zem_ndef_lock(uint32_t tag_type, const uint8_t* uid) {
  return guarded(kFailure, [&] { return ndef_tag::lock(default_driver(), tag_type, uid); });
}

ZEM_API uint32_t zem_ndef_info(uint32_t tag_type, const uint8_t* uid, uint32_t* info) {
  return guarded(kFailure, [&] {
    if (info == nullptr) return zem::kNotSupported;
    ndef_tag::Info i;
    const uint32_t r = ndef_tag::info(default_driver(), tag_type, uid, &i);
    if (r == zem::kOk || r == zem::kNdefNoMessage) {
      const uint32_t flags = (i.read_only ? 1u : 0u) | (i.multiple_block_read ? 2u : 0u) | (i.has_message ? 4u : 0u);
      const uint32_t values[8] = {i.version, i.data_size, flags, i.message_length,
                                  i.room, i.block_size, i.container_size, i.reads};
      std::memcpy(info, values, sizeof values);
    }
    return r;
  });
}

ZEM_API uint32_t zem_ndef_record(const uint8_t* message, uint32_t message_length, uint32_t index, uint32_t* count,
                                 uint8_t* tnf, uint8_t* type, uint8_t* id, uint8_t* payload, uint32_t payload_size,
                                 uint32_t* payload_length) {
  return guarded(kFailure, [&] {
    if (message == nullptr && message_length != 0) return zem::kNotSupported;
    const zem::ndef::Decoded d = zem::ndef::decode(message, message_length);
    if (d.error != zem::ndef::Error::none) {
      if (count != nullptr) *count = 0;
      if (payload_length != nullptr) *payload_length = static_cast<uint32_t>(d.offset);
      return zem::kNdefMalformed;
    }
    if (count != nullptr) *count = static_cast<uint32_t>(d.records.size());
    if (index >= d.records.size()) return zem::kOutOfRange;
    const zem::ndef::Record& r = d.records[index];
    if (tnf != nullptr) *tnf = static_cast<uint8_t>(r.tnf);
    put_prefixed(r.type, type);
    put_prefixed(r.id, id);
    if (payload_length != nullptr) *payload_length = static_cast<uint32_t>(r.payload.size());
    if (r.payload.size() > payload_size) return zem::kNdefTooLarge;
    if (payload != nullptr && !r.payload.empty()) std::memcpy(payload, r.payload.data(), r.payload.size());
    return zem::kOk;
  });
}

}  // extern "C"
