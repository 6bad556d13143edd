// SPDX-License-Identifier: Apache-2.0
// The virtual reader's own frame layer: it parses what a host sends and builds what
// the reader answers. It has its own checksums and layouts, written from the wire
// side, and shares no code with the driver's frames.
//
// Classic frame (protocol type 3). Request for command 0x17 without data, and the
// reader's answer with status 0 and no data:
//   01 17 00 76 BB          start 0x01, command, n = 0, crc16 low, crc16 high
//   01 00 00 EF 63          start 0x01, status, n, data..., crc16 low, crc16 high
// Protocol-2 frame: 01 cmd n data... sum8 (sum of every byte before it).
// LEN frame (4098): LEN cmd data... crc-high crc-low; LEN counts the bytes after it
//   and the crc16 covers LEN .. data. The answer: LEN aux status data... hi lo, where
//   aux is a byte the host does not interpret (the reader echoes the command there).
// intprotv4 frame (4): 02 seq LENhi LENlo cmd data... crc-low crc-high; LEN counts
//   the command (status), the data and the two CRC bytes; the answer echoes seq.
// Tunnelled frame (4100): intprotv4 command 0x70 whose data are D0 FF 01 and a whole
//   LEN frame; the answer is an intprotv4 frame whose data are a LEN answer.
// cn module messages (4097): a codec that the cn module's file installs.
//
// Sequenced port: under protocol types 2 and 3 a host on a sequenced port appends one
// sequence byte to every request; the reader sends that byte back in front of its
// answer, and may set bit 0x40 (the link flag) of the answer's start byte.
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zem::sim {

using Bytes = std::vector<uint8_t>;

// CRC-16/MCRF4XX: reflected polynomial 0x8408, initial value 0xFFFF, no final XOR.
// Check value over "123456789": 0x6F91.
uint16_t crc16(const uint8_t* data, size_t n, uint16_t crc = 0xFFFF);
inline uint16_t crc16(const Bytes& b) { return crc16(b.data(), b.size()); }
// Sum of the bytes modulo 256.
uint8_t sum8(const uint8_t* data, size_t n);

// The frame kinds, numbered as the host's protocol types.
enum class FrameKind : int32_t {
  sum = 2,
  classic = 3,
  intprotv4 = 4,
  cn = 4097,
  len = 4098,
  tunnel = 4100,
};
// The frame kind of a protocol type; std::nullopt for one without frames (4099, -1).
std::optional<FrameKind> kind_of_protocol(int32_t protocol);
const char* kind_name(FrameKind kind);

inline constexpr uint8_t kClassicStart = 0x01;
inline constexpr uint8_t kIntprotStart = 0x02;
inline constexpr uint8_t kTunnelCommand = 0x70;
inline constexpr uint8_t kTunnelPrefix[3] = {0xD0, 0xFF, 0x01};
inline constexpr uint8_t kLinkFlag = 0x40;

// A request as the reader understood it.
struct Request {
  FrameKind kind = FrameKind::classic;
  uint16_t command = 0;  // tunnel: the inner LEN frame's command; cn: the codec's own code
  Bytes data;           // tunnel: the inner LEN frame's data
  uint8_t sequence = 0;  // intprotv4 and tunnel: the request's (outer) sequence value
  std::optional<uint8_t> link_sequence;  // sequenced port: the trailing sequence byte
  Bytes raw;            // the frame as received, without the trailing sequence byte
  std::any extra;       // what a codec of its own (cn) wants its handlers to see
};

// One answer frame. Handlers fill status and data; the optional fields let a handler
// or an injected fault shape the frame (all are honoured before the checksum is
// computed, so the checksum still matches).
struct Reply {
  uint8_t status = 0;
  Bytes data;
  uint32_t delay_ms = 0;               // after the previous frame (the first: after the request)
  std::optional<uint8_t> start;        // a start byte other than the kind's own
  std::optional<uint8_t> sequence;     // intprotv4/tunnel: echo this instead of the request's
  std::optional<uint8_t> aux;          // LEN frame byte 1 (default: the request's command)
  std::optional<uint8_t> inner_status; // tunnel: the inner LEN status (default: status)
  Bytes raw;                           // when not empty: sent as it stands, no framing
  std::any extra;                      // for a codec of its own (cn)
};

// Convenience constructors for handlers.
inline Reply ok(Bytes data = {}) { return Reply{.status = 0, .data = std::move(data)}; }
inline Reply status_only(uint8_t status) { return Reply{.status = status}; }

enum class ParseStatus : uint8_t {
  incomplete,  // could be this kind's frame, more bytes are needed
  not_mine,    // not this kind's frame
  bad,         // this kind's frame, but its checksum or layout is wrong (consumed bytes)
  frame,       // a whole frame (consumed bytes), request filled
};

struct ParseResult {
  ParseStatus status = ParseStatus::not_mine;
  size_t consumed = 0;
  Request request;
};

// What a parser needs to know about the link.
struct ParseContext {
  bool sequenced = false;  // classic and protocol-2 requests carry a trailing sequence byte
};

// One frame kind's parser and builder. The five built-in kinds have codecs here; the
// cn module's file installs its own (Registry::codec in sim/reader.hpp).
class Codec {
 public:
  virtual ~Codec() = default;
  virtual FrameKind kind() const = 0;
  // Looks at the bytes from the start of the buffer. Never reads past n.
  virtual ParseResult parse(const uint8_t* bytes, size_t n, const ParseContext& context) const = 0;
  // The answer frame (without any link sequence byte). request is default-built for a
  // frame that the reader sends unasked.
  virtual Bytes build(const Request& request, const Reply& reply) const = 0;
};

// The built-in codecs (FrameKind::cn has none built in: nullptr).
const Codec* builtin_codec(FrameKind kind);

// Frame builders and parsers of the built-in kinds, usable on their own.
// Answers (reply side):
Bytes build_classic_reply(const Reply& reply);                  // 01 st n data lo hi
Bytes build_sum_reply(const Reply& reply);                      // 01 st n data sum
Bytes build_len_reply(uint8_t command, const Reply& reply);     // LEN aux st data hi lo
Bytes build_intprot_reply(uint8_t sequence, const Reply& reply);  // 02 seq Lh Ll st data lo hi
Bytes build_tunnel_reply(uint8_t sequence, uint8_t command, const Reply& reply);
// Requests (host side), for tools and tests that play the host against the reader.
Bytes build_classic_request(uint8_t command, const Bytes& data);
Bytes build_sum_request(uint8_t command, const Bytes& data);
Bytes build_len_request(uint8_t command, const Bytes& data);
Bytes build_intprot_request(uint8_t sequence, uint8_t command, const Bytes& data);
Bytes build_tunnel_request(uint8_t sequence, uint8_t command, const Bytes& data);

// Parsers of the built-in request kinds.
ParseResult parse_classic_request(const uint8_t* bytes, size_t n, const ParseContext& context);
ParseResult parse_sum_request(const uint8_t* bytes, size_t n, const ParseContext& context);
ParseResult parse_len_request(const uint8_t* bytes, size_t n);
ParseResult parse_intprot_request(const uint8_t* bytes, size_t n);  // also yields tunnel requests

// Hex text helpers: "01 17 00" or "011700" (odd digits or other characters: empty).
Bytes from_hex(const std::string& text);
std::string hex_string(const Bytes& bytes);

}  // namespace zem::sim
