// SPDX-License-Identifier: Apache-2.0
// my-d extensions against the scripted device: the custom-mode flag, the page
// commands built as ISO 15693 custom requests for the pass-through, byte write and the
// two authentication steps; byte-exact under protocol types 3, 4098 and 4100. Frames
// are written out literally (CRC-16/MCRF4XX bytes worked out by hand).
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/driver.hpp"
#include "core/settings.hpp"
#include "platform/scripted.hpp"
#include "sim/iso15693.hpp"
#include "sim/reader.hpp"
#include "tests/iso15693_fixture.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using testing_reader::Call;
using testing_reader::WireExpectation;
using platform::to_hex;

// Checks the my-d exports in two ways. Small wrappers give the calls fixed arguments and one
// common signature, and a table pairs a wrapper with a protocol type, the device's reply, the
// result and the exact request, which WireTable runs on the scripted device. Further tests there
// cover the custom-mode flag, which has to be set before the transponder is identified, and calls
// without a handle. The MydSimTest cases call the same exports against simulated transponders and
// look into the transponder's memory, so a wrong request layout shows as wrong page contents.
const uint8_t kUid[8] = {0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0x05, 0xE0};
// Ten different bytes, one full page, so a dropped, repeated or shifted byte shows in the frame.
const uint8_t kData[10] = {0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA};

