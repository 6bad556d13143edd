// SPDX-License-Identifier: Apache-2.0
// Hosts that call exports from several threads on one port: the virtual reader with
// every family's demo transponders on a pseudo-terminal, threads that each run their
// own mix of exports (identification, EEPROM and block writes read back, settings,
// the trace hook, liveness probes) for a bounded number of rounds. Every answer must
// be the thread's own, and the port lock must be free afterwards. Also built into
// zemdrv_thread_tests for the ThreadSanitizer stage (filter ThreadSafety.*).
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/driver.hpp"
#include "platform/scripted.hpp"
#include "sim/reader.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::to_hex;

constexpr int kRounds = 15;

// One virtual reader on its pseudo-terminal.
struct Terminal {
  explicit Terminal(uint32_t reader_id) : server(reader) {
    sim::place_demo(reader, "all");
    reader.identity().set_reader_id(reader_id, false);
  }
  bool start(std::string* error) {
    if (!server.open(error)) return false;
    path.assign(server.path().begin(), server.path().end());
    server.start();
    return true;
  }
  sim::Reader reader;
  sim::PtyServer server;
  std::wstring path;
};

struct Failures {
  std::vector<std::string> list;
  void add(int round, const std::string& what) {
    if (list.size() < 8) list.push_back("round " + std::to_string(round) + ": " + what);
  }
};

std::atomic<int> traced{0};
void count_frame(uint32_t, uint32_t, const uint8_t*, uint32_t, void*) { ++traced; }

// The reader's identification, and its device information, each checked.
void identify(int32_t h, uint32_t reader_id, int round, Failures& f) {
  uint32_t id = 0;
  uint8_t data[256] = {};
  uint32_t r = c_read_reader_id_zemr(h, &id, data);
  if (r != 0)
    f.add(round, "reader id: " + std::to_string(r));
  else if (id != reader_id)
    f.add(round, "reader id " + std::to_string(id));
  uint32_t version = 0;
  uint8_t info[9] = {};
  r = c_get_device_information(h, &version, info);
  if (r != 0)
    f.add(round, "device information: " + std::to_string(r));
  else if (to_hex(info, 9) != "08 55 10 5A 45 4D 52 00 01")
    f.add(round, "device information " + to_hex(info, 9));
}

// 16 bytes of the lane's own, written and read back (length byte 16 and the bytes).
using Write16 = uint32_t (*)(int32_t, uint32_t, const uint8_t*);
using Read16 = uint32_t (*)(int32_t, uint32_t, uint8_t*);
void write_and_read_back(const char* what, Write16 write, Read16 read, int32_t h, uint32_t where, uint8_t first,
                         int round, Failures& f) {
  uint8_t data[16];
  for (int i = 0; i < 16; ++i) data[i] = static_cast<uint8_t>(first + i);
  uint32_t r = write(h, where, data);
  if (r != 0) return f.add(round, std::string(what) + " write: " + std::to_string(r));
  uint8_t back[17] = {};
  r = read(h, where, back);
  if (r != 0) return f.add(round, std::string(what) + " read: " + std::to_string(r));
  if (to_hex(back, 17) != "10 " + to_hex(data, 16)) f.add(round, std::string(what) + " read back " + to_hex(back, 17));
}

// The zeml transponder's EEPROM at an address of the lane's own.
void eeprom(int32_t h, int lane, int round, Failures& f) {
  write_and_read_back("EEPROM", zeml_c_write_block_ee, zeml_c_read_block_ee, h, 0x0200u + uint32_t(lane) * 0x40u,
                      static_cast<uint8_t>(lane * 16 + round), round, f);
}

// A zemd block of the lane's own.
void zemd_block(int32_t h, int lane, int round, Failures& f) {
  write_and_read_back("zemd", zemd_c_write_block, zemd_c_read_block, h, 2u + uint32_t(lane),
                      static_cast<uint8_t>(0xA0 + lane + round * 3), round, f);
}

