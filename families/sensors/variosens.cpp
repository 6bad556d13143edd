// SPDX-License-Identifier: Apache-2.0
// variosens labels: ISO 15693 requests for the pass-through, and the decoders of the
// logger state block that the library keeps.
#include "families/sensors/variosens.hpp"

#include <cmath>
#include <cstring>

#include "core/results.hpp"
#include "families/hf/iso15693.hpp"
#include "families/hf/passthrough.hpp"

namespace zem::variosens {

namespace {

// Option bytes of the pass-through: reads, writes, and the initialisation.
constexpr uint8_t kOptionRead = 0x00;
constexpr uint8_t kOptionWrite = 0x10;
constexpr uint8_t kOptionInit = 0x30;

constexpr uint32_t kExpectedTimerState = 4;
constexpr uint32_t kExpectedState = 8;
constexpr size_t kBlockSize = 4;
constexpr size_t kUidSize = 8;

// flags, command, [0x17], [UID]: the head of every request.
RequestBytes request_head(const uint8_t* uid, uint8_t flags, uint8_t command, bool custom) {
  RequestBytes request;
  request.add(flags).add(command);
  if (custom) request.add(kManufacturer);
  if (uid != nullptr) request.add(uid, kUidSize);
  return request;
}

RequestBytes custom_request(const uint8_t* uid, uint8_t flags, uint8_t command) {
  return request_head(uid, flags, command, true);
}

void add_le32(RequestBytes& request, uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8) request.add(static_cast<uint8_t>(word >> shift));
}

// One pass-through exchange that tells the reader `expected` answer bytes. The reply
// string lands in `reply`, which holds 1 + expected bytes (256 when nothing is
// expected), so a longer answer is refused there.
uint32_t send(Driver& d, int32_t handle, const RequestBytes& request, uint8_t option,
              uint32_t expected, uint8_t* reply) {
  uint32_t length = expected;
  const size_t capacity = expected == 0 ? hf::kReplyStringSize : 1 + expected;
  return hf::send_transparent_data(d, handle, request.size(), option, request.raw(), &length,
                                   reply, capacity);
}

// A command whose answer the library does not decode.
uint32_t send_command(Driver& d, int32_t handle, const RequestBytes& request,
                      uint8_t option) {
  uint8_t reply[hf::kReplyStringSize];
  return send(d, handle, request, option, 0, reply);
}

// A read whose answer needs at least `needed` data bytes; the reply string is copied
// to the caller's buffer (when given) only then.
uint32_t send_read(Driver& d, int32_t handle, const RequestBytes& request, uint32_t expected,
                   uint32_t needed, uint8_t* reply, uint8_t* caller_reply) {
  uint32_t result = send(d, handle, request, kOptionRead, expected, reply);
  if (result != kOk) return result;
  if (reply[0] < needed) return kFailure;
  if (caller_reply != nullptr) std::memcpy(caller_reply, reply, 1u + reply[0]);
  return kOk;
}

uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Word i of the kept block: data bytes 4i .. 4i + 3.
uint32_t kept_word(const Driver& d, size_t i) { return le32(kept_state(d) + 1 + 4 * i); }

// count has to stay below 32, as a shift by 32 is undefined. bits(0x1234, 4, 8) is 0x23.
uint32_t bits(uint32_t word, unsigned low, unsigned count) {
  return (word >> low) & ((uint32_t{1} << count) - 1);
}

template <class T>
void put(T* out, T value) {
  if (out != nullptr) *out = value;
}

}  // namespace

// Follows the straight line through the points (c1, t1) and (c2, t2). With t1 = 0, t2 = 50, c1 =
// 100 and c2 = 600, counter 350 gives (17500 - 5000) / 500 = 25.0. Equal counters would divide by
// zero, so they return false and leave *out alone.
bool counter_to_temperature(const Calibration& cal, uint32_t counter, double* out) {
  if (cal.c1 == cal.c2) return false;
  const double c1 = cal.c1;
  const double c2 = cal.c2;
  *out = ((cal.t2 - cal.t1) * counter + c2 * cal.t1 - c1 * cal.t2) / (c2 - c1);
  return true;
}

// The inverse of counter_to_temperature, cut to whole counts and held between 0 and kCounterMax.
// On the line through (100, 0) and (600, 50), 25.0 gives (12500 + 5000) / 50 = 350. A flat line
// has no inverse and yields kCounterMax.
uint32_t temperature_to_counter(const Calibration& cal, double limit) {
  if (cal.t2 == cal.t1) return kCounterMax;
  const double c1 = cal.c1;
  const double c2 = cal.c2;
  const double numerator = std::trunc((c2 - c1) * limit - c2 * cal.t1 + c1 * cal.t2);
  const double counter = std::trunc(numerator / (cal.t2 - cal.t1));
  // Also a number that is not one ends at 0: the comparisons are false for it.
  if (!(counter > 0)) return 0;
  // Checked before the cast, which is undefined for a double that uint32_t cannot hold.
  if (counter >= kCounterMax) return kCounterMax;
  return static_cast<uint32_t>(counter);
}

