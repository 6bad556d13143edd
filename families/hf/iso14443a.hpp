// SPDX-License-Identifier: Apache-2.0
// ISO 14443A, MIFARE Ultralight and NTAG.
//
// Raw way: the ISO 14443-3 frames (REQA, anticollision and select per cascade level,
// READ, WRITE, GET_VERSION, PWD_AUTH, the first step of the Ultralight C
// authentication) are built here and sent through transparent_hf (reader command
// 0x7D, classic frame). On top of them the transponder is classified from its SAK
// and its GET_VERSION answer.
// Classic way: the reader's own commands 0xC8 (UID), 0xC9 (read 16 bytes) and 0xCA
// (write one page).
//
// UID string: length byte 4, 7 or 10, then the UID bytes without cascade tags (11
// bytes of room). Page read outputs: length byte and 16 data bytes (17 bytes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::hf {

// ISO 14443A transponder type codes.
inline constexpr uint8_t kTypeIso14443aGeneric = 247;
inline constexpr uint8_t kTypeMifareClassic1k = 196;
inline constexpr uint8_t kTypeMifareClassic4k = 197;
inline constexpr uint8_t kTypeMifareMini = 198;
inline constexpr uint8_t kTypeMifarePlus2k = 199;
inline constexpr uint8_t kTypeMifarePlus4k = 200;
inline constexpr uint8_t kTypeIso14443a4 = 201;
inline constexpr uint8_t kTypeUltralightFamily = 192;
inline constexpr uint8_t kTypeUltralightC = 193;
inline constexpr uint8_t kTypeUltralightLarge = 176;  // page 16 readable, no version answer

// Sub-types found by the GET_VERSION answer (product subtype, storage size).
inline constexpr uint8_t kTypeNtag213 = 177;        // 02, 0F
inline constexpr uint8_t kTypeNtag215 = 178;        // 02, 11
inline constexpr uint8_t kTypeNtag216 = 179;        // 02, 13
inline constexpr uint8_t kTypeUltralightEv1Small = 182;  // 01, 0B (48 bytes)
inline constexpr uint8_t kTypeUltralightEv1Large = 183;  // 01, 0E (128 bytes)

inline constexpr size_t kUidStringSize = 11;  // length byte and up to 10 UID bytes
inline constexpr size_t kPageReadSize = 17;   // length byte and 16 data bytes

inline constexpr uint8_t kCascadeTag = 0x88;
inline constexpr uint8_t kSakCascade = 0x04;  // UID not complete: next cascade level

// The seven bytes of a GET_VERSION answer after its fixed header byte.
struct NtagVersion {
  uint8_t vendor_id = 0;
  uint8_t product_type = 0;
  uint8_t product_subtype = 0;
  uint8_t major_version = 0;
  uint8_t minor_version = 0;
  uint8_t storage_size = 0;
  uint8_t protocol_type = 0;
};

// REQA, then anticollision and select per cascade level until the SAK says the UID
// is complete (SAK other than 0x04), at most three levels. uid_string: 11 bytes,
// written on success; *sak: the SAK of each select in turn (the last one stays).
// No BCC or cascade tag is verified. 0, 36 (an anticollision answer of other than 5
// bytes), 63, or the transparent_hf result.
uint32_t iso14443a_read_uid_sak(Driver& d, int32_t handle, uint8_t* uid_string, uint8_t* sak);
// READ of four pages from `page`; out: 17 bytes: the answer's length byte (at most
// 16: a longer answer is cut to 16 bytes), then the data; bytes missing from a
// short answer are 0. 0, 63 or the transparent_hf result.
uint32_t iso14443a_read_transparent(Driver& d, int32_t handle, uint8_t page, uint8_t* out17);
// WRITE of 4 bytes to `page`. 0 when the transponder answers the ACK (0xA); 49 for
// any other answer (a NAK); 63 when the reader hands on no answer at all; or the
// transparent_hf result.
uint32_t iso14443a_write_transparent(Driver& d, int32_t handle, uint8_t page,
                                     const uint8_t* data4);
// PWD_AUTH with 4 password bytes; *pack = answer byte 0 * 256 + byte 1. An answer
// of fewer than 2 bytes is no PACK: 36, *pack untouched.
uint32_t ntag_password_auth(Driver& d, int32_t handle, const uint8_t* password4, uint32_t* pack);
// GET_VERSION; 36 when the answer is not 8 bytes.
uint32_t ntag_get_version(Driver& d, int32_t handle, NtagVersion* version);

// 0xC8: UID string (n, then n bytes; 11 bytes of room). Sets the current transponder
// type to 247. A reply without data gives 0 and writes nothing; one of more than 10
// UID bytes gives 63 and writes nothing. 0, status, 63.
uint32_t mifare_ul_c_read_uid(Driver& d, int32_t handle, uint8_t* uid_string);
// 0xC9: numbering mode 0 adds 4 to the page (page 0 is the first user page), 1 sends
// it unchanged, others give 79. out: 17 bytes. 0, status, 63, 79.
uint32_t mifare_ul_c_read_block_16(Driver& d, int32_t handle, uint8_t page, uint32_t mode,
                                   uint8_t* out17);
// 0xCA: writes 4 bytes; page numbering as for the read. 0, status, 63, 79.
uint32_t mifare_ul_c_write_block_4(Driver& d, int32_t handle, uint8_t page, uint32_t mode,
                                   const uint8_t* data4);

// Classifies the transponder in the field: 247 when its UID cannot be read, else
// iso14443a_type_from_sak. Leaves the transponder selected; stores nothing.
uint8_t iso14443a_detect_type(Driver& d, int32_t handle);
// Type code from the SAK; for the Ultralight family (no SAK bit) it asks the
// transponder (GET_VERSION, Ultralight C authentication, page 16).
uint8_t iso14443a_type_from_sak(Driver& d, uint8_t sak, int32_t handle);
// 0 when the transponder answers the Ultralight C authentication request (1A 00)
// with 9 bytes starting with 0xAF; 36 for another answer; else the send's result.
uint32_t ulc_auth_probe(Driver& d, int32_t handle);

// The ISO 14443A commands, each code beside its name.
const CommandTable& iso14443a_command_table();

}  // namespace zem::hf
