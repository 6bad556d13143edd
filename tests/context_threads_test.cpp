// SPDX-License-Identifier: Apache-2.0
// Several readers in one process, each driven from a thread of its own through a
// driver context of its own, on real pseudo-terminals: every answer comes from the
// thread's own reader and transponder, every setting stays the thread's own, and no
// write is lost or lands elsewhere. Also run under ThreadSanitizer (ZEM_TSAN).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/zemsim_child.hpp"
#include "platform/scripted.hpp"
#include "sim/iso15693.hpp"
#include "sim/reader.hpp"
#include "sim/search_key.hpp"
#include "tests/zemctl_run.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::to_hex;

constexpr int kReaders = 8;
constexpr int kRounds = 25;
constexpr size_t kBlocks = 28;  // user blocks of both chips below that the lanes write

// One reader on its pseudo-terminal and what its thread did and saw.
struct Lane {
  explicit Lane(int index) : index(index), server(reader) {}

  const int index;
  sim::Reader reader;
  sim::PtyServer server;
  sim::Iso15693Tag* tag = nullptr;
  uint8_t type = 0;  // the transponder type the library derives from the UID
  std::wstring path;
  // Written by the lane's thread only; read after it ended.
  std::thread::id thread;
  std::vector<std::string> failures;
  int rounds = 0;
  int traced = 0;
  bool traced_elsewhere = false;
  std::array<std::array<uint8_t, 4>, kBlocks> written{};
  std::array<bool, kBlocks> touched{};

  void fail(int round, const std::string& what) {
    if (failures.size() < 10) failures.push_back("round " + std::to_string(round) + ": " + what);
  }
};

void trace_frame(uint32_t, uint32_t, const uint8_t*, uint32_t, void* context) {
  Lane* lane = static_cast<Lane*>(context);
  ++lane->traced;
  if (std::this_thread::get_id() != lane->thread) lane->traced_elsewhere = true;
}

// The mixed load of one thread: UID reads, block writes with read-back, the reader's
// identification, a scrambling word agreed and a key loaded with it, and settings
// changes, each checked against the lane's own reader.
void drive(Lane& lane, std::latch& start) {
  lane.thread = std::this_thread::get_id();
  const int i = lane.index;
  zem_context* context = zem_context_create();
  if (context == nullptr || zem_context_use(context) != 0) return lane.fail(-1, "no context");
  if (zem_set_trace_hook(trace_frame, &lane) != 0) lane.fail(-1, "trace hook");
  if (c_set_port_type(0, lane.path.c_str()) != 0) lane.fail(-1, "port type");
  iso15693_set_myd_custom_mode(uint32_t(i % 2));
  if (c_set_system_mask(0x100u + uint32_t(i)) != 0) lane.fail(-1, "system mask");
  start.arrive_and_wait();
  const int32_t h = c_openinterface(nullptr);
  if (h <= 0) return lane.fail(-1, "open");
  for (int r = 0; r < kRounds; ++r) {
    const uint32_t timeout = 100u + uint32_t(i) * 100u + uint32_t(r);
    if (c_set_timeout(timeout) != 0) lane.fail(r, "set timeout");
    c_set_transponder_page(uint32_t(i) * 1000u + uint32_t(r));

    uint8_t uid[9] = {};
    uint32_t result = iso15693_read_uid(h, uid);
    if (result != 0) lane.fail(r, "read uid: " + std::to_string(result));
    else if (to_hex(uid + 1, 8) != to_hex(lane.tag->id())) lane.fail(r, "uid " + to_hex(uid + 1, 8));
    uint32_t type = 0, memory = 0, family = 0, reserved = 0;
    c_get_transponder_parameters(&type, &memory, &family, &reserved);
    if (type != lane.type) lane.fail(r, "transponder type " + std::to_string(type));

    const size_t block = size_t(r * 5 + i) % kBlocks;
    const std::array<uint8_t, 4> data = {uint8_t(i), uint8_t(r), 0xC3, uint8_t(0x10 + i)};
    result = iso15693_write_block(h, uint32_t(block), data.data());
    if (result != 0) {
      lane.fail(r, "write block: " + std::to_string(result));
    } else {
      lane.written[block] = data;
      lane.touched[block] = true;
    }
    uint8_t back[256] = {};
    result = iso15693_read_block(h, uint32_t(block), back);
    if (result != 0) lane.fail(r, "read block: " + std::to_string(result));
    else if (to_hex(back, 5) != "04 " + to_hex(data.data(), 4)) lane.fail(r, "read back " + to_hex(back, 5));

    uint32_t reader_id = 0;
    result = c_read_reader_id_zemr(h, &reader_id, nullptr);
    if (result != 0) lane.fail(r, "reader id: " + std::to_string(result));
    else if (reader_id != 0x2100u + uint32_t(i)) lane.fail(r, "reader id " + std::to_string(reader_id));

    // A key scrambled with another lane's word would reach the reader garbled.
    const uint8_t key[5] = {4, uint8_t(i), uint8_t(r), 0xA5, 0x5A};
    result = c_reader_set_random(h, 1, 0x3000u + uint32_t(i * kRounds + r));  // low bytes all differ
    if (result != 0) lane.fail(r, "set random: " + std::to_string(result));
    result = c_reader_load_key(h, 1, key);
    if (result != 0) {
      lane.fail(r, "load key: " + std::to_string(result));
    } else {
      auto guard = lane.reader.lock();
      const sim::Bytes stored = lane.reader.state<sim::SearchKeyReaderState>().keys[1];
      if (to_hex(stored) != to_hex(key + 1, 4)) lane.fail(r, "key arrived as " + to_hex(stored));
    }

    if (c_get_timeout() != timeout) lane.fail(r, "timeout " + std::to_string(c_get_timeout()));
    if (c_get_transponder_page() != uint32_t(i) * 1000u + uint32_t(r)) lane.fail(r, "page");
    if (c_get_system_mask() != 0x100u + uint32_t(i)) lane.fail(r, "system mask");
    if (iso15693_get_myd_custom_mode() != uint32_t(i % 2)) lane.fail(r, "my-d custom mode");
    if (c_get_handle() != h) lane.fail(r, "handle");
    ++lane.rounds;
  }
  if (c_closeinterface(h) != 0) lane.fail(kRounds, "close");
  zem_set_trace_hook(nullptr, nullptr);
  zem_context_use(nullptr);
  if (zem_context_destroy(context) != 0) lane.fail(kRounds, "destroy");
}

