// SPDX-License-Identifier: Apache-2.0
// The record types: text, URI, smart poster, MIME media, absolute URI, external,
// empty; contacts and Wi-Fi credentials inside MIME records.
#include <algorithm>
#include <cctype>

#include "ndef/ndef.hpp"

namespace zem::ndef {
namespace {

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string string_of(const uint8_t* b, size_t n) { return std::string(b, b + n); }

bool is_well_known(const Record& r, std::string_view type) {
  return r.tnf == Tnf::well_known && r.type == bytes_of(type);
}

constexpr uint8_t kTextUtf16 = 0x80;
constexpr uint8_t kTextLangMask = 0x3F;

void put_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// UTF-8 to code points; nullopt for a malformed sequence.
std::optional<std::vector<uint32_t>> code_points(std::string_view s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    size_t extra = 0;
    uint32_t cp = 0;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      return std::nullopt;
    }
    if (extra > s.size() - i - 1) return std::nullopt;
    for (size_t k = 1; k <= extra; ++k) {
      const auto c = static_cast<uint8_t>(s[i + k]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

Bytes utf16be(const std::vector<uint32_t>& cps) {
  Bytes out;
  auto unit = [&](uint32_t u) {
    out.push_back(static_cast<uint8_t>(u >> 8));
    out.push_back(static_cast<uint8_t>(u));
  };
  for (uint32_t cp : cps) {
    if (cp < 0x10000) {
      unit(cp);
    } else {
      cp -= 0x10000;
      unit(0xD800 | (cp >> 10));
      unit(0xDC00 | (cp & 0x3FF));
    }
  }
  return out;
}

// UTF-16 (a byte order mark decides, else big endian) to UTF-8; nullopt for an odd
// length or a broken surrogate pair.
std::optional<std::string> from_utf16(const uint8_t* b, size_t n) {
  if (n % 2 != 0) return std::nullopt;
  bool big = true;
  size_t i = 0;
  if (n >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE))) {
    big = b[0] == 0xFE;
    i = 2;
  }
  auto unit = [&](size_t at) -> uint32_t {
    return big ? (static_cast<uint32_t>(b[at]) << 8) | b[at + 1] : (static_cast<uint32_t>(b[at + 1]) << 8) | b[at];
  };
  std::string out;
  for (; i < n; i += 2) {
    uint32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 4 > n) return std::nullopt;
      const uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    }
    put_utf8(out, u);
  }
  return out;
}

// The abbreviations of URI records, by code.
constexpr std::string_view kUriPrefixes[] = {
    "",
    "http://www.",
    "https://www.",
    "http://",
    "https://",
    "tel:",
    "mailto:",
    "ftp://anonymous:anonymous@",
    "ftp://ftp.",
    "ftps://",
    "sftp://",
    "smb://",
    "nfs://",
    "ftp://",
    "dav://",
    "news:",
    "telnet://",
    "imap:",
    "rtsp://",
    "urn:",
    "pop:",
    "sip:",
    "sips:",
    "tftp:",
    "btspp://",
    "btl2cap://",
    "btgoep://",
    "tcpobex://",
    "irdaobex://",
    "file://",
    "urn:epc:id:",
    "urn:epc:tag:",
    "urn:epc:pat:",
    "urn:epc:raw:",
    "urn:epc:",
    "urn:nfc:",
};
constexpr size_t kUriCodes = sizeof kUriPrefixes / sizeof kUriPrefixes[0];

// Wi-Fi simple configuration attributes.
constexpr uint16_t kWscCredential = 0x100E;
constexpr uint16_t kWscNetworkIndex = 0x1026;
constexpr uint16_t kWscSsid = 0x1045;
constexpr uint16_t kWscAuthType = 0x1003;
constexpr uint16_t kWscEncryptionType = 0x100F;
constexpr uint16_t kWscNetworkKey = 0x1027;
constexpr uint16_t kWscMacAddress = 0x1020;
constexpr uint16_t kWscVersion = 0x104A;
constexpr uint16_t kWscVendorExtension = 0x1049;

void put_attribute(Bytes& out, uint16_t type, const uint8_t* value, size_t n) {
  out.push_back(static_cast<uint8_t>(type >> 8));
  out.push_back(static_cast<uint8_t>(type));
  out.push_back(static_cast<uint8_t>(n >> 8));
  out.push_back(static_cast<uint8_t>(n));
  out.insert(out.end(), value, value + n);
}
void put_attribute(Bytes& out, uint16_t type, const Bytes& value) {
  put_attribute(out, type, value.data(), value.size());
}
Bytes be16(uint16_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

struct Attribute {
  uint16_t type;
  const uint8_t* value;
  size_t length;
};
// The attributes of b[0..n); nullopt when one runs past the end.
std::optional<std::vector<Attribute>> attributes(const uint8_t* b, size_t n) {
  std::vector<Attribute> out;
  size_t at = 0;
  while (at < n) {
    if (n - at < 4) return std::nullopt;
    const auto type = static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
    const size_t length = static_cast<size_t>((b[at + 2] << 8) | b[at + 3]);
    if (length > n - at - 4) return std::nullopt;
    out.push_back({type, b + at + 4, length});
    at += 4 + length;
  }
  return out;
}

}  // namespace

