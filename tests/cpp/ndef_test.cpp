// SPDX-License-Identifier: Apache-2.0
// The NDEF part of zemdrv.hpp (zem::NdefRecord, zem::NdefTag) against the virtual
// reader on a pseudo-terminal, through the exported C interface only. This file is
// compiled as C++17, as a host on an older compiler is.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "tests/cpp/virtual_reader.hpp"
#include "zemdrv.hpp"

#if __cplusplus != 201703L
#error "this test stands for a C++17 host: compile it with -std=c++17"
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;
using Records = std::vector<zem::NdefRecord>;
using zem::NdefRecord;
using zem::cpp_testing::VirtualReader;

Bytes hex(const std::string& text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

Bytes ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The demo transponders of the virtual reader (see its --demo sets).
const Bytes kIso15693Uid = {0x4D, 0x3C, 0x2B, 0x1A, 0x10, 0x01, 0x04, 0xE0};
const Bytes kIso15693SecondUid = {0xEE, 0xFF, 0xC0, 0x00, 0x00, 0x00, 0x05, 0xE0};
const Bytes kNtagUid = {0x04, 0x6A, 0x2B, 0x11, 0x93, 0x5C, 0x80};

// Records and their bytes, as other writers of NDEF messages store them.
struct EncodingCase {
  const char* name;
  Records records;
  const char* message;
};

const EncodingCase kEncodings[] = {
    {"URI with the code of http://www.", {NdefRecord::uri("http://www.nfc.com")}, "D1 01 08 55 01 6E 66 63 2E 63 6F 6D"},
    {"URI without a code", {NdefRecord::uri("geo:52.5,13.4")}, "D1 01 0E 55 00 67 65 6F 3A 35 32 2E 35 2C 31 33 2E 34"},
    {"text", {NdefRecord::text("Hello, world!", "en")},
     "D1 01 10 54 02 65 6E 48 65 6C 6C 6F 2C 20 77 6F 72 6C 64 21"},
    {"no records: the empty message", {}, "D0 00 00"},
    {"two records: MB on the first, ME on the last",
     {NdefRecord::uri("tel:+49"), NdefRecord::external("Example.com:T", {0x01})},
     "91 01 04 55 05 2B 34 39 54 0D 01 65 78 61 6D 70 6C 65 2E 63 6F 6D 3A 74 01"},
    {"an ID length only with an ID",
     {NdefRecord{NdefRecord::Tnf::mime, ascii("a/b"), {0x07}, {0xAA}}},
     "DA 03 01 01 61 2F 62 07 AA"},
    {"absolute URI", {NdefRecord::absolute_uri("http://a.b/")}, "D3 0B 00 68 74 74 70 3A 2F 2F 61 2E 62 2F"},
    {"smart poster with a title", {NdefRecord::smart_poster("https://x.y", "X")},
     "D1 02 10 53 70 91 01 04 55 04 78 2E 79 51 01 04 54 02 65 6E 58"},
};

TEST(CppNdef, RecordsEncodeAsStoredAndDecodeBack) {
  for (const EncodingCase& c : kEncodings) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zem::ndef_encode(c.records), hex(c.message));
    EXPECT_EQ(zem::ndef_decode(hex(c.message)), c.records);
  }
  // A payload past 255 bytes takes the four-byte length.
  const Records long_record = {NdefRecord{NdefRecord::Tnf::unknown, {}, {}, Bytes(300, 0x5A)}};
  const Bytes message = zem::ndef_encode(long_record);
  ASSERT_EQ(message.size(), 6u + 300u);
  EXPECT_EQ(Bytes(message.begin(), message.begin() + 6), hex("C5 00 00 00 01 2C"));
  EXPECT_EQ(zem::ndef_decode(message), long_record);
}

