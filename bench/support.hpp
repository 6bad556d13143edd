// SPDX-License-Identifier: Apache-2.0
// What the benchmarks share: a count of heap allocations (the benchmark binary
// replaces the global allocation functions), a canned-reply device on a virtual clock
// that allocates nothing itself, and the wire time of bytes at a baud rate.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/platform.hpp"

namespace zem::bench {

// Allocations made by operator new since the program started.
uint64_t allocations();

// Microseconds that n bytes take on the wire at 10 bits a byte.
inline double wire_us(uint64_t bytes, uint32_t baud) { return double(bytes) * 10.0 * 1e6 / baud; }

// A device that answers every write with the same reply, at once, on a virtual clock.
// It records nothing, so the allocations counted around an exchange are the driver's.
class CannedPlatform final : public platform::Platform {
 public:
  void set_reply(const std::vector<uint8_t>& reply) { reply_ = reply; }

  int32_t open(const std::wstring&, bool) override { return 7; }
  bool close(int32_t) override { return true; }
  bool write(int32_t, const uint8_t*, uint32_t n, uint32_t* written) override {
    *written = n;
    pos_ = 0;
    pending_ = reply_.size();
    return true;
  }
  bool read(int32_t, uint8_t* data, uint32_t n, uint32_t* got) override {
    uint32_t take = n < pending_ - pos_ ? n : static_cast<uint32_t>(pending_ - pos_);
    std::memcpy(data, reply_.data() + pos_, take);
    pos_ += take;
    *got = take;
    return true;
  }
  bool comm_status(int32_t, uint32_t* in_queue) override {
    *in_queue = static_cast<uint32_t>(pending_ - pos_);
    return true;
  }
  bool get_line(int32_t, platform::LineSettings*) override { return true; }
  bool set_line(int32_t, const platform::LineSettings&) override { return true; }
  bool get_timeouts(int32_t, platform::Timeouts*) override { return true; }
  bool set_timeouts(int32_t, const platform::Timeouts&) override { return true; }
  bool line_function(int32_t, platform::LineFunction) override { return true; }
  bool modem_status(int32_t, uint32_t* bits) override {
    *bits = 0;
    return true;
  }
  bool device_control(int32_t, uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t*) override {
    return true;
  }
  uint32_t ticks_ms() override { return now_; }
  void sleep_ms(uint32_t ms) override { now_ += ms; }
  uint64_t perf_counter() override { return uint64_t{now_} * 1000; }
  uint64_t perf_frequency() override { return 1000000; }
  void wait_input(int32_t, uint32_t count, uint32_t timeout_ms) override {
    if (pending_ - pos_ < count) now_ += timeout_ms;
  }
  std::unique_ptr<platform::Library> load_library(const std::string&) override { return nullptr; }
  uint32_t random() override { return 0x1234; }

 private:
  std::vector<uint8_t> reply_;
  size_t pos_ = 0;
  size_t pending_ = 0;
  uint32_t now_ = 1000;
};

}  // namespace zem::bench
