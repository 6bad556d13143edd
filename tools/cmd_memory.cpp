// SPDX-License-Identifier: Apache-2.0
// zemctl commands for a transponder's whole memory: dump (a table of block number,
// byte address, hex and ASCII, or a file of raw bytes or JSON) and restore (writes a
// dump back; --verify reads it back and compares every block).
//
// A memory is read through the family's block commands: ISO 15693 blocks (with their
// lock state), the pages of an ISO 14443A Ultralight or NTAG (header and user
// memory), and the EPC, TID and user banks of an EPC Gen 2 transponder. restore
// writes what a host may write and can undo: every ISO 15693 block that is not locked,
// the user pages of an Ultralight or NTAG, the user bank of an EPC transponder. What
// cannot be undone (the lock bytes and the one-time capability container or OTP page
// of an Ultralight or NTAG, locking an ISO 15693 block) only with --force; the UID
// pages and the EPC and TID banks never. A block that restore leaves different from
// the dump makes it fail, naming the block and why.
//
// Both stop at the next block when zemctl is interrupted (Ctrl-C) and exit with 130; a
// dump file is written whole (a temporary file renamed) or not at all.
// Every call goes through zem::Reader, in the driver context of zemctl's port.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/commands.hpp"
#include "tools/dump_file.hpp"
#include "tools/inventory.hpp"
#include "zemdrv.h"
#include "zemdrv.hpp"

#ifndef ZEMCTL_VERSION
#define ZEMCTL_VERSION "0.0"
#endif

