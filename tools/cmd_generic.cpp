// SPDX-License-Identifier: Apache-2.0
// zemctl commands of the generic operations, on whatever band the reader serves:
// identify, inventory, read, write (and lock), the reader's identification and the
// temperature; and band-demo, which identifies, reads, writes and reads back a
// transponder at 125 kHz, 13.56 MHz and 868 MHz in turn. All of them through
// zem::Reader.
#include <cstdio>
#include <string>
#include <vector>

#include "sim/frames.hpp"
#include "tools/commands.hpp"
#include "tools/identifiers.hpp"
#include "tools/transponder_names.hpp"
#include "zemdrv.hpp"

namespace {

using zemctl::Context;
using zemctl::result_of;
using Bytes = std::vector<uint8_t>;

zem::band band_of(Context& c) {
  std::error_code ignored;
  return c.reader->band(ignored);
}

void report_type(Context& c) {
  std::error_code ignored;
  const zem::TransponderParameters p = c.reader->parameters(ignored);
  c.out.number("transponder_type", p.type);
  c.out.text("type_name", zemctl::type_name(p.type, static_cast<int32_t>(band_of(c))));
  c.out.number("memory_size", p.memory_size);
}

// Identifies the transponder in the field into id.
uint32_t identify_into(Context& c, Bytes& id) {
  std::error_code ec;
  id = c.reader->identify(ec);
  if (!ec) {
    const Bytes shown = zem::display_order(id, band_of(c));
    c.out.hex("id", shown.data(), shown.size());
    report_type(c);
  }
  return result_of(ec);
}

uint32_t identify(Context& c) {
  Bytes id;
  return identify_into(c, id);
}

// Every transponder in the field: the inventory at 13.56 MHz and 868 MHz; a 125 kHz
// reader sees one transponder at a time.
uint32_t inventory(Context& c) {
  std::error_code ec;
  const bool lf = c.reader->band(ec) == zem::band::lf;
  const std::vector<zem::Transponder> found = c.reader->inventory(ec);
  if (ec) return result_of(ec);
  std::vector<zemctl::Row> rows;
  for (const zem::Transponder& t : found) {
    zemctl::Row row;
    row.hex("id", zem::display_order(t.identifier, band_of(c)));
    if (!lf) {
      row.number("transponder_type", t.type);
      row.text("type_name", zemctl::type_name(t.type, static_cast<int32_t>(band_of(c))));
    }
    rows.push_back(std::move(row));
  }
  c.out.number("count", static_cast<long long>(found.size()));
  c.out.rows("transponders", rows);
  if (!lf && found.size() == 1) {
    std::error_code ignored;
    c.out.number("memory_size", c.reader->parameters(ignored).memory_size);
  }
  return 0;
}

// The identifier a read or write addresses: given (an ISO 15693 UID as people write it,
// E0 first), or the one identified now.
Bytes target(Context& c, size_t i, uint32_t* result) {
  *result = 0;
  if (i < c.args.size() && c.args[i] != "--lock")
    return zemctl::identifier_argument(c, i, static_cast<int32_t>(band_of(c)));
  Bytes id;
  *result = identify_into(c, id);
  return id;
}

// read START COUNT [UID]
uint32_t read_range(Context& c) {
  const auto start = static_cast<uint32_t>(c.number(0, 0, 0x7FFFFFFF));
  const auto count = static_cast<size_t>(c.number(1, 1, 4095));
  uint32_t r = 0;
  const Bytes uid = target(c, 2, &r);
  if (r != 0) return r;
  std::error_code ec;
  const Bytes data = c.reader->read(start, count, uid, ec);
  if (!ec) c.out.hex("data", data.data(), data.size());
  return result_of(ec);
}

// write START DATA [UID] [--lock]
uint32_t write_range(Context& c) {
  const auto start = static_cast<uint32_t>(c.number(0, 0, 0x7FFFFFFF));
  const Bytes data = c.hex(1);
  if (data.size() > 4095) throw zemctl::UsageError("at most 4095 bytes");
  bool lock = false;
  for (const std::string& a : c.args) lock = lock || a == "--lock";
  uint32_t r = 0;
  const Bytes uid = target(c, 2, &r);
  if (r != 0) return r;
  std::error_code ec;
  c.reader->write(start, data, uid, lock, ec);
  if (!ec) c.out.boolean("locked", lock);
  return c.wrote(result_of(ec), "byte address " + std::to_string(start), data);
}

uint32_t reader_id(Context& c) {
  std::error_code ec;
  const zem::ReaderId id = c.reader->reader_id(ec);
  if (ec) return result_of(ec);
  c.out.number("reader_id", id.id);
  c.out.hex("reader_id_data", id.data.data(), id.data.size());
  const zem::band band = c.reader->band(ec);
  const int32_t protocol = c.reader->protocol(ec);
  // The zemr reader also tells its version and device data (not in emulation mode,
  // where no port is open).
  if (band != zem::band::uhf && protocol == 3 && c.reader->handle() > 0) {
    uint32_t v = 0;
    uint8_t device[256] = {};
    ZEM_RUN_EC(*c.reader, ec, c_get_device_information, c.reader->handle(), &v, device);
    if (ec) return result_of(ec);
    c.out.number("version", v);
    c.out.hex("device_data", device + 1, device[0]);
  }
  return 0;
}

uint32_t temperature(Context& c) {
  std::error_code ec;
  const double t = c.reader->temperature(ec);
  if (!ec) c.out.quantity("temperature", t, zemctl::kCelsius);
  return result_of(ec);
}

// One band: its protocol type and the families that hold memory in the demo field.
struct DemoBand {
  const char* name;
  int32_t interface_type;
  int32_t protocol;
  uint32_t mask;
  const char* data;
};

constexpr DemoBand kDemoBands[] = {
    {"125 kHz", 125, 3, 0x02, "5A 45 4D 31"},
    {"13.56 MHz", 1356, 3, 0xFFFF, "5A 45 4D 32"},
    {"868 MHz", 868, 4, 0x01, "5A 45 4D 33"},
};

// band-demo: at each band identify, read 8 bytes at 0, write 4 bytes at 2, read back.
uint32_t band_demo(Context& c) {
  zem::Reader& reader = *c.reader;
  std::error_code ec;
  const zem::band band = reader.band(ec);
  const int32_t protocol = reader.protocol(ec);
  const uint32_t mask = reader.system_mask(ec);
  uint32_t result = 0;
  for (const DemoBand& b : kDemoBands) {
    c.out.note(std::string("-- ") + b.name);
    reader.set_band(static_cast<zem::band>(b.interface_type), ec);
    reader.set_protocol(b.protocol, ec);
    reader.set_system_mask(b.mask, ec);
    const std::string key = "band_" + std::to_string(b.interface_type) + "_";
    const Bytes data = zem::sim::from_hex(b.data);
    const Bytes id = reader.identify(ec);
    if (!ec) {
      const Bytes shown = zem::display_order(id, static_cast<zem::band>(b.interface_type));
      c.out.hex(key + "id", shown.data(), shown.size());
      const Bytes before = reader.read(0, 8, id, ec);
      if (!ec) c.out.hex(key + "read", before.data(), before.size());
    }
    if (!ec) {
      reader.write(2, data, id, false, ec);
      if (!ec) c.out.hex(key + "written_at_2", data.data(), data.size());
    }
    if (!ec) {
      const Bytes after = reader.read(0, 8, id, ec);
      if (!ec) c.out.hex(key + "read_back", after.data(), after.size());
    }
    if (ec && result == 0) result = result_of(ec);
  }
  reader.set_band(band, ec);
  reader.set_protocol(protocol, ec);
  reader.set_system_mask(mask, ec);
  return result;
}

}  // namespace

