// SPDX-License-Identifier: Apache-2.0
// The virtual reader's frame layer (see frames.hpp for the byte layouts).
#include "sim/frames.hpp"

#include <algorithm>

namespace zem::sim {

// Works least significant bit first with the reflected polynomial 0x8408 and no final inversion.
// The result can be passed back in as crc to continue over further bytes, and n = 0 returns crc
// unchanged.
uint16_t crc16(const uint8_t* data, size_t n, uint16_t crc) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0x8408) : uint16_t(crc >> 1);
  }
  return crc;
}

// The sum wraps modulo 256: F0 and 20 give 10.
uint8_t sum8(const uint8_t* data, size_t n) {
  uint8_t s = 0;
  for (size_t i = 0; i < n; ++i) s = uint8_t(s + data[i]);
  return s;
}

// A number without a frame kind, such as 4099, gives nullopt instead of a default kind.
std::optional<FrameKind> kind_of_protocol(int32_t protocol) {
  switch (protocol) {
    case 2: return FrameKind::sum;
    case 3: return FrameKind::classic;
    case 4: return FrameKind::intprotv4;
    case 4097: return FrameKind::cn;
    case 4098: return FrameKind::len;
    case 4100: return FrameKind::tunnel;
    default: return std::nullopt;
  }
}

const char* kind_name(FrameKind kind) {
  switch (kind) {
    case FrameKind::sum: return "protocol-2";
    case FrameKind::classic: return "classic";
    case FrameKind::intprotv4: return "intprotv4";
    case FrameKind::cn: return "cn";
    case FrameKind::len: return "LEN";
    case FrameKind::tunnel: return "tunnel";
  }
  return "unknown";
}

