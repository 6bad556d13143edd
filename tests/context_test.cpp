// SPDX-License-Identifier: Apache-2.0
// Driver contexts on the virtual clock: each context is a driver state of its own
// (settings, port, family state, trace hook), threads bind to one at a time, and a
// context that is bound, destroyed or never was gets a clear result.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/context.hpp"
#include "core/driver.hpp"
#include "platform/scripted.hpp"
#include "reader/reader_key.hpp"
#include "sim/iso15693.hpp"
#include "sim/reader.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::to_hex;

zem_context* as_context(ContextId id) { return reinterpret_cast<zem_context*>(id); }

// Two readers on two scripted devices, and a context of the test's own for each.
class ContextTest : public ::testing::Test {
 protected:
  ContextTest()
      : device_a(platform.add_device(L"COM2:")), device_b(platform.add_device(L"COM3:")) {
    reset_default_driver(&platform);
    reader_a.attach(device_a);
    reader_b.attach(device_b);
    sim::install_iso15693_commands(reader_a);
    sim::install_iso15693_commands(reader_b);
    tag_a = &reader_a.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_sli, 0x0A0A0A0A);
    tag_b = &reader_b.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::tagit_hfi_plus, 0x0B0B0B0B);
    a = as_context(context_create(platform));
    b = as_context(context_create(platform));
  }
  ~ContextTest() override {
    zem_context_use(nullptr);
    for (zem_context* c : {a, b}) zem_context_destroy(c);
    reader_a.detach();
    reader_b.detach();
    reset_default_driver(nullptr);
  }

  // Binds c and opens the named device in it; the handle.
  int32_t open_in(zem_context* c, const wchar_t* name) {
    EXPECT_EQ(zem_context_use(c), 0u);
    EXPECT_EQ(c_set_port_type(0, name), 0u);
    return c_openinterface(nullptr);
  }

  platform::ScriptedPlatform platform;
  platform::ScriptedDevice& device_a;
  platform::ScriptedDevice& device_b;
  sim::Reader reader_a;
  sim::Reader reader_b;
  sim::Iso15693Tag* tag_a = nullptr;
  sim::Iso15693Tag* tag_b = nullptr;
  zem_context* a = nullptr;
  zem_context* b = nullptr;
};

TEST_F(ContextTest, AThreadThatNeverBindsWorksOnTheProcessDefault) {
  EXPECT_EQ(zem_context_current(), nullptr);
  ASSERT_EQ(c_set_timeout(2500), 0u);
  ASSERT_EQ(zem_context_use(a), 0u);
  EXPECT_EQ(zem_context_current(), a);
  EXPECT_EQ(c_get_timeout(), 1000u);  // load-time default, not the process default's 2500
  ASSERT_EQ(c_set_timeout(300), 0u);
  ASSERT_EQ(zem_context_use(nullptr), 0u);
  EXPECT_EQ(zem_context_current(), nullptr);
  EXPECT_EQ(c_get_timeout(), 2500u);
  ASSERT_EQ(zem_context_use(b), 0u);
  EXPECT_EQ(c_get_timeout(), 1000u);
  ASSERT_EQ(zem_context_use(a), 0u);
  EXPECT_EQ(c_get_timeout(), 300u);
}

