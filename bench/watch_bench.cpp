// SPDX-License-Identifier: Apache-2.0
// Tag events over a real pseudo-terminal against the virtual reader, which paces its
// answers at 57600 baud after a 500 us turnaround (the pseudo-terminal carries
// requests at once, so the turnaround is lengthened by the inventory request's wire
// time, counted on the scripted device). The watch runs at 868 MHz with one inventory
// a round (no signal-strength request).
//
// - Arrival latency (p50, p99): a transponder enters the field at a random moment and
//   the watch reports it; the bound is the time left in the current round plus one
//   round's wire time, at most one period plus one round's wire time.
// - Departure latency (p50, p99): from the transponder leaving to the departure; the
//   bound is the hold-off plus one round (the period and the deciding round's wire
//   time: the departure is decided when that round's inventory has come back).
// - CPU time of the watching thread per second of wall time while the field is empty,
//   at a 100 ms period (goal: under 1 % of one core).
// - Events per second through a churning field: every inventory finds 50 new EPCs (the
//   reader reports the first 32 that the library keeps), the last inventory's ones
//   depart; against the events that the inventories' wire time allows.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/operation_runner.hpp"
#include "bench/support.hpp"
#include "core/driver.hpp"
#include "sim/epc.hpp"
#include "sim/reader.hpp"
#include "zemdrv.h"

namespace zem::bench {
namespace {

constexpr uint32_t kBaud = 57600;
constexpr uint32_t kTurnaroundUs = 500;
constexpr uint32_t kPeriodMs = 100;
constexpr uint32_t kHoldOffMs = 200;
constexpr int kSamples = 40;

using Clock = std::chrono::steady_clock;

double since_us(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

// Every byte on the wire and the reader's turnaround of every exchange.
double wire_time_us(const Traffic& t) { return bench::wire_us(t.written + t.read, kBaud) + double(t.requests) * kTurnaroundUs; }

sim::Bytes epc_number(uint32_t n) {
  sim::Bytes epc = {0xE2, 0x80, 0x11, 0x60, 0x60, 0x00, 0x02, 0x04, 0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) epc[11 - i] = uint8_t(n >> (8 * i));
  return epc;
}

// The wire time of the EPC inventory's request, from one inventory on the scripted
// device.
uint32_t inventory_request_us() {
  Operation op{868, 4, kBaud, [](sim::Reader& r) { r.field().place<sim::EpcTag>(epc_number(0)); },
               [](int32_t handle) {
                 uint8_t count = 0, classes[32], lengths[32], ids[1440];
                 return iso18000_6_c_read_epc_gen2(handle, 0, &count, classes, lengths, ids);
               }};
  const Traffic t = measure_traffic(op);
  return t.requests == 0 ? 0 : static_cast<uint32_t>(bench::wire_us(t.written, kBaud) / double(t.requests));
}

// The virtual reader on a pseudo-terminal and the process default driver on it, at
// 868 MHz under protocol type 4.
class PtyRig {
 public:
  PtyRig() : server_(reader, {kBaud, kTurnaroundUs + inventory_request_us()}) { reader.settings().protocol = 4; }
  bool open(std::string* error) {
    if (!server_.open(error)) return false;
    server_.start();
    reset_default_driver(nullptr);
    c_set_interface_type(868);
    c_set_protocol_type(4);
    const std::wstring name(server_.path().begin(), server_.path().end());
    handle_ = c_openinterface(name.c_str());
    if (handle_ <= 0) *error = "cannot open " + server_.path();
    return handle_ > 0;
  }
  ~PtyRig() {
    zem_set_trace_hook(nullptr, nullptr);
    if (handle_ > 0) c_closeinterface(handle_);
    server_.stop();
    reader.set_request_hook(nullptr);
    reset_default_driver(nullptr);
  }
  sim::Reader reader;

 private:
  sim::PtyServer server_;
  int32_t handle_ = -1;
};

uint32_t open_watch(uint32_t period_ms, uint32_t hold_off_ms) {
  const zem_watch_config config = {sizeof config, 1, {868}, period_ms, hold_off_ms, 65536, ZEM_WATCH_NO_RSSI};
  uint32_t watch = 0;
  return zem_watch_open(&config, &watch) == ZEM_OK ? watch : 0;
}

// Waits for an event of this kind; the time it came, or a negative time on failure.
bool wait_for(uint32_t watch, uint32_t kind) {
  for (int tries = 0; tries < 50; ++tries) {
    zem_watch_event e = {sizeof e};
    const uint32_t r = zem_watch_next(watch, 200, &e);
    if (r == ZEM_OK && e.kind == kind) return true;
    if (r != ZEM_OK && r != ZEM_WATCH_TIMEOUT) return false;
  }
  return false;
}

struct Latencies {
  std::string error;
  std::vector<double> arrival_us, departure_us;
  double round_wire_us = 0;
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size() - 1) + 0.5))];
}

