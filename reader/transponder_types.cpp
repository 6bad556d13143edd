// SPDX-License-Identifier: Apache-2.0
#include "reader/transponder_types.hpp"

namespace zem::reader {

namespace {

// The system-mask bits under which the families are probed.
constexpr uint32_t kBitIso15693 = 1;
constexpr uint32_t kBitZeml = 2;
constexpr uint32_t kBitZemdCode = 4;
constexpr uint32_t kBitZemg = 8;
constexpr uint32_t kBitZemdReadOnly = 16;
constexpr uint32_t kBitIcu = 32;
constexpr uint32_t kBitIso14443a = 256;
constexpr uint32_t kBitPicoTag = 512;
constexpr uint32_t kBitZemk = 2048;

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

struct SubTypeRow {
  uint8_t sub_type;
  uint32_t memory_size;
};

constexpr SubTypeRow kIso14443aSizes[] = {
    {176, 144}, {177, 144}, {184, 144}, {193, 144}, {178, 504},  {179, 888},
    {180, 888}, {185, 888}, {181, 1776}, {183, 128}, {196, 1024}, {197, 4096},
    {200, 4096}, {198, 320}, {199, 2048},
};

}  // namespace

TransponderTypeInfo transponder_type_info(uint8_t type) {
  for (const TypeRow& row : kTypeTable) {
    if (row.type == type) return {row.memory_size, row.family_bit};
  }
  return {};
}

uint32_t iso14443a_memory_size(uint8_t sub_type) {
  for (const SubTypeRow& row : kIso14443aSizes) {
    if (row.sub_type == sub_type) return row.memory_size;
  }
  return 48;
}

}  // namespace zem::reader
