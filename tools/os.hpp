// SPDX-License-Identifier: Apache-2.0
// What zemctl needs of the operating system beyond the library: the machine's serial
// devices, a device the tool opens itself (port types 3, 5, 6), whether standard error
// is a terminal, and Ctrl-C. tools/os_posix.cpp and tools/os_win32.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zemctl::os {

struct SerialDevice {
  std::string path;
  std::string kind;  // "usb", "usb-acm", "serial", "bluetooth"
};

// The serial devices of the machine, sorted by name.
std::vector<SerialDevice> serial_devices();
// False when nothing of that name exists (a path that is gone, a COM port not present).
bool device_exists(const std::string& path);
// Opens the device raw for a host port type; the handle the library takes, or -1.
int32_t open_own_device(const std::string& path);
void close_own_device(int32_t handle);
bool stderr_is_terminal();
// The first Ctrl-C calls handler; a second one ends zemctl at once.
void on_interrupt(void (*handler)());

}  // namespace zemctl::os
