// SPDX-License-Identifier: Apache-2.0
#include "tools/trace_decode.hpp"

#include <cstdio>

#include "zemdrv.h"

namespace zemctl {

namespace {

// zem_trace_decode's fields.
enum Field { kKind, kCode, kData, kSize, kChecksum, kLinkSequence, kSequence, kFields };

std::string hex8(int32_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(v & 0xFF));
  return buf;
}

std::string data_bytes(int32_t n) {
  if (n < 0) n = 0;
  return std::to_string(n) + (n == 1 ? " data byte" : " data bytes");
}

// ", classic frame", and what is wrong with it.
std::string frame_of(const int32_t* f) {
  std::string s = std::string(", ") + zem_frame_kind_name(f[kKind]) + " frame";
  if (f[kChecksum] == 0) s += ", checksum wrong";
  return s;
}

// " (reader: ReadReaderId)": every command of the code on the current band in frames of
// the kind, as the library's tables name them; "" when none.
std::string names_of(int32_t code, int32_t kind) {
  const int32_t band = c_get_interface_type();
  std::string s;
  for (uint32_t i = 0;; ++i) {
    const std::string name = zem_command_name(static_cast<uint32_t>(code), band, kind, i);
    if (name.empty()) break;
    s += (i == 0 ? " (" : "; ") + std::string(zem_command_family(static_cast<uint32_t>(code), band, kind, i)) +
         ": " + name;
  }
  return s.empty() ? s : s + ")";
}

}  // namespace

std::string TraceDecoder::request(const uint8_t* bytes, uint32_t count) {
  int32_t f[kFields] = {};
  request_kind_ = 0;
  if (zem_trace_decode(0, bytes, count, 0, f) != 0 || f[kKind] == 0) return std::to_string(count) + " bytes";
  request_kind_ = f[kKind];
  return "command " + hex8(f[kCode]) + names_of(f[kCode], f[kKind]) + ", " + data_bytes(f[kData]) + frame_of(f);
}

std::string TraceDecoder::reply(const uint8_t* bytes, uint32_t count) {
  int32_t f[kFields] = {};
  if (zem_trace_decode(1, bytes, count, request_kind_, f) != 0 || f[kKind] == 0 || f[kCode] < 0) {
    return std::to_string(count) + " bytes";
  }
  return "status " + hex8(f[kCode]) + " (" + (f[kCode] == 0 ? "success" : "the reader's status") + "), " +
         data_bytes(f[kData]) + frame_of(f);
}

}  // namespace zemctl
