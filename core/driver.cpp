// SPDX-License-Identifier: Apache-2.0
#include "core/driver.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/context.hpp"

namespace zem {

Driver::Driver(platform::Platform& platform) : platform_(&platform) {}

// "0", "off", "no" or "false" in ZEMDRV_LOW_LATENCY: off; anything else, or nothing: on.
bool LinkState::low_latency_default() {
  const char* v = std::getenv("ZEMDRV_LOW_LATENCY");
  if (v == nullptr) return true;
  for (const char* off : {"0", "off", "no", "false"})
    if (std::strcmp(v, off) == 0) return false;
  return true;
}

uint8_t Driver::next_frame_sequence() {
  if (sequence_source_) {
    uint8_t v = sequence_source_();
    // Sequence values run from 1 to 255, so a 0 from the source becomes 1.
    return v == 0 ? 1 : v;
  }
  // A small linear congruential generator in the manner of the C runtime's rand():
  // the value is rand() modulo 255, plus 1, so it is never 0.
  rand_state_ = rand_state_ * 1103515245u + 12345u;
  // From the initial state 1 this gives 16838, and 16838 % 255 + 1 = 9.
  uint32_t r = (rand_state_ >> 16) & 0x7FFF;
  return static_cast<uint8_t>(r % 255 + 1);
}

void Driver::trace(TraceDirection direction, const uint8_t* bytes, uint32_t count) {
  if (trace_hook != nullptr && count > 0) {
    HostCallbackScope in_callback;
    trace_hook(static_cast<uint32_t>(direction), platform_->ticks_ms(), bytes, count, trace_context);
  }
}

void Driver::notify(const char* title, const char* text, uint32_t kind) {
  if (notifier != nullptr) {
    HostCallbackScope in_callback;
    notifier(title, text, kind, notifier_context);
    return;
  }
  platform_->show_message(title, text, kind);
}

namespace {

std::unique_ptr<Driver>& default_slot() {
  static std::unique_ptr<Driver> driver = std::make_unique<Driver>(platform::system_platform());
  return driver;
}

}  // namespace

Driver& default_driver() {
  if (Driver* bound = bound_context_driver()) return *bound;
  return *default_slot();
}

void reset_default_driver(platform::Platform* platform) {
  // The earlier default is destroyed here, so references to it end with this call.
  default_slot() = std::make_unique<Driver>(platform != nullptr ? *platform : platform::system_platform());
}

}  // namespace zem
