// SPDX-License-Identifier: Apache-2.0
// Several readers in one process: one zemsim child serves N virtual readers, each on
// a pseudo-terminal of its own, pacing its answers at 115200 baud after a fixed
// turnaround. N threads, each bound to a driver context of its own with its own port,
// read their reader's identification (5-byte request, 13-byte reply) in a loop. The
// figure is the aggregate rate of exchanges against N times the rate of one of the
// same readers driven alone, measured in the same run: 1.0 when the readers do not
// slow each other down.
#include <benchmark/benchmark.h>

#include <chrono>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "bench/support.hpp"
#include "bench/zemsim_child.hpp"
#include "core/driver.hpp"
#include "core/link.hpp"
#include "zemdrv.h"

namespace zem::bench {
namespace {

constexpr uint32_t kBaud = 115200;
constexpr uint32_t kTurnaroundUs = 500;
constexpr uint32_t kRequestBytes = 5;
constexpr auto kWindow = std::chrono::milliseconds(200);  // of each measurement

using Clock = std::chrono::steady_clock;

struct Lane {
  zem_context* context = nullptr;
  int32_t handle = -1;
  bool failed = false;
  double rate = 0;  // exchanges per second in the last window
};

// Runs identifications on the lane's reader from the calling thread until the window
// has passed; its rate is the exchanges done over the time they took, so a thread that
// starts or ends a little apart from the others does not skew the sum.
void run_lane(Lane& lane, std::latch& start) {
  zem_context_use(lane.context);
  start.arrive_and_wait();
  const auto begin = Clock::now();
  const auto end = begin + kWindow;
  uint64_t done = 0;
  auto now = begin;
  while (now < end && !lane.failed) {
    uint32_t id = 0;
    if (c_read_reader_id_zemr(lane.handle, &id, nullptr) != 0) lane.failed = true;
    ++done;
    now = Clock::now();
  }
  lane.rate = double(done) / std::chrono::duration<double>(now - begin).count();
  zem_context_use(nullptr);
}

// The summed rate of the lanes, all running at the same time, each on its own thread.
double run_together(const std::vector<Lane*>& lanes) {
  std::latch start(std::ptrdiff_t(lanes.size()));
  std::vector<std::thread> threads;
  for (Lane* lane : lanes) threads.emplace_back(run_lane, std::ref(*lane), std::ref(start));
  for (auto& t : threads) t.join();
  double sum = 0;
  for (Lane* lane : lanes) sum += lane->rate;
  return sum;
}

void BM_ReadersInOneProcess(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  const double request_us = wire_us(kRequestBytes, kBaud);
  ZemsimChild sim({"--readers", std::to_string(n), "--protocol", "3", "--pace-baud", std::to_string(kBaud),
                   "--turnaround-us", std::to_string(kTurnaroundUs + uint32_t(request_us))},
                  n);
  if (sim.paths().size() != n) {
    state.SkipWithError("zemsim did not start");
    return;
  }
  std::vector<Lane> lanes(n);
  for (size_t i = 0; i < n; ++i) {
    Lane& lane = lanes[i];
    lane.context = zem_context_create();
    zem_context_use(lane.context);
    const std::wstring name(sim.paths()[i].begin(), sim.paths()[i].end());
    lane.handle = c_openinterface(name.c_str());
    if (lane.handle > 0) link_set_baud(default_driver(), lane.handle, kBaud);  // as the band would
    zem_context_use(nullptr);
    if (lane.handle <= 0) {
      state.SkipWithError("cannot open a pseudo-terminal");
      return;
    }
  }
  std::vector<Lane*> all;
  for (Lane& lane : lanes) all.push_back(&lane);
  std::vector<Lane*> first = {&lanes[0]};

  // One reader alone, then all of them together, alternately: both rates come from the
  // same stretch of time on the machine.
  double alone = 0, together = 0;
  uint64_t windows = 0;
  for (auto _ : state) {
    alone += run_together(first);
    together += run_together(all);
    ++windows;
  }
  for (Lane& lane : lanes) {
    if (lane.failed) state.SkipWithError("an exchange failed");
    zem_context_destroy(lane.context);  // closes the port
  }
  const double one_rate = alone / double(windows);
  const double rate = together / double(windows);
  state.counters["exchanges_per_s"] = rate;
  state.counters["limit_per_s"] = one_rate * double(n);
  state.counters["ratio"] = rate / (one_rate * double(n));
  state.SetLabel(std::to_string(n) + (n == 1 ? " reader" : " readers") + ", 115200 baud");
}
BENCHMARK(BM_ReadersInOneProcess)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);

}  // namespace
}  // namespace zem::bench
