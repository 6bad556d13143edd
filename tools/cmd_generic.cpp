// zemctl commands of the generic operations, on whatever band the reader serves:
// identify, inventory, read, write (and lock), the reader's identification and the
// temperature; and band-demo, which identifies, reads, writes and reads back a
// transponder at 125 kHz, 13.56 MHz and 868 MHz in turn.
#include <cstdio>
#include <string>
#include <vector>

#include "sim/frames.hpp"
#include "tools/commands.hpp"
#include "zemdrv.h"

namespace {

using zemctl::Context;

constexpr size_t kIdentifierSize = 66;
constexpr size_t kIdentifiersSize = 1472;

std::string hex_text(const uint8_t* p, size_t n) { return zem::sim::hex_string(zem::sim::Bytes(p, p + n)); }

void report_type(Context& c) {
  uint32_t type = 0, memory = 0, family = 0, reserved = 0;
  c_get_transponder_parameters(&type, &memory, &family, &reserved);
  c.out.number("transponder_type", type);
  c.out.number("memory_size", memory);
}

// Identifies the transponder in the field into id (66 bytes).
uint32_t identify_into(Context& c, uint8_t* id) {
  const uint32_t r = c_identify(id);
  if (r == 0) {
    c.out.hex("identifier", id + 1, id[0]);
    report_type(c);
  }
  return r;
}

uint32_t identify(Context& c) {
  uint8_t id[kIdentifierSize] = {};
  return identify_into(c, id);
}

// Every transponder in the field: the inventory at 13.56 MHz and 868 MHz; a 125 kHz
// reader sees one transponder at a time.
uint32_t inventory(Context& c) {
  if (c_get_interface_type() == 125) {
    uint8_t id[kIdentifierSize] = {};
    const uint32_t r = c_identify(id);
    if (r == 0) {
      c.out.number("count", 1);
      c.out.list("identifiers", {hex_text(id + 1, id[0])});
    }
    return r;
  }
  uint8_t count = 0;
  std::vector<uint8_t> ids(kIdentifiersSize);
  uint8_t types[32] = {};
  const uint32_t r = c_identify_all2(&count, ids.data(), types, 0, 0);
  if (r != 0) return r;
  std::vector<std::string> list, kinds;
  size_t at = 0;
  for (uint8_t i = 0; i < count && at < ids.size(); ++i) {
    const uint8_t n = ids[at];
    if (at + 1 + n > ids.size()) break;
    list.push_back(hex_text(ids.data() + at + 1, n));
    kinds.push_back(std::to_string(count == 1 ? 0 : types[i]));
    at += 1u + n;
  }
  c.out.number("count", count);
  c.out.list("identifiers", list);
  if (count > 1) c.out.list("types", kinds);
  if (count == 1) report_type(c);
  return r;
}

// The identifier a read or write addresses: given, or the one identified now.
std::vector<uint8_t> target(Context& c, size_t i, uint32_t* result) {
  *result = 0;
  if (i < c.args.size() && c.args[i] != "--lock") return c.hex(i);
  uint8_t id[kIdentifierSize] = {};
  *result = identify_into(c, id);
  return std::vector<uint8_t>(id + 1, id + 1 + id[0]);
}

// read START COUNT [UID]
uint32_t read_range(Context& c) {
  const int32_t start = static_cast<int32_t>(c.number(0, 0, 0x7FFFFFFF));
  const int32_t count = static_cast<int32_t>(c.number(1, 1, 4095));
  uint32_t r = 0;
  const std::vector<uint8_t> uid = target(c, 2, &r);
  if (r != 0) return r;
  std::vector<uint8_t> out(static_cast<size_t>(count) + 1);
  r = c_readbytes(uid.data(), start, count, out.data());
  if (r == 0) c.out.hex("data", out.data() + 1, static_cast<size_t>(count));
  return r;
}

// write START DATA [UID] [--lock]
uint32_t write_range(Context& c) {
  const int32_t start = static_cast<int32_t>(c.number(0, 0, 0x7FFFFFFF));
  const std::vector<uint8_t> data = c.hex(1);
  if (data.size() > 4095) throw zemctl::UsageError("at most 4095 bytes");
  bool lock = false;
  for (const std::string& a : c.args) lock = lock || a == "--lock";
  uint32_t r = 0;
  const std::vector<uint8_t> uid = target(c, 2, &r);
  if (r != 0) return r;
  r = c_writebytes(uid.data(), start, static_cast<int32_t>(data.size()), data.data(), lock ? 1 : 0);
  if (r == 0) c.out.boolean("locked", lock);
  return c.wrote(r, "byte address " + std::to_string(start), data);
}

uint32_t reader_id(Context& c) {
  uint32_t id = 0;
  uint8_t data[256] = {};
  const uint32_t r = c_read_reader_id(&id, data);
  if (r != 0) return r;
  c.out.number("reader_id", id);
  c.out.hex("reader_id_data", data + 1, data[0]);
  const int32_t band = c_get_interface_type();
  const int32_t protocol = c_get_protocol_type();
  // The zemr reader also tells its version and device data (not in emulation mode,
  // where no port is open).
  if (band != 868 && protocol == 3 && c.handle > 0) {
    uint32_t v = 0;
    uint8_t device[256] = {};
    const uint32_t ri = c_get_device_information(c.handle, &v, device);
    if (ri != 0) return ri;
    c.out.number("version", v);
    c.out.hex("device_data", device + 1, device[0]);
  }
  return 0;
}

uint32_t temperature(Context& c) {
  double t = 0;
  uint8_t data[256] = {};
  const uint32_t r = c_get_temperature(&t, data);
  if (r == 0) c.out.real("temperature_c", t);
  return r;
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
  const int32_t band = c_get_interface_type();
  const int32_t protocol = c_get_protocol_type();
  const uint32_t mask = c_get_system_mask();
  uint32_t result = 0;
  for (const DemoBand& b : kDemoBands) {
    c.out.note(std::string("-- ") + b.name);
    c_set_interface_type(b.interface_type);
    c_set_protocol_type(b.protocol);
    c_set_system_mask(b.mask);
    const std::string key = "band_" + std::to_string(b.interface_type) + "_";
    uint8_t id[kIdentifierSize] = {};
    uint32_t r = c_identify(id);
    uint8_t before[9] = {}, after[9] = {};
    const std::vector<uint8_t> data = zem::sim::from_hex(b.data);
    if (r == 0) {
      c.out.hex(key + "identifier", id + 1, id[0]);
      r = c_readbytes(id + 1, 0, 8, before);
    }
    if (r == 0) {
      c.out.hex(key + "read", before + 1, 8);
      r = c_writebytes(id + 1, 2, 4, data.data(), 0);
    }
    if (r == 0) {
      c.out.hex(key + "written_at_2", data.data(), data.size());
      r = c_readbytes(id + 1, 0, 8, after);
    }
    if (r == 0) c.out.hex(key + "read_back", after + 1, 8);
    if (r != 0 && result == 0) result = r;
  }
  c_set_interface_type(band);
  c_set_protocol_type(protocol);
  c_set_system_mask(mask);
  return result;
}

}  // namespace

