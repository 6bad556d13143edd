// SPDX-License-Identifier: Apache-2.0
// The setting that asks USB serial adapters for low-latency mode when a port opens.
#include "core/driver.hpp"
#include "core/results.hpp"

namespace zem::exports {

uint32_t set_low_latency(Driver& d, uint32_t on) {
  if (on > 1) return kFailure;
  d.link.low_latency = on == 1;
  return kOk;
}

uint32_t get_low_latency(Driver& d, uint32_t* on, uint32_t* port_low_latency) {
  if (on != nullptr) *on = d.link.low_latency ? 1 : 0;
  if (port_low_latency != nullptr) *port_low_latency = d.link.low_latency_active ? 1 : 0;
  return kOk;
}

}  // namespace zem::exports