namespace {

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Data bytes that fit a frame whose length field is one byte.
Bytes capped(const Bytes& data, size_t most) {
  // Excess bytes are dropped without notice, so that the length byte written by the caller agrees
  // with the data actually sent.
  return data.size() <= most ? data : Bytes(data.begin(), data.begin() + long(most));
}

// The CRC is taken before the first push, so it covers just the bytes already in the frame. Low
// byte first is what makes a CRC over the complete frame come out as zero, which parse_short uses
// as its check.
void append_crc_lo_hi(Bytes& frame) {
  uint16_t c = crc16(frame);
  frame.push_back(uint8_t(c & 0xFF));
  frame.push_back(uint8_t(c >> 8));
}

// High byte first, as the LEN frames carry it. In this order the zero remainder does not hold, so
// parse_len compares the two bytes one by one.
void append_crc_hi_lo(Bytes& frame) {
  uint16_t c = crc16(frame);
  frame.push_back(uint8_t(c >> 8));
  frame.push_back(uint8_t(c & 0xFF));
}

// 01 first n data, without the checksum.
Bytes short_frame_body(uint8_t start, uint8_t first, const Bytes& data) {
  // 255 is the most that the one-byte count can state.
  Bytes d = capped(data, 255);
  Bytes f{start, first, uint8_t(d.size())};
  append(f, d);
  return f;
}

// The length field leaves out itself, the start and the sequence byte, so a frame is LEN + 4 bytes
// long. Two data bytes give LEN 00 05 and nine bytes in total.
Bytes intprot_frame(uint8_t start, uint8_t sequence, uint8_t first, const Bytes& data) {
  // LEN counts the command or status, the data and the two CRC bytes.
  const size_t len = data.size() + 3;
  Bytes f{start, sequence, uint8_t(len >> 8), uint8_t(len & 0xFF), first};
  append(f, data);
  append_crc_lo_hi(f);
  return f;
}

// A LEN reply without framing around it: LEN aux status data hi lo.
Bytes len_reply_frame(uint8_t command, const Reply& reply, uint8_t status) {
  // LEN counts aux, status, data and two CRC bytes but not itself, so 251 data bytes reach the
  // maximum of 255.
  Bytes d = capped(reply.data, 251);
  // An override in reply.start takes the place of the length byte and reply.aux that of the echoed
  // command. The CRC is computed afterwards, so it matches even a frame with a deliberately odd
  // header.
  Bytes f{reply.start.value_or(uint8_t(d.size() + 4)), reply.aux.value_or(command), status};
  append(f, d);
  append_crc_hi_lo(f);
  return f;
}

// Short frames (classic, protocol 2): 01 cmd n data + checksum of check_bytes bytes.
ParseResult parse_short(const uint8_t* b, size_t n, const ParseContext& context, FrameKind kind) {
  ParseResult r;
  // The comma expression sets the status and then returns r, a form used throughout the parsers.
  // Incomplete asks for more bytes and leaves consumed unset.
  if (n == 0) return r.status = ParseStatus::incomplete, r;
  if (b[0] != kClassicStart) return r;  // not_mine
  if (n < 3) return r.status = ParseStatus::incomplete, r;
  const size_t data_n = b[2];
  // The fixed part is start, command and count plus two CRC bytes or one sum byte. Two data bytes
  // make 7 bytes for classic and 6 for protocol 2.
  const size_t frame_n = data_n + (kind == FrameKind::classic ? 5 : 4);
  // On a sequenced link one more byte follows the checksum. It is not covered by the check but
  // must have arrived and is counted as consumed, or it would be taken for the start of the next
  // frame.
  const size_t total = frame_n + (context.sequenced ? 1 : 0);
  if (n < total) return r.status = ParseStatus::incomplete, r;
  // Set before the check, so that a bad frame also tells the caller how many bytes it occupied.
  r.consumed = total;
  const bool good = kind == FrameKind::classic ? crc16(b, frame_n) == 0
                                               : sum8(b, frame_n - 1) == b[frame_n - 1];
  if (!good) return r.status = ParseStatus::bad, r;
  r.status = ParseStatus::frame;
  r.request.kind = kind;
  r.request.command = b[1];
  r.request.data.assign(b + 3, b + 3 + data_n);
  // The raw copy ends with the checksum; the link sequence is kept apart in its own field.
  r.request.raw.assign(b, b + frame_n);
  if (context.sequenced) r.request.link_sequence = b[frame_n];
  return r;
}

// A LEN frame at b (request layout: LEN cmd data hi lo); inner tells the caller
// whether it stands alone or inside a tunnel.
ParseResult parse_len(const uint8_t* b, size_t n) {
  ParseResult r;
  if (n == 0) return r.status = ParseStatus::incomplete, r;
  // There is no start byte to recognise, so a first byte of 3 or more is taken as a length.
  const size_t len = b[0];
  if (len < 3) return r;  // a LEN frame has at least command and CRC after its length
  const size_t total = len + 1;
  if (n < total) return r.status = ParseStatus::incomplete, r;
  r.consumed = total;
  // The CRC covers the length, the command and the data. With LEN = 5 the frame has six bytes: the
  // first four are checked and b[4] and b[5] hold the CRC.
  const uint16_t c = crc16(b, len - 1);
  if (b[len - 1] != uint8_t(c >> 8) || b[len] != uint8_t(c & 0xFF)) return r.status = ParseStatus::bad, r;
  r.status = ParseStatus::frame;
  r.request.kind = FrameKind::len;
  r.request.command = b[1];
  // LEN = 3 makes this range empty, a command without data.
  r.request.data.assign(b + 2, b + len - 1);
  r.request.raw.assign(b, b + total);
  return r;
}

// The largest request frame the reader takes in (a host's requests stay within 255
// bytes; some room for a host that sends more).
constexpr size_t kMostRequest = 1024;

// Serves both short protocols, which differ in their checksum. The request is not needed for
// building, because the reply has the status where the request had its command.
class ShortCodec final : public Codec {
 public:
  explicit ShortCodec(FrameKind kind) : kind_(kind) {}
  FrameKind kind() const override { return kind_; }
  ParseResult parse(const uint8_t* b, size_t n, const ParseContext& c) const override {
    return parse_short(b, n, c, kind_);
  }
  Bytes build(const Request&, const Reply& reply) const override {
    return kind_ == FrameKind::classic ? build_classic_reply(reply) : build_sum_reply(reply);
  }

