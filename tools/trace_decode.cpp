// SPDX-License-Identifier: Apache-2.0
// Decoding of the frames that zemctl -v shows. The first byte tells the frame kind:
// 0x01 the classic (and protocol-2) frame 01 cmd n data..., 0x02 the intprotv4 frame
// 02 seq LENhi LENlo cmd data... crc crc, anything else the LEN frame LEN cmd data...
// hi lo. On a sequenced port the request ends with the link sequence byte and the
// reply begins with its echo.
#include "tools/trace_decode.hpp"

#include <cstdio>

#include "zemdrv.h"

namespace zemctl {

namespace {

std::string hex8(uint8_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v);
  return buf;
}

std::string data_bytes(long n) {
  if (n < 0) n = 0;
  return std::to_string(n) + (n == 1 ? " data byte" : " data bytes");
}

// The code and the data length of a frame, by its kind.
struct Decoded {
  bool known = false;
  uint8_t code = 0;  // command of a request, status of a reply
  long data = 0;
};

Decoded decode(const uint8_t* b, uint32_t n, bool reply) {
  Decoded d;
  if (n >= 3 && b[0] == 0x01) {
    d = {true, b[1], b[2]};
  } else if (n >= 5 && b[0] == 0x02) {
    d = {true, b[4], static_cast<long>((b[2] << 8 | b[3])) - 3};
  } else if (n >= 3 && !reply) {
    d = {true, b[1], static_cast<long>(b[0]) - 3};
  } else if (n >= 3) {
    d = {true, b[2], static_cast<long>(b[0]) - 4};
  }
  return d;
}

}  // namespace

std::string describe_request(const uint8_t* bytes, uint32_t count, bool sequenced) {
  Decoded d = decode(bytes, sequenced && count > 0 ? count - 1 : count, false);
  if (!d.known) return std::to_string(count) + " bytes";
  return "command " + hex8(d.code) + ", " + data_bytes(d.data);
}

std::string describe_reply(const uint8_t* bytes, uint32_t count, bool sequenced) {
  if (sequenced && count > 0) {
    ++bytes;
    --count;
  }
  uint8_t first[8] = {};
  for (uint32_t i = 0; i < count && i < sizeof first; ++i) first[i] = bytes[i];
  if (sequenced && count > 0) first[0] &= static_cast<uint8_t>(~0x40);  // the link flag
  Decoded d = decode(first, count < sizeof first ? count : sizeof first, true);
  if (!d.known) return std::to_string(count) + " bytes";
  return "status " + hex8(d.code) + " (" + (d.code == 0 ? "success" : "the reader's status") + "), " +
         data_bytes(d.data);
}

}  // namespace zemctl
