// SPDX-License-Identifier: Apache-2.0
#include "core/frames.hpp"

#include <algorithm>
#include <cstring>

#include "core/results.hpp"

namespace zem {

// Works bit by bit, lowest bit first, and does not invert the result. Running it over data
// followed by its own CRC, low byte first, therefore gives 0, which frame_check uses for the
// classic type.
uint16_t crc16(const uint8_t* data, size_t n, uint16_t crc) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
  }
  return crc;
}

uint8_t sum8(const uint8_t* data, size_t n) {
  uint8_t s = 0;
  for (size_t i = 0; i < n; ++i) s = static_cast<uint8_t>(s + data[i]);
  return s;
}

uint8_t crc16_frame_lo(const uint8_t* frame) { return crc16(frame, frame[2] + 3u) & 0xFF; }
uint8_t crc16_frame_hi(const uint8_t* frame) { return crc16(frame, frame[2] + 3u) >> 8; }
uint8_t sum8_frame(const uint8_t* frame) { return sum8(frame, frame[2] + 3u); }

uint8_t len_frame_crc_lo(const uint8_t* frame) {
  // The length byte counts what follows it, CRC included, so the CRC covers frame[0] - 1 bytes
  // from the start. For 0 that subtraction would wrap to a huge count.
  if (frame[0] < 2) return 255;
  return crc16(frame, frame[0] - 1u) & 0xFF;
}
uint8_t len_frame_crc_hi(const uint8_t* frame) {
  if (frame[0] < 2) return 255;
  return crc16(frame, frame[0] - 1u) >> 8;
}

