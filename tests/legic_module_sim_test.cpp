// SPDX-License-Identifier: Apache-2.0
// The LEGIC module exports against the virtual reader's module, on a direct link and
// tunnelled: searching the field by technology, selecting, a segment read and write
// in the sequence a host uses, the module's own memory (information blocks, master
// data, amplitude data, user keys, ports), and zemctl's module commands.
#include <gtest/gtest.h>

#include <string>

#include "sim/iso14443a.hpp"
#include "sim/iso15693.hpp"
#include "sim/legic_module.hpp"
#include "sim/reader.hpp"
#include "tests/reader_fixture.hpp"
#include "tests/zemctl_run.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::to_hex;

// Each TEST_P below runs once per link, in a field that already holds one LEGIC tag and one ISO
// 15693 tag. The virtual reader and the driver are given the same protocol number, because both
// ends have to use the same framing.
class LegicModuleSimTest : public testing_reader::SimTest,
                           public ::testing::WithParamInterface<int32_t> {
 protected:
  LegicModuleSimTest() {
    sim::install_legic_module(reader);
    reader.settings().protocol = GetParam();
    auto& legic = reader.field().place<sim::LegicTag>(sim::from_hex("4C 47 10 20 30"));
    // The expected bytes, offsets and limits in the tests come from these two segments. Segment 1
    // has ten bytes, so its last valid offset is 9; segment 3 differs from it in its first bytes,
    // which the stamp searches use.
    legic.segments[1] = sim::from_hex("00 11 22 33 44 55 66 77 88 99");
    legic.segments[3] = sim::from_hex("A0 A1 A2 A3");
    reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_sli, 0x11223344);
    // EXPECT, not ASSERT: a fatal assertion returns from the function it is in, which a
    // constructor does not allow.
    EXPECT_EQ(c_set_protocol_type(GetParam()), 0u);
  }
};

// The order of calls matters: read and write take an address but no segment number, so they work
// on the segment that the last segment search found.
TEST_P(LegicModuleSimTest, SearchSelectAndSegmentAccess) {
  uint8_t count = 0;
  uint8_t lengths[8] = {};
  uint8_t ids[249] = {};
  // Technology 0 finds the LEGIC tag alone, although the ISO 15693 tag lies in the same field.
  ASSERT_EQ(legic_direct_search_txp(handle, 0, &count, lengths, ids), 0u);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(lengths[0], 5);
  EXPECT_EQ(to_hex(ids, 5), "4C 47 10 20 30");

  uint8_t info[256] = {};
  ASSERT_EQ(legic_direct_search_segment(handle, 1, 0, 0, nullptr, info), 0u);
  EXPECT_EQ(to_hex(info, 4), "03 01 00 0A");  // segment 1, 10 bytes
  uint8_t out[256] = {};
  // Offset 2 of 00 11 22 33 44 55 is 22, and the output starts with the count of bytes read.
  ASSERT_EQ(legic_direct_read(handle, 2, 4, out), 0u);
  EXPECT_EQ(to_hex(out, 5), "04 22 33 44 55");
  const uint8_t data[] = {0xCA, 0xFE};
  // Offsets 8 and 9 are the last two of the segment. The read from 6 then shows two old bytes, 66
  // 77, before the two new ones, so a write at a wrong offset would be seen.
  ASSERT_EQ(legic_direct_write(handle, 8, 2, data), 0u);
  ASSERT_EQ(legic_direct_read(handle, 6, 4, out), 0u);
  EXPECT_EQ(to_hex(out, 5), "04 66 77 CA FE");
  // Past the segment's end the module refuses.
  EXPECT_EQ(legic_direct_read(handle, 8, 3, out), uint32_t{sim::kLegicOutOfSegment});
  uint8_t state = 0;
  EXPECT_EQ(legic_direct_appl_state(handle, 2, &state), 0u);
  EXPECT_EQ(state, 2);

  // A stamp that the segment does not begin with finds nothing.
  const uint8_t stamp[] = {0xA0, 0xA1};
  // Segment 3 begins with A0 A1 and matches; segment 1 begins with 00 11 and does not.
  EXPECT_EQ(legic_direct_search_segment(handle, 3, 0, 2, stamp, info), 0u);
  EXPECT_EQ(legic_direct_search_segment(handle, 1, 0, 2, stamp, info),
            uint32_t{sim::kLegicNoSegment});
}

