// SPDX-License-Identifier: Apache-2.0
// zemctl ndef: NDEF messages on Type 2 (NTAG, Ultralight) and Type 5 (ISO 15693)
// transponders, and offline in files of the raw message bytes.
//
//   zemctl ndef read [--raw FILE]                 the records (the message bytes to FILE)
//   zemctl ndef write --uri URL | --text TEXT [--lang en] | --mime TYPE FILE |
//                     --vcard FILE | --wifi SSID --auth AUTH [--encryption ENC]
//                     [--key-file FILE|-] | --raw FILE
//   zemctl ndef format [--force]                  container and empty message
//   zemctl ndef lock --yes                        read-only for good
//   zemctl ndef encode ... --out FILE             the message of write, into a file
//   zemctl ndef decode FILE                       the records of a message file
//
// The transponder: --uid UID (ISO 15693, addressed), --type 2|5, or else the one in the
// field (an Ultralight or NTAG first, then ISO 15693). The transponder commands go
// through zem::NdefTag of the C++ face (Context::reader); the messages are built and
// shown with the NDEF codec (ndef/). Wi-Fi keys come from a file or standard input only
// and are never printed (a decoded credential shows its length).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "ndef/ndef.hpp"
#include "tools/commands.hpp"
#include "zemdrv.hpp"

namespace {

using zemctl::Context;
using zemctl::Row;
using zemctl::UsageError;
namespace ndef = zem::ndef;

constexpr size_t kLargestMessage = zem::NdefTag::kLargestMessage;

std::vector<uint8_t> read_file(const std::string& path) {
  if (path == "-") return std::vector<uint8_t>(std::istreambuf_iterator<char>(std::cin), {});
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw UsageError("cannot write " + path);
}

std::optional<std::vector<uint8_t>> hex_bytes(const std::string& text) {
  std::vector<uint8_t> out;
  int high = -1;
  for (char c : text) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (c == ' ' || c == ':') continue;
    if (v < 0) return std::nullopt;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) return std::nullopt;
  return out;
}

uint16_t wifi_code(const std::string& name, bool auth) {
  struct Name {
    const char* text;
    uint16_t code;
  };
  static const Name kAuth[] = {{"open", ndef::wifi_auth::kOpen},
                               {"shared", ndef::wifi_auth::kShared},
                               {"wpa-personal", ndef::wifi_auth::kWpaPersonal},
                               {"wpa2-personal", ndef::wifi_auth::kWpa2Personal},
                               {"wpa/wpa2-personal", ndef::wifi_auth::kWpaPersonal | ndef::wifi_auth::kWpa2Personal},
                               {"wpa-enterprise", ndef::wifi_auth::kWpaEnterprise},
                               {"wpa2-enterprise", ndef::wifi_auth::kWpa2Enterprise}};
  static const Name kEncryption[] = {{"none", ndef::wifi_encryption::kNone},
                                     {"wep", ndef::wifi_encryption::kWep},
                                     {"tkip", ndef::wifi_encryption::kTkip},
                                     {"aes", ndef::wifi_encryption::kAes},
                                     {"aes/tkip", ndef::wifi_encryption::kAes | ndef::wifi_encryption::kTkip}};
  for (const Name& n : auth ? std::vector<Name>(std::begin(kAuth), std::end(kAuth))
                            : std::vector<Name>(std::begin(kEncryption), std::end(kEncryption))) {
    if (name == n.text) return n.code;
  }
  throw UsageError(std::string(auth ? "--auth" : "--encryption") + ": unknown " + name +
                   (auth ? " (open, wpa2-personal, wpa/wpa2-personal, wpa-personal, shared, wpa2-enterprise, "
                           "wpa-enterprise)"
                         : " (aes, tkip, aes/tkip, wep, none)"));
}

