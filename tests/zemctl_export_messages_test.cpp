// SPDX-License-Identifier: Apache-2.0
// The family commands name the export that gave their result: on an empty field and
// against a reader that does not answer, each message says which export failed and what
// its code means for that export (not the library's general meaning of the code).
#include <gtest/gtest.h>

#include <string>

#include "bench/zemsim_child.hpp"
#include "tests/zemctl_run.hpp"

namespace {

using zem::testing_tool::contains;
using zem::testing_tool::ToolRun;
using zem::testing_tool::zemctl;

struct ExportCase {
  const char* args;     // after the options
  const char* message;  // standard error, or the part of it that names the export
  int exit_code;
};

// One command or more from each family's source file, on the virtual reader with an
// empty field.
const ExportCase kEmptyField[] = {
    {"zemd-read-code", "zemctl: zemd-read-code: no transponder answered (zemd_c_read_ro_code result 1)\n", 1},
    {"zemd-read-block 0",
     "zemctl: zemd-read-block: the transponder's or reader's status 1 (zemd_c_read_block result 1)\n", 1},
    {"ic1-read-block 4", "zemctl: ic1-read-block: the transponder's or reader's status 1 (ic1_c_read_block result 1)\n",
     1},
    {"icu-read-uid", "zemctl: icu-read-uid: no transponder answered (icu_c_read_uid result 1)\n", 1},
    {"picotag-read-uid", "zemctl: picotag-read-uid: no transponder answered (picotag_c_read_uid result 1)\n", 1},
    {"--interface-type 125 lf-read fdxb",
     "zemctl: lf-read: no transponder answered (fdxb_c_read_identifier result 1)\n", 1},
    {"titan-read 1", "zemctl: titan-read: the transponder's or reader's status 1 (titan_c_read_block result 1)\n", 1},
    {"zeml-ee-write 0 00112233445566778899AABBCCDDEEFF",
     "zemctl: zeml-ee-write: the transponder's or reader's status 1 (zeml_c_write_block_ee result 1)\n", 1},
    {"zeml-ee-read 0 16",
     "zemctl: zeml-ee-read: the transponder's or reader's status 1 (zeml_c_read_block_ee result 1)\n", 1},
    {"zemk-read-zone 0 2 3",
     "zemctl: zemk-read-zone: the transponder's or reader's status 1 (zemk_c_read_zone result 1)\n", 1},
    {"ul-read 4", "zemctl: ul-read: the reader's status for the page read (mifare_ul_c_read_block_16 result 1)\n", 1},
    {"variosens-read",
     "zemctl: variosens-read: no transponder answered (c_variosens_get_log_state result 36)\n", 1},
    // The zema labels answer through the pass-through 0x7C, whose "no answer" is the
    // reader's status 0xB0 passed on as 176: an empty field, not a link failure.
    {"zema-battery 0", "zemctl: zema-battery: no transponder answered (c_zema_get_battery_level result 176)\n", 1},
    {"--interface-type 868 epc-read 2 0 12",
     "zemctl: epc-read: the transponder's or reader's status 36 (iso18000_6_c_read_words result 36)\n", 1},
};

TEST(ZemctlExportMessages, FamilyCommandsOnAnEmptyFieldNameTheirExport) {
  const std::string empty = std::string("--timeout 100 --simulate --sim-option --scenario --sim-option ") +
                            ZEM_SCENARIO_DIR + "/empty_field.json ";
  for (const ExportCase& c : kEmptyField) {
    SCOPED_TRACE(c.args);
    const ToolRun r = zemctl(empty + c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
    EXPECT_EQ(r.output, c.message);
  }
}

// A command that ends the access with a further request (LEGIC's application state)
// still names the export whose result it reports.
TEST(ZemctlExportMessages, TheFailedExportIsNamedAfterTheClosingRequest) {
  const ToolRun r = zemctl("--simulate --protocol 4098 legic-read-segment 1 65000 200");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_EQ(r.output,
            "zemctl: legic-read-segment: the transponder's or reader's status 11 (legic_direct_read result 11)\n");
}

// Settings and reader commands against a reader that answers nothing (it hears another
// baud rate): the link failure names the export.
const ExportCase kSilentReader[] = {
    {"lr-get q", "(c_get_Q_intprotv4 result 63)\n", 3},
    {"lr-set led 1 1", "(c_set_led_intprotv4 result 63)\n", 3},
    {"reader-eeprom-read 30", "(c_read_reader_e2prom_zemr result 63)\n", 3},
    {"zemlog-clock", "(zemlog_c_get_time result 63)\n", 3},
    {"--interface-type 868 cn-q", "(cn_c_get_Q result 63)\n", 3},
};

TEST(ZemctlExportMessages, CommandsAgainstASilentReaderNameTheirExport) {
  zem::bench::ZemsimChild reader{{"--demo", "all", "--line-baud", "9600"}};
  ASSERT_FALSE(reader.path().empty());
  for (const ExportCase& c : kSilentReader) {
    SCOPED_TRACE(c.args);
    const ToolRun r = zemctl("--timeout 100 --port " + reader.path() + " " + c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
    EXPECT_TRUE(contains(r.output, "no reply from " + reader.path() + " within ")) << r.output;
    EXPECT_TRUE(contains(r.output, c.message)) << r.output;
  }
}

}  // namespace
