// SPDX-License-Identifier: Apache-2.0
// The field empties itself a while after the host's first request (sim/field_leave.hpp).
#include "sim/field_leave.hpp"

#include "sim/install.hpp"
#include "sim/reader.hpp"

namespace zem::sim {

void install_field_leave(Registry& registry) {
  registry.idle([](Reader& reader) {
    FieldLeave& leave = reader.state<FieldLeave>();
    if (leave.after_ms == 0 || leave.done) return;
    const auto now = std::chrono::steady_clock::now();
    if (!leave.start) {
      if (!reader.handled().empty()) leave.start = now;  // the host's first request
      return;
    }
    if (now - *leave.start < std::chrono::milliseconds(leave.after_ms)) return;
    reader.field().clear();
    leave.done = true;
  });
}

}  // namespace zem::sim