// "page string | extra" after a page read; the extra starts as E1 E2 E3 E4 (or EE when
// it is only an output).
uint32_t page_call(int32_t h, std::string* out, const uint8_t* uid, uint8_t flags, uint8_t page,
                   bool extra_in, int kind) {
  // The EE bytes must not turn up in a request: the expected write-and-reread frames end with DA
  // and the CRC. After a plain read they are still EE, because that call gets a null pointer.
  uint8_t extra[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  if (extra_in) {
    for (int i = 0; i < 4; ++i) extra[i] = uint8_t(0xE1 + i);
  }
  // Holds a count byte and at most 17 page bytes. A reply has one flag byte before the page and
  // two bytes after it, so 20 reply bytes give 17 and just fit, while the 21-byte reply must be
  // refused with 79 or it would run past this array.
  uint8_t page_data[18] = {};
  uint32_t r = 0;
  switch (kind) {
    case 0:
      // Null drops the four extra bytes from the request. With UID and extra the length byte is 14
      // hex: 8 for the plain read, 8 for the UID and 4 for the extra.
      r = iso15693_myd_read_page(h, uid, flags, 0, 0, page, extra_in ? extra : nullptr, page_data);
      break;
    case 1:
      r = iso15693_myd_write_and_reread_page(h, uid, flags, 0, 0, page, extra, kData, page_data);
      break;
    default:
      r = iso15693_myd_restricted_write_and_reread_page(h, uid, flags, 0, 0, page, extra, kData,
                                                        page_data);
      break;
  }
  // The first byte of page_data counts the bytes after it, so 0A makes this print 11 bytes. On
  // failure the text is left untouched, and the failing rows of the table expect it empty.
  if (r == 0) *out = to_hex(page_data, page_data[0] + 1u) + " | " + to_hex(extra, 4);
  return r;
}
uint32_t read_page(int32_t h, std::string* out) { return page_call(h, out, nullptr, 0x02, 5, false, 0); }
// Flag 0x20 marks an addressed request in ISO 15693, so 0x22 goes with kUid and 0x02 with a null
// UID. The eight UID bytes then stand between 05 and the page command.
uint32_t read_page_uid_extra(int32_t h, std::string* out) {
  return page_call(h, out, kUid, 0x22, 7, true, 0);
}
// The request is that of write_page with B0 in place of 30 as the page command and 0A in place of
// FF after the length byte.
uint32_t write_reread(int32_t h, std::string* out) { return page_call(h, out, nullptr, 0x02, 7, false, 1); }
uint32_t restricted_write_reread(int32_t h, std::string* out) {
  return page_call(h, out, nullptr, 0x02, 7, false, 2);
}
uint32_t write_page(int32_t h, std::string*) {
  return iso15693_myd_write_page(h, nullptr, 0x02, 0, 0, 7, nullptr, kData);
}
// With extra bytes the request carries D1 to D8 and then E1 to E4; D9 and DA are not sent. The
// type 3 length byte 1C is 28: 5 bytes up to the 05, 8 of UID, 3 for command and page, 8 of data
// and 4 extra.
uint32_t write_page_extra(int32_t h, std::string*) {
  const uint8_t extra[4] = {0xE1, 0xE2, 0xE3, 0xE4};
  return iso15693_myd_write_page(h, kUid, 0x22, 0, 0, 7, extra, kData);
}
// The restricted form has 00 as its page command and 00 right after the length byte, where the
// plain write has 30 and FF. The data is sent in full either way.
uint32_t restricted_write(int32_t h, std::string*) {
  return iso15693_myd_restricted_write_page(h, nullptr, 0x02, 0, 0, 7, 0, kData);
}
uint32_t restricted_write_uid(int32_t h, std::string*) {
  return iso15693_myd_restricted_write_page(h, kUid, 0x22, 0, 0, 7, 0, kData);
}
uint32_t write_byte(int32_t h, std::string*) { return iso15693_myd_write_byte(h, 5, 9, 0x66); }
// The 16 answer bytes are split in order, the first eight into r1 and the rest into r2, so the bar
// in the text marks the split.
uint32_t auth_answers(uint32_t r, const uint8_t* r1, const uint8_t* r2, std::string* out) {
  if (r == 0) *out = to_hex(r1, 8) + " | " + to_hex(r2, 8);
  return r;
}
// The values 1, 2 and 3 go out as 01 02 00 03, with a zero byte before the last. A UID goes right
// after the leading 05 and raises the length from 05 to 0D.
uint32_t auth_a_with(int32_t h, std::string* out, const uint8_t* uid) {
  uint8_t r1[8] = {}, r2[8] = {};
  return auth_answers(iso15693_myd_authenticate_a(h, uid, 0, 0, 1, 2, 3, r1, r2), r1, r2, out);
}
uint32_t auth_a(int32_t h, std::string* out) { return auth_a_with(h, out, nullptr); }
uint32_t auth_a_uid(int32_t h, std::string* out) { return auth_a_with(h, out, kUid); }
// The three arrays start with the digits 5, 6 and 7 so that a swap shows in the frame. They follow
// 09, 05 and the optional UID in argument order: 2 + 4 + 8 + 4 is 18, the length byte 12, and the
// UID makes it 1A.
uint32_t auth_b_with(int32_t h, std::string* out, const uint8_t* uid) {
  const uint8_t x[4] = {0x51, 0x52, 0x53, 0x54};
  const uint8_t y[8] = {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68};
  const uint8_t z[4] = {0x71, 0x72, 0x73, 0x74};
  uint8_t r1[8] = {}, r2[8] = {};
  return auth_answers(iso15693_myd_authenticate_b(h, uid, 0x09, 0, 0, x, y, z, r1, r2), r1, r2,
                      out);
}
uint32_t auth_b(int32_t h, std::string* out) { return auth_b_with(h, out, nullptr); }
uint32_t auth_b_uid(int32_t h, std::string* out) { return auth_b_with(h, out, kUid); }

struct MydCase {
  const char* name;
  int32_t protocol;
  Call call;
  // The members are, in order, the device's replies, the result of the call, the requests it has
  // to send and the text it leaves behind.
  WireExpectation expect;
};

// The length byte counts differently in each protocol. For read_page, type 3 sends 08, the data
// bytes alone. Type 4098 sends 0B, which adds the command and the two CRC bytes: 8 + 1 + 2. Type
// 4100 puts that complete 4098 frame, its CRC 31 1D included, behind a header of its own and adds
// a second CRC; its 12 is the 18 bytes that follow the length. Changing one data byte of a 4100
// row therefore means working out both CRCs again, the inner one first.
const MydCase kMydCases[] = {
    {"read page without UID (3)", 3, read_page, {{"01 00 0D 00 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA C1 C2 43 1E"}, 0, {"01 7E 08 FF 00 02 A0 05 10 05 00 D6 F1"}, "0A D1 D2 D3 D4 D5 D6 D7 D8 D9 DA | EE EE EE EE"}},
    {"write byte (3)", 3, write_byte, {{"01 00 00 EF 63"}, 0, {"01 63 03 05 09 66 7C 7D"}, ""}},
    {"authenticate a (3)", 3, auth_a, {{"01 00 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 25 A1"}, 0, {"01 E8 05 05 01 02 00 03 0C A8"}, "00 01 02 03 04 05 06 07 | 08 09 0A 0B 0C 0D 0E 0F"}},
    {"write page with extra (3)", 3, write_page_extra, {{"01 00 03 00 C1 C2 FA 1F"}, 0, {"01 7E 1C FF 00 22 A0 05 11 22 33 44 00 00 05 E0 30 07 00 D1 D2 D3 D4 D5 D6 D7 D8 E1 E2 E3 E4 57 0B"}, ""}},
    {"read page without UID (4098)", 4098, read_page, {{"11 7E 00 00 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA C1 C2 40 EB"}, 0, {"0B 7E FF 00 02 A0 05 10 05 00 31 1D"}, "0A D1 D2 D3 D4 D5 D6 D7 D8 D9 DA | EE EE EE EE"}},
    {"write byte (4098)", 4098, write_byte, {{"04 63 00 15 6F"}, 0, {"06 63 05 09 66 5F AC"}, ""}},
    {"authenticate a (4098)", 4098, auth_a, {{"14 E8 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 4F C2"}, 0, {"08 E8 05 01 02 00 03 B3 E4"}, "00 01 02 03 04 05 06 07 | 08 09 0A 0B 0C 0D 0E 0F"}},
    {"write page with extra (4098)", 4098, write_page_extra, {{"07 7E 00 00 C1 C2 56 86"}, 0, {"1F 7E FF 00 22 A0 05 11 22 33 44 00 00 05 E0 30 07 00 D1 D2 D3 D4 D5 D6 D7 D8 E1 E2 E3 E4 88 98"}, ""}},
    {"read page without UID (4100)", 4100, read_page, {{"02 07 00 15 00 11 7E 00 00 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA C1 C2 40 EB EC 95"}, 0, {"02 07 00 12 70 D0 FF 01 0B 7E FF 00 02 A0 05 10 05 00 31 1D 05 CB"}, "0A D1 D2 D3 D4 D5 D6 D7 D8 D9 DA | EE EE EE EE"}},
    {"write byte (4100)", 4100, write_byte, {{"02 07 00 08 00 04 63 00 15 6F 26 12"}, 0, {"02 07 00 0D 70 D0 FF 01 06 63 05 09 66 5F AC 0E 0B"}, ""}},
    {"authenticate a (4100)", 4100, auth_a, {{"02 07 00 18 00 14 E8 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 4F C2 7D B7"}, 0, {"02 07 00 0F 70 D0 FF 01 08 E8 05 01 02 00 03 B3 E4 64 50"}, "00 01 02 03 04 05 06 07 | 08 09 0A 0B 0C 0D 0E 0F"}},
    {"write page with extra (4100)", 4100, write_page_extra, {{"02 07 00 0B 00 07 7E 00 00 C1 C2 56 86 AC 51"}, 0, {"02 07 00 26 70 D0 FF 01 1F 7E FF 00 22 A0 05 11 22 33 44 00 00 05 E0 30 07 00 D1 D2 D3 D4 D5 D6 D7 D8 E1 E2 E3 E4 88 98 1E 28"}, ""}},
    {"read page with UID and extra", 3, read_page_uid_extra, {{"01 00 0D 00 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA C1 C2 43 1E"}, 0, {"01 7E 14 FF 00 22 A0 05 11 22 33 44 00 00 05 E0 10 07 00 E1 E2 E3 E4 5B 0C"}, "0A D1 D2 D3 D4 D5 D6 D7 D8 D9 DA | D7 D8 D9 DA"}},
    {"read page error answer", 3, read_page, {{"01 00 04 01 0F C1 C2 5A A1"}, 15, {"01 7E 08 FF 00 02 A0 05 10 05 00 D6 F1"}, ""}},
    {"read page of 21 bytes", 3, read_page, {{"01 00 15 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 47 72"}, 79, {"01 7E 08 FF 00 02 A0 05 10 05 00 D6 F1"}, ""}},
    {"read page of 20 bytes", 3, read_page, {{"01 00 14 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 1E FF"}, 0, {"01 7E 08 FF 00 02 A0 05 10 05 00 D6 F1"}, "11 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 | EE EE EE EE"}},
    {"read page of 1 bytes", 3, read_page, {{"01 00 01 00 42 06"}, 79, {"01 7E 08 FF 00 02 A0 05 10 05 00 D6 F1"}, ""}},
    {"read page of 2 bytes", 3, read_page, {{"01 00 02 00 00 74 8E"}, 79, {"01 7E 08 FF 00 02 A0 05 10 05 00 D6 F1"}, ""}},
    {"read page of 3 bytes", 3, read_page, {{"01 00 03 00 00 00 96 29"}, 79, {"01 7E 08 FF 00 02 A0 05 10 05 00 D6 F1"}, ""}},
    {"read page of 6 bytes leaves the extra", 3, read_page_uid_extra, {{"01 00 06 00 A1 A2 A3 C1 C2 3C F7"}, 0, {"01 7E 14 FF 00 22 A0 05 11 22 33 44 00 00 05 E0 10 07 00 E1 E2 E3 E4 5B 0C"}, "03 A1 A2 A3 | E1 E2 E3 E4"}},
    {"read page, reader status B0", 3, read_page, {{"01 B0 00 81 59"}, 36, {"01 7E 08 FF 00 02 A0 05 10 05 00 D6 F1"}, ""}},
    {"read page, reader status B1", 3, read_page, {{"01 B1 00 59 40"}, 48, {"01 7E 08 FF 00 02 A0 05 10 05 00 D6 F1"}, ""}},
    {"write page", 3, write_page, {{"01 00 03 00 C1 C2 FA 1F"}, 0, {"01 7E 12 FF 00 02 A0 05 30 07 00 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA C2 DC"}, ""}},
    {"write page error answer", 3, write_page, {{"01 00 04 01 12 C1 C2 B0 DB"}, 18, {"01 7E 12 FF 00 02 A0 05 30 07 00 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA C2 DC"}, ""}},
    {"write page error flag without a code", 3, write_page, {{"01 00 01 01 CB 17"}, 79, {"01 7E 12 FF 00 02 A0 05 30 07 00 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA C2 DC"}, ""}},
    {"restricted write page", 3, restricted_write, {{"01 00 03 00 C1 C2 FA 1F"}, 0, {"01 7E 12 00 00 02 A0 05 00 07 00 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA EA 6B"}, ""}},
    {"restricted write page with UID", 3, restricted_write_uid, {{"01 00 03 00 C1 C2 FA 1F"}, 0, {"01 7E 1A 00 00 22 A0 05 11 22 33 44 00 00 05 E0 00 07 00 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA 72 57"}, ""}},
    {"write and reread", 3, write_reread, {{"01 00 0D 00 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA C1 C2 43 1E"}, 0, {"01 7E 12 0A 00 02 A0 05 B0 07 00 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA A8 44"}, "0A D1 D2 D3 D4 D5 D6 D7 D8 D9 DA | D7 D8 D9 DA"}},
    {"restricted write and reread", 3, restricted_write_reread, {{"01 00 0D 00 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA C1 C2 43 1E"}, 0, {"01 7E 12 0A 00 02 A0 05 80 07 00 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA D8 AB"}, "0A D1 D2 D3 D4 D5 D6 D7 D8 D9 DA | D7 D8 D9 DA"}},
    {"write and reread error answer", 3, write_reread, {{"01 00 04 01 0F C1 C2 5A A1"}, 15, {"01 7E 12 0A 00 02 A0 05 B0 07 00 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA A8 44"}, ""}},
    {"authenticate a with UID", 3, auth_a_uid, {{"01 00 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 25 A1"}, 0, {"01 E8 0D 05 11 22 33 44 00 00 05 E0 01 02 00 03 D7 B9"}, "00 01 02 03 04 05 06 07 | 08 09 0A 0B 0C 0D 0E 0F"}},
    {"authenticate a without data", 3, auth_a, {{"01 00 00 EF 63"}, 63, {"01 E8 05 05 01 02 00 03 0C A8"}, ""}},
    {"authenticate a with 15 bytes", 3, auth_a, {{"01 00 0F 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E E4 4C"}, 63, {"01 E8 05 05 01 02 00 03 0C A8"}, ""}},
    {"authenticate a status", 3, auth_a, {{"01 21 00 04 59"}, 33, {"01 E8 05 05 01 02 00 03 0C A8"}, ""}},
    {"authenticate b with UID", 3, auth_b_uid, {{"01 00 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 25 A1"}, 0, {"01 E8 1A 09 05 11 22 33 44 00 00 05 E0 51 52 53 54 61 62 63 64 65 66 67 68 71 72 73 74 29 37"}, "00 01 02 03 04 05 06 07 | 08 09 0A 0B 0C 0D 0E 0F"}},
    {"authenticate b without UID", 3, auth_b, {{"01 00 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 25 A1"}, 0, {"01 E8 12 09 05 51 52 53 54 61 62 63 64 65 66 67 68 71 72 73 74 07 4C"}, "00 01 02 03 04 05 06 07 | 08 09 0A 0B 0C 0D 0E 0F"}},
    {"write byte status", 3, write_byte, {{"01 13 00 16 DC"}, 19, {"01 63 03 05 09 66 7C 7D"}, ""}},
};

using MydTest = testing_reader::ExportScriptedTest;

// Failures come from several levels. Under reader status 00, error flag 01 gives the transponder's
// code, 0F as 15 or 12 as 18, and 79 if no code follows. Page commands convert the reader status,
// B0 to 36 and B1 to 48, while authentication and byte write return it unchanged, 21 as 33 and 13
// as 19. Page answers of one to three bytes give 79, and authentication answers of 0 or 15 bytes
// give 63.
TEST_F(MydTest, WireTable) {
  for (const MydCase& c : kMydCases) {
    SCOPED_TRACE(c.name);
    run(c.protocol, c.call, c.expect);
  }
}

TEST_F(MydTest, CustomModeFlag) {
  EXPECT_EQ(iso15693_get_myd_custom_mode(), 0u);
  // The setter returns a result code, not the flag. The 7 reads back as 1, so the getter tells on
  // from off and not the number that was set.
  EXPECT_EQ(iso15693_set_myd_custom_mode(7), 0u);
  EXPECT_EQ(iso15693_get_myd_custom_mode(), 1u);
  EXPECT_EQ(iso15693_set_myd_custom_mode(0), 0u);
  EXPECT_EQ(iso15693_get_myd_custom_mode(), 0u);
}

TEST_F(MydTest, CustomModeActsAtTheNextIdentification) {
  // Identified outside custom mode: type 245 with 4-byte blocks; the flag alone does
  // not change a transponder already typed.
  device.script({platform::reply("01 00 08 11 22 33 44 00 00 05 E0 A6 EA"),
                 platform::reply("01 00 00 EF 63")});
  uint8_t uid[9] = {};
  ASSERT_EQ(iso15693_read_uid(handle, uid), 0u);
  // Set after the identification on purpose: the type stays 245 and the next write still uses the
  // four-byte layout.
  iso15693_set_myd_custom_mode(1);
  EXPECT_EQ(drv_get_transponder_type(default_driver()), 245);
  // Drops the frames of the identification, so that the first recorded write below is the block
  // write.
  device.clear_records();
  device.script({platform::reply("01 00 00 EF 63")});
  const uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(iso15693_write_block(handle, 0, block), 0u);
  // Length 05 is the block number and four data bytes; 5 to 8 of the array are not sent.
  EXPECT_EQ(to_hex(device.writes()[0].bytes), "01 61 05 00 01 02 03 04 AB 17");
  // Identified again in custom mode: type 5, block 0 is page 3 and 8 bytes are written.
  device.clear_records();
  // One reply for each of the three requests checked below: the UID request, the 21 request and
  // the block write.
  device.script({platform::reply("01 00 08 11 22 33 44 00 00 05 E0 A6 EA"),
                 platform::reply("01 00 00 EF 63"), platform::reply("01 00 00 EF 63")});
  ASSERT_EQ(iso15693_read_uid(handle, uid), 0u);
  EXPECT_EQ(drv_get_transponder_type(default_driver()), 5);
  EXPECT_EQ(iso15693_write_block(handle, 0, block), 0u);
  ASSERT_EQ(device.writes().size(), 3u);
  EXPECT_EQ(to_hex(device.writes()[1].bytes), "01 21 01 A0 AF FA");
  // Length 09 is the page number and all eight data bytes.
  EXPECT_EQ(to_hex(device.writes()[2].bytes), "01 61 09 03 01 02 03 04 05 06 07 08 C4 1D");
}

TEST_F(MydTest, NoHandle) {
  uint8_t page[18] = {}, r1[8] = {}, r2[8] = {};
  const uint8_t four[4] = {}, eight[8] = {};
  EXPECT_EQ(iso15693_myd_read_page(-1, nullptr, 2, 0, 0, 1, nullptr, page), 63u);
  EXPECT_EQ(iso15693_myd_write_page(-1, nullptr, 2, 0, 0, 1, nullptr, kData), 63u);
  EXPECT_EQ(iso15693_myd_restricted_write_page(-1, nullptr, 2, 0, 0, 1, 0, kData), 63u);
  EXPECT_EQ(iso15693_myd_write_and_reread_page(-1, nullptr, 2, 0, 0, 1, nullptr, kData, page), 63u);
  EXPECT_EQ(iso15693_myd_restricted_write_and_reread_page(-1, nullptr, 2, 0, 0, 1, nullptr, kData,
                                                          page),
            63u);
  EXPECT_EQ(iso15693_myd_write_byte(-1, 1, 2, 3), 63u);
  EXPECT_EQ(iso15693_myd_authenticate_a(-1, nullptr, 0, 0, 1, 2, 3, r1, r2), 63u);
  EXPECT_EQ(iso15693_myd_authenticate_b(-1, nullptr, 1, 0, 0, four, eight, four, r1, r2), 63u);
  // A short authentication answer gives 63 as well, so the result alone does not prove the check
  // of the handle. That nothing was written shows the calls stopped before sending.
  EXPECT_TRUE(device.writes().empty());
}

// ---------------------------------------------------------------------------
// End to end on the virtual reader's my-d models.

using MydSimTest = iso15693_testing::SimTest;

TEST_F(MydSimTest, PagesUnderEveryFrame) {
  for (int32_t protocol : {2, 3, 4098, 4100}) {
    SCOPED_TRACE(protocol);
    use_protocol(protocol);
    // Each protocol needs new transponders: the expected pages 8 and 9 rest on bytes that are
    // still zero, which an earlier round would have changed.
    reader.field().clear();
    reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_sli, 0x99);
    sim::Iso15693Tag& tag =
        reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::myd_srf55v10p, 0x1234);
    // Points into the transponder's own id, so it is of use only while the transponder is in the
    // field. The call after the removal passes a null UID.
    const uint8_t* uid = tag.id().data();
    ASSERT_EQ(iso15693_myd_write_page(handle, uid, 0x22, 0, 0, 7, nullptr, kData), 0u);
    uint8_t page[18] = {};
    // Goes both ways: these four bytes are sent with the read and then overwritten with the last
    // four bytes of the page.
    uint8_t extra[4] = {0x01, 0x02, 0x03, 0x04};
    ASSERT_EQ(iso15693_myd_read_page(handle, uid, 0x22, 0, 0, 7, extra, page), 0u);
    EXPECT_EQ(to_hex(page, 11), "0A D1 D2 D3 D4 D5 D6 D7 D8 D9 DA");
    EXPECT_EQ(to_hex(extra, 4), "D7 D8 D9 DA");
    // With the extra bytes the write carries 8 data bytes and the 4 extra ones.
    const uint8_t four[4] = {0xF1, 0xF2, 0xF3, 0xF4};
    ASSERT_EQ(iso15693_myd_write_page(handle, uid, 0x22, 0, 0, 8, four, kData), 0u);
    // The two zeros show that the write left bytes 8 and 9 alone and that F1 to F4 were not stored
    // in their place.
    EXPECT_EQ(to_hex(*tag.read_page(8)), "D1 D2 D3 D4 D5 D6 D7 D8 00 00");
    // Restricted writes only set bits.
    const uint8_t low[10] = {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01};
    ASSERT_EQ(iso15693_myd_restricted_write_and_reread_page(handle, uid, 0x22, 0, 0, 7, extra, low,
                                                            page),
              0u);
    // Each old byte is combined with 01 by OR: D2 becomes D3 and D4 becomes D5, while D1 has the
    // bit already and stays.
    EXPECT_EQ(to_hex(page, 11), "0A D1 D3 D3 D5 D5 D7 D7 D9 D9 DB");
    ASSERT_EQ(iso15693_myd_restricted_write_page(handle, uid, 0x22, 0, 0, 9, 0, low), 0u);
    EXPECT_EQ(to_hex(*tag.read_page(9)), "01 01 01 01 01 01 01 01 01 01");
    ASSERT_EQ(iso15693_myd_write_and_reread_page(handle, uid, 0x22, 0, 0, 10, extra, kData, page),
              0u);
    EXPECT_EQ(to_hex(page, 11), "0A D1 D2 D3 D4 D5 D6 D7 D8 D9 DA");
    EXPECT_EQ(to_hex(*tag.read_page(10)), "D1 D2 D3 D4 D5 D6 D7 D8 D9 DA");
    // Unaddressed: the ICODE SLI first in the field ignores my-d commands, and the my-d
    // behind it answers; with the my-d gone nothing answers.
    ASSERT_EQ(iso15693_myd_write_and_reread_page(handle, nullptr, 0x02, 0, 0, 11, nullptr, kData,
                                                 page),
              0u);
    EXPECT_EQ(to_hex(*tag.read_page(11)), "D1 D2 D3 D4 D5 D6 D7 D8 D9 DA");
    ASSERT_TRUE(reader.field().remove(tag));
    ASSERT_EQ(iso15693_myd_write_and_reread_page(handle, nullptr, 0x02, 0, 0, 10, nullptr, kData,
                                                 page),
              36u);
  }
}