ZEMCTL_COMMAND({.name = "identify", .usage = "",
                .help = "identify the transponder in the field (on the reader's band)", .run = identify,
                .emulation = true});
ZEMCTL_COMMAND({.name = "inventory", .usage = "", .help = "every transponder in the field", .run = inventory,
                .emulation = true});
ZEMCTL_COMMAND({.name = "read", .usage = "START COUNT [UID]",
                .help = "read COUNT bytes from START of the transponder (identified first without UID)",
                .run = read_range, .emulation = true});
ZEMCTL_COMMAND({.name = "write", .usage = "START DATA [UID] [--lock]",
                .help = "write DATA (hex) from START; --lock locks the written blocks (13.56 MHz)", .run = write_range,
                .emulation = true});
ZEMCTL_COMMAND({.name = "reader-id", .usage = "", .help = "the reader's identification (and device information)",
                .run = reader_id, .demo = true, .demo_order = 2, .emulation = true});
ZEMCTL_COMMAND({.name = "temperature", .usage = "", .help = "the temperature of a sensor transponder or the reader",
                .run = temperature, .emulation = true});
ZEMCTL_COMMAND({.name = "band-demo", .usage = "",
                .help = "identify, read, write and read back at 125 kHz, 13.56 MHz and 868 MHz",
                .run = band_demo, .demo = true, .demo_order = 900});
