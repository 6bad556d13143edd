// SPDX-License-Identifier: Apache-2.0
// The NDEF codec against messages written out byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ndef/ndef.hpp"
#include "platform/scripted.hpp"
#include "sim/frames.hpp"

namespace zem::ndef {
namespace {

// Holds the NDEF codec to fixed bytes in both directions. One list of records with their expected
// encodings serves the encoder and the decoder tests, so an error made alike in both cannot cancel
// out. The remaining tests feed handwritten messages to the decoder and pass the resulting records
// to the parsers for URIs, texts, posters, contact cards and Wi-Fi credentials. Long, chunked and
// malformed messages have tests of their own, where an error has to come with its offset and
// without records.
Bytes hex(const char* text) { return sim::from_hex(text); }
Bytes ascii(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::string to_hex(const Bytes& b) { return platform::to_hex(b); }

// Records and their bytes as a one-record message.
struct Vector {
  const char* name;
  Record record;
  Bytes bytes;
};

// The telephone number is folded over two lines, and the blank that starts the second line is not
// part of the value. The card is 78 bytes long, the 4E in the header of the mime_vcard vector.
const std::string kCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nTEL;TYPE=cell:+1 555\r\n"
                          " 0100\r\nEND:VCARD\r\n";

// Wi-Fi credential for SSID "home", WPA2-Personal, AES, key "secret12", any AP.
const Bytes kWifiPayload = hex(
    "10 4A 00 01 10"
    " 10 0E 00 2F"
    "  10 26 00 01 01"
    "  10 45 00 04 68 6F 6D 65"
    "  10 03 00 02 00 20"
    "  10 0F 00 02 00 08"
    "  10 27 00 08 73 65 63 72 65 74 31 32"
    "  10 20 00 06 FF FF FF FF FF FF"
    " 10 49 00 06 00 37 2A 00 01 20");

// Some vectors pin a choice of the builders. The URI starting urn:epc:id: must take that longest
// prefix, code 1E, and not the shorter urn: one. UTF-16 text is written high byte first without a
// byte order mark, its status byte 82 being the UTF-16 bit 80 plus the language length 2. The
// external type comes out in lower case.
std::vector<Vector> vectors() {
  WifiCredential wifi;
  // Only the name and the key are set, so the authentication, encryption and address bytes
  // expected in the payload test the defaults of WifiCredential.
  wifi.ssid = "home";
  wifi.key = "secret12";
  return {
      {"uri_http_www", make_uri("http://www.nfc.com"), hex("D1 01 08 55 01 6E 66 63 2E 63 6F 6D")},
      {"uri_tel", make_uri("tel:+15551234"), hex("D1 01 0A 55 05 2B 31 35 35 35 31 32 33 34")},
      {"uri_no_prefix", make_uri("geo:1,2"), hex("D1 01 08 55 00 67 65 6F 3A 31 2C 32")},
      {"uri_longest_prefix", make_uri("urn:epc:id:x"), hex("D1 01 02 55 1E 78")},
      {"text_utf8", make_text("Hello, world!", "en"),
       hex("D1 01 10 54 02 65 6E 48 65 6C 6C 6F 2C 20 77 6F 72 6C 64 21")},
      {"text_utf16", make_text("Hi", "en", true), hex("D1 01 07 54 82 65 6E 00 48 00 69")},
      {"text_utf16_pair", make_text("\xF0\x9F\x98\x80", "de", true), hex("D1 01 07 54 82 64 65 D8 3D DE 00")},
      {"smart_poster", make_smart_poster({make_uri("https://example.com"), make_text("Ex", "en")}),
       hex("D1 02 19 53 70"
           " 91 01 0C 55 04 65 78 61 6D 70 6C 65 2E 63 6F 6D"
           " 51 01 05 54 02 65 6E 45 78")},
      {"mime_vcard", make_mime("text/vcard", ascii(kCard)),
       join(hex("D2 0A 4E 74 65 78 74 2F 76 63 61 72 64"), ascii(kCard))},
      {"wifi", make_wifi(wifi), join(join(hex("D2 17 42"), ascii("application/vnd.wfa.wsc")), kWifiPayload)},
      {"absolute_uri", make_absolute_uri("http://example.com/"),
       join(hex("D3 13 00"), ascii("http://example.com/"))},
      {"external", make_external("Example.com:t", {0x01}), join(hex("D4 0D 01"), join(ascii("example.com:t"), {0x01}))},
      {"empty", make_empty(), hex("D0 00 00")},
      {"with_id", Record{Tnf::well_known, ascii("U"), ascii("A"), {0x00}}, hex("D9 01 01 01 55 41 00")},
  };
}

TEST(NdefCodec, EncodesEveryTypeByteForByte) {
  for (const Vector& v : vectors()) {
    EXPECT_EQ(to_hex(encode({v.record})), to_hex(v.bytes)) << v.name;
  }
}

TEST(NdefCodec, DecodesEveryTypeAndRoundTrips) {
  for (const Vector& v : vectors()) {
    Decoded d = decode(v.bytes);
    ASSERT_EQ(d.error, Error::none) << v.name;
    ASSERT_EQ(d.records.size(), 1u) << v.name;
    EXPECT_EQ(d.records[0], v.record) << v.name;
  }
}

TEST(NdefCodec, WellKnownFieldsFromTheirBytes) {
  auto one = [](const char* h) { return decode(hex(h)).records.at(0); };
  EXPECT_EQ(parse_uri(one("D1 01 08 55 01 6E 66 63 2E 63 6F 6D")), "http://www.nfc.com");
  // Code 23 is the last one with a prefix; the next line goes one beyond it.
  EXPECT_EQ(parse_uri(one("D1 01 05 55 23 61 62 63 64")), "urn:nfc:abcd");
  EXPECT_EQ(parse_uri(one("D1 01 02 55 24 78")), "x");  // a code past the table: no prefix
  auto text = parse_text(one("D1 01 10 54 02 65 6E 48 65 6C 6C 6F 2C 20 77 6F 72 6C 64 21"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->lang, "en");
  EXPECT_EQ(text->text, "Hello, world!");
  EXPECT_FALSE(text->utf16);
  // UTF-16 with a little-endian byte order mark, and a lone surrogate (not a text).
  text = parse_text(one("D1 01 09 54 82 65 6E FF FE 48 00 69 00"));
  // The mark FF FE has to swap the byte order and must not appear in the text.
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, "Hi");
  EXPECT_FALSE(parse_text(one("D1 01 05 54 82 65 6E D8 3D")));
  // A language length past the payload.
  EXPECT_FALSE(parse_text(one("D1 01 02 54 05 65")));
  EXPECT_EQ(parse_text(one("D1 01 07 54 82 64 65 D8 3D DE 00"))->text, "\xF0\x9F\x98\x80");

  auto sp = parse_smart_poster(one("D1 02 19 53 70 91 01 0C 55 04 65 78 61 6D 70 6C 65 2E 63 6F 6D"
                                   " 51 01 05 54 02 65 6E 45 78"));
  ASSERT_TRUE(sp);
  EXPECT_EQ(sp->uri, "https://example.com");
  ASSERT_EQ(sp->titles.size(), 1u);
  EXPECT_EQ(sp->titles[0].text, "Ex");
  EXPECT_EQ(sp->records.size(), 2u);
}

TEST(NdefCodec, ContactsAndWifiCredentialsDecoded) {
  auto card = parse_vcard(make_mime("text/vcard", ascii(kCard)));
  ASSERT_TRUE(card);
  // BEGIN and END are not listed, the TYPE parameter is dropped from TEL, and the folded number is
  // joined without the blank.
  const VcardProperties expected = {{"VERSION", "3.0"}, {"FN", "Ann Lee"}, {"TEL", "+1 5550100"}};
  EXPECT_EQ(*card, expected);
  EXPECT_FALSE(parse_vcard(make_mime("text/vcard", ascii("hello"))));

  auto wifi = parse_wifi(make_mime("application/vnd.wfa.wsc", kWifiPayload));
  ASSERT_TRUE(wifi);
  EXPECT_EQ(wifi->ssid, "home");
  EXPECT_EQ(wifi->authentication, wifi_auth::kWpa2Personal);
  EXPECT_EQ(wifi->encryption, wifi_encryption::kAes);
  EXPECT_EQ(wifi->key, "secret12");
  EXPECT_STREQ(wifi_auth_name(wifi->authentication), "WPA2-Personal");
  // An attribute whose length runs past the payload.
  EXPECT_FALSE(parse_wifi(make_mime("application/vnd.wfa.wsc", hex("10 0E 00 30 10 45 00 04 68"))));
}

TEST(NdefCodec, LongRecordsAndSeveralRecords) {
  Bytes payload(300, 0x41);
  payload[0] = 0x00;
  const Record r{Tnf::well_known, ascii("U"), {}, payload};
  const Bytes bytes = encode({r, make_text("a", "en")});
  // A payload of 300 bytes does not fit a one-byte length, so the short-record bit is off and the
  // length takes four bytes, 00 00 01 2C. The 81 also lacks the end bit, which the second record
  // carries.
  EXPECT_EQ(to_hex(Bytes(bytes.begin(), bytes.begin() + 8)), "81 01 00 00 01 2C 55 00");
  EXPECT_EQ(to_hex(Bytes(bytes.begin() + 7 + 300, bytes.end())), "51 01 04 54 02 65 6E 61");
  Decoded d = decode(bytes);
  ASSERT_EQ(d.error, Error::none);
  ASSERT_EQ(d.records.size(), 2u);
  EXPECT_EQ(d.records[0].payload, payload);
  EXPECT_EQ(to_hex(encode({})), "D0 00 00");
  EXPECT_TRUE(decode(nullptr, 0).records.empty());
}

TEST(NdefCodec, ChunkedRecordReassembled) {
  // The chunk boundary cuts the language code en in two, so the text can be parsed only after the
  // three payloads are joined. The later chunks have type length 0 and the type name format 6,
  // unchanged.
  Decoded d = decode(hex("B1 01 02 54 02 65  36 00 01 6E  56 00 02 48 69"));
  ASSERT_EQ(d.error, Error::none);
  ASSERT_EQ(d.records.size(), 1u);
  EXPECT_EQ(to_hex(d.records[0].payload), "02 65 6E 48 69");
  EXPECT_EQ(parse_text(d.records[0])->text, "Hi");
}

TEST(NdefCodec, MalformedMessagesAreErrors) {
  struct Case {
    const char* name;
    const char* bytes;
    Error error;
    // Points at the start of the record at fault, or just behind the last record if the message
    // ends too early or has bytes left over.
    size_t offset;
  };
  const Case cases[] = {
      {"one_byte", "D1", Error::truncated, 0},
      {"payload_past_end", "D1 01 08 55 01 6E", Error::truncated, 0},
      {"long_length_past_end", "C1 01 FF FF FF FF 55", Error::truncated, 0},
      {"id_length_missing", "D9 01 01", Error::truncated, 0},
      {"type_past_end", "D1 05 00 55", Error::truncated, 0},
      {"no_message_end", "91 01 01 55 00", Error::missing_end, 5},
      {"no_message_begin", "51 01 01 55 00", Error::missing_begin, 0},
      {"second_begin", "91 01 01 55 00 D1 01 01 55 00", Error::missing_begin, 5},
      {"trailing", "D1 01 01 55 00 00", Error::trailing_bytes, 5},
      {"unchanged_alone", "D6 00 00", Error::bad_chunk, 0},
      {"chunk_ends_message", "F1 01 01 55 00", Error::bad_chunk, 0},
      {"chunk_with_type", "B1 01 01 54 02 56 01 01 54 65", Error::bad_chunk, 5},
      {"chunk_not_unchanged", "B1 01 01 54 02 51 01 01 54 65", Error::bad_chunk, 5},
      {"empty_with_type", "D0 01 00 55", Error::bad_empty_record, 0},
      {"reserved_tnf", "D7 00 00", Error::reserved_tnf, 0},
  };
  for (const Case& c : cases) {
    const Bytes b = hex(c.bytes);
    Decoded d = decode(b);
    EXPECT_EQ(d.error, c.error) << c.name;
    EXPECT_EQ(d.offset, c.offset) << c.name;
    // Records decoded before the fault are discarded too, as in no_message_end, whose first record
    // is complete.
    EXPECT_TRUE(d.records.empty()) << c.name;
  }
}

// The type length is a single byte, so 255 is the limit; a type of 256 bytes gives an empty result
// and not a cut-off type.
TEST(NdefCodec, OversizedFieldsAreNotEncoded) {
  EXPECT_TRUE(encode({Record{Tnf::mime, Bytes(256, 'a'), {}, {}}}).empty());
}

}  // namespace
}  // namespace zem::ndef
