// SPDX-License-Identifier: Apache-2.0
// The system platform on Windows: serial ports through the Win32 communications API.
//
// Handles are the Win32 file handles themselves, as 32-bit values (kernel handles fit
// in 32 bits, also in a 64-bit process), so a handle that a host opened and hands over
// with c_set_handle works like one the library opened. The read and write time-outs
// that the driver sets are the port's own COMMTIMEOUTS.
//
// Port names: "COMn:" and "COMn" (n >= 1, any letter case) open \\.\COMn, which reaches
// every port number; "\\.\COMn" and any other name are opened as they stand.
//
// A port the library opens is opened for overlapped I/O: reads and writes wait on an
// event of the port for what COMMTIMEOUTS allow, and wait_input sleeps in
// WaitCommEvent (EV_RXCHAR) until bytes arrive instead of looking at the input queue
// step by step. A handle that a host hands over may be synchronous, so it is read and
// written synchronously and waited on by looking at its queue each millisecond. A
// call that fails with the errors of a vanished device (platform/win32_errors.hpp)
// marks the port as hung up, so that waits on it end at once.
//
// The PC-Card serial driver's library is loaded with LoadLibraryW; the library's
// messages to the user are shown with MessageBoxW.
#define _CRT_RAND_S  // rand_s: the system's random source
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/platform.hpp"
#include "platform/win32_errors.hpp"

namespace zem::platform {
namespace {

HANDLE to_handle(int32_t h) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h)); }

bool usable(int32_t h) { return h > 0; }

// "COM2:" -> "\\.\COM2"; any other name unchanged.
std::wstring device_path(const std::wstring& name) {
  if (name.size() < 4) return name;
  auto up = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; };
  if (up(name[0]) != L'C' || up(name[1]) != L'O' || up(name[2]) != L'M') return name;
  size_t end = name.size();
  if (name[end - 1] == L':') --end;
  if (end <= 3 || end - 3 > 6) return name;
  uint32_t n = 0;
  for (size_t i = 3; i < end; ++i) {
    if (name[i] < L'0' || name[i] > L'9') return name;
    n = n * 10 + static_cast<uint32_t>(name[i] - L'0');
  }
  if (n == 0) return name;
  return L"\\\\.\\COM" + std::to_wstring(n);
}

COMMTIMEOUTS to_comm(const Timeouts& t) {
  COMMTIMEOUTS c{};
  c.ReadIntervalTimeout = t.read_interval_ms;
  c.ReadTotalTimeoutMultiplier = t.read_total_multiplier_ms;
  c.ReadTotalTimeoutConstant = t.read_total_constant_ms;
  c.WriteTotalTimeoutMultiplier = t.write_total_multiplier_ms;
  c.WriteTotalTimeoutConstant = t.write_total_constant_ms;
  return c;
}

class Win32Library final : public Library {
 public:
  explicit Win32Library(HMODULE module) : module_(module) {}
  ~Win32Library() override { FreeLibrary(module_); }
  void* symbol(const char* name) override {
    if (name == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(module_, name));
  }

 private:
  HMODULE module_;
};

class Win32Platform final : public Platform {
 public:
  int32_t open(const std::wstring& name, bool exclusive) override {
    if (name.empty() || name.find(L'\0') != std::wstring::npos) return -1;
    const std::wstring path = device_path(name);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    const intptr_t value = reinterpret_cast<intptr_t>(h);
    if (value <= 0 || value > INT32_MAX) {  // cannot be carried as a driver handle
      CloseHandle(h);
      return -1;
    }
    Port port;
    port.io = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    port.arrival = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (port.io == nullptr || port.arrival == nullptr) {
      const DWORD reason = GetLastError();
      if (port.io != nullptr) CloseHandle(port.io);
      if (port.arrival != nullptr) CloseHandle(port.arrival);
      CloseHandle(h);
      SetLastError(reason);
      return -1;
    }
    COMMTIMEOUTS c = to_comm(kDefaultTimeouts);
    SetCommTimeouts(h, &c);  // a device that is no serial port keeps its own
    port.arrival_events = SetCommMask(h, EV_RXCHAR) != 0;
    std::lock_guard<std::mutex> g(mutex_);
    ports_[static_cast<int32_t>(value)] = port;
    return static_cast<int32_t>(value);
  }

