// SPDX-License-Identifier: Apache-2.0
// Identification on every band against the virtual reader: the 13.56 MHz probe chain
// with each family alone and several families in the field, the 125 kHz probes, the
// UHF queue of further EPCs, the inventories, emulation, the retry rule on the virtual
// clock, reader identification and temperature.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sim/classic_tags.hpp"
#include "sim/epc.hpp"
#include "sim/epc_custom.hpp"
#include "sim/generic.hpp"
#include "sim/iso14443a.hpp"
#include "sim/iso15693.hpp"
#include "sim/legic_module.hpp"
#include "sim/legic_reads.hpp"
#include "sim/lf.hpp"
#include "sim/zemk.hpp"
#include "sim/zeml_tarn.hpp"
#include "tests/generic_fixture.hpp"

namespace zem {
namespace {

using generic_testing::GenericSimTest;
using platform::to_hex;
using sim::from_hex;

using IdentifyTest = GenericSimTest;

// ---------------------------------------------------------------------------
// The probe chain, one family at a time: only its mask bit is set.

struct ChainCase {
  const char* name;
  // Handed to c_set_system_mask before the call. Each row sets a single bit, so a row passes
  // through its own probe and not through an earlier family's.
  uint32_t mask;
  // Puts the transponder into a field that the test has just cleared. The reader is passed in
  // because the table is built before any fixture exists.
  std::function<void(sim::Reader&)> place;
  // The expected output as hex, length byte first: "05 49 43 55 00 04" is five identifier bytes
  // after their count.
  const char* identifier;
  // The type expected in the driver's settings after the call, read back through type().
  uint32_t type;
};

// Some families have two rows under one mask bit, where the variant changes the stored type or the
// identifier length. For ISO 15693 the serial comes out low byte first: 0x01020304 becomes 04 03
// 02 01, and E0 ends the identifier.
const ChainCase kChainCases[] = {
    {"iso15693", 0x001,
     [](sim::Reader& r) { r.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_sli, 0x01020304u); },
     "08 04 03 02 01 00 01 04 E0", 4},
    {"zemk", 0x800, [](sim::Reader& r) { r.field().place<sim::ZemkTag>(from_hex("E0 16 5A 4B 00 11 22 33")); },
     "08 E0 16 5A 4B 00 11 22 33", 250},
    {"zeml", 0x002, [](sim::Reader& r) { r.field().place<sim::ZemlTag>(); },
     "08 4C 30 00 00 12 34 56 78", 246},
    {"zemd read-only", 0x010,
     [](sim::Reader& r) {
       // The same simulated class as the "zemd code" row, but this kind answers under bit 0x010
       // instead of 0x004 and is stored as 242 instead of 240.
       r.field().place<sim::ZemdTag>(from_hex("5A 52 4F 00 00 00 00 09"), sim::ZemdTag::Kind::read_only);
     },
     "08 5A 52 4F 00 00 00 00 09", 242},
    // zemg: the identification works with the first 6 UID bytes.
    {"zemg", 0x008,
     [](sim::Reader& r) { r.field().place<sim::ZemgTag>(from_hex("5A 47 01 02 03 04 05 06"), from_hex("52 4F")); },
     "08 5A 47 01 02 03 04 00 00", 243},
    {"zemg flagged", 0x008,
     [](sim::Reader& r) {
       // The added flag leaves the identifier as in the row above and changes the type from 243 to
       // 248. The length byte stays 8 although the last two bytes are zeros in place of the UID's
       // 05 06.
       r.field().place<sim::ZemgTag>(from_hex("5A 47 01 02 03 04 05 06"), from_hex("52 4F"), true);
     },
     "08 5A 47 01 02 03 04 00 00", 248},
    {"icu", 0x020, [](sim::Reader& r) { r.field().place<sim::IcuTag>(from_hex("49 43 55 00 04")); },
     "05 49 43 55 00 04", 65},
    {"picotag", 0x200, [](sim::Reader& r) { r.field().place<sim::PicoTagTag>(from_hex("50 49 43 4F 00 00 00 01")); },
     "08 50 49 43 4F 00 00 00 01", 18},
    {"picotag flagged", 0x200,
     [](sim::Reader& r) { r.field().place<sim::PicoTagTag>(from_hex("50 49 43 4F 00 00 00 02"), true); },
     "08 50 49 43 4F 00 00 00 02", 249},
    {"icode1", 0x080, [](sim::Reader& r) { r.field().place<sim::Icode1Tag>(from_hex("49 43 31 00 00 00 00 03")); },
     "08 49 43 31 00 00 00 00 03", 241},
    {"zemd code", 0x004, [](sim::Reader& r) { r.field().place<sim::ZemdTag>(from_hex("5A 45 4D 44 00 00 00 01")); },
     "08 5A 45 4D 44 00 00 00 01", 240},
    {"legic", 0x040, [](sim::Reader& r) { r.field().place<sim::LegicMemoryTag>(from_hex("4C 47 00 01")); },
     "04 4C 47 00 01", 244},
    {"mifare ultralight", 0x100,
     [](sim::Reader& r) {
       // Ultralight and the NTAG216 below both store 247: type() gives the family's type, and the
       // ISO 14443A sub-type is kept apart from it.
       r.field().place<sim::Iso14443aTag>(sim::Iso14443aKind::ultralight, from_hex("04 6A 2B 11 93 5C 80"));
     },
     "07 04 6A 2B 11 93 5C 80", 247},
    // A 10-byte UID reaches the caller whole: nothing after the length byte is cleared.
    {"iso14443a 10-byte uid", 0x100,
     [](sim::Reader& r) {
       r.field().place<sim::Iso14443aTag>(sim::Iso14443aKind::ntag216,
                                          from_hex("04 11 22 33 44 55 66 77 88 99"));
     },
     "0A 04 11 22 33 44 55 66 77 88 99", 247},
};

// Runs the table on one fixture. The driver's mask and the field carry over from row to row, so
// both are set again for each case.
TEST_F(IdentifyTest, EachFamilyAloneUnderItsMaskBit) {
  for (const ChainCase& c : kChainCases) {
    // Adds the row's name to any failure message, since the assertions in the loop share the same
    // source lines for all rows.
    SCOPED_TRACE(c.name);
    // Rows such as the two zemg ones share a mask bit. A transponder left over from the previous
    // row could answer in place of the new one.
    reader.field().clear();
    c.place(reader);
    ASSERT_EQ(c_set_system_mask(c.mask), 0u);
    uint8_t id[66];
    // The marker makes a write past the identifier visible. With a 10-byte UID the call fills
    // id[0] to id[10], and id[11] must still hold 0xEE.
    std::memset(id, 0xEE, sizeof id);
    ASSERT_EQ(c_identify(id), 0u);
    EXPECT_EQ(to_hex(id, id[0] + 1u), c.identifier);
    // Nothing beyond the identifier is written.
    EXPECT_EQ(id[id[0] + 1u], 0xEE);
    EXPECT_EQ(type(), c.type);
  }
}

// Shows that the probe order decides the winner, not the order of placement, by masking out the
// current winner step by step while the field stays the same.
TEST_F(IdentifyTest, TheFirstFamilyInTheChainOrderWins) {
  // Placed in the reverse of the chain order: I-CODE1 (step 8) before zeml (step 3)
  // before ISO 15693 (step 1).
  reader.field().place<sim::Icode1Tag>(from_hex("49 43 31 00 00 00 00 03"));
  reader.field().place<sim::ZemlTag>();
  reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::tagit_hfi_plus, 0x0A0B0C0Du);
  EXPECT_EQ(identify(), "08 0D 0C 0B 0A 00 00 07 E0");
  EXPECT_EQ(type(), 7u);
  // Without the ISO 15693 bit the zeml transponder answers, without zeml the I-CODE1.
  ASSERT_EQ(c_set_system_mask(0xFFFE), 0u);
  // 0xFFFE clears bit 0x001 alone, so the ISO 15693 probe is skipped though its transponder is
  // still in the field.
  EXPECT_EQ(identify(), "08 4C 30 00 00 12 34 56 78");
  EXPECT_EQ(type(), 246u);
  // 0xFFFC clears 0x001 and 0x002, which leaves I-CODE1 (bit 0x080) as the first of the three that
  // can be found.
  ASSERT_EQ(c_set_system_mask(0xFFFC), 0u);
  EXPECT_EQ(identify(), "08 49 43 31 00 00 00 00 03");
  EXPECT_EQ(type(), 241u);
}

