// SPDX-License-Identifier: Apache-2.0
// A table of reads checked on the wait for the rest of their reply: the header comes
// at once, the rest within the command's wait and then the read's own 60 ms on a COM
// port, so a rest 50 ms after the wait is taken and one 75 ms after it is missed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/scripted.hpp"

namespace zem {

struct RestWaitCase {
  const char* name;
  std::function<uint32_t()> call;
  std::string reply;
  uint32_t rest_wait_ms;
};

// header_size: the bytes of the reply's first piece. drain takes what a missed rest
// left waiting.
template <size_t N>
void expect_rest_wait(platform::ScriptedPlatform& platform, platform::ScriptedDevice& device,
                      size_t header_size, const std::function<void()>& drain,
                      const RestWaitCase (&cases)[N]) {
  for (const RestWaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::Bytes reply = platform::hex(c.reply);
    const platform::Bytes header(reply.begin(), reply.begin() + header_size);
    const platform::Bytes rest(reply.begin() + header_size, reply.end());
    for (uint32_t late : {50u, 75u}) {
      device.script({platform::pieces({{0, header}, {c.rest_wait_ms + late, rest}})});
      EXPECT_EQ(c.call(), late == 50 ? 0u : 63u) << late;
      platform.advance(1000);
      drain();
    }
  }
}

}  // namespace zem
