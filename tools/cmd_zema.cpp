// SPDX-License-Identifier: Apache-2.0
// zemctl commands of the zema data logger: configure and start a log, read its state,
// battery and single temperature, and read the log back with the time and degrees of
// every sample, drawn as a small chart in the terminal or into an SVG file.
//
// The band follows --interface-type (1356 or 868). --id names the logger: 8 UID bytes
// on 13.56 MHz (the requests are then addressed), the EPC on 868 MHz.
//
// The logger's configuration as these commands use it: the log interval in seconds
// is m0, the delay before the first sample in seconds is d1, and the sample count is
// s0 (13.56 MHz) or s3 (868 MHz) of the logging state.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "tools/commands.hpp"
#include "tools/identifiers.hpp"
#include "zemdrv.h"

namespace {

using zemctl::Context;
using zemctl::UsageError;

constexpr uint8_t kFlagsUnaddressed = 0x02;
constexpr uint8_t kFlagsAddressed = 0x22;
constexpr size_t kHfBlocksPerRead = 8;
constexpr size_t kUhfBytesPerRead = 80;
constexpr size_t kMaxSamples = 1024;

bool uhf() { return c_get_interface_type() == 868; }

// The identifier of --id and the arguments without the options.
struct Target {
  std::vector<uint8_t> id;  // HF: 8 UID bytes; UHF: length byte and EPC
  std::vector<std::string> args;
  std::string svg;
  const uint8_t* ptr() const { return id.empty() ? nullptr : id.data(); }
  uint8_t flags() const { return id.empty() ? kFlagsUnaddressed : kFlagsAddressed; }
};

Target parse(const Context& c) {
  Target t;
  for (size_t i = 0; i < c.args.size(); ++i) {
    if (c.args[i] == "--id" || c.args[i] == "--svg") {
      if (i + 1 >= c.args.size()) throw UsageError(c.args[i] + " needs a value");
      if (c.args[i] == "--svg") {
        t.svg = c.args[++i];
        continue;
      }
      Context one{c.handle, {c.args[++i]}, c.out};
      std::vector<uint8_t> bytes;
      if (uhf()) {
        bytes = one.hex(0);
        if (bytes.size() > 62) throw UsageError("an EPC has at most 62 bytes");
        t.id.push_back(static_cast<uint8_t>(bytes.size()));
      } else {
        bytes = zemctl::iso15693_uid_argument(one, 0);  // E0 first, as zemctl shows UIDs
      }
      t.id.insert(t.id.end(), bytes.begin(), bytes.end());
    } else {
      t.args.push_back(c.args[i]);
    }
  }
  return t;
}

// A context over the arguments without the options, for the number helpers.
Context plain(const Context& c, const Target& t) { return Context{c.handle, t.args, c.out}; }

double temperature_arg(const Context& c, size_t i, double fallback) {
  if (c.args.size() <= i) return fallback;
  try {
    size_t used = 0;
    const double v = std::stod(c.args[i], &used);
    if (used == c.args[i].size()) return v;
  } catch (const std::exception&) {
  }
  throw UsageError("not a temperature: " + c.args[i]);
}

// zema-start INTERVAL_S DELAY_S [L1 L2 L3 L4]: delays, log mode and limits, then the
// start with the computer's clock as the start time.
uint32_t start(Context& c) {
  const Target t = parse(c);
  const Context p = plain(c, t);
  const uint32_t interval = static_cast<uint32_t>(p.number(0, 1, 0x7FFF));
  const uint32_t delay = static_cast<uint32_t>(p.number(1, 0, 0xFFF));
  const double l1 = temperature_arg(p, 2, 8.0), l2 = temperature_arg(p, 3, 10.0);
  const double l3 = temperature_arg(p, 4, 12.0), l4 = temperature_arg(p, 5, 2.0);
  if (uint32_t r = c_zema_init(c.handle, t.ptr(), t.flags(), 0, delay, 0); r != 0) return r;
  if (uint32_t r = c_zema_set_log_mode(c.handle, t.ptr(), t.flags(), &l4, interval, 0, 0, 0, 0, 0, 0); r != 0) {
    return r;
  }
  if (uint32_t r = c_zema_set_log_limits(c.handle, t.ptr(), t.flags(), &l1, &l2, &l3, 0); r != 0) return r;
  const std::time_t now = std::time(nullptr);
  const std::tm* clock = std::localtime(&now);  // zemctl runs on one thread
  const std::tm local = clock != nullptr ? *clock : std::tm{};
  const uint32_t year = static_cast<uint32_t>((local.tm_year + 1900) % 100 % 64);
  const uint32_t r = c_zema_start_log(c.handle, t.ptr(), t.flags(), nullptr, year, local.tm_mon + 1,
                                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  if (r == 0) {
    c.out.quantity("interval", interval, "s");
    c.out.quantity("delay", delay, "s");
  }
  return r;
}

struct State {
  uint32_t s[9] = {};
  uint32_t samples() const { return uhf() ? s[3] : s[0]; }
};

uint32_t read_state(const Context& c, const Target& t, State* st) {
  uint8_t raw[256] = {};
  // On 868 MHz the logging state takes the EPC without its length byte.
  const uint8_t* id = t.id.empty() ? nullptr : uhf() ? t.id.data() + 1 : t.id.data();
  uint32_t* s = st->s;
  return c_zema_get_log_state(c.handle, id, t.flags(), &s[0], &s[1], &s[2], &s[3], &s[4], &s[5],
                              &s[6], &s[7], &s[8], raw);
}

uint32_t state(Context& c) {
  const Target t = parse(c);
  State st;
  const uint32_t r = read_state(c, t, &st);
  if (r != 0) return r;
  c.out.boolean("logging", st.s[1] != 0);
  c.out.number("samples", st.samples());
  for (int i = 0; i < 9; ++i) c.out.number("s" + std::to_string(i), st.s[i]);
  return r;
}

uint32_t battery(Context& c) {
  const Target t = parse(c);
  const Context p = plain(c, t);
  const uint32_t range = p.args.empty() ? 1 : static_cast<uint32_t>(p.number(0, 0, 1));
  double v = 0;
  const uint32_t r = c_zema_get_battery_level(c.handle, t.ptr(), t.flags(), range, &v);
  if (r == 0) {
    // The 868 MHz logger reports volts, the 13.56 MHz one millivolts.
    c.out.quantity("battery", v, uhf() ? "V" : "mV");
  }
  return r;
}

uint32_t temperature(Context& c) {
  const Target t = parse(c);
  const Context p = plain(c, t);
  const uint32_t options = p.args.empty() ? 0 : static_cast<uint32_t>(p.number(0, 0, 3));
  uint8_t raw[256] = {};
  double v = 0;
  // Calibration and single temperature are 13.56 MHz requests: a UID, never an EPC.
  const uint8_t* uid = uhf() ? nullptr : t.ptr();
  const uint32_t r = c_zema_get_temperature(c.handle, uid, uid ? kFlagsAddressed : kFlagsUnaddressed,
                                            options, raw, &v);
  if (r == 0) c.out.quantity("temperature", v, zemctl::kCelsius);
  return r;
}

// Reads n samples: 13.56 MHz from block 1 on, up to 8 blocks (24 samples) a read;
// 868 MHz from byte 0 on, up to 80 bytes (64 samples) a read.
uint32_t read_samples(const Context& c, const Target& t, size_t n, std::vector<double>* out) {
  out->clear();
  while (out->size() < n) {
    double temp[64] = {};
    uint8_t raw[256] = {};
    size_t got = 0;
    uint32_t r = 0;
    if (uhf()) {
      const size_t first = out->size();  // a multiple of 8: the read starts on a byte
      const size_t bytes = std::min(kUhfBytesPerRead, ((n - first) * 10 + 7) / 8);
      r = c_zema_get_temperature_log(c.handle, t.ptr(), t.flags(), static_cast<uint32_t>(first * 10 / 8),
                                     static_cast<uint8_t>(bytes), 0, 0, 0, 1, 1, 0, nullptr, nullptr,
                                     temp, raw);
      got = bytes * 8 / 10;
    } else {
      const size_t first = out->size() / 3;
      const size_t blocks = std::min(kHfBlocksPerRead, (n - out->size() + 2) / 3);
      r = c_zema_get_temperature_log(c.handle, t.ptr(), t.flags(), static_cast<uint32_t>(1 + first),
                                     static_cast<uint8_t>(blocks - 1), 0, 0, 0, 1, 1, 0, nullptr,
                                     nullptr, temp, raw);
      got = blocks * 3;
    }
    if (r != 0) return r;
    for (size_t k = 0; k < got && out->size() < n; ++k) out->push_back(temp[k]);
  }
  return 0;
}

// A date and time of the logger's clock, shown as ISO 8601 ("2027-01-03T14:05:00"; the
// logger keeps no time zone).
struct LoggerTime {
  uint32_t year, month, day, seconds_of_day;

  std::string plus(uint64_t seconds) const {
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(static_cast<int>(year)), std::chrono::month(month),
                              std::chrono::day(day)};
    const uint64_t total = seconds_of_day + seconds;
    char text[48];
    if (!date.ok()) {  // a field out of range: shown as the logger holds it
      std::snprintf(text, sizeof text, "%04u-%02u-%02uT+%llus", year, month, day,
                    static_cast<unsigned long long>(total));
      return text;
    }
    const year_month_day when{sys_days(date) + days(static_cast<long>(total / 86400))};
    const uint64_t in_day = total % 86400;
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u", static_cast<int>(when.year()),
                  static_cast<unsigned>(when.month()), static_cast<unsigned>(when.day()),
                  static_cast<unsigned>(in_day / 3600), static_cast<unsigned>(in_day / 60 % 60),
                  static_cast<unsigned>(in_day % 60));
    return text;
  }
};

