// Whole operations over a real pseudo-terminal against the virtual reader, which sends
// its answers at the line's baud rate after a fixed turnaround: an inventory of 8 EPC
// transponders (intprotv4) and a read of 256 bytes of an ISO 15693 transponder (64
// block reads, classic frames), each against its wire time: every request and reply
// byte at 10 bits a byte, plus the turnaround of each exchange.
//
// The bytes and exchanges of an operation are counted once in-process on the scripted
// device, through the driver's trace hook; the pseudo-terminal carries requests at once,
// so the reader's turnaround is lengthened by a request's wire time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>

#include "bench/support.hpp"
#include "core/driver.hpp"
#include "platform/scripted.hpp"
#include "sim/epc.hpp"
#include "sim/iso15693.hpp"
#include "sim/reader.hpp"
#include "zemdrv.h"

namespace zem::bench {
namespace {

constexpr uint32_t kBaud = 57600;
constexpr uint32_t kTurnaroundUs = 500;

struct Traffic {
  uint64_t written = 0;
  uint64_t read = 0;
  uint64_t requests = 0;
};

void count(uint32_t direction, uint32_t, const uint8_t*, uint32_t n, void* context) {
  auto* t = static_cast<Traffic*>(context);
  if (direction == uint32_t(TraceDirection::written)) {
    t->written += n;
    ++t->requests;
  } else {
    t->read += n;
  }
}

struct Operation {
  int32_t protocol;
  std::function<void(sim::Reader&)> place;
  std::function<uint32_t(int32_t handle)> run;
};

Operation epc_inventory() {
  return {4,
          [](sim::Reader& r) {
            for (uint8_t i = 0; i < 8; ++i) {
              r.field().place<sim::EpcTag>(
                  sim::Bytes{0x30, 0x08, 0x33, 0xB2, 0xDD, 0xD9, 0x01, 0x40, 0x00, 0x00, 0x00, i});
            }
          },
          [](int32_t handle) {
            static uint8_t count = 0, classes[32], lengths[32], ids[1440];
            uint32_t r = iso18000_6_c_read_epc_code_intprotv4(handle, 0, &count, classes, lengths, ids);
            return r == 0 && count == 8 ? 0u : (r != 0 ? r : 63u);
          }};
}

Operation iso15693_read_256() {
  return {3,
          [](sim::Reader& r) { r.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::tagit_hfi_plus, 0x01020304u); },
          [](int32_t handle) {
            uint8_t uid[9], data[256];
            uint32_t r = iso15693_read_uid(handle, uid);
            for (uint32_t block = 0; r == 0 && block < 64; ++block) r = iso15693_read_block(handle, block, data);
            return r;
          }};
}

// The operation's traffic, counted once on the scripted device.
Traffic measure_traffic(const Operation& op) {
  platform::ScriptedPlatform platform;
  auto& device = platform.add_device(L"SIM:");
  sim::Reader reader;
  reader.settings().protocol = op.protocol;
  op.place(reader);
  reader.attach(device);
  reset_default_driver(&platform);
  Traffic t;
  c_set_protocol_type(op.protocol);
  int32_t handle = c_openinterface(L"SIM:");
  default_driver().trace_hook = count;
  default_driver().trace_context = &t;
  uint32_t r = op.run(handle);
  default_driver().trace_hook = nullptr;
  c_closeinterface(handle);
  reset_default_driver(nullptr);
  if (r != 0) t = {};
  return t;
}

void run_operation(benchmark::State& state, const Operation& op) {
  const Traffic t = measure_traffic(op);
  if (t.requests == 0) {
    state.SkipWithError("the operation fails on the virtual reader");
    return;
  }
  const double request_us = wire_us(t.written, kBaud) / double(t.requests);
  sim::Reader reader;
  reader.settings().protocol = op.protocol;
  op.place(reader);
  sim::PtyServer server(reader, {kBaud, kTurnaroundUs + static_cast<uint32_t>(request_us)});
  std::string error;
  if (!server.open(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  server.start();
  reset_default_driver(nullptr);
  c_set_protocol_type(op.protocol);
  std::wstring name(server.path().begin(), server.path().end());
  int32_t handle = c_openinterface(name.c_str());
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
  const double limit = wire_us(t.written + t.read, kBaud) + double(t.requests) * kTurnaroundUs;
  const double measured = total_us / double(state.iterations());
  state.counters["measured_us"] = measured;
  state.counters["limit_us"] = limit;
  state.counters["ratio"] = measured / limit;
  state.counters["exchanges"] = double(t.requests);
  state.counters["wire_bytes"] = double(t.written + t.read);
}

void BM_EpcInventoryOf8(benchmark::State& state) { run_operation(state, epc_inventory()); }
void BM_Iso15693Read256Bytes(benchmark::State& state) { run_operation(state, iso15693_read_256()); }
BENCHMARK(BM_EpcInventoryOf8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Iso15693Read256Bytes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace zem::bench