TEST(CppNdef, UrisAndTextsReadBack) {
  EXPECT_EQ(zem::ndef_decode(hex("D1 01 08 55 01 6E 66 63 2E 63 6F 6D"))[0].as_uri(), "http://www.nfc.com");
  EXPECT_EQ(NdefRecord::absolute_uri("urn:x").as_uri(), "urn:x");
  EXPECT_EQ(NdefRecord::text("x").as_uri(), std::nullopt);
  // A UTF-16 text with a little-endian byte order mark, and a chunked one (the
  // library joins its chunks).
  const Records utf16 = zem::ndef_decode(hex("D1 01 09 54 82 65 6E FF FE 48 00 69 00"));
  ASSERT_EQ(utf16.size(), 1u);
  const std::optional<zem::NdefText> t = utf16[0].as_text();
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->text, "Hi");
  EXPECT_EQ(t->lang, "en");
  EXPECT_TRUE(t->utf16);
  const Records chunked = zem::ndef_decode(hex("B1 01 02 54 02 65 36 00 01 6E 56 00 02 48 69"));
  ASSERT_EQ(chunked.size(), 1u);
  EXPECT_EQ(chunked[0].as_text()->text, "Hi");
  EXPECT_EQ(chunked[0].as_text()->lang, "en");
  EXPECT_EQ(NdefRecord::text("Grüße", "de").as_text()->text, "Grüße");
  // A status byte that claims more language than there is, and a lone surrogate.
  EXPECT_EQ((NdefRecord{NdefRecord::Tnf::well_known, {'T'}, {}, {0x05, 'e'}}.as_text()), std::nullopt);
  EXPECT_EQ((NdefRecord{NdefRecord::Tnf::well_known, {'T'}, {}, {0x80, 0xDC, 0x00}}.as_text()), std::nullopt);
}

TEST(CppNdef, MalformedBytesSayWhereInBothStyles) {
  struct Case {
    const char* message;
    std::size_t offset;
  };
  for (const Case& c : {Case{"D1 01 05 55", 0}, Case{"91 01 01 55 00", 5}, Case{"D1 01 01 55 00 00", 5}}) {
    SCOPED_TRACE(c.message);
    std::error_code ec;
    std::size_t offset = 99;
    EXPECT_TRUE(zem::ndef_decode(hex(c.message), ec, &offset).empty());
    EXPECT_TRUE(ec == zem::errc::ndef_malformed) << ec.value();
    EXPECT_STREQ(zem::export_of(ec), "zem_ndef_record");
    EXPECT_EQ(offset, c.offset);
    try {
      zem::ndef_decode(hex(c.message));
      ADD_FAILURE() << "ndef_decode did not throw";
    } catch (const zem::error& e) {
      EXPECT_EQ(std::string(e.what()), "zem_ndef_record: at byte " + std::to_string(c.offset) +
                                           ": the bytes are no well-formed NDEF message");
    }
  }
  // A type of more than 255 bytes has no place in a record.
  std::error_code ec;
  EXPECT_TRUE(zem::ndef_encode({NdefRecord{NdefRecord::Tnf::mime, Bytes(256, 'a'), {}, {}}}, ec).empty());
  EXPECT_TRUE(ec == zem::errc::not_supported);
  EXPECT_THROW(zem::ndef_encode({NdefRecord{NdefRecord::Tnf::mime, {}, Bytes(256, 1), {}}}), zem::error);
}

TEST(CppNdef, TheType2TransponderInTheFieldReadsAndWrites) {
  VirtualReader sim({"--demo", "iso14443a"});  // an NTAG213 with a URI
  zem::Reader reader(sim.path(), zem::band::hf);
  zem::NdefTag tag = reader.ndef();
  EXPECT_EQ(tag.read(), Records({NdefRecord::uri("https://example.com/zemdrv")}));
  EXPECT_EQ(tag.found().type, zem::NdefTarget::type2);
  EXPECT_EQ(tag.found().uid, kNtagUid);
  // By its UID (a UID of seven bytes is a Type 2 one), and another UID refused.
  EXPECT_EQ(reader.ndef({0, kNtagUid}).read(), Records({NdefRecord::uri("https://example.com/zemdrv")}));
  std::error_code ec;
  Bytes other = kNtagUid;
  other[6] ^= 0x01;
  reader.ndef({zem::NdefTarget::type2, other}).read(ec);
  EXPECT_TRUE(ec == zem::errc::wrong_transponder) << ec.value();
  EXPECT_STREQ(zem::export_of(ec), "zem_ndef_read");

  tag.write({NdefRecord::uri("https://example.com/cpp"), NdefRecord::text("hi")});
  EXPECT_EQ(tag.read_bytes(), hex("91 01 10 55 04 65 78 61 6D 70 6C 65 2E 63 6F 6D 2F 63 70 70 "
                                  "51 01 05 54 02 65 6E 68 69"));
  EXPECT_EQ(reader.ndef().read(), Records({NdefRecord::uri("https://example.com/cpp"), NdefRecord::text("hi")}));

  // The NTAG213's container: 144 bytes of data area (18 * 8), four-byte pages.
  const zem::NdefInfo info = tag.info();
  EXPECT_EQ(info.data_size, 144u);
  EXPECT_EQ(info.block_size, 4u);
  EXPECT_TRUE(info.has_message);
  EXPECT_EQ(info.message_length, 29u);
  EXPECT_FALSE(info.read_only);

  tag.format();
  EXPECT_EQ(tag.read(), Records());
  EXPECT_EQ(tag.read_bytes(), Bytes());
}

