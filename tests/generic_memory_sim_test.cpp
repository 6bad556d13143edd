// SPDX-License-Identifier: Apache-2.0
// c_identify, then c_writebytes and c_readbytes of a range against the virtual reader:
// on every family with memory the bytes written come back, the partial blocks at both
// ends keep their other bytes, and a transponder other than the one identified is
// refused with 8.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/classic_tags.hpp"
#include "sim/epc.hpp"
#include "sim/iso14443a.hpp"
#include "sim/iso15693.hpp"
#include "sim/lf.hpp"
#include "sim/zemk.hpp"
#include "sim/zeml_tarn.hpp"
#include "tests/generic_fixture.hpp"

namespace zem {
namespace {

using generic_testing::GenericSimTest;
using sim::from_hex;

using MemorySimTest = GenericSimTest;

// One family with memory and the byte range tried on it. Many of the ranges begin and end inside a
// block, so that the partial blocks at both ends are exercised.
struct RoundTrip {
  const char* name;
  int32_t interface_type;
  int32_t protocol;
  // Limits the identification to this family; the test sets it anew for each case.
  uint32_t mask;
  std::function<sim::Transponder&(sim::Reader&)> place;
  // Checked before any access, so a wrongly classified tag fails here and not later with a
  // confusing memory error.
  uint32_t type;
  // Byte offset into the memory, not a block number. With 4-byte blocks, the I-CODE SLI range of
  // 50 bytes from 5 covers bytes 5 to 54, from inside block 1 to inside block 13.
  int32_t start;
  int32_t count;
};

// Every ISO 15693 case uses the same serial, so the cases differ in the chip alone.
sim::Transponder& iso(sim::Reader& r, sim::Iso15693Chip chip) {
  return r.field().place<sim::Iso15693Tag>(chip, 0x11223344u);
}

const RoundTrip kRoundTrips[] = {
    {"icode sli", 1356, 3, 0x001, [](sim::Reader& r) -> sim::Transponder& { return iso(r, sim::Iso15693Chip::icode_sli); },
     4, 5, 50},
    {"tag-it", 1356, 3, 0x001,
     [](sim::Reader& r) -> sim::Transponder& { return iso(r, sim::Iso15693Chip::tagit_hfi_plus); }, 7, 1, 200},
    {"mb89r118", 1356, 3, 0x001,
     [](sim::Reader& r) -> sim::Transponder& { return iso(r, sim::Iso15693Chip::fujitsu_mb89r118); }, 8, 13, 1000},
    {"em4135", 1356, 3, 0x001, [](sim::Reader& r) -> sim::Transponder& { return iso(r, sim::Iso15693Chip::em4135); },
     22, 3, 100},
    {"my-d", 1356, 3, 0x001,
     [](sim::Reader& r) -> sim::Transponder& { return iso(r, sim::Iso15693Chip::myd_srf55v02p); }, 245, 2, 30},
    {"zemk", 1356, 3, 0x800,
     [](sim::Reader& r) -> sim::Transponder& { return r.field().place<sim::ZemkTag>(from_hex("E0 16 5A 4B 00 11 22 33")); },
     250, 20, 100},
    {"zeml", 1356, 3, 0x002, [](sim::Reader& r) -> sim::Transponder& { return r.field().place<sim::ZemlTag>(); }, 246,
     60, 200},
    {"zemd", 1356, 3, 0x004,
     [](sim::Reader& r) -> sim::Transponder& { return r.field().place<sim::ZemdTag>(from_hex("5A 45 4D 44 00 00 00 01")); },
     240, 7, 40},
    {"zemg", 1356, 3, 0x008,
     [](sim::Reader& r) -> sim::Transponder& {
       return r.field().place<sim::ZemgTag>(from_hex("5A 47 01 02 03 04 05 06"), from_hex("52 4F"));
     },
     243, 40, 33},
    // The flagged kind keeps blocks from 125 in its upper area.
    {"zemg flagged, both areas", 1356, 3, 0x008,
     [](sim::Reader& r) -> sim::Transponder& {
       // With 16-byte blocks the range starts at 124 * 16 + 3 = 1987 and ends at 2026. Block 125
       // starts at 2000, so 13 bytes fall in the lower area and 27 in the upper one.
       return r.field().place<sim::ZemgTag>(from_hex("5A 47 01 02 03 04 05 06"), from_hex("52 4F"), true);
     },
     248, 124 * 16 + 3, 40},
    {"icu", 1356, 3, 0x020,
     [](sim::Reader& r) -> sim::Transponder& { return r.field().place<sim::IcuTag>(from_hex("49 43 55 00 04")); }, 65, 2,
     7},
    {"picotag", 1356, 3, 0x200,
     [](sim::Reader& r) -> sim::Transponder& { return r.field().place<sim::PicoTagTag>(from_hex("50 49 43 4F 00 00 00 01")); },
     18, 4, 60},
    {"picotag flagged", 1356, 3, 0x200,
     [](sim::Reader& r) -> sim::Transponder& {
       return r.field().place<sim::PicoTagTag>(from_hex("50 49 43 4F 00 00 00 02"), true);
     },
     249, 9, 20},
    {"icode1", 1356, 3, 0x080,
     [](sim::Reader& r) -> sim::Transponder& { return r.field().place<sim::Icode1Tag>(from_hex("49 43 31 00 00 00 00 03")); },
     241, 1, 30},
    {"ntag216", 1356, 3, 0x100,
     [](sim::Reader& r) -> sim::Transponder& {
       return r.field().place<sim::Iso14443aTag>(sim::Iso14443aKind::ntag216, from_hex("04 6A 2B 11 93 5C 80"));
     },
     247, 6, 70},
    {"titan", 125, 3, 0x02,
     [](sim::Reader& r) -> sim::Transponder& { return r.field().place<sim::TitanTag>(from_hex("A1 B2 C3 D4")); }, 226, 1,
     10},
    {"epc user bank", 868, 4, 0x01,
     [](sim::Reader& r) -> sim::Transponder& {
       return r.field().place<sim::EpcTag>(from_hex("E2 80 11 60 60 00 02 04 AA BB CC DD"));
     },
     131, 3, 9},
};

// Steps of 7 modulo 256 repeat only after 256 bytes, so swapped or shifted blocks show up in the
// comparison. pattern(3, 5) gives 5, 12, 19.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + 7 * i);
  return v;
}

TEST_F(MemorySimTest, WrittenBytesReadBackOnEveryFamily) {
  for (const RoundTrip& c : kRoundTrips) {
    SCOPED_TRACE(c.name);
    // The tag of the previous case must go first, because several cases share a mask bit and the
    // old one could answer instead.
    reader.field().clear();
    use(c.interface_type, c.protocol);
    ASSERT_EQ(c_set_system_mask(c.mask), 0u);
    c.place(reader);
    uint8_t id[66] = {};
    ASSERT_EQ(c_identify(id), 0u);
    ASSERT_EQ(type(), c.type);
    // The bytes just outside the range, before and after.
    std::vector<uint8_t> around(c.count + 2 + 1);
    const int32_t outer = c.start > 0 ? c.start - 1 : 0;
    // One byte more on each side, or only behind when the range starts at 0. For start 5 and count
    // 50 this reads 52 bytes from 4.
    const int32_t outer_count = c.count + (c.start > 0 ? 2 : 1);
    // Read before the write, as the reference for the neighbouring bytes. Byte 0 of the buffer is
    // the length, so the data starts at index 1.
    ASSERT_EQ(c_readbytes(id + 1, outer, outer_count, around.data()), 0u);
    const std::vector<uint8_t> data = pattern(static_cast<size_t>(c.count), static_cast<uint8_t>(c.start));
    ASSERT_EQ(c_writebytes(id + 1, c.start, c.count, data.data(), 0), 0u);
    std::vector<uint8_t> back(static_cast<size_t>(c.count) + 1);
    ASSERT_EQ(c_readbytes(id + 1, c.start, c.count, back.data()), 0u);
    // The length byte holds only the low 8 bits of the count: the 1000 bytes of the mb89r118 case
    // give 0xE8.
    EXPECT_EQ(back[0], static_cast<uint8_t>(c.count));
    EXPECT_EQ(std::vector<uint8_t>(back.begin() + 1, back.end()), data);
    std::vector<uint8_t> after(around.size());
    ASSERT_EQ(c_readbytes(id + 1, outer, outer_count, after.data()), 0u);
    if (c.start > 0) {
      EXPECT_EQ(after[1], around[1]) << "the byte before the range";
    }
    // Because of the length byte in front, index outer_count is the last byte read, the one just
    // behind the range.
    EXPECT_EQ(after[outer_count], around[outer_count]) << "the byte after the range";
  }
}

// The longest range, 4095 bytes, from inside a 64-byte block (65 blocks in all): every
// byte is read and written, the bytes either side stay, and the output holds the
// count's low 8 bits and the bytes, nothing after them.
TEST_F(MemorySimTest, TheLongestRangeIsReadAndWritten) {
  ASSERT_EQ(c_set_system_mask(0x002), 0u);
  auto& tag = reader.field().place<sim::ZemlTag>();
  for (size_t i = 0; i < tag.eeprom.size(); ++i) tag.eeprom[i] = static_cast<uint8_t>(i ^ (i >> 8));
  const sim::Bytes before = tag.eeprom;
  uint8_t id[66] = {};
  ASSERT_EQ(c_identify(id), 0u);
  ASSERT_EQ(type(), 246u);
  constexpr int32_t kStart = 63;
  constexpr int32_t kCount = 4095;
  std::vector<uint8_t> out(kCount + 2, 0xEE);
  ASSERT_EQ(c_readbytes(id + 1, kStart, kCount, out.data()), 0u);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(sim::Bytes(out.begin() + 1, out.end() - 1),
            sim::Bytes(before.begin() + kStart, before.begin() + kStart + kCount));
  EXPECT_EQ(out.back(), 0xEE);
  const std::vector<uint8_t> data = pattern(kCount, 0x31);
  ASSERT_EQ(c_writebytes(id + 1, kStart, kCount, data.data(), 0), 0u);
  EXPECT_EQ(sim::Bytes(tag.eeprom.begin() + kStart, tag.eeprom.begin() + kStart + kCount), data);
  EXPECT_EQ(tag.eeprom[kStart - 1], before[kStart - 1]);
  EXPECT_EQ(tag.eeprom[kStart + kCount], before[kStart + kCount]);
}

TEST_F(MemorySimTest, AnotherTransponderInTheFieldIsRefusedWith8) {
  ASSERT_EQ(c_set_system_mask(0x001), 0u);
  reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_sli, 0x01010101u);
  uint8_t id[66] = {};
  ASSERT_EQ(c_identify(id), 0u);
  // Swaps the identified tag for another of the same chip, so nothing but the UID can tell them
  // apart.
  reader.field().clear();
  reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_sli, 0x02020202u);
  // Keeps the retrying short, as the expected transponder never comes back.
  ASSERT_EQ(c_set_timeout(100), 0u);
  uint8_t out[9] = {};
  const uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_EQ(c_readbytes(id + 1, 0, 4, out), 8u);
  // The write must be refused as well, or the data would end up on the wrong transponder.
  EXPECT_EQ(c_writebytes(id + 1, 0, 4, data, 0), 8u);
}