namespace {

// Every frame kind the library speaks.
//
// classic (3):     01 cmd n data.. lo hi            reply 01 status n data.. lo hi
// protocol 2:      01 cmd n data.. sum              reply 01 status n data.. sum
// intprotv4 (4):   02 seq LENhi LENlo cmd data.. lo hi, LEN = n + 3
//                  reply 02 seq LENhi LENlo status data.. lo hi
// LEN (4098):      LEN cmd data.. hi lo, LEN = n + 3    reply LEN x status data.. hi lo
// tunnelled (4100): a LEN frame behind D0 FF 01 as the data of intprotv4 command 0x70;
//                  the reply is an intprotv4 frame whose data are a LEN reply (inner
//                  LEN at 5, data from 8).
constexpr FrameKind kFrameKinds[] = {
    {.protocol = kProtocolSum, .name = "protocol 2", .checksum = Checksum::sum8, .start = 0x01,
     .request_length = {2, 1, 0}, .command_at = 1, .data_at = 3,
     .header_size = 4, .reply_checksum = Checksum::sum8, .reply_start = 0x01,
     .reply_size = {2, 1, 4}, .min_size = 4, .status_at = 1, .reply_data_at = 3,
     .data_count = {2, 1, 0}, .link_sequence = true},
    {.protocol = kProtocolClassic, .name = "classic", .checksum = Checksum::crc16_low_first,
     .start = 0x01, .request_length = {2, 1, 0}, .command_at = 1, .data_at = 3,
     .header_size = 5, .reply_checksum = Checksum::crc16_low_first, .reply_start = 0x01,
     .reply_size = {2, 1, 5}, .min_size = 5, .status_at = 1, .reply_data_at = 3,
     .data_count = {2, 1, 0}, .link_sequence = true},
    {.protocol = kProtocolIntprotV4, .name = "intprotv4", .checksum = Checksum::crc16_low_first,
     .start = 0x02, .sequence_at = 1, .request_length = {2, 2, 3}, .command_at = 4, .data_at = 5,
     .sends_string_a = true,
     .header_size = 7, .reply_checksum = Checksum::crc16_low_first, .reply_start = 0x02,
     .echoes_sequence = true, .reply_size = {2, 2, 4}, .min_size = 7, .status_at = 4,
     .reply_data_at = 5, .data_count = {2, 2, -3}},
    {.protocol = kProtocolLen, .name = "LEN", .checksum = Checksum::crc16_high_first,
     .request_length = {0, 1, 3}, .command_at = 1, .data_at = 2,
     .header_size = 4, .reply_checksum = Checksum::crc16_high_first, .reply_size = {0, 1, 1},
     .min_size = 3, .status_at = 2, .status_no_transponder = 5, .reply_data_at = 3,
     .data_count = {0, 1, -4}},
    {.protocol = kProtocolTunnel, .name = "tunnelled", .checksum = Checksum::crc16_high_first,
     .request_length = {0, 1, 3}, .command_at = 1, .data_at = 2,
     .carrier = kProtocolIntprotV4, .carrier_command = kTunnelCommand, .carrier_lead = {0xD0, 0xFF, 0x01},
     .header_size = 7, .reply_checksum = Checksum::crc16_low_first, .reply_start = 0x02,
     .echoes_sequence = true, .reply_size = {2, 2, 4}, .min_size = 7, .status_at = 4,
     .reply_data_at = 8, .data_count = {5, 1, -4}},
};

size_t checksum_size(Checksum c) { return c == Checksum::sum8 ? 1 : 2; }

// The check bytes of the first n bytes of frame, in their order.
void checksum_bytes(Checksum c, const uint8_t* frame, size_t n, uint8_t out[2]) {
  if (c == Checksum::sum8) {
    out[0] = sum8(frame, n);
    return;
  }
  const uint16_t crc = crc16(frame, n);
  const uint8_t lo = crc & 0xFF, hi = crc >> 8;
  out[0] = c == Checksum::crc16_low_first ? lo : hi;
  out[1] = c == Checksum::crc16_low_first ? hi : lo;
}

// Writes the check bytes of the first n bytes of frame behind them; returns n plus
// their count.
size_t put_checksum(Checksum c, uint8_t* frame, size_t n) {
  uint8_t check[2];
  checksum_bytes(c, frame, n, check);
  std::memcpy(frame + n, check, checksum_size(c));
  return n + checksum_size(c);
}

// True when the check bytes behind the first n bytes of frame are right.
bool checksum_holds(Checksum c, const uint8_t* frame, size_t n) {
  uint8_t check[2];
  checksum_bytes(c, frame, n, check);
  return std::memcmp(frame + n, check, checksum_size(c)) == 0;
}

void put_length(uint8_t* frame, const LengthField& field, size_t value) {
  if (field.width == 2) {
    frame[field.at] = static_cast<uint8_t>(value >> 8);
    frame[field.at + 1] = static_cast<uint8_t>(value);
  } else {
    frame[field.at] = static_cast<uint8_t>(value);
  }
}

// One request frame of the kind into out (data_at + n + check bytes); returns its size.
size_t encode_one(const FrameKind& k, uint8_t sequence, uint8_t command, const uint8_t* data,
                  size_t n, uint8_t* out) {
  if (k.start >= 0) out[0] = static_cast<uint8_t>(k.start);
  if (k.sequence_at >= 0) out[k.sequence_at] = sequence;
  put_length(out, k.request_length, n + k.request_length.adds);
  out[k.command_at] = command;
  if (n > 0) std::memcpy(out + k.data_at, data, n);
  return put_checksum(k.checksum, out, k.data_at + n);
}

// Bytes a request frame of the kind adds to its data.
size_t overhead(const FrameKind& k) {
  size_t own = k.data_at + checksum_size(k.checksum);
  if (k.carrier != 0) own += sizeof k.carrier_lead + overhead(request_frame_kind(k.carrier));
  return own;
}

// Whether a request of the kind carries a sequence value of its own or its carrier's.
bool draws_sequence(const FrameKind& k) {
  if (k.sequence_at >= 0) return true;
  return k.carrier != 0 && draws_sequence(request_frame_kind(k.carrier));
}

// Appends a length-prefixed string's bytes.
void append(uint8_t* out, size_t& at, const uint8_t* lp) {
  std::memcpy(out + at, lp + 1, lp[0]);
  at += lp[0];
}

}  // namespace

const FrameKind* frame_kind(int32_t protocol) {
  for (const FrameKind& k : kFrameKinds) {
    if (k.protocol == protocol) return &k;
  }
  return nullptr;
}

const FrameKind& request_frame_kind(int32_t protocol) {
  const FrameKind* k = frame_kind(protocol);
  return k != nullptr ? *k : *frame_kind(kProtocolIntprotV4);
}

size_t frame_max_data(const FrameKind& kind) { return 255 - overhead(kind); }

bool frame_draws_sequence(int32_t protocol) { return draws_sequence(request_frame_kind(protocol)); }

