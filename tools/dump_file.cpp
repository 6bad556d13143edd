// SPDX-License-Identifier: Apache-2.0
// zemctl's dump file: written with nlohmann-json, read back strictly.
#include "tools/dump_file.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

namespace zemctl::dump {

using nlohmann::json;

namespace {

[[noreturn]] void refuse(const std::string& why) { throw std::invalid_argument(why); }

// The members of an object, every one known (required or optional).
void only_keys(const json& object, const std::string& where, std::initializer_list<const char*> required,
               std::initializer_list<const char*> optional) {
  if (!object.is_object()) refuse(where + " is not a JSON object");
  for (const char* k : required)
    if (!object.contains(k)) refuse(where + " lacks \"" + k + "\"");
  for (const auto& [key, value] : object.items()) {
    const auto known = [&](const char* k) { return key == k; };
    if (std::none_of(required.begin(), required.end(), known) && std::none_of(optional.begin(), optional.end(), known))
      refuse(where + " has an unknown member \"" + key + "\"");
  }
}

uint32_t unsigned_at(const json& object, const char* key, const std::string& where, uint32_t high) {
  const json& v = object.at(key);
  if (!v.is_number_unsigned() || v.get<uint64_t>() > high)
    refuse(where + ": \"" + key + "\" is not a whole number from 0 to " + std::to_string(high));
  return static_cast<uint32_t>(v.get<uint64_t>());
}

std::string string_at(const json& object, const char* key, const std::string& where) {
  const json& v = object.at(key);
  if (!v.is_string() || v.get<std::string>().empty()) refuse(where + ": \"" + key + "\" is not a text");
  return v.get<std::string>();
}

std::vector<uint8_t> hex_at(const json& object, const char* key, const std::string& where) {
  const json& v = object.at(key);
  auto bytes = v.is_string() ? from_hex(v.get<std::string>()) : std::nullopt;
  if (!bytes) refuse(where + ": \"" + key + "\" is not bytes in hex");
  return *bytes;
}

// 2027-01-03T18:17:06Z, or with an offset (+01:00) or fractions of a second.
bool iso8601(const std::string& s) {
  auto digits = [&](size_t at, size_t n) {
    if (s.size() < at + n) return false;
    return std::all_of(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(at + n),
                       [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(0, 4) || s.size() < 20 || s[4] != '-' || !digits(5, 2) || s[7] != '-' || !digits(8, 2) ||
      s[10] != 'T' || !digits(11, 2) || s[13] != ':' || !digits(14, 2) || s[16] != ':' || !digits(17, 2))
    return false;
  size_t at = 19;
  if (s[at] == '.') {
    ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
  }
  const std::string zone = s.substr(at);
  return zone == "Z" || (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits(at + 1, 2) &&
                         zone[3] == ':' && digits(at + 4, 2));
}

void check_family(const std::string& family) {
  if (family != "iso15693" && family != "hf14a" && family != "epc")
    refuse("\"family\" is \"" + family + "\", not iso15693, hf14a or epc");
}

// The data and lock state of a block of either version; the block joins the dump
// unless it is listed twice.
void add_block(Saved& s, const json& e, Block b, std::set<std::pair<int, uint32_t>>& seen, const std::string& where) {
  b.data = hex_at(e, "data", where);
  if (b.data.size() > s.block_size)
    refuse(where + " has " + std::to_string(b.data.size()) + " bytes, more than \"block_size\"");
  if (e.contains("locked")) {
    if (!e.at("locked").is_boolean()) refuse(where + ": \"locked\" is not true or false");
    b.locked = e.at("locked").get<bool>();
  }
  if (!seen.insert({b.bank, b.number}).second) refuse(name_of(s.family, b) + " is listed twice");
  s.blocks.push_back(std::move(b));
}

Saved parse_version_2(const json& j) {
  only_keys(j, "the dump",
            {"format", "version", "tool", "date", "family", "type", "type_name", "id", "block_size", "block_count",
             "blocks"},
            {});
  Saved s;
  s.version = 2;
  if (!iso8601(string_at(j, "date", "the dump"))) refuse("\"date\" is not an ISO 8601 time (2027-01-03T18:17:06Z)");
  string_at(j, "tool", "the dump");
  s.family = string_at(j, "family", "the dump");
  check_family(s.family);
  s.type = unsigned_at(j, "type", "the dump", 255);
  s.type_name = string_at(j, "type_name", "the dump");
  s.id = shown_id(s.family, hex_at(j, "id", "the dump"));  // shown order back to the library's
  s.block_size = unsigned_at(j, "block_size", "the dump", 256);
  if (s.block_size == 0) refuse("\"block_size\" is 0");
  const uint32_t count = unsigned_at(j, "block_count", "the dump", 65535);
  const json& list = j.at("blocks");
  if (!list.is_array()) refuse("\"blocks\" is not an array");
  if (list.size() != count)
    refuse("\"blocks\" holds " + std::to_string(list.size()) + " blocks, \"block_count\" says " +
           std::to_string(count));
  std::set<std::pair<int, uint32_t>> seen;
  const bool banks = s.family == "epc";
  for (size_t i = 0; i < list.size(); ++i) {
    const json& e = list[i];
    const std::string where = "block " + std::to_string(i) + " of \"blocks\"";
    if (banks) only_keys(e, where, {"bank", "block", "address", "data"}, {});
    else if (s.family == "iso15693") only_keys(e, where, {"block", "address", "data"}, {"locked"});
    else only_keys(e, where, {"block", "data"}, {"address"});
    Block b;
    if (banks) b.bank = static_cast<int>(unsigned_at(e, "bank", where, 3));
    b.number = unsigned_at(e, "block", where, 65535);
    const std::optional<uint32_t> expected = address_of(s.family, b.number, s.block_size);
    const std::optional<uint32_t> given =
        e.contains("address") ? std::optional<uint32_t>(unsigned_at(e, "address", where, 0xFFFFFF)) : std::nullopt;
    if (given != expected)
      refuse(where + " (" + name_of(s.family, b) + ") has " +
             (given ? "the address " + std::to_string(*given) : std::string("no address")) + ", not " +
             (expected ? std::to_string(*expected) : std::string("none (a header page)")));
    b.address = expected;
    add_block(s, e, std::move(b), seen, where);
  }
  return s;
}

// The files of zemctl before the format had a version: byte addresses counted from the
// first byte of the memory (on an Ultralight or NTAG from page 0).
Saved parse_version_1(const json& j) {
  only_keys(j, "the dump", {"family", "id", "block_size", "blocks"}, {});
  Saved s;
  s.version = 1;
  s.family = string_at(j, "family", "the dump");
  check_family(s.family);
  s.id = hex_at(j, "id", "the dump");
  s.block_size = unsigned_at(j, "block_size", "the dump", 256);
  if (s.block_size == 0) refuse("\"block_size\" is 0");
  const json& list = j.at("blocks");
  if (!list.is_array() || list.empty()) refuse("\"blocks\" is not an array of blocks");
  std::set<std::pair<int, uint32_t>> seen;
  const uint32_t unit = s.family == "iso15693" ? s.block_size : s.family == "hf14a" ? 4 : 2;
  for (size_t i = 0; i < list.size(); ++i) {
    const json& e = list[i];
    const std::string where = "block " + std::to_string(i) + " of \"blocks\"";
    only_keys(e, where, {"address", "data"}, {"bank", "locked"});
    Block b;
    if (s.family == "epc") {
      if (!e.contains("bank")) refuse(where + " lacks \"bank\"");
      b.bank = static_cast<int>(unsigned_at(e, "bank", where, 3));
    } else if (e.contains("bank")) {
      refuse(where + " has a bank, which only EPC memories have");
    }
    const uint32_t byte = unsigned_at(e, "address", where, 0xFFFFFF);
    if (byte % unit != 0) refuse(where + ": the address " + std::to_string(byte) + " is not at a block");
    b.number = byte / unit;
    b.address = address_of(s.family, b.number, s.block_size);
    add_block(s, e, std::move(b), seen, where);
  }
  return s;
}

}  // namespace

const char* access_name(Access a) {
  switch (a) {
    case Access::writable: return "writable";
    case Access::header: return "header";
    case Access::locked: return "locked";
    case Access::one_way: return "one-way";
  }
  return "writable";
}

std::vector<uint8_t> shown_id(const std::string& family, const std::vector<uint8_t>& id) {
  if (family != "iso15693") return id;
  return {id.rbegin(), id.rend()};
}

std::string unit_of(const std::string& family) {
  return family == "hf14a" ? "page" : family == "epc" ? "word" : "block";
}

std::string name_of(const std::string& family, const Block& b) {
  std::string name = unit_of(family) + " " + std::to_string(b.number);
  return b.bank >= 0 ? "bank " + std::to_string(b.bank) + " " + name : name;
}

std::optional<uint32_t> address_of(const std::string& family, uint32_t number, uint32_t block_size) {
  if (family == "hf14a") return number >= 4 ? std::optional<uint32_t>((number - 4) * 4) : std::nullopt;
  if (family == "epc") return number * 2;
  return number * block_size;
}

std::optional<std::vector<uint8_t>> from_hex(const std::string& text) {
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return out;
}

std::string hex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t v : bytes) {
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

std::string to_json(const Memory& m, const std::string& tool, const std::string& date) {
  // Keys in reading order (ordered_json), and one block a line: a file that diff and an
  // editor show block by block.
  using ordered = nlohmann::ordered_json;
  ordered head;
  head["format"] = kFormatName;
  head["version"] = kFormatVersion;
  head["tool"] = tool;
  head["date"] = date;
  head["family"] = m.family;
  head["type"] = m.type;
  head["type_name"] = m.type_name;
  head["id"] = hex(shown_id(m.family, m.id));
  head["block_size"] = m.block_size;
  head["block_count"] = m.blocks.size();
  std::string out = "{\n";
  for (const auto& [key, value] : head.items()) out += "  " + ordered(key).dump() + ": " + value.dump() + ",\n";
  out += "  \"blocks\": [\n";
  for (size_t i = 0; i < m.blocks.size(); ++i) {
    const Block& b = m.blocks[i];
    ordered e = ordered::object();
    if (b.bank >= 0) e["bank"] = b.bank;
    e["block"] = b.number;
    if (b.address) e["address"] = *b.address;
    e["data"] = hex(b.data);
    if (b.locked) e["locked"] = *b.locked;
    out += "    " + e.dump() + (i + 1 < m.blocks.size() ? ",\n" : "\n");
  }
  return out + "  ]\n}\n";
}

Saved parse(const std::string& text) {
  json j;
  try {
    j = json::parse(text);
  } catch (const json::parse_error& e) {
    if (e.byte > text.size()) refuse("the JSON ends early, after " + std::to_string(text.size()) + " bytes (cut off?)");
    refuse("malformed JSON at byte " + std::to_string(e.byte) + " of " + std::to_string(text.size()));
  }
  if (!j.is_object()) refuse("not a JSON object");
  if (!j.contains("format")) return parse_version_1(j);
  if (!j.at("format").is_string() || j.at("format").get<std::string>() != kFormatName)
    refuse("\"format\" is not \"" + std::string(kFormatName) + "\"");
  if (!j.contains("version") || !j.at("version").is_number_unsigned()) refuse("\"version\" is not a whole number");
  const uint64_t version = j.at("version").get<uint64_t>();
  if (version != 2)
    refuse("format version " + std::to_string(version) + ": this zemctl reads versions 1 and 2" +
           (version > 2 ? " (the file is of a newer zemctl)" : ""));
  return parse_version_2(j);
}

}  // namespace zemctl::dump
