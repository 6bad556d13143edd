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
#include "sim/generic.hpp"
#include "sim/iso14443a.hpp"
#include "sim/iso15693.hpp"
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
  uint32_t mask;
  std::function<void(sim::Reader&)> place;
  const char* identifier;
  uint32_t type;
};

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
       r.field().place<sim::ZemdTag>(from_hex("5A 52 4F 00 00 00 00 09"), sim::ZemdTag::Kind::read_only);
     },
     "08 5A 52 4F 00 00 00 00 09", 242},
    // zemg: the identification works with the first 6 UID bytes.
    {"zemg", 0x008,
     [](sim::Reader& r) { r.field().place<sim::ZemgTag>(from_hex("5A 47 01 02 03 04 05 06"), from_hex("52 4F")); },
     "08 5A 47 01 02 03 04 00 00", 243},
    {"zemg flagged", 0x008,
     [](sim::Reader& r) {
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

TEST_F(IdentifyTest, EachFamilyAloneUnderItsMaskBit) {
  for (const ChainCase& c : kChainCases) {
    SCOPED_TRACE(c.name);
    reader.field().clear();
    c.place(reader);
    ASSERT_EQ(c_set_system_mask(c.mask), 0u);
    uint8_t id[66];
    std::memset(id, 0xEE, sizeof id);
    ASSERT_EQ(c_identify(id), 0u);
    EXPECT_EQ(to_hex(id, id[0] + 1u), c.identifier);
    // Nothing beyond the identifier is written.
    EXPECT_EQ(id[id[0] + 1u], 0xEE);
    EXPECT_EQ(type(), c.type);
  }
}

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
  EXPECT_EQ(identify(), "08 4C 30 00 00 12 34 56 78");
  EXPECT_EQ(type(), 246u);
  ASSERT_EQ(c_set_system_mask(0xFFFC), 0u);
  EXPECT_EQ(identify(), "08 49 43 31 00 00 00 00 03");
  EXPECT_EQ(type(), 241u);
}

TEST_F(IdentifyTest, EveryProbeRunsInOrderWhenNobodyAnswers) {
  ASSERT_EQ(c_set_timeout(1), 0u);
  uint32_t result = 0;
  identify(&result);
  // The last probe's status: the reader's "no transponder" of the ISO 14443A command.
  EXPECT_GT(result, 0u);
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
  EXPECT_TRUE(reader.handled().empty());
}

}  // namespace
}  // namespace zem
