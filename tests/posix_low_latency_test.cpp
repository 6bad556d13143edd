// SPDX-License-Identifier: Apache-2.0
// The POSIX backend's low-latency request: the flag set with the driver's other
// settings left as they were, a driver without the settings passed over, and a real
// pseudo-terminal (ENOTTY) still opened.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/posix_serial.hpp"

namespace zem::platform {
namespace {

// A serial driver as TIOCGSERIAL and TIOCSSERIAL see it.
struct FakeDriver {
  bool has_settings = true;
  // Zero lets a set request through; another value makes it fail with that errno, while reading
  // the settings still works.
  int refuse_set_errno = 0;
  serial_struct info{};
  std::vector<unsigned long> requests;
};
// The ioctl signature has no room for a context pointer, so the fake finds its state through this
// global, which must be set before a call.
FakeDriver* g_fake = nullptr;

int fake_ioctl(int, unsigned long request, serial_struct* info) {
  // Logged before a failure can return, so refused requests count too.
  g_fake->requests.push_back(request);
  if (!g_fake->has_settings) {
    errno = ENOTTY;
    return -1;
  }
  if (request == TIOCGSERIAL) {
    *info = g_fake->info;
    return 0;
  }
  if (g_fake->refuse_set_errno != 0) {
    errno = g_fake->refuse_set_errno;
    return -1;
  }
  g_fake->info = *info;
  return 0;
}

class LowLatencyRequestTest : public ::testing::Test {
 protected:
  LowLatencyRequestTest() { g_fake = &fake; }
  ~LowLatencyRequestTest() override { g_fake = nullptr; }
  FakeDriver fake;
};

TEST_F(LowLatencyRequestTest, SetsTheFlagAndKeepsTheOthers) {
  fake.info.flags = 0x0010 | 0x0040;  // ASYNC_SKIP_TEST | ASYNC_AUTO_IRQ, say
  fake.info.baud_base = 24000000;
  EXPECT_EQ(request_low_latency(7, fake_ioctl), LowLatency::turned_on);
  EXPECT_EQ(fake.info.flags, 0x0010 | 0x0040 | 0x2000);  // ASYNC_LOW_LATENCY is bit 13
  // The set request replaces the whole structure, so this holds only if the settings read first
  // are what is written back.
  EXPECT_EQ(fake.info.baud_base, 24000000);
  EXPECT_EQ(fake.requests, (std::vector<unsigned long>{TIOCGSERIAL, TIOCSSERIAL}));
  end_low_latency(7, fake_ioctl);
  EXPECT_EQ(fake.info.flags, 0x0010 | 0x0040);
}

TEST_F(LowLatencyRequestTest, AFlagAlreadyOnIsLeftAlone) {
  fake.info.flags = 0x2000;
  EXPECT_EQ(request_low_latency(7, fake_ioctl), LowLatency::already_on);
  // A set request would show as a second entry.
  EXPECT_EQ(fake.requests, (std::vector<unsigned long>{TIOCGSERIAL}));
}

TEST_F(LowLatencyRequestTest, ADriverWithoutTheSettingsOrThatRefusesIsPassedOver) {
  fake.has_settings = false;
  EXPECT_EQ(request_low_latency(7, fake_ioctl), LowLatency::unsupported);
  EXPECT_EQ(errno, ENOTTY);
  fake.has_settings = true;
  fake.refuse_set_errno = EPERM;
  EXPECT_EQ(request_low_latency(7, fake_ioctl), LowLatency::unsupported);
  // The fake refuses before it copies the structure, so the flags keep their old value.
  EXPECT_EQ(fake.info.flags, 0);
}

TEST(PosixLowLatencyTest, APseudoTerminalOpensWithoutTheMode) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  ::close(slave);
  Platform& sys = system_platform();
  const std::string path = name;
  // The master stays open, which keeps the slave's name valid after its own descriptor is closed.
  // Widening char by char is enough for an ASCII path.
  const int32_t h = sys.open(std::wstring(path.begin(), path.end()), true);
  ASSERT_GT(h, 0);
  EXPECT_FALSE(sys.set_low_latency(h));
  // Failing to get the mode leaves the handle open, so closing it still succeeds.
  EXPECT_TRUE(sys.close(h));
  ::close(master);
}

}  // namespace
}  // namespace zem::platform
