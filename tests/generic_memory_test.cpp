// SPDX-License-Identifier: Apache-2.0
// The byte ranges of c_readbytes and c_writebytes against the virtual reader: range
// errors before any traffic, which blocks each range reads and writes on 13.56 MHz
// (also across the upper area of flagged zemg transponders), 125 kHz and 868 MHz, the
// ISO 15693 frames through the reader module (with their ISO/IEC 13239 CRC written
// out), a block reply shorter than its block, and refusals that are not retried.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "generic/hf_module.hpp"
#include "sim/classic_tags.hpp"
#include "sim/epc.hpp"
#include "sim/generic.hpp"
#include "sim/iso15693.hpp"
#include "sim/legic_module.hpp"
#include "sim/lf.hpp"
#include "tests/generic_fixture.hpp"

namespace zem {
namespace {

using generic_testing::GenericSimTest;
using platform::to_hex;
using sim::from_hex;

using MemoryTest = GenericSimTest;

// The block numbers of the requests with this command, in order.
std::vector<int> blocks_of(const sim::Reader& reader, uint16_t command) {
  std::vector<int> out;
  for (const auto& h : reader.handled()) {
    if (h.request.command == command && !h.request.data.empty()) out.push_back(h.request.data[0]);
  }
  return out;
}

// The Titan blocks read besides block 32, which each identification reads.
std::vector<int> titan_range_reads(const sim::Reader& reader) {
  std::vector<int> out;
  for (int b : blocks_of(reader, 0x13)) {
    if (b != 32) out.push_back(b);
  }
  return out;
}

TEST_F(MemoryTest, RangeErrorsComeBeforeAnyTraffic) {
  const uint8_t uid[8] = {};
  uint8_t out[16] = {};
  const uint8_t data[8] = {};
  struct Range {
    int32_t start;
    int32_t count;
  };
  const Range bad[] = {{0, 0}, {-1, 4}, {0, -5}, {0, 4096}, {INT32_MIN, 1}};
  for (int32_t band : {125, 1356, 868}) {
    use(band, band == 868 ? 4 : 3);
    for (const Range& r : bad) {
      SCOPED_TRACE(std::to_string(band) + " " + std::to_string(r.start) + " " + std::to_string(r.count));
      device.clear_records();
      const uint32_t start = platform.now();
      EXPECT_EQ(c_readbytes(uid, r.start, r.count, out), 17u);
      EXPECT_EQ(c_writebytes(uid, r.start, r.count, data, 0), 17u);
      EXPECT_TRUE(device.writes().empty());
      EXPECT_EQ(platform.now(), start);
    }
  }
  // In emulation mode the range comes first too: before the missing transponder (36)
  // and, with one present, before anything is compared or handed out.
  ASSERT_EQ(c_emul_on(), 0u);
  for (bool present : {false, true}) {
    if (present) {
      ASSERT_EQ(c_tag_appeared(), 0u);
    }
    for (const Range& r : bad) {
      SCOPED_TRACE(std::string(present ? "present " : "absent ") + std::to_string(r.start) + " " +
                   std::to_string(r.count));
      EXPECT_EQ(c_readbytes(uid, r.start, r.count, out), 17u);
      EXPECT_EQ(c_writebytes(uid, r.start, r.count, data, 0), 17u);
    }
  }
}

TEST_F(MemoryTest, Iso15693BlocksOfARange) {
  ASSERT_EQ(c_set_system_mask(0x001), 0u);
  auto& tag = reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_sli, 0x11223344u);
  for (size_t i = 0; i < 16; ++i) tag.memory()[i] = static_cast<uint8_t>(0x40 + i);
  uint8_t id[66] = {};
  ASSERT_EQ(c_identify(id), 0u);
  reader.clear_handled();
  // 3 bytes at 2: both edges (blocks 0 and 1) read, both blocks written.
  const uint8_t three[3] = {0xA1, 0xA2, 0xA3};
  ASSERT_EQ(c_writebytes(id + 1, 2, 3, three, 0), 0u);
  EXPECT_EQ(blocks_of(reader, 0x41), (std::vector<int>{0, 1}));
  EXPECT_EQ(blocks_of(reader, 0x61), (std::vector<int>{0, 1}));
  EXPECT_EQ(to_hex(sim::Bytes(tag.memory().begin(), tag.memory().begin() + 8)), "40 41 A1 A2 A3 45 46 47");
  reader.clear_handled();
  // 4 bytes at 4: only the last-block edge is read; block 1 is written.
  const uint8_t four[4] = {0xB0, 0xB1, 0xB2, 0xB3};
  ASSERT_EQ(c_writebytes(id + 1, 4, 4, four, 0), 0u);
  EXPECT_EQ(blocks_of(reader, 0x41), (std::vector<int>{1}));
  EXPECT_EQ(blocks_of(reader, 0x61), (std::vector<int>{1}));
  reader.clear_handled();
  // 6 bytes at 5: blocks 1 and 2, bytes 1 to 6 of those 8.
  uint8_t out[7] = {};
  ASSERT_EQ(c_readbytes(id + 1, 5, 6, out), 0u);
  EXPECT_EQ(blocks_of(reader, 0x41), (std::vector<int>{1, 2}));
  EXPECT_EQ(to_hex(out, 7), "06 B1 B2 B3 48 49 4A");
}

TEST_F(MemoryTest, BeyondTheMemoryTheReadersStatusIsReturnedAtOnce) {
  ASSERT_EQ(c_set_system_mask(0x001), 0u);
  reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_slix_l, 0x11223344u);  // 32 bytes
  uint8_t id[66] = {};
  ASSERT_EQ(c_identify(id), 0u);
  reader.clear_handled();
  uint8_t out[64] = {};
  // The reader answers 0x11 (17) for block 8: no retry until the deadline.
  EXPECT_EQ(c_readbytes(id + 1, 28, 8, out), 17u);
  EXPECT_EQ(blocks_of(reader, 0x41), (std::vector<int>{7, 8}));
}

