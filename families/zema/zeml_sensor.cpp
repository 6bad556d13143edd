// SPDX-License-Identifier: Apache-2.0
#include "families/zema/zeml_sensor.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/command_names.hpp"
#include "core/exchange.hpp"
#include "reader/reader_control.hpp"

namespace zem::zeml_sensor {

namespace {

#define ZEML_SENSOR_COMMANDS(X) \
  X(kCmdSensor, 0xBD)
ZEM_COMMAND_TABLE(ZEML_SENSOR_COMMANDS, "zeml sensor", kOn1356MHz, CommandFrames::classic)

// Every sensor request goes out in a classic frame, whatever the protocol setting.
constexpr FrameCommand kSensorCommand{.command = kCmdSensor, .protocol = kProtocolClassic};

constexpr uint8_t kInformation = 0xFE;
constexpr uint8_t kFetch = 0xFF;
constexpr uint8_t kCalibrationMode[3] = {0x04, 0x00, 0x01};

constexpr uint8_t kSubType17 = 0x11;
constexpr uint8_t kSubType19 = 0x13;
constexpr uint8_t kSubType33 = 0x21;
constexpr uint8_t kSubType34 = 0x22;
constexpr uint8_t kSubType35 = 0x23;

// Lets callers pass null for results they don't want. T is deduced from both arguments, so a
// literal needs the exact type, as in uint8_t{0}; a plain 0 would not compile for a uint8_t
// pointer.
template <class T>
void set(T* out, T value) {
  if (out != nullptr) *out = value;
}

// One 0xBD exchange with the given request data; with need_data, 63 for a reply
// without data.
uint32_t sensor_exchange(Driver& d, int32_t handle, const uint8_t* data, size_t n, ExchangeFrame& frame,
                         bool need_data = true) {
  // The request is a length byte followed by the data: at most 1 + 2 + 31 = 34 bytes, so n may be
  // up to 33.
  uint8_t request[1 + 2 + kMaxExtra] = {static_cast<uint8_t>(n)};
  if (n + 1 > sizeof request) return kNotSupported;
  std::memcpy(request + 1, data, n);
  const uint32_t result = frame_exchange(d, handle, kSensorCommand, nullptr, request, nullptr, frame);
  if (result != kOk) return result;
  return need_data && frame.data_received() == 0 ? kFailure : kOk;
}

// Conversions that truncate toward zero, refusing values the target cannot hold. The
// 64-bit terms stay within 2^53 (16- and 24-bit inputs give far less), so that their
// sums and differences cannot overflow.
constexpr double kTermLimit = 9007199254740992.0;  // 2^53
// Converting a double outside the integer's range is undefined, hence the test before the cast. It
// is written as a negated range so that NaN, which fails both comparisons, is refused too.
bool to_i64(double x, int64_t* out) {
  if (!(x > -kTermLimit && x < kTermLimit)) return false;
  *out = static_cast<int64_t>(x);
  return true;
}
// Both bounds are exclusive because the cast truncates: -2147483648.9 still becomes the smallest
// int32_t, while 2147483648.0 does not fit.
bool to_i32(double x, int32_t* out) {
  if (!(x > -2147483649.0 && x < 2147483648.0)) return false;
  *out = static_cast<int32_t>(x);
  return true;
}

// Big-endian bytes to a number: 01 02 03 gives 66051. n must be at most 4, since further bytes
// would push the first ones out of the top.
uint32_t be(const uint8_t* b, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v << 8 | b[i];
  return v;
}
float float_be(const uint8_t* b) { return std::bit_cast<float>(be(b, 4)); }
// The casts come before the shifts because b[3] would otherwise be promoted to int, and a byte of
// 0x80 or more would be shifted into the sign bit. 00 00 80 3F gives 1.0.
float float_le(const uint8_t* b) {
  return std::bit_cast<float>(uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0]);
}

// 2 to the power e (e >= 0).
constexpr double k2p(int e) { return e <= 0 ? 1.0 : 2.0 * k2p(e - 1); }

bool decode_format1(const uint8_t* r, size_t n, float* v) {
  if (n < 4 || r[1] > 1) return false;
  // The reading is left-aligned in 16 bits, with the sign in bit 15; both modes drop the low 4
  // bits.
  const uint32_t raw = r[2] * 256u + r[3];
  const bool negative = (raw & 0x8000) != 0;
  // Mode 0 is two's complement in steps of 0.0625: 0x1910 gives 401 steps or 25.0625, and 0xFF80
  // gives 2040 - 2048 = -8 steps or -0.5. Mode 1 has steps of 0.125 and negates a negative reading
  // first, so 0xFF80 gives 8 steps or -1.0.
  if (r[1] == 0) {
    *v = negative ? static_cast<float>((static_cast<int32_t>((raw >> 4) & 0x7FF) - 2048) * 0.0625)
                  : static_cast<float>((raw >> 4) * 0.0625);
  } else {
    *v = negative ? static_cast<float>(-static_cast<double>(((0u - raw) >> 4) & 0xFF) * 0.125)
                  : static_cast<float>(((raw >> 4) & 0x7FF) * 0.125);
  }
  return true;
}

bool decode_format3(const uint8_t* r, size_t n, float v[2]) {
  if (n < 6 || r[1] != 0) return false;
  // The two low bits of both raw pairs are masked off before scaling to the range 0 to 1. The
  // first pair goes to v[1] and the second to v[0]. For example, 0x6000 gives 0.375 x 175.72 -
  // 46.85 = 19.045 in v[1], and 0x8000 gives 0.5 x 125 - 6 = 56.5 in v[0].
  const float t = static_cast<float>((r[2] * 256u + r[3]) & 0xFFFC) * (1.0f / 65536.0f);
  v[1] = static_cast<float>(t * 175.72 - 46.85);
  v[0] = static_cast<float>((r[4] * 256u + r[5]) & 0xFFFC) * (1.0f / 65536.0f) * 125.0f - 6.0f;
  return true;
}

// Pressure with six 16-bit coefficients, with the second-order terms of each sub-type.
bool decode_format4_coefficients(const uint8_t* r, size_t n, const SensorInfo& info, const uint8_t* cal,
                                 float v[2]) {
  // The record needs 2 leading bytes and two 3-byte readings. The last coefficient ends at
  // cal[14], and cal[0] counts the bytes after itself, hence the 14.
  if (n < 8 || cal[0] < 14 || info.type != kTypePressure) return false;
  double c[7] = {};
  // Coefficients are numbered from 1, and c[0] stays unused. c[1] is read from cal[3..4], c[6]
  // from cal[13..14].
  for (int i = 1; i <= 6; ++i) c[i] = be(cal + 1 + 2 * i, 2);
  const int64_t d1 = be(r + 2, 3);
  const double d2 = be(r + 5, 3);
  int32_t dt = 0;
  int64_t temp = 0, off = 0, sens = 0;
  // temp is in hundredths of a degree. With c[5] and c[6] both 32768 and d2 = 8414208, dt is
  // 8414208 - 8388608 = 25600 and temp is 25600 / 256 + 2000 = 2100, or 21.00 degrees.
  if (!to_i32(d2 - c[5] * k2p(8), &dt) || !to_i64(c[6] / k2p(23) * dt + 2000.0, &temp)) return false;
  const uint8_t sub = info.sub_type;
  bool ok = true;
  // The terms for the other three sub-types are half of those for kSubType17. An unlisted sub-type
  // ends here, so the branches below deal with four sub-types.
  if (sub == kSubType17) {
    ok = to_i64(c[4] * dt / k2p(6) + c[2] * k2p(17), &off) && to_i64(c[3] * dt / k2p(7) + c[1] * k2p(16), &sens);
  } else if (sub == kSubType33 || sub == kSubType34 || sub == kSubType35) {
    ok = to_i64(c[4] * dt / k2p(7) + c[2] * k2p(16), &off) && to_i64(c[3] * dt / k2p(8) + c[1] * k2p(15), &sens);
  } else {
    return false;
  }
  if (!ok) return false;

  // Second-order terms, below 20 degrees (and again below -15), or above 45.
  const int64_t q = temp / 100;
  // low, cold and hot are squared distances from 20, -15 and 45 degrees, in hundredths: temp 1900
  // gives low = 10000.
  const float t = static_cast<float>(temp);
  const double low = static_cast<double>(t - 2000.0f) * static_cast<double>(t - 2000.0f);
  const double cold = static_cast<double>(t + 1500.0f) * static_cast<double>(t + 1500.0f);
  const double hot = static_cast<double>(t - 4500.0f) * static_cast<double>(t - 4500.0f);
  const double dt2 = static_cast<double>(dt) * dt;
  int32_t t2 = 0;
  int64_t off2 = 0, sens2 = 0;
  // Once a term fails to convert, ok stays false and later terms are skipped. The sum then gains
  // 0, and the check after the branches rejects the record.
  auto add = [&ok](int64_t* sum, double term) {
    int64_t x = 0;
    ok = ok && to_i64(term, &x);
    *sum += x;
  };
  // q is whole degrees truncated toward zero, so the limits take effect at temp 1999, -1600 and
  // 4600. For this sub-type, temp 1900 gives off2 = 61 x 10000 / 16 = 38125 and sens2 = 20000.
  if (sub == kSubType17 && q < 20) {
    ok = to_i32(dt2 / k2p(31), &t2) && to_i64(61 * low / k2p(4), &off2) && to_i64(2 * low, &sens2);
    if (q < -15) {
      add(&off2, 15 * cold);
      add(&sens2, 8 * cold);
    }
  } else if (sub == kSubType33 && q < 20) {
    ok = to_i32(dt2 / k2p(31), &t2) && to_i64(3 * low, &off2) && to_i64(7 * low / k2p(3), &sens2);
    if (q < -15) add(&sens2, 2 * cold);
  } else if (sub == kSubType33 && q > 45) {
    // The correction is negative, so subtracting it later raises sens: temp 4600 gives hot = 10000
    // and sens2 = -1250.
    ok = to_i64(-(hot / k2p(3)), &sens2);
  } else if ((sub == kSubType34 || sub == kSubType35) && q >= 20) {
    // These two sub-types are corrected from 20 degrees upward as well; kSubType17 has zero
    // corrections there.
    ok = to_i32(7 * dt2 / k2p(37), &t2) && to_i64(low / k2p(4), &off2);
  } else if (sub == kSubType34 || sub == kSubType35) {
    ok = to_i32(3 * dt2 / k2p(33), &t2) && to_i64(3 * low / 2, &off2) && to_i64(5 * low / k2p(3), &sens2);
    if (q < -15) {
      add(&off2, 7 * cold);
      add(&sens2, 4 * cold);
    }
  }
  if (!ok) return false;

  const int64_t difference = sens - sens2;
  // Signed overflow is undefined, so the product is tested by division beforehand, and d1 = 0 is
  // skipped to avoid dividing by zero. d1 comes from 3 bytes and is never negative, so the two
  // comparisons need no sign cases.
  if (d1 != 0 && (difference > INT64_MAX / d1 || difference < INT64_MIN / d1)) return false;
  const int64_t product = d1 * difference;
  int32_t p = 0;
  // With no corrections, d1 = 2^23, sens = 2^30 and off = 2^31 give (2^32 - 2^31) / 2^15 = 65536,
  // which kSubType34 scales by 0.1 to 6553.6.
  if (!to_i32((static_cast<double>(product) / k2p(21) - static_cast<double>(off - off2)) / k2p(15), &p)) {
    return false;
  }
  // t2 enters only here; the branches above chose their range by the uncorrected temp.
  v[1] = static_cast<float>(static_cast<double>(temp - t2) * 0.01);
  v[0] = static_cast<float>(p * (sub == kSubType17 || sub == kSubType33 ? 0.01 : 0.1));
  return true;
}

// Pressure with five floating-point coefficients K0..K4.
bool decode_format4_floats(const uint8_t* r, size_t n, const uint8_t* cal, float v[2]) {
  if (n < 6 || cal[0] < 32) return false;
  // The coefficients are big-endian floats, and cal[17..20] between k2 and k3 is skipped.
  const float k0 = float_be(cal + 5), k1 = float_be(cal + 9), k2 = float_be(cal + 13);
  const float k3 = float_be(cal + 21), k4 = float_be(cal + 25);
  // The reading has an offset of 0x4000: 0x6000 gives x = 8192, a quarter of the way from k0 to
  // k1. With k0 = 0, k1 = 10, k3 = 1 and k4 = 0 that makes v[0] = 2500.
  const int32_t x = (r[2] - 64) * 256 + r[3];
  v[0] = ((static_cast<float>(x) * (k1 - k0) * (1.0f / 32768.0f) + k0) * k3 + k4) * 1000.0f;
  // The value sits in the upper 12 bits: 0x3E80 gives 1000, then (1000 - 24) x 0.05 = 48.8, to
  // which k2 is added.
  v[1] = static_cast<float>(((((r[4] * 256u + r[5]) >> 4) - 24.0) * 0.05) + k2);
  return true;
}

bool decode_format4(const uint8_t* r, size_t n, const SensorInfo& info, const uint8_t* cal, float v[2]) {
  // The calibration must belong to this record: its format byte must be 4 and its variant must
  // equal the record's. The length test comes first so that both bytes are known to be part of it.
  if (cal == nullptr || cal[0] < 2 || cal[1] != 4 || cal[2] != r[1]) return false;
  if (r[1] == 0) return decode_format4_coefficients(r, n, info, cal, v);
  if (r[1] == 1) return decode_format4_floats(r, n, cal, v);
  return false;
}

// Resistance-type sensors; the value count comes back in *count.
bool decode_format5(const uint8_t* r, size_t n, const SensorInfo& info, float v[kMaxValues], uint8_t* count) {
  if (info.parameter_b != 0) return false;
  const uint8_t a = info.parameter_a;
  // The layout follows from the information record's parameters and sub-type; r[1] is not
  // consulted for this format.
  if (a == 1 || a == 4 || a == 5) {
    if (n < 6) return false;
    // A signed big-endian count of millionths: 00 16 E3 60 is 1500000 and gives 1.5.
    v[0] = static_cast<float>(static_cast<int32_t>(be(r + 2, 4))) * 0.000001f;
    *count = 1;
    return true;
  }
  if (a != 2 && a != 3) return false;
  if (info.sub_type == kSubType19) {
    if (n < 14) return false;
    // Byte order is mixed within the record: the floats are little-endian, the reading after them
    // big-endian. With fa = 1000, fb = 2000 and a reading of 500000, the result is 10^9 / 500000 x
    // 0.001 = 2.0.
    const float fa = float_le(r + 2), fb = float_le(r + 6);
    const float rr = static_cast<float>(static_cast<int32_t>(be(r + 10, 4)));
    const float product = rr * fb;
    const float difference = fa * 1000.0f - rr;
    v[0] = static_cast<float>(static_cast<double>(product) / difference * 0.001);
    *count = 1;
    return true;
  }
  if (info.sub_type == kSubType35) {
    // Two leading bytes, three floats and four 4-byte readings make 30.
    if (n < 30) return false;
    const float fa = float_le(r + 2), fb = float_le(r + 6), fc = float_le(r + 10);
    float sum = 0.0f;
    for (int k = 0; k < 4; ++k) {
      // The reading is offset binary: its top bit inverted gives the signed value.
      const float s = static_cast<float>(static_cast<int32_t>(be(r + 14 + 4 * k, 4) ^ 0x80000000u));
      const float resistance = s * fb / (fa * 1000.0f - s);
      // Relative deviation from fc, divided by 0.00385: fc = 100 and a resistance of 138.5 give
      // 100.
      v[k] = static_cast<float>(static_cast<double>(resistance - fc) / (fc * 0.00385));
      sum += v[k];
    }
    // The fifth value is the mean of the four readings, which fills v up to kMaxValues.
    v[4] = sum * 0.25f;
    *count = 5;
    return true;
  }
  return false;
}

bool decode_format8(const uint8_t* r, size_t n, float v[3]) {
  if (n < 8 || r[1] != 0) return false;
  for (int k = 0; k < 3; ++k) {
    // Unlike the other formats' 16-bit readings, these pairs have the low byte first. Bits 0-10
    // hold the number and either of bits 12 and 13 marks it negative: 0x03E8 gives 1.0, 0x13E8
    // gives (1000 - 2048) x 0.001 = -1.048.
    const uint32_t raw = r[2 + 2 * k] + 256u * r[3 + 2 * k];
    const int32_t x = static_cast<int32_t>(raw & 0x7FF);
    v[k] = static_cast<float>(((raw & 0x3000) != 0 ? x - 2048 : x) * 0.001);
  }
  return true;
}

}  // namespace

