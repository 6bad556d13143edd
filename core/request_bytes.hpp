// SPDX-License-Identifier: Apache-2.0
// Request bytes gathered for one command, kept length-prefixed (the first byte is the
// count) so that they serve as a data string of the protocol-aware exchange and as the
// raw bytes of a classic request, a pass-through request or a module message.
//
// A request holds at most `limit` bytes (255, the most a length-prefixed string
// counts, unless the command's frame holds fewer). An add that does not fit, or that
// names null data with a count, adds nothing and marks the request too long; the
// command then refuses it before anything is sent.
//
//   RequestBytes request;                       // 00
//   request.add(0x02).add(0x20).add16(0x1234);  // 04 02 20 12 34
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace zem {

class RequestBytes {
 public:
  static constexpr size_t kMaxLimit = 255;
  // The most bytes a request may hold (at most kMaxLimit).
  struct Limit {
    size_t bytes = kMaxLimit;
  };

  RequestBytes() = default;
  explicit RequestBytes(Limit limit) : limit_(limit.bytes < kMaxLimit ? limit.bytes : kMaxLimit) {}
  RequestBytes(std::initializer_list<uint8_t> bytes) { add(bytes.begin(), bytes.size()); }
  RequestBytes(std::initializer_list<uint8_t> bytes, Limit limit) : RequestBytes(limit) {
    add(bytes.begin(), bytes.size());
  }

  RequestBytes& add(uint8_t byte) { return add(&byte, 1); }
  RequestBytes& add(const uint8_t* data, size_t n) {
    if (n == 0) return *this;
    if (data == nullptr || n > limit_ - bytes_[0]) {
      too_long_ = true;
      return *this;
    }
    std::memcpy(bytes_ + 1 + bytes_[0], data, n);
    bytes_[0] = static_cast<uint8_t>(bytes_[0] + n);
    return *this;
  }
  // 16 and 24 bits, high byte first.
  RequestBytes& add16(uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    return add(b, 2);
  }
  RequestBytes& add24(uint32_t v) {
    const uint8_t b[3] = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v)};
    return add(b, 3);
  }
  // Marks the request as one that cannot be encoded (a part of it was refused).
  void refuse() { too_long_ = true; }
  // Overwrites byte `at` (from 0) of those added; nothing when there is no such byte.
  void put(size_t at, uint8_t byte) {
    if (at < bytes_[0]) bytes_[1 + at] = byte;
  }

  const uint8_t* prefixed() const { return bytes_; }
  const uint8_t* raw() const { return bytes_ + 1; }
  uint32_t size() const { return bytes_[0]; }
  size_t room() const { return limit_ - bytes_[0]; }
  bool too_long() const { return too_long_; }

 private:
  uint8_t bytes_[kMaxLimit + 1] = {};
  size_t limit_ = kMaxLimit;
  bool too_long_ = false;
};

}  // namespace zem
