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
};

TEST(TimeBounds, LongFrameThatStopsEndsWithinTheStatedWaits) {
  std::vector<Worst> table;
  for (const Row& row : rows()) {
    Worst w{.name = row.name};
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
      continue;
    }
    if (!w.traffic) {
      w.kind = "no traffic";
      w.bound_ms = clean.elapsed_ms;
      table.push_back(w);
      continue;
    }
    for (size_t r = 0; r < clean.requests.size(); ++r) {
      const LongFrame a = long_frame(clean.requests[r].kind);
      const uint32_t bound =
          row.expect.waits_ms + 2 * kPortWaitMs + read_timeout_ms(a.header) + read_timeout_ms(a.rest);
      const Observation o = run(row, Disturbance{.oversize_request = r, .header_only = true});
      EXPECT_LE(o.elapsed_ms, bound) << row.name << ", long answer to request " << r << " (" << a.kind << ")";
      EXPECT_EQ(o.overrun, "") << row.name;
      if (o.elapsed_ms >= w.worst_ms || r == 0) {
        w.worst_ms = std::max(w.worst_ms, o.elapsed_ms);
        w.kind = a.kind;
        w.request = r;
        w.bound_ms = std::max(w.bound_ms, bound);
      }
    }
    table.push_back(w);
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
  EXPECT_TRUE(md.good());
}

}  // namespace
}  // namespace zem::matrix