const CommandTable& command_table() { return kCommandTable; }

bool parse_info(const uint8_t* record, size_t n, SensorInfo* info) {
  if (n < kInfoSize) return false;
  info->id = be(record + 2, 3);
  info->type = record[10];
  info->sub_type = record[11];
  info->parameter_a = record[12];
  info->parameter_b = record[13];
  info->measurement_time = record[14];
  return true;
}

// The count is of channels, not of decoded values: a resistance sensor of sub-type 0x23 has one
// channel but decodes to five values. Callers use count and codes only after a true result.
bool channels(const SensorInfo& info, uint8_t* count, uint8_t codes[kMaxChannels]) {
  switch (info.type) {
    case kTypeTemperature:
      *count = 1;
      codes[0] = info.sub_type == 3 ? 0 : 1;
      return true;
    case kTypeHumidity:
      *count = 2;
      codes[0] = 3;
      codes[1] = 1;
      return true;
    case kTypePressure:
      *count = 2;
      codes[0] = 4;
      codes[1] = 1;
      return true;
    case kTypeResistance:
      *count = 1;
      // Tested first, so 0x10 in parameter_b decides the code whatever parameter_a holds.
      if (info.parameter_b == 0x10) {
        codes[0] = 1;
      } else if (info.parameter_a == 1 || info.parameter_a == 4 || info.parameter_a == 5) {
        codes[0] = 5;
      } else if (info.parameter_a == 2 || info.parameter_a == 3) {
        codes[0] = 6;
      } else {
        return false;
      }
      return true;
    case kTypeAxes:
      *count = 3;
      codes[0] = codes[1] = codes[2] = 8;
      return true;
    default:
      return false;
  }
}