namespace {

using zemctl::Context;
using zemctl::Progress;
using zemctl::Row;
using zemctl::UsageError;
using zemctl::dump::Access;
using zemctl::dump::Block;
using zemctl::dump::Memory;

// Where a long run stands, for the message of an interruption.
struct Steps {
  size_t done = 0;
  size_t total = 0;
  std::string doing;  // "reading", "writing", "reading back"
  std::string after;  // what was done already ("; 3 blocks written: block 1, block 2, block 4")
};

// Called at every block boundary: stops the command when zemctl was interrupted.
void stop_if_interrupted(const Steps& s) {
  if (!zemctl::interrupted()) return;
  throw zemctl::CommandFailure("interrupted",
                               "interrupted after " + std::to_string(s.done) + " of " + std::to_string(s.total) +
                                   " blocks (" + s.doing + ")" + s.after,
                               zemctl::kExitInterrupted);
}

using zemctl::dump::from_hex;

// --- the families ----------------------------------------------------------------------

// The transponder that --uid names, in the library's byte order (an ISO 15693 UID is
// given most significant byte first, as dump shows it); empty without --uid.
std::vector<uint8_t> uid_option(const Context& c, const std::string& family) {
  if (!c.has("--uid")) return {};
  auto given = from_hex(c.option("--uid", ""));
  if (family == "iso15693") {
    // Its most significant byte is E0: a UID written the other way round (ending in
    // E0, as the library reports it) is taken as well.
    if (!given || given->size() != 8 || (given->front() != 0xE0 && given->back() != 0xE0))
      throw UsageError("--uid is the 8 bytes of an ISO 15693 UID in hex, most significant first (E0...)");
    return given->front() == 0xE0 ? zemctl::dump::shown_id(family, *given) : *given;
  }
  if (!given || given->size() > 62) throw UsageError("--uid is the transponder's UID or EPC in hex");
  return *given;
}

// The ISO 15693 UID to address: uid when given (kept), else the transponder's in the
// field; as the library reports it.
uint32_t iso15693_uid(const Context& c, std::vector<uint8_t>& uid) {
  uint8_t read[9] = {};
  const uint32_t r = zemctl::from("iso15693_read_uid", c.reader->call(iso15693_read_uid, c.handle, read));  // sets the type
  if (r != 0) return r;
  if (uid.empty()) uid.assign(read + 1, read + 9);
  return 0;
}

void note_type(const Context& c, Memory& m, int32_t band) {
  std::error_code ignored;
  m.type = c.reader->parameters(ignored).type;
  const char* name = zem_transponder_type_name(m.type, band);
  m.type_name = name != nullptr && *name != '\0' ? name : "unknown";
}

uint32_t read_iso15693(const Context& c, Memory& m) {
  uint32_t r = iso15693_uid(c, m.id);
  if (r != 0) return r;
  std::error_code ignored;
  const uint32_t memory = c.reader->parameters(ignored).memory_size;
  note_type(c, m, 1356);
  uint8_t data[256] = {};
  r = c.reader->call(iso15693_read_block_addressed, c.handle, m.id.data(), 0u, data);
  if (r != 0) return r;
  m.block_size = data[0];
  if (m.block_size == 0) return ZEM_FAILURE;
  const uint32_t count = memory / m.block_size;
  Progress progress(c.out, count, "blocks");
  Steps steps{.total = count, .doing = "reading"};
  for (uint32_t b = 0; b < count; ++b) {
    if (b > 0) {
      stop_if_interrupted(steps);
      r = c.reader->call(iso15693_read_block_addressed, c.handle, m.id.data(), b, data);
      if (r != 0) return r;
    }
    m.blocks.push_back({.number = b, .address = b * m.block_size, .data = {data + 1, data + 1 + data[0]}});
    steps.done = b + 1;
    progress.step(b + 1);
  }
  stop_if_interrupted(steps);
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
  for (Block& b : m.blocks)
    if (b.locked.value_or(false)) b.access = Access::locked;
  return 0;
}

uint32_t read_hf14a(const Context& c, Memory& m) {
  uint8_t uid[11] = {};
  uint32_t r = zemctl::from("mifare_ul_c_read_uid", c.reader->call(mifare_ul_c_read_uid, c.handle, uid));  // ISO 14443A
  if (r != 0) return r;
  if (uid[0] == 0 || uid[0] > 10) return zemctl::from(nullptr, ZEM_NO_TRANSPONDER);
  const std::vector<uint8_t> there(uid + 1, uid + 1 + uid[0]);
  if (!m.id.empty() && m.id != there) return ZEM_WRONG_TRANSPONDER;
  m.id = there;
  std::error_code ignored;
  const uint32_t memory = c.reader->parameters(ignored).memory_size;
  if (memory == 0) return ZEM_NOT_SUPPORTED;  // not an Ultralight or NTAG: no pages to read
  note_type(c, m, 1356);
  const bool ntag = m.type >= 177 && m.type <= 185;
  uint8_t sak = 0;
  r = c.reader->call(iso14443a_read_uid_sak, c.handle, 0u, 0u, uid, &sak);
  if (r != 0) return r;
  m.block_size = 4;
  const uint32_t pages = 4 + memory / 4;  // UID, lock and capability pages, then the user memory
  Progress progress(c.out, pages, "pages");
  Steps steps{.total = pages, .doing = "reading"};
  for (uint32_t p = 0; p < pages; p += 4) {
    stop_if_interrupted(steps);
    uint8_t out[17] = {};
    r = c.reader->call(iso14443a_read_transparent, c.handle, 0u, 0u, static_cast<uint8_t>(p), out);
    if (r != 0) return r;
    if (out[0] < 16) return ZEM_FAILURE;
    for (uint32_t k = 0; k < 4 && p + k < pages; ++k) {
      const uint32_t page = p + k;
      Block b{.number = page,
              .address = zemctl::dump::address_of("hf14a", page, 4),
              .data = {out + 1 + 4 * k, out + 5 + 4 * k}};
      if (page < 2) {
        b.access = Access::header;
        b.what = "UID";
      } else if (page == 2) {
        b.access = Access::one_way;  // bytes 0 and 1 are fixed, the lock bytes 2 and 3 only gain bits
        b.what = "lock bytes";
      } else if (page == 3) {
        b.access = Access::one_way;  // its bits can be set, never cleared
        b.what = ntag ? "capability container" : "OTP page";
      }
      m.blocks.push_back(std::move(b));
    }
    steps.done = std::min(pages, p + 4);
    progress.step(steps.done);
  }
  return 0;
}

// A bank of an EPC transponder, 8 bytes a read and one word at a time at its end,
// until the transponder refuses (at most limit bytes).
void read_epc_bank(const Context& c, Memory& m, int bank, uint32_t limit, Steps& steps) {
  uint32_t chunk = 8;
  for (uint32_t at = 0; at < limit;) {
    stop_if_interrupted(steps);
    uint8_t out[256] = {};
    if (c.reader->call(iso18000_6_c_read_words, c.handle, 0u, 128u, static_cast<uint32_t>(bank), at, chunk,
                       m.id.data(), static_cast<uint8_t>(m.id.size()), out) != 0 ||
        out[0] == 0) {
      if (chunk == 2) return;
      chunk = 2;
      continue;
    }
    const uint32_t n = std::min<uint32_t>(out[0], chunk);
    Block b{.bank = bank, .number = at / 2, .address = at, .data = {out + 1, out + 1 + n}};
    if (bank != 3) {
      b.access = Access::header;
      b.what = bank == 1 ? "EPC bank" : "TID";
    }
    m.blocks.push_back(std::move(b));
    at += n;
    ++steps.done;
  }
}

uint32_t read_epc(const Context& c, Memory& m) {
  std::vector<zemctl::EpcFound> found;
  const uint32_t r = zemctl::epc_inventory(*c.reader, found);
  if (r != 0) return r;
  if (found.empty()) return zemctl::from(nullptr, ZEM_NO_TRANSPONDER);
  if (m.id.empty()) m.id = found.front().epc;
  else if (std::none_of(found.begin(), found.end(), [&](const zemctl::EpcFound& f) { return f.epc == m.id; }))
    return ZEM_WRONG_TRANSPONDER;
  m.type = 131;  // EPC Class 1 Gen 2
  const char* name = zem_transponder_type_name(m.type, 868);
  m.type_name = name != nullptr && *name != '\0' ? name : "EPC Gen 2";
  m.block_size = 8;
  Steps steps{.total = (64 + 64 + 512) / 8, .doing = "reading"};  // at most, the banks end sooner
  read_epc_bank(c, m, 1, 64, steps);
  read_epc_bank(c, m, 2, 64, steps);
  read_epc_bank(c, m, 3, 512, steps);
  if (m.blocks.empty()) return ZEM_FAILURE;
  return 0;
}

const char* family_title(const std::string& family) {
  return family == "iso15693" ? "ISO 15693" : family == "hf14a" ? "ISO 14443A" : "EPC Gen 2";
}

std::string family_option(const Context& c) {
  std::string family = c.option("--family", "");
  if (!family.empty() && family != "iso15693" && family != "hf14a" && family != "epc")
    throw UsageError("--family is iso15693, hf14a or epc");
  return family;
}

// Reads the memory of a family's transponder: the one with the identifier want (the
// library's byte order), or the first in the field when want is empty.
uint32_t read_family(const Context& c, const std::string& f, Memory& m, const std::vector<uint8_t>& want = {}) {
  zem::Reader& reader = *c.reader;
  std::error_code ec;
  m = Memory{.family = f, .id = want};
  if (f == "epc" && reader.band(ec) != zem::band::uhf) reader.set_band(zem::band::uhf, ec);
  return f == "iso15693" ? read_iso15693(c, m) : f == "hf14a" ? read_hf14a(c, m) : read_epc(c, m);
}

// The families to try at the reader's band, the one given first.
std::vector<std::string> families_at(const Context& c, const std::string& family) {
  std::error_code ec;
  std::vector<std::string> order =
      c.reader->band(ec) == zem::band::uhf ? std::vector<std::string>{"epc"} : std::vector<std::string>{"iso15693", "hf14a"};
  if (family.empty()) return order;
  std::vector<std::string> out = {family};
  for (const std::string& f : order)
    if (f != family) out.push_back(f);
  return out;
}

// Reads the memory of the transponder in the field (the family given, or the first
// that answers at the band): the one --uid names, else the one with the identifier
// want, else the first.
uint32_t read_memory(const Context& c, const std::string& family, Memory& m, const std::vector<uint8_t>& want = {}) {
  uint32_t r = ZEM_NO_TRANSPONDER;
  for (const std::string& f : family.empty() ? families_at(c, "") : std::vector<std::string>{family}) {
    const std::vector<uint8_t> given = uid_option(c, f);
    r = read_family(c, f, m, given.empty() ? want : given);
    if (r == 0 || (r >= ZEM_FAILURE && !c.reader->connected())) break;
  }
  return r;
}

std::string ascii(const std::vector<uint8_t>& b) {
  std::string s;
  for (uint8_t v : b) s += v >= 0x20 && v < 0x7F ? static_cast<char>(v) : '.';
  return s;
}

// The byte address as read and write take it ("0x0010", "3:0x0010"), "header" where
// there is none.
std::string shown_address(const Block& b) {
  if (!b.address) return "header";
  char buf[32];
  if (b.bank >= 0) std::snprintf(buf, sizeof buf, "%d:0x%04X", b.bank, unsigned(*b.address));
  else std::snprintf(buf, sizeof buf, "0x%04X", unsigned(*b.address));
  return buf;
}

std::string state_of(const Block& b) {
  std::string s = b.locked ? (*b.locked ? "locked" : "unlocked") : "";
  if (!b.what.empty()) s += (s.empty() ? "" : ", ") + b.what;
  if (b.access == Access::one_way) s += " (one-way)";
  return s;
}

bool json_file(const Context& c, const std::string& path) {
  const std::string format = c.option("--format", "");
  if (!format.empty() && format != "raw" && format != "json") throw UsageError("--format is raw or json");
  // An explicit --format outranks the file name. Without it only a lower-case .json ending means
  // JSON.
  if (!format.empty()) return format == "json";
  return path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;
}

std::string now_iso8601() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buf;
}

