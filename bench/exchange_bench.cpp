// SPDX-License-Identifier: Apache-2.0
// Driver processing per exchange: the classic and the protocol-aware exchange of each
// frame protocol against a canned-reply device on a virtual clock. Reports the time
// per exchange and the heap allocations per exchange.
#include <benchmark/benchmark.h>

#include "bench/support.hpp"
#include "core/driver.hpp"
#include "core/exchange.hpp"
#include "platform/scripted.hpp"

namespace zem::bench {
namespace {

struct ProtocolCase {
  int32_t protocol;
  const char* reply;  // the reply to command 0x55 with data AA, sequence value 7
};

const ProtocolCase kCases[] = {
    {2, "01 00 02 11 22 36"},
    {3, "01 00 03 11 22 33 44 E5"},
    {4, "02 07 00 05 00 11 22 EB B8"},
    {4098, "06 55 00 11 22 3E 08"},
    {4100, "02 07 00 0A 00 06 55 03 11 22 D1 6C BB 4E"},
};

// The allocations per exchange, and the exchange's bytes on the wire at 115200 baud as
// the limit that the processing time is set against.
void report(benchmark::State& state, uint64_t before, size_t wire_bytes) {
  state.counters["allocs_per_exchange"] =
      benchmark::Counter(double(allocations() - before), benchmark::Counter::kAvgIterations);
  state.counters["limit_us"] = wire_us(wire_bytes, 115200);
}

void BM_FrameExchange(benchmark::State& state) {
  const ProtocolCase& c = kCases[state.range(0)];
  CannedPlatform platform;
  platform.set_reply(platform::hex(c.reply));
  Driver driver(platform);
  driver.set_sequence_source([] { return uint8_t{7}; });
  const uint8_t b[] = {1, 0xAA};
  const FrameCommand command{.command = 0x55, .protocol = c.protocol};
  state.SetLabel("protocol " + std::to_string(c.protocol));
  uint64_t before = allocations();
  for (auto _ : state) {
    ExchangeFrame frame;
    uint32_t r = frame_exchange(driver, 7, command, nullptr, b, nullptr, frame);
    if (r != 0) state.SkipWithError("exchange failed");
    benchmark::DoNotOptimize(frame.reply);
  }
  ExchangeFrame frame;
  frame.build(driver, c.protocol, 0x55, nullptr, b, nullptr);
  report(state, before, frame.request_length + platform::hex(c.reply).size());
}
BENCHMARK(BM_FrameExchange)->DenseRange(0, 4);

void BM_ClassicExchange(benchmark::State& state) {
  CannedPlatform platform;
  platform.set_reply(platform::hex("01 00 08 34 12 00 00 00 00 00 40 50 E1"));
  Driver driver(platform);
  const ClassicCommand command{.command = 0xF6, .wait_ms = 10, .shape = ReplyShape::header_then};
  uint64_t before = allocations();
  for (auto _ : state) {
    ClassicReply reply;
    uint32_t r = classic_exchange(driver, 7, command, nullptr, 0, &reply);
    if (r != 0) state.SkipWithError("exchange failed");
    benchmark::DoNotOptimize(reply.frame);
  }
  report(state, before, 5 + 13);
}
BENCHMARK(BM_ClassicExchange);

}  // namespace
}  // namespace zem::bench
