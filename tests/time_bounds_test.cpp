// SPDX-License-Identifier: Apache-2.0
// How long an export may be held by an answer that announces the longest frame its
// kind can state (with a correct header) and then stops: never longer than the waits
// the export states, the port's wait before each read, and the port's read time-out
// for the header and for the bytes announced (as far as the reply buffer goes).
// Measured on the virtual clock for every export, answer by answer; the worst case
// per export goes to time_bounds.md in the build directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/scripted.hpp"
#include "tests/fault_matrix.hpp"

namespace zem::matrix {
namespace {

constexpr uint32_t kPortWaitMs = 60;  // a COM port's wait before each read

// For the exports that listen: what the reader sends unasked instead, then nothing
// for a minute (one stray byte then, so that the port's read time-outs run their
// course on the virtual clock).
void stall(platform::ScriptedDevice& device, const sim::Bytes& bytes, uint32_t at_ms) {
  device.deliver(bytes, at_ms);
  device.deliver({0x00}, 60000);
}
// The header of the longest classic frame, at once.
sim::Bytes long_unasked_frame(sim::Reader&, platform::ScriptedDevice& device) {
  stall(device, {0x01, 0x00, 0xFF, 0x5A, 0x5A}, 0);
  return {};
}
// The start of a sentence that never ends, after the export has cleared the line.
sim::Bytes endless_sentence(sim::Reader&, platform::ScriptedDevice& device) {
  const std::string start = "$GPGGA,123519,4807.038";
  stall(device, sim::Bytes(start.begin(), start.end()), 200);
  return {};
}
struct Stalled {
  const char* name;
  sim::Bytes (*prepare)(sim::Reader&, platform::ScriptedDevice&);
  sim::FrameKind kind;
};
constexpr Stalled kStalled[] = {{"c_get_in_data", long_unasked_frame, sim::FrameKind::classic},
                                {"gps_c_read_data", endless_sentence, sim::FrameKind::classic}};

struct Worst {
  std::string name;
  std::string kind;
  uint32_t clean_ms = 0;
  uint32_t worst_ms = 0;
  uint32_t bound_ms = 0;
  size_t request = 0;
  bool traffic = true;
  int32_t band = 0;  // the band of the path
};

// Every band and protocol type an export may be called under. An export uses a path
// when a clean call on it sends something.
constexpr Setup kPaths[] = {
    {125, 2},  {125, 3},  {125, 4},  {125, 4097},  {125, 4098},  {125, 4100},
    {1356, 2}, {1356, 3}, {1356, 4}, {1356, 4097}, {1356, 4098}, {1356, 4100},
    {868, 2},  {868, 3},  {868, 4},  {868, 4097},  {868, 4098},  {868, 4100},
};

// Room behind the inputs on another path than the row's (Disturbance::input_room).
constexpr size_t kInputRoom = 64;

std::string path_name(const Setup& s) {
  return std::to_string(s.band) + "/" + std::to_string(s.protocol);
}

// The requests whose answers are stalled: on the row's own path every one; on the
// other paths, for a call of more than kEveryRequest requests (a scan of the memory on
// a path whose reader refuses it), the first and last kEnds and kEveryRequest spread
// between.
constexpr size_t kEveryRequest = 16;
constexpr size_t kEnds = 4;
std::vector<size_t> stalled_requests(size_t count, bool own_path) {
  std::vector<size_t> out;
  for (size_t r = 0; r < count; ++r) {
    const bool end = own_path || r < kEnds || r + kEnds >= count;
    const bool spread = count <= kEveryRequest || r % ((count + kEveryRequest - 1) / kEveryRequest) == 0;
    if (end || spread) out.push_back(r);
  }
  return out;
}

// The longest a header that announces the longest frame and then silence holds the
// export on one path, answer by answer; the bound is the stated waits' on the row's
// own path.
Worst worst_on(const Row& row, const Observation& clean, bool own_path) {
  Worst w{.name = row.name, .band = row.setup.band};
  w.clean_ms = w.worst_ms = clean.elapsed_ms;
  for (size_t r : stalled_requests(clean.requests.size(), own_path)) {
    const LongFrame a = long_frame(clean.requests[r].kind);
    const uint32_t bound =
        row.expect.waits_ms + 2 * kPortWaitMs + read_timeout_ms(a.header) + read_timeout_ms(a.rest);
    const Observation o =
        run(row, Disturbance{.oversize_request = r, .header_only = true, .input_room = own_path ? 0u : kInputRoom});
    if (own_path) {
      EXPECT_LE(o.elapsed_ms, bound) << row.name << ", long answer to request " << r << " (" << a.kind << ")";
    }
    EXPECT_EQ(o.overrun, "") << row.name << " on " << path_name(row.setup);
    if (o.elapsed_ms >= w.worst_ms || r == 0) {
      w.worst_ms = std::max(w.worst_ms, o.elapsed_ms);
      w.kind = a.kind;
      w.request = r;
      w.bound_ms = std::max(w.bound_ms, bound);
    }
  }
  return w;
}

TEST(TimeBounds, LongFrameThatStopsEndsWithinTheStatedWaits) {
  std::vector<Worst> table;
  // Every export on every path it uses: (export, path) -> worst case.
  std::vector<std::pair<std::string, Worst>> paths;
  for (const Row& row : rows()) {
    Worst w{.name = row.name, .band = row.setup.band};
    const Observation clean = run(row);
    w.clean_ms = w.worst_ms = clean.elapsed_ms;
    w.traffic = !clean.requests.empty();
    if (row.expect.listens) {
      const Stalled* stalled = nullptr;
      for (const Stalled& s : kStalled)
        if (w.name == s.name) stalled = &s;
      if (stalled == nullptr) {
        ADD_FAILURE() << row.name << " listens: give it a stalled answer in kStalled";
        continue;
      }
      Row stalled_row = row;
      stalled_row.setup.prepare = stalled->prepare;
      const LongFrame a = long_frame(stalled->kind);
      w.kind = "listens";
      w.bound_ms = row.expect.waits_ms + 2 * kPortWaitMs + read_timeout_ms(a.header) + read_timeout_ms(a.rest);
      const Observation o = run(stalled_row);
      w.worst_ms = std::max(w.worst_ms, o.elapsed_ms);
      EXPECT_LE(o.elapsed_ms, w.bound_ms) << row.name << ", stalled answer";
      EXPECT_EQ(o.overrun, "") << row.name;
      table.push_back(w);
      paths.emplace_back(path_name(row.setup), w);
      continue;
    }
    if (!w.traffic) {
      w.kind = "no traffic";
      w.bound_ms = clean.elapsed_ms;
      table.push_back(w);
      continue;
    }
    w = worst_on(row, clean, true);
    w.traffic = true;
    table.push_back(w);
    for (const matrix::Setup& path : kPaths) {
      Row other = row;
      other.setup.band = path.band;
      other.setup.protocol = path.protocol;
      const bool own = path.band == row.setup.band && path.protocol == row.setup.protocol;
      if (own) {
        paths.emplace_back(path_name(path), w);
        continue;
      }
      const Observation on_path = run(other, Disturbance{.input_room = kInputRoom});
      if (on_path.requests.empty()) continue;  // nothing sent: not a path of this export
      paths.emplace_back(path_name(path), worst_on(other, on_path, false));
    }
  }

  std::ofstream md(std::string(ZEM_BINARY_DIR) + "/time_bounds.md");
  md << "| export | frame | clean ms | worst ms | bound ms |\n|---|---|---|---|---|\n";
  for (const Worst& w : table)
    md << "| " << w.name << " | " << w.kind << " | " << w.clean_ms << " | " << w.worst_ms << " | " << w.bound_ms
       << " |\n";
  // By frame kind: the range of worst cases and the exports at the top.
  std::map<std::string, std::vector<const Worst*>> by_kind;
  for (const Worst& w : table) by_kind[w.kind].push_back(&w);
  md << "\n| frame | exports | worst ms (range) | longest |\n|---|---|---|---|\n";
  for (auto& [kind, list] : by_kind) {
    std::sort(list.begin(), list.end(), [](const Worst* a, const Worst* b) { return a->worst_ms > b->worst_ms; });
    md << "| " << kind << " | " << list.size() << " | " << list.back()->worst_ms << "-" << list.front()->worst_ms
       << " | ";
    for (size_t i = 0; i < list.size() && i < 3; ++i) md << (i ? ", " : "") << list[i]->name;
    md << " |\n";
  }
  // Every path of every export: band/protocol type, the frame kind of the answer that
  // held it longest, and that time.
  md << "\n| export | band/protocol | frame | clean ms | worst ms |\n|---|---|---|---|---|\n";
  std::map<std::string, const Worst*> worst_path;
  std::map<std::string, std::string> worst_path_name;
  for (const auto& [path, w] : paths) {
    md << "| " << w.name << " | " << path << " | " << w.kind << " | " << w.clean_ms << " | " << w.worst_ms
       << " |\n";
    // Of equal worst cases, one on the band of the row's own path.
    const Worst*& top = worst_path[w.name];
    const Row* row = find_row(w.name);
    const bool own_band = row != nullptr && w.band == row->setup.band;
    const bool top_own_band = top != nullptr && row != nullptr && top->band == row->setup.band;
    if (top == nullptr || w.worst_ms > top->worst_ms ||
        (w.worst_ms == top->worst_ms && own_band && !top_own_band)) {
      top = &w;
      worst_path_name[w.name] = path;
    }
  }
  // By path: how many exports use it, the range of their worst cases, the longest.
  std::map<std::string, std::vector<const Worst*>> by_path;
  for (const auto& [path, w] : paths) by_path[path].push_back(&w);
  md << "\n| band/protocol | exports | worst ms (range) | longest |\n|---|---|---|---|\n";
  for (auto& [path, list] : by_path) {
    std::sort(list.begin(), list.end(), [](const Worst* a, const Worst* b) { return a->worst_ms > b->worst_ms; });
    md << "| " << path << " | " << list.size() << " | " << list.back()->worst_ms << "-" << list.front()->worst_ms
       << " | ";
    for (size_t i = 0; i < list.size() && i < 3; ++i)
      md << (i ? ", " : "") << list[i]->name << " (" << list[i]->kind << ")";
    md << " |\n";
  }
  // The exports whose worst path is not the one their row states.
  md << "\n| export | row's path, worst ms | worst path | worst ms |\n|---|---|---|---|\n";
  for (const Worst& w : table) {
    auto it = worst_path.find(w.name);
    if (it == worst_path.end() || it->second->worst_ms <= w.worst_ms) continue;
    md << "| " << w.name << " | " << w.worst_ms << " | " << worst_path_name[w.name] << " (" << it->second->kind
       << ") | " << it->second->worst_ms << " |\n";
  }
  EXPECT_TRUE(md.good());
}

}  // namespace
}  // namespace zem::matrix
