// SPDX-License-Identifier: Apache-2.0
// A scripted serial device on a virtual clock, for tests.
//
// The platform keeps a virtual millisecond clock that only moves when the driver
// sleeps or waits, so a 1700 ms time-out costs nothing and every wait is asserted
// exactly. Each device records every byte written and every line, baud-rate and
// time-out call with its virtual time, and answers writes either from a script of
// steps (reply pieces with virtual delays, or silence) or through a responder that
// a test or the virtual reader installs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace zem::platform {

using Bytes = std::vector<uint8_t>;

// Parses "01 99 00" or "019900" into bytes (tests write frames as hex text). Spaces,
// tabs, newlines, ':' and ',' separate; a stray character or an odd digit count throws
// std::invalid_argument, so that a typing error in a test frame fails loudly.
Bytes hex(const std::string& text);
// Formats bytes as "01 99 00" (upper-case digits, one space between bytes).
std::string to_hex(const uint8_t* data, size_t n);
inline std::string to_hex(const Bytes& b) { return to_hex(b.data(), b.size()); }

// One piece of a reply: `bytes` arrive `delay_ms` after the previous piece (the
// first piece: after the write that triggered the step).
struct Piece {
  uint32_t delay_ms = 0;
  Bytes bytes;
};

// One step of a script: the device's answer to the next write.
struct Step {
  std::vector<Piece> reply;  // empty: the device stays silent
};

Step reply(const std::string& hex_text, uint32_t delay_ms = 0);
Step silence();
Step pieces(std::vector<Piece> parts);

struct WriteRecord {
  uint32_t at_ms;
  Bytes bytes;
};
struct LineRecord {
  uint32_t at_ms;
  LineFunction function;
};
struct BaudRecord {
  uint32_t at_ms;
  uint32_t baud;
};
struct TimeoutRecord {
  uint32_t at_ms;
  Timeouts timeouts;
};

class ScriptedPlatform;

// How the device behaves, call by call:
// - write: a refused write takes nothing and changes nothing. Otherwise the device takes
//   n - short_write_by bytes (at least 0), records them with the time, and, when it took
//   at least one byte, consumes the next step of the script (its pieces arrive at the
//   write time plus the cumulative delays) or calls the responder.
// - read: hands out bytes that have arrived. When fewer than n have arrived and more are
//   on their way, the clock moves as a real port with the set time-outs would let it:
//   up to read_total_constant_ms + read_total_multiplier_ms * n, and no longer than
//   read_interval_ms past a byte once one came. With all time-outs 0, or an interval of
//   0xFFFFFFFF with totals 0, the read returns at once. When nothing more is on its
//   way the read returns with what has come (a silent device: at once).
// - set_line records a BaudRecord when the baud rate differs from the current one;
//   line_function records a LineRecord when it is done (not when refused);
//   set_timeouts records a TimeoutRecord when accepted.
// - open by name fails for a vanished device, and for one already open when either
//   opener asks for exclusive use.
class ScriptedDevice {
 public:
  ScriptedDevice(ScriptedPlatform& platform, std::wstring name);

  // The answers to the next writes, in order. A write beyond the script is answered
  // with silence.
  void script(std::vector<Step> steps);
  // Replaces the script with a function called on every write; it may queue bytes
  // with deliver(). Used by the virtual reader.
  using Responder = std::function<void(ScriptedDevice&, const Bytes& written)>;
  void set_responder(Responder responder);
  // Queues bytes that arrive delay_ms from now (virtual time).
  void deliver(const Bytes& bytes, uint32_t delay_ms = 0);

  // What the driver did.
  const std::vector<WriteRecord>& writes() const { return writes_; }
  Bytes written_bytes() const;  // all writes concatenated
  const std::vector<LineRecord>& line_calls() const { return line_calls_; }
  const std::vector<BaudRecord>& baud_changes() const { return baud_changes_; }
  const std::vector<TimeoutRecord>& timeout_calls() const { return timeout_calls_; }
  const LineSettings& line() const { return line_; }
  const Timeouts& timeouts() const { return timeouts_; }
  uint32_t bytes_read() const { return bytes_read_; }
  bool is_open() const { return open_; }
  const std::wstring& name() const { return name_; }
  // Forgets writes, line, baud and time-out records and the read count.
  void clear_records();

  // Faults and device abilities.
  bool vanished = false;          // comm_status and every other call fail
  bool hung_up = false;           // as vanished, and hung_up() says so: waits end at once
  bool refuse_write = false;      // write fails
  uint32_t short_write_by = 0;    // the write takes this many bytes fewer
  bool refuse_line = false;       // set_line fails
  bool refuse_timeouts = false;   // set_timeouts fails
  bool refuse_close = false;      // close fails
  bool has_modem_lines = true;    // false: line_function and modem_status fail
  uint32_t modem_bits = 0;        // what modem_status reports
  bool has_low_latency = true;    // false: set_low_latency is refused (a pseudo-terminal)
  bool low_latency = false;       // in low-latency mode (set_low_latency; close ends it)
  uint32_t low_latency_requests = 0;  // set_low_latency calls, refused ones included
  std::optional<uint32_t> device_control_code;  // last control request seen
  std::vector<uint8_t> device_control_input;