TEST(ContextThreadsTest, EightReadersFromEightThreadsWithoutCrossTalk) {
  std::vector<std::unique_ptr<Lane>> lanes;
  for (int i = 0; i < kReaders; ++i) {
    auto lane = std::make_unique<Lane>(i);
    sim::install_iso15693_commands(lane->reader);
    lane->reader.identity().set_reader_id(0x2100u + uint32_t(i), false);
    // Two kinds of chip, so that a mixed-up reply would also show in the type.
    const bool nxp = i % 2 == 0;
    lane->tag = &lane->reader.field().place<sim::Iso15693Tag>(
        nxp ? sim::Iso15693Chip::icode_sli : sim::Iso15693Chip::tagit_hfi_plus, 0x51000000u + uint32_t(i) * 0x010101u);
    // Blank memory: every block the thread never writes reads as zeros.
    std::fill(lane->tag->memory().begin(), lane->tag->memory().end(), uint8_t{0});
    lane->type = nxp ? 4 : 7;
    std::string error;
    ASSERT_TRUE(lane->server.open(&error)) << error;
    lane->path.assign(lane->server.path().begin(), lane->server.path().end());
    lane->server.start();
    lanes.push_back(std::move(lane));
  }

  std::latch start(kReaders);
  std::vector<std::thread> threads;
  for (auto& lane : lanes) threads.emplace_back(drive, std::ref(*lane), std::ref(start));
  for (auto& t : threads) t.join();

  EXPECT_EQ(zem_context_current(), nullptr);
  for (auto& lane : lanes) {
    SCOPED_TRACE("reader " + std::to_string(lane->index));
    lane->server.stop();
    for (const std::string& f : lane->failures) ADD_FAILURE() << f;
    EXPECT_EQ(lane->rounds, kRounds);
    EXPECT_GT(lane->traced, 0);
    EXPECT_FALSE(lane->traced_elsewhere);
    // Every block the thread wrote holds its last write on its own transponder, and
    // the blocks it never wrote are untouched.
    auto guard = lane->reader.lock();
    for (size_t b = 0; b < kBlocks; ++b) {
      auto block = lane->tag->read_block(b);
      ASSERT_TRUE(block.has_value());
      const std::array<uint8_t, 4> expected = lane->touched[b] ? lane->written[b] : std::array<uint8_t, 4>{};
      EXPECT_EQ(to_hex(*block), to_hex(expected.data(), 4)) << "block " << b;
    }
  }
}