  bool close(int32_t handle) override {
    if (!usable(handle)) return false;
    {
      std::lock_guard<std::mutex> g(mutex_);
      auto it = ports_.find(handle);
      if (it != ports_.end()) {
        CloseHandle(it->second.io);
        CloseHandle(it->second.arrival);
        ports_.erase(it);
      }
    }
    return CloseHandle(to_handle(handle)) != 0;
  }

  bool write(int32_t handle, const uint8_t* data, uint32_t n, uint32_t* written) override {
    *written = 0;
    if (!usable(handle) || (n > 0 && data == nullptr)) return false;
    if (n == 0) return true;
    DWORD done = 0;
    const bool ok = transfer(handle, Direction::write, const_cast<uint8_t*>(data), n, &done);
    *written = done;
    return ok;
  }

  bool read(int32_t handle, uint8_t* data, uint32_t n, uint32_t* got) override {
    *got = 0;
    if (!usable(handle) || (n > 0 && data == nullptr)) return false;
    if (n == 0) return true;
    DWORD done = 0;
    const bool ok = transfer(handle, Direction::read, data, n, &done);
    *got = done;
    return ok;
  }

  bool comm_status(int32_t handle, uint32_t* in_queue) override {
    *in_queue = 0;
    if (!usable(handle)) return false;
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(to_handle(handle), &errors, &stat)) {
      note_failure(handle);
      return false;
    }
    *in_queue = stat.cbInQue;
    return true;
  }

  bool get_line(int32_t handle, LineSettings* out) override {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!usable(handle) || !GetCommState(to_handle(handle), &dcb)) return false;
    LineSettings s;
    s.baud = dcb.BaudRate;
    s.data_bits = dcb.ByteSize;
    s.parity = dcb.Parity == ODDPARITY ? Parity::odd : dcb.Parity == EVENPARITY ? Parity::even : Parity::none;
    s.stop_bits = dcb.StopBits == TWOSTOPBITS ? StopBits::two : StopBits::one;
    s.binary = dcb.fBinary != 0;
    s.parity_check = dcb.fParity != 0;
    s.tx_continue_on_xoff = dcb.fTXContinueOnXoff != 0;
    s.cts_flow = dcb.fOutxCtsFlow != 0;
    s.dsr_flow = dcb.fOutxDsrFlow != 0;
    s.dtr_auto = dcb.fDtrControl == DTR_CONTROL_HANDSHAKE;
    s.rts_auto = dcb.fRtsControl == RTS_CONTROL_HANDSHAKE || dcb.fRtsControl == RTS_CONTROL_TOGGLE;
    s.xon_xoff = dcb.fOutX != 0 || dcb.fInX != 0;
    s.error_char = dcb.fErrorChar != 0;
    s.null_strip = dcb.fNull != 0;
    s.abort_on_error = dcb.fAbortOnError != 0;
    *out = s;
    return true;
  }

  bool set_line(int32_t handle, const LineSettings& s) override {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!usable(handle) || !GetCommState(to_handle(handle), &dcb)) return false;
    if (s.data_bits < 5 || s.data_bits > 8 || !s.binary) return false;
    dcb.BaudRate = s.baud;
    dcb.ByteSize = s.data_bits;
    dcb.Parity = s.parity == Parity::odd ? ODDPARITY : s.parity == Parity::even ? EVENPARITY : NOPARITY;
    dcb.StopBits = s.stop_bits == StopBits::two ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = s.parity_check ? TRUE : FALSE;
    dcb.fTXContinueOnXoff = s.tx_continue_on_xoff ? TRUE : FALSE;
    dcb.fOutxCtsFlow = s.cts_flow ? TRUE : FALSE;
    dcb.fOutxDsrFlow = s.dsr_flow ? TRUE : FALSE;
    dcb.fDsrSensitivity = FALSE;
    // The driver drives DTR and RTS itself (EscapeCommFunction); the lines keep the
    // state they have when the settings change.
    dcb.fDtrControl = s.dtr_auto ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_ENABLE;
    dcb.fRtsControl = s.rts_auto ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fOutX = s.xon_xoff ? TRUE : FALSE;
    dcb.fInX = s.xon_xoff ? TRUE : FALSE;
    dcb.fErrorChar = s.error_char ? TRUE : FALSE;
    dcb.fNull = s.null_strip ? TRUE : FALSE;
    dcb.fAbortOnError = s.abort_on_error ? TRUE : FALSE;
    return SetCommState(to_handle(handle), &dcb) != 0;
  }

  bool get_timeouts(int32_t handle, Timeouts* out) override {
    COMMTIMEOUTS c{};
    if (!usable(handle) || !GetCommTimeouts(to_handle(handle), &c)) return false;
    out->read_interval_ms = c.ReadIntervalTimeout;
    out->read_total_multiplier_ms = c.ReadTotalTimeoutMultiplier;
    out->read_total_constant_ms = c.ReadTotalTimeoutConstant;
    out->write_total_multiplier_ms = c.WriteTotalTimeoutMultiplier;
    out->write_total_constant_ms = c.WriteTotalTimeoutConstant;
    return true;
  }

  bool set_timeouts(int32_t handle, const Timeouts& timeouts) override {
    COMMTIMEOUTS c = to_comm(timeouts);
    return usable(handle) && SetCommTimeouts(to_handle(handle), &c) != 0;
  }

  bool line_function(int32_t handle, LineFunction function) override {
    DWORD f = 0;
    switch (function) {
      case LineFunction::set_rts: f = SETRTS; break;
      case LineFunction::clr_rts: f = CLRRTS; break;
      case LineFunction::set_dtr: f = SETDTR; break;
      case LineFunction::clr_dtr: f = CLRDTR; break;
      default: return false;
    }
    return usable(handle) && EscapeCommFunction(to_handle(handle), f) != 0;
  }

  bool modem_status(int32_t handle, uint32_t* bits) override {
    *bits = 0;
    DWORD status = 0;
    if (!usable(handle) || !GetCommModemStatus(to_handle(handle), &status)) return false;
    if (status & MS_CTS_ON) *bits |= kModemCts;
    if (status & MS_DSR_ON) *bits |= kModemDsr;
    if (status & MS_RING_ON) *bits |= kModemRing;
    if (status & MS_RLSD_ON) *bits |= kModemRlsd;
    return true;
  }

  bool device_control(int32_t handle, uint32_t code, const void* in, uint32_t in_size, void* out,
                      uint32_t out_size, uint32_t* returned) override {
    if (returned != nullptr) *returned = 0;
    if (!usable(handle)) return false;
    DWORD got = 0;
    bool done;
    if (HANDLE event = io_event(handle)) {
      // A port opened for overlapped I/O takes its requests with an OVERLAPPED too.
      done = overlapped(handle, event, &got, [&](OVERLAPPED* ov) {
        return DeviceIoControl(to_handle(handle), code, const_cast<void*>(in), in_size, out, out_size, nullptr, ov);
      });
    } else {
      done = DeviceIoControl(to_handle(handle), code, const_cast<void*>(in), in_size, out, out_size, &got, nullptr) != 0;
    }
    if (done) {
      if (returned != nullptr) *returned = got;
      return true;
    }
    if (code != kPcCardControlCode) return false;
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(to_handle(handle), &errors, &stat)) return false;
    if (out != nullptr && out_size > 0) std::memset(out, 0, out_size);
    return true;
  }

  uint32_t ticks_ms() override { return GetTickCount(); }
  void sleep_ms(uint32_t ms) override { Sleep(ms); }
  uint64_t perf_counter() override {
    LARGE_INTEGER v{};
    QueryPerformanceCounter(&v);
    return static_cast<uint64_t>(v.QuadPart);
  }
  uint64_t perf_frequency() override {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return static_cast<uint64_t>(f.QuadPart);
  }

  void wait_input(int32_t handle, uint32_t count, uint32_t timeout_ms) override {
    Port port;
    if (usable(handle) && port_of(handle, &port) && port.arrival_events) {
      wait_for_arrival(handle, port.arrival, count, timeout_ms);
      return;
    }
    const uint32_t start = GetTickCount();
    for (;;) {
      const uint32_t passed = GetTickCount() - start;
      if (passed >= timeout_ms) return;
      DWORD errors = 0;
      COMSTAT stat{};
      if (!usable(handle) || !ClearCommError(to_handle(handle), &errors, &stat)) {
        // Nothing can be seen on this handle: the wait lasts its whole time.
        Sleep(timeout_ms - passed);
        return;
      }
      if (stat.cbInQue >= count) return;
      // Look again after a millisecond: the bytes of a reply at the highest baud rate
      // come about one per 87 us, so a reply is seen within a millisecond of its end.
      Sleep(1);
    }
  }

  bool hung_up(int32_t handle) override {
    if (!usable(handle)) return true;
    {
      std::lock_guard<std::mutex> g(mutex_);
      auto it = ports_.find(handle);
      if (it != ports_.end() && it->second.gone) return true;
    }
    DWORD errors = 0;
    COMSTAT stat{};
    if (ClearCommError(to_handle(handle), &errors, &stat)) return false;
    const DWORD reason = GetLastError();
    note_failure(handle);
    SetLastError(reason);
    return win32_device_removed(reason) || reason == ERROR_INVALID_HANDLE;
  }

  std::unique_ptr<Library> load_library(const std::string& name) override {
    if (name.empty()) return nullptr;
    std::wstring wide(name.begin(), name.end());
    HMODULE module = LoadLibraryW(wide.c_str());
    if (module == nullptr) return nullptr;
    return std::make_unique<Win32Library>(module);
  }

  // GetLastError is the calling thread's own; the members leave the reason of their
  // failure there.
  OsError last_error() override {
    const DWORD number = GetLastError();
    if (number == 0) return {};
    char text[256] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, number, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
    std::string t(text, n);
    if (t.empty()) t = "error " + std::to_string(number);
    return OsError{static_cast<int>(number), t};
  }

  uint32_t random() override {
    unsigned int value = 0;
    if (rand_s(&value) == 0) return value;
    // No system source: the performance counter's low bits, mixed.
    uint64_t x = perf_counter() * 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(x >> 32);
  }

  void show_message(const char* title, const char* text, uint32_t kind) override {
    MessageBoxW(nullptr, widen(text).c_str(), widen(title).c_str(),
                MB_OK | (kind == 1 ? MB_ICONWARNING : MB_ICONINFORMATION));
  }

 private:
  // What the backend keeps of a port it opened (overlapped): an event for reads and
  // writes, one for arrivals, and whether the device has gone.
  struct Port {
    HANDLE io = nullptr;
    HANDLE arrival = nullptr;
    bool arrival_events = false;  // SetCommMask took EV_RXCHAR
    bool gone = false;
  };

  bool port_of(int32_t handle, Port* out) {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = ports_.find(handle);
    if (it == ports_.end()) return false;
    *out = it->second;
    return true;
  }

  // The event for overlapped reads and writes; nullptr for a host's handle.
  HANDLE io_event(int32_t handle) {
    Port port;
    return port_of(handle, &port) ? port.io : nullptr;
  }

  // Starts an I/O call (ReadFile and the like) with an OVERLAPPED on the port's event
  // and waits for its end; *done the bytes it moved.
  template <class Call>
  static bool overlapped(int32_t handle, HANDLE event, DWORD* done, Call call) {
    OVERLAPPED ov{};
    ov.hEvent = event;
    ResetEvent(event);
    const bool started = call(&ov) != 0 || GetLastError() == ERROR_IO_PENDING;
    return started && GetOverlappedResult(to_handle(handle), &ov, done, TRUE) != 0;
  }

  enum class Direction { read, write };

  // One read or write: overlapped on a port the backend opened (the port's
  // COMMTIMEOUTS bound it as they bound a synchronous one), synchronous on a host's.
  bool transfer(int32_t handle, Direction direction, uint8_t* data, uint32_t n, DWORD* done) {
    const HANDLE h = to_handle(handle);
    bool ok;
    if (HANDLE event = io_event(handle)) {
      ok = overlapped(handle, event, done, [&](OVERLAPPED* ov) {
        return direction == Direction::read ? ReadFile(h, data, n, nullptr, ov) : WriteFile(h, data, n, nullptr, ov);
      });
    } else {
      ok = (direction == Direction::read ? ReadFile(h, data, n, done, nullptr) : WriteFile(h, data, n, done, nullptr)) != 0;
    }
    if (!ok) note_failure(handle);
    return ok;
  }

  // After a failed call: a vanished device is marked, so that waits end at once. The
  // thread's last error stays as the call left it.
  void note_failure(int32_t handle) {
    const DWORD reason = GetLastError();
    if (win32_device_removed(reason)) {
      std::lock_guard<std::mutex> g(mutex_);
      auto it = ports_.find(handle);
      if (it != ports_.end()) it->second.gone = true;
    }
    SetLastError(reason);
  }

  // Sleeps in WaitCommEvent until `count` bytes wait, the time is up, or the device has
  // gone. A wait is armed before the queue is looked at, so a byte that arrives in
  // between still wakes it; each wait is bounded, so an event the driver never signals
  // costs at most that bound.
  void wait_for_arrival(int32_t handle, HANDLE event, uint32_t count, uint32_t timeout_ms) {
    constexpr uint32_t kLongestSleepMs = 50;
    const HANDLE h = to_handle(handle);
    const uint32_t start = GetTickCount();
    for (;;) {
      const uint32_t passed = GetTickCount() - start;
      if (passed >= timeout_ms) return;
      OVERLAPPED ov{};
      ov.hEvent = event;
      ResetEvent(event);
      DWORD mask = 0;
      bool pending = false;
      if (!WaitCommEvent(h, &mask, &ov)) {
        if (GetLastError() != ERROR_IO_PENDING) {
          note_failure(handle);
          if (hung_up(handle)) return;
          Sleep(1);  // the driver takes no wait now: look again shortly
          continue;
        }
        pending = true;
      }
      DWORD errors = 0;
      COMSTAT stat{};
      const bool seen = ClearCommError(h, &errors, &stat) != 0;
      if (!seen) note_failure(handle);
      const bool done = !seen || stat.cbInQue >= count;
      if (pending) {
        const uint32_t now = GetTickCount() - start;
        const uint32_t left = now < timeout_ms ? timeout_ms - now : 0;
        if (!done && left > 0) WaitForSingleObject(event, left < kLongestSleepMs ? left : kLongestSleepMs);
        if (WaitForSingleObject(event, 0) != WAIT_OBJECT_0) SetCommMask(h, EV_RXCHAR);  // ends the wait
        DWORD unused = 0;
        if (!GetOverlappedResult(h, &ov, &unused, TRUE)) note_failure(handle);
      }
      if (!seen) {
        // Nothing can be seen on this handle: a device that went ends the wait at
        // once, anything else lasts the whole time.
        const uint32_t now = GetTickCount() - start;
        if (!hung_up(handle) && now < timeout_ms) Sleep(timeout_ms - now);
        return;
      }
      if (done) return;
    }
  }

  std::mutex mutex_;
  std::map<int32_t, Port> ports_;

  // The library's messages are ASCII; other bytes are taken as Latin-1.
  static std::wstring widen(const char* s) {
    std::wstring w;
    for (; s != nullptr && *s != 0; ++s) w += static_cast<wchar_t>(static_cast<unsigned char>(*s));
    return w;
  }
};

}  // namespace

Platform& system_platform() {
  static Win32Platform platform;
  return platform;
}

}  // namespace zem::platform
