// SPDX-License-Identifier: Apache-2.0
// What zemctl says when the field is empty and when the reader does not answer, run as a
// user runs it against the virtual reader: an empty field is "no transponder answered"
// (exit 1) on every band and whichever code the export gave; a reader that stays silent
// is a link failure (exit 3, a JSON error object) that names the port and the time
// waited, also for scan and watch.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "bench/zemsim_child.hpp"
#include "tests/zemctl_run.hpp"

namespace {

using zem::testing_tool::contains;
using zem::testing_tool::ToolRun;
using zem::testing_tool::zemctl;

// The virtual reader with no transponder in its field.
std::string empty_field() {
  return std::string("--simulate --sim-option --scenario --sim-option ") + ZEM_SCENARIO_DIR + "/empty_field.json ";
}

struct EmptyCase {
  const char* args;     // after the options
  const char* message;  // standard error
};

const EmptyCase kEmptyField[] = {
    {"identify", "zemctl: identify: no transponder answered (c_identify result 1)\n"},
    {"read 0 4", "zemctl: read: no transponder answered (c_identify result 1)\n"},
    {"write 0 01020304", "zemctl: write: no transponder answered (c_identify result 1)\n"},
    // A UID given: the read itself meets the empty field.
    {"read 0 4 E00401101A2B3C4D", "zemctl: read: no transponder answered (c_readbytes result 36)\n"},
    {"dump", "zemctl: dump: no transponder answered (mifare_ul_c_read_uid result 1)\n"},
    {"iso15693-uid", "zemctl: iso15693-uid: no transponder answered (iso15693_read_uid result 1)\n"},
    // The pass-through's "nothing answered" (0xB0), passed on by the selection.
    {"hf14a-uid", "zemctl: hf14a-uid: no transponder answered (iso14443a_read_uid_sak result 176)\n"},
    {"inventory", "zemctl: inventory: no transponder answered (c_identify_all2 result 36)\n"},
    {"--interface-type 125 identify", "zemctl: identify: no transponder answered (c_identify result 1)\n"},
    {"--interface-type 868 identify", "zemctl: identify: no transponder answered (c_identify result 36)\n"},
    {"--interface-type 868 read 0 4", "zemctl: read: no transponder answered (c_identify result 36)\n"},
};

TEST(ZemctlMessages, AnEmptyFieldIsNoTransponderAnsweredOnEveryBand) {
  for (const EmptyCase& c : kEmptyField) {
    SCOPED_TRACE(c.args);
    const ToolRun r = zemctl("--timeout 100 " + empty_field() + c.args);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_EQ(r.output, c.message);
  }
}

TEST(ZemctlMessages, AnEmptyFieldInJsonKeepsTheExportsMeaning) {
  const ToolRun r = zemctl("--timeout 100 --json " + empty_field() + "identify");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_EQ(r.output,
            "{\"command\": \"identify\", \"result\": 1, \"meaning\": \"no transponder answered (the status of the last "
            "family asked)\", \"error\": {\"kind\": \"transponder\", \"message\": \"identify: no transponder answered "
            "(c_identify result 1)\"}}\n");
  // A scan of an empty field is the one empty field of a scan: no error.
  const ToolRun scan = zemctl(empty_field() + "scan");
  EXPECT_EQ(scan.exit_code, 0) << scan.output;
  EXPECT_EQ(scan.output, "no transponder in the field\ncount: 0\n");
}

// zemctl against a reader that hears another baud rate than the library's: it answers
// nothing at all.
class SilentReader : public ::testing::Test {
 protected:
  zem::bench::ZemsimChild reader_{{"--demo", "all", "--line-baud", "9600"}};
  ToolRun zemctl_on_it(const std::string& args) { return zemctl("--port " + reader_.path() + " " + args); }
  // "no reply from PORT within N ms" with N within [low, high].
  void expect_no_reply(const std::string& text, const std::string& command, const std::string& code, int low,
                       int high) {
    const std::regex line("zemctl: " + command + ": no reply from " + reader_.path() + " within ([0-9]+) ms \\(" +
                          code + " result 63\\)\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, line)) << text;
    const int waited = std::stoi(m[1]);
    EXPECT_GE(waited, low) << text;
    EXPECT_LE(waited, high) << text;
  }
};

TEST_F(SilentReader, IdentifySaysNoReplyFromThePortWithinTheTimeout) {
  ASSERT_FALSE(reader_.path().empty());
  const ToolRun r = zemctl_on_it("--timeout 300 identify");
  EXPECT_EQ(r.exit_code, 3) << r.output;
  // The identification retries for the timeout; the last attempt's own waits come on top.
  expect_no_reply(r.output, "identify", "c_identify", 300, 2000);
  EXPECT_FALSE(contains(r.output, "general failure")) << r.output;
}

TEST_F(SilentReader, ScanIsALinkFailureNotAnEmptyField) {
  ASSERT_FALSE(reader_.path().empty());
  for (const char* bands : {"", "125", "868"}) {
    SCOPED_TRACE(bands);
    const ToolRun r = zemctl_on_it(std::string("scan ") + bands);
    EXPECT_EQ(r.exit_code, 3) << r.output;
    EXPECT_FALSE(contains(r.output, "no transponder in the field")) << r.output;
    EXPECT_FALSE(contains(r.output, "count: 0")) << r.output;
    EXPECT_TRUE(contains(r.output, "zemctl: scan: no reply from " + reader_.path() + " within ")) << r.output;
  }
  // The first source of 13.56 MHz: the inventory's 100 ms wait for a header, and the read.
  expect_no_reply(zemctl_on_it("scan 1356").output, "scan", "iso15693_read_uid_all", 100, 1000);

  const ToolRun j = zemctl_on_it("--json scan");
  EXPECT_EQ(j.exit_code, 3) << j.output;
  const std::regex object("^\\{\"command\": \"scan\", \"result\": 63, \"meaning\": \"[^\"]+\", \"error\": \\{\"kind\": "
                          "\"link\", \"message\": \"scan: no reply from " + reader_.path() +
                          " within [0-9]+ ms \\(iso15693_read_uid_all result 63\\)\"\\}\\}\n$");
  EXPECT_TRUE(std::regex_search(j.output, object)) << j.output;
}

TEST_F(SilentReader, WatchReportsTheLostReaderWithWhatTheLinkDid) {
  ASSERT_FALSE(reader_.path().empty());
  const ToolRun r = zemctl_on_it("watch --bands 1356 --duration 600");
  EXPECT_EQ(r.exit_code, 3) << r.output;
  const std::regex lost("reader_lost  1356  no reply from " + reader_.path() + " within [0-9]+ ms \\(63\\)\n");
  EXPECT_TRUE(std::regex_search(r.output, lost)) << r.output;
  EXPECT_TRUE(contains(r.output, "reader_lost_at_end: yes\n")) << r.output;
  EXPECT_FALSE(contains(r.output, "general failure")) << r.output;
}

}  // namespace