// Four threads share one driver state and one reader: each export holds the state's
// port lock for the whole call, so requests and replies never mix on the line and
// every call succeeds with its own answer.
TEST(ContextThreadsTest, ThreadsSharingOneContextTakeTurnsCallByCall) {
  constexpr int kThreads = 4;
  constexpr int kCalls = 30;
  Lane lane(0);
  sim::install_iso15693_commands(lane.reader);
  lane.tag = &lane.reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_sli, 0x5A000001u);
  std::string error;
  ASSERT_TRUE(lane.server.open(&error)) << error;
  lane.path.assign(lane.server.path().begin(), lane.server.path().end());
  lane.server.start();

  zem_context* context = zem_context_create();
  ASSERT_NE(context, nullptr);
  ASSERT_EQ(zem_context_use(context), 0u);
  const int32_t h = c_openinterface(lane.path.c_str());
  ASSERT_GT(h, 0);
  ASSERT_EQ(zem_context_use(nullptr), 0u);

  std::vector<std::string> failures[kThreads];
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      zem_context_use(context);
      start.arrive_and_wait();
      for (int c = 0; c < kCalls; ++c) {
        const uint32_t block = uint32_t(t);  // each thread its own block
        const uint8_t data[4] = {uint8_t(t), uint8_t(c), 0x3C, 0xC3};
        uint32_t r = iso15693_write_block(h, block, data);
        uint8_t back[256] = {};
        if (r == 0) r = iso15693_read_block(h, block, back);
        if (r != 0) failures[t].push_back("call " + std::to_string(c) + ": " + std::to_string(r));
        else if (to_hex(back, 5) != "04 " + to_hex(data, 4)) failures[t].push_back("read back " + to_hex(back, 5));
      }
      zem_context_use(nullptr);
    });
  }
  for (auto& t : threads) t.join();
  zem_context_destroy(context);
  lane.server.stop();
  for (int t = 0; t < kThreads; ++t)
    for (size_t i = 0; i < failures[t].size() && i < 5; ++i) ADD_FAILURE() << "thread " << t << " " << failures[t][i];
}

TEST(ContextThreadsTest, ZemsimServesOneReaderPerTerminal) {
  bench::ZemsimChild sim({"--readers", "3", "--reader-id", "FE 10 00 00 00 00 00 40"}, 3);
  ASSERT_EQ(sim.paths().size(), 3u);
  EXPECT_NE(sim.paths()[0], sim.paths()[1]);
  std::vector<uint32_t> ids(3, 0);
  std::vector<uint32_t> results(3, 1);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < 3; ++i) {
    threads.emplace_back([&, i] {
      zem_context* context = zem_context_create();
      zem_context_use(context);
      const std::wstring name(sim.paths()[i].begin(), sim.paths()[i].end());
      const int32_t h = c_openinterface(name.c_str());
      results[i] = h > 0 ? c_read_reader_id_zemr(h, &ids[i], nullptr) : 255;
      zem_context_use(nullptr);
      zem_context_destroy(context);  // closes the port
    });
  }
  for (auto& t : threads) t.join();
  // Reader i answers with the identifier plus i (here 0x10FE, with the carry).
  EXPECT_EQ(results, (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x10FE, 0x10FF, 0x1100}));
}

TEST(ContextThreadsTest, ZemsimRefusesABadReaderCount) {
  for (const char* count : {"0", "65", "x"}) {
    SCOPED_TRACE(count);
    const testing_tool::ToolRun run =
        testing_tool::run(std::string(ZEM_BINARY_DIR) + "/zemsim --readers " + count);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_TRUE(testing_tool::contains(run.output, "--readers needs a number from 1 to 64"))
        << run.output;
  }
}

}  // namespace
}  // namespace zem
