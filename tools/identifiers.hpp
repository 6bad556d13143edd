// SPDX-License-Identifier: Apache-2.0
// Identifiers as zemctl shows and takes them. The library hands ISO 15693 UIDs over
// least significant byte first (4D 3C 2B 1A 10 01 04 E0); zemctl shows them, in text
// and JSON, most significant byte first (E0 04 01 10 1A 2B 3C 4D), as other tools and
// the transponders' labels do, and takes them in that order. EPCs, 125 kHz identifiers
// and ISO 14443A UIDs are shown as the library gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zemdrv.hpp"

namespace zemctl {

struct Context;

// An identifier found at this interface type, in the order zemctl shows it.
std::vector<uint8_t> shown_id(const uint8_t* id, size_t n, int32_t band);
inline std::vector<uint8_t> shown_id(const std::vector<uint8_t>& id, int32_t band) {
  return shown_id(id.data(), id.size(), band);
}
// A tag event with its identifier in the order zemctl shows it.
zem::WatchEvent shown_event(zem::WatchEvent e);

// Argument i as an identifier for a generic command (read, write): an ISO 15693 UID as
// zemctl shows it (E0 first) in the library's order, any other as given; UsageError for
// an ISO 15693 UID in the library's order (E0 last), which would address another one.
std::vector<uint8_t> identifier_argument(const Context& c, size_t i, int32_t band);
// Argument i as an ISO 15693 UID (8 bytes, E0 first) in the library's order; UsageError
// otherwise.
std::vector<uint8_t> iso15693_uid_argument(const Context& c, size_t i);

}  // namespace zemctl
