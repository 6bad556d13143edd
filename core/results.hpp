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
// NDEF on a transponder: the capability container is not an NDEF one; the container
// says read-only; the message does not fit (the room, or the caller's buffer); the
// TLV area holds no readable NDEF message TLV; the transponder is formatted
// otherwise; a one-time write was not confirmed by its flag.
inline constexpr uint32_t kNdefNotFormatted = 50;
inline constexpr uint32_t kNdefReadOnly = 51;
inline constexpr uint32_t kNdefTooLarge = 52;
inline constexpr uint32_t kNdefNoMessage = 53;
inline constexpr uint32_t kNdefFormattedOtherwise = 54;
inline constexpr uint32_t kNdefNotConfirmed = 55;
// The bytes given as an NDEF message are none.
inline constexpr uint32_t kNdefMalformed = 56;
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
