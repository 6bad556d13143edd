// SPDX-License-Identifier: Apache-2.0
// zemctl commands of the variosens data-logging labels: start a log run with limits
// in degrees Celsius, and read the logger's state and its samples in degrees.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/commands.hpp"
#include "tools/identifiers.hpp"
#include "zemdrv.h"

namespace {

using zemctl::Context;

// Where the label keeps its start time and its samples (two bytes each, low byte
// first, two to a block).
constexpr uint8_t kStartTimeBlock = 3;
// Sample n sits in block 8 + n / 2: sample 5 is the second half of block 10.
constexpr uint8_t kFirstSampleBlock = 8;
// At two samples a block this fills 120 blocks, 8 to 127.
constexpr uint32_t kMaxSamples = 240;
constexpr uint8_t kMaxBlocksPerRead = 63;

// The label addressed by its UID, or (without one) whichever answers.
struct Target {
  std::vector<uint8_t> uid;
  const uint8_t* pointer() const { return uid.empty() ? nullptr : uid.data(); }
  // Has to agree with pointer(): 0x22 adds the address bit 0x20 and goes with a UID, 0x02 goes
  // with the null pointer.
  uint8_t flags() const { return uid.empty() ? 0x02 : 0x22; }
};

Target target(const Context& c, size_t i) {
  Target t;
  if (c.args.size() > i) {
    t.uid = zemctl::iso15693_uid_argument(c, i);  // E0 first, as zemctl shows UIDs
  }
  return t;
}

double degrees(const Context& c, size_t i) {
  const std::string& s = c.text(i);
  try {
    size_t used = 0;
    double v = std::stod(s, &used);
    // stod stops at the first character it can't use, so comparing used with the length rejects
    // "8C" (1 of 2 characters). Its exceptions for non-numbers and out-of-range values end in the
    // same usage error.
    if (used == s.size()) return v;
  } catch (const std::exception&) {
  }
  throw zemctl::UsageError("argument " + std::to_string(i + 1) + " must be degrees, not \"" + s + "\"");
}

// Filled by read_state, then handed on to the limit setup and to the conversion of samples.
struct Calibration {
  double t1 = 0, t2 = 0;
  uint32_t c1 = 0, c2 = 0;
};

// A state read, which also gives the calibration.
uint32_t read_state(Context& c, const Target& t, Calibration* cal) {
  uint8_t state[33] = {};
  uint32_t r = c_variosens_get_log_state(c.handle, t.pointer(), t.flags(), state);
  // This getter takes neither handle nor UID, so it relies on the state read just before it; cal
  // is left alone when that read fails.
  if (r == 0) c_variosens_get_calibration_data(&cal->t1, &cal->t2, &cal->c1, &cal->c2);
  return r;
}

uint32_t start(Context& c) {
  const uint32_t interval = static_cast<uint32_t>(c.number(0, 1, 0x3FFFF));
  const double low = c.args.size() > 1 ? degrees(c, 1) : -40.0;
  const double high = c.args.size() > 2 ? degrees(c, 2) : 85.0;
  const Target t = target(c, 3);
  Calibration cal;
  uint32_t r = read_state(c, t, &cal);
  if (r == 0) r = c_variosens_init(c.handle, t.pointer(), t.flags(), 0);
  if (r == 0) r = c_variosens_set_log_timer(c.handle, t.pointer(), t.flags(), interval, 0);
  if (r == 0) {
    r = c_variosens_set_log_mode(c.handle, t.pointer(), t.flags(), 0, 0, 0, 0, &low, &high,
                                 &cal.t1, &cal.t2, cal.c1, cal.c2);
  }
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  const uint8_t start_time[4] = {uint8_t(now), uint8_t(now >> 8), uint8_t(now >> 16),
                                 uint8_t(now >> 24)};
  if (r == 0) {
    r = c_variosens_write_single_block(c.handle, t.pointer(), t.flags(), kStartTimeBlock,
                                       start_time);
  }
  if (r == 0) r = c_variosens_set_passive(c.handle, t.pointer(), t.flags());
  if (r == 0) {
    c.out.number("start_time", now);
    c.out.quantity("interval", interval, "s");
    c.out.quantity("low_limit", low, zemctl::kCelsius);
    c.out.quantity("high_limit", high, zemctl::kCelsius);
  }
  return r;
}

uint32_t read_log(Context& c) {
  const Target t = target(c, 0);
  Calibration cal;
  uint32_t r = read_state(c, t, &cal);
  if (r != 0) return r;
  c.out.quantity("t1", cal.t1, zemctl::kCelsius);
  c.out.number("c1", cal.c1);
  c.out.quantity("t2", cal.t2, zemctl::kCelsius);
  c.out.number("c2", cal.c2);

  uint32_t start_time = 0, interval = 0, wanted = 0;
  c_variosens_get_log_timer(&start_time, &interval, &wanted);
  c.out.number("start_time", start_time);
  c.out.quantity("interval", interval, "s");
  c.out.number("samples_wanted", wanted);
  uint8_t mode = 0, flag_a = 0, parameter = 0, flag_b = 0;
  double low = 0, high = 0;
  if (c_variosens_get_log_mode(&mode, &flag_a, &parameter, &flag_b, &low, &high, &cal.t1, &cal.t2,
                               cal.c1, cal.c2) == 0) {
    c.out.number("mode", mode);
    c.out.quantity("low_limit", low, zemctl::kCelsius);
    c.out.quantity("high_limit", high, zemctl::kCelsius);
  }
  uint8_t above = 0, below = 0, logging = 0, full = 0;
  uint32_t kept = 0;
  c_variosens_get_log_counter(&above, &below, &logging, &full, &kept);
  c.out.boolean("logging", logging != 0);
  c.out.boolean("memory_full", full != 0);
  c.out.number("above_high", above);
  c.out.number("below_low", below);
  c.out.number("samples", kept);

  uint8_t state = 0, battery = 0;
  r = c_variosens_get_state(c.handle, t.pointer(), t.flags(), &state, 0, 0, 0, &battery, nullptr);
  if (r != 0) return r;
  static const char* const kStates[] = {"idle", "logging", "finished"};
  c.out.text("state", state < 3 ? kStates[state] : std::to_string(state));
  c.out.quantity("battery", battery, "%");

  if (kept > kMaxSamples) kept = kMaxSamples;
  std::vector<double> temperatures;
  for (uint32_t done = 0; done < kept;) {
    const uint32_t left_blocks = (kept - done + 1) / 2;
    const uint8_t blocks = static_cast<uint8_t>(left_blocks < kMaxBlocksPerRead ? left_blocks : kMaxBlocksPerRead);
    uint8_t reply[1 + 4 * kMaxBlocksPerRead] = {};
    r = c_variosens_read_multiple_blocks(c.handle, t.pointer(), t.flags(),
                                         static_cast<uint8_t>(kFirstSampleBlock + done / 2),
                                         static_cast<uint8_t>(blocks - 1), reply);
    if (r != 0) return r;
    for (uint32_t i = 0; i < 2u * blocks && done < kept && 2 + 2 * i <= reply[0]; ++i, ++done) {
      const uint32_t counter = reply[1 + 2 * i] | uint32_t{reply[2 + 2 * i]} << 8;
      double temperature = 0;
      if (c_variosens_countervalue_to_temp(&temperature, counter, &cal.t1, &cal.t2, cal.c1,
                                           cal.c2) != 0) {
        return 79;
      }
      temperatures.push_back(std::round(temperature * 10) / 10);  // the label measures to 0.1 degrees
    }
    if (reply[0] < 4u * blocks) break;  // a shorter answer: no more samples
  }
  c.out.quantities("temperatures", temperatures, zemctl::kCelsius);
  return 0;
}

}  // namespace

ZEMCTL_COMMAND({.name = "variosens-start", .usage = "INTERVAL_S [LOW_C HIGH_C [UID]]",
                .help = "start a variosens log run: a sample every INTERVAL_S seconds, limits in degrees",
                .run = start, .example = "zemctl variosens-start 60 2 8 E01701005A000001", .band = 1356});
ZEMCTL_COMMAND({.name = "variosens-read", .usage = "[UID]",
                .help = "read a variosens label's logger state and its samples in degrees",
                .run = read_log, .demo = true, .demo_args = {"E01701005A000001"},
                .example = "zemctl variosens-read E01701005A000001", .band = 1356});
