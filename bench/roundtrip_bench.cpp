// SPDX-License-Identifier: Apache-2.0
// One exchange over a real pseudo-terminal against zemsim, which sends its answer at
// the line's baud rate after a fixed turnaround. The figure is the measured round trip
// against its limit: the request's and the reply's bytes on the wire plus the
// turnaround. The pseudo-terminal carries the request at once, so zemsim's turnaround
// is lengthened by the request's wire time; the reply comes paced.
//
// The same exchange runs with both waiting strategies: waking when the bytes arrive,
// and sleeping in 5 ms steps while polling the input queue.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support.hpp"
#include "bench/zemsim_child.hpp"
#include "core/driver.hpp"
#include "core/exchange.hpp"
#include "core/link.hpp"

namespace zem::bench {
namespace {

constexpr uint32_t kTurnaroundUs = 500;
constexpr uint32_t kRequestBytes = 5;  // 01 F6 00 lo hi
constexpr uint32_t kReplyBytes = 13;   // 01 00 08, 8 identification bytes, lo hi

// The exchange against zemsim with these extra options; the label says what differs.
void round_trip(benchmark::State& state, uint32_t baud, bool poll, const std::vector<std::string>& extra,
                const std::string& label) {
  const double request_us = wire_us(kRequestBytes, baud);
  std::vector<std::string> options = {"--protocol", "3", "--pace-baud", std::to_string(baud), "--turnaround-us",
                                      std::to_string(kTurnaroundUs + static_cast<uint32_t>(request_us))};
  options.insert(options.end(), extra.begin(), extra.end());
  ZemsimChild sim(options);
  if (sim.path().empty()) {
    state.SkipWithError("zemsim did not start");
    return;
  }
  Driver driver(platform::system_platform());
  driver.link.wait = poll ? WaitStrategy::poll_5ms : WaitStrategy::wake_on_arrival;
  std::wstring name(sim.path().begin(), sim.path().end());
  int32_t handle = open_interface(driver, name.c_str());
  if (handle <= 0) {
    state.SkipWithError("cannot open the pseudo-terminal");
    return;
  }
  link_set_baud(driver, handle, baud);  // as c_set_interface_type sets it for the band
  const ClassicCommand identify{.command = 0xF6, .wait_ms = 100, .shape = ReplyShape::header_then};
  double total_us = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    ClassicReply reply;
    uint32_t r = classic_exchange(driver, handle, identify, nullptr, 0, &reply);
    total_us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    if (r != 0) {
      state.SkipWithError("exchange failed");
      break;
    }
  }
  close_interface(driver, handle);
  const double limit = wire_us(kRequestBytes + kReplyBytes, baud) + kTurnaroundUs;
  const double measured = total_us / double(state.iterations());
  state.counters["measured_us"] = measured;
  state.counters["limit_us"] = limit;
  state.counters["ratio"] = measured / limit;
  state.SetLabel(label);
}

void BM_RoundTrip(benchmark::State& state) {
  const uint32_t baud = static_cast<uint32_t>(state.range(0));
  const bool poll = state.range(1) != 0;
  round_trip(state, baud, poll, {}, std::to_string(baud) + " baud, " + (poll ? "5 ms polling" : "wake on arrival"));
}
BENCHMARK(BM_RoundTrip)
    ->ArgsProduct({{57600, 115200}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// Behind a USB serial adapter whose latency timer is 16 ms (the common default) or 1 ms
// (low-latency mode): the limit stays the wire time.
void BM_RoundTripBehindAdapter(benchmark::State& state) {
  const uint32_t baud = static_cast<uint32_t>(state.range(0));
  const std::string timer = std::to_string(state.range(1));
  round_trip(state, baud, false, {"--latency-timer-ms", timer},
             std::to_string(baud) + " baud, behind a " + timer + " ms latency timer");
}
BENCHMARK(BM_RoundTripBehindAdapter)
    ->ArgsProduct({{57600, 115200}, {16, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

}  // namespace
}  // namespace zem::bench
