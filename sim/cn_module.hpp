// SPDX-License-Identifier: Apache-2.0
// The cn UHF module in the virtual reader: its message codec and its commands, acting
// on the same EPC Gen 2 transponder models as the long-range reader (sim/epc.hpp).
//
// Messages (no checksum): a 10-byte header and attribute-value pairs (AVPs)
//   request  80 01 | number (2) | 00 00 53 58 | total length (2) | command AVP | AVPs
//   answer   00 01 | number (2) | 00 00 53 58 | total length (2) | command AVP | AVPs | result AVP
//   AVP      00 00 | length (2, 6 + value) | type (2) | value
// The module answers every request whose first AVP is the command (type 0001); the
// result AVP (type 0002) carries 0 on success or one of the EPC statuses of
// sim/epc.hpp (01 unknown command, 02 missing or bad AVP, 03 overrun, 04 locked,
// 24 no transponder). Memory addresses and lengths are in bytes.
//
// An inventory answers one record per living transponder while the RF field is on:
// source name, a 5-byte and an 8-byte field, the class (3 for EPC Gen 2), the
// identifier length and the identifier (the EPC).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/frames.hpp"

namespace zem::sim {

struct CnAvp {
  uint16_t type = 0;
  Bytes value;
};

// A request as the codec parsed it (Request::extra).
struct CnMessage {
  uint16_t number = 0;
  std::vector<CnAvp> avps;  // after the command AVP
  // The value of the first AVP of this type, or nullptr.
  const Bytes* find(uint16_t type) const;
};

// What a handler answers (Reply::extra): the AVPs between the echoed command and the
// result AVP; Reply::status is the result.
using CnAnswer = std::vector<CnAvp>;

// The module's own settings (reader.state<CnModule>()).
struct CnModule {
  uint8_t q = 4;
  std::array<uint8_t, 4> power = {0x00, 0x00, 0x00, 0x1E};
  bool rf_on = true;
  // 20 bytes; the library shows bytes 11..18 and reads the two digits at 17 and 18.
  Bytes identity = {'c', 'n', '-', 'u', 'h', 'f', '-', 'm', 'o', 'd',
                    ' ', 'F', 'W', ' ', 'V', '1', '.', '2', '3', 0x00};
};

// The module's attribute type of its identity.
inline constexpr uint16_t kCnAvpIdentity = 0x0020;

}  // namespace zem::sim