// A chart of the samples, `rows` lines high, one column a sample (or a few).
std::vector<std::string> chart(const std::vector<double>& v, size_t rows, size_t width) {
  std::vector<std::string> lines;
  if (v.empty()) return lines;
  double lo = v[0], hi = v[0];
  for (double x : v) lo = std::min(lo, x), hi = std::max(hi, x);
  if (hi - lo < 1.0) hi = lo + 1.0;
  const size_t columns = std::min(width, v.size());
  for (size_t row = 0; row < rows; ++row) {
    const double top = hi - (hi - lo) * row / rows;
    const double bottom = hi - (hi - lo) * (row + 1) / rows;
    char label[16];
    std::snprintf(label, sizeof label, "%7.1f |", top);
    std::string line = label;
    for (size_t col = 0; col < columns; ++col) {
      const double x = v[col * v.size() / columns];
      line += (x <= top && (x > bottom || (row + 1 == rows && x >= bottom))) ? '*' : ' ';
    }
    lines.push_back(line);
  }
  return lines;
}

bool write_svg(const std::string& path, const std::vector<double>& v, uint32_t interval_s) {
  std::ofstream f(path);
  if (!f) return false;
  const double w = 640, h = 240, m = 40;
  double lo = v.empty() ? 0 : v[0], hi = lo;
  for (double x : v) lo = std::min(lo, x), hi = std::max(hi, x);
  if (hi - lo < 1.0) hi = lo + 1.0;
  f << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h << "\">\n"
    << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
    << "<text x=\"4\" y=\"" << m - 8 << "\" font-size=\"12\">" << hi << " &#176;C</text>\n"
    << "<text x=\"4\" y=\"" << h - 4 << "\" font-size=\"12\">" << lo << " &#176;C, " << v.size()
    << " samples every " << interval_s << " s</text>\n"
    << "<polyline fill=\"none\" stroke=\"#c03\" stroke-width=\"2\" points=\"";
  for (size_t k = 0; k < v.size(); ++k) {
    const double x = m + (w - 2 * m) * (v.size() > 1 ? double(k) / (v.size() - 1) : 0.0);
    const double y = m + (h - 2 * m) * (hi - v[k]) / (hi - lo);
    f << x << ',' << y << ' ';
  }
  f << "\"/>\n</svg>\n";
  return bool(f);
}

