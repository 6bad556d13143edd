// SPDX-License-Identifier: Apache-2.0
// zemctl watch: the library's watch through zem::Watch of the C++ face, on zemctl's
// port (Context::reader), one line per event until Ctrl-C, --duration or --count, then
// a summary.
//
// Text lines: time (ISO 8601 UTC, milliseconds), event, band, type name, identifier,
// seen count, RSSI when known; a lost reader shows the result's meaning. --csv prints
// the columns below with a header line. --json prints one object per event and line
// (JSON lines; the shape is tools/watch_json.hpp's, which zemgate shares, and
// tools/schemas/watch-event.json its JSON Schema), then the command's own object with
// the summary.
//
// --reconnect: when the reader is lost because its port hung up (an adapter unplugged),
// the port is opened again by the name it was given (tools/reconnect.hpp) and a line
// "reconnected  PORT  after N ms (K tries)" follows the reader_lost one (JSON:
// {"event": "reconnected", "port", "path", "gap", "gap_unit": "ms", "attempts"}); the watch goes on,
// and its next round reports reader_back.
//
// The exit code is 3 when the reader was lost and not back when the watch ended.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "tools/commands.hpp"
#include "tools/identifiers.hpp"
#include "tools/reconnect.hpp"
#include "tools/transponder_names.hpp"
#include "tools/watch_json.hpp"
#include "zemdrv.hpp"

