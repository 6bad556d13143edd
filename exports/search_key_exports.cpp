// SPDX-License-Identifier: Apache-2.0
// Exports of search mode, the device information and the reader key: thin wrappers on
// the process default driver.
#include "exports/guard.hpp"
#include "generic/search_mode.hpp"
#include "reader/reader_control.hpp"
#include "reader/reader_key.hpp"

using zem::default_driver;
using zem::guarded;
using zem::kFailure;
using zem::kNotSupported;
namespace reader = zem::reader;
namespace search = zem::search;

extern "C" {

// Exposes search mode, device information and the reader key to C callers. Each export runs one
// zem::search or zem::reader call under guarded and returns its status. The failure value is
// kFailure except for the state query, which uses kNotSupported.
ZEM_API uint32_t c_search_on(int32_t handle, uint32_t options, uint32_t mask,
                             uint32_t notification) {
  return guarded(kFailure, [&] {
    return search::search_on(default_driver(), handle, options, mask, notification);
  });
}

// unused is passed on in its place so that the arguments still line up with search::search_off;
// results come back through type_bits and identifier.
ZEM_API uint32_t c_search_off(int32_t handle, uint32_t unused, uint32_t* type_bits,
                              uint8_t* identifier) {
  return guarded(kFailure, [&] {
    return search::search_off(default_driver(), handle, unused, type_bits, identifier);
  });
}

ZEM_API uint32_t c_search_get_state(int32_t handle) {
  // The failure value differs from the other exports here, so a caller must not test only for
  // kFailure when this query goes wrong.
  return guarded(kNotSupported,
                 [&] { return search::search_get_state(default_driver(), handle); });
}

ZEM_API uint32_t c_get_device_information(int32_t handle, uint32_t* version,
                                          uint8_t* device_data) {
  return guarded(kFailure, [&] {
    return reader::get_device_information(default_driver(), handle, version, device_data);
  });
}

ZEM_API uint32_t c_reader_set_random(int32_t handle, uint32_t use_given, uint32_t value) {
  return guarded(kFailure,
                 [&] { return reader::set_random(default_driver(), handle, use_given, value); });
}

// key has no length beside it, so the caller must supply as many bytes as reader::load_key reads.
ZEM_API uint32_t c_reader_load_key(int32_t handle, uint8_t key_number, const uint8_t* key) {
  return guarded(kFailure,
                 [&] { return reader::load_key(default_driver(), handle, key_number, key); });
}

}  // extern "C"
