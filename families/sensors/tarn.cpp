// SPDX-License-Identifier: Apache-2.0
#include "families/sensors/tarn.hpp"

#include <cmath>
#include <cstring>

#include "core/command_names.hpp"
#include "core/exchange.hpp"
#include "families/zema/zeml.hpp"
#include "reader/reader_control.hpp"

namespace zem::tarn {

namespace {

#define TARN_COMMANDS(X)   \
  X(kCmdTarnv, 0xDD)       \
  X(kCmdQdx, 0xD9)         \
  X(kCmdPressure, 0x50)    \
  X(kCmdTemperature, 0x51) \
  X(kCmdStatus, 0x52)      \
  X(kCmdCalibration, 0x55)
ZEM_COMMAND_TABLE(TARN_COMMANDS, "tarn", kOn1356MHz, CommandFrames::classic)

// A measurement: 0x01, command, 0, CRC; the reply's data count is what the read after
// the 5-byte header brings (between at_least and count bytes).
constexpr ClassicCommand measurement(uint8_t command, uint32_t wait_ms, int32_t count,
                                     int32_t at_least, bool flush = false) {
  return {.command = command,
          .flush = flush,
          .wait_ms = wait_ms,
          .shape = ReplyShape::header_then,
          .rest_size = count,
          .status = StatusCheck::before_rest,
          .rest_at_least = at_least};
}

constexpr ClassicCommand kTarnv = measurement(kCmdTarnv, 200, 2, 2);
constexpr ClassicCommand kQdx = measurement(kCmdQdx, 200, 1, 1);
constexpr ClassicCommand kPressure = measurement(kCmdPressure, 150, 3, 2);
constexpr ClassicCommand kTemperature = measurement(kCmdTemperature, 150, 3, 2);
constexpr ClassicCommand kStatus = measurement(kCmdStatus, 200, 2, 1);
constexpr ClassicCommand kCalibration = measurement(kCmdCalibration, 100, 8, 8, true);

constexpr uint8_t kKindMarker = 0x24;
constexpr uint8_t kPowerUpValue = 255;
constexpr uint8_t kPowerDownValue = 8;
constexpr int kTries = 3;
constexpr uint32_t kCoefficientMax = 0xFFFF;
constexpr double kTemperatureLimit = 100000.0;

// Data bytes of a checked measurement reply.
uint32_t data_count(const ClassicReply& r) { return r.size - 5; }

// Runs f up to three times until it gives a result accepted by done; returns the last.
template <class F, class Done>
uint32_t up_to_three(F f, Done done) {
  // Codes of earlier tries are lost: failure, failure, success returns success, and three failures
  // return the third code.
  uint32_t result = kFailure;
  for (int i = 0; i < kTries; ++i) {
    result = f();
    if (done(result)) break;
  }
  return result;
}
template <class F>
uint32_t up_to_three(F f) {
  return up_to_three(f, [](uint32_t r) { return r == kOk; });
}

// Waits three whole seconds by the performance counter, sleeping, not spinning.
void settle(Driver& d) {
  auto& p = d.platform();
  const uint64_t frequency = p.perf_frequency();
  const uint64_t start = p.perf_counter();
  const uint64_t needed = frequency * kSettleMs / 1000;
  for (;;) {
    uint64_t passed = p.perf_counter() - start;
    if (passed >= needed) return;
    // Rounded up, so that a remainder under one millisecond still sleeps 1 ms; the loop measures
    // again because a sleep may end early.
    uint64_t left_ms = ((needed - passed) * 1000 + frequency - 1) / frequency;
    p.sleep_ms(static_cast<uint32_t>(left_ms == 0 ? 1 : left_ms));
  }
}

bool coefficients_fit(const uint32_t* record) {
  for (uint32_t i = 1; i < kCalibrationWords; ++i) {
    if (record[i] > kCoefficientMax) return false;
  }
  return true;
}

// One raw output: the data count, then the data bytes.
void store_raw(const ClassicReply& r, uint8_t* raw) {
  if (raw == nullptr) return;
  raw[0] = static_cast<uint8_t>(data_count(r));
  std::memcpy(raw + 1, r.data(), data_count(r));
}

uint16_t word(const ClassicReply& r) { return static_cast<uint16_t>(r.data()[0] << 8 | r.data()[1]); }

// What a tarnp export measures and how it decodes the reply.
struct TarnpJob {
  const ClassicCommand* command;
  // Decodes a successful reply for the sensor kind; a non-zero result fails the export.
  uint32_t (*decode)(const ClassicReply& r, uint8_t kind, void* context);
  // Must point to the type that decode casts it to: a ValueJob, a CalibrationJob or, for the
  // status, the raw buffer itself.
  void* context;
};

// The tarnp sequence: power up and settle, identifier, kind, measurement, power down.
uint32_t tarnp_sequence(Driver& d, int32_t handle, uint32_t flags, uint8_t* identifier,
                        const TarnpJob& job) {
  if (handle == -1) return kFailure;
  if ((flags & kNoPowerUp) == 0) {
    uint32_t r = up_to_three([&] { return reader::set_auto_off(d, handle, kPowerUpValue); });
    if (r != kOk) return r;
    uint8_t block[5];
    r = up_to_three([&] { return zeml::read_block(d, handle, 0, block); },
                    [](uint32_t x) { return x != kFailure; });
    if (r == kFailure) return r;
    settle(d);
  }
  if ((flags & kNoIdentifier) == 0) {
    uint8_t blocks[2][5] = {};
    for (uint32_t b = 0; b < 2; ++b) {
      uint32_t r = up_to_three([&] { return zeml::read_block(d, handle, b, blocks[b]); });
      if (r != kOk) return r;
    }
    if (identifier != nullptr) {
      // A block that comes back empty adds nothing.
      uint8_t n0 = blocks[0][0], n1 = blocks[1][0];
      identifier[0] = static_cast<uint8_t>(n0 + n1);
      std::memcpy(identifier + 1, blocks[0] + 1, n0);
      std::memcpy(identifier + 1 + n0, blocks[1] + 1, n1);
    }
  }
  uint8_t block2[5] = {};
  uint32_t kind_result = up_to_three([&] { return zeml::read_block(d, handle, 2, block2); });
  if (kind_result == kOk && (block2[1] != kKindMarker || block2[2] > 3)) kind_result = kNotSupported;
  uint32_t measured = kind_result;
  if (kind_result == kOk) {
    uint8_t kind = block2[2];
    d.state<TarnState>().last_tarnp_kind = kind;
    if (kind == 0 || kind == 3) {
      measured = kNotSupported;
    } else {
      ClassicReply reply;
      measured = up_to_three([&] { return classic_exchange(d, handle, *job.command, nullptr, 0, &reply); });
      if (measured == kOk) measured = job.decode(reply, kind, job.context);
    }
  }
  uint32_t power_down = kOk;
  if ((flags & kNoPowerDown) == 0) {
    uint32_t id = 0;
    uint32_t identified = up_to_three([&] { return reader::read_reader_id(d, handle, &id, nullptr); });
    uint32_t off = up_to_three([&] { return reader::set_auto_off(d, handle, kPowerDownValue); });
    // The field-off command's failure first; else a reader that never identified itself.
    power_down = off != kOk ? off : identified;
  }
  if (kind_result != kOk) return kind_result;
  return measured | power_down;
}

}  // namespace

const CommandTable& command_table() { return kCommandTable; }

// The low four bits are dropped and the rest counts eighths of a degree; values above 32767 are
// negative in two's complement. 0x0190 is 400, so 25 steps or 3.125, and 0xFF80 is 128 below
// 65536, so 8 steps or -1.0.
double tarnv_temperature(uint16_t raw) {
  if (raw > 32767) return -static_cast<double>(((65536 - raw) >> 4) & 0xFF) * 0.125;
  return static_cast<double>((raw >> 4) & 0x7FF) * 0.125;
}

double qdx_value(uint8_t raw) { return raw * 2000.0; }

// For kind 1 the eight bytes hold fields of 15, 12, 10, 10, 11 and 6 bits, 64 in all, some split
// across bytes that do not adjoin. So d[1] = 3 adds 1 to C1 through its upper seven bits and 1024
// to C5 through its lowest. Word 0 is set even when the kind is refused.
bool unpack_calibration(uint8_t kind, const uint8_t d[8], uint32_t c[kCalibrationWords]) {
  c[0] = 6;
  if (kind == 1) {
    c[1] = d[0] * 128u + (d[1] >> 1);
    c[2] = (d[3] & 0x3Fu) * 64 + (d[7] & 0x3F);
    c[3] = d[6] * 4u + (d[7] >> 6);
    c[4] = d[2] * 4u + (d[3] >> 6);
    c[5] = (d[1] & 1u) * 1024 + d[4] * 4u + (d[5] >> 6);
    c[6] = d[5] & 0x3Fu;
    return true;
  }
  if (kind == 2) {
    c[1] = d[0] * 32u + (d[1] >> 3);
    c[2] = (d[1] & 7u) * 2048 + d[4] * 4u + (d[5] >> 6);
    c[3] = d[2] * 4u + (d[3] >> 6);
    c[4] = d[6] * 2u + (d[7] >> 7);
    c[5] = (d[5] & 0x3Fu) * 64 + (d[3] & 0x3F);
    c[6] = d[7] & 0x7Fu;
    return true;
  }
  return false;
}

// Works in tenths of a degree, with 200 (20.0 degrees) where the raw value equals the reference.
// Kind 1 with C5 = 500 and C6 = 50: the reference is 8 * 3028 = 24224, so raw 25248 is 1024 above
// it, 1024 * 100 / 1024 is 100, and 100 + 200 gives 30.0.
uint32_t tarnp_temperature(uint8_t kind, const uint32_t* c, uint16_t raw, double* out) {
  if (c == nullptr || !coefficients_fit(c)) return kNotSupported;
  const int64_t t = raw, c5 = c[5], c6 = c[6];
  int64_t t10 = 0;
  if (kind == 1) {
    t10 = (t - 8 * (c5 + 2528)) * (c6 + 50) / 1024 + 200;
  } else if (kind == 2) {
    t10 = (t - 8 * (c5 + 1250)) * (c6 + 100) / 2048 + 200;
  } else {
    return kNotSupported;
  }
  *out = static_cast<double>(t10) * 0.1;
  return kOk;
}

uint32_t tarnp_pressure(uint8_t kind, const uint32_t* c, double temperature, uint16_t raw,
                        double* out) {
  if (c == nullptr || !coefficients_fit(c)) return kNotSupported;
  // Written as a negated comparison so that a NaN is refused too; converting it, or a huge value,
  // to an integer below would be undefined.
  if (!(std::fabs(temperature) <= kTemperatureLimit)) return kNotSupported;
  const int64_t k = static_cast<int64_t>(temperature * -10.0);  // truncates toward zero
  const int64_t p = raw, c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4], c6 = c[6];
  if (kind == 1) {
    // Turns the temperature back into the raw difference that tarnp_temperature started from: 30.0
    // degrees with C6 = 50 gives k = -300 and t = 1024.
    int64_t t = -(((k + 200) * 1024) / (c6 + 50));
    int64_t a = c1 + (c3 * t) / 1024;
    // At 20.0 degrees t is 0. With C1 = 8192, C2 = 2000 and p = 23552, m is 16384 * 32768 / 16384
    // = 32768, r is 24768, and 7740 + 2500 tenths give 1024.0.
    int64_t m = ((p - 7168) * (a + 24576)) / 16384;
    int64_t r = m - ((c4 - 512) * t) / 4096 - 4 * c2;
    *out = static_cast<double>((10 * r) / 32 + 2500) * 0.1;
    return kOk;
  }
  if (kind == 2) {
    int64_t t = ((-200 - k) * 2048) / (c6 + 100);
    int64_t b = c1 / 2 + ((c3 + 200) * t) / 8192 + 3000;
    // At 20.0 degrees with C1 = 2192 and C2 = 4000, b is 4096; p = 14013 leaves 13, and the result
    // is 1013, in whole units where kind 1 has tenths.
    int64_t m = (p - ((c4 - 250) * t) / 4096 - c2 - 10000) * b;
    *out = static_cast<double>(m / 4096 + 1000);
    return kOk;
  }
  return kNotSupported;
}

