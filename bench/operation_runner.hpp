// SPDX-License-Identifier: Apache-2.0
// Whole operations over a real pseudo-terminal against the virtual reader, which sends
// its answers at the line's baud rate after a fixed turnaround, each against its wire
// time: every request and reply byte at 10 bits a byte, plus the turnaround of each
// exchange.
//
// The bytes and exchanges of an operation are counted once in-process on the scripted
// device, through the driver's trace hook; the pseudo-terminal carries requests at once,
// so the reader's turnaround is lengthened by a request's wire time. The reader in
// process answers at once, so the virtual time that the count takes is the pauses the
// commands themselves prescribe (a transponder that needs a moment before its next
// command): they belong to the limit too.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>

#include "bench/support.hpp"
#include "core/driver.hpp"
#include "platform/scripted.hpp"
#include "sim/reader.hpp"
#include "zemdrv.h"

namespace zem::bench {

inline constexpr uint32_t kOperationTurnaroundUs = 500;

struct Traffic {
  uint64_t written = 0;
  uint64_t read = 0;
  uint64_t requests = 0;
  uint64_t pauses_us = 0;
};

inline void count_traffic(uint32_t direction, uint32_t, const uint8_t*, uint32_t n, void* context) {
  auto* t = static_cast<Traffic*>(context);
  if (direction == uint32_t(TraceDirection::written)) {
    t->written += n;
    ++t->requests;
  } else {
    t->read += n;
  }
}

struct Operation {
  int32_t interface_type = 1356;
  int32_t protocol = 3;
  uint32_t baud = 57600;  // the band's line rate
  std::function<void(sim::Reader&)> place;
  std::function<uint32_t(int32_t handle)> run;
  // Runs once after the port is opened, outside of what is counted and measured.
  std::function<uint32_t()> setup = [] { return 0u; };
};

// Band and protocol type, then the port: opening applies them.
inline int32_t open_for(const Operation& op, const wchar_t* name) {
  c_set_interface_type(op.interface_type);
  c_set_protocol_type(op.protocol);
  return c_openinterface(name);
}

// The operation's traffic, counted once on the scripted device; nothing when it fails.
inline Traffic measure_traffic(const Operation& op) {
  platform::ScriptedPlatform platform;
  auto& device = platform.add_device(L"SIM:");
  sim::Reader reader;
  reader.settings().protocol = op.protocol;
  op.place(reader);
  reader.attach(device);
  reset_default_driver(&platform);
  Traffic t;
  int32_t handle = open_for(op, L"SIM:");
  if (op.setup() != 0) {
    reset_default_driver(nullptr);
    return t;
  }
  default_driver().trace_hook = count_traffic;
  default_driver().trace_context = &t;
  const uint32_t start_ms = platform.now();
  uint32_t r = op.run(handle);
  t.pauses_us = uint64_t{platform.now() - start_ms} * 1000;
  default_driver().trace_hook = nullptr;
  c_closeinterface(handle);
  reset_default_driver(nullptr);
  if (r != 0) t = {};
  return t;
}

inline void run_operation(benchmark::State& state, const Operation& op) {
  const Traffic t = measure_traffic(op);
  if (t.requests == 0) {
    state.SkipWithError("the operation fails on the virtual reader");
    return;
  }
  const double request_us = wire_us(t.written, op.baud) / double(t.requests);
  sim::Reader reader;
  reader.settings().protocol = op.protocol;
  op.place(reader);
  sim::PtyServer server(reader, {op.baud, kOperationTurnaroundUs + static_cast<uint32_t>(request_us)});
  std::string error;
  if (!server.open(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  server.start();
  reset_default_driver(nullptr);
  std::wstring name(server.path().begin(), server.path().end());
  int32_t handle = open_for(op, name.c_str());
  if (op.setup() != 0) state.SkipWithError("the setup failed");
  double total_us = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    uint32_t r = op.run(handle);
    total_us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    if (r != 0) {
      state.SkipWithError("the operation failed");
      break;
    }
  }
  c_closeinterface(handle);
  server.stop();
  reset_default_driver(nullptr);
  const double limit = wire_us(t.written + t.read, op.baud) + double(t.requests) * kOperationTurnaroundUs +
                       double(t.pauses_us);
  const double measured = total_us / double(state.iterations());
  state.counters["measured_us"] = measured;
  state.counters["limit_us"] = limit;
  state.counters["ratio"] = measured / limit;
  state.counters["exchanges"] = double(t.requests);
  state.counters["wire_bytes"] = double(t.written + t.read);
  state.counters["pauses_us"] = double(t.pauses_us);
}

}  // namespace zem::bench
