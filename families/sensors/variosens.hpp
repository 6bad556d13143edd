// SPDX-License-Identifier: Apache-2.0
// variosens data-logging labels: ISO 15693 labels (IC manufacturer 0x17) with a
// temperature sensor and a logger. Every command is an ISO 15693 request that the
// library builds and hands to the pass-through command 0x7E (families/hf/passthrough):
//
//   flags, command, [0x17 for the custom commands], [UID, 8 bytes], parameters
//
// e.g. init with value 5, no UID: 02 B0 17 05. The caller sets the address flag in
// `flags` when it passes a UID; the flags go out as given.
//
//   command                  parameters                    expected  option
//   0xB0 init                value                         0         0x30
//   0xB1 set log mode        the log mode word (4 bytes)   0         0x10
//   0xB2 set log timer       the log timer word (4 bytes)  0         0x10
//   0xB3 set custom          value, word low, word high    0         0x10
//   0xB5 get log state       -                             32        0
//   0xB6 set passive         -                             0         0
//   0xB7 get timer state     -                             4         0
//   0xB8 get state           -                             8         0
//   0x23 read multiple blocks first, count - 1             4 x count 0
//   0x21 write single block  block, 4 bytes                0         0x10
//
// The reader is told the expected answer length; an answer with more data bytes than
// that is refused with 63 (so a reply buffer needs 1 + the expected length bytes), one
// too short for its decoding likewise. Outputs are written only on success; a null
// output pointer is skipped.
//
// The logger state block (the 32 data bytes of 0xB5) is kept in the driver state, as
// 33 bytes: the length byte, then d0..d31. Fields, as bits of the little-endian words
// d0-d3, d4-d7, ...:
//   d0-d3    bits 0-10 T1, 11-21 T2 (11-bit sign and magnitude, tenths of a degree),
//            22-31 C1                      (the two calibration points)
//   d4-d7    bits 20-29 C2
//   d12-d15  the start time
//   d16-d19  the log timer word: field A bits 0-17, field B bits 18-31
//   d20-d23  the log mode word: mode bits 0-1, parameter 2-9, limit 2 10-19 and
//            limit 1 20-29 as counter values, flag A bit 30, flag B bit 31
//   d24      log counter byte; d25 bits 0-6 a field, bit 7 flag 1; d26 bit 1 flag 2;
//            (d26 >> 2) | (d27 << 6) the 14-bit log counter value
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/driver.hpp"

