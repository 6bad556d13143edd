// SPDX-License-Identifier: Apache-2.0
// Opening a port again after it hung up: see tools/reconnect.hpp.
#include "tools/reconnect.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "tools/port_names.hpp"
#include "zemdrv.h"

namespace zemctl {

Reconnector::Reconnector(std::string name, uint32_t port_type, Backoff backoff)
    : name_(std::move(name)), port_type_(port_type), backoff_(backoff) {}

Reconnected Reconnector::reopen(const std::function<bool()>& stop) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto elapsed_ms = [&] {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  };
  Reconnected r;
  uint32_t pause = backoff_.first_ms;
  while (!stop()) {
    ++r.attempts;
    const ResolvedPort port = resolve_port(name_);
    if (!port.path.empty()) {
      const std::wstring wide(port.path.begin(), port.path.end());
      c_set_port_type(port_type_, wide.c_str());
      // A node that is going away may still open; the liveness probe (c_get_handle)
      // closes such a port again, and the next try follows.
      if (c_initialize() == 0 && (r.handle = c_get_handle()) != -1) {
        r.path = port.path;
        r.gap_ms = elapsed_ms();
        return r;
      }
    }
    if (backoff_.give_up_ms != 0 && elapsed_ms() >= backoff_.give_up_ms) break;
    const auto until = Clock::now() + std::chrono::milliseconds(pause);
    while (!stop() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pause = std::min(backoff_.max_ms, pause * 2);
  }
  r.gap_ms = elapsed_ms();
  return r;
}

}  // namespace zemctl
