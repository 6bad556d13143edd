// SPDX-License-Identifier: Apache-2.0
// Ports named by what they are: "usb:VID:PID[:SERIAL]" stands for the USB serial
// adapter with those ids (and serial number), found among the machine's serial
// devices. The library only ever gets a device path: its stable name (by-id) where the
// adapter has one, so that a re-plugged adapter is found under the same name.
#pragma once

#include <string>
#include <vector>

#include "tools/os.hpp"

namespace zemctl {

bool is_usb_name(const std::string& name);

struct ResolvedPort {
  std::string path;   // what the library opens ("" when nothing matched)
  std::string error;  // why nothing matched, or the name was malformed
};
// A usb: name against the devices; any other name stands as it is.
ResolvedPort resolve_port(const std::string& name, const std::vector<os::SerialDevice>& devices);
// The same against the machine's serial devices now.
ResolvedPort resolve_port(const std::string& name);

// The device that the library opens for a port name: on POSIX "COMn:" (or "COMn") is
// the machine's n-th serial port, /dev/ttyS<n-1>; any other name is a path.
std::string library_device_path(const std::string& name);

// "0403:6001 FTDI FT232R USB UART, serial A10K5B2C, driver ftdi_sio": what a device is.
std::string describe(const os::SerialDevice& device);

}  // namespace zemctl
