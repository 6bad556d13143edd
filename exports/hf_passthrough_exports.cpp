// SPDX-License-Identifier: Apache-2.0
// Exports of the transparent pass-through and of ISO 14443A, MIFARE Ultralight and
// NTAG: thin wrappers on the calling thread's driver.
#include "exports/guard.hpp"
#include "families/hf/iso14443a.hpp"
#include "families/hf/passthrough.hpp"

using zem::default_driver;
using zem::guarded;
using zem::kFailure;

namespace {

uint8_t low8(uint32_t value) { return static_cast<uint8_t>(value); }

}  // namespace

extern "C" {

ZEM_API uint32_t c_send_transparent_data(int32_t handle, uint32_t request_length, uint8_t option,
                                         uint32_t /*reserved*/, const uint8_t* request,
                                         uint32_t* length, uint8_t* reply) {
  return guarded(kFailure, [&] {
    return zem::hf::send_transparent_data(default_driver(), handle, request_length, option,
                                          request, length, reply);
  });
}

ZEM_API uint32_t c_send_transparent_data_iso15693(int32_t handle, uint32_t request_length,
                                                  uint8_t option, uint32_t /*reserved*/,
                                                  const uint8_t* request, uint32_t* length,
                                                  uint8_t* reply) {
  return guarded(kFailure, [&] {
    return zem::hf::send_transparent_data_iso15693(default_driver(), handle, request_length,
                                                   option, request, length, reply);
  });
}

ZEM_API uint32_t c_send_transparent_iso15693(int32_t handle, uint32_t request_length, uint8_t a,
                                             uint8_t b, uint8_t c, const uint8_t* request,
                                             uint32_t* length, uint8_t* reply) {
  return guarded(kFailure, [&] {
    return zem::hf::send_transparent_iso15693(default_driver(), handle, request_length, a, b, c,
                                              request, length, reply);
  });
}

ZEM_API uint32_t c_transparent_HF(int32_t handle, uint32_t p1, uint32_t p2, uint32_t p3,
                                  uint32_t p4, uint32_t p5, uint32_t p6, uint32_t p7,
                                  uint32_t p8, uint32_t request_length, const uint8_t* request,
                                  uint8_t* reply) {
  return guarded(kFailure, [&] {
    zem::hf::HfParams params{{low8(p1), low8(p2), low8(p3), low8(p4), low8(p5), low8(p6),
                              low8(p7), low8(p8)}};
    return zem::hf::transparent_hf(default_driver(), handle, params, low8(request_length),
                                   request, reply);
  });
}

ZEM_API uint32_t c_communicate_sam_data(int32_t handle, uint32_t request_length,
                                        const uint8_t* request, uint8_t* length, uint8_t* data) {
  return guarded(kFailure, [&] {
    return zem::hf::communicate_sam_data(default_driver(), handle, request_length, request,
                                         length, data);
  });
}

ZEM_API uint32_t iso14443a_read_uid_sak(int32_t handle, uint32_t /*reserved1*/,
                                        uint32_t /*reserved2*/, uint8_t* uid, uint8_t* sak) {
  return guarded(kFailure, [&] {
    return zem::hf::iso14443a_read_uid_sak(default_driver(), handle, uid, sak);
  });
}

ZEM_API uint32_t iso14443a_read_transparent(int32_t handle, uint32_t /*reserved1*/,
                                            uint32_t /*reserved2*/, uint8_t page, uint8_t* data) {
  return guarded(kFailure, [&] {
    return zem::hf::iso14443a_read_transparent(default_driver(), handle, page, data);
  });
}

ZEM_API uint32_t iso14443a_write_transparent(int32_t handle, uint32_t /*reserved1*/,
                                             uint32_t /*reserved2*/, uint8_t page,
                                             const uint8_t* data) {
  return guarded(kFailure, [&] {
    return zem::hf::iso14443a_write_transparent(default_driver(), handle, page, data);
  });
}

ZEM_API uint32_t ntag_password_auth(int32_t handle, uint32_t /*reserved1*/,
                                    uint32_t /*reserved2*/, const uint8_t* password,
                                    uint32_t* pack) {
  return guarded(kFailure, [&] {
    return zem::hf::ntag_password_auth(default_driver(), handle, password, pack);
  });
}

ZEM_API uint32_t ntag_get_version(int32_t handle, uint32_t /*reserved1*/, uint32_t /*reserved2*/,
                                  uint8_t* vendor_id, uint8_t* product_type,
                                  uint8_t* product_subtype, uint8_t* major_version,
                                  uint8_t* minor_version, uint8_t* storage_size,
                                  uint8_t* protocol_type) {
  return guarded(kFailure, [&] {
    zem::hf::NtagVersion v;
    uint32_t result = zem::hf::ntag_get_version(default_driver(), handle, &v);
    if (result != zem::kOk) return result;
    uint8_t* outs[] = {vendor_id,     product_type, product_subtype, major_version,
                       minor_version, storage_size, protocol_type};
    const uint8_t values[] = {v.vendor_id,     v.product_type, v.product_subtype, v.major_version,
                              v.minor_version, v.storage_size, v.protocol_type};
    for (size_t i = 0; i < 7; ++i) {
      if (outs[i] != nullptr) *outs[i] = values[i];
    }
    return result;
  });
}

ZEM_API uint32_t mifare_ul_c_read_uid(int32_t handle, uint8_t* uid) {
  return guarded(kFailure, [&] { return zem::hf::mifare_ul_c_read_uid(default_driver(), handle, uid); });
}

ZEM_API uint32_t mifare_ul_c_read_block_16(int32_t handle, uint8_t page, uint32_t mode,
                                           uint8_t* data) {
  return guarded(kFailure, [&] {
    return zem::hf::mifare_ul_c_read_block_16(default_driver(), handle, page, mode, data);
  });
}

ZEM_API uint32_t mifare_ul_c_write_block_4(int32_t handle, uint8_t page, uint32_t mode,
                                           const uint8_t* data) {
  return guarded(kFailure, [&] {
    return zem::hf::mifare_ul_c_write_block_4(default_driver(), handle, page, mode, data);
  });
}

}  // extern "C"
