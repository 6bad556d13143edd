// SPDX-License-Identifier: Apache-2.0
// The JSON object of a tag event (zem::WatchEvent or zem_watch_event), shared by zemctl watch --json and
// zemgate, so that both tools print one shape:
//
//   {"event": "arrived", "band": 1356, "type": 4, "type_name": "ISO 15693 NXP",
//    "id": "4D3C2B1A100104E0", "first_seen": "2026-12-24T10:00:00.015Z",
//    "last_seen": "2026-12-24T10:00:00.015Z", "count": 1}
//
// Keys of every event: event (arrived, departed, seen, reader_lost, reader_back,
// overflow), band (125, 1356, 868; 0 for overflow), first_seen and last_seen (ISO 8601
// UTC with milliseconds), count (sightings; overflow: the events dropped). Transponder
// events add type (the type code), type_name, id (compact hex, as the identification
// reports it; zemctl hands in events whose ISO 15693 UIDs it turned E0 first,
// tools/identifiers.hpp) and rssi (0..255, only when known). reader_lost adds result and meaning.
// Keys may be added; none is removed or changes its meaning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "zemdrv.hpp"

namespace zemtools {

// ISO 8601 UTC with milliseconds of a wall-clock time in ms since 1970.
std::string iso_time(uint64_t wall_ms);
// Upper-case hex of the bytes, with between in between ("" for the compact form).
std::string hex(const uint8_t* bytes, size_t n, const char* between);
// Whether the event is about a transponder (arrived, departed, seen).
bool about_a_transponder(uint32_t kind);
// The event's object, keys in the order above.
nlohmann::ordered_json event_json(const zem::WatchEvent& e);
inline nlohmann::ordered_json event_json(const zem_watch_event& e) { return event_json(zem::watch_event(e)); }

}  // namespace zemtools
