// SPDX-License-Identifier: Apache-2.0
// The operating-system services the driver needs, behind one small interface.
//
// Every port operation is keyed by a handle, because hosts may hand the library a
// handle that it did not open (c_set_handle). A handle is a positive 32-bit value;
// -1 and 0 mean "no port". The POSIX backend uses file descriptors as handles, the
// scripted test device its own numbers.
//
// Contract common to all members: a member never throws, never blocks longer than
// its comment says, and reports failure by its return value only. A handle that the
// backend does not know makes every port member fail.
#pragma once

#include <cstdint>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace zem::platform {

// Control-line functions, numbered as the reader's host API numbers them.
enum class LineFunction : uint32_t { set_rts = 3, clr_rts = 4, set_dtr = 5, clr_dtr = 6 };

// Modem status bits reported by modem_status().
inline constexpr uint32_t kModemCts = 0x10;
inline constexpr uint32_t kModemDsr = 0x20;
inline constexpr uint32_t kModemRing = 0x40;
inline constexpr uint32_t kModemRlsd = 0x80;

enum class Parity : uint8_t { none, odd, even };
enum class StopBits : uint8_t { one, two };

// Line settings of a serial port. The driver always asks for raw 8N1 without flow
// control; the flags exist so that a backend can refuse what it cannot do.
struct LineSettings {
  uint32_t baud = 57600;
  uint8_t data_bits = 8;
  Parity parity = Parity::none;
  StopBits stop_bits = StopBits::one;
  bool binary = true;
  bool parity_check = true;
  bool tx_continue_on_xoff = true;
  bool cts_flow = false;
  bool dsr_flow = false;
  bool dtr_auto = false;  // DTR driven by the driver (false) or by the port
  bool rts_auto = false;
  bool xon_xoff = false;
  bool error_char = false;
  bool null_strip = false;
  bool abort_on_error = false;
  bool operator==(const LineSettings&) const = default;
};

// Read and write time-outs of a port, in milliseconds.
struct Timeouts {
  uint32_t read_interval_ms = 0;
  uint32_t read_total_multiplier_ms = 0;
  uint32_t read_total_constant_ms = 0;
  uint32_t write_total_multiplier_ms = 0;
  uint32_t write_total_constant_ms = 0;
  bool operator==(const Timeouts&) const = default;
};

// The operating system's reason for a failure: its error number (errno on POSIX) and
// a short text. Number 0: no reason known.
struct OsError {
  int number = 0;
  std::string text;
  bool operator==(const OsError&) const = default;
};

// The time-outs a port has before the driver sets its own (the driver's open values),
// so that a host's handle never blocks without limit.
inline constexpr Timeouts kDefaultTimeouts{.read_interval_ms = 5,
                                           .read_total_multiplier_ms = 10,
                                           .read_total_constant_ms = 100,
                                           .write_total_multiplier_ms = 10,
                                           .write_total_constant_ms = 100};

// The PC-Card serial driver's control request. The serial drivers of these systems
// need no such set-up, so the backends accept it as a no-op on a valid port.
inline constexpr uint32_t kPcCardControlCode = 0x001B040C;

// A shared library loaded at run time.
class Library {
 public:
  virtual ~Library() = default;
  // The address of an exported symbol, or nullptr when the library has none by that name.
  virtual void* symbol(const char* name) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Opens a device by name for reading and writing. exclusive: no other opener may
  // share it. Only an existing device is opened. Returns a handle > 0, or -1.
  virtual int32_t open(const std::wstring& name, bool exclusive) = 0;
  // Closes a handle. False when the handle is unknown or the close failed.
  virtual bool close(int32_t handle) = 0;

