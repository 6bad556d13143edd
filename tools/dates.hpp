// SPDX-License-Identifier: Apache-2.0
// Dates and times as zemctl and zemgate show them: ISO 8601 with a four-digit year.
// A wall-clock time is shown in UTC ("2027-01-03T18:24:33Z"); a device's clock as the
// device keeps it, with its offset from UTC when the device states one
// ("2026-12-22T17:10:00+01:30") and without a zone when it keeps none
// ("2026-12-24T13:05:00").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zemtools {

// ISO 8601 UTC of a wall-clock time in seconds since 1970: "2027-01-03T18:24:33Z".
std::string iso_utc(int64_t seconds);
// ISO 8601 UTC with milliseconds of a wall-clock time in ms since 1970.
std::string iso_time(uint64_t wall_ms);
// The computer's clock now: in ms since 1970, and as iso_utc.
uint64_t wall_ms_now();
std::string iso_utc_now();

// A date and time of a device's clock, field by field.
struct ClockTime {
  uint32_t year, month, day, hour, minute, second;
};
// Whether the fields name a real date and time of day.
bool valid(const ClockTime& t);
// The fields in ISO 8601 layout as they stand (a field out of range is shown as the
// device holds it), then the offset when given: "+01:30", "-00:45".
std::string iso_clock(const ClockTime& t, std::optional<int32_t> offset_minutes = std::nullopt);

}  // namespace zemtools
