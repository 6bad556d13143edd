// SPDX-License-Identifier: Apache-2.0
// The JSON object of a tag event, shared by zemctl and zemgate.
#include "tools/watch_json.hpp"

#include <cstdio>
#include <ctime>

namespace zemtools {

std::string iso_time(uint64_t wall_ms) {
  // Whole seconds go through the calendar conversion and the remainder is printed as milliseconds:
  // 1500 gives "1970-01-01T00:00:01.500Z".
  const std::time_t t = static_cast<std::time_t>(wall_ms / 1000);
  std::tm tm{};
#if defined(_WIN32)
  // The two platforms take these arguments in opposite order; both fill the caller's tm instead of
  // a shared static one.
  gmtime_s(&tm, &t);
#else
  gmtime_r(&t, &tm);
#endif
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03uZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<unsigned>(wall_ms % 1000));
  return text;
}

std::string hex(const uint8_t* bytes, size_t n, const char* between) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", bytes[i]);
    // The separator goes only between bytes: 0A and FF with ":" give "0A:FF", and n = 0 gives an
    // empty string.
    if (i > 0) out += between;
    out += two;
  }
  return out;
}

bool about_a_transponder(uint32_t kind) {
  return kind == ZEM_EVENT_ARRIVED || kind == ZEM_EVENT_DEPARTED || kind == ZEM_EVENT_SEEN;
}

nlohmann::ordered_json event_json(const zem::WatchEvent& e) {
  // ordered_json keeps insertion order, so the order of the assignments below is the order of the
  // keys in the output.
  nlohmann::ordered_json j;
  j["event"] = e.name;
  j["band"] = e.band;
  if (about_a_transponder(e.kind)) {
    j["type"] = e.type;
    j["type_name"] = zem_transponder_type_name(e.type, e.band);
    j["id"] = hex(e.id.data(), e.id.size(), "");
  }
  j["first_seen"] = iso_time(e.first_seen_ms);
  j["last_seen"] = iso_time(e.last_seen_ms);
  j["count"] = e.count;
  // A negative rssi leaves the key out, so consumers must treat it as optional.
  if (e.rssi >= 0) j["rssi"] = e.rssi;
  if (e.kind == ZEM_EVENT_READER_LOST) {
    j["result"] = e.result;
    j["meaning"] = zem_result_meaning(e.result);
  }
  return j;
}

}  // namespace zemtools