// Settings, the trace hook and the liveness probe, between the others' exchanges.
void settings(int32_t h, int round, Failures& f) {
  if (c_set_timeout(200u + uint32_t(round)) != 0) f.add(round, "set timeout");
  if (c_get_timeout() != 200u + uint32_t(round)) f.add(round, "timeout " + std::to_string(c_get_timeout()));
  zem_set_trace_hook(round % 2 == 0 ? count_frame : nullptr, nullptr);
  if (c_get_port_state(h) != h) f.add(round, "port state");
  if (c_get_handle() != h) f.add(round, "handle");
}

// The port lock of the calling thread's driver state is free.
bool port_lock_free() {
  std::recursive_mutex& lock = default_driver().port_lock;
  if (!lock.try_lock()) return false;
  lock.unlock();
  return true;
}

TEST(ThreadSafety, ThreadsOfOneHostShareOnePort) {
  Terminal terminal(0x4711);
  std::string error;
  ASSERT_TRUE(terminal.start(&error)) << error;
  reset_default_driver(nullptr);
  ASSERT_EQ(c_set_port_type(0, terminal.path.c_str()), 0u);
  const int32_t h = c_openinterface(nullptr);
  ASSERT_GT(h, 0);

  constexpr int kThreads = 4;
  std::vector<Failures> failures(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int r = 0; r < kRounds; ++r) {
        switch (t) {
          case 0:
            identify(h, 0x4711, r, failures[t]);
            break;
          case 1:
            eeprom(h, t, r, failures[t]);
            break;
          case 2:
            zemd_block(h, t, r, failures[t]);
            break;
          default:
            settings(h, r, failures[t]);
            eeprom(h, t, r, failures[t]);
            break;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  zem_set_trace_hook(nullptr, nullptr);
  for (int t = 0; t < kThreads; ++t)
    for (const std::string& f : failures[t].list) ADD_FAILURE() << "thread " << t << " " << f;
  EXPECT_GT(traced.load(), 0);
  EXPECT_TRUE(port_lock_free());
  // The port still serves one more exchange, and closes.
  Failures after;
  identify(h, 0x4711, kRounds, after);
  for (const std::string& f : after.list) ADD_FAILURE() << "after the threads: " << f;
  EXPECT_EQ(c_closeinterface(h), 0u);
  terminal.server.stop();
  reset_default_driver(nullptr);
}

TEST(ThreadSafety, TwoContextsEachSharedByTwoThreads) {
  constexpr int kContexts = 2;
  std::vector<std::unique_ptr<Terminal>> terminals;
  std::vector<zem_context*> contexts;
  std::vector<int32_t> handles;
  for (int c = 0; c < kContexts; ++c) {
    terminals.push_back(std::make_unique<Terminal>(0x3100u + uint32_t(c)));
    std::string error;
    ASSERT_TRUE(terminals.back()->start(&error)) << error;
    zem_context* context = zem_context_create();
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(zem_context_use(context), 0u);
    ASSERT_EQ(c_set_port_type(0, terminals.back()->path.c_str()), 0u);
    handles.push_back(c_openinterface(nullptr));
    ASSERT_GT(handles.back(), 0);
    ASSERT_EQ(zem_context_use(nullptr), 0u);
    contexts.push_back(context);
  }

  constexpr int kThreads = 2 * kContexts;
  std::vector<Failures> failures(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const int c = t % kContexts;
      if (zem_context_use(contexts[c]) != 0) return failures[t].add(-1, "context");
      start.arrive_and_wait();
      for (int r = 0; r < kRounds; ++r) {
        identify(handles[c], 0x3100u + uint32_t(c), r, failures[t]);
        eeprom(handles[c], t, r, failures[t]);
      }
      zem_context_use(nullptr);
    });
  }
  for (auto& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t)
    for (const std::string& f : failures[t].list) ADD_FAILURE() << "thread " << t << " " << f;
  for (int c = 0; c < kContexts; ++c) {
    EXPECT_EQ(zem_context_use(contexts[c]), 0u);
    EXPECT_TRUE(port_lock_free()) << "context " << c;
    EXPECT_EQ(c_closeinterface(handles[c]), 0u);
    EXPECT_EQ(zem_context_use(nullptr), 0u);
    EXPECT_EQ(zem_context_destroy(contexts[c]), 0u);
    terminals[c]->server.stop();
  }
}

}  // namespace
}  // namespace zem