uint32_t get_temperature_tarnv(Driver& d, int32_t handle, double* temperature, uint8_t* raw2) {
  if (handle == -1 || raw2 == nullptr) return kFailure;
  ClassicReply r;
  uint32_t result = classic_exchange(d, handle, kTarnv, nullptr, 0, &r);
  if (result != kOk) return result;
  raw2[0] = r.data()[0];
  raw2[1] = r.data()[1];
  if (temperature != nullptr) *temperature = tarnv_temperature(word(r));
  return kOk;
}

uint32_t get_data_qdx(Driver& d, int32_t handle, double* value, uint8_t* raw1) {
  if (handle == -1 || raw1 == nullptr) return kFailure;
  ClassicReply r;
  uint32_t result = classic_exchange(d, handle, kQdx, nullptr, 0, &r);
  if (result != kOk) return result;
  *raw1 = r.data()[0];
  if (value != nullptr) *value = qdx_value(r.data()[0]);
  return kOk;
}

namespace {

struct ValueJob {
  const uint32_t* record;
  double temperature;
  double* out;
  uint8_t* raw;
};

uint32_t decode_pressure(const ClassicReply& r, uint8_t kind, void* context) {
  auto* job = static_cast<ValueJob*>(context);
  double value = 0.0;
  // Converts before it writes, so a refused kind leaves both outputs as they were.
  uint32_t result = tarnp_pressure(kind, job->record, job->temperature, word(r), &value);
  if (result != kOk) return result;
  store_raw(r, job->raw);
  *job->out = value;
  return kOk;
}

uint32_t decode_temperature(const ClassicReply& r, uint8_t kind, void* context) {
  auto* job = static_cast<ValueJob*>(context);
  double value = 0.0;
  uint32_t result = tarnp_temperature(kind, job->record, word(r), &value);
  if (result != kOk) return result;
  store_raw(r, job->raw);
  *job->out = value;
  return kOk;
}

uint32_t decode_status(const ClassicReply& r, uint8_t, void* context) {
  store_raw(r, static_cast<uint8_t*>(context));
  return kOk;
}

struct CalibrationJob {
  uint32_t* record;
  uint8_t* raw;
};

uint32_t decode_calibration(const ClassicReply& r, uint8_t kind, void* context) {
  auto* job = static_cast<CalibrationJob*>(context);
  // A local record, so that a refused kind does not leave the caller's with only its count set.
  uint32_t record[kCalibrationWords] = {};
  if (!unpack_calibration(kind, r.data(), record)) return kNotSupported;
  store_raw(r, job->raw);
  if (job->record != nullptr) std::memcpy(job->record, record, sizeof record);
  return kOk;
}

// Refuses what the formulas cannot take before anything is sent.
uint32_t check_record(const uint32_t* record) {
  if (record == nullptr) return kFailure;
  return coefficients_fit(record) ? kOk : kNotSupported;
}

}  // namespace