uint32_t length_value(const uint8_t* frame, const LengthField& field) {
  if (field.width == 2) return frame[field.at] * 256u + frame[field.at + 1];
  return frame[field.at];
}

uint32_t frame_encode(int32_t protocol, uint32_t* sequence_out, uint8_t sequence, uint8_t command,
                      const uint8_t* data_a, const uint8_t* data_b, const uint8_t* data_c,
                      uint8_t* frame_out) {
  if (frame_out == nullptr || data_b == nullptr || data_c == nullptr) return kNotSupported;
  const FrameKind& kind = request_frame_kind(protocol);
  if (kind.sends_string_a && data_a == nullptr) return kNotSupported;

  uint8_t data[3 * 255];
  size_t n = 0;
  if (kind.sends_string_a) append(data, n, data_a);
  append(data, n, data_b);
  append(data, n, data_c);
  if (n > frame_max_data(kind)) return kNotSupported;

  uint8_t* out = frame_out + 1;
  size_t size = 0;
  if (kind.carrier != 0) {
    uint8_t inner[sizeof kind.carrier_lead + 255] = {};
    std::memcpy(inner, kind.carrier_lead, sizeof kind.carrier_lead);
    const size_t inner_size =
        sizeof kind.carrier_lead + encode_one(kind, 0, command, data, n, inner + sizeof kind.carrier_lead);
    size = encode_one(request_frame_kind(kind.carrier), sequence, kind.carrier_command, inner,
                      inner_size, out);
  } else {
    size = encode_one(kind, sequence, command, data, n, out);
  }
  if (sequence_out != nullptr && draws_sequence(kind)) *sequence_out = sequence;
  frame_out[0] = static_cast<uint8_t>(size);
  return kOk;
}

uint32_t frame_check(int32_t protocol, const uint8_t* r, size_t n) {
  if (r == nullptr) return 0;
  const FrameKind* k = frame_kind(protocol);
  if (k == nullptr) return 0;
  if (n < size_t{k->reply_size.at} + k->reply_size.width) return 0;
  const size_t total = length_value(r, k->reply_size) + k->reply_size.adds;
  if (total < k->min_size || n < total) return 0;
  return checksum_holds(k->reply_checksum, r, total - checksum_size(k->reply_checksum)) ? 1 : 0;
}

namespace {

// The fields of a request frame of kind k filling exactly n bytes; kind 0 when it does not.
TracedFrame traced_request(const FrameKind& k, const uint8_t* b, size_t n) {
  TracedFrame t;
  const size_t length_end = size_t{k.request_length.at} + k.request_length.width;
  if (n <= k.command_at || n < length_end || n < k.data_at) return t;
  if (k.start >= 0 && b[0] != k.start) return t;
  const int32_t data = static_cast<int32_t>(length_value(b, k.request_length)) - k.request_length.adds;
  const size_t size = k.data_at + checksum_size(k.checksum) + static_cast<size_t>(data < 0 ? 0 : data);
  if (data < 0 || size != n) return t;
  t.kind = k.protocol;
  t.code = b[k.command_at];
  t.data = data;
  t.size = static_cast<int32_t>(size);
  t.checksum = checksum_holds(k.checksum, b, size - checksum_size(k.checksum)) ? 1 : 0;
  if (k.sequence_at >= 0) t.sequence = b[k.sequence_at];
  return t;
}

// A request of a carried kind: its carrier's frame around the lead and a frame of the kind.
TracedFrame traced_carried(const FrameKind& k, const uint8_t* b, size_t n) {
  TracedFrame outer = traced_request(request_frame_kind(k.carrier), b, n);
  if (outer.kind == 0 || outer.code != k.carrier_command) return TracedFrame{};
  const size_t at = request_frame_kind(k.carrier).data_at;
  const size_t lead = sizeof k.carrier_lead;
  if (static_cast<size_t>(outer.data) < lead || std::memcmp(b + at, k.carrier_lead, lead) != 0) {
    return TracedFrame{};
  }
  TracedFrame inner = traced_request(k, b + at + lead, static_cast<size_t>(outer.data) - lead);
  if (inner.kind == 0) return inner;
  inner.size = outer.size;
  inner.checksum = outer.checksum == 1 && inner.checksum == 1 ? 1 : 0;
  inner.sequence = outer.sequence;
  return inner;
}

// The fields of a reply piece of kind k; kind 0 when its start byte is another.
TracedFrame traced_reply(const FrameKind& k, const uint8_t* b, size_t n) {
  TracedFrame t;
  if (n == 0 || (k.reply_start >= 0 && b[0] != k.reply_start)) return t;
  t.kind = k.protocol;
  if (n > k.status_at) t.code = b[k.status_at];
  if (n >= size_t{k.data_count.at} + k.data_count.width) {
    const int32_t value = static_cast<int32_t>(length_value(b, k.data_count));
    const int32_t own = -std::min<int32_t>(k.data_count.adds, 0);
    t.data = value > own ? value - own : 0;
  }
  if (n >= size_t{k.reply_size.at} + k.reply_size.width) {
    const size_t size = length_value(b, k.reply_size) + k.reply_size.adds;
    t.size = static_cast<int32_t>(size);
    if (size >= k.min_size && n >= size) {
      t.checksum = checksum_holds(k.reply_checksum, b, size - checksum_size(k.reply_checksum)) ? 1 : 0;
    }
  }
  if (k.echoes_sequence && n > 1) t.sequence = b[1];
  return t;
}

TracedFrame traced(const FrameKind& k, bool reply, const uint8_t* b, size_t n) {
  if (reply) return traced_reply(k, b, n);
  return k.carrier != 0 ? traced_carried(k, b, n) : traced_request(k, b, n);
}

}  // namespace