namespace zem::variosens {

inline constexpr uint8_t kManufacturer = 0x17;

inline constexpr uint8_t kCmdInit = 0xB0;
inline constexpr uint8_t kCmdSetLogMode = 0xB1;
inline constexpr uint8_t kCmdSetLogTimer = 0xB2;
inline constexpr uint8_t kCmdSetCustom = 0xB3;
inline constexpr uint8_t kCmdGetLogState = 0xB5;
inline constexpr uint8_t kCmdSetPassive = 0xB6;
inline constexpr uint8_t kCmdGetTimerState = 0xB7;
inline constexpr uint8_t kCmdGetState = 0xB8;
inline constexpr uint8_t kCmdReadMultipleBlocks = 0x23;
inline constexpr uint8_t kCmdWriteSingleBlock = 0x21;

inline constexpr size_t kStateData = 32;
inline constexpr size_t kStateBlockSize = 1 + kStateData;  // length byte and d0..d31
inline constexpr uint32_t kCounterMax = 0x3FF;              // counters are 10-bit
// The largest block count value of a multiple-block read: 4 x (62 + 1) = 252 bytes
// still fit the expected-length byte.
inline constexpr uint8_t kMaxBlockCountValue = 62;

// The label's two-point calibration: counter C1 at temperature T1, C2 at T2.
struct Calibration {
  double t1 = 0;
  double t2 = 0;
  uint32_t c1 = 0;
  uint32_t c2 = 0;
};

// The log mode word's fields.
struct LogMode {
  uint8_t mode = 0;       // 2 bits
  uint8_t flag_a = 0;     // 1 bit
  uint8_t parameter = 0;  // 8 bits
  uint8_t flag_b = 0;     // 1 bit
  uint32_t limit1 = 0;    // counter values, 10 bits
  uint32_t limit2 = 0;
};

// Conversions on the straight line through (C1, T1) and (C2, T2).
//
// Counter to temperature: ((T2 - T1) x + C2 T1 - C1 T2) / (C2 - C1), with C2 - C1 as a
// signed difference. False (out untouched) when C1 equals C2.
bool counter_to_temperature(const Calibration& cal, uint32_t counter, double* out);
// Temperature to counter: ((C2 - C1) L - C2 T1 + C1 T2), truncated toward zero, over
// (T2 - T1), truncated toward zero again; a value beyond the 10-bit counter is the
// nearest end (0 or 1023); T1 equal to T2 gives 1023 (the label's "no limit").
uint32_t temperature_to_counter(const Calibration& cal, double limit);

// The 11-bit calibration temperature: bits 0-9 tenths of a degree, bit 10 the sign.
double calibration_temperature(uint32_t field);

uint32_t encode_log_mode(const LogMode& mode);
LogMode decode_log_mode(uint32_t word);
// Field A's low 18 bits in bits 0-17, field B's low 14 bits in bits 18-31.
uint32_t encode_log_timer(uint32_t field_a, uint32_t field_b);

// The requests. uid: 8 bytes or null; results are the pass-through's (0; 36 and 48
// for the reader's statuses 0xB0 and 0xB1; another status unchanged; 63; 79), plus 79
// for the argument checks named, which come before any traffic.
uint32_t init(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags, uint8_t value);
// 79 for a null limit or calibration temperature, or one that is not a finite number.
uint32_t set_log_mode(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags,
                      uint8_t mode, uint8_t flag_a, uint8_t parameter, uint8_t flag_b,
                      const double* limit1, const double* limit2, const double* t1,
                      const double* t2, uint32_t c1, uint32_t c2);
uint32_t set_log_timer(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags,
                       uint32_t field_a, uint32_t field_b);
uint32_t set_custom(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags, uint8_t value,
                    uint16_t word);
// The reply becomes the kept state block and its 33 bytes are copied to state (33
// bytes). A reply of more than 32 data bytes gives 63 and changes nothing; a shorter
// one replaces the length byte and the data bytes it carries.
uint32_t get_log_state(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags,
                       uint8_t* state);
uint32_t set_passive(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags);
// value = d0 + d1 x 256 + d2 x 65536 + (d3 & 1) x 16777216; field = (d3 & 0x7E) >> 1;
// flag = d3 >> 7. reply (5 bytes) gets the reply string. Fewer than 4 data bytes: 63.
uint32_t get_timer_state(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags,
                         uint32_t* value, uint8_t* field, uint8_t* flag, uint8_t* reply);
// first = d0, second = d4; reply (9 bytes) gets the reply string. Fewer than 5 data
// bytes: 63.
uint32_t get_state(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags, uint8_t* first,
                   uint8_t* second, uint8_t* reply);
// count_value + 1 blocks of 4 bytes; reply needs 1 + 4 x (count_value + 1) bytes. A
// count value above 62 gives 79.
uint32_t read_multiple_blocks(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags,
                              uint8_t first_block, uint8_t count_value, uint8_t* reply);
// 79 for null data.
uint32_t write_single_block(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags,
                            uint8_t block, const uint8_t* data);

// The last logger state block read from a label: its length byte and 32 data bytes,
// zeros until the first state read. Kept in the driver state.
struct VariosensState {
  std::array<uint8_t, 33> state_block{};
};

// Decoders of the kept state block; they never talk to the label.
const uint8_t* kept_state(const Driver& d);  // 33 bytes
uint32_t kept_start_time(const Driver& d);
void kept_log_timer(const Driver& d, uint32_t* start_time, uint32_t* field_a, uint32_t* field_b);
void kept_log_counter(const Driver& d, uint8_t* counter_byte, uint8_t* field, uint8_t* flag1,
                      uint8_t* flag2, uint32_t* value);
void kept_calibration(const Driver& d, double* t1, double* t2, uint32_t* c1, uint32_t* c2);
// The log mode fields, with the limits converted on the given calibration. 79 (nothing
// written) when C1 equals C2 or a calibration temperature pointer is null.
uint32_t kept_log_mode(const Driver& d, uint8_t* mode, uint8_t* flag_a, uint8_t* parameter,
                       uint8_t* flag_b, double* limit1, double* limit2, const double* t1,
                       const double* t2, uint32_t c1, uint32_t c2);

// The counter conversion export: 79 (out untouched) when C1 equals C2 or a
// temperature pointer is null.
uint32_t countervalue_to_temp(double* out, uint32_t counter, const double* t1, const double* t2,
                              uint32_t c1, uint32_t c2);

}  // namespace zem::variosens