TEST_F(ContextTest, EachContextReadsItsOwnReaderAndKeepsItsOwnState) {
  const int32_t ha = open_in(a, nullptr);  // COM2: by default
  ASSERT_GT(ha, 0);
  iso15693_set_myd_custom_mode(1);
  ASSERT_EQ(c_set_system_mask(0x0008), 0u);
  const int32_t hb = open_in(b, L"COM3:");
  ASSERT_GT(hb, 0);
  EXPECT_EQ(iso15693_get_myd_custom_mode(), 0u);  // family state is the context's own
  EXPECT_EQ(c_get_system_mask(), 0xFFFFu);
  EXPECT_TRUE(device_a.is_open());
  EXPECT_TRUE(device_b.is_open());

  const uint8_t data_b[4] = {0xB0, 0xB1, 0xB2, 0xB3};
  uint8_t uid[9] = {};
  ASSERT_EQ(iso15693_read_uid(hb, uid), 0u);
  EXPECT_EQ(to_hex(uid + 1, 8), to_hex(tag_b->id()));
  ASSERT_EQ(iso15693_write_block(hb, 2, data_b), 0u);

  ASSERT_EQ(zem_context_use(a), 0u);
  EXPECT_EQ(iso15693_get_myd_custom_mode(), 1u);
  EXPECT_EQ(c_get_system_mask(), 0x0008u);
  iso15693_set_myd_custom_mode(0);
  ASSERT_EQ(iso15693_read_uid(ha, uid), 0u);
  EXPECT_EQ(to_hex(uid + 1, 8), to_hex(tag_a->id()));
  uint8_t block[256] = {};
  ASSERT_EQ(iso15693_read_block(ha, 2, block), 0u);
  EXPECT_EQ(to_hex(block, 5), "04 00 00 00 00");  // b's write went to b's transponder only
  ASSERT_EQ(zem_context_use(b), 0u);
  ASSERT_EQ(iso15693_read_block(hb, 2, block), 0u);
  EXPECT_EQ(to_hex(block, 5), "04 B0 B1 B2 B3");

  // The scrambling word agreed with one reader is its context's own.
  ASSERT_EQ(c_reader_set_random(hb, 1, 0x1234), 0u);
  const uint32_t word_b = bound_context_driver()->state<reader::ReaderKeyState>().scrambling_word;
  ASSERT_EQ(zem_context_use(a), 0u);
  ASSERT_EQ(c_reader_set_random(ha, 1, 0x5678), 0u);
  EXPECT_NE(bound_context_driver()->state<reader::ReaderKeyState>().scrambling_word, word_b);
  ASSERT_EQ(zem_context_use(b), 0u);
  EXPECT_EQ(bound_context_driver()->state<reader::ReaderKeyState>().scrambling_word, word_b);
}

void count_frames(uint32_t, uint32_t, const uint8_t*, uint32_t, void* context) {
  ++*static_cast<int*>(context);
}

TEST_F(ContextTest, TheTraceHookBelongsToItsContext) {
  const int32_t ha = open_in(a, nullptr);
  int traced_a = 0;
  ASSERT_EQ(zem_set_trace_hook(count_frames, &traced_a), 0u);
  const int32_t hb = open_in(b, L"COM3:");
  uint8_t uid[9] = {};
  ASSERT_EQ(iso15693_read_uid(hb, uid), 0u);
  EXPECT_EQ(traced_a, 0);
  ASSERT_EQ(zem_context_use(a), 0u);
  ASSERT_EQ(iso15693_read_uid(ha, uid), 0u);
  EXPECT_GT(traced_a, 0);
}

struct Rebind {
  zem_context* to = nullptr;
  std::vector<uint32_t> results;
};

void rebind_from_hook(uint32_t, uint32_t, const uint8_t*, uint32_t, void* context) {
  auto* r = static_cast<Rebind*>(context);
  r->results.push_back(zem_context_use(r->to));
}

TEST_F(ContextTest, AHookCannotUnbindTheContextOfItsExport) {
  // Were the hook allowed to unbind a, another thread could destroy it while the
  // export that called the hook still works on it.
  const int32_t ha = open_in(a, nullptr);
  Rebind rebind;
  ASSERT_EQ(zem_set_trace_hook(rebind_from_hook, &rebind), 0u);
  uint8_t uid[9] = {};
  ASSERT_EQ(iso15693_read_uid(ha, uid), 0u);
  ASSERT_FALSE(rebind.results.empty());
  for (uint32_t r : rebind.results) EXPECT_EQ(r, ZEM_CONTEXT_IN_USE);
  EXPECT_EQ(zem_context_current(), a);
  ASSERT_EQ(zem_set_trace_hook(nullptr, nullptr), 0u);
  EXPECT_EQ(zem_context_use(b), 0u);  // outside a callback it binds again
}