TEST_F(MemoryTest, TitanBlocksOfARange) {
  use(125, 3);
  ASSERT_EQ(c_set_system_mask(0x02), 0u);
  auto& tag = reader.field().place<sim::TitanTag>(from_hex("A1 B2 C3 D4"));
  for (size_t i = 0; i < 12; ++i) tag.memory()[i] = static_cast<uint8_t>(0x10 + i);
  uint8_t id[66] = {};
  ASSERT_EQ(c_identify(id), 0u);
  reader.clear_handled();
  uint8_t out[4] = {};
  ASSERT_EQ(c_readbytes(id + 1, 6, 3, out), 0u);
  EXPECT_EQ(to_hex(out, 4), "03 16 17 18");
  EXPECT_EQ(titan_range_reads(reader), (std::vector<int>{1, 2}));
  reader.clear_handled();
  const uint8_t four[4] = {0xC0, 0xC1, 0xC2, 0xC3};
  ASSERT_EQ(c_writebytes(id + 1, 4, 4, four, 0), 0u);
  EXPECT_EQ(titan_range_reads(reader), (std::vector<int>{1}));
  EXPECT_EQ(blocks_of(reader, 0x12), (std::vector<int>{1}));
  EXPECT_EQ(to_hex(sim::Bytes(tag.memory().begin() + 4, tag.memory().begin() + 8)), "C0 C1 C2 C3");
}

// A flagged zemg transponder keeps the blocks from 125 in its upper area, which the
// family's commands reach with the mode plus 64 and the block less 125. On both sides
// of that boundary and across it, each block request carries the mode and block that
// the family's own command for that block carries ("mode block" in hex), and the bytes
// read or written are the ones that command finds there.
struct ZemgBlock {
  uint8_t mode;
  uint8_t block;
};
struct ZemgRange {
  const char* name;
  int32_t start;
  int32_t count;
  std::vector<ZemgBlock> reads;   // c_readbytes: the first access 8, then 24
  std::vector<ZemgBlock> writes;  // c_writebytes: 24 after the edge reads
};

