// SPDX-License-Identifier: Apache-2.0
// ISO 14443A transponder models of the virtual reader: MIFARE Ultralight, Ultralight
// EV1, Ultralight C, NTAG213/215/216 (and an NTAG203-like part without GET_VERSION),
// MIFARE Classic 1K and 4K, with single, double or triple size UIDs.
//
// The models speak the air interface: they take frames as the reader sends them
// (with CRC_A where the standard has one) and answer frames (with CRC_A, or a 4-bit
// ACK/NAK). Each keeps the ISO 14443-3 state: IDLE, READY (one cascade level after
// another), ACTIVE, HALT. A frame that a model does not accept in its state sends it
// back to IDLE (HALT when it was woken from HALT), without an answer or with a NAK.
//
// Answers a model gives, as the makers' data sheets state them:
//   model                 ATQA (lsb first)  SAK   GET_VERSION answer
//   Ultralight            44 00             00    none (no answer)
//   Ultralight EV1 MF0UL11 44 00            00    00 04 03 01 01 00 0B 03
//   Ultralight EV1 MF0UL21 44 00            00    00 04 03 01 01 00 0E 03
//   Ultralight C          44 00             00    NAK; 1A 00 answers AF + 8 bytes
//   NTAG213               44 00             00    00 04 04 02 01 00 0F 03
//   NTAG215               44 00             00    00 04 04 02 01 00 11 03
//   NTAG216               44 00             00    00 04 04 02 01 00 13 03
//   NTAG203               44 00             00    none (no answer); 42 pages
//   Classic 1K            04 00 / 44 00     08    (not asked; needs authentication)
//   Classic 4K            02 00 / 42 00     18
// The SAK of a cascade level that is not the last is 04.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/reader.hpp"

namespace zem::sim {

// CRC_A of ISO 14443-3 (reflected 0x8408, initial 0x6363, no final XOR; check value
// 0xBF05 over "123456789"); appended low byte first.
uint16_t crc_a(const uint8_t* data, size_t n);
Bytes with_crc_a(Bytes frame);

enum class Iso14443aKind : uint8_t {
  ultralight,
  ultralight_ev1_mf0ul11,
  ultralight_ev1_mf0ul21,
  ultralight_c,
  ntag203,
  ntag213,
  ntag215,
  ntag216,
  classic_1k,
  classic_4k,
};
const char* kind_name(Iso14443aKind kind);

// One frame from the air: the bytes (CRC_A included when the transponder sends one),
// and the valid bits of a 4-bit ACK/NAK (4), else 0 (whole bytes).
struct AirFrame {
  Bytes bytes;
  uint8_t last_bits = 0;
};

class Iso14443aTag : public Transponder {
 public:
  // uid: 4, 7 or 10 bytes. Ultralight-family memory starts with the UID pages
  // (UID0 UID1 UID2 BCC0 / UID3..UID6 / BCC1 ...) for a 7-byte UID.
  Iso14443aTag(Iso14443aKind kind, Bytes uid);
  std::string name() const override { return kind_name(kind_); }

  Iso14443aKind kind() const { return kind_; }
  bool ultralight_family() const;
  size_t pages() const { return block_count(); }

  // One frame from the reader: the request bytes as sent (with CRC_A where the
  // standard has one) and the valid bits of its last byte (7 for REQA/WUPA, 0 for
  // whole bytes). nullopt: the transponder stays silent.
  std::optional<AirFrame> receive(const Bytes& frame, uint8_t last_bits);

  enum class State : uint8_t { idle, ready, active, halt };
  State state() const { return state_; }
  int cascade_level() const { return level_; }

  // NTAG and Ultralight EV1 password and PACK (factory values FF FF FF FF / 00 00).
  Bytes password = {0xFF, 0xFF, 0xFF, 0xFF};
  Bytes pack = {0x00, 0x00};
  // The random challenge ek(RndB) of the Ultralight C's first authentication step.
  Bytes ulc_challenge = {0x5C, 0x31, 0xA7, 0x02, 0xE9, 0x44, 0x8B, 0x6D};

 private:
  std::optional<AirFrame> refuse(bool nak);
  std::optional<AirFrame> active_command(const Bytes& frame);
  Bytes level_bytes(int level) const;  // 4 bytes of a cascade level (cascade tag included)
  uint8_t sak_for(int level) const;
  int levels() const;

  Iso14443aKind kind_;
  Bytes uid_;
  State state_ = State::idle;
  bool woken_from_halt_ = false;
  int level_ = 0;  // READY: the cascade level being resolved (0..2)
};

// What the reader's RF front end does with an ISO 14443A frame: the first model in the
// field that answers (the models do not collide: one transponder is meant to be in the
// field at a time). nullopt when none answers.
std::optional<AirFrame> iso14443a_air_exchange(Reader& reader, const Bytes& frame,
                                               uint8_t last_bits);

}  // namespace zem::sim
