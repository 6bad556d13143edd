// SPDX-License-Identifier: Apache-2.0
// zemctl's LEGIC record read against the virtual reader's demo media.
#include <gtest/gtest.h>

#include "tests/zemctl_run.hpp"

namespace zem {
namespace {

// The demo media carry a record: on the reader's own medium the first 8 bytes of its
// segment ("SEGMENT-"), behind the module segment 0 of the LEGIC medium (123456).
TEST(LegicRecordTool, ReadsTheDemoRecordOnBothPaths) {
  using testing_tool::contains;
  auto r = testing_tool::zemctl("--simulate legic-read-data 33");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "data: 13 97 04 91 65 45 4E 54\nnumber: 1397049165\n")) << r.output;
  r = testing_tool::zemctl("--simulate --protocol 4098 legic-read-data 33");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "number: 0000123456\nrest: 52 45 43\nkind: 255\n")) << r.output;
  r = testing_tool::zemctl("--simulate legic-read-data 32");
  EXPECT_TRUE(contains(r.output, "data: 4D 45 4E 54\n")) << r.output;
  EXPECT_EQ(testing_tool::zemctl("--simulate legic-read-data 34").exit_code, 2);
}

}  // namespace
}  // namespace zem
