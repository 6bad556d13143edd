// The field empties itself a while after the host's first request (sim/field_leave.hpp).
#include "sim/field_leave.hpp"

#include <chrono>

#include "sim/reader.hpp"

namespace zem::sim {

namespace {

uint64_t steady_us() {
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

}  // namespace

[[maybe_unused]] static const bool kFieldLeaveIdle = register_idle([](Reader& reader) {
  FieldLeave& leave = reader.state<FieldLeave>();
  if (leave.after_ms == 0 || leave.done) return;
  const uint64_t now = steady_us();
  if (leave.start_us == 0) {
    if (!reader.handled().empty()) leave.start_us = now;  // the host's first request
    return;
  }
  if (now - leave.start_us < uint64_t{leave.after_ms} * 1000) return;
  reader.field().clear();
  leave.done = true;
});

}  // namespace zem::sim
