// SPDX-License-Identifier: Apache-2.0
// The virtual reader's pass-through commands: it hands a host-built request to a
// transponder (or to its secure access module) and answers with the raw answer.
//
//   0x7E  expected length, option, ISO 15693 request   -> the transponder's answer
//   0x7C  option bytes a, b, c, ISO 15693 request      -> the transponder's answer
//   0x7D  p1..p8, ISO 14443A frame                      -> the transponder's answer
//   0xE7  request for the secure access module          -> the module's answer
//
// 0x7E, 0x7C and 0xE7 are answered in every frame kind, 0x7D as a classic frame.
// Statuses: 0xB0 no transponder answered, 0xB1 the answer's CRC was wrong, 0xB2 a
// 4-bit answer where the request expected a CRC-carrying one, 0x02 a request too
// short for its leading bytes.
//
// 0x7D: the reader appends a CRC_A to the frame when p3 is 2, sends p7 valid bits of
// the last byte (0: all 8), and when p4 is 2 checks and removes the CRC_A of the
// answer. A 4-bit ACK/NAK comes back as one byte (0x0A for an ACK).
//
// ISO 15693 models live with their families: each installs a responder that sees one
// transponder of the field and the request bytes (flags, command, optional UID, data)
// and returns that transponder's answer (flags first), or nullopt when the transponder
// is not one of its models or does not answer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "sim/reader.hpp"

namespace zem::sim {

inline constexpr uint8_t kPassthroughNoAnswer = 0xB0;
inline constexpr uint8_t kPassthroughBadCrc = 0xB1;
inline constexpr uint8_t kPassthroughShortAnswer = 0xB2;
inline constexpr uint8_t kPassthroughBadRequest = 0x02;

// The leading bytes the host put before an ISO 15693 request.
struct Iso15693Carrier {
  uint8_t command = 0;   // 0x7E or 0x7C
  Bytes leading;         // 0x7E: expected length, option; 0x7C: a, b, c
};

// Answers an ISO 15693 request on behalf of one transponder of the field: when the
// transponder is one of the family's models and hears the request (addressed to its
// UID, or unaddressed), its answer as the reader returns it; nullopt when it is not
// the family's or stays silent.
using Iso15693Responder = std::function<std::optional<Bytes>(
    Reader&, Transponder&, const Bytes& request, const Iso15693Carrier&)>;
// The responders of 0x7E and 0x7C, in the order installed. A request is carried to the
// transponders of the field in their order (placing order) and the first that answers
// gives the answer, as the first to reply does on the air; for each transponder the
// responders are asked in turn, and in builds with assertions no two may answer for
// one transponder.
struct Iso15693Responders {
  std::vector<Iso15693Responder> list;
};
void add_iso15693_responder(Registry& registry, Iso15693Responder responder);

// The secure access module: answers each request with `answer(request)` (default: the
// status word 90 00), after `delay_ms`, or `long_delay_ms` for its long commands
// (request byte 1 0x52, or bytes 1 and 2 0x9A 0x14).
struct SamModel {
  std::function<Bytes(const Bytes&)> answer;
  uint32_t delay_ms = 30;
  uint32_t long_delay_ms = 1200;
};

}  // namespace zem::sim