std::string zemg_requests(const sim::Reader& reader, uint16_t command) {
  std::string out;
  for (const auto& h : reader.handled()) {
    if (h.request.command != command || h.request.data.size() < 2) continue;
    out += (out.empty() ? "" : ", ") + to_hex(sim::Bytes(h.request.data.begin(), h.request.data.begin() + 2));
  }
  return out;
}

std::string zemg_requests(const std::vector<ZemgBlock>& blocks) {
  std::string out;
  for (const ZemgBlock& b : blocks) out += (out.empty() ? "" : ", ") + to_hex(sim::Bytes{b.mode, b.block});
  return out;
}

TEST_F(MemoryTest, FlaggedZemgUpperAreaFromBlock125) {
  ASSERT_EQ(c_set_system_mask(0x008), 0u);
  auto& tag = reader.field().place<sim::ZemgTag>(from_hex("5A 47 01 02 03 04 05 06"), from_hex("52 4F"), true);
  for (size_t i = 0; i < tag.memory().size(); ++i) tag.memory()[i] = static_cast<uint8_t>(i * 7 + i / 256);
  uint8_t id[66] = {};
  ASSERT_EQ(c_identify(id), 0u);
  ASSERT_EQ(type(), 248u);
  const ZemgRange ranges[] = {
      {"the last block below", 124 * 16, 16, {{0x08, 0x7C}}, {{0x18, 0x7C}}},
      {"the first block above", 125 * 16, 16, {{0x48, 0x00}}, {{0x58, 0x00}}},
      {"within the second block above", 126 * 16 + 4, 8, {{0x48, 0x01}}, {{0x58, 0x01}}},
      {"across the boundary", 124 * 16 + 8, 16, {{0x08, 0x7C}, {0x58, 0x00}}, {{0x18, 0x7C}, {0x58, 0x00}}},
      {"the last block", 249 * 16, 16, {{0x48, 0x7C}}, {{0x58, 0x7C}}},
  };
  // The bytes of the range as the family's own block reads see them.
  auto family_view = [&](const ZemgRange& r, const std::vector<ZemgBlock>& blocks) {
    sim::Bytes all;
    for (const ZemgBlock& b : blocks) {
      uint8_t s[17] = {};
      EXPECT_EQ(zemg_c_read_block_16(handle, b.block, b.mode, s), 0u);
      all.insert(all.end(), s + 1, s + 17);
    }
    const auto from = all.begin() + r.start % 16;
    return to_hex(sim::Bytes(from, from + r.count));
  };
  for (const ZemgRange& r : ranges) {
    SCOPED_TRACE(r.name);
    reader.clear_handled();
    uint8_t out[33] = {};
    ASSERT_EQ(c_readbytes(id + 1, r.start, r.count, out), 0u);
    EXPECT_EQ(zemg_requests(reader, 0x93), zemg_requests(r.reads));
    EXPECT_EQ(to_hex(out + 1, static_cast<size_t>(r.count)), family_view(r, r.reads));

    sim::Bytes data(static_cast<size_t>(r.count));
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xA0 + r.start % 16 + i);
    reader.clear_handled();
    ASSERT_EQ(c_writebytes(id + 1, r.start, r.count, data.data(), 0), 0u);
    EXPECT_EQ(zemg_requests(reader, 0x92), zemg_requests(r.writes));
    EXPECT_EQ(family_view(r, r.writes), to_hex(data));
  }
}