// The message that write and encode put together from the options.
std::vector<uint8_t> message_from_options(const Context& c, size_t file_arg) {
  int given = 0;
  for (const char* o : {"--uri", "--text", "--mime", "--vcard", "--wifi", "--raw"}) given += c.has(o) ? 1 : 0;
  if (given != 1) throw UsageError("ndef: give one of --uri, --text, --mime, --vcard, --wifi, --raw");
  if (c.has("--key-file") && !c.has("--wifi")) throw UsageError("ndef: --key-file belongs to --wifi");
  if (c.has("--raw")) {
    std::vector<uint8_t> bytes = read_file(c.option("--raw", ""));
    const ndef::Decoded d = ndef::decode(bytes);
    if (d.error != ndef::Error::none) {
      throw UsageError("ndef: " + c.option("--raw", "") + " is no NDEF message: " + ndef::error_text(d.error) +
                       " at byte " + std::to_string(d.offset));
    }
    return bytes;
  }
  ndef::Record record;
  if (c.has("--uri")) {
    record = ndef::make_uri(c.option("--uri", ""));
  } else if (c.has("--text")) {
    const std::string lang = c.option("--lang", "en");
    if (lang.size() > 63) throw UsageError("--lang: at most 63 characters");
    record = ndef::make_text(c.option("--text", ""), lang);
  } else if (c.has("--mime")) {
    if (c.args.size() <= file_arg) throw UsageError("--mime TYPE FILE: the file of the payload is missing");
    record = ndef::make_mime(c.option("--mime", ""), read_file(c.args[file_arg]));
  } else if (c.has("--vcard")) {
    record = ndef::make_mime(ndef::kVcardMediaType, read_file(c.option("--vcard", "")));
  } else {
    ndef::WifiCredential w;
    w.ssid = c.option("--wifi", "");
    if (!c.has("--auth")) throw UsageError("--wifi needs --auth");
    w.authentication = wifi_code(c.option("--auth", ""), true);
    const bool open = w.authentication == ndef::wifi_auth::kOpen;
    w.encryption = wifi_code(c.option("--encryption", open ? "none" : "aes"), false);
    if (!open) {
      if (!c.has("--key-file")) throw UsageError("--wifi: the key comes from --key-file FILE (- for standard input)");
      std::vector<uint8_t> key = read_file(c.option("--key-file", ""));
      while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
      w.key.assign(key.begin(), key.end());
      std::fill(key.begin(), key.end(), uint8_t{0});
    }
    record = ndef::make_wifi(w);
  }
  std::vector<uint8_t> bytes = ndef::encode({record});
  if (bytes.empty() || bytes.size() > kLargestMessage) throw UsageError("ndef: the record is too large");
  return bytes;
}

Row record_row(const ndef::Record& r) {
  Row row;
  row.number("tnf", static_cast<long long>(r.tnf));
  row.text("type", ndef::type_text(r));
  if (!r.id.empty()) row.hex("record_id", r.id);  // the record's own ID field, not a transponder's
  if (auto uri = ndef::parse_uri(r)) row.text("uri", *uri);
  if (auto text = ndef::parse_text(r)) {
    row.text("text", text->text);
    row.text("lang", text->lang);
    row.text("encoding", text->utf16 ? "UTF-16" : "UTF-8");
  }
  if (auto sp = ndef::parse_smart_poster(r)) {
    row.text("uri", sp->uri);
    if (!sp->titles.empty()) {
      row.text("title", sp->titles.front().text);
      row.text("lang", sp->titles.front().lang);
    }
  }
  if (r.tnf == ndef::Tnf::absolute_uri) row.text("uri", ndef::type_text(r));
  if (auto wifi = ndef::parse_wifi(r)) {
    row.text("ssid", wifi->ssid);
    row.text("authentication", ndef::wifi_auth_name(wifi->authentication));
    row.text("encryption", ndef::wifi_encryption_name(wifi->encryption));
    row.number("key_length", static_cast<long long>(wifi->key.size()));  // the key itself is not shown
    return row;  // the payload carries the key
  }
  if (auto card = ndef::parse_vcard(r)) {
    for (const auto& [name, value] : *card) {
      if (name == "FN" || name == "TEL" || name == "EMAIL" || name == "ORG" || name == "URL") {
        std::string key = name;
        for (char& ch : key) ch = static_cast<char>(ch - 'A' + 'a');
        if (row.get(key).empty()) row.text(key, value);
      }
    }
  }
  row.hex("payload", r.payload);
  return row;
}

uint32_t show_message(Context& c, const std::vector<uint8_t>& message) {
  c.out.number("message_length", static_cast<long long>(message.size()));
  const ndef::Decoded d = ndef::decode(message);
  if (d.error != ndef::Error::none) {
    c.out.text("malformed", std::string(ndef::error_text(d.error)) + " at byte " + std::to_string(d.offset));
    return ZEM_NDEF_MALFORMED;
  }
  std::vector<Row> rows;
  for (const ndef::Record& r : d.records) rows.push_back(record_row(r));
  c.out.rows("records", rows);
  return 0;
}

// The transponder the options name: --uid (ISO 15693), --type, or else the one in the
// field (zem::NdefTag finds it).
zem::NdefTarget target_of(const Context& c) {
  const std::string type = c.option("--type", "");
  if (!type.empty() && type != "2" && type != "5") throw UsageError("--type is 2 or 5");
  zem::NdefTarget t;
  if (!type.empty()) t.type = type == "2" ? zem::NdefTarget::type2 : zem::NdefTarget::type5;
  if (c.has("--uid")) {
    if (type == "2") throw UsageError("--uid addresses ISO 15693 (Type 5) transponders");
    auto uid = hex_bytes(c.option("--uid", ""));
    if (!uid || uid->size() != 8) throw UsageError("--uid is 8 bytes of hex (as iso15693-uid shows them)");
    t.type = zem::NdefTarget::type5;
    t.uid = *uid;
  }
  return t;
}