TEST_F(MydSimTest, ErrorsOfTheTransponder) {
  sim::Iso15693Tag& tag =
      reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::myd_srf55v02p, 0x1234);
  uint8_t page[18] = {};
  // Page 1 holds the UID and is locked; page 40 does not exist.
  EXPECT_EQ(iso15693_myd_write_page(handle, nullptr, 0x02, 0, 0, 1, nullptr, kData), 0x12u);
  // This is the transponder's own error code, handed on as the result, like the 12 for the locked
  // page above.
  EXPECT_EQ(iso15693_myd_read_page(handle, nullptr, 0x02, 0, 0, 40, nullptr, page), 0x10u);
  // A UID that no transponder has: the reader reports no answer.
  uint8_t nobody[8] = {1, 2, 3, 4, 5, 6, 5, 0xE0};
  EXPECT_EQ(iso15693_myd_read_page(handle, nobody, 0x22, 0, 0, 4, nullptr, page), 36u);
  // Page 0 begins with the UID.
  EXPECT_EQ(to_hex(*tag.read_page(0)).substr(0, 23), to_hex(tag.id()));
}

TEST_F(MydSimTest, CustomModeBlocksAndLock) {
  use_protocol(4098);
  sim::Iso15693Tag& tag =
      reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::myd_srf55v10p, 0x1234);
  // Has to come before the UID is read, because the type, and with it the mapping of blocks to
  // pages, is settled at the identification.
  iso15693_set_myd_custom_mode(1);
  uint8_t uid[9] = {};
  ASSERT_EQ(iso15693_read_uid(handle, uid), 0u);
  ASSERT_EQ(drv_get_transponder_type(default_driver()), 5);
  const uint8_t block[8] = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7};
  ASSERT_EQ(iso15693_write_block(handle, 2, block), 0u);
  // Eight bytes print as 23 characters, blanks included, so the comparison leaves out bytes 8 and
  // 9 of the page. Block 2 lands in page 5 by the same offset of three that takes block 0 to page
  // 3.
  EXPECT_EQ(to_hex(*tag.read_page(5)).substr(0, 23), "C0 C1 C2 C3 C4 C5 C6 C7");
  // Locking block 2 writes 0x66 into byte 9 of page 5; the page then refuses writes.
  ASSERT_EQ(iso15693_lock_block(handle, 2), 0u);
  EXPECT_EQ(tag.read_page(5)->at(9), 0x66);
  EXPECT_NE(iso15693_write_block(handle, 2, block), 0u);
  // Page 6 would be block 3, which was not locked, so the byte write has to work even after the
  // lock of page 5.
  EXPECT_EQ(iso15693_myd_write_byte(handle, 6, 0, 0xAB), 0u);
  EXPECT_EQ(tag.read_page(6)->at(0), 0xAB);
}

