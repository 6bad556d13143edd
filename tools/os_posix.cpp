// SPDX-License-Identifier: Apache-2.0
// zemctl's operating-system layer on POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

#include <algorithm>

#include "tools/os.hpp"

namespace zemctl::os {
namespace {

void (*g_interrupt_handler)() = nullptr;
void on_signal(int) {
  if (g_interrupt_handler != nullptr) g_interrupt_handler();
}

// Most ttyS entries are placeholders without a UART: the driver says so.
bool has_uart(const std::string& path) {
#ifdef __linux__
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  serial_struct info{};
  const bool real = ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
  ::close(fd);
  return real;
#else
  (void)path;
  return true;
#endif
}

}  // namespace

// USB adapters, modems, on-board ports that have a UART behind them, Bluetooth ports.
std::vector<SerialDevice> serial_devices() {
  std::vector<SerialDevice> out;
  DIR* dir = opendir("/dev");
  if (dir == nullptr) return out;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) names.emplace_back(e->d_name);
  closedir(dir);
  std::sort(names.begin(), names.end());
  auto starts = [](const std::string& s, const char* p) { return s.rfind(p, 0) == 0; };
  for (const std::string& n : names) {
    const std::string path = "/dev/" + n;
    if (starts(n, "ttyUSB")) {
      out.push_back({path, "usb"});
    } else if (starts(n, "ttyACM")) {
      out.push_back({path, "usb-acm"});
    } else if (starts(n, "ttyAMA") || starts(n, "ttymxc") || starts(n, "rfcomm")) {
      out.push_back({path, starts(n, "rfcomm") ? "bluetooth" : "serial"});
    } else if (starts(n, "ttyS") && n.size() > 4 && has_uart(path)) {
      out.push_back({path, "serial"});
    }
  }
  return out;
}

bool device_exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

int32_t open_own_device(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return -1;
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
  return fd;
}

void close_own_device(int32_t handle) { ::close(handle); }

bool stderr_is_terminal() { return isatty(STDERR_FILENO) != 0; }

void on_interrupt(void (*handler)()) {
  g_interrupt_handler = handler;
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_flags = SA_RESETHAND;  // a second Ctrl-C ends zemctl at once
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace zemctl::os
