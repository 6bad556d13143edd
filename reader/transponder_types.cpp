// SPDX-License-Identifier: Apache-2.0
#include "reader/transponder_types.hpp"

namespace zem::reader {

namespace {

// The system-mask bits under which the families are probed.
constexpr uint32_t kBitIso15693 = 1;
constexpr uint32_t kBitZeml = 2;
constexpr uint32_t kBitZemdCode = 4;
constexpr uint32_t kBitZemg = 8;
// The read-only kind has a bit of its own, so type 242 can be told from type 240, which carries
// kBitZemdCode, by the family bit alone.
constexpr uint32_t kBitZemdReadOnly = 16;
constexpr uint32_t kBitIcu = 32;
constexpr uint32_t kBitIso14443a = 256;
// Types 18 and 249 share this bit. It tells the family but not the size, which is 2024 for the
// first and 4048 for the second.
constexpr uint32_t kBitPicoTag = 512;
// The constants are single bits, so they can be combined in one mask. Below 2048 the values 64,
// 128 and 1024 have no constant here.
constexpr uint32_t kBitZemk = 2048;

// A memory size of 0 means that the table holds no size for the type. A family bit of 0 means that
// none of the bits above covers it, as for the 125 kHz types 224 to 229.
struct TypeRow {
  uint8_t type;
  uint32_t memory_size;
  uint32_t family_bit;
};

// Types 5 and 245 take their memory size from the memory-size word.
constexpr TypeRow kTypeTable[] = {
    {kTypeNone, 0, 0},
    {kTypeIso15693Nxp, 112, kBitIso15693},
    {kTypeMydCustom, 0, kBitIso15693},
    {kTypeIso15693Other, 256, kBitIso15693},
    {kTypeIso15693Fujitsu, 2000, kBitIso15693},
    {kTypePicoTag, 2024, kBitPicoTag},
    {kTypeIso15693Em, 288, kBitIso15693},
    {kTypeIso15693Em36, 1024, kBitIso15693},
    {kTypeIcu, 12, kBitIcu},
    {128, 0, kBitIso15693},
    {129, 0, kBitIso15693},
    {130, 0, kBitIso15693},
    {131, 0, kBitIso15693},
    {132, 0, kBitIso15693},
    {kTypeNxpVariant212, 160, kBitIso15693},
    {kTypeNxpVariant213, 32, kBitIso15693},
    {kTypeNxpVariant214, 160, kBitIso15693},
    {kTypeNxpVariant215, 32, kBitIso15693},
    {kTypeNxpVariant216, 112, kBitIso15693},
    {224, 0, 0},  // Unique
    {225, 0, 0},  // FDX-B
    {226, 0, 0},  // Titan
    {228, 0, 0},  // PSK, first variant
    {229, 0, 0},  // PSK, second variant
    {240, 2080, kBitZemdCode},
    {241, 0, 0},  // I-CODE1
    {242, 0, kBitZemdReadOnly},
    {243, 2000, kBitZemg},
    {244, 0, 0},  // LEGIC
    {kTypeMyd, 0, kBitIso15693},
    {246, 32768, kBitZeml},
    {kTypeIso14443a, 48, kBitIso14443a},
    {248, 4000, kBitZemg},
    {249, 4048, kBitPicoTag},
    {250, 8192, kBitZemk},
    {kTypeEmVariant251, 128, kBitIso15693},
    {kTypeEmVariant252, 208, kBitIso15693},
};

// Sub-type codes such as 177 have no row in kTypeTable, so their sizes are found through this
// second table.
struct SubTypeRow {
  uint8_t sub_type;
  uint32_t memory_size;
};

// Codes 182, 192 and 201 have names further down but no row here, so they get the fallback of 48
// bytes.
constexpr SubTypeRow kIso14443aSizes[] = {
    {176, 144}, {177, 144}, {184, 144}, {193, 144}, {178, 504},  {179, 888},
    {180, 888}, {185, 888}, {181, 1776}, {183, 128}, {196, 1024}, {197, 4096},
    {200, 4096}, {198, 320}, {199, 2048},
};

}  // namespace

// Searches the table from the top and returns the first match, so a code must not be entered
// twice. Code 65 gives size 12 and family bit 32.
TransponderTypeInfo transponder_type_info(uint8_t type) {
  for (const TypeRow& row : kTypeTable) {
    if (row.type == type) return {row.memory_size, row.family_bit};
  }
  // The empty result equals the row of kTypeNone, so a caller cannot tell an unlisted code from
  // "no type" by it.
  return {};
}

// Takes a sub-type, not a type code: 177 gives 144 here, while transponder_type_info(177) finds no
// row and gives 0.
uint32_t iso14443a_memory_size(uint8_t sub_type) {
  for (const SubTypeRow& row : kIso14443aSizes) {
    if (row.sub_type == sub_type) return row.memory_size;
  }
  // This must stay equal to the size in the kTypeIso14443a row, so that both lookups agree on a
  // plain ISO 14443A type.
  return 48;
}

namespace {

struct TypeName {
  int32_t band;  // 0: 13.56 MHz and every other interface type
  uint8_t type;
  const char* name;
};

// The band is part of the key, because the numbers are not unique across interfaces: 128 is "EPC
// class 0" at 868 but has no name at 13.56 MHz.
constexpr TypeName kTypeNames[] = {
    {125, 224, "Unique"},
    {125, 225, "FDX-B"},
    {125, 226, "Titan"},
    {125, 228, "PSK-1"},
    {125, 229, "PSK-2"},
    {868, kTypeEpcClass0 + 0, "EPC class 0"},
    {868, kTypeEpcClass0 + 1, "EPC class 1"},
    {868, kTypeEpcClass0 + 2, "EPC class 2"},
    {868, kTypeEpcClass0 + 3, "EPC Gen 2"},
    {868, kTypeEpcClass0 + 4, "EPC class 4"},
    {0, kTypeIso15693Nxp, "ISO 15693 NXP"},
    {0, kTypeMydCustom, "my-d (custom mode)"},
    {0, kTypeIso15693Other, "ISO 15693"},
    {0, kTypeIso15693Fujitsu, "ISO 15693 Fujitsu"},
    {0, kTypePicoTag, "PicoTag"},
    {0, kTypeIso15693Em, "ISO 15693 EM"},
    {0, kTypeIso15693Em36, "ISO 15693 EM"},
    {0, kTypeIcu, "ICU"},
    {0, 176, "Ultralight family, page 16 readable"},
    {0, 177, "NTAG213"},
    {0, 178, "NTAG215"},
    {0, 179, "NTAG216"},
    {0, 180, "NTAG, subtype 05, 888 bytes"},
    {0, 181, "NTAG, subtype 05, 1776 bytes"},
    {0, 182, "Ultralight EV1, 48 bytes"},
    {0, 183, "Ultralight EV1, 128 bytes"},
    {0, 184, "NTAG, subtype 04, 144 bytes"},
    {0, 185, "NTAG, subtype 04, 888 bytes"},
    {0, 192, "Ultralight family"},
    {0, 193, "Ultralight C"},
    {0, 196, "MIFARE Classic 1K"},
    {0, 197, "MIFARE Classic 4K"},
    {0, 198, "MIFARE Mini"},
    {0, 199, "MIFARE Plus 2K"},
    {0, 200, "MIFARE Plus 4K"},
    {0, 201, "ISO 14443-4"},
    {0, kTypeNxpVariant212, "ISO 15693 NXP"},
    {0, kTypeNxpVariant213, "ISO 15693 NXP"},
    {0, kTypeNxpVariant214, "ISO 15693 NXP"},
    {0, kTypeNxpVariant215, "ISO 15693 NXP"},
    {0, kTypeNxpVariant216, "ISO 15693 NXP"},
    {0, 240, "zemd (code)"},
    {0, 241, "I-CODE1"},
    {0, 242, "zemd (read-only)"},
    {0, 243, "zemg"},
    {0, 244, "LEGIC"},
    {0, kTypeMyd, "my-d"},
    {0, 246, "zeml"},
    {0, kTypeIso14443a, "ISO 14443A"},
    {0, 248, "zemg (flagged)"},
    {0, 249, "PicoTag (flagged)"},
    {0, 250, "zemk"},
    {0, kTypeEmVariant251, "ISO 15693 EM"},
    {0, kTypeEmVariant252, "ISO 15693 EM"},
};

}  // namespace

// The result points to a string literal, so it stays valid and must not be freed.
const char* transponder_type_name(uint32_t type, int32_t band) {
  // 1356 and unlisted bands fall together to key 0, which is how the 13.56 MHz rows are stored.
  const int32_t key = band == 125 || band == 868 ? band : 0;
  for (const TypeName& row : kTypeNames) {
    // The type is compared at its full 32-bit width, so 260 does not pass for type 4 and ends as
    // "unknown".
    if (row.band == key && row.type == type) return row.name;
  }
  return "unknown";
}

}  // namespace zem::reader
