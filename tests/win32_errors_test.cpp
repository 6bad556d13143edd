// SPDX-License-Identifier: Apache-2.0
// Which Win32 errors the Windows backend takes for a vanished device (an unplugged USB
// serial adapter): those end a wait at once as a hang-up; the others are failures of
// one call.
#include <gtest/gtest.h>

#include "platform/win32_errors.hpp"

namespace zem::platform {
namespace {

TEST(Win32Errors, TheErrorsOfAVanishedDevice) {
  struct Case {
    uint32_t error;
    bool removed;
  };
  const Case cases[] = {
      {5, true},      // ERROR_ACCESS_DENIED
      {21, true},     // ERROR_NOT_READY
      {22, true},     // ERROR_BAD_COMMAND
      {31, true},     // ERROR_GEN_FAILURE
      {55, true},     // ERROR_DEV_NOT_EXIST
      {433, true},    // ERROR_NO_SUCH_DEVICE
      {1167, true},   // ERROR_DEVICE_NOT_CONNECTED
      {1617, true},   // ERROR_DEVICE_REMOVED
      {0, false},     // ERROR_SUCCESS
      {2, false},     // ERROR_FILE_NOT_FOUND: a port that is not there at the open
      {6, false},     // ERROR_INVALID_HANDLE
      {87, false},    // ERROR_INVALID_PARAMETER
      {121, false},   // ERROR_SEM_TIMEOUT
      {995, false},   // ERROR_OPERATION_ABORTED: a wait the backend ended itself
      {997, false},   // ERROR_IO_PENDING
      {1460, false},  // ERROR_TIMEOUT
  };
  for (const Case& c : cases) EXPECT_EQ(win32_device_removed(c.error), c.removed) << c.error;
}

}  // namespace
}  // namespace zem::platform