// Pins the exact request sequence of a full pass through an empty field. A change to the chain
// order, or a probe added or dropped, shows up here.
TEST_F(IdentifyTest, EveryProbeRunsInOrderWhenNobodyAnswers) {
  // With 1 ms the retry rule ends after the first pass. A longer timeout would repeat the sequence
  // and break the comparison of the command list.
  ASSERT_EQ(c_set_timeout(1), 0u);
  uint32_t result = 0;
  identify(&result);
  // The last probe's status: the reader's "no transponder" of the ISO 14443A command.
  EXPECT_GT(result, 0u);
  // The upper bound keeps out 63, the code that the 125 kHz test below expects when no mask bit
  // selects a family, and 255, the code of an empty mask on this band.
  EXPECT_LT(result, 63u);
  // One round (the timeout passed during it), in the chain's fixed order.
  EXPECT_EQ(commands(), (std::vector<uint16_t>{0x20, 0xCB, 0xA1, 0x8C, 0xB1, 0x31, 0xB1, 0x40, 0x88, 0x71,
                                               0xC8}));
}

TEST_F(IdentifyTest, AMaskWithoutAnyFamilyGives255) {
  ASSERT_EQ(c_set_system_mask(0x1000), 0u);
  ASSERT_EQ(c_set_timeout(50), 0u);
  uint32_t result = 0;
  identify(&result);
  EXPECT_EQ(result, 255u);
  // With no family selected, the result comes from the driver itself: no request reached the
  // reader.
  EXPECT_TRUE(reader.handled().empty());
}

