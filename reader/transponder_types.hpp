// SPDX-License-Identifier: Apache-2.0
// Transponder type codes: every identification stores one as the current transponder
// type, and the host asks for its memory size and family bit. ISO 15693 codes are the
// chip's IC manufacturer code (the UID byte after 0xE0) with a few refinements; codes
// from 128 upwards are the library's own.
#pragma once

#include <cstdint>

namespace zem::reader {

inline constexpr uint8_t kTypeNone = 1;
inline constexpr uint8_t kTypeIso15693Nxp = 4;        // manufacturer 0x04
inline constexpr uint8_t kTypeMydCustom = 5;          // manufacturer 0x05, my-d custom mode
inline constexpr uint8_t kTypeIso15693Other = 7;      // manufacturer 0x07 and all without a code
inline constexpr uint8_t kTypeIso15693Fujitsu = 8;    // manufacturer 0x08
inline constexpr uint8_t kTypePicoTag = 18;
inline constexpr uint8_t kTypeIso15693Em = 22;        // manufacturer 0x16
inline constexpr uint8_t kTypeIso15693Em36 = 54;      // manufacturer 0x36
inline constexpr uint8_t kTypeIcu = 65;
inline constexpr uint8_t kTypeEpcClass0 = 128;        // 128..132: EPC class byte 0..4
inline constexpr uint8_t kTypeNxpVariant212 = 212;
inline constexpr uint8_t kTypeNxpVariant213 = 213;
inline constexpr uint8_t kTypeNxpVariant214 = 214;
inline constexpr uint8_t kTypeNxpVariant215 = 215;
inline constexpr uint8_t kTypeNxpVariant216 = 216;
inline constexpr uint8_t kTypeMyd = 245;              // manufacturer 0x05 outside custom mode
inline constexpr uint8_t kTypeIso14443a = 247;
inline constexpr uint8_t kTypeEmVariant251 = 251;
inline constexpr uint8_t kTypeEmVariant252 = 252;

// One row of the type table. memory_size of the my-d types is the memory-size word
// of the settings; the table gives 0 for them.
struct TransponderTypeInfo {
  uint32_t memory_size = 0;
  uint32_t family_bit = 0;
};

// The table row of a type code; any code without a row gives memory 0 and family bit 0.
TransponderTypeInfo transponder_type_info(uint8_t type);

// A short English name of a type code as an identification or inventory of the band
// (125, 1356, 868) reports it ("ISO 15693 NXP", "NTAG213", "EPC Gen 2", "Unique");
// "unknown" for a code without a name.
const char* transponder_type_name(uint32_t type, int32_t band);

// Memory size of an ISO 14443A sub-type code (48 for any code without a size of its own,
// 247 included).
uint32_t iso14443a_memory_size(uint8_t sub_type);

}  // namespace zem::reader
