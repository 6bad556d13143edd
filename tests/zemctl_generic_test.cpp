// SPDX-License-Identifier: Apache-2.0
// zemctl's generic commands against the virtual reader (--simulate): identify, read,
// write and read back on each band, inventory, reader-id, temperature.
#include <gtest/gtest.h>

#include <string>

#include "bench/zemsim_child.hpp"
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
  EXPECT_TRUE(contains(r.output, "id: 00 00 00 1F 2E 3D 4C 5B\ntransponder_type: 224\ntype_name: Unique\n"))
      << r.output;

  // Without a UID the transponder is identified first.
  r = zemctl("--simulate write 4 \"01 02 03\" --lock");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "locked: yes\nwrote 3 bytes to byte address 4: 01 02 03\n")) << r.output;
  r = zemctl("--simulate read 0 8 \"E0 04 01 10 1A 2B 3C 4D\"");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // Each run starts a fresh reader: the NDEF container and an empty message.
  EXPECT_TRUE(contains(r.output, "data: E1 40 0D 01 03 00 FE 00\n")) << r.output;

  r = zemctl("--simulate --interface-type 868 inventory");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // Every EPC of the demo field, each with type 131 (class byte 3) and its name: a line each.
  EXPECT_TRUE(contains(r.output, "count: 4\nE2 80 11 60 60 00 02 04 AA BB CC DD  131  EPC Gen 2\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "\n30 08 33 B2 DD D9 01 40 00 00 00 00 00 00 12 34  131  EPC Gen 2\n")) << r.output;
  r = zemctl("--simulate --json --interface-type 868 inventory");
  EXPECT_TRUE(contains(r.output, "\"transponders\": [{\"id\": \"E280116060000204AABBCCDD\", \"transponder_type\": 131, "
                                 "\"type_name\": \"EPC Gen 2\"}, "))
      << r.output;

  // Another transponder than the one in the field: 8, a transponder-level result.
  r = zemctl("--simulate --timeout 50 read 0 4 \"01 02 03 04 05 06 07 08\"");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(contains(r.output, "read: the transponder in the field is not the one addressed (c_readbytes result 8)"))
      << r.output;
  r = zemctl("--simulate read 0 4096");
  EXPECT_EQ(r.exit_code, 2) << r.output;
}

// The demo field holds two ISO 15693 transponders; an identification finds the first.
// Given its UID (as zemctl shows it, E0 first), the second one is written and read, as
// iso15693-read reaches it, and the first keeps its bytes.
TEST(ZemctlGeneric, AGivenUidReachesTheSecondTransponderOfTheField) {
  ToolRun r = zemctl("--simulate inventory");
  EXPECT_TRUE(contains(r.output, "E0 04 01 10 1A 2B 3C 4D  4  ISO 15693 NXP\n"
                                 "E0 05 00 00 00 C0 FF EE  245  my-d\n"))
      << r.output;
  r = zemctl("--simulate identify");
  EXPECT_TRUE(contains(r.output, "id: E0 04 01 10 1A 2B 3C 4D\ntransponder_type: 216\n"
                                 "type_name: ISO 15693 NXP\n"))
      << r.output;

  // One virtual reader for every command, so that what one writes the next reads.
  zem::bench::ZemsimChild sim({"--demo", "iso15693"});
  ASSERT_FALSE(sim.path().empty());
  const std::string port = "--port " + sim.path() + " ";
  r = zemctl(port + "write 4 A1B2C3D4 \"E0 05 00 00 00 C0 FF EE\"");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  r = zemctl(port + "read 2 8 E005000000C0FFEE");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "data: 00 00 A1 B2 C3 D4 00 00\n")) << r.output;
  r = zemctl(port + "iso15693-read 1 \"E0 05 00 00 00 C0 FF EE\"");
  EXPECT_TRUE(contains(r.output, "data: A1 B2 C3 D4\n")) << r.output;
  r = zemctl(port + "--json read 0 8 E00401101A2B3C4D");
  EXPECT_TRUE(contains(r.output, "\"data\": \"E1400D010300FE00\"")) << r.output;

  // The UID in the library's order (E0 last) would address another transponder: refused.
  r = zemctl(port + "read 0 8 EEFFC000000005E0");
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_TRUE(contains(r.output, "an ISO 15693 UID is written most significant byte first, E0 first "
                                 "(E0 05 00 00 00 C0 FF EE)"))
      << r.output;
  r = zemctl(port + "iso15693-read 0 EEFFC000000005E0");
  EXPECT_EQ(r.exit_code, 2) << r.output;
  r = zemctl(port + "iso15693-read 0 0102030405060708");
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_TRUE(contains(r.output, "an ISO 15693 UID begins with E0")) << r.output;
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
