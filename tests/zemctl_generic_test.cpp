// SPDX-License-Identifier: Apache-2.0
// zemctl's generic commands against the virtual reader (--simulate): identify, read,
// write and read back on each band, inventory, reader-id, temperature.
#include <gtest/gtest.h>

#include <string>

#include "tests/zemctl_run.hpp"

namespace {

using zem::testing_tool::contains;
using zem::testing_tool::ToolRun;
using zem::testing_tool::zemctl;

TEST(ZemctlGeneric, BandDemoRoundTripsOnEveryBand) {
  ToolRun r = zemctl("--simulate band-demo");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "-- 125 kHz\nband_125_id: A1 B2 C3 D4 00 00 00 00\n"
                                 "band_125_read: 00 01 02 03 00 00 00 00\n"))
      << r.output;
  EXPECT_TRUE(contains(r.output, "band_125_read_back: 00 01 5A 45 4D 31 00 00\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "band_1356_read_back: E1 40 5A 45 4D 32 FE 00\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "band_868_id: E2 80 11 60 60 00 02 04 AA BB CC DD\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "band_868_read_back: 00 00 5A 45 4D 33 00 00\n")) << r.output;
}

TEST(ZemctlGeneric, IdentifyReadWriteAndInventory) {
  ToolRun r = zemctl("--simulate --interface-type 125 --protocol 3 identify");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "id: 00 00 00 1F 2E 3D 4C 5B\ntransponder_type: 224\n")) << r.output;

  // Without a UID the transponder is identified first.
  r = zemctl("--simulate write 4 \"01 02 03\" --lock");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "locked: yes\nwrote 3 bytes to byte address 4: 01 02 03\n")) << r.output;
  r = zemctl("--simulate read 0 8 \"4D 3C 2B 1A 10 01 04 E0\"");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // Each run starts a fresh reader: the NDEF container and an empty message.
  EXPECT_TRUE(contains(r.output, "data: E1 40 0D 01 03 00 FE 00\n")) << r.output;

  r = zemctl("--simulate --interface-type 868 inventory");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // Every EPC of the demo field, each with type 131 (class byte 3): a line each.
  EXPECT_TRUE(contains(r.output, "count: 4\nE2 80 11 60 60 00 02 04 AA BB CC DD  131\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "\n30 08 33 B2 DD D9 01 40 00 00 00 00 00 00 12 34  131\n")) << r.output;
  r = zemctl("--simulate --json --interface-type 868 inventory");
  EXPECT_TRUE(contains(r.output, "\"transponders\": [{\"id\": \"E280116060000204AABBCCDD\", \"transponder_type\": 131}, "))
      << r.output;

  // Another transponder than the one in the field: 8, a transponder-level result.
  r = zemctl("--simulate --timeout 50 read 0 4 \"01 02 03 04 05 06 07 08\"");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(contains(r.output, "read: result 8")) << r.output;
  r = zemctl("--simulate read 0 4096");
  EXPECT_EQ(r.exit_code, 2) << r.output;
}

TEST(ZemctlGeneric, ReaderIdAndTemperature) {
  ToolRun r = zemctl("--simulate reader-id");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "reader_id: 4660\n")) << r.output;
  r = zemctl("--simulate --interface-type 868 reader-id");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "reader_id: 4660\n")) << r.output;
  // The demo field holds a tarnv sensor: its 25 degrees come first.
  r = zemctl("--simulate temperature");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "temperature: 25 °C\n")) << r.output;
  r = zemctl("--simulate --interface-type 125 temperature");
  EXPECT_EQ(r.exit_code, 3) << r.output;
  EXPECT_TRUE(contains(r.output, "result 79")) << r.output;
}

// --emul: the generic commands answer with the emulation's fixed transponder and
// memory, without a reader; what a written range holds is read back.
TEST(ZemctlGeneric, EmulationAnswersTheGenericCommandsWithoutAReader) {
  ToolRun r = zemctl("--emul identify");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "id: 00 01 02 03 04 05 06 07\n")) << r.output;
  r = zemctl("--emul inventory");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "count: 2\n")) << r.output;
  r = zemctl("--emul reader-id");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "reader_id: 1\nreader_id_data: 00 01 02 03 04 05 06 07\n")) << r.output;
  r = zemctl("--emul temperature");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "temperature: 23.5 °C\n")) << r.output;
  r = zemctl("--emul write 0 11223344");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "wrote 4 bytes to byte address 0: 11 22 33 44\n")) << r.output;
}

}  // namespace