TracedFrame decode_traced(bool reply, const uint8_t* bytes, size_t count, bool link_sequenced,
                          int32_t first) {
  if (bytes == nullptr) count = 0;
  int32_t link_sequence = -1;
  // A copy (the link flag of a reply's start byte is cleared in it) with room for the
  // longest frame of every kind; longer pieces are decoded from their first 1024 bytes.
  uint8_t b[1024];
  size_t n = 0;
  if (link_sequenced && count > 0) {
    if (reply) {
      link_sequence = bytes[0];
      n = std::min(count - 1, sizeof b);
      std::memcpy(b, bytes + 1, n);
      // The reply's start byte carries the link flag.
      if (n > 0) b[0] = static_cast<uint8_t>(b[0] & ~0x40);
    } else {
      link_sequence = bytes[count - 1];
      n = std::min(count - 1, sizeof b);
      std::memcpy(b, bytes, n);
    }
  } else if (count > 0) {
    n = std::min(count, sizeof b);
    std::memcpy(b, bytes, n);
  }
  TracedFrame found;
  auto consider = [&](const FrameKind& k) {
    if (found.kind != 0 && found.checksum == 1) return;
    TracedFrame t = traced(k, reply, b, n);
    if (t.kind != 0 && (found.kind == 0 || t.checksum == 1)) found = t;
  };
  if (const FrameKind* k = frame_kind(first); k != nullptr) consider(*k);
  // A carried request is also a frame of its carrier: the carried kinds go first.
  if (!reply) {
    for (const FrameKind& k : kFrameKinds) {
      if (k.carrier != 0) consider(k);
    }
  }
  for (const FrameKind& k : kFrameKinds) consider(k);
  found.link_sequence = link_sequence;
  return found;
}

const char* frame_kind_name(int32_t protocol) {
  const FrameKind* k = frame_kind(protocol);
  return k != nullptr ? k->name : "unknown";
}

size_t classic_encode(uint8_t command, const uint8_t* data, size_t n, uint8_t* out) {
  const FrameKind& classic = *frame_kind(kProtocolClassic);
  if (n > frame_max_data(classic) || (n > 0 && data == nullptr)) return 0;
  return encode_one(classic, 0, command, data, n, out);
}

bool classic_check(const uint8_t* reply, size_t n) {
  // The CRC covers the first length+3 bytes and stands in the last two bytes received.
  if (n < 5 || reply[0] != 0x01) return false;
  size_t covered = reply[2] + 3u;
  // The covered part may end before the CRC: in an 8-byte reply with length 2 it is bytes 0 to 4,
  // and the CRC is read from bytes 6 and 7.
  if (covered > n - 2) return false;
  uint16_t crc = crc16(reply, covered);
  return reply[n - 2] == (crc & 0xFF) && reply[n - 1] == (crc >> 8);
}

}  // namespace zem
