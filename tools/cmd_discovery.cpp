// SPDX-License-Identifier: Apache-2.0
// zemctl commands that find things: the serial devices of the machine (ports) and the
// transponders in the field on each band (scan). Their arrivals and departures over
// time: tools/cmd_watch.cpp.
//
// scan asks, band by band, each family's own identification or inventory (the
// sources below). A source that finds nobody answers with a transponder-level code;
// one that fails with a link failure (63 or more) ends the scan with it. The generic
// identification of the library (c_identify_all2, with its type array) can take the
// place of a band's sources by adding it to kSources with that band. The scan goes
// through zem::Reader, in the driver context of zemctl's port.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/commands.hpp"
#include "tools/identifiers.hpp"
#include "tools/inventory.hpp"
#include "tools/os.hpp"
#include "tools/port_names.hpp"
#include "tools/transponder_names.hpp"
#include "zemdrv.h"
#include "zemdrv.hpp"

namespace {

using zemctl::Context;
using zemctl::Row;
using zemctl::UsageError;

// The bands a BAND argument may name, and the order of a scan over all of them: 1356 first, then
// 125, then 868.
constexpr int32_t kBands[] = {1356, 125, 868};

// Turns each char into one wchar_t without decoding anything, which suits plain ASCII device
// paths. The port setter takes a wide string.
std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// --- ports -------------------------------------------------------------------------

using Port = zemctl::os::SerialDevice;

// Opens the port through the library, asks for the reader's identification, closes.
Row probe(Row row, const std::string& path, const Context& c) {
  int32_t handle = -1;
  bool opened_here = false;
  if (c.handle > 0 && path == c.port) {
    handle = c.handle;  // zemctl has this port open already
  } else {
    c_set_port_type(0, widen(path).c_str());
    handle = c_openinterface(nullptr);
    if (handle == -1) {
      char text[256] = {};
      int32_t number = 0;
      zem_last_os_error(&number, text, sizeof text);
      return row.text("probe", number != 0 ? text : "cannot open");
    }
    opened_here = true;
  }
  uint32_t id = 0;
  uint8_t data[256] = {};
  zemctl::start_of_command();  // this probe's requests alone
  const uint32_t r = c_read_reader_id_zemr(handle, &id, data);
  // What the link did, before the close clears the system's reason.
  const std::string why = r != 0 ? zemctl::link_failure_text("c_read_reader_id_zemr", r, path) : "";
  if (opened_here) c_closeinterface(handle);
  if (r != 0) return row.text("probe", "no reader answered (" + why + ")");
  return row.text("probe", "reader").number("reader_id", id);
}

// A device as a row: in JSON every attribute under its own key, in text the path,
// kind and what the device is, its stable name and latency timer.
Row port_row(const Port& p, bool json) {
  Row row;
  row.text("path", p.path).text("kind", p.kind);
  if (json) {
    if (!p.vendor_id.empty()) {
      row.text("vendor_id", p.vendor_id).text("product_id", p.product_id);
      row.text("serial", p.serial).text("manufacturer", p.manufacturer).text("product", p.product);
    }
    if (!p.driver.empty()) row.text("driver", p.driver);
    if (!p.by_id.empty()) row.text("by_id", p.by_id);
    if (p.latency_timer_ms >= 0) row.quantity("latency_timer", p.latency_timer_ms, "ms");
    return row;
  }
  if (const std::string what = zemctl::describe(p); !what.empty()) row.text("usb", what);
  if (!p.by_id.empty()) row.text("by_id", p.by_id);
  if (p.latency_timer_ms >= 0) row.text("latency_timer", "latency timer " + std::to_string(p.latency_timer_ms) + " ms");
  return row;
}

// The local time of day with milliseconds ("12:00:03.114").
std::string local_time() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  // The time_t carries whole seconds only, so the milliseconds are taken from the same instant:
  // 1234567 ms since the epoch leaves 567.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
#if defined(_WIN32)
  // The Windows function takes the result first and the time second, the reverse of the POSIX one
  // below. Both fill a local tm, so no static buffer is shared.
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03lld", tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>(ms));
  return buf;
}