// ---------------------------------------------------------------------------
// 125 kHz

TEST_F(IdentifyTest, LfFamiliesByMaskBitInTheirOrder) {
  use(125, 3);
  // Placed in the reverse of the probe order again: the transponder placed last is the first one
  // found.
  reader.field().place<sim::PskTag>(2, from_hex("50 53 4B 32 00 00 00 02"));
  reader.field().place<sim::FdxbTag>(from_hex("A5 3C 9E 01 00 F0 38 01"));
  reader.field().place<sim::UniqueTag>(from_hex("00 00 00 1F 2E 3D 4C 5B"));
  EXPECT_EQ(identify(), "08 00 00 00 1F 2E 3D 4C 5B");
  EXPECT_EQ(type(), 224u);
  // Mask bits are read per band. 0x10 selects the FDX-B transponder here, while at 13.56 MHz it
  // selects the read-only zemd.
  ASSERT_EQ(c_set_system_mask(0x10), 0u);
  EXPECT_EQ(identify(), "08 A5 3C 9E 01 00 F0 38 01");
  EXPECT_EQ(type(), 225u);
  ASSERT_EQ(c_set_system_mask(0x04), 0u);
  // Empties the reader's list of handled requests, so that the comparison below covers the PSK
  // identification alone.
  commands();
  EXPECT_EQ(identify(), "08 50 53 4B 32 00 00 00 02");
  EXPECT_EQ(type(), 229u);
  // The first PSK variant is asked before the second.
  EXPECT_EQ(commands(), (std::vector<uint16_t>{0x10, 0x11}));
  // Titan: block 32 and four zero bytes.
  reader.field().place<sim::TitanTag>(from_hex("A1 B2 C3 D4"));
  ASSERT_EQ(c_set_system_mask(0x02), 0u);
  EXPECT_EQ(identify(), "08 A1 B2 C3 D4 00 00 00 00");
  EXPECT_EQ(type(), 226u);
  // None of the four bits: 63.
  ASSERT_EQ(c_set_system_mask(0x08), 0u);
  // No selected family can end the retrying with a success, so a short timeout limits it.
  ASSERT_EQ(c_set_timeout(10), 0u);
  uint32_t result = 0;
  identify(&result);
  EXPECT_EQ(result, 63u);
}

// ---------------------------------------------------------------------------
// 868 MHz: one inventory, the other EPCs queued

std::string epc_of(int i) {
  // Gives a 12-byte EPC that differs in its last byte: epc_of(10) ends in 0A. Keep i within 0 to
  // 255, because a larger value prints more than two digits and no longer forms one byte. The text
  // has 35 characters and fits the buffer.
  char text[64];
  std::snprintf(text, sizeof text, "30 08 33 B2 DD D9 01 40 00 00 00 %02X", i);
  return text;
}

