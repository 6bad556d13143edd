// SPDX-License-Identifier: Apache-2.0
// Result codes. 0 is success; codes below 63 are transponder-level outcomes (mostly
// the reader's status byte passed through); 63 and above are driver or link failures.
#pragma once

#include <cstdint>

namespace zem {

inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kCloseFailed = 1;
inline constexpr uint32_t kWrongTransponder = 8;
inline constexpr uint32_t kOutOfRange = 17;
inline constexpr uint32_t kNoTransponder = 36;
inline constexpr uint32_t kVerifyFailed = 47;
inline constexpr uint32_t kChecksumMismatch = 48;
// The transponder answered a write with a NAK (a 4-bit answer other than the ACK 0xA).
inline constexpr uint32_t kTransponderNak = 49;
inline constexpr uint32_t kFailure = 63;
inline constexpr uint32_t kNotSupported = 79;
inline constexpr uint32_t kNoPort = 255;
// Watches (generic/watch.hpp): no event within the call's time-out; no such watch in
// this driver state; the watch was ended and every event it had is taken.
inline constexpr uint32_t kWatchTimeout = 258;
inline constexpr uint32_t kNoWatch = 259;
inline constexpr uint32_t kWatchEnded = 260;

// True for the codes that stop a probe chain (driver or link failures).
constexpr bool is_driver_failure(uint32_t result) { return result >= kFailure; }

// A short text for a result code; codes without a meaning of their own are the
// reader's status byte passed through.
const char* result_meaning(uint32_t result);

}  // namespace zem