TEST_F(MemoryTest, LfTransponderWithoutBlocksIs79) {
  use(125, 3);
  reader.field().place<sim::UniqueTag>(from_hex("00 00 00 1F 2E 3D 4C 5B"));
  uint8_t id[66] = {};
  ASSERT_EQ(c_identify(id), 0u);
  uint8_t out[8] = {};
  const uint32_t start = platform.now();
  EXPECT_EQ(c_readbytes(id + 1, 0, 4, out), 79u);
  EXPECT_EQ(c_writebytes(id + 1, 0, 4, out, 0), 79u);
  // Not retried: one identification each.
  EXPECT_LT(platform.now() - start, 1000u);
}

TEST_F(MemoryTest, EpcBytesAreMappedOntoWords) {
  use(868, 4);
  auto& tag = reader.field().place<sim::EpcTag>(from_hex("E2 80 11 60 60 00 02 04 AA BB CC DD"));
  ASSERT_EQ(tag.write_bytes(3, 0, from_hex("50 51 52 53 54 55 56 57")), 0u);
  uint8_t id[66] = {};
  ASSERT_EQ(c_identify(id), 0u);
  reader.clear_handled();
  uint8_t out[8] = {};
  // 2 bytes at 3: the words at byte addresses 2 and 4, bytes 3 and 4 handed out.
  ASSERT_EQ(c_readbytes(id + 1, 3, 2, out), 0u);
  EXPECT_EQ(to_hex(out, 3), "02 53 54");
  const auto& q = reader.handled().back().request.data;
  ASSERT_GE(q.size(), 8u);
  EXPECT_EQ(to_hex(sim::Bytes(q.begin(), q.begin() + 8)), "12 FF 01 03 00 00 01 02");
  // Another page than 0..3 is out of range; 255 bytes from an odd start are 256.
  ASSERT_EQ(c_set_transponder_page(4), 0u);
  EXPECT_EQ(c_readbytes(id + 1, 0, 2, out), 17u);
  ASSERT_EQ(c_set_transponder_page(3), 0u);
  std::vector<uint8_t> big(256);
  const uint32_t start = platform.now();
  EXPECT_EQ(c_readbytes(id + 1, 1, 255, big.data()), 79u);
  EXPECT_LT(platform.now() - start, 1000u);
  // A write of 3 bytes at 1 keeps bytes 0 and 4.
  const uint8_t three[3] = {0xE1, 0xE2, 0xE3};
  ASSERT_EQ(c_writebytes(id + 1, 1, 3, three, 0), 0u);
  EXPECT_EQ(to_hex(sim::Bytes(tag.bank(3).begin(), tag.bank(3).begin() + 6)), "50 E1 E2 E3 54 55");
}

TEST_F(MemoryTest, EpcWritesWithSeveralTranspondersInTheField) {
  use(868, 4);
  auto& first = reader.field().place<sim::EpcTag>(from_hex("E2 80 11 60 60 00 02 04 AA BB CC DD"));
  auto& second = reader.field().place<sim::EpcTag>(from_hex("E2 80 11 60 60 00 02 04 AA BB CC EE"));
  uint8_t id[66] = {};
  ASSERT_EQ(c_identify(id), 0u);  // the first; the second is queued
  const uint8_t data[3] = {0x71, 0x72, 0x73};
  ASSERT_EQ(c_writebytes(id + 1, 1, 3, data, 0), 0u);
  EXPECT_EQ(to_hex(sim::Bytes(first.bank(3).begin(), first.bank(3).begin() + 4)), "00 71 72 73");
  EXPECT_EQ(to_hex(sim::Bytes(second.bank(3).begin(), second.bank(3).begin() + 4)), "00 00 00 00");
  // The queue is untouched: the next identification hands out the second.
  EXPECT_EQ(identify(), "0C E2 80 11 60 60 00 02 04 AA BB CC EE");
  // A transponder that is not in the field at all: 8.
  const uint8_t other[12] = {0xE2, 0x80, 0x11, 0x60, 0x60, 0x00, 0x02, 0x04, 0xAA, 0xBB, 0xCC, 0x01};
  ASSERT_EQ(c_set_timeout(10), 0u);
  uint8_t out[4] = {};
  EXPECT_EQ(c_readbytes(other, 0, 2, out), 8u);
}

