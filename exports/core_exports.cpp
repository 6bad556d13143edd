// SPDX-License-Identifier: Apache-2.0
// Exports of the port, link and settings: thin wrappers on the calling thread's driver.
#include "core/link.hpp"
#include "core/settings.hpp"
#include "exports/guard.hpp"

using zem::default_driver;
using zem::guarded;
using zem::guarded_void;
using zem::kFailure;
using zem::kOk;

namespace {

// Runs f on the calling thread's driver under its settings lock.
template <class R, class F>
R with_settings(R on_error, F&& f) {
  return guarded(on_error, [&] {
    zem::Driver& d = default_driver();
    std::lock_guard<std::recursive_mutex> lock(d.settings_lock);
    return f(d);
  });
}

}  // namespace

extern "C" {

ZEM_API int32_t c_openinterface(const wchar_t* port_name) {
  return guarded<int32_t>(-1, [&] { return zem::open_interface(default_driver(), port_name); });
}

ZEM_API uint32_t c_closeinterface(int32_t handle) {
  return guarded(kFailure, [&] { return zem::close_interface(default_driver(), handle); });
}

ZEM_API int32_t c_get_port_state(int32_t handle) {
  return guarded<int32_t>(-1, [&] { return zem::get_port_state(default_driver(), handle); });
}

ZEM_API uint32_t c_set_port_type(uint32_t port_type, const wchar_t* port_name) {
  return guarded(kFailure, [&] { return zem::set_port_type(default_driver(), port_type, port_name); });
}

ZEM_API uint32_t c_set_interface_type(int32_t interface_type) {
  return guarded(zem::kNoPort, [&] { return zem::set_interface_type(default_driver(), interface_type); });
}

ZEM_API int32_t c_get_interface_type(void) {
  return with_settings<int32_t>(0, [](zem::Driver& d) { return d.settings.interface_type; });
}

ZEM_API uint32_t c_set_protocol_type(int32_t protocol_type) {
  return guarded(kFailure, [&] { return zem::set_protocol_type(default_driver(), protocol_type); });
}

ZEM_API int32_t c_get_protocol_type(void) {
  return with_settings<int32_t>(0, [](zem::Driver& d) { return zem::effective_protocol_type(d); });
}

ZEM_API uint32_t c_initialize(void) {
  return guarded(zem::kNoPort, [] { return zem::initialize(default_driver()); });
}

ZEM_API uint32_t c_terminate(void) {
  return guarded(kFailure, [] { return zem::terminate(default_driver()); });
}

ZEM_API int32_t c_get_handle(void) {
  return guarded<int32_t>(-1, [] { return zem::get_handle(default_driver()); });
}

ZEM_API uint32_t c_set_handle(int32_t handle) {
  return with_settings(kFailure, [&](zem::Driver& d) {
    d.settings.handle = handle;
    return kOk;
  });
}

ZEM_API uint32_t c_set_timeout(uint32_t milliseconds) {
  return with_settings(kFailure, [&](zem::Driver& d) { return zem::set_timeout(d, milliseconds); });
}

ZEM_API uint32_t c_get_timeout(void) {
  return with_settings(0u, [](zem::Driver& d) { return d.settings.timeout_ms; });
}

ZEM_API uint32_t c_set_system_mask(uint32_t mask) {
  return with_settings(kFailure, [&](zem::Driver& d) { return zem::set_system_mask(d, mask); });
}

ZEM_API uint32_t c_get_system_mask(void) {
  return with_settings(0u, [](zem::Driver& d) { return d.settings.system_mask; });
}

ZEM_API uint32_t c_set_transponder_page(uint32_t page) {
  return with_settings(kFailure, [&](zem::Driver& d) {
    d.settings.transponder_page = page;
    return kOk;
  });
}

ZEM_API uint32_t c_get_transponder_page(void) {
  return with_settings(0u, [](zem::Driver& d) { return d.settings.transponder_page; });
}

ZEM_API uint32_t c_get_extended_status_information(void) {
  return with_settings(0u, [](zem::Driver& d) { return d.settings.extended_status; });
}

ZEM_API uint32_t c_get_EPC_extended_parameter(void) {
  return with_settings(0u, [](zem::Driver& d) { return uint32_t{d.settings.epc_extended_parameter}; });
}

ZEM_API void c_set_EPC_extended_parameter(uint32_t value) {
  guarded_void([&] {
    zem::Driver& d = default_driver();
    std::lock_guard<std::recursive_mutex> lock(d.settings_lock);
    d.settings.epc_extended_parameter = static_cast<uint8_t>(value);
  });
}

ZEM_API uint32_t c_set_AFI_mask(uint8_t afi) {
  return with_settings(kFailure, [&](zem::Driver& d) { return zem::set_afi_mask(d, afi); });
}

ZEM_API uint32_t c_get_AFI_mask(uint8_t* afi) {
  return with_settings(kFailure, [&](zem::Driver& d) { return zem::get_afi_mask(d, afi); });
}

ZEM_API uint32_t c_get_EPC_filter(uint8_t* bank, uint32_t* bit_pointer, uint8_t* bit_length,
                                  uint8_t* mask) {
  return with_settings(kFailure, [&](zem::Driver& d) {
    return zem::get_epc_filter(d, bank, bit_pointer, bit_length, mask);
  });
}

ZEM_API uint32_t c_set_EPC_filter(uint8_t bank, int32_t bit_pointer, int32_t bit_length,
                                  const uint8_t* mask) {
  return with_settings(kFailure, [&](zem::Driver& d) {
    return zem::set_epc_filter(d, bank, bit_pointer, bit_length, mask);
  });
}

ZEM_API uint32_t c_emul_on(void) {
  return with_settings(kFailure, [](zem::Driver& d) {
    d.settings.emulation = true;
    return kOk;
  });
}

ZEM_API uint32_t c_emul_off(void) {
  return with_settings(kFailure, [](zem::Driver& d) {
    d.settings.emulation = false;
    return kOk;
  });
}

ZEM_API uint32_t c_tag_appeared(void) {
  return with_settings(kFailure, [](zem::Driver& d) {
    d.settings.tag_present = true;
    return kOk;
  });
}

ZEM_API uint32_t c_tag_disappeared(void) {
  return with_settings(kFailure, [](zem::Driver& d) {
    d.settings.tag_present = false;
    return kOk;
  });
}

ZEM_API uint32_t c_get_driver_version(uint32_t* major, uint32_t* minor) {
  return guarded(kFailure, [&] {
    if (major != nullptr) *major = 16;
    if (minor != nullptr) *minor = 85;
    return kOk;
  });
}

}  // extern "C"