 private:
  FrameKind kind_;
};

// Building needs the request, since the reply repeats its command byte unless reply.aux overrides
// it.
class LenCodec final : public Codec {
 public:
  FrameKind kind() const override { return FrameKind::len; }
  ParseResult parse(const uint8_t* b, size_t n, const ParseContext&) const override {
    return parse_len_request(b, n);
  }
  Bytes build(const Request& request, const Reply& reply) const override {
    return build_len_reply(uint8_t(request.command), reply);
  }
};

// One parser accepts plain and tunnelled requests alike, whichever kind the codec was created for.
class IntprotCodec final : public Codec {
 public:
  explicit IntprotCodec(FrameKind kind) : kind_(kind) {}
  FrameKind kind() const override { return kind_; }
  ParseResult parse(const uint8_t* b, size_t n, const ParseContext&) const override {
    return parse_intprot_request(b, n);
  }
  Bytes build(const Request& request, const Reply& reply) const override {
    const uint8_t sequence = reply.sequence.value_or(request.sequence);
    // The choice follows the parsed request and not kind_, so a host that mixes plain and
    // tunnelled requests gets each answered in its own form.
    return request.kind == FrameKind::tunnel
               ? build_tunnel_reply(sequence, uint8_t(request.command), reply)
               : build_intprot_reply(sequence, reply);
  }

 private:
  FrameKind kind_;
};

}  // namespace

// The codecs are function-local statics without changing state, so the pointers stay valid and can
// be shared; the caller does not own them. Callers must handle null, which is the result for cn.
const Codec* builtin_codec(FrameKind kind) {
  static const ShortCodec sum(FrameKind::sum);
  static const ShortCodec classic(FrameKind::classic);
  static const LenCodec len;
  static const IntprotCodec intprot(FrameKind::intprotv4);
  static const IntprotCodec tunnel(FrameKind::tunnel);
  switch (kind) {
    case FrameKind::sum: return &sum;
    case FrameKind::classic: return &classic;
    case FrameKind::len: return &len;
    case FrameKind::intprotv4: return &intprot;
    case FrameKind::tunnel: return &tunnel;
    case FrameKind::cn: return nullptr;
  }
  return nullptr;
}

Bytes build_classic_reply(const Reply& reply) {
  Bytes f = short_frame_body(reply.start.value_or(kClassicStart), reply.status, reply.data);
  append_crc_lo_hi(f);
  return f;
}

Bytes build_sum_reply(const Reply& reply) {
  Bytes f = short_frame_body(reply.start.value_or(kClassicStart), reply.status, reply.data);
  // The sum is taken over the start, status, count and data, before it is itself appended.
  f.push_back(sum8(f.data(), f.size()));
  return f;
}

Bytes build_len_reply(uint8_t command, const Reply& reply) {
  return len_reply_frame(command, reply, reply.status);
}

Bytes build_intprot_reply(uint8_t sequence, const Reply& reply) {
  return intprot_frame(reply.start.value_or(kIntprotStart), sequence, reply.status, reply.data);
}

Bytes build_tunnel_reply(uint8_t sequence, uint8_t command, const Reply& reply) {
  Reply inner = reply;
  // Left in place, the override would also replace the length byte of the inner LEN frame. The aux
  // override stays, as it belongs to the inner frame.
  inner.start.reset();  // the start override is the outer frame's
  // Without a status of its own the inner frame repeats the outer one. A reply without data gives
  // five inner bytes, hence an outer LEN of 8.
  const Bytes len = len_reply_frame(command, inner, reply.inner_status.value_or(reply.status));
  return intprot_frame(reply.start.value_or(kIntprotStart), sequence, reply.status, len);
}

Bytes build_classic_request(uint8_t command, const Bytes& data) {
  Bytes f = short_frame_body(kClassicStart, command, data);
  append_crc_lo_hi(f);
  return f;
}

Bytes build_sum_request(uint8_t command, const Bytes& data) {
  Bytes f = short_frame_body(kClassicStart, command, data);
  f.push_back(sum8(f.data(), f.size()));
  return f;
}

Bytes build_len_request(uint8_t command, const Bytes& data) {
  // A request has no status byte, so one more data byte fits than in a reply: 252 + 3 = 255.
  Bytes d = capped(data, 252);
  Bytes f{uint8_t(d.size() + 3), command};
  append(f, d);
  append_crc_hi_lo(f);
  return f;
}

Bytes build_intprot_request(uint8_t sequence, uint8_t command, const Bytes& data) {
  return intprot_frame(kIntprotStart, sequence, command, data);
}