// Arrivals and departures at random moments, measured once for the four figures.
const Latencies& latencies() {
  static const Latencies result = [] {
    Latencies out;
    PtyRig rig;
    if (!rig.open(&out.error)) return out;
    Traffic traffic;
    zem_set_trace_hook(count_traffic, &traffic);
    const uint32_t watch = open_watch(kPeriodMs, kHoldOffMs);
    std::mt19937 random(31);
    std::uniform_int_distribution<int> phase_us(0, int(kPeriodMs) * 1000);
    auto tag = std::make_shared<sim::EpcTag>(epc_number(1));
    zem_watch_event e = {sizeof e};
    zem_watch_next(watch, 300, &e);  // the first rounds, on an empty field
    for (int i = 0; i < kSamples && out.error.empty(); ++i) {
      for (const bool arriving : {true, false}) {
        Clock::time_point changed;
        std::thread changer([&] {
          std::this_thread::sleep_for(std::chrono::microseconds(20000 + phase_us(random)));
          auto guard = rig.reader.lock();
          if (arriving) rig.reader.field().place(tag);
          else rig.reader.field().remove(*tag);
          changed = Clock::now();
        });
        const bool ok = wait_for(watch, arriving ? ZEM_EVENT_ARRIVED : ZEM_EVENT_DEPARTED);
        const double latency = since_us(changed);
        changer.join();
        if (!ok) out.error = "the watch missed an event";
        (arriving ? out.arrival_us : out.departure_us).push_back(latency);
      }
    }
    zem_watch_close(watch);
    zem_set_trace_hook(nullptr, nullptr);
    // One round: one inventory with the transponder in the field or not; the mean.
    out.round_wire_us = wire_time_us(traffic) / double(std::max<uint64_t>(traffic.requests, 1));
    return out;
  }();
  return result;
}

void report_latency(benchmark::State& state, bool arrival, double p) {
  const Latencies& l = latencies();
  for (auto _ : state) {
  }
  if (!l.error.empty()) {
    state.SkipWithError(l.error.c_str());
    return;
  }
  const double measured = percentile(arrival ? l.arrival_us : l.departure_us, p);
  const double limit = (arrival ? kPeriodMs : kHoldOffMs + kPeriodMs) * 1000.0 + l.round_wire_us;
  state.counters["measured_us"] = measured;
  state.counters["limit_us"] = limit;
  state.counters["ratio"] = measured / limit;
  state.counters["samples"] = double(kSamples);
}

void BM_WatchArrivalP50(benchmark::State& state) { report_latency(state, true, 0.5); }
void BM_WatchArrivalP99(benchmark::State& state) { report_latency(state, true, 0.99); }
void BM_WatchDepartureP50(benchmark::State& state) { report_latency(state, false, 0.5); }
void BM_WatchDepartureP99(benchmark::State& state) { report_latency(state, false, 0.99); }

double thread_cpu_us() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The watching thread's CPU time while nothing is in the field, 100 ms period.
void BM_WatchIdleCpu(benchmark::State& state) {
  PtyRig rig;
  std::string error;
  if (!rig.open(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const uint32_t watch = open_watch(kPeriodMs, 1000);
  double cpu_us = 0, wall_us = 0;
  for (auto _ : state) {
    const double cpu = thread_cpu_us();
    const auto start = Clock::now();
    zem_watch_event e = {sizeof e};
    while (since_us(start) < 3e6) zem_watch_next(watch, 500, &e);
    cpu_us += thread_cpu_us() - cpu;
    wall_us += since_us(start);
  }
  zem_watch_close(watch);
  state.counters["cpu_percent"] = 100.0 * cpu_us / wall_us;
  state.counters["limit_percent"] = 1.0;
}

// A churning field: each inventory finds a new generation of 50 EPCs.
void BM_WatchChurn50(benchmark::State& state) {
  PtyRig rig;
  std::string error;
  uint32_t generation = 0;
  rig.reader.set_request_hook([&generation](sim::Reader& r) {
    r.field().clear();
    ++generation;
    for (uint32_t i = 0; i < 50; ++i) r.field().place<sim::EpcTag>(epc_number(generation * 100 + i));
    return true;
  });
  if (!rig.open(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const uint32_t watch = open_watch(0, 1);
  Traffic traffic;
  zem_set_trace_hook(count_traffic, &traffic);
  uint64_t events = 0;
  double elapsed_us = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    zem_watch_event e = {sizeof e};
    while (since_us(start) < 2e6) {
      if (zem_watch_next(watch, 100, &e) == ZEM_OK) ++events;
    }
    elapsed_us = since_us(start);
  }
  zem_set_trace_hook(nullptr, nullptr);
  zem_watch_close(watch);
  const double wire_s = wire_time_us(traffic) / 1e6;
  state.counters["events_per_s"] = double(events) / (elapsed_us / 1e6);
  state.counters["limit_events_per_s"] = double(events) / wire_s;
}

BENCHMARK(BM_WatchArrivalP50)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WatchArrivalP99)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WatchDepartureP50)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WatchDepartureP99)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WatchIdleCpu)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WatchChurn50)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace zem::bench
