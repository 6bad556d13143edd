// SPDX-License-Identifier: Apache-2.0
// The setting that asks USB serial adapters for low-latency mode when a port opens.
#include "exports/guard.hpp"

using zem::default_driver;
using zem::guarded;

extern "C" {

ZEM_API uint32_t zem_set_low_latency(uint32_t on) {
  return guarded(zem::kFailure, [&] {
    if (on > 1) return zem::kFailure;
    zem::Driver& d = default_driver();
    std::lock_guard<std::recursive_mutex> lock(d.settings_lock);
    d.link.low_latency = on == 1;
    return zem::kOk;
  });
}

ZEM_API uint32_t zem_get_low_latency(uint32_t* on, uint32_t* port_low_latency) {
  return guarded(zem::kFailure, [&] {
    const zem::Driver& d = default_driver();
    if (on != nullptr) *on = d.link.low_latency ? 1 : 0;
    if (port_low_latency != nullptr) *port_low_latency = d.link.low_latency_active ? 1 : 0;
    return zem::kOk;
  });
}

}  // extern "C"
