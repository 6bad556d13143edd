// SPDX-License-Identifier: Apache-2.0
// The LEGIC reader module of the virtual reader: its own command set under the LEN
// frame (a direct link) and the tunnelled frame (through a forwarding reader), with
// LEGIC media, and the ISO 15693, ISO 14443A, zemk and PicoTag transponders of the
// field found by technology.
//
// The module answers LEN 0x00 to 0x23 and 0xF0 to 0xF2; since LEN 0x20 to 0x22 are
// also the reader's ISO 15693 commands, install_legic_module() puts the module's
// commands into one reader's own table (a reader built around the module). The demo
// "legic" does so and places a LEGIC medium.
//
// What the module answers (d0, d1, ... the reply data after the status):
//   0x00 s               sets the application state; d0 = the state
//   0x01 t               every transponder of technology t (0 LEGIC, 1 ISO 15693,
//                        2 ISO 14443A, 3 zemk, 4 PicoTag): count, then length and
//                        identifier of each; the first becomes the selected one.
//                        None: status 5
//   0x02 b1 b2 b3 b4     selects entry b1 of the last search; d0 = its technology
//   0x03 seg b2 n stamp  makes segment seg of the selected LEGIC medium the current one
//                        (with a stamp: the segment data must begin with it);
//                        data = seg, size high, size low
//   0x04 ah al n data    writes into the current segment
//   0x05 ah al n         reads: d0 = n, then the n bytes
//   0x08 / 0x21 / 0x23   raw bytes to the selected transponder: a counted string of
//                        its answer (LegicModuleState::envelope; default: the bytes back)
//   0x09 b n data        stores information block b;  0x0A b: d0 = b, d1 = m, m bytes
//                        (block 2: the 8-byte reader identifier, byte 7 0x80 = 24 bits)
//   0x0B p v / 0x0C      port p = v; d0, d1 = ports 0 and 1
//   0x0E t / 0x0F k .. / 0x10 b1 b2 / 0x11 b   master data: time-out, an entry (kind 1
//                        with 03 and 3 value bytes, other kinds k 00), the record, clear
//   0x12 01 / 0x13 b1 b2 f v..  amplitude data: d0 = 1 when set, d1 d2 = its middle and
//                        low byte; flag 03 and 3 value bytes set it, 00 clears it
//   0x14 b1 b2           d0, d1 = the version, then a counted string naming the module
//   0x15 seg data / 0x16 seg   adds a segment with the data / removes it
//   0x1A k t o key32 / 0x1B k / 0x1C k   user keys: store, d0 = k, d1 = 1 when set,
//                        4 check bytes (the key folded onto 4 bytes by XOR); select
//   0x1D 00 00 / 0x20 .. / 0x22 f   configure, authenticate (needs a selected key), switch
//   0xF0 / 0xF1 32 bytes / 0xF2 n data   16 challenge bytes; 112 answer bytes; the data
//                        back as a counted string
// Statuses: 5 no transponder (or none selected), 0x02 a malformed request, 0x0A no such
// segment, 0x0B outside the segment, 0x0C no such user key, 0x0D the segment exists.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/reader.hpp"

namespace zem::sim {

inline constexpr uint8_t kLegicNoTransponder = 0x05;
inline constexpr uint8_t kLegicBadRequest = 0x02;
inline constexpr uint8_t kLegicNoSegment = 0x0A;
inline constexpr uint8_t kLegicOutOfSegment = 0x0B;
inline constexpr uint8_t kLegicNoKey = 0x0C;
inline constexpr uint8_t kLegicSegmentExists = 0x0D;

// A LEGIC medium: numbered segments of data.
class LegicTag : public Transponder {
 public:
  explicit LegicTag(Bytes id) : Transponder(std::move(id)) {}
  std::string name() const override { return "legic"; }
  std::map<uint8_t, Bytes> segments;
};

// The module's own memory.
struct LegicModuleState {
  uint8_t appl_state = 0;
  std::vector<Bytes> search_ids;  // the last search's identifiers
  std::vector<uint8_t> search_techs;
  std::optional<Bytes> selected;  // identifier of the selected transponder
  std::optional<uint8_t> segment;  // the current segment of the selected LEGIC medium
  std::map<uint8_t, Bytes> info_blocks = {
      {2, {0x78, 0x56, 0x34, 0x00, 0x00, 0x00, 0x00, 0x80}}};
  uint8_t ports[2] = {0, 0};
  uint8_t master_timeout = 0;
  std::map<uint8_t, std::optional<uint32_t>> master_data;  // kind -> value (kind 1)
  Bytes master_identifier = {0x4C, 0x4D, 0x30, 0x31, 0x32, 0x33,
                             0x34, 0x35, 0x36, 0x37, 0x38, 0x39};
  std::optional<uint32_t> amplitude;
  struct UserKey {
    uint8_t kind = 0;
    uint8_t options = 0;
    Bytes key;
  };
  std::map<uint8_t, UserKey> user_keys;
  std::optional<uint8_t> selected_key;
  uint8_t file_system = 0;
  uint32_t configured = 0;      // 0x1D received
  uint32_t authenticated = 0;   // 0x20 accepted
  // The selected transponder's answer to raw bytes (command 0x08, 0x21 or 0x23).
  std::function<Bytes(uint8_t command, const Bytes& request)> envelope;
};

// Makes the reader answer the module's commands under the LEN and tunnelled frames.
void install_legic_module(Reader& reader);

}  // namespace zem::sim
