// SPDX-License-Identifier: Apache-2.0
// What Linux's sysfs tells of a serial device: for a USB adapter its ids, strings,
// driver and latency timer, and its stable name in dev/serial/by-id. Every path is
// taken below a root directory ("" for the machine's own /), so that tests build fake
// trees under a temporary directory.
#pragma once

#include <string>
#include <vector>

#include "tools/os.hpp"

namespace zemctl::sysfs {

// The root from $ZEMCTL_SYSFS_ROOT, "" when unset.
std::string root_from_environment();
// The USB attributes of the tty `name` ("ttyUSB0") from root/sys/class/tty/name, and
// its by-id link in root/dev/serial/by-id; the path and kind fields are left as given.
void read_attributes(const std::string& root, const std::string& name, os::SerialDevice& device);
// The serial devices in root/dev (USB, ACM, on-board UARTs whose driver reports one,
// Bluetooth), each with its attributes.
std::vector<os::SerialDevice> serial_devices(const std::string& root);

}  // namespace zemctl::sysfs
