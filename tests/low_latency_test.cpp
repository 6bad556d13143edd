// SPDX-License-Identifier: Apache-2.0
// Low-latency mode: the driver asks for it when it opens a port by name, never for a
// host's handle, leaves a port without the mode working, and the setting turns it off.
#include <gtest/gtest.h>

#include "core/driver.hpp"
#include "platform/scripted.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

class LowLatencyTest : public ::testing::Test {
 protected:
  LowLatencyTest() : device(platform.add_device(L"/dev/ttyUSB0")) {
    reset_default_driver(&platform);
    c_set_port_type(0, L"/dev/ttyUSB0");
  }
  ~LowLatencyTest() override { reset_default_driver(nullptr); }

  struct State {
    uint32_t on = 9, port = 9;
  };
  State state() {
    State s;
    EXPECT_EQ(zem_get_low_latency(&s.on, &s.port), 0u);
    return s;
  }

  platform::ScriptedPlatform platform;
  platform::ScriptedDevice& device;
};

TEST_F(LowLatencyTest, AnOpenByNameAsksForItAndACloseEndsIt) {
  EXPECT_EQ(state().on, 1u);  // on by default
  const int32_t h = c_openinterface(nullptr);
  ASSERT_GT(h, 0);
  EXPECT_EQ(device.low_latency_requests, 1u);
  EXPECT_TRUE(device.low_latency);
  EXPECT_EQ(state().port, 1u);
  EXPECT_EQ(c_closeinterface(h), 0u);
  EXPECT_FALSE(device.low_latency);
}

TEST_F(LowLatencyTest, APortWithoutTheModeOpensAndWorks) {
  device.has_low_latency = false;  // a pseudo-terminal's driver
  device.script({platform::reply("02 03 00 00 01")});
  const int32_t h = c_openinterface(nullptr);
  ASSERT_GT(h, 0);
  EXPECT_EQ(device.low_latency_requests, 1u);
  EXPECT_EQ(state().port, 0u);
  int32_t number = -1;
  zem_last_os_error(&number, nullptr, 0);
  EXPECT_EQ(number, 0);  // not taken for a failure of the port
  c_closeinterface(h);
}

TEST_F(LowLatencyTest, TheSettingOffAsksForNothing) {
  EXPECT_EQ(zem_set_low_latency(0), 0u);
  EXPECT_EQ(zem_set_low_latency(2), 63u);  // 0 or 1 only; the setting stays
  EXPECT_EQ(state().on, 0u);
  const int32_t h = c_openinterface(nullptr);
  ASSERT_GT(h, 0);
  EXPECT_EQ(device.low_latency_requests, 0u);
  EXPECT_FALSE(device.low_latency);
  EXPECT_EQ(state().port, 0u);
  c_closeinterface(h);
  EXPECT_EQ(zem_set_low_latency(1), 0u);
  ASSERT_GT(c_openinterface(nullptr), 0);
  EXPECT_TRUE(device.low_latency);
}

TEST_F(LowLatencyTest, AHostsHandleKeepsTheModeItHas) {
  const int32_t hh = platform.attach(device);
  for (uint32_t type : {3u, 5u, 6u}) {
    c_set_port_type(type, nullptr);
    c_set_handle(hh);
    EXPECT_EQ(c_openinterface(nullptr), hh);
    EXPECT_EQ(state().port, 0u) << type;
  }
  EXPECT_EQ(device.low_latency_requests, 0u);
}

TEST_F(LowLatencyTest, EveryContextHasItsOwnSetting) {
  zem_context* other = zem_context_create();
  ASSERT_NE(other, nullptr);
  zem_set_low_latency(0);
  zem_context_use(other);
  EXPECT_EQ(state().on, 1u);
  zem_context_use(nullptr);
  EXPECT_EQ(state().on, 0u);
  zem_context_destroy(other);
}

}  // namespace
}  // namespace zem