// Reports adapters that appear and disappear until Ctrl-C (or --count looks).
uint32_t watch_ports(Context& c) {
  const auto interval = std::chrono::milliseconds(c.option_number("--interval", 500, 10, 3600000));
  const long long count = c.option_number("--count", 0, 0, 1000000000);  // 0: until interrupted
  std::map<std::string, Port> present;
  for (Port& p : zemctl::os::serial_devices()) present.emplace(p.path, std::move(p));
  c.out.note("watching the serial devices; Ctrl-C stops");
  long long looks = 0;
  while (!zemctl::interrupted() && (count == 0 || looks < count)) {
    const auto until = std::chrono::steady_clock::now() + interval;
    while (!zemctl::interrupted() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::map<std::string, Port> now;
    for (Port& p : zemctl::os::serial_devices()) now.emplace(p.path, std::move(p));
    ++looks;
    const std::string at = local_time();
    for (const auto& [path, p] : now) {
      if (present.count(path) == 0) {
        Row row = port_row(p, c.out.json());
        c.out.event(Row().text("time", at).text("event", "appeared").append(row));
      }
    }
    for (const auto& [path, p] : present) {
      if (now.count(path) == 0) c.out.event(Row().text("time", at).text("event", "disappeared").text("path", path));
    }
    present = std::move(now);
  }
  c.out.number("present", static_cast<long long>(present.size()));
  return 0;
}

uint32_t ports(Context& c) {
  if (c.has("--watch")) return watch_ports(c);
  std::vector<Port> found = zemctl::os::serial_devices();
  // Devices given by path (pseudo-terminals, other names), and the virtual reader.
  for (const std::string& a : c.args) {
    const zemctl::ResolvedPort r = zemctl::resolve_port(a, found);
    if (!r.error.empty()) throw UsageError(r.error);
    if (r.path == a) found.push_back({a, "given"});
  }
  if (c.simulated) found.push_back({c.port, "virtual reader"});
  std::vector<Row> rows;
  for (const Port& p : found) {
    Row row = port_row(p, c.out.json());
    if (!zemctl::os::device_exists(p.path)) row.text("probe", "no such device");
    else if (c.has("--probe")) row = probe(row, p.path, c);
    rows.push_back(row);
  }
  if (c.has("--probe")) {
    // The probes set the port; zemctl's own port and handle come back.
    c_set_port_type(c.port_type, widen(c.port).c_str());
    if (c.handle > 0) c_set_handle(c.handle);
  }
  if (rows.empty()) c.out.note("no serial devices found");
  c.out.rows("ports", rows);
  return 0;
}

// --- scan ----------------------------------------------------------------------------

struct Found {
  // The name shown to the user. It is also part of the key by which watch recognises a
  // transponder, so it must stay the same from one scan to the next.
  std::string type;
  std::vector<uint8_t> id;
};

// Finds the transponders of one kind; `type` is the name they are shown with.
using Finder = uint32_t (*)(zem::Reader& reader, const char* type, std::vector<Found>& found);

struct Source {
  int32_t band;
  const char* type;
  Finder find;
  const char* export_name;  // the export whose result find returns (null: find notes it)
};

// An identifier read of one family: a length-prefixed string of at most Max bytes.
template <uint32_t (*Read)(int32_t, uint8_t*), size_t Max>
uint32_t identifier(zem::Reader& reader, const char* type, std::vector<Found>& found) {
  uint8_t out[Max + 1] = {};
  const uint32_t r = reader.call(Read, reader.handle(), out);
  if (r == 0 && out[0] > 0) found.push_back({type, std::vector<uint8_t>(out + 1, out + 1 + std::min<size_t>(out[0], Max))});
  return r;
}

uint32_t find_iso15693(zem::Reader& reader, const char* type, std::vector<Found>& found) {
  uint8_t count = 0;
  uint8_t list[249] = {};
  const uint32_t r = reader.call(iso15693_read_uid_all, reader.handle(), &count, list);
  if (r != 0) return r;
  for (uint8_t i = 0; i < count && i < 31; ++i)
    found.push_back({type, std::vector<uint8_t>(list + 1 + 8 * i, list + 9 + 8 * i)});
  return 0;
}

// The reader's Ultralight UID command marks the transponder as ISO 14443A; the
// transponder parameters then classify it.
uint32_t find_iso14443a(zem::Reader& reader, const char* type_prefix, std::vector<Found>& found) {
  uint8_t uid[11] = {};
  uint32_t r = reader.call(mifare_ul_c_read_uid, reader.handle(), uid);
  if (r != 0) return r;
  if (uid[0] == 0 || uid[0] > 10) return zemctl::from(nullptr, ZEM_NO_TRANSPONDER);
  std::error_code ignored;
  const uint32_t type = reader.parameters(ignored).type;
  found.push_back({std::string(type_prefix) + " " + zemctl::iso14443a_type_name(type),
                   std::vector<uint8_t>(uid + 1, uid + 1 + uid[0])});
  return 0;
}

uint32_t find_epc(zem::Reader& reader, const char* type, std::vector<Found>& found) {
  std::vector<zemctl::EpcFound> epcs;
  const uint32_t r = zemctl::epc_inventory(reader, epcs);
  for (auto& e : epcs) found.push_back({type, std::move(e.epc)});
  return r;
}

const std::vector<Source>& sources() {
  static const std::vector<Source> kSources = {
      {1356, "ISO 15693", find_iso15693, "iso15693_read_uid_all"},
      {1356, "ISO 14443A", find_iso14443a, "mifare_ul_c_read_uid"},
      {1356, "zemd", identifier<zemd_c_read_ro_code, 16>, "zemd_c_read_ro_code"},
      // zemg and PicoTag transponders answer the same UID command.
      {1356, "zemg/PicoTag", identifier<zemg_c_read_complete_uid, 16>, "zemg_c_read_complete_uid"},
      {1356, "I-CODE1", identifier<ic1_c_read_serial, 16>, "ic1_c_read_serial"},
      {1356, "ICU", identifier<icu_c_read_uid, 16>, "icu_c_read_uid"},
      {125, "Unique", identifier<unique_c_read_identifier, 8>, "unique_c_read_identifier"},
      {125, "FDX-B", identifier<fdxb_c_read_identifier, 8>, "fdxb_c_read_identifier"},
      {125, "PSK-1", identifier<psk_1_c_read_identifier, 8>, "psk_1_c_read_identifier"},
      {125, "PSK-2", identifier<psk_2_c_read_identifier, 8>, "psk_2_c_read_identifier"},
      {868, "EPC Gen 2", find_epc, nullptr},
  };
  return kSources;
}

// Turns the arguments into a list of bands without repeats, in the order given: "868 125 868"
// gives 868, 125. The word "all" replaces what was collected so far with kBands, and a band named
// after it is already in the list.
std::vector<int32_t> bands_of(const Context& c) {
  std::vector<int32_t> bands;
  for (const std::string& a : c.args) {
    if (a == "all") {
      bands.assign(std::begin(kBands), std::end(kBands));
      continue;
    }
    // The index is worked out from the address of the element. The loop variable must therefore
    // stay a reference; a copy would lie outside the vector.
    const int32_t band = static_cast<int32_t>(c.number(&a - c.args.data(), 0, 100000));
    if (std::find(std::begin(kBands), std::end(kBands), band) == std::end(kBands))
      throw UsageError("BAND is 125, 1356, 868 or all, not \"" + a + "\"");
    if (std::find(bands.begin(), bands.end(), band) == bands.end()) bands.push_back(band);
  }
  if (bands.empty()) {
    // Without arguments, a band chosen explicitly by option wins over scanning all of them.
    if (c.interface_type_given) bands.push_back(c_get_interface_type());
    else bands.assign(std::begin(kBands), std::end(kBands));
  }
  return bands;
}

struct Transponder {
  int32_t band;
  Found found;
  // Band, type and identifier bytes in decimal, as in "1356/ISO 15693/224.4.1.". The dot after
  // each byte keeps identifiers apart that would otherwise run together: 1, 23 gives "1.23." and
  // 12, 3 gives "12.3.".
  std::string key() const {
    std::string k = std::to_string(band) + "/" + found.type + "/";
    for (uint8_t b : found.id) k += std::to_string(b) + ".";
    return k;
  }
};

// One pass over the bands; 0, or the link failure that ended it (a reader that does not
// answer is no empty field). A source that finds nobody answers with a transponder-level
// code and the scan goes on.
uint32_t scan_once(const Context& c, const std::vector<int32_t>& bands, std::vector<Transponder>& seen) {
  zem::Reader& reader = *c.reader;
  std::error_code ec;
  const zem::band band_before = reader.band(ec);
  uint32_t result = 0;
  for (int32_t band : bands) {
    if (static_cast<zem::band>(band) != reader.band(ec)) reader.set_band(static_cast<zem::band>(band), ec);
    for (const Source& s : sources()) {
      if (s.band != band) continue;
      std::vector<Found> found;
      uint32_t r = s.find(reader, s.type, found);
      if (s.export_name != nullptr) r = zemctl::from(s.export_name, r);
      for (Found& f : found) seen.push_back({band, std::move(f)});
      if (zemctl::is_link_failure(zemctl::noted_export(), r)) {
        result = r;
        break;
      }
    }
    if (result != 0) break;
  }
  if (result == 0 && band_before != reader.band(ec)) reader.set_band(band_before, ec);
  return result;
}

Row row_of(const Transponder& t) {
  Row row;
  row.number("band", t.band).text("type_name", t.found.type).hex("id", zemctl::shown_id(t.found.id, t.band));
  return row;
}

uint32_t scan(Context& c) {
  const std::vector<int32_t> bands = bands_of(c);
  std::vector<Transponder> seen;
  const uint32_t r = scan_once(c, bands, seen);
  std::vector<Row> rows;
  for (const Transponder& t : seen) rows.push_back(row_of(t));
  if (r != 0 && rows.empty()) return r;  // a link failure, and nothing to show before it
  if (rows.empty()) c.out.note("no transponder in the field");
  c.out.rows("transponders", rows);
  c.out.number("count", static_cast<long long>(seen.size()));
  return r;
}

}  // namespace

ZEMCTL_COMMAND({.name = "ports", .usage = "[PATH...]",
                .help = "list the serial devices with their USB ids, names, driver, stable name and latency timer "
                        "(and the paths given); --probe asks each for a reader, --watch reports adapters that "
                        "appear and disappear",
                .run = ports, .needs_port = false, .example = "zemctl ports --probe /dev/pts/3",
                .options = {"--probe", "--watch", "--interval MS", "--count LOOKS"}});
ZEMCTL_COMMAND({.name = "scan", .usage = "[BAND...]",
                .help = "one line per transponder in the field: band, type, identifier (bands 125, 1356, 868, "
                        "all; default: --interface-type, else all)",
                .run = scan, .example = "zemctl scan 1356 868"});