bool decode(const uint8_t* r, size_t n, const SensorInfo& info, const uint8_t* calibration,
            float values[kMaxValues], uint8_t* value_count) {
  if (n < 2) return false;
  // Decoders write to this local array, so a record refused halfway leaves the caller's values as
  // they were.
  float v[kMaxValues] = {};
  uint8_t count = 0;
  bool ok = false;
  switch (r[0]) {
    case 1:
      ok = decode_format1(r, n, v);
      count = 1;
      break;
    case 3:
      ok = decode_format3(r, n, v);
      count = 2;
      break;
    case 4:
      ok = decode_format4(r, n, info, calibration, v);
      count = 2;
      break;
    case 5:
      // The number of values depends on the sensor here, so the decoder sets count itself, to 1 or
      // 5.
      ok = decode_format5(r, n, info, v, &count);
      break;
    case 8:
      ok = decode_format8(r, n, v);
      count = 3;
      break;
    default:
      return false;
  }
  if (!ok) return false;
  std::memcpy(values, v, count * sizeof(float));
  *value_count = count;
  return true;
}

uint32_t get_information(Driver& d, int32_t handle, uint32_t reader_id_flag, uint32_t* sensor_id,
                         uint8_t* type, uint8_t* sub_type, uint8_t* channel_count,
                         uint8_t* channel_codes, uint8_t* calibration) {
  if (handle == -1) return kFailure;
  const uint8_t ask[2] = {kInformation, 0x00};
  ExchangeFrame frame;
  uint32_t result = sensor_exchange(d, handle, ask, sizeof ask, frame);
  if (result != kOk) return result;
  SensorInfo info;
  if (!parse_info(frame.data(), frame.data_received(), &info)) return kFailure;
  set(sensor_id, info.id);
  set(type, info.type);
  set(sub_type, info.sub_type);
  // Identifier and types are already written at this point, so the caller can still tell which
  // sensor it is.
  if (info.measurement_time == kUnreadable) return kNotSupported;
  uint8_t count = 0, codes[kMaxChannels] = {};
  // A sensor missing from the table is no error: the channel outputs are left alone and the call
  // goes on.
  if (channels(info, &count, codes)) {
    set(channel_count, count);
    if (channel_codes != nullptr) std::memcpy(channel_codes, codes, count);
  }
  if (info.type != kTypePressure) {
    set(calibration, uint8_t{0});
    return kOk;
  }
  if (reader_id_flag == 0) {
    uint32_t ignored = 0;
    // Neither the result nor the identifier is used, so a failure here does not stop the call.
    reader::read_reader_id(d, handle, &ignored, nullptr);
  }
  // The sensor is switched to hand out its coefficients; the answer carries nothing of use.
  result = sensor_exchange(d, handle, kCalibrationMode, sizeof kCalibrationMode, frame, false);
  if (result != kOk) return result;
  const uint8_t fetch[2] = {kFetch, 0x00};
  // This reuses the frame, which is possible because the information record was already parsed
  // into info.
  result = sensor_exchange(d, handle, fetch, sizeof fetch, frame);
  if (result != kOk) return result;
  if (calibration != nullptr) frame.copy_data(calibration, kCalibrationSize);
  return kOk;
}