TEST_P(LegicModuleSimTest, SearchByTechnology) {
  // Together with the tag placed by the fixture this makes two ISO 15693 tags, each with an
  // identifier of eight bytes.
  reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_sli, 0x55667788);
  uint8_t count = 0;
  uint8_t lengths[8] = {};
  uint8_t ids[249] = {};
  ASSERT_EQ(legic_direct_search_txp(handle, 1, &count, lengths, ids), 0u);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(lengths[0], 8);
  EXPECT_EQ(lengths[1], 8);
  uint8_t technology = 0xFF;
  ASSERT_EQ(legic_direct_select_txp(handle, 1, 0, 0, 0, &technology), 0u);
  EXPECT_EQ(technology, 1);
  // No ISO 14443A transponder: no transponder on a direct link (36), the module's 5
  // tunnelled.
  const uint32_t none = GetParam() == 4098 ? 36u : 5u;
  // A marker value, which shows that a failing search leaves the count alone.
  count = 0xEE;
  EXPECT_EQ(legic_direct_search_txp(handle, 2, &count, lengths, ids), none);
  EXPECT_EQ(count, 0xEE);
  // Nine transponders are more than a search hands back.
  for (uint32_t i = 0; i < 7; ++i) {
    // Seven more on top of the two already there make nine; the serial numbers differ, so each one
    // is a separate transponder.
    reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_sli, 0x1000 + i);
  }
  EXPECT_EQ(legic_direct_search_txp(handle, 1, &count, lengths, ids), 63u);
}