// zema-log [COUNT] [--svg FILE]: the samples taken so far (or COUNT of them).
uint32_t read_log(Context& c) {
  const Target t = parse(c);
  const Context p = plain(c, t);
  State st;
  if (uint32_t r = read_state(c, t, &st); r != 0) return r;
  uint8_t setup[256] = {};
  if (uint32_t r = c_zema_get_measurement_setup(c.handle, t.ptr(), t.flags(), setup); r != 0) return r;
  uint32_t raw = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (uint32_t r = c_zema_get_start_time(&raw, &year, &month, &day, &hour, &minute, &second, setup); r != 0) {
    return r;
  }
  if (st.s[1] == 0 && year == 0 && month == 0 && day == 0) {
    // Never started: the log holds no samples, only the codes of an empty memory.
    c.out.boolean("started", false);
    c.out.number("samples", 0);
    c.out.note("the logger was never started, so its log holds no samples (zemctl zema-start starts it)");
    return 0;
  }
  uint32_t m[7] = {};
  if (uint32_t r = c_zema_get_log_mode(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], setup); r != 0) return r;
  uint32_t d[4] = {};
  if (uint32_t r = c_zema_get_delay_time(&d[0], &d[1], &d[2], &d[3], setup); r != 0) return r;
  const uint32_t interval = m[0] == 0 ? 1 : m[0];
  // Memory past the samples taken so far holds no samples: never more than those are shown.
  const size_t taken = st.samples();
  const size_t asked = p.args.empty() ? taken : static_cast<size_t>(p.number(0, 0, kMaxSamples));
  const size_t n = std::min(asked, taken);
  std::vector<double> samples;
  if (uint32_t r = read_samples(c, t, std::min(n, kMaxSamples), &samples); r != 0) return r;

  // The logger keeps the year after 2000 (six bits) and the logger's own local time.
  const LoggerTime start_time{2000 + year, month, day, hour * 3600 + minute * 60 + second};
  std::vector<zemctl::Row> log;
  for (size_t k = 0; k < samples.size(); ++k) {
    zemctl::Row row;
    row.text("time", start_time.plus(d[1] + static_cast<uint64_t>(k) * interval));
    row.quantity("temperature", std::round(samples[k] * 100) / 100, zemctl::kCelsius);  // to 0.01 degrees
    log.push_back(std::move(row));
  }
  c.out.boolean("started", true);
  c.out.text("start", start_time.plus(0));
  c.out.quantity("interval", interval, "s");
  c.out.number("samples", samples.size());
  if (asked > taken) c.out.note("only " + std::to_string(taken) + " samples taken so far");
  c.out.rows("log", log);
  for (const std::string& line : chart(samples, 8, 64)) c.out.note(line);
  if (!t.svg.empty()) {
    if (!write_svg(t.svg, samples, interval)) throw UsageError("cannot write " + t.svg);
    c.out.text("svg", t.svg);
  }
  return 0;
}

}  // namespace