// The transponder an operation addressed (nothing when none was found).
void show_target(Context& c, const zem::NdefTag& tag) {
  if (tag.found().type == 0) return;
  c.out.number("tag_type", tag.found().type);
  if (tag.found().type == zem::NdefTarget::type5) c.out.hex("id", tag.found().uid.data(), tag.found().uid.size());
}

uint32_t ndef_read(Context& c) {
  zem::NdefTag tag = c.reader->ndef(target_of(c));
  std::error_code ec;
  const std::vector<uint8_t> message = tag.read_bytes(ec);
  show_target(c, tag);
  if (ec) return zemctl::result_of(ec);
  if (c.has("--raw")) {
    write_file(c.option("--raw", ""), message);
    c.out.text("raw", c.option("--raw", ""));
  }
  return show_message(c, message);
}

uint32_t ndef_write(Context& c) {
  const std::vector<uint8_t> message = message_from_options(c, 1);
  zem::NdefTag tag = c.reader->ndef(target_of(c));
  std::error_code ec;
  tag.write_bytes(message, ec);
  show_target(c, tag);
  if (ec == zem::errc::ndef_too_large) {
    c.out.number("message_length", static_cast<long long>(message.size()));
    c.out.number("room", tag.room());
  }
  if (!ec) c.out.number("written_bytes", static_cast<long long>(message.size()));
  return zemctl::result_of(ec);
}

uint32_t ndef_format(Context& c) {
  zem::NdefTag tag = c.reader->ndef(target_of(c));
  std::error_code ec;
  // The command is the user's own choice to write the one-way container.
  tag.format(c.has("--force"), ec);
  show_target(c, tag);
  if (ec == zem::errc::ndef_formatted_otherwise) c.out.note("formatted otherwise: --force formats it anew");
  if (!ec) c.out.text("formatted", "empty NDEF message");
  return zemctl::result_of(ec);
}

uint32_t ndef_lock(Context& c) {
  if (!c.has("--yes")) throw UsageError("ndef lock makes the transponder read-only for good: confirm with --yes");
  zem::NdefTag tag = c.reader->ndef(target_of(c));
  std::error_code ec;
  tag.lock_for_good(ec);
  show_target(c, tag);
  if (!ec) c.out.text("locked", "read-only");
  return zemctl::result_of(ec);
}

uint32_t ndef_encode(Context& c) {
  if (!c.has("--out")) throw UsageError("ndef encode: --out FILE is missing");
  const std::vector<uint8_t> message = message_from_options(c, 1);
  write_file(c.option("--out", ""), message);
  c.out.text("out", c.option("--out", ""));
  return show_message(c, message);
}

uint32_t ndef_decode(Context& c) { return show_message(c, read_file(c.text(1))); }

uint32_t ndef_command(Context& c) {
  const std::string& action = c.text(0);
  const bool offline = action == "encode" || action == "decode";
  if (!offline) {
    for (const char* o : {"--out"}) {
      if (c.has(o)) throw UsageError(std::string("ndef ") + action + ": " + o + " belongs to encode");
    }
  }
  if (action == "read") return ndef_read(c);
  if (action == "write") return ndef_write(c);
  if (action == "format") return ndef_format(c);
  if (action == "lock") return ndef_lock(c);
  if (action == "encode") return ndef_encode(c);
  if (action == "decode") {
    if (c.args.size() != 2) throw UsageError("ndef decode FILE");
    return ndef_decode(c);
  }
  throw UsageError("ndef: unknown action " + action + " (read, write, format, lock, encode, decode)");
}

}  // namespace

ZEMCTL_COMMAND({.name = "ndef",
                .usage = "read|write|format|lock|encode|decode [FILE]",
                .help = "NDEF messages on Type 2 and Type 5 transponders (URIs, texts, contacts, Wi-Fi), and in files",
                .run = ndef_command,
                .port_needed = [](const std::vector<std::string>& args) {
                  return args.empty() || (args[0] != "encode" && args[0] != "decode");
                },
                .example = "zemctl ndef write --uri https://example.com",
                .band = 1356,
                .options = {"--raw FILE", "--uri URL", "--text TEXT", "--lang LANG", "--mime TYPE", "--vcard FILE",
                            "--wifi SSID", "--auth AUTH", "--encryption ENC", "--key-file FILE", "--force", "--yes",
                            "--out FILE", "--type N", "--uid UID"}});