// Sign and magnitude, not two's complement: the low ten bits count tenths and bit 10 is the sign,
// so 0x0FA is 25.0 and 0x4FA is -25.0.
double calibration_temperature(uint32_t field) {
  const double value = bits(field, 0, 10) * 0.1;
  return (field & 0x400) != 0 ? -value : value;
}

// Packs from bit 0 upward: mode 2 bits, parameter 8, limit2 10, limit1 10, then flag_a and flag_b.
// The masks keep an oversized value from spilling into its neighbour. Mode 1, parameter 5 and
// flag_b 1 with the rest 0 give 0x80000015. decode_log_mode has to use the same positions.
uint32_t encode_log_mode(const LogMode& m) {
  return uint32_t{m.mode & 0x3u} | uint32_t{m.parameter} << 2 | (m.limit2 & kCounterMax) << 10 |
         (m.limit1 & kCounterMax) << 20 | uint32_t{m.flag_a & 1u} << 30 |
         uint32_t{m.flag_b & 1u} << 31;
}

LogMode decode_log_mode(uint32_t word) {
  LogMode m;
  m.mode = static_cast<uint8_t>(bits(word, 0, 2));
  m.parameter = static_cast<uint8_t>(bits(word, 2, 8));
  m.limit2 = bits(word, 10, 10);
  m.limit1 = bits(word, 20, 10);
  m.flag_a = static_cast<uint8_t>(bits(word, 30, 1));
  m.flag_b = static_cast<uint8_t>(bits(word, 31, 1));
  return m;
}

// field_a fills the low 18 bits and field_b the high 14; excess bits are dropped. 3600 and 2 give
// 2 * 262144 + 3600 = 527888. kept_log_timer splits its word the same way.
uint32_t encode_log_timer(uint32_t field_a, uint32_t field_b) {
  return bits(field_a, 0, 18) | bits(field_b, 0, 14) << 18;
}

uint32_t init(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags, uint8_t value) {
  RequestBytes request = custom_request(uid, flags, kCmdInit);
  request.add(value);
  return send_command(d, handle, request, kOptionInit);
}

uint32_t set_log_mode(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags,
                      uint8_t mode, uint8_t flag_a, uint8_t parameter, uint8_t flag_b,
                      const double* limit1, const double* limit2, const double* t1,
                      const double* t2, uint32_t c1, uint32_t c2) {
  for (const double* p : {limit1, limit2, t1, t2}) {
    if (p == nullptr || !std::isfinite(*p)) return kNotSupported;
  }
  const Calibration cal{*t1, *t2, c1, c2};
  const LogMode m{mode,
                  flag_a,
                  parameter,
                  flag_b,
                  temperature_to_counter(cal, *limit1),
                  temperature_to_counter(cal, *limit2)};
  RequestBytes request = custom_request(uid, flags, kCmdSetLogMode);
  add_le32(request, encode_log_mode(m));
  return send_command(d, handle, request, kOptionWrite);
}

uint32_t set_log_timer(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags,
                       uint32_t field_a, uint32_t field_b) {
  RequestBytes request = custom_request(uid, flags, kCmdSetLogTimer);
  add_le32(request, encode_log_timer(field_a, field_b));
  return send_command(d, handle, request, kOptionWrite);
}

uint32_t set_custom(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags, uint8_t value,
                    uint16_t word) {
  RequestBytes request = custom_request(uid, flags, kCmdSetCustom);
  request.add(value).add(static_cast<uint8_t>(word)).add(static_cast<uint8_t>(word >> 8));
  return send_command(d, handle, request, kOptionWrite);
}

uint32_t get_log_state(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags,
                       uint8_t* state) {
  uint8_t reply[kStateBlockSize];
  uint32_t result = send(d, handle, custom_request(uid, flags, kCmdGetLogState), kOptionRead,
                         kStateData, reply);
  if (result != kOk) return result;
  auto& kept = d.state<VariosensState>().state_block;
  std::memcpy(kept.data(), reply, 1u + reply[0]);
  if (state != nullptr) std::memcpy(state, kept.data(), kStateBlockSize);
  return kOk;
}

uint32_t set_passive(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags) {
  return send_command(d, handle, custom_request(uid, flags, kCmdSetPassive), kOptionRead);
}

uint32_t get_timer_state(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags,
                         uint32_t* value, uint8_t* field, uint8_t* flag, uint8_t* reply) {
  uint8_t answer[1 + kExpectedTimerState];
  uint32_t result = send_read(d, handle, custom_request(uid, flags, kCmdGetTimerState),
                              kExpectedTimerState, kExpectedTimerState, answer, reply);
  if (result != kOk) return result;
  const uint8_t* p = answer + 1;
  // Four bytes hold a 25-bit value, a 6-bit field and a flag: 10 00 00 85 gives 16 + 16777216 =
  // 16777232, then 2, then 1.
  put(value, uint32_t{p[0]} + uint32_t{p[1]} * 256 + uint32_t{p[2]} * 65536 +
                 uint32_t{p[3] & 1u} * 16777216);
  put(field, static_cast<uint8_t>((p[3] & 0x7E) >> 1));
  put(flag, static_cast<uint8_t>(p[3] >> 7));
  return kOk;
}

