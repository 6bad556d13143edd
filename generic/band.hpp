// SPDX-License-Identifier: Apache-2.0
// What the band operations share: the time limit of a retried operation, the retry
// itself, and the copy of an identifier string to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/driver.hpp"
#include "core/results.hpp"
#include "core/settings.hpp"

namespace zem::band {

// A time limit counted from a tick count, safe across the tick counter's wrap.
struct Deadline {
  uint32_t start_ms = 0;
  uint32_t span_ms = 0;

  static Deadline from_now(Driver& d, uint32_t span_ms) {
    return Deadline{d.platform().ticks_ms(), span_ms};
  }
  bool passed(Driver& d) const { return d.platform().ticks_ms() - start_ms >= span_ms; }
};

// A refusal that another attempt cannot change: a range beyond the memory, an
// operation not supported.
inline bool unchangeable(uint32_t result) { return result == kOutOfRange || result == kNotSupported; }

// Runs attempt() once, and again while its result is not 0, stop(result) is false
// and the deadline has not passed. Returns the last result. There is no pause between
// attempts beyond the waits inside the exchanges; an attempt that returned within the
// same millisecond (no traffic at all) is followed by a 1 ms sleep, so that the loop
// does not spin.
template <class Attempt, class Stop>
uint32_t retry_until(Driver& d, const Deadline& deadline, Attempt&& attempt, Stop&& stop) {
  for (;;) {
    const uint32_t before = d.platform().ticks_ms();
    const uint32_t result = attempt();
    if (result == kOk || stop(result) || deadline.passed(d)) return result;
    if (d.platform().ticks_ms() == before) d.platform().sleep_ms(1);
  }
}

template <class Attempt>
uint32_t retry_until(Driver& d, const Deadline& deadline, Attempt&& attempt) {
  return retry_until(d, deadline, attempt, [](uint32_t) { return false; });
}

// Copies a length-prefixed identifier to the caller: a length byte above max_length
// becomes 0 (and only that byte is written), else length + 1 bytes.
inline void copy_identifier(const uint8_t* found, uint8_t max_length, uint8_t* out) {
  if (out == nullptr) return;
  const uint8_t n = found[0] > max_length ? 0 : found[0];
  out[0] = n;
  std::memcpy(out + 1, found + 1, n);
}

// True when the caller's identifier equals the identified one over the identified
// length (a null caller identifier never matches a non-empty one).
inline bool same_identifier(const uint8_t* expected, const uint8_t* found) {
  if (found[0] == 0) return true;
  return expected != nullptr && std::memcmp(expected, found + 1, found[0]) == 0;
}

inline constexpr uint32_t low8(uint32_t result) { return result & 0xFF; }

// 13.56 MHz type codes without a constant of their family's.
inline constexpr uint8_t kTypeZeml = 246;
inline constexpr uint8_t kTypeZemgFlagged = 248;     // configuration flag 0x20 set
inline constexpr uint8_t kTypePicoTagFlagged = 249;  // configuration flag 0x20 set

// The row of a dispatch table whose key field equals key, or null.
template <class Row, size_t N, class Key>
const Row* find_row(const Row (&rows)[N], Key Row::*field, Key key) {
  for (const Row& row : rows) {
    if (row.*field == key) return &row;
  }
  return nullptr;
}

// The port handle for an operation: 255 when it is 0, 63 when there is none.
inline uint32_t take_handle(Driver& d, int32_t* handle) {
  *handle = get_handle(d);
  if (*handle == 0) return kNoPort;
  if (*handle == kNoHandle) return kFailure;
  return kOk;
}

// The longest byte range of one generic read or write.
inline constexpr int32_t kMaxByteCount = 4095;

// Start and count of a generic byte access: 17 for a negative start, a count of 0 or
// below, or more than 4095 bytes.
inline uint32_t check_range(int32_t start, int32_t count) {
  if (start < 0 || count <= 0 || count > kMaxByteCount) return kOutOfRange;
  return kOk;
}

}  // namespace zem::band