// The first call takes one inventory, returns its first EPC and queues the rest. Later calls drain
// the queue before the reader is asked again.
TEST_F(IdentifyTest, UhfQueueHandsOutTheOtherEpcsWithoutTraffic) {
  use(868, 4);
  // Each reply costs 5 ms of virtual time. With the 1 ms timeout set further down, a single empty
  // inventory already exceeds the limit, which is why exactly one request is counted there.
  reader.settings().turnaround_ms = 5;
  commands();
  for (int i = 1; i <= 3; ++i) reader.field().place<sim::EpcTag>(from_hex(epc_of(i)));
  EXPECT_EQ(identify(), "0C " + epc_of(1));
  EXPECT_EQ(type(), 131u);
  EXPECT_EQ(commands().size(), 1u);
  // With the field empty, EPCs 2 and 3 can come from nowhere but the queue.
  reader.field().clear();  // whatever the field holds by now
  EXPECT_EQ(identify(), "0C " + epc_of(2));
  EXPECT_EQ(identify(), "0C " + epc_of(3));
  EXPECT_TRUE(commands().empty());
  // The queue is empty: a new inventory, which finds nobody.
  ASSERT_EQ(c_set_timeout(1), 0u);
  uint32_t result = 0;
  identify(&result);
  EXPECT_EQ(result, 36u);
  EXPECT_EQ(commands().size(), 1u);
}

// Of twelve transponders the first is returned directly and eight are queued, so nine calls are
// served by one inventory.
TEST_F(IdentifyTest, UhfQueueKeepsEightOfTheOthers) {
  use(868, 4);
  for (int i = 1; i <= 12; ++i) reader.field().place<sim::EpcTag>(from_hex(epc_of(i)));
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(identify(), "0C " + epc_of(i)) << i;
  EXPECT_EQ(commands().size(), 1u);
  // Transponders 10 to 12 are never handed out: the next call takes a new inventory.
  EXPECT_EQ(identify(), "0C " + epc_of(1));
  EXPECT_EQ(commands().size(), 1u);
}

