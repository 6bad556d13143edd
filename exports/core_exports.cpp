// SPDX-License-Identifier: Apache-2.0
// The port and settings exports that do more than call one function: the stored
// settings read and written under the settings lock (the description's "lock settings").
#include "core/driver.hpp"
#include "core/results.hpp"

namespace zem::exports {

int32_t get_interface_type(Driver& d) { return d.settings.interface_type; }

uint32_t set_handle(Driver& d, int32_t handle) {
  d.settings.handle = handle;
  return kOk;
}

uint32_t get_timeout(Driver& d) { return d.settings.timeout_ms; }

uint32_t get_system_mask(Driver& d) { return d.settings.system_mask; }

uint32_t set_transponder_page(Driver& d, uint32_t page) {
  d.settings.transponder_page = page;
  return kOk;
}

uint32_t get_transponder_page(Driver& d) { return d.settings.transponder_page; }

uint32_t get_extended_status(Driver& d) { return d.settings.extended_status; }

uint32_t get_epc_extended_parameter(Driver& d) { return uint32_t{d.settings.epc_extended_parameter}; }

void set_epc_extended_parameter(Driver& d, uint32_t value) {
  d.settings.epc_extended_parameter = static_cast<uint8_t>(value);
}

uint32_t emul_on(Driver& d) {
  d.settings.emulation = true;
  return kOk;
}

uint32_t emul_off(Driver& d) {
  d.settings.emulation = false;
  return kOk;
}

uint32_t tag_appeared(Driver& d) {
  d.settings.tag_present = true;
  return kOk;
}

uint32_t tag_disappeared(Driver& d) {
  d.settings.tag_present = false;
  return kOk;
}

uint32_t get_driver_version(Driver&, uint32_t* major, uint32_t* minor) {
  if (major != nullptr) *major = 16;
  if (minor != nullptr) *minor = 85;
  return kOk;
}

}  // namespace zem::exports
