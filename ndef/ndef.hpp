// SPDX-License-Identifier: Apache-2.0
// NDEF messages: records and the record types that tags carry (texts, URIs, smart
// posters, MIME media with contacts and Wi-Fi credentials, absolute URIs, external
// types, empty records). Pure functions: no traffic, no clock, no state; standard
// library only, so the tools and the fuzzer use it as it is.
//
// A record on the wire:
//
//   byte 0   MB ME CF SR IL TNF(3)      flags; MB first record, ME last, CF a chunk
//                                       follows, SR one-byte payload length, IL an ID
//                                       length is present
//   byte 1   type length
//   1 or 4   payload length (SR: 1 byte, else 4 bytes, most significant first)
//   0 or 1   ID length (IL)
//            type, ID, payload
//
// Example, the URI "http://www.nfc.com" in one short record:
//   D1 01 08 55 01 6E 66 63 2E 63 6F 6D
//   D1: MB ME SR, TNF 1 (well-known); type "U"; payload: 01 ("http://www.") "nfc.com"
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zem::ndef {

using Bytes = std::vector<uint8_t>;

// The type name format of a record (the low three bits of its flags byte).
enum class Tnf : uint8_t {
  empty = 0,
  well_known = 1,
  mime = 2,
  absolute_uri = 3,
  external = 4,
  unknown = 5,
  unchanged = 6,  // only in the second and later chunks of a chunked record
  reserved = 7,
};

struct Record {
  Tnf tnf = Tnf::empty;
  Bytes type;
  Bytes id;
  Bytes payload;
  bool operator==(const Record&) const = default;
};

enum class Error : uint8_t {
  none = 0,
  truncated = 1,          // a header or a length that runs past the end of the bytes
  missing_begin = 2,      // the first record lacks MB, or a later one has it
  missing_end = 3,        // the bytes end before a record with ME
  trailing_bytes = 4,     // bytes after the record with ME
  bad_chunk = 5,          // a chunk out of order (an unchanged TNF outside a chunked
                          // record, a type or ID on a later chunk, a chunk that ends the
                          // message)
  bad_empty_record = 6,   // TNF empty with a type, ID or payload
  reserved_tnf = 7,       // TNF 7
  too_large = 8,          // an encoded record or message over 4 GiB
};
const char* error_text(Error error);

struct Decoded {
  Error error = Error::none;
  size_t offset = 0;  // where the error was found
  std::vector<Record> records;
};

// Decodes a whole message; chunked records come back reassembled (the first chunk's
// TNF, type and ID, the payloads joined). No byte is read past data + n. An empty
// input is a message without records.
Decoded decode(const uint8_t* data, size_t n);
inline Decoded decode(const Bytes& message) { return decode(message.data(), message.size()); }

// Encodes records as one message: MB on the first, ME on the last, a short record
// whenever the payload fits 255 bytes, IL only with an ID. No records: the empty
// message (one empty record, D0 00 00), as tags carry it. A record whose type or ID
// passes 255 bytes (or payload 4 GiB) cannot be encoded: the result is empty.
Bytes encode(const std::vector<Record>& records);
// The bytes of the message that holds no record.
Bytes empty_message();

// ---------------------------------------------------------------------------------
// Record types. The make_* functions build records; the parse_* ones return nullopt
// for a record of another type or with a payload that does not hold its fields.

// Well-known "T". The payload is a status byte (bit 7: UTF-16, bits 5..0: the length
// of the language code), the language code (ASCII) and the text. Texts are given and
// returned in UTF-8; a UTF-16 text is stored big endian without a byte order mark and
// read in either order (a mark decides, else big endian).
struct Text {
  std::string lang;
  std::string text;
  bool utf16 = false;
};
Record make_text(std::string_view text, std::string_view lang = "en", bool utf16 = false);
std::optional<Text> parse_text(const Record& record);

// Well-known "U": one byte for an abbreviated beginning (0x00 none, 0x01
// "http://www.", ... 0x23 "urn:nfc:"), then the rest of the URI. make_uri picks the
// longest abbreviation that the URI begins with. Codes past 0x23 are read as none.
Record make_uri(std::string_view uri);
std::optional<std::string> parse_uri(const Record& record);
// The abbreviation of a code (empty for 0x00 and the codes past 0x23).
std::string_view uri_prefix(uint8_t code);

// Well-known "Sp": a message of its own as payload (a URI record, titles, ...).
Record make_smart_poster(const std::vector<Record>& inner);
struct SmartPoster {
  std::string uri;
  std::vector<Text> titles;
  std::vector<Record> records;  // every record of the inner message
};
std::optional<SmartPoster> parse_smart_poster(const Record& record);

// MIME media: the type is the media type ("text/vcard").
Record make_mime(std::string_view media_type, Bytes payload);
// Absolute URI: the type is the URI, nothing else.
Record make_absolute_uri(std::string_view uri);
// External type: "domain:type", lower case as stored.
Record make_external(std::string_view domain_type, Bytes payload);
Record make_empty();

// A contact (MIME "text/vcard"): the properties of the card in their order, with
// folded lines joined and parameters dropped ("TEL;TYPE=cell:+1 555" gives
// {"TEL", "+1 555"}). nullopt when the payload is not a card.
using VcardProperties = std::vector<std::pair<std::string, std::string>>;
std::optional<VcardProperties> parse_vcard(const Record& record);

// Wi-Fi credentials (MIME "application/vnd.wfa.wsc"): attributes of a type and a
// length of two bytes each (most significant first); the credential attribute 0x100E
// holds the network index, SSID, authentication type, encryption type, network key
// and MAC address.
inline constexpr std::string_view kWifiMediaType = "application/vnd.wfa.wsc";
inline constexpr std::string_view kVcardMediaType = "text/vcard";
namespace wifi_auth {
inline constexpr uint16_t kOpen = 0x0001;
inline constexpr uint16_t kWpaPersonal = 0x0002;
inline constexpr uint16_t kShared = 0x0004;
inline constexpr uint16_t kWpaEnterprise = 0x0008;
inline constexpr uint16_t kWpa2Enterprise = 0x0010;
inline constexpr uint16_t kWpa2Personal = 0x0020;
}  // namespace wifi_auth
namespace wifi_encryption {
inline constexpr uint16_t kNone = 0x0001;
inline constexpr uint16_t kWep = 0x0002;
inline constexpr uint16_t kTkip = 0x0004;
inline constexpr uint16_t kAes = 0x0008;
}  // namespace wifi_encryption
struct WifiCredential {
  uint8_t network_index = 1;
  std::string ssid;
  uint16_t authentication = wifi_auth::kWpa2Personal;
  uint16_t encryption = wifi_encryption::kAes;
  std::string key;
  std::array<uint8_t, 6> mac{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // any access point
};
Record make_wifi(const WifiCredential& credential);
std::optional<WifiCredential> parse_wifi(const Record& record);
// Short names of the codes ("WPA2-Personal", "AES"); "unknown" for others.
const char* wifi_auth_name(uint16_t authentication);
const char* wifi_encryption_name(uint16_t encryption);

// The type as text (ASCII bytes as they are).
std::string type_text(const Record& record);

}  // namespace zem::ndef
