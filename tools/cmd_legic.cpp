// SPDX-License-Identifier: Apache-2.0
// zemctl commands of the LEGIC reader module (protocol type 4098 or 4100): search the
// field by technology, select a transponder, read and write a segment.
//
//   zemctl --simulate --protocol 4098 legic-search 0
//   zemctl --simulate --protocol 4098 legic-read-segment 1 0 16
#include <string>
#include <vector>

#include "tools/commands.hpp"
#include "zemdrv.h"

namespace {

using zemctl::Context;
using zemctl::UsageError;

// Sent through legic_direct_appl_state as the last step of search_command and with_segment.
constexpr uint32_t kStateDone = 2;
constexpr uint32_t kTechLegic = 0;

// The names follow the codes in the help of legic-search. The commands accept 0 to 255, so a code
// above 4 still goes to the reader and is shown as "other".
const char* technology_name(uint32_t t) {
  switch (t) {
    case 0: return "LEGIC";
    case 1: return "ISO 15693";
    case 2: return "ISO 14443A";
    case 3: return "zemk";
    case 4: return "PicoTag";
    default: return "other";
  }
}

// The search reports every transponder of the technology; the first is selected.
uint32_t search(Context& c, uint32_t technology) {
  uint8_t count = 0;
  uint8_t lengths[8] = {};
  uint8_t ids[249] = {};
  uint32_t r = legic_direct_search_txp(c.handle, technology, &count, lengths, ids);
  if (r != 0) return r;
  c.out.text("technology", technology_name(technology));
  c.out.number("count", count);
  size_t at = 0;
  std::vector<zemctl::Row> rows;
  for (uint8_t i = 0; i < count; ++i) {
    rows.push_back(zemctl::Row().hex("id", ids + at, lengths[i]));
    at += lengths[i];
  }
  c.out.rows("transponders", rows);
  return 0;
}

uint32_t search_command(Context& c) {
  const uint32_t technology = static_cast<uint32_t>(c.number(0, 0, 255));
  uint32_t r = search(c, technology);
  uint8_t state = 0;
  // Sent only after a successful search; its status then becomes the result of the command.
  if (r == 0) r = legic_direct_appl_state(c.handle, kStateDone, &state);
  return r;
}

uint32_t select_command(Context& c) {
  const uint32_t technology = static_cast<uint32_t>(c.number(0, 0, 255));
  // The upper limit of 7 fits the eight entries that search has room for in lengths.
  const uint32_t index = static_cast<uint32_t>(c.number(1, 0, 7));
  // The index refers to the list of this very search, so the search has to run first. It also
  // prints the list, which shows what the index stands for.
  uint32_t r = search(c, technology);
  if (r != 0) return r;
  uint8_t selected = 0;
  r = legic_direct_select_txp(c.handle, index, 0, 0, 0, &selected);
  if (r == 0) c.out.number("selected_technology", selected);
  return r;
}

// Search a LEGIC medium, make the segment the current one; the caller's access, then
// the application state that ends it.
uint32_t with_segment(Context& c, uint32_t segment, uint32_t (*access)(Context&)) {
  // The search results are dropped here: only its status counts, as the step that must succeed
  // before a segment can be chosen.
  uint8_t count = 0;
  uint8_t lengths[8] = {};
  uint8_t ids[249] = {};
  uint32_t r = legic_direct_search_txp(c.handle, kTechLegic, &count, lengths, ids);
  if (r != 0) return r;
  uint8_t info[256] = {};
  r = legic_direct_search_segment(c.handle, segment, 0, 0, nullptr, info);
  if (r != 0) return r;
  // The status is kept and not returned at once, so that the closing application state is also
  // sent after a failed access.
  r = access(c);
  uint8_t state = 0;
  const uint32_t done = legic_direct_appl_state(c.handle, kStateDone, &state);
  // The access error comes first, as it is the cause. Access 7 and closing 5 return 7; access 0
  // and closing 5 return 5.
  return r != 0 ? r : done;
}

uint32_t read_access(Context& c) {
  // Argument 0 is the segment, which the caller has already used, so the address and the count are
  // arguments 1 and 2.
  const uint16_t address = static_cast<uint16_t>(c.number(1, 0, 0xFFFF));
  const uint8_t n = static_cast<uint8_t>(c.number(2, 1, 248));
  uint8_t out[256] = {};
  const uint32_t r = legic_direct_read(c.handle, address, n, out);
  if (r == 0) c.out.hex("data", out + 1, out[0]);
  return r;
}

uint32_t write_access(Context& c) {
  const uint16_t address = static_cast<uint16_t>(c.number(1, 0, 0xFFFF));
  const std::vector<uint8_t> data = c.hex(2);
  // The limit also keeps the length within the uint8_t it is cast to below.
  if (data.size() > 238) throw UsageError("DATA takes at most 238 bytes");
  return legic_direct_write(c.handle, address, static_cast<uint8_t>(data.size()), data.data());
}

uint32_t read_segment(Context& c) {
  // The segment number is parsed before with_segment starts, so a bad one stops the command before
  // the search.
  return with_segment(c, static_cast<uint32_t>(c.number(0, 0, 255)), read_access);
}

uint32_t write_segment(Context& c) {
  return with_segment(c, static_cast<uint32_t>(c.number(0, 0, 255)), write_access);
}

}  // namespace

ZEMCTL_COMMAND({.name = "legic-search", .usage = "TECHNOLOGY",
                .help = "LEGIC module: search (0 LEGIC, 1 ISO 15693, 2 ISO 14443A, 3 zemk, 4 PicoTag)",
                .run = search_command, .example = "zemctl --protocol 4098 legic-search 0", .band = 1356});
ZEMCTL_COMMAND({.name = "legic-select", .usage = "TECHNOLOGY INDEX",
                .help = "LEGIC module: search, then select the transponder found at INDEX",
                .run = select_command, .example = "zemctl --protocol 4098 legic-select 0 0", .band = 1356});
ZEMCTL_COMMAND({.name = "legic-read-segment", .usage = "SEGMENT ADDRESS COUNT",
                .help = "LEGIC module: read COUNT bytes at ADDRESS of a LEGIC segment",
                .run = read_segment, .example = "zemctl --protocol 4098 legic-read-segment 1 0 16", .band = 1356});
ZEMCTL_COMMAND({.name = "legic-write-segment", .usage = "SEGMENT ADDRESS DATA",
                .help = "LEGIC module: write DATA (hex) at ADDRESS of a LEGIC segment",
                .run = write_segment, .example = "zemctl --protocol 4098 legic-write-segment 1 0 CAFE", .band = 1356});