// ---------------------------------------------------------------------------
// Through the reader module

class ModuleMemoryTest : public GenericSimTest {
 protected:
  ModuleMemoryTest() {
    sim::install_module_iso15693(reader, &frames);
    use(1356, 4098);
    c_set_system_mask(0x001);
  }
  std::vector<std::string> frame_texts() {
    std::vector<std::string> out;
    for (const auto& f : frames) out.push_back(to_hex(f));
    frames.clear();
    return out;
  }
  std::vector<sim::Bytes> frames;
};

TEST_F(ModuleMemoryTest, Iso15693FramesCarryTheirCrc) {
  auto& tag = reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_sli, 0x11223344u);
  for (size_t i = 0; i < 24; ++i) tag.memory()[i] = static_cast<uint8_t>(0x60 + i);
  uint8_t id[66] = {};
  ASSERT_EQ(c_identify(id), 0u);
  // The identifier as the module hands it over, reversed: its type is 7 (no code of
  // its own), whose writes carry the option flag.
  ASSERT_EQ(type(), 7u);
  uint8_t out[8] = {};
  ASSERT_EQ(c_readbytes(id + 1, 20, 4, out), 0u);
  EXPECT_EQ(to_hex(out, 5), "04 74 75 76 77");
  EXPECT_EQ(frame_texts(), std::vector<std::string>{"03 20 05 36 5D"});
  const uint8_t four[4] = {0x0A, 0x0B, 0x0C, 0x0D};
  ASSERT_EQ(c_writebytes(id + 1, 8, 4, four, 1), 0u);
  EXPECT_EQ(frame_texts(),
            (std::vector<std::string>{"03 20 02 89 29", "43 21 02 0A 0B 0C 0D 96 F3", "03 22 02 39 1A"}));
  EXPECT_TRUE(tag.is_locked(2));
  EXPECT_EQ(to_hex(sim::Bytes(tag.memory().begin() + 8, tag.memory().begin() + 12)), "0A 0B 0C 0D");
}

// A transponder that answers block 1 with 3 of its 4 bytes: the read of blocks 0 and 1
// fails with 63 under both frame protocols and hands out nothing, not even block 0.
TEST_F(ModuleMemoryTest, ABlockReplyShorterThanTheBlockGives63AndNoData) {
  auto& tag = reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_sli, 0x11223344u);
  for (size_t i = 0; i < 8; ++i) tag.memory()[i] = static_cast<uint8_t>(0x60 + i);
  auto& envelope = reader.state<sim::LegicModuleState>().envelope;
  envelope = [full = envelope](uint8_t command, const sim::Bytes& request) {
    sim::Bytes answer = full(command, request);
    // 03 20 01: read single block 1; the answer is flags, 4 bytes and the CRC.
    if (request.size() < 3 || request[1] != 0x20 || request[2] != 0x01 || answer.size() != 7) return answer;
    sim::Bytes cut(answer.begin(), answer.begin() + 4);
    const uint16_t crc = sim::iso15693_crc(cut.data(), cut.size());
    cut.push_back(static_cast<uint8_t>(crc & 0xFF));
    cut.push_back(static_cast<uint8_t>(crc >> 8));
    return cut;
  };
  for (int32_t protocol : {4098, 4100}) {
    SCOPED_TRACE(protocol);
    use(1356, protocol);
    default_driver().state<hf_module::ModuleQueue>() = {};
    uint8_t id[66] = {};
    ASSERT_EQ(c_identify(id), 0u);
    ASSERT_EQ(c_set_timeout(10), 0u);
    uint8_t out[16];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(c_readbytes(id + 1, 0, 8, out), 63u);
    EXPECT_EQ(to_hex(out, sizeof out), to_hex(std::vector<uint8_t>(sizeof out, 0xEE)));
    // Block 0 alone comes whole.
    ASSERT_EQ(c_readbytes(id + 1, 0, 4, out), 0u);
    EXPECT_EQ(to_hex(out, 5), "04 60 61 62 63");
  }
}