TEST_F(MemorySimTest, WithTheIdentifyAllFlagBlocksAreAddressedByTheCallersUid) {
  ASSERT_EQ(c_set_system_mask(0x001), 0u);
  auto& first = reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_sli, 0x01010101u);
  auto& second = reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_sli, 0x02020202u);
  uint8_t list[249] = {};
  ASSERT_EQ(c_identify_all(list, 0, 0), 0u);
  ASSERT_EQ(list[0], 2u);
  reader.clear_handled();
  // The second transponder, by its UID: no identification, the addressed commands.
  const uint8_t data[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  ASSERT_EQ(c_writebytes(list + 9, 2, 6, data, 0), 0u);
  uint8_t out[7] = {};
  ASSERT_EQ(c_readbytes(list + 9, 2, 6, out), 0u);
  EXPECT_EQ(std::vector<uint8_t>(out + 1, out + 7), std::vector<uint8_t>(data, data + 6));
  for (const auto& h : reader.handled()) {
    EXPECT_TRUE(h.request.command == 0x43 || h.request.command == 0x65) << h.request.command;
  }
  EXPECT_EQ(second.memory()[2], 0xA0);
  EXPECT_EQ(first.memory()[2], 0x0D);  // still the capability container's size byte
}

TEST_F(MemorySimTest, TheLockFlagLocksIso15693BlocksButNotZemdBlocks) {
  ASSERT_EQ(c_set_system_mask(0x001), 0u);
  auto& tag = reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::tagit_hfi_plus, 0x01010101u);
  uint8_t id[66] = {};
  ASSERT_EQ(c_identify(id), 0u);
  const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  // Six bytes from 6 touch blocks 1 and 2. Block 1 is locked whole although only its bytes 6 and 7
  // were written; the neighbours 0 and 3 must stay open.
  ASSERT_EQ(c_writebytes(id + 1, 6, 6, data, 1), 0u);
  EXPECT_FALSE(tag.is_locked(0));
  EXPECT_TRUE(tag.is_locked(1));
  EXPECT_TRUE(tag.is_locked(2));
  EXPECT_FALSE(tag.is_locked(3));

  // zemd transponders are not locked: the blocks stay writable.
  reader.field().clear();
  ASSERT_EQ(c_set_system_mask(0x004), 0u);
  auto& zemd = reader.field().place<sim::ZemdTag>(from_hex("5A 45 4D 44 00 00 00 01"));
  ASSERT_EQ(c_identify(id), 0u);
  ASSERT_EQ(c_writebytes(id + 1, 0, 6, data, 1), 0u);
  EXPECT_FALSE(zemd.is_locked(0));
  reader.clear_handled();
  // The same write again, still with the lock flag: it succeeds only because the first one locked
  // nothing.
  ASSERT_EQ(c_writebytes(id + 1, 0, 6, data, 1), 0u);
  // Command 0x62 must not go out at all, even though the caller asked for a lock.
  for (const auto& h : reader.handled()) EXPECT_NE(h.request.command, 0x62);
}

}  // namespace
}  // namespace zem