uint32_t tarnp_get_pressure(Driver& d, int32_t handle, uint32_t flags, const uint32_t* record,
                            double temperature, double* pressure, uint8_t* raw, uint8_t* identifier) {
  if (handle == -1 || raw == nullptr || pressure == nullptr) return kFailure;
  if (uint32_t r = check_record(record); r != kOk) return r;
  // tarnp_pressure repeats this test; made here, it spares a hopeless call the power-up and the
  // three-second wait.
  if (!(std::fabs(temperature) <= kTemperatureLimit)) return kNotSupported;
  ValueJob job{record, temperature, pressure, raw};
  return tarnp_sequence(d, handle, flags, identifier, {&kPressure, decode_pressure, &job});
}

uint32_t tarnp_get_temperature(Driver& d, int32_t handle, uint32_t flags, const uint32_t* record,
                               double* temperature, uint8_t* raw, uint8_t* identifier) {
  if (handle == -1 || raw == nullptr || temperature == nullptr) return kFailure;
  if (uint32_t r = check_record(record); r != kOk) return r;
  ValueJob job{record, 0.0, temperature, raw};
  return tarnp_sequence(d, handle, flags, identifier, {&kTemperature, decode_temperature, &job});
}

uint32_t tarnp_get_status(Driver& d, int32_t handle, uint32_t flags, uint8_t* raw,
                          uint8_t* identifier) {
  if (handle == -1 || raw == nullptr) return kFailure;
  return tarnp_sequence(d, handle, flags, identifier, {&kStatus, decode_status, raw});
}

uint32_t tarnp_get_calibration(Driver& d, int32_t handle, uint32_t flags, uint32_t* record,
                               uint8_t* raw, uint8_t* identifier) {
  // Unlike in the other tarnp exports, raw may be null here, and so may record.
  if (handle == -1) return kFailure;
  CalibrationJob job{record, raw};
  return tarnp_sequence(d, handle, flags, identifier, {&kCalibration, decode_calibration, &job});
}

}  // namespace zem::tarn