// Wraps a complete LEN frame, with its own CRC, behind the prefix and adds the outer CRC around
// both. The tunnel reply carries its LEN frame without a prefix.
Bytes build_tunnel_request(uint8_t sequence, uint8_t command, const Bytes& data) {
  Bytes inner(std::begin(kTunnelPrefix), std::end(kTunnelPrefix));
  append(inner, build_len_request(command, data));
  return intprot_frame(kIntprotStart, sequence, kTunnelCommand, inner);
}

ParseResult parse_classic_request(const uint8_t* bytes, size_t n, const ParseContext& context) {
  return parse_short(bytes, n, context, FrameKind::classic);
}

ParseResult parse_sum_request(const uint8_t* bytes, size_t n, const ParseContext& context) {
  return parse_short(bytes, n, context, FrameKind::sum);
}

ParseResult parse_len_request(const uint8_t* bytes, size_t n) { return parse_len(bytes, n); }

ParseResult parse_intprot_request(const uint8_t* b, size_t n) {
  ParseResult r;
  if (n == 0) return r.status = ParseStatus::incomplete, r;
  if (b[0] != kIntprotStart) return r;
  // Four bytes are needed before the length in bytes 2 and 3 can be read.
  if (n < 4) return r.status = ParseStatus::incomplete, r;
  const size_t len = size_t(b[2]) * 256 + b[3];
  // LEN must cover at least the command and CRC. A length above 1020 is turned down from the
  // header alone, so the reader does not wait for the rest of an oversized frame.
  if (len < 3 || len + 4 > kMostRequest) return r;  // not a frame this reader takes
  const size_t total = len + 4;
  if (n < total) return r.status = ParseStatus::incomplete, r;
  r.consumed = total;
  const uint16_t c = crc16(b, total - 2);
  if (b[total - 2] != uint8_t(c & 0xFF) || b[total - 1] != uint8_t(c >> 8))
    return r.status = ParseStatus::bad, r;
  r.status = ParseStatus::frame;
  r.request.kind = FrameKind::intprotv4;
  r.request.sequence = b[1];
  r.request.command = b[4];
  // Data lies between the command and the CRC; LEN = 3 leaves it empty.
  r.request.data.assign(b + 5, b + total - 2);
  r.request.raw.assign(b, b + total);
  const Bytes& d = r.request.data;
  // The size test protects the three-byte comparison and asks for at least one byte after the
  // prefix. A tunnel command that does not fit this pattern stays an ordinary intprotv4 request.
  if (b[4] == kTunnelCommand && d.size() > 3 && std::equal(d.begin(), d.begin() + 3, kTunnelPrefix)) {
    ParseResult inner = parse_len(d.data() + 3, d.size() - 3);
    // The inner frame must be valid and fill the data exactly; a short one or leftover bytes make
    // the whole frame bad.
    if (inner.status != ParseStatus::frame || inner.consumed != d.size() - 3) {
      r.status = ParseStatus::bad;
      // Drops the outer fields already filled in, while consumed keeps the full length so that the
      // caller can skip the frame.
      r.request = Request{};
      return r;
    }
    r.request.kind = FrameKind::tunnel;
    // Command and data now come from the inner frame, while sequence and raw still describe the
    // outer one. IntprotCodec::build needs that sequence for its reply.
    r.request.command = inner.request.command;
    r.request.data = inner.request.data;
  }
  return r;
}

// Accepts digits of either case, so "E2 00" and "E200" give the same two bytes. Malformed text
// gives an empty result, which cannot be told apart from empty input.
Bytes from_hex(const std::string& text) {
  Bytes out;
  // Holds the first digit of a pair, with -1 meaning that none is waiting.
  int high = -1;
  for (char ch : text) {
    int v;
    if (ch >= '0' && ch <= '9') v = ch - '0';
    else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
    else if (ch == ' ' || ch == '\t' || ch == '\n' || ch == ':' || ch == ',') {
      if (high >= 0) return {};  // a lone digit between separators
      continue;
    } else {
      return {};
    }
    if (high < 0) {
      high = v;
    } else {
      out.push_back(uint8_t(high * 16 + v));
      high = -1;
    }
  }
  // An odd number of digits voids the whole text instead of dropping the last digit.
  if (high >= 0) return {};
  return out;
}

// Writes two upper-case digits per byte with single spaces between them, for instance "0A FF", a
// form that from_hex reads back.
std::string hex_string(const Bytes& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) s += ' ';
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

}  // namespace zem::sim