uint32_t get_state(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags, uint8_t* first,
                   uint8_t* second, uint8_t* reply) {
  uint8_t answer[1 + kExpectedState];
  uint32_t result = send_read(d, handle, custom_request(uid, flags, kCmdGetState),
                              kExpectedState, 5, answer, reply);
  if (result != kOk) return result;
  put(first, answer[1]);
  put(second, answer[5]);
  return kOk;
}

uint32_t read_multiple_blocks(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags,
                              uint8_t first_block, uint8_t count_value, uint8_t* reply) {
  if (count_value > kMaxBlockCountValue) return kNotSupported;
  RequestBytes request = request_head(uid, flags, kCmdReadMultipleBlocks, false);
  request.add(first_block).add(count_value);
  uint8_t answer[hf::kReplyStringSize];
  return send_read(d, handle, request, kBlockSize * (count_value + 1u), 1, answer, reply);
}

uint32_t write_single_block(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags,
                            uint8_t block, const uint8_t* data) {
  if (data == nullptr) return kNotSupported;
  RequestBytes request = request_head(uid, flags, kCmdWriteSingleBlock, false);
  request.add(block).add(data, kBlockSize);
  return send_command(d, handle, request, kOptionWrite);
}

const uint8_t* kept_state(const Driver& d) { return d.state<VariosensState>().state_block.data(); }

uint32_t kept_start_time(const Driver& d) { return kept_word(d, 3); }

void kept_log_timer(const Driver& d, uint32_t* start_time, uint32_t* field_a, uint32_t* field_b) {
  const uint32_t timer = kept_word(d, 4);
  put(start_time, kept_start_time(d));
  put(field_a, bits(timer, 0, 18));
  put(field_b, bits(timer, 18, 14));
}

void kept_log_counter(const Driver& d, uint8_t* counter_byte, uint8_t* field, uint8_t* flag1,
                      uint8_t* flag2, uint32_t* value) {
  // Steps over the length byte. The 14-bit value has its low six bits in the top of s[26] and its
  // high eight in s[27]: s[26] = 0x0A and s[27] = 1 give 2 + 64 = 66, with flag2 set.
  const uint8_t* s = kept_state(d) + 1;
  put(counter_byte, s[24]);
  put(field, static_cast<uint8_t>(s[25] & 0x7F));
  put(flag1, static_cast<uint8_t>(s[25] >> 7));
  put(flag2, static_cast<uint8_t>((s[26] & 2) >> 1));
  put(value, (uint32_t{s[26]} >> 2) | (uint32_t{s[27]} << 6));
}

void kept_calibration(const Driver& d, double* t1, double* t2, uint32_t* c1, uint32_t* c2) {
  // Word 0 carries both temperatures and c1 as 11 + 11 + 10 bits; c2 sits apart, in bits 20 to 29
  // of word 1.
  const uint32_t w0 = kept_word(d, 0);
  put(t1, calibration_temperature(bits(w0, 0, 11)));
  put(t2, calibration_temperature(bits(w0, 11, 11)));
  put(c1, bits(w0, 22, 10));
  put(c2, bits(kept_word(d, 1), 20, 10));
}

uint32_t kept_log_mode(const Driver& d, uint8_t* mode, uint8_t* flag_a, uint8_t* parameter,
                       uint8_t* flag_b, double* limit1, double* limit2, const double* t1,
                       const double* t2, uint32_t c1, uint32_t c2) {
  // Equal counters are refused here, so the two conversions below cannot fail and their results
  // need no check. The calibration comes from the caller, not from the kept block.
  if (t1 == nullptr || t2 == nullptr || c1 == c2) return kNotSupported;
  const Calibration cal{*t1, *t2, c1, c2};
  const LogMode m = decode_log_mode(kept_word(d, 5));
  double l1 = 0, l2 = 0;
  counter_to_temperature(cal, m.limit1, &l1);
  counter_to_temperature(cal, m.limit2, &l2);
  put(mode, m.mode);
  put(flag_a, m.flag_a);
  put(parameter, m.parameter);
  put(flag_b, m.flag_b);
  put(limit1, l1);
  put(limit2, l2);
  return kOk;
}

uint32_t countervalue_to_temp(double* out, uint32_t counter, const double* t1, const double* t2,
                              uint32_t c1, uint32_t c2) {
  if (t1 == nullptr || t2 == nullptr) return kNotSupported;
  double t = 0;
  if (!counter_to_temperature(Calibration{*t1, *t2, c1, c2}, counter, &t)) return kNotSupported;
  put(out, t);
  return kOk;
}

}  // namespace zem::variosens