ZEMCTL_COMMAND({.name = "zema-start", .usage = "INTERVAL_S DELAY_S [L1 L2 L3 L4] [--id ID]",
                .help = "configure a zema logger (interval, delay, temperature limits) and start its log",
                .run = start, .demo = true, .demo_args = {"1", "0", "--id", "E01A000087654321"},
                .demo_order = 170, .example = "zemctl zema-start 60 30 8 10 12 2 --id E01A000087654321",
                .bands = {1356, 868}});
ZEMCTL_COMMAND({.name = "zema-state", .usage = "[--id ID]", .help = "read the logging state of a zema logger",
                .run = state, .demo = true, .demo_args = {"--id", "E01A000087654321"}, .demo_order = 171,
                .bands = {1356, 868}});
ZEMCTL_COMMAND({.name = "zema-battery", .usage = "[RANGE] [--id ID]",
                .help = "read the battery voltage of a zema logger (13.56 MHz: range 0 or 1)", .run = battery,
                .demo = true, .demo_args = {"--id", "E01A000087654321"}, .demo_order = 172,
                .bands = {1356, 868}});
ZEMCTL_COMMAND({.name = "zema-log", .usage = "[COUNT] [--id ID] [--svg FILE]",
                .help = "read the temperature log of a zema logger with times, degrees and a chart",
                .run = read_log, .demo = true, .demo_args = {"--id", "E01A000087654321"}, .demo_order = 173,
                .example = "zemctl zema-log --id E01A000087654321 --svg log.svg",
                .bands = {1356, 868}});
ZEMCTL_COMMAND({.name = "zema-temperature", .usage = "[OPTIONS] [--id UID]",
                .help = "one temperature reading of a 13.56 MHz zema logger (options: 1 raise the power-off "
                        "time, 2 refresh the calibration)",
                .run = temperature, .demo = true, .demo_args = {"--id", "E01A000087654321"}, .demo_order = 174,
                .band = 1356});