TEST_F(ContextTest, ABoundContextIsRefusedAndAGoneOneIsNamedSo) {
  ASSERT_EQ(zem_context_use(a), 0u);
  EXPECT_EQ(zem_context_destroy(a), ZEM_CONTEXT_IN_USE);
  EXPECT_EQ(zem_context_current(), a);  // still bound, still usable
  EXPECT_EQ(c_set_timeout(400), 0u);

#if defined(_WIN32)
  // Under Wine the release of a binding at a thread's end is not dependable (seen run and
  // not run by the same build), so there the thread lets go of it itself; the release at
  // thread end is tested on POSIX.
  std::thread other([this] {
    zem_context_use(b);
    zem_context_use(nullptr);
  });
  other.join();
#else
  std::thread other([this] { zem_context_use(b); });
  other.join();  // ended: its binding is released with it
#endif
  EXPECT_EQ(zem_context_destroy(b), 0u);
  EXPECT_EQ(zem_context_destroy(b), ZEM_NO_CONTEXT);
  EXPECT_EQ(zem_context_use(b), ZEM_NO_CONTEXT);
  EXPECT_EQ(zem_context_current(), a);  // a refused bind leaves the binding as it was
  EXPECT_EQ(c_get_timeout(), 400u);
  EXPECT_EQ(zem_context_destroy(nullptr), ZEM_NO_CONTEXT);  // the process default stays

  ASSERT_EQ(zem_context_use(nullptr), 0u);
  EXPECT_EQ(zem_context_destroy(a), 0u);
  EXPECT_EQ(zem_context_use(a), ZEM_NO_CONTEXT);
  EXPECT_EQ(zem_context_current(), nullptr);
  EXPECT_STREQ(zem_result_meaning(ZEM_CONTEXT_IN_USE),
               "the driver context is in use: bound to a thread, or inside its export's callback");
  EXPECT_STREQ(zem_result_meaning(ZEM_NO_CONTEXT), "no such driver context (never created, or destroyed)");
}

TEST_F(ContextTest, AContextBoundByALivingThreadIsRefused) {
  std::mutex m;
  std::condition_variable cv;
  bool bound = false, release = false;
  std::thread other([&] {
    zem_context_use(b);
    std::unique_lock<std::mutex> lock(m);
    bound = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    zem_context_use(nullptr);
  });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return bound; });
    EXPECT_EQ(zem_context_destroy(b), ZEM_CONTEXT_IN_USE);
    release = true;
    cv.notify_all();
  }
  other.join();
  EXPECT_EQ(zem_context_destroy(b), 0u);
}

TEST_F(ContextTest, SeveralThreadsUseOneContextOneAfterAnother) {
  for (uint32_t timeout : {200u, 300u, 400u}) {
    std::thread t([&] {
      ASSERT_EQ(zem_context_use(a), 0u);
      EXPECT_EQ(c_get_timeout(), timeout == 200 ? 1000u : timeout - 100);
      ASSERT_EQ(c_set_timeout(timeout), 0u);
    });
    t.join();
  }
  ASSERT_EQ(zem_context_use(a), 0u);
  EXPECT_EQ(c_get_timeout(), 400u);
}

TEST_F(ContextTest, DestroyClosesTheOpenPort) {
  const int32_t h = open_in(a, nullptr);
  ASSERT_GT(h, 0);
  ASSERT_EQ(zem_context_use(nullptr), 0u);
  device_a.clear_records();
  const uint32_t before = platform.now();
  ASSERT_EQ(zem_context_destroy(a), 0u);
  EXPECT_FALSE(device_a.is_open());
  ASSERT_EQ(device_a.line_calls().size(), 1u);  // DTR dropped, then 100 ms, then closed
  EXPECT_EQ(device_a.line_calls()[0].function, platform::LineFunction::clr_dtr);
  EXPECT_EQ(platform.now() - before, 100u);
  // The process default never had a port.
  EXPECT_EQ(c_get_handle(), -1);
}

TEST_F(ContextTest, CreatedAndDestroyedInALoopLeavesNothing) {
  const size_t live = context_count();
  for (int i = 0; i < 2000; ++i) {
    zem_context* c = zem_context_create();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(zem_context_use(c), 0u);
    ASSERT_EQ(c_set_timeout(1 + uint32_t(i) % 4999), 0u);
    ASSERT_EQ(zem_context_use(nullptr), 0u);
    ASSERT_EQ(zem_context_destroy(c), 0u);
    ASSERT_EQ(zem_context_use(c), ZEM_NO_CONTEXT);  // an identifier is never given out twice
  }
  EXPECT_EQ(context_count(), live);
}

}  // namespace
}  // namespace zem
