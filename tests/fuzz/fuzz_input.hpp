// SPDX-License-Identifier: Apache-2.0
// The fuzzer's reading of its input: settings, export calls with their arguments, and
// the scripted device's answers. Shared by the fuzzer and its seed generator.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/scripted.hpp"
#include "zemdrv.h"

namespace zem::fuzz {

// Values at and around the limits that the exports test.
inline constexpr int64_t kInteresting[] = {0,   1,   2,   3,    4,    5,    7,    8,     15,    16,   17,
                                           31,  32,  33,  63,   64,   127,  128,  248,   249,   250,
                                           251, 254, 255, 256,  1023, 1024, 4095, 4096,  65535, 65536,
                                           -1,  -2,  1356, 868, 125,  4098, 4100, 0x7FFFFFFF, -0x7FFFFFFF - 1};

class Input {
 public:
  Input(const uint8_t* data, size_t size) {
    const size_t settings = size < 6 ? size : 6;
    std::memcpy(settings_, data, settings);
    size_t pos = settings;
    size_t calls = 0;
    if (pos + 2 <= size) {
      calls = size_t{data[pos]} | size_t{data[pos + 1]} << 8;
      pos += 2;
    }
    if (calls > size - pos) calls = size - pos;
    calls_.assign(data + pos, data + pos + calls);
    answers_.assign(data + pos + calls, data + size);
  }

  uint8_t setting(size_t i) const { return settings_[i]; }

  // Port type, band and protocol from the settings, then the port opened (or the
  // device's handle given for the host port types). Returns the handle.
  int32_t open_port(platform::ScriptedPlatform& platform, platform::ScriptedDevice& device) {
    static constexpr uint32_t kPortTypes[] = {0, 0, 0, 0, 2, 3, 5, 6};
    static constexpr int32_t kBands[] = {1356, 1356, 868, 125, 5, 16, 1356, 868};
    static constexpr int32_t kProtocols[] = {3, 3, 2, 4, 4097, 4098, 4100, 4099, -1, 3, 4, 4098};
    const uint32_t port_type = kPortTypes[settings_[1] & 7];
    c_set_port_type(port_type, L"COM2:");
    c_set_protocol_type(kProtocols[settings_[2] % 12]);
    if (settings_[3] & 0x80) c_emul_on();
    if (settings_[3] & 0x40) c_tag_appeared();
    c_set_timeout(1 + (settings_[4] & 0x3F) * 20u);
    if (settings_[5] != 0) c_set_system_mask(settings_[5] * 0x101u);
    int32_t handle;
    if (port_type == 3 || port_type == 5 || port_type == 6) {
      handle = platform.attach(device);
      c_set_handle(handle);
      c_openinterface(L"COM2:");
    } else {
      handle = c_openinterface(L"COM2:");
    }
    c_set_interface_type(kBands[(settings_[3] >> 3) & 7]);
    return handle;
  }

  bool calls_left() const { return call_pos_ + 2 <= calls_.size(); }
  uint8_t call_u8() { return call_pos_ < calls_.size() ? calls_[call_pos_++] : 0; }
  uint16_t call_u16() { return static_cast<uint16_t>(call_u8() | call_u8() << 8); }
  size_t call_bytes(uint8_t* out, size_t n) {
    size_t got = 0;
    while (got < n && call_pos_ < calls_.size()) out[got++] = calls_[call_pos_++];
    return got;
  }

  // The device's answer to one request: control byte c (c & 3: 0 silence, 1 whole,
  // 2 two pieces with a delay between, 3 whole and late), length byte, bytes.
  void answer(platform::ScriptedDevice& dev) {
    if (answer_pos_ >= answers_.size()) return;  // the script ran out: silence
    const uint8_t control = answers_[answer_pos_++];
    size_t n = answer_pos_ < answers_.size() ? answers_[answer_pos_++] : 0;
    if (control & 0x80) n += 256;  // long answers up to 511 bytes
    if (n > answers_.size() - answer_pos_) n = answers_.size() - answer_pos_;
    platform::Bytes bytes(answers_.begin() + answer_pos_, answers_.begin() + answer_pos_ + n);
    answer_pos_ += n;
    const uint32_t delay = (control >> 2) & 0x1F;
    switch (control & 3) {
      case 0:
        return;
      case 1:
        dev.deliver(bytes, 0);
        return;
      case 2: {
        const size_t half = bytes.size() / 2;
        dev.deliver(platform::Bytes(bytes.begin(), bytes.begin() + half), 0);
        dev.deliver(platform::Bytes(bytes.begin() + half, bytes.end()), delay * 10);
        return;
      }
      default:
        dev.deliver(bytes, delay * 40);
        return;
    }
  }

