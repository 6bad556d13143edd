// SPDX-License-Identifier: Apache-2.0
// Port names of the POSIX backend (platform/posix_serial.cpp).
#pragma once

#include <optional>
#include <string>

namespace zem::platform {

// The path that a port name opens: "COMn:" or "COMn" (n >= 1, any letter case) is the
// machine's n-th serial port, /dev/ttyS<n-1>; any other name is its UTF-8 form as it
// stands. nullopt for a name that no path can carry (empty, a NUL, an invalid code
// point).
std::optional<std::string> posix_device_path(const std::wstring& name);

}  // namespace zem::platform