TEST_F(MydSimTest, Authentication) {
  for (int32_t protocol : {2, 3, 4098, 4100}) {
    SCOPED_TRACE(protocol);
    use_protocol(protocol);
    reader.field().clear();
    sim::Iso15693Tag& tag =
        reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::myd_srf55v10p, 0x1234);
    uint8_t r1[8] = {}, r2[8] = {};
    ASSERT_EQ(iso15693_myd_authenticate_a(handle, tag.id().data(), 0, 0, 1, 2, 3, r1, r2), 0u);
    // Rebuilds the bytes that go over the wire after the length: 05, the UID, then 1, 2, 0 and 3.
    // The model computes its answer from them, and r1 followed by r2 must equal it.
    sim::Bytes request(1 + tag.id().size());
    request[0] = 0x05;
    std::copy(tag.id().begin(), tag.id().end(), request.begin() + 1);
    request.insert(request.end(), {1, 2, 0, 3});
    const sim::Bytes expected = tag.authenticate(request);
    EXPECT_EQ(to_hex(r1, 8) + " " + to_hex(r2, 8), to_hex(expected));
    const uint8_t x[4] = {}, y[8] = {}, z[4] = {};
    // A null UID is enough here because the my-d is the only transponder in the field.
    EXPECT_EQ(iso15693_myd_authenticate_b(handle, nullptr, 1, 0, 0, x, y, z, r1, r2), 0u);
  }
  reader.field().clear();
  uint8_t r1[8] = {}, r2[8] = {};
  // With an empty field authentication gives 1, not the 36 of the page commands; it goes out as
  // command E8 and not through the 7E pass-through.
  EXPECT_EQ(iso15693_myd_authenticate_a(handle, nullptr, 0, 0, 1, 2, 3, r1, r2), 1u);
}

}  // namespace
}  // namespace zem