  // Bytes that have arrived (arrival time <= now) and not been read.
  uint32_t waiting() const;
  // Virtual time of the next arrival still to come (later than now), if any.
  std::optional<uint32_t> next_arrival() const;

 private:
  friend class ScriptedPlatform;
  struct Pending {
    uint32_t at_ms;
    uint8_t byte;
  };
  void on_write(const Bytes& bytes);
  uint32_t now() const;

  ScriptedPlatform& platform_;
  std::wstring name_;
  bool open_ = false;
  std::deque<Step> steps_;
  Responder responder_;
  std::deque<Pending> pending_;
  std::vector<WriteRecord> writes_;
  std::vector<LineRecord> line_calls_;
  std::vector<BaudRecord> baud_changes_;
  std::vector<TimeoutRecord> timeout_calls_;
  uint32_t opened_ = 0;     // handles from open() by name that are not closed
  bool exclusive_ = false;  // the opener asked for exclusive use
  LineSettings line_{};
  Timeouts timeouts_{};
  uint32_t bytes_read_ = 0;
};

class ScriptedPlatform final : public Platform {
 public:
  // The wall clock at the virtual start (tick 1000): 2026-12-24 10:00:00.000 UTC.
  static constexpr uint64_t kWallAtStartMs = 1798106400000;

  ScriptedPlatform();
  ~ScriptedPlatform() override;

  // Adds a device that open() finds by name.
  ScriptedDevice& add_device(const std::wstring& name);
  // A handle for a device without opening it by name (for c_set_handle hosts).
  int32_t attach(ScriptedDevice& device);
  // The device behind a handle, or nullptr.
  ScriptedDevice* device(int32_t handle);
  ScriptedDevice* device(const std::wstring& name);

  uint32_t now() const { return now_ms_; }
  void advance(uint32_t ms) { now_ms_ += ms; }
  // Every sleep the driver made, in order (virtual ms).
  const std::vector<uint32_t>& sleeps() const { return sleeps_; }

  // A library that load_library() returns for this file name.
  void add_library(const std::string& name, std::map<std::string, void*> symbols);
  // Every load_library() call by file name, found or not, in order.
  const std::vector<std::string>& library_loads() const { return library_loads_; }
  // Libraries handed out by load_library() and not yet destroyed.
  int32_t libraries_loaded() const { return *libraries_alive_; }

  // Platform
  int32_t open(const std::wstring& name, bool exclusive) override;
  bool close(int32_t handle) override;
  bool write(int32_t handle, const uint8_t* data, uint32_t n, uint32_t* written) override;
  bool read(int32_t handle, uint8_t* data, uint32_t n, uint32_t* got) override;
  bool comm_status(int32_t handle, uint32_t* in_queue) override;
  bool get_line(int32_t handle, LineSettings* out) override;
  bool set_line(int32_t handle, const LineSettings& settings) override;
  bool get_timeouts(int32_t handle, Timeouts* out) override;
  bool set_timeouts(int32_t handle, const Timeouts& timeouts) override;
  bool line_function(int32_t handle, LineFunction function) override;
  bool modem_status(int32_t handle, uint32_t* bits) override;
  bool device_control(int32_t handle, uint32_t code, const void* in, uint32_t in_size, void* out,
                      uint32_t out_size, uint32_t* returned) override;
  uint32_t ticks_ms() override { return now_ms_; }
  // kWallAtStartMs at tick 1000, moving with the virtual clock.
  uint64_t wall_ms() override { return kWallAtStartMs + now_ms_ - 1000; }
  void sleep_ms(uint32_t ms) override;
  uint64_t perf_counter() override { return uint64_t{now_ms_} * 1000; }
  uint64_t perf_frequency() override { return 1000000; }
  void wait_input(int32_t handle, uint32_t count, uint32_t timeout_ms) override;
  std::unique_ptr<Library> load_library(const std::string& name) override;
  uint32_t random() override;

  // Restarts the random generator: the same seed gives the same values.
  void seed_random(uint64_t seed) { random_state_ = seed; }
  OsError last_error() override { return failure_reason; }
  bool hung_up(int32_t handle) override;
  bool set_low_latency(int32_t handle) override;

  // What last_error() reports: the reason the operating system would give for the
  // failures that a test provokes (e.g. {13, "Permission denied"}).
  OsError failure_reason;

 private:
  ScriptedDevice* live(int32_t handle);

  uint32_t now_ms_ = 1000;  // a non-zero start catches code that assumes ticks begin at 0
  int32_t next_handle_ = 100;
  std::vector<std::unique_ptr<ScriptedDevice>> devices_;
  std::map<int32_t, ScriptedDevice*> handles_;
  std::map<int32_t, bool> opened_by_name_;  // handle -> came from open() (not attach())
  std::map<std::string, std::map<std::string, void*>> libraries_;
  std::vector<uint32_t> sleeps_;
  std::vector<std::string> library_loads_;
  std::shared_ptr<int32_t> libraries_alive_ = std::make_shared<int32_t>(0);
  uint64_t random_state_ = 1;
};

}  // namespace zem::platform