uint32_t get_data(Driver& d, int32_t handle, const Measurement& m, uint8_t* channel_count,
                  uint8_t* channel_codes, const uint8_t* calibration, uint8_t* value_count,
                  float* values) {
  if (handle == -1) return kFailure;
  // Checked before the copy, because request has room for exactly kMaxExtra extra bytes.
  if (m.extra_count > kMaxExtra || (m.extra_count > 0 && m.extra == nullptr)) return kNotSupported;
  if (m.reader_id_flag == 0) {
    uint32_t ignored = 0;
    reader::read_reader_id(d, handle, &ignored, nullptr);
  }
  uint8_t request[2 + kMaxExtra] = {m.sub_command, m.parameter};
  if (m.extra_count > 0) std::memcpy(request + 2, m.extra, m.extra_count);
  const size_t n = 2 + m.extra_count;
  ExchangeFrame frame;
  uint32_t result = sensor_exchange(d, handle, request, n, frame);
  if (result != kOk) return result;
  SensorInfo info;
  if (!parse_info(frame.data(), frame.data_received(), &info)) return kFailure;
  // A mismatch ends the call before any output is written and before the wait.
  if (info.sub_type != m.expected_sub_type || info.type != m.expected_type || info.id != m.expected_id) {
    return kWrongTransponder;
  }
  if (info.measurement_time == kUnreadable) return kNotSupported;
  uint8_t count = 0, codes[kMaxChannels] = {};
  if (channels(info, &count, codes)) {
    set(channel_count, count);
    if (channel_codes != nullptr) std::memcpy(channel_codes, codes, count);
  }
  // The unit is 10 ms, so 12 waits 120 ms. The value 255 was turned away above, which leaves 2540
  // ms as the longest wait.
  d.platform().sleep_ms(info.measurement_time * 10u);
  // The same parameter and extra bytes fetch what the sensor measured.
  request[0] = kFetch;
  result = sensor_exchange(d, handle, request, n, frame);
  if (result != kOk) return result;
  float decoded[kMaxValues] = {};
  uint8_t decoded_count = 0;
  // The frame now holds the data record, while info still describes the sensor from the first
  // reply. If decoding fails, the channel outputs have already been set, but values and
  // value_count have not.
  if (!decode(frame.data(), frame.data_received(), info, calibration, decoded, &decoded_count)) {
    return kFailure;
  }
  if (values != nullptr) std::memcpy(values, decoded, decoded_count * sizeof(float));
  set(value_count, decoded_count);
  return kOk;
}

}  // namespace zem::zeml_sensor
