// SPDX-License-Identifier: Apache-2.0
// zemctl commands for a transponder's whole memory: dump (an address | hex | ASCII
// table, or a file of raw bytes or JSON) and restore (writes a dump back, --verify
// reads it back).
//
// A memory is read through the family's block commands: ISO 15693 blocks (with their
// lock state), the pages of an ISO 14443A Ultralight or NTAG (header and user
// memory), and the EPC, TID and user banks of an EPC Gen 2 transponder. restore
// writes what a host may write: every ISO 15693 block that is not locked, the user
// pages of an Ultralight or NTAG, the user bank of an EPC transponder. The generic
// byte access of the library (c_readbytes, c_writebytes) can serve as one more
// family here, with the transponder type of the identification deciding its layout.
// Every call goes through zem::Reader, in the driver context of zemctl's port.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/commands.hpp"
#include "tools/inventory.hpp"
#include "zemdrv.h"
#include "zemdrv.hpp"

namespace {

using zemctl::Context;
using zemctl::Progress;
using zemctl::Row;
using zemctl::UsageError;

// One block of a memory: where it is, its bytes, and its lock state when known.
struct Block {
  int bank = -1;         // EPC bank, -1 for a memory without banks
  uint32_t address = 0;  // byte address (in the bank)
  uint32_t number = 0;   // block, page or word number as the family counts
  std::vector<uint8_t> data;
  std::optional<bool> locked;
  bool writable = true;  // restore writes it
};

struct Memory {
  std::string family;  // "iso15693", "hf14a", "epc"
  std::vector<uint8_t> id;
  uint32_t block_size = 0;
  std::vector<Block> blocks;
};

std::string hex_compact(const std::vector<uint8_t>& b) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t v : b) {
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

std::optional<std::vector<uint8_t>> from_hex(const std::string& text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < text.size(); i += 2) {
    auto nibble = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return out;
}

// --- the families ----------------------------------------------------------------------

// An ISO 15693 UID, from --uid or the transponder in the field.
uint32_t iso15693_uid(const Context& c, std::vector<uint8_t>& uid) {
  if (c.has("--uid")) {
    auto given = from_hex(c.option("--uid", ""));
    if (!given || given->size() != 8) throw UsageError("--uid is 8 bytes of hex (as iso15693-uid shows them)");
    uid = *given;
  }
  uint8_t read[9] = {};
  const uint32_t r = zemctl::from("iso15693_read_uid", c.reader->call(iso15693_read_uid, c.handle, read));  // sets the type
  if (r != 0) return r;
  if (uid.empty()) uid.assign(read + 1, read + 9);
  return 0;
}

uint32_t read_iso15693(const Context& c, Memory& m) {
  uint32_t r = iso15693_uid(c, m.id);
  if (r != 0) return r;
  std::error_code ignored;
  const uint32_t memory = c.reader->parameters(ignored).memory_size;
  uint8_t data[256] = {};
  r = c.reader->call(iso15693_read_block_addressed, c.handle, m.id.data(), 0u, data);
  if (r != 0) return r;
  m.block_size = data[0];
  if (m.block_size == 0) return ZEM_FAILURE;
  const uint32_t count = memory / m.block_size;
  Progress progress(c.out, count, "blocks");
  for (uint32_t b = 0; b < count; ++b) {
    if (b > 0) {
      r = c.reader->call(iso15693_read_block_addressed, c.handle, m.id.data(), b, data);
      if (r != 0) return r;
    }
    m.blocks.push_back({.address = b * m.block_size, .number = b, .data = {data + 1, data + 1 + data[0]}});
    progress.step(b + 1);
  }
  // The lock state, 64 blocks a request; a transponder without the command keeps it unknown.
  for (uint32_t first = 0; first < count; first += 64) {
    const uint32_t n = std::min<uint32_t>(64, count - first);
    uint8_t reply[256] = {};
    if (c.reader->call(iso15693_get_multiple_block_security_information, c.handle, m.id.data(), uint8_t{0},
                       uint8_t{0x22}, static_cast<uint8_t>(first), static_cast<uint8_t>(n - 1), reply) != 0)
      break;
    if (reply[0] < n + 1 || reply[1] != 0) break;
    for (uint32_t i = 0; i < n; ++i) m.blocks[first + i].locked = (reply[2 + i] & 0x01) != 0;
  }
  for (Block& b : m.blocks) b.writable = !b.locked.value_or(false);
  return 0;
}

uint32_t read_hf14a(const Context& c, Memory& m) {
  uint8_t uid[11] = {};
  uint32_t r = zemctl::from("mifare_ul_c_read_uid", c.reader->call(mifare_ul_c_read_uid, c.handle, uid));  // ISO 14443A
  if (r != 0) return r;
  if (uid[0] == 0 || uid[0] > 10) return zemctl::from(nullptr, ZEM_NO_TRANSPONDER);
  m.id.assign(uid + 1, uid + 1 + uid[0]);
  std::error_code ignored;
  const uint32_t memory = c.reader->parameters(ignored).memory_size;
  if (memory == 0) return ZEM_NOT_SUPPORTED;  // not an Ultralight or NTAG: no pages to read
  uint8_t sak = 0;
  r = c.reader->call(iso14443a_read_uid_sak, c.handle, 0u, 0u, uid, &sak);
  if (r != 0) return r;
  m.block_size = 4;
  const uint32_t pages = 4 + memory / 4;  // UID, lock and capability pages, then the user memory
  Progress progress(c.out, pages, "pages");
  for (uint32_t p = 0; p < pages; p += 4) {
    uint8_t out[17] = {};
    r = c.reader->call(iso14443a_read_transparent, c.handle, 0u, 0u, static_cast<uint8_t>(p), out);
    if (r != 0) return r;
    if (out[0] < 16) return ZEM_FAILURE;
    for (uint32_t k = 0; k < 4 && p + k < pages; ++k) {
      m.blocks.push_back({.address = (p + k) * 4, .number = p + k, .data = {out + 1 + 4 * k, out + 5 + 4 * k},
                          .writable = p + k >= 4});
    }
    progress.step(std::min(pages, p + 4));
  }
  return 0;
}

// A bank of an EPC transponder, 8 bytes a read and one word at a time at its end,
// until the transponder refuses (at most limit bytes).
void read_epc_bank(const Context& c, Memory& m, int bank, uint32_t limit, bool writable) {
  uint32_t chunk = 8;
  for (uint32_t at = 0; at < limit;) {
    uint8_t out[256] = {};
    if (c.reader->call(iso18000_6_c_read_words, c.handle, 0u, 128u, static_cast<uint32_t>(bank), at, chunk,
                       m.id.data(), static_cast<uint8_t>(m.id.size()), out) != 0 ||
        out[0] == 0) {
      if (chunk == 2) return;
      chunk = 2;
      continue;
    }
    const uint32_t n = std::min<uint32_t>(out[0], chunk);
    m.blocks.push_back({.bank = bank, .address = at, .number = at / 2, .data = {out + 1, out + 1 + n},
                        .writable = writable});
    at += n;
  }
}

uint32_t read_epc(const Context& c, Memory& m) {
  std::vector<zemctl::EpcFound> found;
  const uint32_t r = zemctl::epc_inventory(*c.reader, found);
  if (r != 0) return r;
  if (found.empty()) return zemctl::from(nullptr, ZEM_NO_TRANSPONDER);
  m.id = found.front().epc;
  m.block_size = 8;
  read_epc_bank(c, m, 1, 64, false);
  read_epc_bank(c, m, 2, 64, false);
  read_epc_bank(c, m, 3, 512, true);
  if (m.blocks.empty()) return ZEM_FAILURE;
  return 0;
}

std::string family_of(const Context& c) {
  std::string family = c.option("--family", "");
  if (!family.empty() && family != "iso15693" && family != "hf14a" && family != "epc")
    throw UsageError("--family is iso15693, hf14a or epc");
  return family;
}

// Reads the memory of the transponder in the field (the family given, or the first
// that answers at the band).
uint32_t read_memory(const Context& c, const std::string& family, Memory& m) {
  zem::Reader& reader = *c.reader;
  std::error_code ec;
  const bool uhf = reader.band(ec) == zem::band::uhf;
  std::vector<std::string> order;
  if (!family.empty()) order = {family};
  else if (uhf) order = {"epc"};
  else order = {"iso15693", "hf14a"};
  uint32_t r = ZEM_NO_TRANSPONDER;
  for (const std::string& f : order) {
    m = Memory{.family = f};
    if (f == "epc" && reader.band(ec) != zem::band::uhf) reader.set_band(zem::band::uhf, ec);
    r = f == "iso15693" ? read_iso15693(c, m) : f == "hf14a" ? read_hf14a(c, m) : read_epc(c, m);
    if (r == 0 || (r >= ZEM_FAILURE && !reader.connected())) break;
  }
  return r;
}

std::string ascii(const std::vector<uint8_t>& b) {
  std::string s;
  for (uint8_t v : b) s += v >= 0x20 && v < 0x7F ? static_cast<char>(v) : '.';
  return s;
}

std::string address_of(const Block& b) {
  char buf[32];
  if (b.bank >= 0) std::snprintf(buf, sizeof buf, "%d:0x%04X", b.bank, unsigned(b.address));
  else std::snprintf(buf, sizeof buf, "0x%04X", unsigned(b.address));
  return buf;
}

std::string lock_of(const Block& b) { return b.locked ? (*b.locked ? "locked" : "unlocked") : ""; }

std::string to_json(const Memory& m) {
  std::string j = "{\"family\": \"" + m.family + "\", \"id\": \"" + hex_compact(m.id) +
                  "\", \"block_size\": " + std::to_string(m.block_size) + ", \"blocks\": [";
  for (size_t i = 0; i < m.blocks.size(); ++i) {
    const Block& b = m.blocks[i];
    j += std::string(i ? ", " : "") + "{";
    if (b.bank >= 0) j += "\"bank\": " + std::to_string(b.bank) + ", ";
    j += "\"address\": " + std::to_string(b.address) + ", \"data\": \"" + hex_compact(b.data) + "\"";
    if (b.locked) j += std::string(", \"locked\": ") + (*b.locked ? "true" : "false");
    j += "}";
  }
  return j + "]}\n";
}

bool json_file(const Context& c, const std::string& path) {
  const std::string format = c.option("--format", "");
  if (!format.empty() && format != "raw" && format != "json") throw UsageError("--format is raw or json");
  if (!format.empty()) return format == "json";
  return path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;
}

uint32_t dump(Context& c) {
  const std::string family = family_of(c);
  const std::string out_path = c.option("--out", "");
  const bool as_json = !out_path.empty() && json_file(c, out_path);
  Memory m;
  const uint32_t r = read_memory(c, family, m);
  if (r != 0) return r;
  size_t bytes = 0;
  for (const Block& b : m.blocks) bytes += b.data.size();
  c.out.text("family", m.family);
  c.out.hex("id", m.id.data(), m.id.size());
  c.out.number("bytes", static_cast<long long>(bytes));
  if (!out_path.empty()) {
    std::ofstream f(out_path, std::ios::binary | std::ios::trunc);
    if (as_json) {
      f << to_json(m);
    } else {
      for (const Block& b : m.blocks) f.write(reinterpret_cast<const char*>(b.data.data()), std::streamsize(b.data.size()));
    }
    f.close();
    if (!f) throw UsageError("cannot write " + out_path);
    c.out.text("written_to", out_path);
    c.out.text("format", as_json ? "json" : "raw");
    return 0;
  }
  if (!c.out.json()) {
    // The table: address | hex | ASCII, and the lock state where the family reports it.
    size_t width = 0;
    for (const Block& b : m.blocks) width = std::max(width, b.data.size());
    const bool locks = !m.blocks.empty() && m.blocks.front().locked.has_value();
    for (const Block& b : m.blocks) {
      std::string hex;
      for (size_t i = 0; i < width; ++i) {
        char cell[4];
        if (i < b.data.size()) std::snprintf(cell, sizeof cell, "%02X", b.data[i]);
        else std::snprintf(cell, sizeof cell, "  ");
        hex += (i ? " " : "") + std::string(cell);
      }
      std::string line = address_of(b) + " | " + hex + " | " + ascii(b.data);
      if (locks) line += std::string(width - b.data.size(), ' ') + " | " + lock_of(b);
      c.out.note(line);
    }
    return 0;
  }
  std::vector<Row> rows;
  for (const Block& b : m.blocks) {
    Row j;
    if (b.bank >= 0) j.number("bank", b.bank);
    j.number("address", b.address).hex("data", b.data);
    if (b.locked) j.boolean("locked", *b.locked);
    rows.push_back(j);
  }
  c.out.rows("blocks", rows);
  return 0;
}

// --- restore ---------------------------------------------------------------------------

// The blocks of a JSON dump (as dump --out writes it): family, id and the blocks.
struct Saved {
  std::string family;
  std::vector<uint8_t> id;
  std::vector<Block> blocks;
};

std::optional<std::string> json_string_at(const std::string& j, size_t from, const std::string& key, size_t limit) {
  const size_t k = j.find("\"" + key + "\"", from);
  if (k == std::string::npos || k >= limit) return std::nullopt;
  const size_t q1 = j.find('"', j.find(':', k) + 1);
  const size_t q2 = q1 == std::string::npos ? q1 : j.find('"', q1 + 1);
  if (q2 == std::string::npos || q2 >= limit) return std::nullopt;
  return j.substr(q1 + 1, q2 - q1 - 1);
}

std::optional<long long> json_number_at(const std::string& j, size_t from, const std::string& key, size_t limit) {
  const size_t k = j.find("\"" + key + "\"", from);
  if (k == std::string::npos || k >= limit) return std::nullopt;
  const char* p = j.c_str() + j.find(':', k) + 1;
  char* end = nullptr;
  const long long v = std::strtoll(p, &end, 10);
  if (end == p) return std::nullopt;
  return v;
}

Saved parse_saved(const std::string& j) {
  Saved s;
  const auto family = json_string_at(j, 0, "family", j.size());
  const auto id = json_string_at(j, 0, "id", j.size());
  const size_t list = j.find("\"blocks\"");
  if (!family || !id || list == std::string::npos) throw UsageError("FILE is not a dump of zemctl dump --out");
  s.family = *family;
  s.id = from_hex(*id).value_or(std::vector<uint8_t>{});
  for (size_t at = j.find('{', list); at != std::string::npos; at = j.find('{', at + 1)) {
    const size_t end = j.find('}', at);
    if (end == std::string::npos) break;
    Block b;
    const auto address = json_number_at(j, at, "address", end);
    const auto data = json_string_at(j, at, "data", end);
    const auto bank = json_number_at(j, at, "bank", end);
    auto bytes = data ? from_hex(*data) : std::nullopt;
    if (!address || !bytes || *address < 0) throw UsageError("FILE has a block without address or hex data");
    b.address = static_cast<uint32_t>(*address);
    b.bank = bank ? static_cast<int>(*bank) : -1;
    b.data = *bytes;
    s.blocks.push_back(b);
  }
  return s;
}

uint32_t write_block(const Context& c, const Memory& m, const Block& b) {
  std::vector<uint8_t> data = b.data;
  if (m.family == "iso15693") {
    data.resize(8, 0);
    return c.reader->call(iso15693_write_block_addressed, c.handle, m.id.data(), b.number, data.data());
  }
  if (m.family == "hf14a")
    return c.reader->call(iso14443a_write_transparent, c.handle, 0u, 0u, static_cast<uint8_t>(b.number), data.data());
  return c.reader->call(iso18000_6_c_write_words, c.handle, 0u, 128u, static_cast<uint32_t>(b.bank), b.address,
                        static_cast<uint32_t>(data.size()), m.id.data(), static_cast<uint8_t>(m.id.size()),
                        data.data());
}

uint32_t restore(Context& c) {
  const std::string path = c.text(0);
  std::ifstream f(path, std::ios::binary);
  if (!f) throw UsageError("cannot read " + path + ": " + std::strerror(errno));
  std::stringstream content;
  content << f.rdbuf();
  const std::string bytes = content.str();
  const bool as_json = json_file(c, path);
  std::optional<Saved> saved;
  if (as_json) saved = parse_saved(bytes);
  const std::string family = saved ? saved->family : family_of(c);

  Memory m;
  uint32_t r = read_memory(c, family, m);
  if (r != 0) return r;
  if (saved && saved->id != m.id)
    c.out.note("note: the dump is of " + hex_compact(saved->id) + ", the transponder is " + hex_compact(m.id));

  // What goes where, checked against the transponder before anything is written.
  std::vector<Block> plan;
  size_t locked_differ = 0;  // locked blocks that hold other data than the dump
  if (saved) {
    for (const Block& s : saved->blocks) {
      const Block* target = nullptr;
      for (const Block& b : m.blocks)
        if (b.bank == s.bank && b.address == s.address) target = &b;
      if (target == nullptr) throw UsageError("the transponder has no block at " + address_of(s));
      if (s.data.size() != target->data.size())
        throw UsageError("the block at " + address_of(s) + " has " + std::to_string(target->data.size()) +
                         " bytes, the dump " + std::to_string(s.data.size()));
      if (s.data == target->data) continue;
      if (!target->writable) {
        if (target->locked.value_or(false)) ++locked_differ;
        continue;
      }
      Block w = *target;
      w.data = s.data;
      plan.push_back(w);
    }
  } else {
    size_t whole = 0;
    for (const Block& b : m.blocks) whole += b.data.size();
    if (bytes.size() != whole)
      throw UsageError(path + " has " + std::to_string(bytes.size()) + " bytes, the memory of this transponder " +
                       std::to_string(whole));
    size_t at = 0;
    for (const Block& b : m.blocks) {
      Block w = b;
      w.data.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + b.data.size()));
      at += b.data.size();
      if (w.data == b.data) continue;
      if (b.writable) plan.push_back(w);
      else if (b.locked.value_or(false)) ++locked_differ;
    }
  }

  Progress progress(c.out, plan.size(), "blocks");
  size_t written = 0, bytes_written = 0;
  for (const Block& b : plan) {
    r = write_block(c, m, b);
    if (r != 0) {
      c.out.text("failed_at", address_of(b));
      return r;
    }
    ++written;
    bytes_written += b.data.size();
    progress.step(written);
  }
  c.out.text("family", m.family);
  c.out.hex("id", m.id.data(), m.id.size());
  c.out.number("blocks_written", static_cast<long long>(written));
  c.out.number("bytes_written", static_cast<long long>(bytes_written));
  if (locked_differ > 0) c.out.number("locked_blocks_skipped", static_cast<long long>(locked_differ));
  if (!c.has("--verify")) return 0;
  if (locked_differ > 0) return ZEM_VERIFY_FAILED;  // those blocks cannot hold the dump
  Memory back;
  r = read_memory(c, m.family, back);
  if (r != 0) return r;
  for (const Block& b : plan) {
    for (const Block& now : back.blocks) {
      if (now.bank == b.bank && now.address == b.address && now.data != b.data) {
        c.out.text("differs_at", address_of(b));
        return ZEM_VERIFY_FAILED;
      }
    }
  }
  c.out.boolean("verified", true);
  return 0;
}

}  // namespace

ZEMCTL_COMMAND({.name = "dump", .usage = "",
                .help = "read the whole memory of the transponder in the field: address | hex | ASCII (and lock)",
                .run = dump, .example = "zemctl dump --out tag.json",
                .options = {"--out FILE", "--format raw|json", "--family iso15693|hf14a|epc", "--uid UID"}});
ZEMCTL_COMMAND({.name = "restore", .usage = "FILE",
                .help = "write a dump back (raw bytes or JSON of dump --out); --verify reads it back",
                .run = restore, .example = "zemctl restore tag.json --verify",
                .options = {"--verify", "--format raw|json", "--family iso15693|hf14a|epc", "--uid UID"}});