TEST_F(IdentifyTest, UhfInventoryOfEveryTransponder) {
  use(868, 4);
  for (int i = 1; i <= 2; ++i) reader.field().place<sim::EpcTag>(from_hex(epc_of(i)));
  uint8_t count = 0;
  uint8_t ids[1472] = {};
  uint8_t types[32] = {};
  ASSERT_EQ(c_identify_all2(&count, ids, types, 0, 0), 0u);
  EXPECT_EQ(count, 2u);
  // Entries are packed back to back, each with its length byte: 2 x (1 + 12) = 26 bytes.
  EXPECT_EQ(to_hex(ids, 26), "0C " + epc_of(1) + " 0C " + epc_of(2));
  EXPECT_EQ(types[0], 131u);
  EXPECT_EQ(types[1], 131u);
  // One transponder also sets the current type.
  reader.field().clear();
  reader.field().place<sim::EpcTag>(from_hex(epc_of(5)));
  ASSERT_EQ(c_set_transponder_page(3), 0u);
  // Plants a type that no UHF transponder reports, so that the 131 read below must have been
  // stored by this call and not left over from an earlier one.
  default_driver().settings.transponder_type = 1;
  ASSERT_EQ(c_identify_all2(&count, ids, types, 0, 0), 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(type(), 131u);
}

TEST_F(IdentifyTest, UhfBytesOfAnEpcThatNobodyHasGive36WithTheIdentifyAllFlag) {
  use(868, 4);
  reader.field().place<sim::EpcTag>(from_hex(epc_of(1)));
  uint8_t count = 0;
  uint8_t ids[1472] = {};
  uint8_t types[32] = {};
  ASSERT_EQ(c_identify_all2(&count, ids, types, 0, 0), 0u);
  ASSERT_EQ(c_set_timeout(20), 0u);
  const std::vector<uint8_t> other = from_hex(epc_of(9));
  uint8_t out[8] = {};
  // The EPC is passed without a length byte. It is well formed but belongs to no transponder in
  // the field, and reading and writing report it with the same code.
  EXPECT_EQ(c_readbytes(other.data(), 0, 4, out), 36u);
  EXPECT_EQ(c_writebytes(other.data(), 0, 4, out, 0), 36u);
  // Its own EPC is found and read.
  EXPECT_EQ(c_readbytes(ids + 1, 0, 4, out), 0u);
}

// ---------------------------------------------------------------------------
// 13.56 MHz inventories

TEST_F(IdentifyTest, Iso15693InventoryExports) {
  reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::tagit_hfi_plus, 0x01020304u);
  reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::myd_srf55v02p, 0x0A0B0C0Du);
  // A count byte, then bare 8-byte UIDs without length bytes: 1 + 31 x 8 = 249.
  uint8_t list[249] = {};
  ASSERT_EQ(c_identify_all(list, 0, 0), 0u);
  EXPECT_EQ(list[0], 2u);
  EXPECT_EQ(to_hex(list + 1, 16), "04 03 02 01 00 00 07 E0 0D 0C 0B 0A 00 01 05 E0");
  // The type of the last UID: my-d outside custom mode.
  EXPECT_EQ(type(), 245u);

  uint8_t count = 0;
  // Here the count is a separate output and each UID has its own length byte: 31 x (1 + 8) = 279.
  uint8_t ids[279] = {};
  uint8_t types[32] = {};
  // c_identify_all has just stored 245. Resetting to 1 lets the check below tell whether
  // c_identify_all2 touches the current type.
  default_driver().settings.transponder_type = 1;
  ASSERT_EQ(c_identify_all2(&count, ids, types, 0, 0), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(to_hex(ids, 18), "08 04 03 02 01 00 00 07 E0 08 0D 0C 0B 0A 00 01 05 E0");
  EXPECT_EQ(types[0], 7u);
  EXPECT_EQ(types[1], 245u);
  EXPECT_EQ(type(), 1u);  // several: the current type stays

  reader.field().clear();
  reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::myd_srf55v02p, 0x0A0B0C0Du);
  // Custom mode changes the type reported for the same my-d chip from 245 to 5.
  iso15693_set_myd_custom_mode(1);
  std::memset(types, 0xEE, sizeof types);
  ASSERT_EQ(c_identify_all2(&count, ids, types, 0, 0), 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(type(), 5u);
  EXPECT_EQ(types[0], 0xEE);  // one transponder: the type array is not written
}

// ---------------------------------------------------------------------------
// The module search (protocol type 4098)

TEST_F(IdentifyTest, ModuleSearchQueuesWhatItFound) {
  // Gives the virtual reader the module's side of protocol type 4098, which the searches below
  // depend on.
  sim::install_legic_module(reader);
  use(1356, 4098);
  reader.field().place<sim::Iso14443aTag>(sim::Iso14443aKind::ntag213, from_hex("04 01 02 03 04 05 06"));
  reader.field().place<sim::Iso14443aTag>(sim::Iso14443aKind::ntag213, from_hex("04 11 12 13 14 15 16"));
  reader.field().place<sim::Iso14443aTag>(sim::Iso14443aKind::ntag213, from_hex("04 21 22 23 24 25 26"));
  // The module hands each identifier over last byte first.
  EXPECT_EQ(identify(), "07 06 05 04 03 02 01 04");
  EXPECT_EQ(type(), 247u);
  // The number of requests a search takes is left open. What matters is that there was at least
  // one, and that the next two calls add none.
  const size_t searched = commands().size();
  EXPECT_GE(searched, 1u);
  EXPECT_EQ(identify(), "07 16 15 14 13 12 11 04");
  EXPECT_EQ(identify(), "07 26 25 24 23 22 21 04");
  EXPECT_TRUE(commands().empty());
  // The queue is used up, so a new search runs and starts again with the first transponder.
  EXPECT_EQ(identify(), "07 06 05 04 03 02 01 04");
  EXPECT_FALSE(commands().empty());
}

