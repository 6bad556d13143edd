// SPDX-License-Identifier: Apache-2.0
// What zemctl needs of the operating system beyond the library: the machine's serial
// devices with what they are (USB ids, names, driver, latency timer), a device the tool
// opens itself (port types 3, 5, 6), the checks of `doctor` (access, a terminal, other
// holders, the fixes), whether standard error is a terminal, and Ctrl-C.
// tools/os_posix.cpp and tools/os_win32.cpp; on Linux tools/sysfs.cpp reads sysfs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zemctl::os {

struct SerialDevice {
  std::string path;  // "/dev/ttyUSB0", "COM3:"
  std::string kind;  // "usb", "usb-acm", "serial", "bluetooth"
  // Known for USB adapters ("" otherwise): the stable name (/dev/serial/by-id/... on
  // Linux), vendor and product id (four hex digits, lower case), serial number,
  // manufacturer and product strings, the kernel driver.
  std::string by_id;
  std::string vendor_id, product_id, serial, manufacturer, product, driver;
  int latency_timer_ms = -1;  // the adapter's latency timer; -1: it has none (or unknown)
};

// The serial devices of the machine, sorted by name. On Linux the directory that
// stands for / (sys/class/tty, dev/) is $ZEMCTL_SYSFS_ROOT when set, so that tests
// present fake adapters.
std::vector<SerialDevice> serial_devices();
// False when nothing of that name exists (a path that is gone, a COM port not present).
bool device_exists(const std::string& path);
// Opens the device raw for a host port type; the handle the library takes, or -1.
int32_t open_own_device(const std::string& path);
void close_own_device(int32_t handle);
bool stderr_is_terminal();
// The first Ctrl-C calls handler; a second one ends zemctl at once.
void on_interrupt(void (*handler)());

// Whether this user may open the device for reading and writing, and if not, why.
struct Access {
  bool checked = false;  // false: the system has no such check (Windows)
  bool allowed = true;
  std::string owner, group;   // of the device node
  bool user_in_group = false; // the user is a member of that group (now, or after a new login)
  bool in_group_now = false;  // the running process has the group already
  std::string user;
};
Access device_access(const std::string& path);

// The device is a terminal (a serial port); true where that cannot be told apart.
bool is_terminal(const std::string& path);

// Processes that hold the device open (from /proc).
struct Holder {
  int pid = 0;
  std::string name;
  bool other_side = false;  // it holds the other side of this pseudo-terminal (a virtual reader)
};
struct Holders {
  bool checked = false;    // false: the system does not show them (Windows)
  bool every_user = false; // the processes of every user were seen (root), else only this user's
  std::vector<Holder> list;
};
Holders device_holders(const std::string& path);

// What to do when the library cannot open a device that exists, for the system's
// error number (zem_last_os_error).
std::string open_failure_fix(int error_number);
// How the user sets the adapter's latency timer to 1 ms for good.
std::string latency_timer_fix(const SerialDevice& adapter);

}  // namespace zemctl::os
