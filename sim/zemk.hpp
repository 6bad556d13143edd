// SPDX-License-Identifier: Apache-2.0
// zemk transponders in the virtual reader: up to 16 zones of 15 blocks of 32 bytes, a
// system zone with the configuration (the AFI at address 9, the write-enable byte of
// the system zone at address 24), and a 3-byte password per zone.
//
// The reader knows the family's commands as classic frames 0xC4 to 0xD1 and answers
// them from the first zemk model of the field. It keeps the transponder's active
// zone: a zone command with bit 3 of its mode byte set relies on it (a request for
// another zone than the active one is refused with kZemkWrongZone); with bit 3 clear
// the zone is changed first. Passwords arrive scrambled with the scrambling word the
// reader agreed with the host (SearchKeyReaderState): data byte i is XORed with the
// word's low byte when i is even and with its high byte when i is odd.
//
// Requests (classic frames; pw = the 3-byte password field):
//   0xCC                               activation
//   0xCD zone                          makes the zone the active one
//   0xCB option                        the 8 UID bytes
//   0xC6 b2 b1 pw                      checks a password: b1 7 the system zone's (which
//                                      unlocks its write-enable byte), else zone b1's
//   0xC4 / 0xC5 mode option pw ah al n [data]   system zone; a write needs the
//                                      write-enable byte at 24 to be 0x0F (the byte
//                                      itself: the system password checked)
//   0xCE / 0xCF mode option pw zone ah al n [data]   zone bytes
//   0xD1 / 0xD0 mode option pw zone block [32 data]  32-byte blocks
// A protected zone needs its password in the password field.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/reader.hpp"

namespace zem::sim {

inline constexpr uint8_t kZemkNoTransponder = 0x01;
inline constexpr uint8_t kZemkBadRequest = 0x02;
inline constexpr uint8_t kZemkWrongPassword = 0x04;
inline constexpr uint8_t kZemkOutOfRange = 0x11;
inline constexpr uint8_t kZemkReadOnly = 0x12;  // system zone write not enabled
inline constexpr uint8_t kZemkWrongZone = 0x13;

class ZemkTag : public Transponder {
 public:
  static constexpr size_t kZones = 16;
  static constexpr size_t kBlocksPerZone = 15;
  static constexpr size_t kBlockSize = 32;
  static constexpr size_t kZoneSize = kBlocksPerZone * kBlockSize;
  static constexpr size_t kSystemZoneSize = 64;
  static constexpr size_t kAfiAddress = 9;
  static constexpr size_t kWriteEnableAddress = 24;
  static constexpr uint8_t kWriteEnabled = 0x0F;

  // uid: 8 bytes (padded or cut to 8).
  explicit ZemkTag(Bytes uid);
  std::string name() const override { return "zemk"; }

  Bytes system_zone;
  // The password of every zone, and whether the zone asks for it.
  std::array<Bytes, kZones> passwords;
  std::array<bool, kZones> protected_zone{};
  // The password that unlocks the system zone (check password with b1 0xFF).
  Bytes system_password = {0x00, 0x00, 0x00};
  bool system_unlocked = false;

  // The transponder's active zone (0xFF: none yet).
  uint8_t active_zone = 0xFF;
};

// What the reader counts of the zemk commands it received.
struct ZemkReaderState {
  uint32_t activations = 0;
  uint32_t zone_changes = 0;
};

}  // namespace zem::sim
