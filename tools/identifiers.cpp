// SPDX-License-Identifier: Apache-2.0
#include "tools/identifiers.hpp"

#include <algorithm>
#include <string>

#include "sim/frames.hpp"
#include "tools/commands.hpp"
#include "zemdrv.hpp"

namespace zemctl {
namespace {

// "E0 04 01 10 1A 2B 3C 4D" for a UID that was written in the library's order.
std::string as_people_write_it(std::vector<uint8_t> uid) {
  std::reverse(uid.begin(), uid.end());
  return zem::sim::hex_string(uid);
}

// Refuses a UID written E0 last: the order the library uses, not the one zemctl takes.
void refuse_library_order(const std::vector<uint8_t>& written, size_t i) {
  if (written.size() == 8 && written[7] == 0xE0 && written[0] != 0xE0)
    throw UsageError("argument " + std::to_string(i + 1) +
                     ": an ISO 15693 UID is written most significant byte first, E0 first (" +
                     as_people_write_it(written) + ")");
}

}  // namespace

std::vector<uint8_t> shown_id(const uint8_t* id, size_t n, int32_t band) {
  return zem::display_order(std::vector<uint8_t>(id, id + n), static_cast<zem::band>(band));
}

zem::WatchEvent shown_event(zem::WatchEvent e) {
  e.id = shown_id(e.id, e.band);
  return e;
}

std::vector<uint8_t> identifier_argument(const Context& c, size_t i, int32_t band) {
  const std::vector<uint8_t> written = c.hex(i);
  const auto b = static_cast<zem::band>(band);
  if (b == zem::band::lf || b == zem::band::uhf) return written;
  refuse_library_order(written, i);
  return zem::library_order(written, b);
}

std::vector<uint8_t> iso15693_uid_argument(const Context& c, size_t i) {
  const std::vector<uint8_t> written = c.hex(i);
  if (written.size() != 8) throw UsageError("argument " + std::to_string(i + 1) + ": a UID has 8 bytes");
  refuse_library_order(written, i);
  if (written[0] != 0xE0)
    throw UsageError("argument " + std::to_string(i + 1) + ": an ISO 15693 UID begins with E0");
  return zem::library_order(written);
}

}  // namespace zemctl