TEST(CppNdef, Iso15693TranspondersByUidAndInTheField) {
  VirtualReader sim({"--demo", "iso15693"});  // two ISO 15693 transponders
  zem::Reader reader(sim.path());
  zem::NdefTag second = reader.ndef({zem::NdefTarget::type5, kIso15693SecondUid});
  second.format();
  second.write({NdefRecord::uri("tel:+4930123")});
  EXPECT_EQ(second.read(), Records({NdefRecord::uri("tel:+4930123")}));
  // A UID alone means ISO 15693.
  EXPECT_EQ(reader.ndef({0, kIso15693SecondUid}).read(), Records({NdefRecord::uri("tel:+4930123")}));

  // In the field: the first one answers; its container E1 40 0D 01 holds an empty message.
  zem::NdefTag first = reader.ndef();
  EXPECT_EQ(first.read(), Records());
  EXPECT_EQ(first.found().type, zem::NdefTarget::type5);
  EXPECT_EQ(first.found().uid, kIso15693Uid);
  const zem::NdefInfo info = first.info();
  EXPECT_EQ(info.version, 0x40u);
  EXPECT_EQ(info.data_size, 104u);  // 0x0D * 8
  EXPECT_TRUE(info.multiple_block_read);
  EXPECT_EQ(info.container_size, 4u);
  EXPECT_EQ(reader.ndef({zem::NdefTarget::type5, {}}).read_bytes(), Bytes());  // the TLV 03 00

  // A UID of another length is refused before anything is sent.
  std::error_code ec;
  reader.ndef({zem::NdefTarget::type5, {0x01, 0x02}}).read(ec);
  EXPECT_TRUE(ec == zem::errc::not_supported);
  // No Type 2 transponder in this field.
  reader.ndef({zem::NdefTarget::type2, kNtagUid}).read(ec);
  EXPECT_TRUE(ec == zem::errc::no_transponder) << ec.value();
}

TEST(CppNdef, AnEmptyFieldIsNoTransponderInBothStyles) {
  VirtualReader sim;
  zem::Reader reader(sim.path());
  zem::NdefTag tag = reader.ndef();
  std::error_code ec;
  EXPECT_TRUE(tag.read(ec).empty());
  EXPECT_TRUE(ec == zem::errc::no_transponder) << ec.value() << " " << ec.category().name();
  EXPECT_STREQ(zem::export_of(ec), "zem_ndef_read");
  EXPECT_FALSE(zem::is_link_failure(ec));
  EXPECT_EQ(tag.found().type, 0u);
  tag.write({NdefRecord::uri("https://example.com")}, ec);
  EXPECT_TRUE(ec == zem::errc::no_transponder) << ec.value();
  EXPECT_STREQ(zem::export_of(ec), "zem_ndef_write");
  tag.format(false, ec);
  EXPECT_TRUE(ec == zem::errc::no_transponder) << ec.value();
  try {
    tag.read();
    ADD_FAILURE() << "read() did not throw";
  } catch (const zem::error& e) {
    EXPECT_STREQ(e.export_name(), "zem_ndef_read");
    EXPECT_EQ(std::string(e.what()), "zem_ndef_read: no transponder answered");
  }
  // Named transponders that are not there.
  for (const zem::NdefTarget& target : {zem::NdefTarget{zem::NdefTarget::type2, {}},
                                        zem::NdefTarget{zem::NdefTarget::type5, kIso15693Uid}}) {
    SCOPED_TRACE(target.type);
    reader.ndef(target).read(ec);
    EXPECT_TRUE(ec == zem::errc::no_transponder) << ec.value();
    EXPECT_THROW(reader.ndef(target).info(), zem::error);
  }
}