 private:
  uint8_t settings_[6] = {};
  std::vector<uint8_t> calls_;
  std::vector<uint8_t> answers_;
  size_t call_pos_ = 0;
  size_t answer_pos_ = 0;
};

// The arguments of one call. Buffers live until the next reset().
class Args {
 public:
  Args(Input& input, int32_t handle) : input_(input), handle_(handle) {}

  void reset() { buffers_.clear(); }

  int32_t handle() {
    switch (input_.call_u8() & 7) {
      case 5: return -1;
      case 6: return 0;
      case 7: return static_cast<int32_t>(input_.call_u8()) + 1;
      default: return handle_;
    }
  }

  template <class T>
  T number() {
    const uint8_t pick = input_.call_u8();
    if (pick < 0x80) {
      const int64_t v = kInteresting[pick % (sizeof kInteresting / sizeof kInteresting[0])];
      return static_cast<T>(v);
    }
    uint8_t raw[sizeof(T)] = {};
    input_.call_bytes(raw, sizeof raw);
    T v;
    std::memcpy(&v, raw, sizeof v);
    if constexpr (std::is_floating_point_v<T>) {
      static constexpr double kReals[] = {0.0, -40.0, 25.5, 100.0, 1e9, -1e9};
      if (pick < 0xC0) return static_cast<T>(kReals[pick % 6]);
      if (pick == 0xFE) return std::numeric_limits<T>::quiet_NaN();
      if (pick == 0xFF) return std::numeric_limits<T>::infinity();
    }
    return v;
  }

  // A number from lo to hi (an offset into the caller's own buffer, which no caller
  // makes point outside it).
  template <class T>
  T number_in(int64_t lo, int64_t hi) {
    const int64_t v = static_cast<int64_t>(number<uint32_t>() % static_cast<uint64_t>(hi - lo + 1)) + lo;
    return static_cast<T>(v);
  }

  // An input buffer of n elements: a length byte drawn from the interesting values,
  // then the call's bytes, then zeros.
  template <class T>
  const T* input(size_t n) {
    auto buffer = std::make_unique<uint8_t[]>(n * sizeof(T));
    std::memset(buffer.get(), 0, n * sizeof(T));
    const uint8_t length_pick = input_.call_u8();
    const uint8_t count = input_.call_u8();
    buffer[0] = static_cast<uint8_t>(kInteresting[length_pick % (sizeof kInteresting / sizeof kInteresting[0])]);
    input_.call_bytes(buffer.get() + 1, count < n * sizeof(T) - 1 ? count : n * sizeof(T) - 1);
    const T* p = reinterpret_cast<const T*>(buffer.get());
    buffers_.push_back(std::move(buffer));
    return p;
  }

  // An output of exactly n elements, filled with a marker byte.
  template <class T>
  T* output(size_t n) {
    auto buffer = std::make_unique<uint8_t[]>(n * sizeof(T));
    std::memset(buffer.get(), 0xA5, n * sizeof(T));
    T* p = reinterpret_cast<T*>(buffer.get());
    buffers_.push_back(std::move(buffer));
    return p;
  }

  // An output whose stated size depends on drawn arguments (count + 1). No export takes
  // a count that needs more than 64 Ki elements, so a larger size is cut there: an
  // export that wrote past that would be a finding.
  template <class T>
  T* output_of_size(size_t n) {
    return output<T>(n < kLargestOutput ? n : kLargestOutput);
  }

  const wchar_t* port_name() {
    switch (input_.call_u8() & 3) {
      case 1: return nullptr;
      case 2: return L"";
      case 3: return L"/dev/no-such-port";
      default: return L"COM2:";
    }
  }

  const char* text() { return "fuzz"; }

  template <class F>
  F callback() {
    if (input_.call_u8() & 1) return nullptr;
    return [](auto... args) { ((void)args, ...); };
  }

  uint64_t check_text(const char* s) { return s == nullptr ? 0 : std::strlen(s); }

 private:
  static constexpr size_t kLargestOutput = size_t{1} << 16;
  Input& input_;
  int32_t handle_;
  std::vector<std::unique_ptr<uint8_t[]>> buffers_;
};

// The exports, in the order of the export table, each called with drawn arguments.
struct Entry {
  const char* name;
  uint32_t ordinal;
  uint64_t (*call)(Args& a);
};

#define ZEM_FUZZ_ENTRY(name, ordinal, expression) \
  {#name, ordinal, []([[maybe_unused]] Args& a) -> uint64_t { return expression; }},
inline const Entry kEntries[] = {
#include "fuzz_table.inc"
};
#undef ZEM_FUZZ_ENTRY
inline constexpr size_t kEntryCount = sizeof kEntries / sizeof kEntries[0];

}  // namespace zem::fuzz