ZEMCTL_COMMAND({.name = "identify", .usage = "",
                .help = "identify the transponder in the field (on the reader's band)", .run = identify,
                .emulation = true});
ZEMCTL_COMMAND({.name = "inventory", .usage = "", .help = "every transponder in the field", .run = inventory,
                .emulation = true});
ZEMCTL_COMMAND({.name = "read", .usage = "START COUNT [UID]",
                .help = "read COUNT bytes from START of the transponder with UID (ISO 15693: E0 first), among "
                        "others; without UID of the one identified",
                .run = read_range, .example = "zemctl read 0 16", .emulation = true});
ZEMCTL_COMMAND({.name = "write", .usage = "START DATA [UID] [--lock]",
                .help = "write DATA (hex) from START of the transponder with UID (as read); --lock locks the "
                        "written blocks (13.56 MHz)",
                .run = write_range, .example = "zemctl write 4 01020304", .emulation = true});
ZEMCTL_COMMAND({.name = "reader-id", .usage = "", .help = "the reader's identification (and device information)",
                .run = reader_id, .demo = true, .demo_order = 2, .emulation = true});
ZEMCTL_COMMAND({.name = "temperature", .usage = "", .help = "the temperature of a sensor transponder or the reader",
                .run = temperature, .emulation = true});
ZEMCTL_COMMAND({.name = "band-demo", .usage = "",
                .help = "identify, read, write and read back at 125 kHz, 13.56 MHz and 868 MHz",
                .run = band_demo, .demo = true, .demo_order = 900});
