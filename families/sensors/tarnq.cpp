// SPDX-License-Identifier: Apache-2.0
#include "families/sensors/tarnq.hpp"

#include <cmath>
#include <cstring>

#include "core/command_names.hpp"
#include "core/exchange.hpp"

namespace zem::tarnq {

namespace {

#define TARNQ_COMMANDS(X) \
  X(kCmdMeasure, 0x56)
ZEM_COMMAND_TABLE(TARNQ_COMMANDS, "tarnq", kOnEveryBand, CommandFrames::classic)

// The measurement takes the reader up to 1.7 s; waiting input is kept (not flushed).
constexpr ClassicCommand kMeasure{.command = kCmdMeasure,
                                  .flush = false,
                                  .wait_ms = 1700,
                                  .shape = ReplyShape::header_then,
                                  .reply_size = 5,
                                  .rest_size = 14,
                                  .status = StatusCheck::before_rest};

constexpr uint32_t kRawSize = 19;  // 14 data bytes, 2 CRC bytes and 3 bytes after them

}  // namespace

const CommandTable& command_table() { return kCommandTable; }

Calibration unpack_calibration(const uint8_t c[8]) {
  Calibration w;
  w.w1 = (c[0] << 7) | (c[1] >> 1);
  w.w2 = ((c[3] & 0x3F) << 6) | (c[7] & 0x3F);
  w.w3 = (c[6] << 2) | (c[7] >> 6);
  w.w4 = (c[2] << 2) | (c[3] >> 6);
  w.w5 = ((c[1] & 0x01) << 10) | (c[4] << 2) | (c[5] >> 6);
  w.w6 = c[5] & 0x3F;
  return w;
}

double temperature(int32_t raw_t, const Calibration& w) {
  // In tenths of a degree: w5 = 500, w6 = 50 and raw_t = 25248 give 25248 - 24224 = 1024, then 100
  // + 200, so 30.0.
  int64_t t10 = ((int64_t{raw_t} - 8 * (int64_t{w.w5} + 2528)) * (w.w6 + 50)) / 1024 + 200;
  return static_cast<double>(t10) * 0.1;
}

double pressure(int32_t raw_p, double temp, const Calibration& w) {
  int64_t m = static_cast<int64_t>(std::trunc(temp * -10.0));
  // Goes back from the temperature to the raw difference: 30.0 with w6 = 50 gives m = -300 and d =
  // 1024.
  int64_t d = -(((m + 200) * 1024) / (w.w6 + 50));
  int64_t s = w.w1 + (d * w.w3) / 1024 + 24576;
  int64_t p = ((int64_t{raw_p} - 7168) * s) / 16384 - ((int64_t{w.w4} - 512) * d) / 4096 -
              4 * int64_t{w.w2};
  return static_cast<double>((p * 10) / 32 + 2500) * 0.1;
}

uint32_t get_data(Driver& d, int32_t handle, const Outputs& out) {
  if (handle == -1) return kFailure;
  if (out.raw == nullptr) return kNotSupported;
  ClassicReply reply;
  uint32_t result = classic_exchange(d, handle, kMeasure, nullptr, 0, &reply);
  if (result != kOk) return result;
  // Bytes 0 and 1 hold value12 and the status nibble, 2 and 3 the pressure, 4 and 5 the
  // temperature, both high byte first, and 6 to 13 the calibration.
  const uint8_t* data = reply.data();
  // The reply buffer starts zeroed, so the three bytes after the CRC are zero.
  out.raw[0] = kRawSize;
  std::memcpy(out.raw + 1, data, kRawSize);
  if (out.status_nibble != nullptr) *out.status_nibble = data[1] >> 4;
  // Here the low byte comes first: 34 A2 gives 0x234, with status nibble 0xA.
  if (out.value12 != nullptr) *out.value12 = ((data[1] & 0x0Fu) << 8) | data[0];
  Calibration w = unpack_calibration(data + 6);
  if (out.calibration != nullptr) {
    const int32_t words[6] = {w.w1, w.w2, w.w3, w.w4, w.w5, w.w6};
    for (int i = 0; i < 6; ++i) out.calibration[i + 1] = static_cast<uint32_t>(words[i]);
  }
  int32_t raw_p = (data[2] << 8) | data[3];
  int32_t raw_t = (data[4] << 8) | data[5];
  double t = temperature(raw_t, w);
  if (out.temperature != nullptr) *out.temperature = t;
  if (out.pressure != nullptr) *out.pressure = pressure(raw_p, t, w);
  return kOk;
}

}  // namespace zem::tarnq