TEST_P(LegicModuleSimTest, ModuleMemory) {
  uint32_t id = 0;
  uint8_t s[256] = {};
  ASSERT_EQ(legic_direct_reader_id(handle, &id, s), 0u);
  EXPECT_EQ(id, 0x345678u);
  // The block is a count of 8 and then the identifier with its low byte first: 78 56 34 reads as
  // 0x345678. The last byte, 80, makes it a 24-bit identifier.
  EXPECT_EQ(to_hex(s, 9), "08 78 56 34 00 00 00 00 80");
  const uint8_t block[] = {0x34, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40};
  // The reader identifier is taken from information block 2, so writing that block changes it.
  // With 40 as the last byte only 16 bits count: 34 12 gives 0x1234.
  ASSERT_EQ(legic_direct_set_idb(handle, 2, 8, block), 0u);
  ASSERT_EQ(legic_direct_reader_id(handle, &id, s), 0u);
  EXPECT_EQ(id, 0x1234u);

  ASSERT_EQ(legic_direct_add_master_data(handle, 1, 0x0A0B0C), 0u);
  uint8_t o[7] = {}, o9 = 0, identifier[13] = {};
  uint32_t value = 0;
  ASSERT_EQ(legic_direct_get_master_data(handle, 4, 5, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5],
                                         &o[6], identifier, &o9, &value),
            0u);
  EXPECT_EQ(value, 0x0A0B0Cu);
  // o[5] tells whether a value follows: 1 after the add, 0 after the clear. The value output is
  // written only in the first case.
  EXPECT_EQ(o[5], 1);
  EXPECT_EQ(to_hex(identifier, 3), "0C 4C 4D");
  ASSERT_EQ(legic_direct_clear_master_data(handle, 0), 0u);
  value = 7;
  ASSERT_EQ(legic_direct_get_master_data(handle, 4, 5, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5],
                                         &o[6], identifier, &o9, &value),
            0u);
  EXPECT_EQ(value, 7u);  // no value: left as it was
  EXPECT_EQ(o[5], 0);

  uint32_t amplitude = 99;
  EXPECT_EQ(legic_direct_read_amp_data(handle, &amplitude), 36u);  // none set yet
  EXPECT_EQ(amplitude, 99u);
  ASSERT_EQ(legic_direct_write_amp_data(handle, 0, 0, 1, 0x001234), 0u);
  ASSERT_EQ(legic_direct_read_amp_data(handle, &amplitude), 0u);
  // d1 = 0x12, d2 = 0x34: 0x34 in bits 16-23 and 0-7, 0x12 in bits 8-15.
  EXPECT_EQ(amplitude, 0x341234u);

  uint8_t p1 = 0, p2 = 0;
  ASSERT_EQ(legic_direct_set_port(handle, 1, 0x5A), 0u);
  ASSERT_EQ(legic_direct_get_port(handle, &p1, &p2), 0u);
  EXPECT_EQ(p2, 0x5A);

  uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i);
  const uint8_t challenge[] = {0x01, 0x02};
  // Authentication is refused until a user key has been stored and selected; the same call
  // succeeds further down.
  EXPECT_EQ(legic_direct_authenticate_txp(handle, challenge, 2), uint32_t{sim::kLegicNoKey});
  ASSERT_EQ(legic_direct_set_user_key(handle, 3, 1, 0, key), 0u);
  uint8_t k1 = 0, k2 = 0, check[5] = {};
  ASSERT_EQ(legic_direct_get_user_key(handle, 3, &k1, &k2, check), 0u);
  // Each of the four columns combines eight numbers with equal low two bits, such as 0, 4, 8 up to
  // 28, and these cancel to zero. The leading 04 is the count.
  EXPECT_EQ(to_hex(check, 5), "04 00 00 00 00");  // 0..31 folded by XOR onto 4 bytes
  ASSERT_EQ(legic_direct_select_user_key(handle, 3), 0u);
  uint8_t count = 0, lengths[8] = {}, ids[249] = {};
  ASSERT_EQ(legic_direct_search_txp(handle, 0, &count, lengths, ids), 0u);
  EXPECT_EQ(legic_direct_authenticate_txp(handle, challenge, 2), 0u);

  uint8_t answer[256] = {};
  const uint8_t raw[] = {0x30, 0x04};
  ASSERT_EQ(legic_direct_mifare(handle, raw, 2, answer), 0u);
  EXPECT_EQ(to_hex(answer, 3), "02 30 04");
  ASSERT_EQ(legic_direct_auth_a(handle, answer), 0u);
  EXPECT_EQ(answer[0], 16);
  EXPECT_EQ(answer[16], 0xAF);
  uint8_t info1 = 0, info2 = 0;
  ASSERT_EQ(legic_direct_get_info(handle, 0, 0, &info1, &info2, answer), 0u);
  // The text is taken by its count byte, without relying on a terminating zero.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(answer + 1), answer[0]), "zemr LEGIC module");
}

INSTANTIATE_TEST_SUITE_P(Links, LegicModuleSimTest, ::testing::Values(4098, 4100));

TEST(LegicModuleTool, SearchAndSegmentCommands) {
  using testing_tool::contains;
  auto r = testing_tool::zemctl("--simulate --protocol 4098 legic-search 0");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "count: 1\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "4C 47 10 20 30")) << r.output;
  r = testing_tool::zemctl("--simulate --protocol 4100 legic-read-segment 1 4 4");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // These bytes belong to the field that the tool simulates; the fixture's segment 1 holds 44 55
  // 66 77 at offset 4.
  EXPECT_TRUE(contains(r.output, "data: 04 05 06 07\n")) << r.output;
  r = testing_tool::zemctl("--simulate --protocol 4098 legic-write-segment 1 0 AABB");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  r = testing_tool::zemctl("--simulate --protocol 4098 legic-select 0 0");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "selected_technology: 0\n")) << r.output;
  // A segment the medium lacks: the module's status, a transponder-level result.
  r = testing_tool::zemctl("--simulate --protocol 4098 legic-read-segment 9 0 4");
  EXPECT_EQ(r.exit_code, 1) << r.output;
}

}  // namespace
}  // namespace zem
