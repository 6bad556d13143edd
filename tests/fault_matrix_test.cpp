// SPDX-License-Identifier: Apache-2.0
// Every export against every fault of the virtual reader, with the result code it
// must give (rows in tests/fault_matrix_rows.cpp). An export in the table without a
// row fails the first test.
#include "tests/fault_matrix.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zem::matrix {
namespace {

using Type = sim::Fault::Type;

// The parameterised test below takes its cases from rows(), so an export without a row would
// simply go untested there. The check runs both ways: each exported name needs a row, and each row
// must name an export, once only.
TEST(FaultMatrix, EveryExportHasARow) {
  const std::vector<std::string> names = exported_names();
  // A short or empty name list would let the loop below pass having checked little or nothing.
  ASSERT_GE(names.size(), 30u);
  std::set<std::string> exported(names.begin(), names.end());
  for (const std::string& name : names) EXPECT_NE(find_row(name), nullptr) << name << " has no fault matrix row";
  std::set<std::string> seen;
  for (const Row& r : rows()) {
    EXPECT_TRUE(exported.count(r.name)) << r.name << " is not in the export table";
    EXPECT_TRUE(seen.insert(r.name).second) << r.name << " has two rows";
  }
}

// The single-frame faults that hit answer frame `frame`, with the frames before it untouched.
Disturbance at_frame(size_t frame, sim::Fault fault) {
  Disturbance d;
  // Faults are queued by answer frame, so placeholders keep the position: frame 2 gives untouched,
  // untouched, fault.
  for (size_t i = 0; i < frame; ++i) d.faults.push_back(untouched());
  d.faults.push_back(std::move(fault));
  return d;
}

// The same fault on every answer frame, however often the export tries again.
constexpr size_t kEveryFrame = 256;
Disturbance every_frame(const sim::Fault& fault, size_t frames = kEveryFrame) {
  Disturbance d;
  for (size_t i = 0; i < frames; ++i) d.faults.push_back(fault);
  return d;
}

// Any kind other than these two counts as sequenced, including one added to the enum later.
bool sequenced_kind(sim::FrameKind k) { return k != sim::FrameKind::len && k != sim::FrameKind::cn; }

class FaultMatrix : public ::testing::TestWithParam<Row> {};

TEST_P(FaultMatrix, ResultUnderEveryFault) {
  const Row& row = GetParam();
  const Expect& e = row.expect;
  // The undisturbed run also supplies the frame count, frame sizes and requests that decide which
  // faults are tried below, so a wrong result here ends the test.
  const Observation clean = run(row);
  ASSERT_EQ(clean.result, e.clean) << "clean run";
  EXPECT_EQ(clean.overrun, "") << "clean run";
  if (!e.traffic && !e.listens) {
    EXPECT_EQ(clean.writes, 0u) << "an export without traffic wrote to the port";
    // Four faults are queued and all four must remain, which shows that the export took no answer
    // even when one would have been silenced.
    const Observation faulted = run(row, every_frame(sim::Fault{.type = Type::silence}, 4));
    EXPECT_EQ(faulted.result, e.clean);
    EXPECT_EQ(faulted.faults_left, 4u) << "an answer was read";
    return;
  }
  if (e.listens) {
    EXPECT_EQ(clean.writes, 0u) << "a listening export wrote to the port";
  } else {
    ASSERT_GT(clean.writes, 0u) << "no traffic";
  }
  ASSERT_FALSE(clean.frames.empty()) << "no answer";

  // kSkip drops the case before anything runs, while kSame stands for the row's clean result. The
  // checks are non-fatal, so one failing fault does not hide the others.
  auto check = [&](uint32_t want, const Disturbance& d, const std::string& what) {
    if (want == kSkip) return;
    if (want == kSame) want = e.clean;
    const Observation o = run(row, d);
    EXPECT_EQ(o.result, want) << what;
    EXPECT_EQ(o.overrun, "") << what;
  };
  const size_t frames = clean.frames.size();
  check(e.silence, every_frame(sim::Fault{.type = Type::silence}), "silence");
  for (size_t f = 0; f < frames; ++f) {
    const std::string at = " on answer frame " + std::to_string(f);
    const FrameFaults ff = e.on_frame(f);
    // The count stays above zero and below the frame's size: a frame of size 5 is tried with 1 to
    // 4, and one of size 1 has no truncation case.
    for (size_t k = 1; k < clean.frames[f].size(); ++k) {
      check(ff.truncated, at_frame(f, sim::Fault{.type = Type::truncate, .count = k}),
            "truncated by " + std::to_string(k) + at);
    }
    check(ff.checksum, at_frame(f, sim::Fault{.type = Type::bad_checksum}), "bad checksum" + at);
    check(ff.start, at_frame(f, sim::Fault{.type = Type::wrong_start, .value = 0xFF}), "wrong start" + at);
  }
  // The sequence echo: on a sequenced port for classic frames, in the frame itself for
  // intprotv4; LEN frames and cn messages carry none.
  if (e.echo != kSkip) {
    Disturbance seq{.sequenced = true};
    // The loop below takes its frame count from this run, not from the earlier clean one, because
    // the port setting differs.
    const Observation seq_clean = run(row, seq);
    EXPECT_EQ(seq_clean.result, e.clean) << "clean run on a sequenced port";
    // One request of a sequenced kind is enough to try all answer frames; without one, the loop is
    // not entered.
    const bool carried = std::any_of(seq_clean.requests.begin(), seq_clean.requests.end(),
                                     [](const sim::Request& r) { return sequenced_kind(r.kind); });
    for (size_t f = 0; carried && f < seq_clean.frames.size(); ++f) {
      Disturbance d = at_frame(f, sim::Fault{.type = Type::wrong_sequence});
      // at_frame builds a new Disturbance, so the port setting has to be made again.
      d.sequenced = true;
      check(e.on_frame(f).echo, d, "wrong sequence echo on answer frame " + std::to_string(f));
    }
  }
  // These cases are indexed by request, not by answer frame.
  for (size_t r = 0; r < clean.requests.size(); ++r)
    check(e.oversize_of(r), Disturbance{.oversize_request = r}, "oversized answer to request " + std::to_string(r));
  // The delay and the expected result both come from the row, so they must be changed together.
  check(e.late, every_frame(sim::Fault{.type = Type::delay, .delay_ms = e.late_ms}),
        "every answer " + std::to_string(e.late_ms) + " ms late");
  check(e.split,
        every_frame(
            sim::Fault{.type = Type::split, .pieces = std::vector<sim::Fault::Piece>(300, sim::Fault::Piece{1, 2})}),
        "every answer byte by byte");
}

// GoogleTest needs these suffixes to be unique and free of punctuation such as spaces or dashes,
// which limits what a row may be called.
INSTANTIATE_TEST_SUITE_P(Exports, FaultMatrix, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zem::matrix
