// SPDX-License-Identifier: Apache-2.0
// A watch in one thread while another thread of the same driver context drives the
// reader, on a real pseudo-terminal: the watch holds the port only for its rounds, so
// both see correct answers, and a third thread ends the watch. Also run under
// ThreadSanitizer (ZEM_TSAN).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/driver.hpp"
#include "platform/scripted.hpp"
#include "sim/iso15693.hpp"
#include "sim/reader.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

TEST(WatchThreads, AWatchAndAnotherThreadShareTheContextsPort) {
  sim::Reader reader;
  reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_slix, 0x1A2B3C4Du);
  sim::PtyServer server(reader);
  std::string error;
  ASSERT_TRUE(server.open(&error)) << error;
  server.start();
  reset_default_driver(nullptr);
  const std::wstring path(server.path().begin(), server.path().end());
  ASSERT_GT(c_openinterface(path.c_str()), 0);
  ASSERT_EQ(c_set_interface_type(1356), ZEM_OK);
  const zem_watch_config config = {sizeof config, 1, {1356}, 20, 300};
  uint32_t watch = 0;
  ASSERT_EQ(zem_watch_open(&config, &watch), ZEM_OK);

  std::vector<std::string> events;  // the watching thread's only
  std::atomic<bool> watching{true};
  std::thread watcher([&] {
    zem_watch_event e = {sizeof e};
    for (;;) {
      e.size = sizeof e;
      const uint32_t r = zem_watch_next(watch, 100, &e);
      if (r == ZEM_WATCH_ENDED) break;
      if (r == ZEM_OK) events.push_back(std::string(zem_watch_event_name(e.kind)) + " " + platform::to_hex(e.id, e.id_length));
    }
    watching = false;
  });
  std::vector<std::string> failures;  // the identifying thread's only
  std::thread identifier([&] {
    for (int i = 0; i < 40; ++i) {
      uint8_t uid[9] = {};
      const uint32_t r = iso15693_read_uid(c_get_handle(), uid);
      const std::string got = platform::to_hex(uid + 1, 8);
      if (r != ZEM_OK || (got != "4D 3C 2B 1A 10 01 04 E0" && got != "01 00 00 00 10 01 04 E0"))
        failures.push_back(std::to_string(r) + " " + got);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  {
    auto guard = reader.lock();
    reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_slix, 0x00000001u);
  }
  identifier.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // From this thread, while the watcher is inside zem_watch_next: it takes effect
  // between rounds (a few ms here), not whenever the watcher happens to let go.
  const auto ending = std::chrono::steady_clock::now();
  EXPECT_EQ(zem_watch_end(watch, 1), ZEM_OK);
  watcher.join();
  EXPECT_LT(std::chrono::steady_clock::now() - ending, std::chrono::seconds(2));
  EXPECT_FALSE(watching);
  EXPECT_EQ(zem_watch_close(watch), ZEM_OK);
  c_closeinterface(c_get_handle());
  server.stop();
  reset_default_driver(nullptr);

  EXPECT_TRUE(failures.empty()) << failures.front();
  ASSERT_EQ(events.size(), 4u) << ::testing::PrintToString(events);
  EXPECT_EQ(events[0], "arrived 4D 3C 2B 1A 10 01 04 E0");
  EXPECT_EQ(events[1], "arrived 01 00 00 00 10 01 04 E0");
  // The departures at the end, in the order of their identifiers.
  EXPECT_EQ(events[2], "departed 01 00 00 00 10 01 04 E0");
  EXPECT_EQ(events[3], "departed 4D 3C 2B 1A 10 01 04 E0");
}

}  // namespace
}  // namespace zem