TEST_F(IdentifyTest, ModuleSearchAsksTheMediaInOrderUntilOneAnswers) {
  sim::install_legic_module(reader);
  use(1356, 4098);
  // The reference is kept to compare the result with the transponder's own identifier, which the
  // module delivers reversed: 33 22 11 00 4B 5A 16 E0.
  auto& tag = reader.field().place<sim::ZemkTag>(from_hex("E0 16 5A 4B 00 11 22 33"));
  uint8_t id[66] = {};
  ASSERT_EQ(c_identify(id), 0u);
  EXPECT_EQ(type(), 250u);
  EXPECT_EQ(std::vector<uint8_t>(id + 1, id + 9), std::vector<uint8_t>(tag.id().rbegin(), tag.id().rend()));
  // LEGIC, ISO 15693, then zemk: the search ends with the one that answered; the
  // application state follows the find and the searches.
  std::vector<std::string> searched;
  // Reads handled() directly because commands() drops the request data, and the medium searched
  // for is in that data. Each entry becomes "command:data", with the command cut to its low byte.
  for (const auto& h : reader.handled()) searched.push_back(to_hex(sim::Bytes{uint8_t(h.request.command)}) + ":" + to_hex(h.request.data));
  EXPECT_EQ(searched, (std::vector<std::string>{"01:00", "01:01", "01:03", "00:02", "00:02"}));
}

TEST_F(IdentifyTest, ProtocolType4099HasNoIdentification) {
  use(1356, 4099);
  uint32_t result = 0;
  identify(&result);
  EXPECT_EQ(result, 79u);
  // The 7 here and the 0xEE below are markers: the call succeeds under this protocol type and must
  // overwrite both with zeros.
  uint32_t id = 7;
  uint8_t data[256] = {0xEE};
  EXPECT_EQ(c_read_reader_id(&id, data), 0u);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(data[0], 0u);
}

// ---------------------------------------------------------------------------
// Emulation

