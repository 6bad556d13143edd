// SPDX-License-Identifier: Apache-2.0
// Exports of the reader's own commands: thin wrappers on the calling thread's driver.
#include "exports/guard.hpp"
#include "reader/reader_control.hpp"

using zem::default_driver;
using zem::guarded;
using zem::kFailure;
namespace reader = zem::reader;

extern "C" {

// Offers the reader's own settings, power, LED, memory and identification commands to C callers.
// Each export fetches the driver inside a guarded lambda, makes one zem::reader call and returns
// its status, with kFailure as the failure value. No export keeps state or calls another, so any
// required order between commands is up to the caller. Parameters declared uint8_t are reduced at
// the call itself: 256 arrives as 0.
ZEM_API uint32_t c_set_mode_125(int32_t handle, uint8_t mode) {
  return guarded(kFailure, [&] { return reader::set_mode_125(default_driver(), handle, mode); });
}

ZEM_API uint32_t c_sleep_on(int32_t handle) {
  return guarded(kFailure, [&] { return reader::sleep_on(default_driver(), handle); });
}

ZEM_API uint32_t c_get_in_data(int32_t handle, uint8_t* data) {
  return guarded(kFailure, [&] { return reader::get_in_data(default_driver(), handle, data); });
}

// mode is passed with 32 bits and value with 8, the reverse of the widths in
// c_reader_set_operation_mode, where mode is the byte.
ZEM_API uint32_t c_reader_set_sleep(int32_t handle, uint32_t mode, uint8_t value) {
  return guarded(kFailure,
                 [&] { return reader::set_sleep(default_driver(), handle, mode, value); });
}

// ignored is still forwarded, because reader::set_operation_mode has a parameter in that place;
// dropping it here would shift mode and apply.
ZEM_API uint32_t c_reader_set_operation_mode(int32_t handle, uint32_t ignored, uint8_t mode,
                                             uint32_t apply) {
  return guarded(kFailure, [&] {
    return reader::set_operation_mode(default_driver(), handle, ignored, mode, apply);
  });
}

ZEM_API uint32_t c_reader_get_operation_mode(int32_t handle, uint32_t ignored, uint8_t* mode) {
  return guarded(kFailure, [&] {
    return reader::get_operation_mode(default_driver(), handle, ignored, mode);
  });
}

// Calls reader::zemr_read_reader_id, while the similarly named c_read_reader_id_zemr calls
// reader::read_reader_id. The signatures are equal, so a mix-up would compile.
ZEM_API uint32_t zemr_c_read_reader_id(int32_t handle, uint32_t* reader_id, uint8_t* data) {
  return guarded(kFailure, [&] {
    return reader::zemr_read_reader_id(default_driver(), handle, reader_id, data);
  });
}

ZEM_API uint32_t c_read_reader_id_zemr(int32_t handle, uint32_t* reader_id, uint8_t* data) {
  return guarded(kFailure,
                 [&] { return reader::read_reader_id(default_driver(), handle, reader_id, data); });
}

ZEM_API uint32_t c_reader_send_test_zemr(int32_t handle, uint8_t value) {
  return guarded(kFailure, [&] { return reader::send_test(default_driver(), handle, value); });
}

ZEM_API uint32_t c_reader_set_rfid_zemr(int32_t handle, const uint8_t* settings) {
  return guarded(kFailure, [&] { return reader::set_rfid(default_driver(), handle, settings); });
}

// An 8-bit address reaches cells 0 to 255; the single cell's content is returned through value,
// not through the status.
ZEM_API uint32_t c_read_reader_e2prom_zemr(int32_t handle, uint8_t address, uint8_t* value) {
  return guarded(kFailure,
                 [&] { return reader::read_e2prom(default_driver(), handle, address, value); });
}

ZEM_API uint32_t c_write_reader_e2prom_zemr(int32_t handle, uint8_t address, uint8_t value) {
  return guarded(kFailure,
                 [&] { return reader::write_e2prom(default_driver(), handle, address, value); });
}

ZEM_API uint32_t c_led_on_zemr(int32_t handle) {
  return guarded(kFailure, [&] { return reader::led_on(default_driver(), handle); });
}

ZEM_API uint32_t c_led_off_zemr(int32_t handle) {
  return guarded(kFailure, [&] { return reader::led_off(default_driver(), handle); });
}

ZEM_API uint32_t c_reader_set_auto_off_zemr(int32_t handle, uint8_t value) {
  return guarded(kFailure, [&] { return reader::set_auto_off(default_driver(), handle, value); });
}

// Uses reader::sleep_on_zemr, a different function from the reader::sleep_on behind c_sleep_on.
ZEM_API uint32_t c_reader_sleep_on_zemr(int32_t handle) {
  return guarded(kFailure, [&] { return reader::sleep_on_zemr(default_driver(), handle); });
}

ZEM_API uint32_t c_reader_set_service_zemr(int32_t handle, uint32_t mode) {
  return guarded(kFailure, [&] { return reader::set_service(default_driver(), handle, mode); });
}

}  // extern "C"