namespace {

using zemctl::Context;
using zemctl::UsageError;
using zemtools::about_a_transponder;
using zemtools::hex;
using zemtools::iso_time;

// The columns of --csv, in order (also the JSON keys).
constexpr const char* kColumns[] = {"event", "band", "type", "type_name", "id", "first_seen", "last_seen", "count",
                                    "rssi"};

// --bands 125,1356,868 (or "all"), positional bands, else --interface-type, else all.
std::vector<int32_t> watch_bands(const Context& c) {
  std::vector<std::string> words = c.args;
  if (c.has("--bands")) {
    std::string list = c.option("--bands", "");
    for (char& ch : list)
      if (ch == ',') ch = ' ';
    size_t at = 0;
    while (at < list.size()) {
      const size_t space = list.find(' ', at);
      const std::string word = list.substr(at, space == std::string::npos ? std::string::npos : space - at);
      if (!word.empty()) words.push_back(word);
      if (space == std::string::npos) break;
      at = space + 1;
    }
  }
  std::vector<int32_t> bands;
  for (const std::string& w : words) {
    if (w == "all") {
      bands = {1356, 125, 868};
      continue;
    }
    const int32_t band = w == "125" ? 125 : w == "1356" ? 1356 : w == "868" ? 868 : 0;
    if (band == 0) throw UsageError("a band is 125, 1356, 868 or all, not \"" + w + "\"");
    bool known = false;
    for (int32_t b : bands) known = known || b == band;
    if (!known) bands.push_back(band);
  }
  if (bands.size() > 3) bands.resize(3);
  if (bands.empty()) {
    std::error_code ec;
    if (c.interface_type_given) bands.push_back(static_cast<int32_t>(c.reader->band(ec)));
    else bands = {1356, 125, 868};
  }
  return bands;
}

std::string csv_field(const nlohmann::ordered_json& j, const char* key) {
  if (!j.contains(key)) return "";
  const auto& v = j[key];
  if (!v.is_string()) return v.dump();
  const std::string s = v.get<std::string>();
  if (s.find_first_of(",\"\n") == std::string::npos) return s;
  std::string quoted = "\"";
  for (char ch : s) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return quoted + "\"";
}

uint64_t event_time_now() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

// The time of a line: when the event happened (a departure: when it was decided, now).
uint64_t event_time(const zem::WatchEvent& e) { return e.kind != ZEM_EVENT_DEPARTED ? e.last_seen_ms : event_time_now(); }

void print_text(const zem::WatchEvent& e) {
  std::string line = iso_time(event_time(e)) + "  " + e.name;
  if (e.kind != ZEM_EVENT_OVERFLOW) line += "  " + std::to_string(e.band);
  if (about_a_transponder(e.kind)) {
    line += std::string("  ") + zemctl::type_name(e.type, e.band) + "  " + hex(e.id.data(), e.id.size(), " ") +
            "  seen " + std::to_string(e.count);
    if (e.rssi >= 0) line += "  rssi " + std::to_string(e.rssi);
  } else if (e.kind == ZEM_EVENT_READER_LOST) {
    line += "  " + zemctl::link_failure_text("", e.result) + " (" + std::to_string(e.result) + ")";
  } else if (e.kind == ZEM_EVENT_READER_BACK) {
    line += "  lost since " + iso_time(e.first_seen_ms);
  } else if (e.kind == ZEM_EVENT_OVERFLOW) {
    line += "  " + std::to_string(e.count) + " events dropped";
  }
  std::printf("%s\n", line.c_str());
}

uint32_t watch(Context& c) {
  zem::WatchOptions options;
  for (int32_t band : watch_bands(c)) options.bands.push_back(static_cast<zem::band>(band));
  options.period_ms = static_cast<uint32_t>(c.option_number("--period", 100, 0, 3600000));
  options.hold_off_ms = static_cast<uint32_t>(c.option_number("--hold-off", 1000, 1, 3600000));
  options.queue_size = 4096;
  options.seen = c.has("--seen");
  const long long duration_ms = c.option_number("--duration", 0, 0, 1000000000);  // 0: until Ctrl-C
  const long long max_events = c.option_number("--count", 0, 0, 1000000000);      // 0: no limit
  const bool csv = c.has("--csv");
  const bool json = c.out.json() && !csv;

  std::error_code ec;
  zem::Watch watch(*c.reader, options, ec);
  if (ec) {
    // The options are checked above: what the library refuses is a band that has no
    // identification under the protocol type given.
    if (ec == zem::errc::not_supported)
      throw UsageError("these bands cannot be watched under protocol type " + std::to_string(c.reader->protocol(ec)) +
                       " (--protocol -1 gives each band its own)");
    return zemctl::result_of(ec);
  }
  if (csv) {
    std::string header;
    for (const char* column : kColumns) header += std::string(header.empty() ? "" : ",") + column;
    std::printf("%s\n", header.c_str());
  } else {
    c.out.note("watching; Ctrl-C stops");
  }
  std::fflush(stdout);

  std::map<std::string, long long> counts;
  long long events = 0;
  bool lost = false;
  uint32_t lost_result = 0;
  auto report = [&](const zem::WatchEvent& found) {
    const zem::WatchEvent e = zemctl::shown_event(found);  // ISO 15693 UIDs E0 first
    ++events;
    ++counts[e.name];
    if (e.kind == ZEM_EVENT_READER_LOST) {
      lost = true;
      lost_result = e.result;
    } else if (e.kind == ZEM_EVENT_READER_BACK) {
      lost = false;
    }
    if (json) {
      std::printf("%s\n", zemtools::event_json(e).dump().c_str());
    } else if (csv) {
      const nlohmann::ordered_json j = zemtools::event_json(e);
      std::string row;
      for (const char* column : kColumns) row += std::string(row.empty() ? "" : ",") + csv_field(j, column);
      std::printf("%s\n", row.c_str());
    } else {
      print_text(e);
    }
    std::fflush(stdout);
  };

  const bool reconnect = c.has("--reconnect");
  const std::string port_name = c.port_name.empty() ? c.port : c.port_name;
  zemctl::Reconnector reconnector(port_name, c.port_type);
  // After a reader_lost whose port hung up: opens it again; false when interrupted.
  auto reopen = [&]() -> bool {
    const zemctl::Reconnected back = reconnector.reopen([] { return zemctl::interrupted(); });
    if (back.handle == -1) return false;
    c.handle = back.handle;
    c.port = back.path;
    if (json) {
      nlohmann::ordered_json j;
      j["event"] = "reconnected";
      j["port"] = port_name;
      j["path"] = back.path;
      j["gap"] = back.gap_ms;
      j["gap_unit"] = "ms";
      j["attempts"] = back.attempts;
      std::printf("%s\n", j.dump().c_str());
    } else if (!csv) {
      std::printf("%s  reconnected  %s  after %llu ms (%u tries)\n", iso_time(event_time_now()).c_str(),
                  port_name.c_str(), static_cast<unsigned long long>(back.gap_ms), back.attempts);
    }
    std::fflush(stdout);
    return true;
  };

  const auto start = std::chrono::steady_clock::now();
  uint32_t result = ZEM_OK;
  zem::WatchEvent e;
  while (!zemctl::interrupted() && (max_events == 0 || events < max_events)) {
    uint32_t slice = 200;  // Ctrl-C is noticed between calls
    if (duration_ms > 0) {
      const long long left =
          duration_ms -
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      if (left <= 0) break;
      if (left < slice) slice = static_cast<uint32_t>(left);
    }
    if (!watch.next(e, slice, ec)) {
      if (!ec && !watch.ended()) continue;  // nothing within the slice
      result = ec ? zemctl::result_of(ec) : ZEM_WATCH_ENDED;
      break;
    }
    report(e);
    if (e.kind == ZEM_EVENT_READER_LOST && reconnect && !c.simulated && !c.reader->connected() && !reopen()) break;
  }
  // The transponders still present are reported as departed with --depart-on-exit.
  watch.end(c.has("--depart-on-exit"));
  // What waits is still reported; past --count only the departures asked for.
  const bool counted_out = max_events != 0 && events >= max_events;
  while (watch.next(e, 0, ec)) {
    if (!counted_out || e.kind == ZEM_EVENT_DEPARTED) report(e);
  }

  // The summary.
  if (csv) {
    std::fprintf(stderr, "events: %lld\n", events);
    for (const auto& [kind, n] : counts) std::fprintf(stderr, "%s: %lld\n", kind.c_str(), n);
  } else {
    c.out.number("events", events);
    for (const char* kind : {"arrived", "departed", "seen", "reader_lost", "reader_back", "overflow"})
      c.out.number(kind, counts.count(kind) != 0 ? counts[kind] : 0);
    c.out.boolean("reader_lost_at_end", lost);
  }
  if (result == ZEM_OK && lost) result = lost_result != 0 ? lost_result : ZEM_FAILURE;
  return result;
}

}  // namespace

ZEMCTL_COMMAND({.name = "watch", .usage = "[BAND...]",
                .help = "report transponders arriving and departing (and the reader lost and back) until Ctrl-C; "
                        "bands 125, 1356, 868, all (default: --interface-type, else all); --reconnect opens the port "
                        "again by its name when it hangs up",
                .run = watch, .example = "zemctl --json watch --bands 1356,868 --period 100 --hold-off 1000",
                .options = {"--bands LIST", "--period MS", "--hold-off MS", "--seen", "--csv", "--duration MS",
                            "--count EVENTS", "--depart-on-exit", "--reconnect"}});
