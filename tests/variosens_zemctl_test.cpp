// SPDX-License-Identifier: Apache-2.0
// zemctl's variosens commands against the virtual reader's demo label, which has
// logged for an hour (a sample a minute, limits 18 and 24 degrees).
#include <gtest/gtest.h>

#include "tests/zemctl_run.hpp"

namespace zem {
namespace {

using testing_tool::contains;
using testing_tool::zemctl;

TEST(VariosensZemctl, ReadsTheDemoLabelInDegrees) {
  testing_tool::ToolRun r = zemctl("--simulate variosens-read E01701005A000001");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "t1: -20 °C\nc1: 150\nt2: 60 °C\nc2: 950\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "interval: 60 s\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "low_limit: 18 °C\nhigh_limit: 24 °C\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "state: logging\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "temperatures: ")) << r.output;
}

TEST(VariosensZemctl, StartsARunAndRefusesBadArguments) {
  testing_tool::ToolRun r = zemctl("--simulate --json variosens-start 30 18.5 23 E01701005A000001");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "\"interval\": 30, \"interval_unit\": \"s\", \"low_limit\": 18.5, "
                                 "\"low_limit_unit\": \"°C\", \"high_limit\": 23, \"high_limit_unit\": \"°C\", "
                                 "\"result\": 0"))
      << r.output;
  EXPECT_EQ(zemctl("--simulate variosens-start 30 warm").exit_code, 2);
  EXPECT_EQ(zemctl("--simulate variosens-read 0102").exit_code, 2);
  // A UID that no label has: nobody answers (36).
  r = zemctl("--simulate variosens-read E017010004030201");
  EXPECT_EQ(r.exit_code, 1) << r.output;
}

}  // namespace
}  // namespace zem
