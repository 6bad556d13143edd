// SPDX-License-Identifier: Apache-2.0
// The ISO 14443A pass-through and NTAG exports that do more than call one function.
#include <cstddef>

#include "core/driver.hpp"
#include "core/results.hpp"
#include "families/hf/iso14443a.hpp"
#include "families/hf/passthrough.hpp"

namespace zem::exports {
namespace {

// Drops the bits above the lowest eight: 0x1FF becomes 0xFF, and 0x100 becomes 0. The cast is
// explicit because the braces that build HfParams reject an implicit narrowing.
uint8_t low8(uint32_t value) { return static_cast<uint8_t>(value); }

}  // namespace

// The eight option values and the request length arrive as 32-bit values; their low
// 8 bits are sent.
uint32_t transparent_hf(Driver& d, int32_t handle, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4,
                        uint32_t p5, uint32_t p6, uint32_t p7, uint32_t p8, uint32_t request_length,
                        const uint8_t* request, uint8_t* reply) {
  hf::HfParams params{{low8(p1), low8(p2), low8(p3), low8(p4), low8(p5), low8(p6), low8(p7), low8(p8)}};
  return hf::transparent_hf(d, handle, params, low8(request_length), request, reply);
}

// The seven version bytes, each to its own output (any may be null).
uint32_t ntag_get_version(Driver& d, int32_t handle, uint32_t /*reserved1*/, uint32_t /*reserved2*/,
                          uint8_t* vendor_id, uint8_t* product_type, uint8_t* product_subtype,
                          uint8_t* major_version, uint8_t* minor_version, uint8_t* storage_size,
                          uint8_t* protocol_type) {
  hf::NtagVersion v;
  const uint32_t result = hf::ntag_get_version(d, handle, &v);
  if (result != kOk) return result;
  uint8_t* outs[] = {vendor_id, product_type, product_subtype, major_version, minor_version, storage_size,
                     protocol_type};
  const uint8_t values[] = {v.vendor_id,     v.product_type, v.product_subtype, v.major_version,
                            v.minor_version, v.storage_size, v.protocol_type};
  for (size_t i = 0; i < 7; ++i) {
    if (outs[i] != nullptr) *outs[i] = values[i];
  }
  return result;
}

}  // namespace zem::exports