TEST_F(ModuleMemoryTest, ModuleSearchFindingTwoIsNoSingleTransponder) {
  reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_sli, 0x11223344u);
  uint8_t id[66] = {};
  ASSERT_EQ(c_identify(id), 0u);
  reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_sli, 0x55667788u);
  ASSERT_EQ(c_set_timeout(10), 0u);
  uint8_t out[8] = {};
  // The caller's transponder is identified again, but the search before the access
  // finds two: no single transponder to select.
  EXPECT_EQ(c_readbytes(id + 1, 0, 4, out), 36u);
  reader.field().clear();
  reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_sli, 0x11223344u);
  reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_sli, 0x55667788u);
  uint8_t list[249] = {};
  default_driver().state<hf_module::ModuleQueue>() = {};
  // With the identify-all flag a read trusts the caller and searches nothing; a write
  // still searches, and two answer: 36.
  default_driver().settings.identify_all = true;
  EXPECT_EQ(c_readbytes(id + 1, 0, 4, out), 0u);
  EXPECT_EQ(c_writebytes(id + 1, 0, 4, out + 1, 0), 36u);
  (void)list;
}

TEST_F(ModuleMemoryTest, LegicUidAndSegmentThroughTheModule) {
  auto& medium = reader.field().place<sim::LegicTag>(from_hex("4C 47 10 20 30"));
  sim::Bytes segment(32);
  for (size_t i = 0; i < segment.size(); ++i) segment[i] = static_cast<uint8_t>(0x80 + i);
  medium.segments[2] = segment;
  ASSERT_EQ(c_set_system_mask(0x040), 0u);
  uint8_t kind = 0;
  uint8_t uid[33] = {};
  ASSERT_EQ(legic_c_read_uid(handle, &kind, uid), 0u);
  // The whole identifier as the module hands it over, last byte first.
  EXPECT_EQ(to_hex(uid, 6), "05 30 20 10 47 4C");
  EXPECT_EQ(kind, 255u);
  EXPECT_EQ(type(), 244u);
  EXPECT_EQ(c_get_system_mask(), 0x040u);  // the segment bit only for the call
  // The segment of the transponder page, by byte address.
  ASSERT_EQ(c_set_system_mask(0x40000040), 0u);
  ASSERT_EQ(c_set_transponder_page(2), 0u);
  uint8_t id[66] = {};
  ASSERT_EQ(c_identify(id), 0u);
  uint8_t out[11] = {};
  ASSERT_EQ(c_readbytes(id + 1, 4, 10, out), 0u);
  EXPECT_EQ(to_hex(out, 11), "0A 84 85 86 87 88 89 8A 8B 8C 8D");
  const uint8_t data[3] = {0x01, 0x02, 0x03};
  ASSERT_EQ(c_writebytes(id + 1, 30, 2, data, 0), 0u);
  EXPECT_EQ(medium.segments[2][30], 0x01);
  EXPECT_EQ(medium.segments[2][31], 0x02);
  // Nobody in the field: the identification's code, and the mask is restored.
  reader.field().clear();
  ASSERT_EQ(c_set_system_mask(0x040), 0u);
  default_driver().state<hf_module::ModuleQueue>() = {};
  EXPECT_NE(legic_c_read_uid(handle, &kind, uid), 0u);
  EXPECT_EQ(c_get_system_mask(), 0x040u);
}

TEST_F(ModuleMemoryTest, ProtocolType4099HasNoBlockAccess) {
  use(1356, 4099);
  default_driver().settings.identify_all = true;
  uint8_t uid[8] = {}, out[8] = {};
  EXPECT_EQ(c_readbytes(uid, 0, 4, out), 79u);
  EXPECT_EQ(c_writebytes(uid, 0, 4, out, 0), 79u);
  EXPECT_TRUE(device.writes().empty());
}

}  // namespace
}  // namespace zem
