// SPDX-License-Identifier: Apache-2.0
// zemctl's reader of sysfs (Linux): see tools/sysfs.hpp.
#include "tools/sysfs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace zemctl::sysfs {
namespace {

// The first line of a sysfs attribute, without the line end; "" when missing.
std::string attribute(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return "";
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// The path with every link followed; "" when it does not exist.
std::string real(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) != nullptr ? std::string(buf) : std::string();
}

std::string base_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Most ttyS entries are placeholders without a UART: the driver says so.
bool has_uart(const std::string& path) {
#ifdef __linux__
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  serial_struct info{};
  const bool uart = ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
  ::close(fd);
  return uart;
#else
  (void)path;
  return true;
#endif
}

bool starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

std::string root_from_environment() {
  const char* root = std::getenv("ZEMCTL_SYSFS_ROOT");
  std::string r = root != nullptr ? root : "";
  while (!r.empty() && r.back() == '/') r.pop_back();
  return r;
}

void read_attributes(const std::string& root, const std::string& name, os::SerialDevice& device) {
  const std::string sys = real(root + "/sys");
  const std::string port = real(root + "/sys/class/tty/" + name + "/device");
  if (!port.empty() && !sys.empty()) {
    device.driver = base_name(real(port + "/driver"));
    const std::string latency = attribute(port + "/latency_timer");
    if (!latency.empty() && latency.find_first_not_of("0123456789") == std::string::npos && latency.size() < 6)
      device.latency_timer_ms = std::stoi(latency);
    // Up from the port (a USB serial port, or the interface of an ACM device) to the
    // USB device that carries the ids, never above sys/.
    std::string dir = port;
    for (int level = 0; level < 4 && dir.size() > sys.size() && starts(dir, sys.c_str()); ++level) {
      if (!attribute(dir + "/idVendor").empty()) {
        device.vendor_id = attribute(dir + "/idVendor");
        device.product_id = attribute(dir + "/idProduct");
        device.serial = attribute(dir + "/serial");
        device.manufacturer = attribute(dir + "/manufacturer");
        device.product = attribute(dir + "/product");
        break;
      }
      dir = dir.substr(0, dir.rfind('/'));
    }
  }
  // udev's links lead to the node by name ("../../ttyUSB0").
  const std::string by_id = root + "/dev/serial/by-id";
  for (const std::string& link : entries(by_id)) {
    char target[PATH_MAX];
    const ssize_t n = readlink((by_id + "/" + link).c_str(), target, sizeof target - 1);
    if (n > 0 && base_name(std::string(target, size_t(n))) == name) {
      device.by_id = by_id + "/" + link;
      break;
    }
  }
}

std::vector<os::SerialDevice> serial_devices(const std::string& root) {
  std::vector<os::SerialDevice> out;
  for (const std::string& n : entries(root + "/dev")) {
    const std::string path = root + "/dev/" + n;
    std::string kind;
    if (starts(n, "ttyUSB")) kind = "usb";
    else if (starts(n, "ttyACM")) kind = "usb-acm";
    else if (starts(n, "rfcomm")) kind = "bluetooth";
    else if (starts(n, "ttyAMA") || starts(n, "ttymxc")) kind = "serial";
    else if (starts(n, "ttyS") && n.size() > 4 && has_uart(path)) kind = "serial";
    if (kind.empty()) continue;
    os::SerialDevice device{.path = path, .kind = kind};
    read_attributes(root, n, device);
    out.push_back(device);
  }
  return out;
}

}  // namespace zemctl::sysfs