TEST(CppNdef, ADeadReaderIsALinkFailureInBothStyles) {
  // The reader answers the band's setting and the probe for a Type 2 transponder, then
  // hangs up.
  VirtualReader sim({"--demo", "iso14443a", "--hang-up-after", "2"});
  zem::Reader reader(sim.path());
  zem::NdefTag tag = reader.ndef();
  std::error_code ec;
  tag.read_bytes(ec);
  EXPECT_TRUE(zem::is_link_failure(ec)) << ec.value();
  EXPECT_STREQ(zem::export_of(ec), "zem_ndef_read");
  EXPECT_FALSE(ec == zem::errc::no_transponder);
  try {
    tag.write({NdefRecord::text("x")});
    ADD_FAILURE() << "write() did not throw";
  } catch (const zem::error& e) {
    // The port is gone: the probe itself fails.
    EXPECT_TRUE(zem::is_link_failure(e.code())) << e.what();
    EXPECT_STREQ(e.export_name(), "mifare_ul_c_read_uid");
  }
}

TEST(CppNdef, RefusedWritesLeaveTheMessageInBothStyles) {
  VirtualReader sim({"--demo", "iso14443a"});
  zem::Reader reader(sim.path());
  zem::NdefTag tag = reader.ndef();
  const Records before = {NdefRecord::uri("https://example.com/zemdrv")};
  // Too large for the NTAG213's 144 bytes: 142 is the room (the TLV's two header bytes
  // take the rest; a message that fills the area needs no terminator).
  const Records large = {NdefRecord{NdefRecord::Tnf::unknown, {}, {}, Bytes(200, 'x')}};
  std::error_code ec;
  tag.write(large, ec);
  EXPECT_TRUE(ec == zem::errc::ndef_too_large) << ec.value();
  EXPECT_STREQ(zem::export_of(ec), "zem_ndef_write");
  EXPECT_EQ(tag.room(), 142u);
  try {
    tag.write(large);
    ADD_FAILURE() << "write() did not throw";
  } catch (const zem::error& e) {
    EXPECT_EQ(std::string(e.what()), "zem_ndef_write: 203 bytes, room for 142: the NDEF message does not fit the room");
  }
  // Past what a TLV's length can say, refused before anything is sent.
  const Records largest = {NdefRecord{NdefRecord::Tnf::unknown, {}, {}, Bytes(0xFFFE, 'x')}};
  try {
    tag.write(largest);
    ADD_FAILURE() << "write() did not throw";
  } catch (const zem::error& e) {
    EXPECT_EQ(std::string(e.what()), "zem_ndef_write: 65540 bytes, a message has at most 65534: the NDEF message does not fit the room");
  }
  EXPECT_EQ(tag.room(), 0u);
  // Bytes that are no message are refused before anything is written.
  tag.write_bytes(hex("D1 01 05 55"), ec);
  EXPECT_TRUE(ec == zem::errc::ndef_malformed);
  EXPECT_STREQ(zem::export_of(ec), "zem_ndef_record");
  EXPECT_EQ(tag.read(), before);

  // Read-only for good: every later write is refused.
  tag.lock_for_good();
  EXPECT_TRUE(tag.info().read_only);
  tag.write({NdefRecord::text("x")}, ec);
  EXPECT_TRUE(ec == zem::errc::ndef_read_only) << ec.value();
  EXPECT_THROW(tag.format(), zem::error);
  EXPECT_EQ(tag.read(), before);
}

TEST(CppNdef, AClosedReaderRunsNothing) {
  zem::Reader reader;
  std::error_code ec;
  reader.ndef().read(ec);
  EXPECT_TRUE(ec == zem::errc::no_port) << ec.value();
  reader.ndef().write_bytes(hex("D0 00 00"), ec);
  EXPECT_TRUE(ec == zem::errc::no_port) << ec.value();
}

}  // namespace
