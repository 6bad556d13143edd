// SPDX-License-Identifier: Apache-2.0
// Port names of the POSIX backend (platform/posix_serial.cpp).
#pragma once

#include <optional>
#include <string>

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace zem::platform {

// The path that a port name opens: "COMn:" or "COMn" (n >= 1, any letter case) is the
// machine's n-th serial port, /dev/ttyS<n-1>; any other name is its UTF-8 form as it
// stands. nullopt for a name that no path can carry (empty, a NUL, an invalid code
// point).
std::optional<std::string> posix_device_path(const std::wstring& name);

#ifdef __linux__
// The serial driver's settings through TIOCGSERIAL and TIOCSSERIAL: ioctl itself, or a
// stand-in in tests. -1 with errno on failure.
using SerialIoctl = int (*)(int fd, unsigned long request, serial_struct* info);

enum class LowLatency { unsupported, already_on, turned_on };
// Sets ASYNC_LOW_LATENCY in the driver's flags and leaves the rest as they are; USB
// serial adapter drivers take it as a latency timer of 1 ms. unsupported: the driver
// has no such settings (a pseudo-terminal answers ENOTTY) or refuses them; errno says
// why. turned_on: the flag was off before (so a close may clear it again).
LowLatency request_low_latency(int fd, SerialIoctl io);
// Clears the flag again (after turned_on).
void end_low_latency(int fd, SerialIoctl io);
#endif

}  // namespace zem::platform
