// SPDX-License-Identifier: Apache-2.0
// zemctl's operating-system layer on POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "tools/os.hpp"
#include "tools/sysfs.hpp"

namespace zemctl::os {
namespace {

// Answers the tool's operating-system questions with POSIX calls: it scans /dev for serial
// devices, opens a device in raw mode with the file descriptor as its handle, and routes Ctrl-C to
// one callback. The callback pointer is the only state kept between calls. on_interrupt stores it
// before it installs on_signal, so the signal finds it set. The callback runs in signal context
// and may do only async-signal-safe work.
void (*g_interrupt_handler)() = nullptr;
void on_signal(int) {
  if (g_interrupt_handler != nullptr) g_interrupt_handler();
}

// The descriptor is the master side of pseudo-terminal `index` (its fdinfo names it).
bool is_master_of(const std::string& pid, const char* fd, int index) {
  std::ifstream info("/proc/" + pid + "/fdinfo/" + fd);
  std::string line;
  while (std::getline(info, line)) {
    if (line.rfind("tty-index:", 0) == 0) return std::atoi(line.c_str() + 10) == index;
  }
  return false;
}

}  // namespace

std::vector<SerialDevice> serial_devices() { return sysfs::serial_devices(sysfs::root_from_environment()); }

bool device_exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

int32_t open_own_device(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return -1;
  termios t{};
  // A path that is not a terminal fails tcgetattr and is returned open, without raw mode.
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

Access device_access(const std::string& path) {
  Access a;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return a;
  a.checked = true;
  a.allowed = access(path.c_str(), R_OK | W_OK) == 0;
  if (const passwd* owner = getpwuid(st.st_uid)) a.owner = owner->pw_name;
  if (const group* g = getgrgid(st.st_gid)) a.group = g->gr_name;
  else a.group = std::to_string(st.st_gid);
  a.in_group_now = getegid() == st.st_gid;
  std::vector<gid_t> now(256);
  const int n = getgroups(static_cast<int>(now.size()), now.data());
  for (int i = 0; i < n; ++i) a.in_group_now = a.in_group_now || now[size_t(i)] == st.st_gid;
  a.user_in_group = a.in_group_now;
  if (const passwd* me = getpwuid(getuid())) {
    a.user = me->pw_name;
    // The groups of the user's next login, as the group database has them now.
    std::vector<gid_t> groups(256);
    int count = static_cast<int>(groups.size());
    if (getgrouplist(me->pw_name, me->pw_gid, groups.data(), &count) >= 0) {
      for (int i = 0; i < count; ++i) a.user_in_group = a.user_in_group || groups[size_t(i)] == st.st_gid;
    }
  }
  return a;
}

bool is_terminal(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;  // cannot be told here: the open check says why
  const bool terminal = isatty(fd) != 0;
  ::close(fd);
  return terminal;
}

Holders device_holders(const std::string& path) {
  Holders holders;
  std::vector<Holder>& out = holders.list;
  struct stat target {};
  if (stat(path.c_str(), &target) != 0 || !S_ISCHR(target.st_mode)) return holders;
  // A pseudo-terminal's number, when the device is one (/dev/pts/N).
  char real_path[4096];
  int pty_index = -1;
  if (realpath(path.c_str(), real_path) != nullptr && std::string(real_path).rfind("/dev/pts/", 0) == 0)
    pty_index = std::atoi(real_path + 9);
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return holders;
  holders.checked = true;
  holders.every_user = geteuid() == 0;
  const int self = getpid();
  while (dirent* e = readdir(proc)) {
    const std::string pid = e->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || std::stoi(pid) == self) continue;
    const std::string fd_dir = "/proc/" + pid + "/fd";
    DIR* fds = opendir(fd_dir.c_str());  // only the user's own processes, unless root
    if (fds == nullptr) continue;
    bool holds = false, master = false;
    while (dirent* f = readdir(fds)) {
      struct stat st {};
      if (f->d_name[0] == '.' || stat((fd_dir + "/" + f->d_name).c_str(), &st) != 0) continue;
      if (S_ISCHR(st.st_mode) && st.st_rdev == target.st_rdev) holds = true;
      if (pty_index >= 0 && is_master_of(pid, f->d_name, pty_index)) master = true;
    }
    closedir(fds);
    if (!holds) continue;
    std::string name;
    std::ifstream comm("/proc/" + pid + "/comm");
    std::getline(comm, name);
    out.push_back({std::stoi(pid), name, master});
  }
  closedir(proc);
  std::sort(out.begin(), out.end(), [](const Holder& a, const Holder& b) { return a.pid < b.pid; });
  return holders;
}

std::string open_failure_fix(int error_number) {
  switch (error_number) {
    case EBUSY: return "another program holds the port for itself: end it (as root doctor sees every user's processes)";
    case ENOENT:
    case ENODEV:
    case ENXIO: return "the device went away or has no hardware behind it: plug the adapter in again";
    case EACCES:
    case EPERM: return "the user may not open it (see permission)";
    case ENOTTY: return "this device is no serial port: name another one (zemctl ports)";
    default: return "the operating system's reason says what is wrong";
  }
}

std::string latency_timer_fix(const SerialDevice& adapter) {
  const std::string tty = adapter.path.substr(adapter.path.rfind('/') + 1);
  return "set the timer: echo 1 | sudo tee /sys/bus/usb-serial/devices/" + tty + "/latency_timer";
}

}  // namespace zemctl::os
