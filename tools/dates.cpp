// SPDX-License-Identifier: Apache-2.0
// Dates and times in ISO 8601.
#include "tools/dates.hpp"

#include <chrono>
#include <cstdio>

namespace zemtools {

namespace {

std::string utc(int64_t seconds, int milliseconds) {
  using namespace std::chrono;
  const sys_seconds at{std::chrono::seconds(seconds)};
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const auto in_day = static_cast<int>((at - day).count());  // 0..86399
  char text[48];
  const int n = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                              static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), in_day / 3600,
                              in_day / 60 % 60, in_day % 60);
  std::string out(text, n > 0 ? static_cast<size_t>(n) : 0);
  if (milliseconds >= 0) {
    std::snprintf(text, sizeof text, ".%03d", milliseconds);
    out += text;
  }
  return out + "Z";
}

}  // namespace

std::string iso_utc(int64_t seconds) { return utc(seconds, -1); }

std::string iso_time(uint64_t wall_ms) {
  return utc(static_cast<int64_t>(wall_ms / 1000), static_cast<int>(wall_ms % 1000));
}

uint64_t wall_ms_now() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::string iso_utc_now() { return iso_utc(static_cast<int64_t>(wall_ms_now() / 1000)); }

bool valid(const ClockTime& t) {
  using namespace std::chrono;
  const year_month_day date{year(static_cast<int>(t.year)), month(t.month), day(t.day)};
  return t.year <= 9999 && date.ok() && t.hour < 24 && t.minute < 60 && t.second < 60;
}

std::string iso_clock(const ClockTime& t, std::optional<int32_t> offset_minutes) {
  char text[96];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  std::string out = text;
  if (offset_minutes) {
    const int32_t m = *offset_minutes;
    const uint32_t magnitude = m < 0 ? 0u - static_cast<uint32_t>(m) : static_cast<uint32_t>(m);
    std::snprintf(text, sizeof text, "%c%02u:%02u", m < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    out += text;
  }
  return out;
}

}  // namespace zemtools