TEST_F(IdentifyTest, EmulationAnswersWithoutTheReader) {
  // Emulation has two states. Until c_tag_appeared the transponder calls return 36, while the
  // reader identification already succeeds.
  ASSERT_EQ(c_emul_on(), 0u);
  uint8_t id[66] = {};
  uint8_t list[249] = {};
  uint8_t count = 0, ids[32] = {}, types[2] = {0xEE, 0xEE};
  double t = 0;
  uint8_t data[256] = {};
  uint32_t reader_id = 0;
  EXPECT_EQ(c_identify(id), 36u);
  EXPECT_EQ(c_identify_all(list, 0, 0), 36u);
  EXPECT_EQ(c_identify_all2(&count, ids, types, 0, 0), 36u);
  EXPECT_EQ(c_get_temperature(&t, data), 36u);
  EXPECT_EQ(c_read_reader_id(&reader_id, data), 0u);
  EXPECT_EQ(reader_id, 1u);
  EXPECT_EQ(to_hex(data, 9), "08 00 01 02 03 04 05 06 07");
  ASSERT_EQ(c_tag_appeared(), 0u);
  EXPECT_EQ(c_identify(id), 0u);
  EXPECT_EQ(to_hex(id, 9), "08 00 01 02 03 04 05 06 07");
  EXPECT_EQ(c_identify_all(list, 0, 0), 0u);
  // Two emulated UIDs follow the count. Each byte of the second is twice the matching byte of the
  // first.
  EXPECT_EQ(to_hex(list, 17), "02 00 01 02 03 04 05 06 07 00 02 04 06 08 0A 0C 0E");
  EXPECT_EQ(c_identify_all2(&count, ids, types, 0, 0), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(to_hex(ids, 18), "08 00 01 02 03 04 05 06 07 08 00 02 04 06 08 0A 0C 0E");
  // Unlike the ISO 15693 inventory of two transponders, the emulated one leaves the type array
  // unwritten.
  EXPECT_EQ(types[0], 0xEE);
  EXPECT_EQ(c_get_temperature(&t, data), 0u);
  // An exact comparison works because 23.5 has an exact binary representation.
  EXPECT_EQ(t, 23.5);
  EXPECT_EQ(to_hex(data, 9), "08 00 01 02 03 04 05 06 07");
  EXPECT_TRUE(reader.handled().empty());
  // Checks the port below the reader as well: not a single byte was sent to the device.
  EXPECT_TRUE(device.writes().empty());
}

TEST_F(IdentifyTest, EmulatedMemoryRoundTrips) {
  ASSERT_EQ(c_emul_on(), 0u);
  const uint8_t uid[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  // Differs from the emulated UID in the last byte alone, so a comparison that stopped early would
  // let it through.
  const uint8_t other[8] = {0, 1, 2, 3, 4, 5, 6, 8};
  const uint8_t data[5] = {0x10, 0x20, 0x30, 0x40, 0x50};
  uint8_t out[8] = {};
  EXPECT_EQ(c_writebytes(uid, 10, 5, data, 0), 36u);
  EXPECT_EQ(c_readbytes(uid, 10, 5, out), 36u);
  ASSERT_EQ(c_tag_appeared(), 0u);
  uint8_t id[66] = {};
  ASSERT_EQ(c_identify(id), 0u);
  EXPECT_EQ(c_writebytes(uid, 10, 5, data, 0), 0u);
  // Reads one byte before and one after the five written at 10 to 14, to show that the write
  // touched neither neighbour. The output is a count byte and the data, so 7 bytes fill all 8 of
  // out.
  EXPECT_EQ(c_readbytes(uid, 9, 7, out), 0u);
  EXPECT_EQ(to_hex(out, 8), "07 00 10 20 30 40 50 00");
  EXPECT_EQ(c_readbytes(other, 10, 5, out), 8u);
  // Beyond the emulated memory: nothing is stored, zeros are read.
  EXPECT_EQ(c_writebytes(uid, 5000, 5, data, 0), 0u);
  EXPECT_EQ(c_readbytes(uid, 5000, 5, out), 0u);
  EXPECT_EQ(to_hex(out, 6), "05 00 00 00 00 00");
  EXPECT_TRUE(device.writes().empty());
}

// ---------------------------------------------------------------------------
// The retry rule on the virtual clock

TEST_F(IdentifyTest, RetriesUntilTheTimeoutHasPassed) {
  // Virtual time passes through the reader's replies, so the turnaround gives an attempt a length
  // that can be measured.
  reader.settings().turnaround_ms = 7;
  // One probe per attempt, so that the number of requests equals the number of attempts.
  ASSERT_EQ(c_set_system_mask(0x001), 0u);
  ASSERT_EQ(c_set_timeout(1), 0u);
  uint32_t start = platform.now();
  uint32_t result = 0;
  identify(&result);
  const uint32_t attempt_ms = platform.now() - start;
  // attempt_ms is the divisor in the calculation below and must not be zero.
  ASSERT_GT(attempt_ms, 0u);
  EXPECT_EQ(commands().size(), 1u);
  ASSERT_EQ(c_set_timeout(200), 0u);
  start = platform.now();
  uint32_t last = 0;
  identify(&last);
  // Whole attempts until one ends at or after 200 ms, the last one's code returned.
  const uint32_t attempts = (200 + attempt_ms - 1) / attempt_ms;
  // The division rounds up, because an attempt that has begun is completed. If one took 7 ms, 28
  // would end at 196 ms, so a 29th would run and the call would end at 203 ms.
  EXPECT_EQ(platform.now() - start, attempts * attempt_ms);
  EXPECT_EQ(commands().size(), attempts);
  EXPECT_EQ(last, result);
  // A transponder that appears meanwhile ends the retrying at once.
  reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_sli, 0x01020304u);
  EXPECT_EQ(identify(), "08 04 03 02 01 00 01 04 E0");
}

// Contrasts two failures without any request: the inventory waits out the whole timeout, while the
// temperature call returns before the clock moves.
TEST_F(IdentifyTest, InventoryAt125KhzFailsAfterTheTimeoutAndTemperatureAtOnce) {
  use(125, 3);
  ASSERT_EQ(c_set_timeout(300), 0u);
  uint8_t count = 0, ids[32] = {}, types[32] = {};
  uint32_t start = platform.now();
  EXPECT_EQ(c_identify_all2(&count, ids, types, 0, 0), 63u);
  EXPECT_EQ(platform.now() - start, 300u);
  double t = 0;
  uint8_t data[256] = {};
  start = platform.now();
  EXPECT_EQ(c_get_temperature(&t, data), 79u);
  EXPECT_EQ(platform.now() - start, 0u);
  EXPECT_TRUE(reader.handled().empty());
}

// ---------------------------------------------------------------------------
// Reader identification and temperature

TEST_F(IdentifyTest, ReaderIdentificationByBandAndProtocol) {
  reader.identity().set_reader_id(0x2345, false);
  uint32_t id = 0;
  uint8_t data[256] = {};
  ASSERT_EQ(c_read_reader_id(&id, data), 0u);
  EXPECT_EQ(id, 0x2345u);
  EXPECT_EQ(commands(), std::vector<uint16_t>{0xF6});
  use(125, 3);
  ASSERT_EQ(c_read_reader_id(&id, data), 0u);
  EXPECT_EQ(id, 0x2345u);
  use(1356, 2);
  // Clears the value left by the previous calls, which would otherwise satisfy the check even if
  // this call wrote nothing.
  id = 0;
  ASSERT_EQ(c_read_reader_id(&id, data), 0u);
  EXPECT_EQ(id, 0x2345u);
  EXPECT_EQ(data[0], 8u);
  // The list also holds the request of the 125 kHz call, as it was last emptied before that, so
  // the newest entry is the one to check.
  EXPECT_EQ(commands().back(), 0x99);
  use(868, 4);
  reader.identity().set_reader_id(0x123456, true);
  ASSERT_EQ(c_read_reader_id(&id, data), 0u);
  EXPECT_EQ(id, 0x123456u);
  // Changes the driver's band alone, without use(), as the call is expected to be refused with 79.
  ASSERT_EQ(c_set_interface_type(5), 0u);
  EXPECT_EQ(c_read_reader_id(&id, data), 79u);
}

TEST_F(IdentifyTest, TemperatureOfTheReaderInItsTwoRanges) {
  // Narrows the search for transponders so that the reader's own sensor is measured: the command
  // list below holds 0xED and no 0xDD, the request that finds a TarnvSensor.
  ASSERT_EQ(c_set_system_mask(0x001), 0u);
  double t = 0;
  uint8_t data[256] = {};
  ASSERT_EQ(c_get_temperature(&t, data), 0u);
  EXPECT_NEAR(t, 37.1, 1e-9);
  // The raw measurement, low byte first: 20 03 is 0x0320, or 800.
  EXPECT_EQ(to_hex(data, 2), "20 03");
  EXPECT_EQ(commands(), std::vector<uint16_t>{0xED});
  // 1000 is 70.9 in the low range: above 60, so the high range is measured.
  reader.state<sim::ReaderTemperatureState>().low_range = 1000;
  reader.state<sim::ReaderTemperatureState>().high_range = 300;
  ASSERT_EQ(c_get_temperature(&t, data), 0u);
  // Worked through: 300 x 0.2929 + 300 = 387.87, times 4 is 1551.48, minus 744 is 807.48, and
  // divided by 11.9 gives about 67.9 degrees.
  EXPECT_NEAR(t, ((300 * 0.2929 + 300) * 4 - 744) / 11.9, 1e-9);
  // 2C 01 is 300, so the data returned belongs to the second, high-range measurement and not to
  // the 1000 read first.
  EXPECT_EQ(to_hex(data, 2), "2C 01");
  EXPECT_EQ(commands(), (std::vector<uint16_t>{0xED, 0xED}));
}

TEST_F(IdentifyTest, TemperatureOfAUhfSensor) {
  use(868, 4);
  reader.field().place<sim::UhfSensorTag>(from_hex("E2 00 34 12 01 23 45 67 89 AB 00 01"), 23.5);
  double t = 0;
  uint8_t data[256] = {};
  ASSERT_EQ(c_get_temperature(&t, data), 0u);
  EXPECT_NEAR(t, 23.5, 0.5);
  // The cn module has no temperature.
  use(868, 4097);
  EXPECT_EQ(c_get_temperature(&t, data), 79u);
}

TEST_F(IdentifyTest, TemperatureOfATarnvSensorComesFirst) {
  auto& sensor = reader.field().place<sim::TarnvSensor>();
  double t = 0;
  uint8_t data[256] = {};
  ASSERT_EQ(c_get_temperature(&t, data), 0u);
  EXPECT_NEAR(t, 25.0, 0.05);
  // The sensor's answer ends the call: the reader's own measurement, command 0xED, is not
  // requested.
  EXPECT_EQ(commands(), std::vector<uint16_t>{0xDD});
  (void)sensor;
}

}  // namespace
}  // namespace zem