Record make_text(std::string_view text, std::string_view lang, bool utf16) {
  Record r{Tnf::well_known, bytes_of("T"), {}, {}};
  const size_t lang_length = std::min<size_t>(lang.size(), kTextLangMask);
  r.payload.push_back(static_cast<uint8_t>((utf16 ? kTextUtf16 : 0) | lang_length));
  r.payload.insert(r.payload.end(), lang.begin(), lang.begin() + static_cast<long>(lang_length));
  if (utf16) {
    auto cps = code_points(text);
    // Text that is not UTF-8 is taken byte by byte (as Latin-1).
    if (!cps) cps = std::vector<uint32_t>(text.begin(), text.end());
    const Bytes units = utf16be(*cps);
    r.payload.insert(r.payload.end(), units.begin(), units.end());
  } else {
    r.payload.insert(r.payload.end(), text.begin(), text.end());
  }
  return r;
}

std::optional<Text> parse_text(const Record& r) {
  if (!is_well_known(r, "T") || r.payload.empty()) return std::nullopt;
  const uint8_t status = r.payload[0];
  const size_t lang_length = status & kTextLangMask;
  if (1 + lang_length > r.payload.size()) return std::nullopt;
  Text t;
  t.utf16 = (status & kTextUtf16) != 0;
  t.lang = string_of(r.payload.data() + 1, lang_length);
  const uint8_t* body = r.payload.data() + 1 + lang_length;
  const size_t body_length = r.payload.size() - 1 - lang_length;
  if (t.utf16) {
    auto text = from_utf16(body, body_length);
    if (!text) return std::nullopt;
    t.text = std::move(*text);
  } else {
    t.text = string_of(body, body_length);
  }
  return t;
}

std::string_view uri_prefix(uint8_t code) { return code < kUriCodes ? kUriPrefixes[code] : ""; }

Record make_uri(std::string_view uri) {
  uint8_t best = 0;
  for (uint8_t code = 1; code < kUriCodes; ++code) {
    const std::string_view p = kUriPrefixes[code];
    if (uri.starts_with(p) && p.size() > kUriPrefixes[best].size()) best = code;
  }
  Record r{Tnf::well_known, bytes_of("U"), {}, {best}};
  const std::string_view rest = uri.substr(kUriPrefixes[best].size());
  r.payload.insert(r.payload.end(), rest.begin(), rest.end());
  return r;
}

std::optional<std::string> parse_uri(const Record& r) {
  if (!is_well_known(r, "U") || r.payload.empty()) return std::nullopt;
  std::string uri(uri_prefix(r.payload[0]));
  uri.append(r.payload.begin() + 1, r.payload.end());
  return uri;
}

Record make_smart_poster(const std::vector<Record>& inner) {
  return Record{Tnf::well_known, bytes_of("Sp"), {}, encode(inner)};
}

std::optional<SmartPoster> parse_smart_poster(const Record& r) {
  if (!is_well_known(r, "Sp")) return std::nullopt;
  Decoded inner = decode(r.payload);
  if (inner.error != Error::none) return std::nullopt;
  SmartPoster sp;
  for (const Record& record : inner.records) {
    if (auto uri = parse_uri(record); uri && sp.uri.empty()) sp.uri = *uri;
    if (auto title = parse_text(record)) sp.titles.push_back(*title);
  }
  sp.records = std::move(inner.records);
  return sp;
}

Record make_mime(std::string_view media_type, Bytes payload) {
  return Record{Tnf::mime, bytes_of(media_type), {}, std::move(payload)};
}
Record make_absolute_uri(std::string_view uri) { return Record{Tnf::absolute_uri, bytes_of(uri), {}, {}}; }
Record make_external(std::string_view domain_type, Bytes payload) {
  std::string lower(domain_type);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return Record{Tnf::external, bytes_of(lower), {}, std::move(payload)};
}
Record make_empty() { return Record{}; }

std::string type_text(const Record& r) { return string_of(r.type.data(), r.type.size()); }

