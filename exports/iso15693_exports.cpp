// SPDX-License-Identifier: Apache-2.0
// Exports of the transponder type table, ISO 15693 and my-d: thin wrappers on the
// process default driver.
#include "exports/guard.hpp"
#include "families/hf/iso15693.hpp"
#include "families/hf/myd.hpp"
#include "generic/transponder_parameters.hpp"

using zem::default_driver;
using zem::guarded;
using zem::kFailure;

extern "C" {

ZEM_API uint32_t c_get_transponder_parameters(uint32_t* type, uint32_t* memory_size,
                                              uint32_t* family_bit, uint32_t* reserved) {
  return guarded(kFailure, [&] {
    return zem::generic::get_transponder_parameters(default_driver(), type, memory_size,
                                                    family_bit, reserved);
  });
}

ZEM_API uint32_t iso15693_read_uid(int32_t handle, uint8_t* uid) {
  return guarded(kFailure, [&] { return zem::hf::read_uid(default_driver(), handle, uid); });
}

ZEM_API uint32_t iso15693_read_block(int32_t handle, uint32_t block, uint8_t* data) {
  return guarded(kFailure,
                 [&] { return zem::hf::read_block(default_driver(), handle, block, data); });
}

ZEM_API uint32_t iso15693_write_block(int32_t handle, uint32_t block, const uint8_t* data) {
  return guarded(kFailure,
                 [&] { return zem::hf::write_block(default_driver(), handle, block, data); });
}

ZEM_API uint32_t iso15693_lock_block(int32_t handle, uint32_t block) {
  return guarded(kFailure, [&] { return zem::hf::lock_block(default_driver(), handle, block); });
}

ZEM_API uint32_t iso15693_set_optionflag(int32_t handle, uint32_t flag) {
  return guarded(kFailure,
                 [&] { return zem::hf::set_option_flag(default_driver(), handle, flag); });
}

ZEM_API uint32_t iso15693_set_myd_custom_mode(uint32_t mode) {
  return guarded(kFailure, [&] {
    zem::hf::set_myd_custom_mode(default_driver(), mode);
    return zem::kOk;
  });
}

ZEM_API uint32_t iso15693_get_myd_custom_mode(void) {
  return guarded(0u, [&] { return zem::hf::get_myd_custom_mode(default_driver()); });
}

ZEM_API uint32_t iso15693_myd_write_byte(int32_t handle, uint8_t page, uint8_t index,
                                         uint8_t value) {
  return guarded(kFailure, [&] {
    return zem::hf::myd_write_byte(default_driver(), handle, page, index, value);
  });
}

ZEM_API uint32_t iso15693_read_uid_all(int32_t handle, uint8_t* count, uint8_t* list) {
  return guarded(kFailure,
                 [&] { return zem::hf::read_uid_all(default_driver(), handle, count, list); });
}

ZEM_API uint32_t iso15693_stop_read_uid_all(int32_t handle) {
  return guarded(kFailure, [&] { return zem::hf::stop_read_uid_all(default_driver(), handle); });
}

ZEM_API uint32_t iso15693_read_block_addressed(int32_t handle, const uint8_t* uid, uint32_t block,
                                               uint8_t* data) {
  return guarded(kFailure, [&] {
    return zem::hf::read_block_addressed(default_driver(), handle, uid, block, data);
  });
}

ZEM_API uint32_t iso15693_write_block_addressed(int32_t handle, const uint8_t* uid,
                                                uint32_t block, const uint8_t* data) {
  return guarded(kFailure, [&] {
    return zem::hf::write_block_addressed(default_driver(), handle, uid, block, data);
  });
}

ZEM_API uint32_t iso15693_get_multiple_block_security_information(
    int32_t handle, const uint8_t* uid, uint8_t option, uint8_t flags, uint8_t first_block,
    uint8_t block_count, uint8_t* reply) {
  return guarded(kFailure, [&] {
    return zem::hf::get_multiple_block_security(default_driver(), handle, uid, option, flags,
                                                first_block, block_count, reply);
  });
}

ZEM_API uint32_t iso15693_myd_authenticate_a(int32_t handle, const uint8_t* uid, uint32_t,
                                             uint32_t, uint8_t a, uint8_t b, uint8_t c,
                                             uint8_t* r1, uint8_t* r2) {
  return guarded(kFailure, [&] {
    return zem::hf::myd_authenticate_a(default_driver(), handle, uid, a, b, c, r1, r2);
  });
}

ZEM_API uint32_t iso15693_myd_authenticate_b(int32_t handle, const uint8_t* uid, uint8_t p,
                                             uint32_t, uint32_t, const uint8_t* x,
                                             const uint8_t* y, const uint8_t* z, uint8_t* r1,
                                             uint8_t* r2) {
  return guarded(kFailure, [&] {
    return zem::hf::myd_authenticate_b(default_driver(), handle, uid, p, x, y, z, r1, r2);
  });
}

ZEM_API uint32_t iso15693_myd_read_page(int32_t handle, const uint8_t* uid, uint8_t flags,
                                        uint32_t, uint32_t, uint8_t page, uint8_t* extra,
                                        uint8_t* page_data) {
  return guarded(kFailure, [&] {
    return zem::hf::myd_read_page(default_driver(), handle, uid, flags, page, extra, page_data);
  });
}

ZEM_API uint32_t iso15693_myd_write_page(int32_t handle, const uint8_t* uid, uint8_t flags,
                                         uint32_t, uint32_t, uint8_t page, const uint8_t* extra,
                                         const uint8_t* data) {
  return guarded(kFailure, [&] {
    return zem::hf::myd_write_page(default_driver(), handle, uid, flags, page, extra, data);
  });
}

ZEM_API uint32_t iso15693_myd_restricted_write_page(int32_t handle, const uint8_t* uid,
                                                    uint8_t flags, uint32_t, uint32_t,
                                                    uint8_t page, uint32_t,
                                                    const uint8_t* data) {
  return guarded(kFailure, [&] {
    return zem::hf::myd_restricted_write_page(default_driver(), handle, uid, flags, page, data);
  });
}

ZEM_API uint32_t iso15693_myd_write_and_reread_page(int32_t handle, const uint8_t* uid,
                                                    uint8_t flags, uint32_t, uint32_t,
                                                    uint8_t page, uint8_t* extra,
                                                    const uint8_t* data, uint8_t* page_data) {
  return guarded(kFailure, [&] {
    return zem::hf::myd_write_and_reread_page(default_driver(), handle, uid, flags, page, extra,
                                              data, page_data, false);
  });
}

ZEM_API uint32_t iso15693_myd_restricted_write_and_reread_page(
    int32_t handle, const uint8_t* uid, uint8_t flags, uint32_t, uint32_t, uint8_t page,
    uint8_t* extra, const uint8_t* data, uint8_t* page_data) {
  return guarded(kFailure, [&] {
    return zem::hf::myd_write_and_reread_page(default_driver(), handle, uid, flags, page, extra,
                                              data, page_data, true);
  });
}

ZEM_API uint32_t iso15693_get_AFI(int32_t handle, const uint8_t* uid, uint8_t* afi,
                                  uint8_t* reply) {
  return guarded(kFailure,
                 [&] { return zem::hf::get_afi(default_driver(), handle, uid, afi, reply); });
}

ZEM_API uint32_t iso15693_get_DSFID(int32_t handle, const uint8_t* uid, uint8_t* dsfid,
                                    uint8_t* reply) {
  return guarded(kFailure,
                 [&] { return zem::hf::get_dsfid(default_driver(), handle, uid, dsfid, reply); });
}

ZEM_API uint32_t iso15693_write_AFI(int32_t handle, const uint8_t* uid, uint8_t afi,
                                    uint8_t* reply) {
  return guarded(kFailure,
                 [&] { return zem::hf::write_afi(default_driver(), handle, uid, afi, reply); });
}

ZEM_API uint32_t iso15693_write_DSFID(int32_t handle, const uint8_t* uid, uint8_t dsfid,
                                      uint8_t* reply) {
  return guarded(kFailure,
                 [&] { return zem::hf::write_dsfid(default_driver(), handle, uid, dsfid, reply); });
}

}  // extern "C"
