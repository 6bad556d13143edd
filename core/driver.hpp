// SPDX-License-Identifier: Apache-2.0
// The driver-state object: every process-wide value of the library lives here. The
// exports work on the calling thread's driver state (default_driver()): the context
// the thread bound (core/context.hpp), else the process default. Tests build their
// own on a scripted platform, or reset the default to load-time values.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/settings.hpp"
#include "core/state_slots.hpp"
#include "platform/platform.hpp"

namespace zem {

enum class TraceDirection : uint32_t { written = 0, read = 1 };
// Called with every frame written to and every piece read from the port.
using TraceHook = void (*)(uint32_t direction, uint32_t ticks_ms, const uint8_t* bytes,
                           uint32_t count, void* context);
// Shows a message to the user (message boxes on a handheld); kind 0 information, 1 warning.
using Notifier = void (*)(const char* title, const char* text, uint32_t kind, void* context);

// How link_wait_for waits: wake when the bytes arrive, or poll the input queue in
// 5 ms steps. Both keep the same time limits.
enum class WaitStrategy { wake_on_arrival, poll_5ms };

struct LinkState {
  uint32_t port_type = 0;
  std::wstring port_name = L"COM2:";  // our own copy, never the caller's pointer
  uint8_t sequence = 0;              // last link sequence value sent, cycles 1..254
  WaitStrategy wait = WaitStrategy::wake_on_arrival;
  // Ask the serial driver for low-latency mode when a port is opened by name
  // (zem_set_low_latency; the environment's ZEMDRV_LOW_LATENCY=0 turns it off at load).
  bool low_latency = low_latency_default();
  // The port opened last is in low-latency mode.
  bool low_latency_active = false;

  static bool low_latency_default();
};

class Driver {
 public:
  explicit Driver(platform::Platform& platform);
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  platform::Platform& platform() { return *platform_; }
  const platform::Platform& platform() const { return *platform_; }

  // The next intprotv4 sequence value, 1..255.
  uint8_t next_frame_sequence();
  // Tests fix the sequence values; nullptr restores the pseudo-random source.
  void set_sequence_source(std::function<uint8_t()> source) { sequence_source_ = std::move(source); }

  void trace(TraceDirection direction, const uint8_t* bytes, uint32_t count);
  void notify(const char* title, const char* text, uint32_t kind);

  // A family's process-wide values (queues, remembered zone, scrambling word, kept
  // state blocks): one object of each state type, which the family declares beside its
  // commands, default-built on first use and rebuilt with the driver state. A const
  // driver gives the same object, read-only.
  template <class T>
  T& state() {
    return family_state_.get<T>();
  }
  template <class T>
  const T& state() const {
    return family_state_.get<T>();
  }

  Settings settings;
  LinkState link;
  TraceHook trace_hook = nullptr;
  void* trace_context = nullptr;
  Notifier notifier = nullptr;  // nullptr: standard error
  void* notifier_context = nullptr;
  // The operating system's reason for the last failed open or port call (number 0:
  // none known); an open clears it first.
  platform::OsError last_os_error;

  std::recursive_mutex port_lock;
  std::recursive_mutex settings_lock;

 private:
  mutable StateSlots family_state_;
  platform::Platform* platform_;
  std::function<uint8_t()> sequence_source_;
  uint32_t rand_state_ = 1;
};

// The calling thread's driver state: the context it bound (core/context.hpp), else
// the process default, on the system platform, created with load-time defaults.
Driver& default_driver();
// Rebuilds the process default with load-time defaults on the given platform (the
// system platform when null). For tests: each case starts from a fresh driver.
void reset_default_driver(platform::Platform* platform = nullptr);

}  // namespace zem