// Writes a file whole or not at all: a temporary file beside it, renamed when complete.
void write_whole(const std::string& path, const std::string& content) {
  const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::string temporary = path + ".zemctl-" + std::to_string(tick) + ".tmp";
  {
    std::ofstream f(temporary, std::ios::binary | std::ios::trunc);
    f.write(content.data(), static_cast<std::streamsize>(content.size()));
    f.close();
    if (!f) {
      std::remove(temporary.c_str());
      throw UsageError("cannot write " + path);
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);  // replaces the file there, on Windows too
  if (ec) {
    std::remove(temporary.c_str());
    throw UsageError("cannot write " + path + ": " + ec.message());
  }
}

void report_memory(Context& c, const Memory& m) {
  size_t bytes = 0;
  for (const Block& b : m.blocks) bytes += b.data.size();
  c.out.text("family", m.family);
  const std::vector<uint8_t> id = zemctl::dump::shown_id(m.family, m.id);
  c.out.hex("id", id.data(), id.size());
  c.out.number("transponder_type", m.type);
  c.out.text("type_name", m.type_name);
  c.out.number("bytes", static_cast<long long>(bytes));
}

uint32_t dump(Context& c) {
  const std::string family = family_option(c);
  const std::string out_path = c.option("--out", "");
  const bool as_json = !out_path.empty() && json_file(c, out_path);
  Memory m;
  const uint32_t r = read_memory(c, family, m);
  if (r != 0) return r;
  report_memory(c, m);
  if (!out_path.empty()) {
    std::string content;
    if (as_json) {
      content = zemctl::dump::to_json(m, "zemctl " ZEMCTL_VERSION, now_iso8601());
    } else {
      for (const Block& b : m.blocks) content.append(b.data.begin(), b.data.end());
    }
    write_whole(out_path, content);
    c.out.text("written_to", out_path);
    c.out.text("format", as_json ? "json" : "raw");
    return 0;
  }
  if (!c.out.json()) {
    // The table: block number, byte address (as read and write take it), hex, ASCII,
    // and the lock state or what the block holds.
    size_t width = 0;
    for (const Block& b : m.blocks) width = std::max(width, b.data.size());
    const std::string unit = zemctl::dump::unit_of(m.family);
    for (const Block& b : m.blocks) {
      std::string hex;
      for (size_t i = 0; i < width; ++i) {
        char cell[4];
        if (i < b.data.size()) std::snprintf(cell, sizeof cell, "%02X", b.data[i]);
        else std::snprintf(cell, sizeof cell, "  ");
        hex += (i ? " " : "") + std::string(cell);
      }
      char head[48];
      std::snprintf(head, sizeof head, "%s %3u %-8s", unit.c_str(), unsigned(b.number), shown_address(b).c_str());
      std::string line = std::string(head) + " | " + hex + " | " + ascii(b.data);
      const std::string state = state_of(b);
      if (!state.empty()) line += std::string(width - b.data.size(), ' ') + " | " + state;
      c.out.note(line);
    }
    return 0;
  }
  std::vector<Row> rows;
  for (const Block& b : m.blocks) {
    Row j;
    if (b.bank >= 0) j.number("bank", b.bank);
    j.number("block", b.number);
    if (b.address) j.number("address", *b.address);
    j.hex("data", b.data);
    if (b.locked) j.boolean("locked", *b.locked);
    j.text("access", zemctl::dump::access_name(b.access));
    if (!b.what.empty()) j.text("holds", b.what);
    rows.push_back(j);
  }
  c.out.rows("blocks", rows);
  return 0;
}

// --- restore ---------------------------------------------------------------------------

// A block of the dump against the same block of the transponder.
struct Step {
  const Block* target = nullptr;  // the transponder's block
  Block wanted;                   // the dump's bytes and lock state
  bool write = false;             // its bytes are written
  bool lock = false;              // it is locked after writing (ISO 15693, --force)
  std::string skipped;            // why the dump's block is not restored ("" when it is or needs nothing)
};

// A one-way block (lock bytes, OTP, capability container) can take the dump's bytes
// when they only set bits: the transponder ORs what is written into them, and the
// first two bytes of page 2 (UID, internal) are never written.
bool reachable(const Block& t, const std::vector<uint8_t>& wanted) {
  for (size_t i = 0; i < wanted.size() && i < t.data.size(); ++i) {
    if (t.number == 2 && i < 2) {
      if (wanted[i] != t.data[i]) return false;
    } else if ((t.data[i] & ~wanted[i]) != 0) {
      return false;
    }
  }
  return true;
}

std::vector<Step> plan_restore(const Memory& m, const std::vector<Block>& saved, bool force) {
  std::vector<Step> plan;
  for (const Block& s : saved) {
    Step step{.wanted = s};
    for (const Block& b : m.blocks)
      if (b.bank == s.bank && b.number == s.number) step.target = &b;
    const Block& t = *step.target;
    if (s.data != t.data) {
      switch (t.access) {
        case Access::writable: step.write = true; break;
        case Access::header: step.skipped = "header: " + t.what + ", never written"; break;
        case Access::locked: step.skipped = "locked: the block is locked on the transponder and holds other bytes"; break;
        case Access::one_way:
          if (!reachable(t, s.data))
            step.skipped = "one-way: " + t.what + ": the transponder has bits set that the dump has not, and they "
                           "cannot be cleared";
          else if (force) step.write = true;
          else step.skipped = "one-way: " + t.what + ": writing it cannot be undone (--force writes it)";
          break;
      }
    }
    // ISO 15693: a lock the dump has and the transponder not is one-way too; the
    // reverse cannot be undone at all.
    if (step.skipped.empty() && s.locked.value_or(false) && !t.locked.value_or(false)) {
      if (force) step.lock = true;
      else step.skipped = "one-way: locking cannot be undone (--force locks it)";
    }
    if (step.skipped.empty() && s.locked.has_value() && !*s.locked && t.locked.value_or(false))
      step.skipped = "locked: the block is locked on the transponder, not in the dump";
    plan.push_back(std::move(step));
  }
  return plan;
}

// The dump's blocks against the transponder's: the same blocks of the same sizes.
void check_layout(const Memory& m, const std::vector<Block>& saved, const std::string& path,
                  const std::string& saved_type) {
  const std::string both = " (the dump is of " + saved_type + ", the transponder in the field is " + m.type_name + ")";
  if (saved.size() != m.blocks.size())
    throw UsageError(path + " holds " + std::to_string(saved.size()) + " blocks, the transponder " +
                     std::to_string(m.blocks.size()) + both);
  for (const Block& s : saved) {
    const Block* target = nullptr;
    for (const Block& b : m.blocks)
      if (b.bank == s.bank && b.number == s.number) target = &b;
    const std::string name = zemctl::dump::name_of(m.family, s);
    if (target == nullptr) throw UsageError("the transponder has no " + name + both);
    if (s.data.size() != target->data.size())
      throw UsageError(name + " has " + std::to_string(target->data.size()) + " bytes on the transponder, " +
                       std::to_string(s.data.size()) + " in the dump");
  }
}

uint32_t write_block(const Context& c, const Memory& m, const Block& b) {
  std::vector<uint8_t> data = b.data;
  if (m.family == "iso15693") {
    data.resize(8, 0);
    return c.reader->call(iso15693_write_block_addressed, c.handle, m.id.data(), b.number, data.data());
  }
  if (m.family == "hf14a")
    return c.reader->call(iso14443a_write_transparent, c.handle, 0u, 0u, static_cast<uint8_t>(b.number), data.data());
  return c.reader->call(iso18000_6_c_write_words, c.handle, 0u, 128u, static_cast<uint32_t>(b.bank), *b.address,
                        static_cast<uint32_t>(data.size()), m.id.data(), static_cast<uint8_t>(m.id.size()),
                        data.data());
}

// Locks an ISO 15693 block, addressed by UID (the transponder's lock block command
// through the pass-through): only the transponder of the dump is locked.
uint32_t lock_block(const Context& c, const Memory& m, const Block& b) {
  std::vector<uint8_t> request = {0x22, 0x22};  // addressed, high data rate; lock block
  request.insert(request.end(), m.id.begin(), m.id.end());
  request.push_back(static_cast<uint8_t>(b.number));
  uint32_t length = 0;
  uint8_t reply[256] = {};
  const uint32_t r = c.reader->call(c_send_transparent_iso15693, c.handle, static_cast<uint32_t>(request.size()),
                                    uint8_t{0}, uint8_t{0}, uint8_t{0}, request.data(), &length, reply);
  if (r != 0) return r;
  return reply[0] >= 1 && reply[1] == 0 ? 0 : ZEM_NOT_SUPPORTED;
}

std::string list_of(const std::string& family, const std::vector<const Block*>& blocks) {
  std::string s;
  for (const Block* b : blocks) s += (s.empty() ? "" : ", ") + zemctl::dump::name_of(family, *b);
  return s;
}

// "; 2 blocks written: block 1, block 3"
std::string written_note(const std::string& family, const std::vector<const Block*>& written) {
  if (written.empty()) return "; nothing was written";
  return "; " + std::to_string(written.size()) + (written.size() == 1 ? " block" : " blocks") +
         " written: " + list_of(family, written);
}

// What restore changed: the blocks written or locked, and which: text "written: page
// 6, page 8", JSON an array of {"block": 6} ({"bank": 3, "block": 4} on an EPC
// transponder).
struct Changes {
  std::vector<const Block*> blocks;  // written or locked
  size_t bytes = 0;                  // bytes written
  size_t locked = 0;                 // blocks locked
};

void report_written(Context& c, const std::string& family, const Changes& changes) {
  const std::vector<const Block*>& written = changes.blocks;
  c.out.number("blocks_written", static_cast<long long>(written.size()));
  c.out.number("bytes_written", static_cast<long long>(changes.bytes));
  if (changes.locked > 0) c.out.number("blocks_locked", static_cast<long long>(changes.locked));
  if (!c.out.json()) {
    if (!written.empty()) c.out.note("written: " + list_of(family, written));
    return;
  }
  std::vector<Row> rows;
  for (const Block* b : written) {
    Row r;
    if (b->bank >= 0) r.number("bank", b->bank);
    rows.push_back(r.number("block", b->number));
  }
  c.out.rows("written_blocks", rows);  // "written" is the bytes of a write elsewhere
}

std::string names_of(const std::string& family, const std::vector<std::pair<const Block*, std::string>>& differ) {
  std::vector<const Block*> blocks;
  for (const auto& d : differ) blocks.push_back(d.first);
  return list_of(family, blocks);
}

// The blocks that differ: text a line each ("  page 0: header: UID, never written"),
// JSON an array of objects.
void report_differences(Context& c, const std::string& key, const std::string& family,
                        const std::vector<std::pair<const Block*, std::string>>& differ) {
  if (!c.out.json()) {
    c.out.note(key + ":");
    for (const auto& [b, why] : differ) c.out.note("  " + zemctl::dump::name_of(family, *b) + ": " + why);
    return;
  }
  std::vector<Row> rows;
  for (const auto& [b, why] : differ) {
    Row r;
    if (b->bank >= 0) r.number("bank", b->bank);
    r.number("block", b->number).text("reason", why);
    rows.push_back(r);
  }
  c.out.rows(key, rows);
}

// The dump file: JSON (as dump --out writes it) or raw bytes of the whole memory.
struct Source {
  std::optional<zemctl::dump::Saved> saved;
  std::string raw;
};

Source read_source(const Context& c, const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw UsageError("cannot read " + path + ": " + std::strerror(errno));
  std::stringstream content;
  content << f.rdbuf();
  Source s;
  if (!json_file(c, path)) {
    s.raw = content.str();
    return s;
  }
  try {
    s.saved = zemctl::dump::parse(content.str());
  } catch (const std::invalid_argument& e) {
    throw UsageError(path + " is not a dump of zemctl dump --out: " + e.what());
  }
  return s;
}

uint32_t restore(Context& c) {
  const std::string path = c.text(0);
  const bool force = c.has("--force");
  // The file first, whole and checked, before any traffic with the reader.
  const Source source = read_source(c, path);
  std::string family = family_option(c);
  if (source.saved && !family.empty() && family != source.saved->family)
    throw UsageError("--family " + family + " contradicts " + path + ", a dump of an " +
                     family_title(source.saved->family) + " transponder (" + source.saved->family + ")");
  if (source.saved) family = source.saved->family;

  // The transponder of the dump unless --uid names another (the dump then goes onto
  // that one).
  Memory m;
  uint32_t r = 0;
  try {
    r = read_memory(c, family, m, source.saved ? source.saved->id : std::vector<uint8_t>{});
  } catch (const zemctl::CommandFailure& e) {
    throw zemctl::CommandFailure(e.kind, e.what() + std::string("; nothing was written"), e.exit_code);
  }
  if (r != 0 && r < ZEM_FAILURE && source.saved) {
    // The dump's transponder did not answer: say what is in the field instead.
    for (const std::string& other : families_at(c, family)) {
      Memory there;
      if (other == family) {
        if (c.has("--uid") || read_family(c, other, there) != 0) continue;
        const std::string a = zemctl::dump::hex(zemctl::dump::shown_id(family, source.saved->id));
        const std::string b = zemctl::dump::hex(zemctl::dump::shown_id(family, there.id));
        throw zemctl::CommandFailure("transponder",
                                     "the transponder of the dump, " + a + ", is not in the field; " + b + " (" +
                                         there.type_name + ") is: --uid " + b +
                                         " writes the dump onto it; nothing was written",
                                     zemctl::kExitTransponder);
      }
      if (read_family(c, other, there) != 0) continue;
      const std::string saved_name = source.saved->type_name.empty() ? "" : ", " + source.saved->type_name;
      throw zemctl::CommandFailure(
          "transponder",
          path + " is a dump of an " + family_title(family) + " transponder (" + family + saved_name +
              "); the transponder in the field is an " + family_title(other) + " transponder (" + other + ", " +
              there.type_name + "); nothing was written",
          zemctl::kExitTransponder);
    }
  }
  if (r != 0) return r;

  std::vector<Block> saved;
  std::string saved_type = "this layout";
  if (source.saved) {
    saved = source.saved->blocks;
    if (!source.saved->type_name.empty()) saved_type = "an " + source.saved->type_name;
    if (source.saved->id != m.id) {
      const std::vector<uint8_t> a = zemctl::dump::shown_id(family, source.saved->id);
      const std::vector<uint8_t> b = zemctl::dump::shown_id(family, m.id);
      c.out.note("note: the dump is of " + zemctl::dump::hex(a) + ", the transponder is " + zemctl::dump::hex(b));
    }
  } else {
    size_t whole = 0;
    for (const Block& b : m.blocks) whole += b.data.size();
    if (source.raw.size() != whole)
      throw UsageError(path + " has " + std::to_string(source.raw.size()) +
                       " bytes, the memory of this transponder " + std::to_string(whole));
    size_t at = 0;
    for (const Block& b : m.blocks) {
      Block s = b;
      s.locked.reset();  // raw bytes carry no lock state
      s.data.assign(source.raw.begin() + static_cast<long>(at), source.raw.begin() + static_cast<long>(at + b.data.size()));
      at += b.data.size();
      saved.push_back(std::move(s));
    }
  }
  check_layout(m, saved, path, saved_type);
  report_memory(c, m);

  const std::vector<Step> plan = plan_restore(m, saved, force);
  size_t to_write = 0;
  for (const Step& s : plan) to_write += (s.write || s.lock) ? 1 : 0;
  Progress progress(c.out, to_write, "blocks");
  Changes changes;
  std::vector<const Block*>& written = changes.blocks;
  Steps steps{.total = to_write, .doing = "writing"};
  for (const Step& s : plan) {
    if (!s.write && !s.lock) continue;
    steps.after = written_note(m.family, written);
    stop_if_interrupted(steps);
    Block w = *s.target;
    w.data = s.wanted.data;
    r = s.write ? write_block(c, m, w) : 0;
    if (r == 0 && s.lock) r = lock_block(c, m, w);
    if (r != 0) {
      report_written(c, m.family, changes);
      if (w.bank >= 0) c.out.number("failed_bank", w.bank);
      c.out.number("failed_block", w.number);
      return r;
    }
    written.push_back(s.target);
    if (s.write) changes.bytes += w.data.size();
    if (s.lock) ++changes.locked;
    ++steps.done;
    progress.step(steps.done);
  }
  report_written(c, m.family, changes);

  std::vector<std::pair<const Block*, std::string>> differ;
  if (!c.has("--verify")) {
    for (const Step& s : plan)
      if (!s.skipped.empty()) differ.emplace_back(s.target, s.skipped);
    if (differ.empty()) return 0;
    report_differences(c, "not_restored", m.family, differ);
    throw zemctl::CommandFailure("transponder",
                                 std::to_string(differ.size()) + " of " + std::to_string(plan.size()) +
                                     " blocks are not restored: " + names_of(m.family, differ),
                                 zemctl::kExitTransponder);
  }
  // Every block of the dump against the transponder read anew, and why it differs.
  Memory back;
  try {
    r = read_family(c, m.family, back, m.id);
  } catch (const zemctl::CommandFailure& e) {
    throw zemctl::CommandFailure(e.kind, e.what() + written_note(m.family, written), e.exit_code);
  }
  if (r == 0) check_layout(back, saved, path, saved_type);
  if (r != 0) {
    c.out.text("verify_failed", "cannot read the transponder back");
    return r;
  }
  for (const Step& s : plan) {
    const Block* now = nullptr;
    for (const Block& b : back.blocks)
      if (b.bank == s.wanted.bank && b.number == s.wanted.number) now = &b;
    const bool bytes_differ = now->data != s.wanted.data;
    const bool lock_differs = s.wanted.locked.has_value() && now->locked.has_value() && *s.wanted.locked != *now->locked;
    if (!bytes_differ && !lock_differs) continue;
    std::string why = !s.skipped.empty() ? s.skipped
                      : s.write || s.lock ? "written, but reads back otherwise"
                                          : "changed since restore read it";
    if (lock_differs && !bytes_differ && s.skipped.empty()) why = "its lock state differs";
    differ.emplace_back(s.target, why);
  }
  if (differ.empty()) {
    c.out.boolean("verified", true);
    return 0;
  }
  c.out.boolean("verified", false);
  report_differences(c, "differs", m.family, differ);
  throw zemctl::CommandFailure("transponder",
                               "verify: " + std::to_string(differ.size()) + " of " + std::to_string(plan.size()) +
                                   " blocks differ from the dump: " + names_of(m.family, differ),
                               zemctl::kExitTransponder);
}

}  // namespace

ZEMCTL_COMMAND({.name = "dump", .usage = "",
                .help = "read the whole memory of the transponder in the field: block, address, hex, ASCII (and lock)",
                .run = dump, .example = "zemctl dump --out tag.json",
                .options = {"--out FILE", "--format raw|json", "--family iso15693|hf14a|epc", "--uid UID"}});
ZEMCTL_COMMAND({.name = "restore", .usage = "FILE",
                .help = "write a dump back (JSON of dump --out, or raw bytes); --verify reads every block back, "
                        "--force writes one-way blocks (lock bytes, OTP, locks)",
                .run = restore, .example = "zemctl restore tag.json --verify",
                .options = {"--verify", "--force", "--format raw|json", "--family iso15693|hf14a|epc", "--uid UID"}});
