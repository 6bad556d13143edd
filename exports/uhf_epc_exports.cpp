// SPDX-License-Identifier: Apache-2.0
// Exports of the EPC Gen 2 operations.
#include "exports/guard.hpp"
#include "families/uhf/epc.hpp"

using zem::default_driver;
using zem::guarded;
using zem::kFailure;
using zem::uhf::InventoryOut;
using zem::uhf::Target;

extern "C" {

// Exposes EPC Gen 2 inventory, word access, lock and kill to C callers. Each export gathers its
// pointers into an InventoryOut or a Target, makes one zem::uhf call under guarded and returns the
// status, with kFailure as the failure value. Unnamed parameters are dropped and remain only to
// hold their place in the argument list. No target is remembered between calls, so each access has
// to name it again.
ZEM_API uint32_t iso18000_6_c_read_epc_gen2(int32_t handle, uint32_t, uint8_t* count,
                                            uint8_t* classes, uint8_t* lengths,
                                            uint8_t* identifiers) {
  return guarded(kFailure, [&] {
    return zem::uhf::read_epc_gen2(default_driver(), handle,
                                   InventoryOut{count, classes, lengths, identifiers});
  });
}

ZEM_API uint32_t iso18000_6_c_read_epc_code_intprotv4(int32_t handle, uint32_t, uint8_t* count,
                                                      uint8_t* classes, uint8_t* lengths,
                                                      uint8_t* identifiers) {
  return guarded(kFailure, [&] {
    // InventoryOut is filled by position with four pointers of one type, so a wrong order would
    // compile and write, for instance, lengths into classes.
    return zem::uhf::read_epc_code_intprotv4(default_driver(), handle,
                                             InventoryOut{count, classes, lengths, identifiers});
  });
}

// bank, start and length keep 32 bits and are not checked here. reply has no capacity beside it,
// so the caller must size it for length words, two bytes each.
ZEM_API uint32_t iso18000_6_c_read_words(int32_t handle, uint32_t, uint32_t, uint32_t bank,
                                         uint32_t start, uint32_t length, const uint8_t* target,
                                         uint8_t target_length, uint8_t* reply) {
  return guarded(kFailure, [&] {
    return zem::uhf::read_words(default_driver(), handle, bank, start, length,
                                Target{target, target_length}, reply);
  });
}

// Shares its parameter order with iso18000_6_c_read_words; only the last pointer differs, being
// const input here. data must hold as many words as length states.
ZEM_API uint32_t iso18000_6_c_write_words(int32_t handle, uint32_t, uint32_t, uint32_t bank,
                                          uint32_t start, uint32_t length, const uint8_t* target,
                                          uint8_t target_length, const uint8_t* data) {
  return guarded(kFailure, [&] {
    return zem::uhf::write_words(default_driver(), handle, bank, start, length,
                                 Target{target, target_length}, data);
  });
}

ZEM_API uint32_t iso18000_6_c_lock(int32_t handle, uint32_t, uint32_t, uint32_t payload,
                                   const uint8_t* target, uint8_t target_length) {
  return guarded(kFailure, [&] {
    return zem::uhf::lock(default_driver(), handle, payload, Target{target, target_length});
  });
}

// A successful kill is permanent for a Gen 2 tag, so the target must be right. password has no
// length beside it.
ZEM_API uint32_t iso18000_6_c_kill(int32_t handle, uint32_t, uint32_t, const uint8_t* password,
                                   uint8_t option, const uint8_t* target, uint8_t target_length) {
  return guarded(kFailure, [&] {
    return zem::uhf::kill(default_driver(), handle, password, option,
                          Target{target, target_length});
  });
}

}  // extern "C"