  // Writes n bytes; *written receives the count the device took. Bounded by the
  // write time-outs; false on a failed write call (a short count is not a failure).
  virtual bool write(int32_t handle, const uint8_t* data, uint32_t n, uint32_t* written) = 0;
  // Reads up to n bytes into data without waiting for more than the port's read
  // time-outs allow; *got receives how many arrived (a short or zero count is not a
  // failure). False when the read call itself failed.
  virtual bool read(int32_t handle, uint8_t* data, uint32_t n, uint32_t* got) = 0;
  // The error and queue state: true when the port answers, with the count of bytes
  // waiting in its input queue. A vanished device answers false.
  virtual bool comm_status(int32_t handle, uint32_t* in_queue) = 0;

  virtual bool get_line(int32_t handle, LineSettings* out) = 0;
  // False when the device refuses any part of the settings; nothing is then changed.
  virtual bool set_line(int32_t handle, const LineSettings& settings) = 0;
  virtual bool get_timeouts(int32_t handle, Timeouts* out) = 0;
  virtual bool set_timeouts(int32_t handle, const Timeouts& timeouts) = 0;

  // Sets or clears DTR or RTS. False when refused (a pseudo-terminal has no modem lines).
  virtual bool line_function(int32_t handle, LineFunction function) = 0;
  // Reads the modem status bits (kModem*). False when refused.
  virtual bool modem_status(int32_t handle, uint32_t* bits) = 0;
  // Sends a driver control request. False when the device does not support it.
  virtual bool device_control(int32_t handle, uint32_t code, const void* in, uint32_t in_size,
                              void* out, uint32_t out_size, uint32_t* returned) = 0;

  // A millisecond tick counter that wraps at 2^32.
  virtual uint32_t ticks_ms() = 0;
  // Sleeps (never spins) for ms milliseconds.
  virtual void sleep_ms(uint32_t ms) = 0;
  // The wall clock: milliseconds since 1970-01-01 00:00 UTC, for time stamps that a
  // host logs (never for waits: those use ticks_ms). The system platform asks the
  // operating system; the scripted one derives it from its virtual clock.
  virtual uint64_t wall_ms() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
  }
  // A high-resolution counter and its frequency in counts per second.
  virtual uint64_t perf_counter() = 0;
  virtual uint64_t perf_frequency() = 0;

  // Returns when at least `count` bytes wait in the input queue of the handle, or
  // when timeout_ms have passed since the call, whichever comes first. May wake on
  // arrival instead of polling; never returns early without `count` bytes waiting
  // unless the device hung up (hung_up), and never later than the timeout plus
  // scheduling delay.
  virtual void wait_input(int32_t handle, uint32_t count, uint32_t timeout_ms) = 0;

  // Loads a shared library by file name; nullptr when it is missing.
  virtual std::unique_ptr<Library> load_library(const std::string& name) = 0;

  // Shows a message of the library to the user (kind 0 information, 1 warning) when
  // the host set no notifier: on standard error here, in a message box on Windows.
  virtual void show_message(const char* title, const char* text, uint32_t kind) {
    (void)kind;
    std::fprintf(stderr, "zemdrv: %s: %s\n", title, text);
  }

  // The reason for the last member that failed on the calling thread (read right
  // after the failure; what it says after a success is unspecified).
  virtual OsError last_error() { return {}; }
  // True when the device behind the handle has hung up (the other side of a
  // pseudo-terminal closed, an I/O error, the device node gone): nothing more will
  // come, so a wait on it ends at once.
  virtual bool hung_up(int32_t /*handle*/) { return false; }

  // Asks the serial driver of the port to pass on what it receives at once instead of
  // holding short pieces back for a latency timer (USB serial adapters wait up to
  // 16 ms by default). True when the port is now in that mode; false when its driver
  // has no such mode (a pseudo-terminal, a plain UART) or refuses, which is no fault
  // of the port. A backend that changed the mode puts it back when it closes the port.
  virtual bool set_low_latency(int32_t /*handle*/) { return false; }

  // A random 32-bit value, for values that the driver agrees with a reader. The
  // system platform draws it from the operating system's random source; the scripted
  // one from a seedable generator, so that tests repeat. Never blocks for long.
  virtual uint32_t random() = 0;
};

// The backend for the real machine (POSIX termios, or the Win32 communications API).
Platform& system_platform();

}  // namespace zem::platform