namespace {
bool same_media_type(const Record& r, std::string_view type) {
  if (r.tnf != Tnf::mime || r.type.size() != type.size()) return false;
  return std::equal(r.type.begin(), r.type.end(), type.begin(), [](uint8_t a, char b) {
    return std::tolower(a) == std::tolower(static_cast<unsigned char>(b));
  });
}
}  // namespace

std::optional<VcardProperties> parse_vcard(const Record& r) {
  if (!same_media_type(r, kVcardMediaType) && !same_media_type(r, "text/x-vcard")) return std::nullopt;
  // Lines end in CR LF or LF; a line that starts with a space or tab continues the last.
  std::vector<std::string> lines;
  std::string current;
  const std::string text = string_of(r.payload.data(), r.payload.size());
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty()) {
      lines.back() += line.substr(1);
    } else if (!line.empty()) {
      lines.push_back(line);
    }
    at = end + 1;
  }
  if (lines.empty()) return std::nullopt;
  std::string first = lines.front();
  std::transform(first.begin(), first.end(), first.begin(),
                 [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
  if (first != "BEGIN:VCARD") return std::nullopt;
  VcardProperties out;
  for (const std::string& line : lines) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, std::min(colon, line.find(';')));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    if (name == "BEGIN" || name == "END") continue;
    out.emplace_back(name, line.substr(colon + 1));
  }
  return out;
}

Record make_wifi(const WifiCredential& c) {
  Bytes credential;
  put_attribute(credential, kWscNetworkIndex, Bytes{c.network_index});
  put_attribute(credential, kWscSsid, bytes_of(c.ssid));
  put_attribute(credential, kWscAuthType, be16(c.authentication));
  put_attribute(credential, kWscEncryptionType, be16(c.encryption));
  put_attribute(credential, kWscNetworkKey, bytes_of(c.key));
  put_attribute(credential, kWscMacAddress, c.mac.data(), c.mac.size());
  Bytes payload;
  put_attribute(payload, kWscVersion, Bytes{0x10});
  put_attribute(payload, kWscCredential, credential);
  // The vendor extension of the Wi-Fi Alliance (00 37 2A) with version 2.0.
  put_attribute(payload, kWscVendorExtension, Bytes{0x00, 0x37, 0x2A, 0x00, 0x01, 0x20});
  return make_mime(kWifiMediaType, std::move(payload));
}

std::optional<WifiCredential> parse_wifi(const Record& r) {
  if (!same_media_type(r, kWifiMediaType)) return std::nullopt;
  auto outer = attributes(r.payload.data(), r.payload.size());
  if (!outer) return std::nullopt;
  for (const Attribute& a : *outer) {
    if (a.type != kWscCredential) continue;
    auto inner = attributes(a.value, a.length);
    if (!inner) return std::nullopt;
    WifiCredential c;
    bool have_ssid = false;
    for (const Attribute& f : *inner) {
      switch (f.type) {
        case kWscNetworkIndex:
          if (f.length == 1) c.network_index = f.value[0];
          break;
        case kWscSsid:
          c.ssid = string_of(f.value, f.length);
          have_ssid = true;
          break;
        case kWscAuthType:
          if (f.length == 2) c.authentication = static_cast<uint16_t>((f.value[0] << 8) | f.value[1]);
          break;
        case kWscEncryptionType:
          if (f.length == 2) c.encryption = static_cast<uint16_t>((f.value[0] << 8) | f.value[1]);
          break;
        case kWscNetworkKey:
          c.key = string_of(f.value, f.length);
          break;
        case kWscMacAddress:
          if (f.length == 6) std::copy(f.value, f.value + 6, c.mac.begin());
          break;
        default:
          break;
      }
    }
    if (!have_ssid) return std::nullopt;
    return c;
  }
  return std::nullopt;
}

const char* wifi_auth_name(uint16_t a) {
  switch (a) {
    case wifi_auth::kOpen: return "Open";
    case wifi_auth::kWpaPersonal: return "WPA-Personal";
    case wifi_auth::kShared: return "Shared";
    case wifi_auth::kWpaEnterprise: return "WPA-Enterprise";
    case wifi_auth::kWpa2Enterprise: return "WPA2-Enterprise";
    case wifi_auth::kWpa2Personal: return "WPA2-Personal";
    case wifi_auth::kWpaPersonal | wifi_auth::kWpa2Personal: return "WPA/WPA2-Personal";
  }
  return "unknown";
}

const char* wifi_encryption_name(uint16_t e) {
  switch (e) {
    case wifi_encryption::kNone: return "None";
    case wifi_encryption::kWep: return "WEP";
    case wifi_encryption::kTkip: return "TKIP";
    case wifi_encryption::kAes: return "AES";
    case wifi_encryption::kTkip | wifi_encryption::kAes: return "AES/TKIP";
  }
  return "unknown";
}

}  // namespace zem::ndef
