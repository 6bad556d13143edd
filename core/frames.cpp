// SPDX-License-Identifier: Apache-2.0
#include "core/frames.hpp"

#include <cstring>

#include "core/results.hpp"

namespace zem {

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
  if (frame[0] < 2) return 255;
  return crc16(frame, frame[0] - 1u) & 0xFF;
}
uint8_t len_frame_crc_hi(const uint8_t* frame) {
  if (frame[0] < 2) return 255;
  return crc16(frame, frame[0] - 1u) >> 8;
}

namespace {

// Appends a length-prefixed string's bytes.
void append(uint8_t* out, size_t& at, const uint8_t* lp) {
  std::memcpy(out + at, lp + 1, lp[0]);
  at += lp[0];
}

// 02 seq LENhi LENlo cmd data lo hi into body (body needs 7 + n bytes).
size_t intprot_frame(uint8_t* body, uint8_t sequence, uint8_t command, const uint8_t* data, size_t n) {
  size_t len = n + 3;
  body[0] = 0x02;
  body[1] = sequence;
  body[2] = static_cast<uint8_t>(len >> 8);
  body[3] = static_cast<uint8_t>(len);
  body[4] = command;
  std::memcpy(body + 5, data, n);
  uint16_t crc = crc16(body, 5 + n);
  body[5 + n] = crc & 0xFF;
  body[6 + n] = crc >> 8;
  return 7 + n;
}

// LEN cmd data hi lo into body (body needs 4 + n bytes).
size_t len_frame(uint8_t* body, uint8_t command, const uint8_t* data, size_t n) {
  body[0] = static_cast<uint8_t>(n + 3);
  body[1] = command;
  std::memcpy(body + 2, data, n);
  uint16_t crc = crc16(body, 2 + n);
  body[2 + n] = crc >> 8;
  body[3 + n] = crc & 0xFF;
  return 4 + n;
}

}  // namespace

uint32_t frame_encode(int32_t protocol, uint32_t* sequence_out, uint8_t sequence, uint8_t command,
                      const uint8_t* data_a, const uint8_t* data_b, const uint8_t* data_c,
                      uint8_t* frame_out) {
  if (frame_out == nullptr || data_b == nullptr || data_c == nullptr) return kNotSupported;
  bool intprot = protocol != kProtocolSum && protocol != kProtocolClassic && protocol != kProtocolLen &&
                 protocol != kProtocolTunnel;
  if (intprot && data_a == nullptr) return kNotSupported;

  uint8_t data[3 * 255];
  size_t n = 0;
  if (intprot) append(data, n, data_a);
  append(data, n, data_b);
  append(data, n, data_c);

  uint8_t* out = frame_out + 1;
  size_t size = 0;
  switch (protocol) {
    case kProtocolSum:
      if (n > 251) return kNotSupported;
      out[0] = 0x01;
      out[1] = command;
      out[2] = static_cast<uint8_t>(n);
      std::memcpy(out + 3, data, n);
      out[3 + n] = sum8(out, 3 + n);
      size = n + 4;
      break;
    case kProtocolClassic:
      if (n > 250) return kNotSupported;
      size = classic_encode(command, data, n, out);
      break;
    case kProtocolLen:
      if (n > 251) return kNotSupported;
      size = len_frame(out, command, data, n);
      break;
    case kProtocolTunnel: {
      if (n > 241) return kNotSupported;
      uint8_t inner[3 + 255 + 4] = {0xD0, 0xFF, 0x01};
      size_t inner_size = 3 + len_frame(inner + 3, command, data, n);
      size = intprot_frame(out, sequence, kTunnelCommand, inner, inner_size);
      if (sequence_out != nullptr) *sequence_out = sequence;
      break;
    }
    default:
      if (n > 248) return kNotSupported;
      size = intprot_frame(out, sequence, command, data, n);
      if (sequence_out != nullptr) *sequence_out = sequence;
      break;
  }
  frame_out[0] = static_cast<uint8_t>(size);
  return kOk;
}

uint32_t frame_check(int32_t protocol, const uint8_t* r, size_t n) {
  if (r == nullptr) return 0;
  switch (protocol) {
    case kProtocolSum: {
      if (n < 4 || n < r[2] + 4u) return 0;
      return sum8(r, r[2] + 3u) == r[3 + r[2]] ? 1 : 0;
    }
    case kProtocolClassic: {
      if (n < 5 || n < r[2] + 5u) return 0;
      return crc16(r, r[2] + 5u) == 0 ? 1 : 0;
    }
    case kProtocolLen: {
      size_t len = r[0];
      if (n < 1 || len < 2 || n < len + 1) return 0;
      uint16_t crc = crc16(r, len - 1);
      return r[len - 1] == (crc >> 8) && r[len] == (crc & 0xFF) ? 1 : 0;
    }
    case kProtocolIntprotV4:
    case kProtocolTunnel: {
      if (n < 4) return 0;
      size_t total = size_t{r[2]} * 256 + r[3] + 4;
      if (n < total || total < 7) return 0;
      uint16_t crc = crc16(r, total - 2);
      return r[total - 2] == (crc & 0xFF) && r[total - 1] == (crc >> 8) ? 1 : 0;
    }
    default:
      return 0;
  }
}

size_t classic_encode(uint8_t command, const uint8_t* data, size_t n, uint8_t* out) {
  if (n > 250 || (n > 0 && data == nullptr)) return 0;
  out[0] = 0x01;
  out[1] = command;
  out[2] = static_cast<uint8_t>(n);
  if (n > 0) std::memcpy(out + 3, data, n);
  uint16_t crc = crc16(out, n + 3);
  out[n + 3] = crc & 0xFF;
  out[n + 4] = crc >> 8;
  return n + 5;
}

bool classic_check(const uint8_t* reply, size_t n) {
  // The CRC covers the first length+3 bytes and stands in the last two bytes received.
  if (n < 5 || reply[0] != 0x01) return false;
  size_t covered = reply[2] + 3u;
  if (covered > n - 2) return false;
  uint16_t crc = crc16(reply, covered);
  return reply[n - 2] == (crc & 0xFF) && reply[n - 1] == (crc >> 8);
}

}  // namespace zem
