// SPDX-License-Identifier: Apache-2.0
// The Win32 errors with which a vanished device (an unplugged USB serial adapter)
// answers calls on a handle that is still open. Kept apart from the backend so that
// every build can test the list.
#pragma once

#include <cstdint>

namespace zem::platform {

constexpr bool win32_device_removed(uint32_t error) {
  switch (error) {
    case 5:     // ERROR_ACCESS_DENIED: ClearCommError and friends after usbser lost its device
    case 21:    // ERROR_NOT_READY: the device is not ready (Wine's answer for a terminal that hung up)
    case 22:    // ERROR_BAD_COMMAND: the device does not recognise the command (gone)
    case 31:    // ERROR_GEN_FAILURE: a device attached to the system is not functioning
    case 55:    // ERROR_DEV_NOT_EXIST: the network resource or device is no longer available
    case 433:   // ERROR_NO_SUCH_DEVICE
    case 1167:  // ERROR_DEVICE_NOT_CONNECTED
    case 1617:  // ERROR_DEVICE_REMOVED
      return true;
    default:
      return false;
  }
}

}  // namespace zem::platform
