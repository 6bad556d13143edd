// SPDX-License-Identifier: Apache-2.0
// A table of commands checked on two of their exchange parameters: whether waiting
// input is discarded before the request, and how long the reply header is waited for.
// A stale byte kept before the request stands before the reply's start byte (63). A
// reply comes within link_wait_for(wait) and then the read's own 60 ms on a COM port,
// so one 50 ms after that is taken and one 75 ms after it is missed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/driver.hpp"
#include "core/link.hpp"
#include "platform/scripted.hpp"

namespace zem {

struct FlushWaitCase {
  const char* name;
  std::function<uint32_t()> call;
  std::string reply;
  bool flush;
  uint32_t wait_ms;  // 0: no wait before the read
};

template <size_t N>
void expect_flush_and_wait(platform::ScriptedPlatform& platform, platform::ScriptedDevice& device,
                           int32_t handle, const FlushWaitCase (&cases)[N]) {
  auto quiet = [&] {
    platform.advance(1000);
    link_flush_input(default_driver(), handle);
  };
  for (const FlushWaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    device.deliver(platform::hex("FF"));
    device.script({platform::reply(c.reply)});
    EXPECT_EQ(c.call(), c.flush ? 0u : 63u);
    quiet();
    device.script({platform::reply(c.reply, c.wait_ms + 50)});
    EXPECT_EQ(c.call(), 0u);
    quiet();
    device.script({platform::reply(c.reply, c.wait_ms + 75)});
    EXPECT_EQ(c.call(), 63u);
    quiet();
  }
}

}  // namespace zem
