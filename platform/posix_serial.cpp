// SPDX-License-Identifier: Apache-2.0
// The system platform on POSIX: serial devices and pseudo-terminals through termios.
//
// Handles are file descriptors. A device is opened non-blocking and stays so: the
// read and write time-outs that the driver sets are emulated with poll(), in the
// manner of the handheld's serial API (an interval limit between bytes, and a total
// limit of constant + multiplier * count).
//
// Port names: the driver keeps names as wide strings ("COM2:" by default). A name of
// the form "COMn:" or "COMn" (n >= 1, any letter case) names the n-th serial port of
// the machine and is opened as /dev/ttyS<n-1>, so "COM2:" is /dev/ttyS1. Every other
// name is converted to UTF-8 and opened as a path as it stands ("/dev/ttyUSB0",
// "/dev/pts/3").
//
// What a pseudo-terminal lacks (DTR, RTS and the modem status lines) makes only the
// call that needs it fail.
//
// Low-latency mode (set_low_latency) is the driver's ASYNC_LOW_LATENCY flag, which USB
// serial adapter drivers take as a latency timer of 1 ms; a port whose open turned it
// on has it cleared again by close.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/platform.hpp"
#include "platform/posix_serial.hpp"

namespace zem::platform {
namespace {

struct BaudEntry {
  uint32_t baud;
  speed_t speed;
};
constexpr BaudEntry kBauds[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},
                                {9600, B9600},   {19200, B19200}, {38400, B38400},
                                {57600, B57600}, {115200, B115200}, {230400, B230400}};

std::optional<speed_t> speed_of(uint32_t baud) {
  for (const auto& e : kBauds)
    if (e.baud == baud) return e.speed;
  return std::nullopt;
}

uint32_t baud_of(speed_t speed) {
  for (const auto& e : kBauds)
    if (e.speed == speed) return e.baud;
  return 0;
}

uint64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

uint64_t monotonic_ms() { return monotonic_ns() / 1000000u; }

void sleep_for_ms(uint64_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

bool valid_fd(int32_t fd) { return fd > 0 && fcntl(fd, F_GETFD) != -1; }

// Waits up to ms for the events on fd; the revents, or 0 on time-out or error.
short poll_for(int fd, short events, uint64_t ms) {
  pollfd p{fd, events, 0};
  int timeout = ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
  int r;
  do {
    r = ::poll(&p, 1, timeout);
  } while (r < 0 && errno == EINTR);
  return r > 0 ? p.revents : 0;
}

// UTF-8 of a wide string (UTF-32 code points); nullopt for a NUL or an invalid
// code point, which no device name can carry.
std::optional<std::string> to_utf8(const std::wstring& w) {
  std::string out;
  for (wchar_t wc : w) {
    uint32_t c = static_cast<uint32_t>(wc);
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// "COM2:" -> "/dev/ttyS1"; any other name unchanged.
std::string device_path(const std::string& name) {
  if (name.size() < 4) return name;
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  if (up(name[0]) != 'C' || up(name[1]) != 'O' || up(name[2]) != 'M') return name;
  size_t end = name.size();
  if (name[end - 1] == ':') --end;
  if (end <= 3 || end - 3 > 6) return name;
  uint32_t n = 0;
  for (size_t i = 3; i < end; ++i) {
    if (name[i] < '0' || name[i] > '9') return name;
    n = n * 10 + static_cast<uint32_t>(name[i] - '0');
  }
  if (n == 0) return name;
  return "/dev/ttyS" + std::to_string(n - 1);
}

// The text for an error number: the C library's, with the meaning that the open of a
// serial device gives it.
std::string error_text(int number) {
  switch (number) {
    case 0:
      return "";
    case EBUSY:
      return "Device or resource busy (in use by another process)";
    case ENOTTY:
      return "Not a serial device (Inappropriate ioctl for device)";
    default: {
      char buf[256];
      // The GNU strerror_r returns its text; the POSIX one fills the buffer.
      auto text = [&](auto r) -> std::string {
        if constexpr (std::is_same_v<decltype(r), char*>) return r != nullptr ? r : "";
        else return r == 0 ? buf : "";
      };
      std::string t = text(strerror_r(number, buf, sizeof buf));
      return t.empty() ? "error " + std::to_string(number) : t;
    }
  }
}

class DlLibrary final : public Library {
 public:
  explicit DlLibrary(void* handle) : handle_(handle) {}
  ~DlLibrary() override { dlclose(handle_); }
  void* symbol(const char* name) override { return name == nullptr ? nullptr : dlsym(handle_, name); }

 private:
  void* handle_;
};

// What the backend keeps per descriptor besides the kernel's own state.
struct PortState {
  Timeouts timeouts = kDefaultTimeouts;
  // Flags of LineSettings that termios does not hold, as last set.
  LineSettings shadow{};
  // For a device opened by name: its path and identity, so that a device node that
  // disappeared (an unplugged adapter, a freed pseudo-terminal) is seen as gone.
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  bool clear_low_latency = false;  // the open turned low-latency mode on
};

#ifdef __linux__
int system_serial_ioctl(int fd, unsigned long request, serial_struct* info) { return ::ioctl(fd, request, info); }
#endif

class PosixPlatform final : public Platform {
 public:
  int32_t open(const std::wstring& name, bool exclusive) override {
    auto resolved = posix_device_path(name);
    if (!resolved) {
      errno = EINVAL;  // no path can carry this name
      return -1;
    }
    const std::string& path = *resolved;
    // Existing devices only (no O_CREAT); non-blocking, so that an open never waits
    // for a carrier and reads and writes keep their time limits.
    int fd;
    do {
      fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    if (fd == 0) {  // 0 means "no port" to the driver: move it
      int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
      const int reason = errno;
      ::close(fd);
      if (moved < 0) {
        errno = reason;
        return -1;
      }
      fd = moved;
    }
    if (exclusive) {
      // flock keeps out every other opener that asks for exclusive use (also within
      // this process); TIOCEXCL keeps out later opens of the terminal altogether.
      if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno == EWOULDBLOCK ? EBUSY : errno;  // another opener has it
        ::close(fd);
        errno = reason;
        return -1;
      }
      if (isatty(fd)) ioctl(fd, TIOCEXCL);
    }
    PortState state;
    struct stat st{};
    if (fstat(fd, &st) == 0) {
      state.path = path;
      state.dev = st.st_dev;
      state.ino = st.st_ino;
    }
    std::lock_guard<std::mutex> g(mutex_);
    ports_[fd] = state;
    return fd;
  }

  bool close(int32_t handle) override {
    if (handle <= 0) return false;
    bool clear_low_latency = false;
    {
      std::lock_guard<std::mutex> g(mutex_);
      auto it = ports_.find(handle);
      if (it != ports_.end()) clear_low_latency = it->second.clear_low_latency;
      ports_.erase(handle);
    }
#ifdef __linux__
    if (clear_low_latency) end_low_latency(handle, system_serial_ioctl);
#else
    (void)clear_low_latency;
#endif
    if (isatty(handle)) ioctl(handle, TIOCNXCL);
    // On Linux the descriptor is released even when close reports EINTR.
    return ::close(handle) == 0 || errno == EINTR;
  }

  bool write(int32_t handle, const uint8_t* data, uint32_t n, uint32_t* written) override {
    *written = 0;
    if (!valid_fd(handle) || (n > 0 && data == nullptr)) return false;
    Timeouts t = timeouts_of(handle);
    const uint64_t limit = uint64_t{t.write_total_constant_ms} + uint64_t{t.write_total_multiplier_ms} * n;
    const uint64_t deadline = monotonic_ms() + limit;
    uint32_t done = 0;
    while (done < n) {
      ssize_t r = ::write(handle, data + done, n - done);
      if (r > 0) {
        done += static_cast<uint32_t>(r);
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        *written = done;
        return false;
      }
      uint64_t now = monotonic_ms();
      if (now >= deadline) break;
      short ev = poll_for(handle, POLLOUT, deadline - now);
      if (ev & (POLLERR | POLLHUP | POLLNVAL)) {
        *written = done;
        errno = EIO;  // the other side hung up
        return false;
      }
    }
    *written = done;
    return true;
  }

  bool read(int32_t handle, uint8_t* data, uint32_t n, uint32_t* got) override {
    *got = 0;
    if (!valid_fd(handle) || (n > 0 && data == nullptr)) return false;
    if (n == 0) return true;
    Timeouts t = timeouts_of(handle);
    // An interval of all ones with no totals: return at once with what is there.
    const bool at_once = t.read_interval_ms == 0xFFFFFFFFu && t.read_total_constant_ms == 0 &&
                         t.read_total_multiplier_ms == 0;
    const uint64_t total = uint64_t{t.read_total_constant_ms} + uint64_t{t.read_total_multiplier_ms} * n;
    const uint64_t start = monotonic_ms();
    const uint64_t deadline = start + total;
    // A terminal in raw mode (no minimum count, no time) answers 0 when nothing is
    // waiting; for a pipe or socket a host handed over, 0 is the end of the stream.
    const bool terminal = isatty(handle) != 0;
    uint32_t done = 0;
    uint64_t last_byte = start;
    for (;;) {
      ssize_t r = ::read(handle, data + done, n - done);
      if (r > 0) {
        done += static_cast<uint32_t>(r);
        last_byte = monotonic_ms();
        if (done == n) break;
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      const bool nothing_yet = (r == 0 && terminal) || (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
      if (!nothing_yet) {
        // End of the stream or an I/O error: the device has gone. Bytes taken before
        // the end of a stream are still handed out.
        *got = done;
        if (r == 0) errno = EIO;
        return r == 0 && done > 0;
      }
      if (at_once) break;
      uint64_t now = monotonic_ms();
      // Before the first byte only the total limit counts; after one, the interval
      // limit as well (an interval of 0 sets no limit between bytes).
      uint64_t until = deadline;
      if (done > 0 && t.read_interval_ms != 0 && t.read_interval_ms != 0xFFFFFFFFu) {
        uint64_t gap_end = last_byte + t.read_interval_ms;
        if (total == 0 || gap_end < until) until = gap_end;
      } else if (done > 0 && t.read_interval_ms == 0xFFFFFFFFu) {
        break;
      }
      if (now >= until) break;
      short ev = poll_for(handle, POLLIN, until - now);
      if ((ev & (POLLERR | POLLNVAL)) || ((ev & POLLHUP) && !(ev & POLLIN))) {
        *got = done;
        errno = EIO;
        return false;
      }
    }
    *got = done;
    return true;
  }

  bool comm_status(int32_t handle, uint32_t* in_queue) override {
    *in_queue = 0;
    if (!valid_fd(handle)) return false;
    pollfd p{handle, POLLIN, 0};
    int r;
    do {
      r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      errno = (p.revents & POLLNVAL) ? EBADF : EIO;
      return false;
    }
    int count = 0;
    if (ioctl(handle, FIONREAD, &count) != 0 || count < 0) return false;
    if (!still_there(handle)) {
      errno = ENODEV;  // the device node went away (an unplugged adapter)
      return false;
    }
    *in_queue = static_cast<uint32_t>(count);
    return true;
  }

  bool get_line(int32_t handle, LineSettings* out) override {
    termios tio{};
    if (handle <= 0 || tcgetattr(handle, &tio) != 0) return false;
    LineSettings s = shadow_of(handle);
    s.baud = baud_of(cfgetospeed(&tio));
    switch (tio.c_cflag & CSIZE) {
      case CS5: s.data_bits = 5; break;
      case CS6: s.data_bits = 6; break;
      case CS7: s.data_bits = 7; break;
      default: s.data_bits = 8; break;
    }
    s.parity = !(tio.c_cflag & PARENB) ? Parity::none : (tio.c_cflag & PARODD) ? Parity::odd : Parity::even;
    s.stop_bits = (tio.c_cflag & CSTOPB) ? StopBits::two : StopBits::one;
    s.cts_flow = (tio.c_cflag & CRTSCTS) != 0;
    s.xon_xoff = (tio.c_iflag & (IXON | IXOFF)) != 0;
    *out = s;
    return true;
  }

  bool set_line(int32_t handle, const LineSettings& s) override {
    termios tio{};
    if (handle <= 0 || tcgetattr(handle, &tio) != 0) return false;
    auto speed = speed_of(s.baud);
    // What termios cannot do is refused before anything changes.
    if (!speed || s.data_bits < 5 || s.data_bits > 8 || !s.binary || s.dsr_flow || s.dtr_auto ||
        s.rts_auto || s.error_char || s.null_strip || s.abort_on_error) {
      errno = EINVAL;
      return false;
    }
    // Raw mode: no echo, no canonical input, no signals, no translation either way.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
#ifdef IUCLC
    tio.c_iflag &= ~IUCLC;
#endif
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CLOCAL | CREAD;
    switch (s.data_bits) {
      case 5: tio.c_cflag |= CS5; break;
      case 6: tio.c_cflag |= CS6; break;
      case 7: tio.c_cflag |= CS7; break;
      default: tio.c_cflag |= CS8; break;
    }
    if (s.parity != Parity::none) {
      tio.c_cflag |= PARENB;
      if (s.parity == Parity::odd) tio.c_cflag |= PARODD;
      if (s.parity_check) tio.c_iflag |= INPCK;
    }
    if (s.stop_bits == StopBits::two) tio.c_cflag |= CSTOPB;
    if (s.cts_flow) tio.c_cflag |= CRTSCTS;
    if (s.xon_xoff) {
      tio.c_iflag |= IXON | IXOFF;
      if (!s.tx_continue_on_xoff) tio.c_iflag |= IXANY;
    }
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, *speed) != 0 || cfsetospeed(&tio, *speed) != 0) return false;
    if (tcsetattr(handle, TCSANOW, &tio) != 0) return false;
    // tcsetattr succeeds when any part was applied: read back what the baud became.
    termios now{};
    if (tcgetattr(handle, &now) != 0) return false;
    if (cfgetospeed(&now) != *speed) {
      errno = EINVAL;  // the device does not take this rate
      return false;
    }
    std::lock_guard<std::mutex> g(mutex_);
    ports_[handle].shadow = s;
    return true;
  }

  bool get_timeouts(int32_t handle, Timeouts* out) override {
    if (!valid_fd(handle)) return false;
    *out = timeouts_of(handle);
    return true;
  }

  bool set_timeouts(int32_t handle, const Timeouts& timeouts) override {
    if (!valid_fd(handle)) return false;
    std::lock_guard<std::mutex> g(mutex_);
    ports_[handle].timeouts = timeouts;
    return true;
  }

  bool line_function(int32_t handle, LineFunction function) override {
    if (handle <= 0) return false;
    int bit = 0;
    unsigned long request = 0;
    switch (function) {
      case LineFunction::set_rts: bit = TIOCM_RTS; request = TIOCMBIS; break;
      case LineFunction::clr_rts: bit = TIOCM_RTS; request = TIOCMBIC; break;
      case LineFunction::set_dtr: bit = TIOCM_DTR; request = TIOCMBIS; break;
      case LineFunction::clr_dtr: bit = TIOCM_DTR; request = TIOCMBIC; break;
      default: return false;
    }
    return ioctl(handle, request, &bit) == 0;
  }

  bool modem_status(int32_t handle, uint32_t* bits) override {
    *bits = 0;
    int lines = 0;
    if (handle <= 0 || ioctl(handle, TIOCMGET, &lines) != 0) return false;
    if (lines & TIOCM_CTS) *bits |= kModemCts;
    if (lines & TIOCM_DSR) *bits |= kModemDsr;
    if (lines & TIOCM_RI) *bits |= kModemRing;
    if (lines & TIOCM_CD) *bits |= kModemRlsd;
    return true;
  }

  bool device_control(int32_t handle, uint32_t code, const void*, uint32_t, void* out, uint32_t out_size,
                      uint32_t* returned) override {
    if (returned != nullptr) *returned = 0;
    if (!valid_fd(handle) || code != kPcCardControlCode) return false;
    if (out != nullptr && out_size > 0) std::memset(out, 0, out_size);
    return true;
  }

  uint32_t ticks_ms() override { return static_cast<uint32_t>(monotonic_ms()); }
  void sleep_ms(uint32_t ms) override { sleep_for_ms(ms); }
  uint64_t perf_counter() override { return monotonic_ns(); }
  uint64_t perf_frequency() override { return 1000000000u; }

  uint32_t random() override {
    uint32_t value = 0;
    // The kernel's source; it never blocks once the system has started. Should it
    // fail, the clock stands in, mixed so that close calls differ.
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) {
      return value;
    }
    uint64_t x = monotonic_ns() + 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return static_cast<uint32_t>(x ^ (x >> 31));
  }

  void wait_input(int32_t handle, uint32_t count, uint32_t timeout_ms) override {
    const uint64_t deadline = monotonic_ms() + timeout_ms;
    for (;;) {
      uint64_t now = monotonic_ms();
      if (now >= deadline) return;
      int queued = 0;
      if (handle <= 0 || ioctl(handle, FIONREAD, &queued) != 0) {
        // Nothing can be seen on this descriptor: the wait lasts its whole time.
        sleep_for_ms(deadline - now);
        return;
      }
      if (queued >= 0 && static_cast<uint32_t>(queued) >= count) return;
      if (queued > 0) {
        // Some bytes are there but not all: poll would report readable at once, so
        // look again when the missing bytes should be in: their time on the line (10
        // bits a byte at the port's rate, at most 1 ms), less the timer slack with which
        // the kernel wakes this thread late (read, never changed), at least 20 us.
        termios tio{};
        uint32_t baud = tcgetattr(handle, &tio) == 0 ? baud_of(cfgetospeed(&tio)) : 0;
        uint64_t pause_us = baud == 0 ? 1000 : uint64_t{count - uint32_t(queued)} * 10000000u / baud;
        if (pause_us > 1000) pause_us = 1000;
        int slack_ns = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        uint64_t slack_us = slack_ns > 0 ? uint64_t(slack_ns) / 1000 : 0;
        pause_us = pause_us > slack_us + 20 ? pause_us - slack_us : 20;
        timespec ts{0, static_cast<long>(pause_us * 1000)};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
        continue;
      }
      short ev = poll_for(handle, POLLIN, deadline - now);
      // A hung-up descriptor polls as ready for ever and nothing more will come: the
      // wait ends, and hung_up() tells the caller why.
      if (ev & (POLLHUP | POLLERR | POLLNVAL)) return;
    }
  }

  // errno is the calling thread's own, and every member leaves the reason for its
  // failure there.
  OsError last_error() override {
    const int number = errno;
    return OsError{number, error_text(number)};
  }

  bool hung_up(int32_t handle) override {
    if (!valid_fd(handle)) return true;
    if ((poll_for(handle, POLLIN, 0) & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
    return !still_there(handle);
  }

  bool set_low_latency(int32_t handle) override {
#ifdef __linux__
    if (!valid_fd(handle)) return false;
    const LowLatency got = request_low_latency(handle, system_serial_ioctl);
    if (got == LowLatency::turned_on) {
      std::lock_guard<std::mutex> g(mutex_);
      auto it = ports_.find(handle);
      if (it != ports_.end()) it->second.clear_low_latency = true;
    }
    return got != LowLatency::unsupported;
#else
    (void)handle;
    return false;
#endif
  }

  std::unique_ptr<Library> load_library(const std::string& name) override {
    if (name.empty()) return nullptr;
    void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) return nullptr;
    return std::make_unique<DlLibrary>(h);
  }

 private:
  Timeouts timeouts_of(int32_t fd) {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = ports_.find(fd);
    return it == ports_.end() ? kDefaultTimeouts : it->second.timeouts;
  }

  LineSettings shadow_of(int32_t fd) {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = ports_.find(fd);
    return it == ports_.end() ? LineSettings{} : it->second.shadow;
  }

  // For a device opened by name: its node still exists and is the one we opened.
  bool still_there(int32_t fd) {
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    {
      std::lock_guard<std::mutex> g(mutex_);
      auto it = ports_.find(fd);
      if (it == ports_.end() || it->second.path.empty()) return true;
      path = it->second.path;
      dev = it->second.dev;
      ino = it->second.ino;
    }
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return false;
    return st.st_dev == dev && st.st_ino == ino;
  }

  std::mutex mutex_;
  std::map<int32_t, PortState> ports_;
};

}  // namespace

std::optional<std::string> posix_device_path(const std::wstring& name) {
  auto utf8 = to_utf8(name);
  if (!utf8 || utf8->empty()) return std::nullopt;
  return device_path(*utf8);
}

#ifdef __linux__
LowLatency request_low_latency(int fd, SerialIoctl io) {
  serial_struct info{};
  if (io(fd, TIOCGSERIAL, &info) != 0) return LowLatency::unsupported;
  if ((info.flags & ASYNC_LOW_LATENCY) != 0) return LowLatency::already_on;
  info.flags |= ASYNC_LOW_LATENCY;
  if (io(fd, TIOCSSERIAL, &info) != 0) return LowLatency::unsupported;
  return LowLatency::turned_on;
}

void end_low_latency(int fd, SerialIoctl io) {
  serial_struct info{};
  if (io(fd, TIOCGSERIAL, &info) != 0 || (info.flags & ASYNC_LOW_LATENCY) == 0) return;
  info.flags &= ~ASYNC_LOW_LATENCY;
  io(fd, TIOCSSERIAL, &info);
}
#endif

Platform& system_platform() {
  static PosixPlatform platform;
  return platform;
}

}  // namespace zem::platform
