// SPDX-License-Identifier: Apache-2.0
// Dates and times that zemctl prints are ISO 8601 with a four-digit year: the reader's
// clock as it keeps it (BCD bytes, its offset when stated), the zemlog clock without a
// zone, a label's start time in UTC with its seconds since 1970 beside it in JSON.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/zemctl_run.hpp"

namespace {

using zem::testing_tool::ToolRun;
using zem::testing_tool::zemctl;

struct DateCase {
  const char* args;
  const char* expected;  // a part of standard output
};

// The virtual reader's clocks: the long-range reader holds 26 12 22 02 17 10 00 (BCD
// year, month, day, day of the week, hour, minute, second) with no offset, the zemlog
// device 2026-12-24 13:05:00.
const DateCase kClocks[] = {
    {"lr-get date-time", "date_time: 2026-12-22T17:10:00\ndate_time_bytes: 26 12 22 02 17 10 00\n"},
    {"--json lr-get date-time", "\"date_time\": \"2026-12-22T17:10:00\", \"date_time_bytes\": \"26122202171000\""},
    {"zemlog-clock", "clock: 2026-12-24T13:05:00\n"},
    {"--json zemlog-clock", "\"clock\": \"2026-12-24T13:05:00\""},
};

TEST(ZemctlDates, DeviceClocksAreIso8601) {
  for (const DateCase& c : kClocks) {
    SCOPED_TRACE(c.args);
    const ToolRun r = zemctl(std::string("--simulate ") + c.args);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
  }
}

TEST(ZemctlDates, StartTimeIsUtcWithItsSecondsInJson) {
  const ToolRun text = zemctl("--simulate variosens-start 60 2 8 E01701005A000001");
  EXPECT_EQ(text.exit_code, 0) << text.output;
  EXPECT_TRUE(std::regex_search(text.output, std::regex("(^|\n)start_time: 20\\d\\d-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\n")))
      << text.output;
  const ToolRun json = zemctl("--json --simulate variosens-start 60 2 8 E01701005A000001");
  EXPECT_EQ(json.exit_code, 0) << json.output;
  EXPECT_TRUE(std::regex_search(json.output, std::regex("\"start_time\": \"20\\d\\d-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\", "
                                                         "\"start_time_epoch\": 1[789]\\d{8},")))
      << json.output;
}

}  // namespace
