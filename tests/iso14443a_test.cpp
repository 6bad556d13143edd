// SPDX-License-Identifier: Apache-2.0
// ISO 14443A, MIFARE Ultralight and NTAG against the scripted device: each operation
// is a chat of 0x7D frames (request written, answer given), byte for byte, plus the
// reader's own Ultralight commands 0xC8, 0xC9 and 0xCA. Frames are written out
// literally (CRC-16/MCRF4XX worked out by hand from its definition).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/driver.hpp"
#include "core/results.hpp"
#include "core/settings.hpp"
#include "families/hf/iso14443a.hpp"
#include "platform/scripted.hpp"
#include "tests/reader_fixture.hpp"
#include "sim/iso14443a.hpp"
#include "sim/reader.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::hex;
using platform::to_hex;

// One turn of a chat: what the driver must write, and the device's answer ("" =
// silence).
struct Turn {
  const char* request;
  const char* reply;
};

// Frames of the chats (0x7D with its eight parameter bytes, then the ISO frame).
constexpr const char* kReqa = "01 7D 09 02 02 00 00 00 0A 07 00 26 D4 32";
constexpr const char* kAtqa = "01 00 02 44 00 72 AF";
constexpr const char* kAnticoll1 = "01 7D 0A 02 02 00 00 00 0A 00 00 93 20 DD 5C";
constexpr const char* kAnticoll2 = "01 7D 0A 02 02 00 00 00 0A 00 00 95 20 0D 08";
constexpr const char* kAnticoll3 = "01 7D 0A 02 02 00 00 00 0A 00 00 97 20 BD 3B";
constexpr const char* kSak04 = "01 00 01 04 66 40";
constexpr const char* kSak00 = "01 00 01 00 42 06";
constexpr const char* kSak08 = "01 00 01 08 0A 8A";
constexpr const char* kGetVersion = "01 7D 09 02 02 02 02 00 0A 00 00 60 0E A6";
constexpr const char* kUlcAuth = "01 7D 0A 02 02 02 02 00 0A 00 00 1A 00 DF 1A";
constexpr const char* kReadPage16 = "01 7D 0A 02 02 02 02 00 0A 00 00 30 10 1D D4";
constexpr const char* kNoAnswer = "01 B0 00 81 59";
// A double-size UID 04 A1 B2 C3 D4 E5 F6 (level 1: cascade tag 88 04 A1 B2, BCC 9F).
const std::vector<Turn> kSelectDouble = {
    {kReqa, kAtqa},
    {kAnticoll1, "01 00 05 88 04 A1 B2 9F 86 7B"},
    {"01 7D 0F 02 02 02 02 00 0A 00 00 93 70 88 04 A1 B2 9F A1 BC", kSak04},
    {kAnticoll2, "01 00 05 C3 D4 E5 F6 04 7B 6B"},
    {"01 7D 0F 02 02 02 02 00 0A 00 00 95 70 C3 D4 E5 F6 04 91 F4", kSak00},
};

class Iso14443aTest : public testing_reader::ScriptedTest {
 protected:
  void chat(const std::vector<Turn>& turns) {
    turns_ = turns;
    std::vector<platform::Step> steps;
    for (const Turn& t : turns) {
      steps.push_back(*t.reply ? platform::reply(t.reply) : platform::silence());
    }
    device.clear_records();
    device.script(steps);
  }
  static std::vector<Turn> join(std::vector<Turn> a, const std::vector<Turn>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  // Every turn's request was written, in order, and nothing else.
  void expect_chat_done() {
    const auto& writes = device.writes();
    ASSERT_EQ(writes.size(), turns_.size());
    for (size_t i = 0; i < turns_.size(); ++i) {
      EXPECT_EQ(to_hex(writes[i].bytes), turns_[i].request) << "turn " << i;
    }
  }


 private:
  std::vector<Turn> turns_;
};

// A single-size UID 12 34 56 78 of a Classic 1K.
const std::vector<Turn> kSelectSingle = {
    {kReqa, "01 00 02 04 00 14 E9"},
    {kAnticoll1, "01 00 05 12 34 56 78 08 14 92"},
    {"01 7D 0F 02 02 02 02 00 0A 00 00 93 70 12 34 56 78 08 33 55", kSak08},
};
// A triple-size UID 01 .. 0A.
const std::vector<Turn> kSelectTriple = {
    {kReqa, kAtqa},
    {kAnticoll1, "01 00 05 88 01 02 03 88 EA B2"},
    {"01 7D 0F 02 02 02 02 00 0A 00 00 93 70 88 01 02 03 88 CD 75", kSak04},
    {kAnticoll2, "01 00 05 88 04 05 06 8F BF 5A"},
    {"01 7D 0F 02 02 02 02 00 0A 00 00 95 70 88 04 05 06 8F 55 C5", kSak04},
    {kAnticoll3, "01 00 05 07 08 09 0A 0C B2 97"},
    {"01 7D 0F 02 02 02 02 00 0A 00 00 97 70 07 08 09 0A 0C E3 3F", kSak00},
};

TEST_F(Iso14443aTest, UidOfEachSize) {
  struct UidCase {
    const char* name;
    const std::vector<Turn>& chat;
    const char* uid;  // the 11-byte output and one guard byte
    uint8_t sak;
  };
  const UidCase cases[] = {
      {"single", kSelectSingle, "04 12 34 56 78 EE EE EE EE EE EE EE", 0x08},
      {"double", kSelectDouble, "07 04 A1 B2 C3 D4 E5 F6 EE EE EE EE", 0x00},
      {"triple", kSelectTriple, "0A 01 02 03 04 05 06 07 08 09 0A EE", 0x00},
  };
  for (const UidCase& c : cases) {
    SCOPED_TRACE(c.name);
    chat(c.chat);
    uint8_t uid[12];
    std::fill(std::begin(uid), std::end(uid), 0xEE);
    uint8_t sak = 0xEE;
    EXPECT_EQ(hf::iso14443a_read_uid_sak(driver, handle, uid, &sak), 0u);
    expect_chat_done();
    EXPECT_EQ(to_hex(uid, 12), c.uid);
    EXPECT_EQ(sak, c.sak);
  }
  // A Classic 1K is classified from the SAK alone: no further traffic.
  chat(kSelectSingle);
  EXPECT_EQ(hf::iso14443a_detect_type(driver, handle), 196);
  expect_chat_done();
}

TEST_F(Iso14443aTest, UidReadFailures) {
  uint8_t uid[11] = {};
  uint8_t sak = 0;
  // An anticollision answer of 4 bytes: no transponder.
  chat({{kReqa, kAtqa}, {kAnticoll1, "01 00 04 01 02 03 04 05 04"}});
  EXPECT_EQ(hf::iso14443a_read_uid_sak(driver, handle, uid, &sak), 36u);
  expect_chat_done();
  // A failing REQA ends at once with its result.
  chat({{kReqa, kNoAnswer}});
  EXPECT_EQ(hf::iso14443a_read_uid_sak(driver, handle, uid, &sak), 0xB0u);
  expect_chat_done();
  // Silence at level 2.
  chat({kSelectDouble[0], kSelectDouble[1], kSelectDouble[2], {kAnticoll2, ""}});
  EXPECT_EQ(hf::iso14443a_read_uid_sak(driver, handle, uid, &sak), 63u);
  expect_chat_done();
  // No handle: nothing sent; the classification gives the generic code.
  device.clear_records();
  EXPECT_EQ(hf::iso14443a_read_uid_sak(driver, -1, uid, &sak), 63u);
  EXPECT_EQ(hf::iso14443a_detect_type(driver, -1), 247);
  EXPECT_TRUE(device.writes().empty());
}

TEST_F(Iso14443aTest, TypeFromSakBits) {
  struct SakCase {
    uint8_t sak;
    uint8_t type;
  };
  const SakCase cases[] = {{0x08, 196}, {0x18, 197}, {0x09, 198}, {0x10, 199}, {0x11, 200},
                           {0x20, 201}, {0x28, 196}, {0x02, 247}, {0x0A, 247}, {0x38, 197}};
  for (const SakCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.sak));
    EXPECT_EQ(hf::iso14443a_type_from_sak(driver, c.sak, handle), c.type);
  }
  EXPECT_TRUE(device.writes().empty());
}

TEST_F(Iso14443aTest, UltralightFamilyByVersion) {
  struct VersionCase {
    const char* answer;
    uint8_t type;
  };
  const VersionCase cases[] = {
      {"01 00 08 00 04 04 02 01 00 0F 03 CA 1E", 177},  // subtype 02, storage 0F
      {"01 00 08 00 04 04 02 01 00 12 03 23 3B", 192},  // storage 12: not in the table
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.answer);
    chat({{kGetVersion, c.answer}});
    EXPECT_EQ(hf::iso14443a_type_from_sak(driver, 0x00, handle), c.type);
    expect_chat_done();
  }
}

TEST_F(Iso14443aTest, UltralightCAnswersTheAuthenticationRequest) {
  chat(join(join({{kGetVersion, kNoAnswer}}, kSelectDouble),
            {{kUlcAuth, "01 00 09 AF 11 22 33 44 55 66 77 88 85 8E"}}));
  EXPECT_EQ(hf::iso14443a_type_from_sak(driver, 0x00, handle), 193);
  expect_chat_done();
}

TEST_F(Iso14443aTest, UltralightWithoutVersionOrAuthentication) {
  const char* kSixteen = "01 00 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 25 A1";
  // A version answer of 7 bytes counts as none; an authentication answer not
  // starting with AF as none; page 16 readable: 176.
  auto probes = [&](const char* page16) {
    return join(join(join(join({{kGetVersion, "01 00 07 00 04 04 02 01 00 0F 4F 8A"}},
                               kSelectDouble),
                          {{kUlcAuth, "01 00 09 AE 11 22 33 44 55 66 77 88 78 C3"}}),
                     kSelectDouble),
                {{kReadPage16, page16}});
  };
  chat(probes(kSixteen));
  EXPECT_EQ(hf::iso14443a_type_from_sak(driver, 0x00, handle), 176);
  expect_chat_done();
  chat(probes(kNoAnswer));
  EXPECT_EQ(hf::iso14443a_type_from_sak(driver, 0x00, handle), 192);
  expect_chat_done();
  // The transponder does not come back after the failed version request.
  chat({{kGetVersion, kNoAnswer}, {kReqa, ""}});
  EXPECT_EQ(hf::iso14443a_type_from_sak(driver, 0x00, handle), 192);
  expect_chat_done();
}

TEST_F(Iso14443aTest, ReadTransparent) {
  const char* kRead4 = "01 7D 0A 02 02 02 02 00 0A 00 00 30 04 B8 82";
  struct ReadCase {
    const char* name;
    const char* answer;
    uint32_t result;
    const char* out;  // 17 bytes, or "" = untouched
  };
  const ReadCase cases[] = {
      {"16 bytes", "01 00 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 25 A1", 0,
       "10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"},
      {"short answer: zeros", "01 00 04 01 02 03 04 05 04", 0,
       "04 01 02 03 04 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"long answer: cut at 16",
       "01 00 12 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 53", 0,
       "10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"},
      {"no answer", kNoAnswer, 0xB0, ""},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    chat({{kRead4, c.answer}});
    uint8_t out[18];
    std::fill(std::begin(out), std::end(out), 0xEE);
    EXPECT_EQ(hf::iso14443a_read_transparent(driver, handle, 4, out), c.result);
    expect_chat_done();
    if (*c.out) {
      EXPECT_EQ(to_hex(out, 17), c.out);
    } else {
      EXPECT_EQ(out[0], 0xEE);
    }
    EXPECT_EQ(out[17], 0xEE);
  }
}

// The write succeeds on the 4-bit ACK alone: every NAK value, any other answer and a
// missing answer are failures, and a reader status is passed on.
TEST_F(Iso14443aTest, WriteTransparentSucceedsOnTheAckOnly) {
  const char* kWrite = "01 7D 0E 02 02 02 00 00 0A 00 00 A2 05 DE AD BE EF 9E E3";
  const uint8_t data[] = {0xDE, 0xAD, 0xBE, 0xEF};
  struct Case {
    const char* answer;
    uint32_t result;
  };
  const Case cases[] = {
      {"01 00 01 0A 18 A9", 0},        // ACK
      {"01 00 01 00 42 06", 49},       // NAK 0x0: invalid argument
      {"01 00 01 01 CB 17", 49},       // NAK 0x1: CRC error
      {"01 00 01 02 50 25", 49},
      {"01 00 01 03 D9 34", 49},
      {"01 00 01 04 66 40", 49},       // NAK 0x4: invalid authentication
      {"01 00 01 05 EF 51", 49},       // NAK 0x5: EEPROM write error
      {"01 00 01 06 74 63", 49},
      {"01 00 01 07 FD 72", 49},
      {"01 00 01 08 0A 8A", 49},
      {"01 00 01 09 83 9B", 49},
      {"01 00 01 0B 91 B8", 49},
      {"01 00 01 0C 2E CC", 49},
      {"01 00 01 0D A7 DD", 49},
      {"01 00 01 0E 3C EF", 49},
      {"01 00 01 0F B5 FE", 49},
      {"01 00 01 1A 99 B9", 49},       // not a 4-bit answer
      {"01 00 02 0A 00 04 73", 49},    // two bytes are no ACK either
      {"01 00 00 EF 63", 63},          // the reader hands on no answer
      {"01 B0 00 81 59", 0xB0},        // the reader's own status: nobody answered
      {"01 12 00 CE C5", 0x12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    chat({{kWrite, c.answer}});
    EXPECT_EQ(hf::iso14443a_write_transparent(driver, handle, 5, data), c.result);
    expect_chat_done();
  }
  EXPECT_STREQ(zem_result_meaning(49), "the transponder refused the write (NAK)");
}

TEST_F(Iso14443aTest, PasswordAuthentication) {
  const char* kPwd = "01 7D 0D 02 02 02 02 00 0A 00 00 1B FF FF FF FF 73 25";
  const uint8_t password[] = {0xFF, 0xFF, 0xFF, 0xFF};
  uint32_t pack = 0xEEEE;
  chat({{kPwd, "01 00 02 80 80 B0 86"}, {kPwd, "01 00 01 00 42 06"}, {kPwd, kNoAnswer}});
  EXPECT_EQ(hf::ntag_password_auth(driver, handle, password, &pack), 0u);
  EXPECT_EQ(pack, 0x8080u);
  // One byte is no PACK (a refusal), not a success with half a PACK.
  pack = 0xEEEE;
  EXPECT_EQ(hf::ntag_password_auth(driver, handle, password, &pack), 36u);
  EXPECT_EQ(hf::ntag_password_auth(driver, handle, password, &pack), 0xB0u);
  EXPECT_EQ(pack, 0xEEEEu);
  expect_chat_done();
}

TEST_F(Iso14443aTest, GetVersionExport) {
  platform::ScriptedDevice& dev = device;
  reset_default_driver(&platform);
  chat({{kGetVersion, "01 00 08 00 04 04 02 01 00 0F 03 CA 1E"},
        {kGetVersion, "01 00 07 00 04 04 02 01 00 0F 4F 8A"}});
  uint8_t v[7];
  std::fill(std::begin(v), std::end(v), 0xEE);
  EXPECT_EQ(ntag_get_version(handle, 0, 0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 0u);
  EXPECT_EQ(to_hex(v, 7), "04 04 02 01 00 0F 03");
  std::fill(std::begin(v), std::end(v), 0xEE);
  EXPECT_EQ(ntag_get_version(handle, 0, 0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 36u);
  EXPECT_EQ(v[0], 0xEE);
  EXPECT_EQ(dev.writes().size(), 2u);
  reset_default_driver(nullptr);
}

// The reader's own Ultralight commands.
TEST_F(Iso14443aTest, ReadUidCommand) {
  struct UidCase {
    const char* name;
    std::vector<platform::Piece> reply;
    uint32_t result;
    const char* out;  // "" = untouched
    bool sets_type;
  };
  const UidCase cases[] = {
      {"7-byte UID", {{0, hex("01 00 07 04 A1 B2 C3 D4 E5 F6 DF 78")}}, 0,
       "07 04 A1 B2 C3 D4 E5 F6", true},
      {"no data: nothing written", {{0, hex("01 00 00 EF 63")}}, 0, "", false},
      // Without data there is nothing for the CRC to protect: the reader is not asked
      // for one.
      {"no data, CRC not tested", {{0, hex("01 00 00 00 00")}}, 0, "", false},
      {"status", {{0, hex("01 12 00 CE C5")}}, 0x12, "", false},
      {"more than a UID string holds",
       {{0, hex("01 00 0B 00 01 02 03 04 05 06 07 08 09 0A B8 31")}}, 63, "", false},
      {"bad crc", {{0, hex("01 00 07 04 A1 B2 C3 D4 E5 F6 DF 79")}}, 63, "", false},
      {"header late", {{200, hex("01 00 07 04 A1 B2 C3 D4 E5 F6 DF 78")}}, 63, "", false},
      {"short header", {{0, hex("01 00 07 04")}}, 63, "", false},
  };
  for (const UidCase& c : cases) {
    SCOPED_TRACE(c.name);
    device.clear_records();
    device.script({platform::pieces(c.reply)});
    drv_set_transponder_type(driver, 1);
    uint8_t uid[12];
    std::fill(std::begin(uid), std::end(uid), 0xEE);
    EXPECT_EQ(hf::mifare_ul_c_read_uid(driver, handle, uid), c.result);
    EXPECT_EQ(to_hex(device.written_bytes()), "01 C8 00 85 67");
    if (*c.out) {
      EXPECT_EQ(to_hex(uid, uid[0] + 1u), c.out);
    } else {
      EXPECT_EQ(uid[0], 0xEE);
    }
    EXPECT_EQ(uid[11], 0xEE);
    EXPECT_EQ(drv_get_transponder_type(driver), c.sets_type ? 247 : 1);
    platform.advance(100);
  }
}

TEST_F(Iso14443aTest, PageCommandsNumbering) {
  const char* kSixteen = "01 00 10 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 70 BC";
  struct PageCase {
    uint8_t page;
    uint32_t mode;
    const char* request;  // "" = nothing sent
    uint32_t result;
  };
  const PageCase reads[] = {
      {0, 0, "01 C9 01 04 E2 D6", 0},
      {0, 1, "01 C9 01 00 C6 90", 0},
      {255, 0, "01 C9 01 03 5D A2", 0},  // the sum's low 8 bits
      {0, 2, "", 79},
  };
  for (const PageCase& c : reads) {
    SCOPED_TRACE(c.request);
    device.clear_records();
    device.script({platform::reply(kSixteen)});
    uint8_t out[18];
    std::fill(std::begin(out), std::end(out), 0xEE);
    EXPECT_EQ(hf::mifare_ul_c_read_block_16(driver, handle, c.page, c.mode, out), c.result);
    EXPECT_EQ(to_hex(device.written_bytes()), c.request);
    if (c.result == 0) {
      EXPECT_EQ(to_hex(out, 18), "10 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F EE");
    }
  }
  const uint8_t data[] = {1, 2, 3, 4};
  const PageCase writes[] = {
      {5, 0, "01 CA 05 09 01 02 03 04 D3 D5", 0},
      {5, 1, "01 CA 05 05 01 02 03 04 E3 A2", 0},
      {5, 7, "", 79},
  };
  for (const PageCase& c : writes) {
    SCOPED_TRACE(c.request);
    device.clear_records();
    device.script({platform::reply("01 00 00 EF 63")});
    EXPECT_EQ(hf::mifare_ul_c_write_block_4(driver, handle, c.page, c.mode, data), c.result);
    EXPECT_EQ(to_hex(device.written_bytes()), c.request);
  }
  // The handle is tested before the mode.
  EXPECT_EQ(hf::mifare_ul_c_read_block_16(driver, -1, 0, 2, nullptr), 63u);
  EXPECT_EQ(hf::mifare_ul_c_write_block_4(driver, -1, 0, 2, data), 63u);
}

TEST_F(Iso14443aTest, PageCommandFailures) {
  struct FailCase {
    const char* name;
    std::vector<platform::Piece> reply;
    uint32_t read_result;
  };
  const FailCase cases[] = {
      // The status is returned from the header, before the data would come.
      {"status", {{0, hex("01 12 00 CE C5")}}, 0x12},
      {"data missing", {{0, hex("01 00 10 10 11 12 13")}}, 63},
      {"bad crc",
       {{0, hex("01 00 10 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 70 BD")}}, 63},
      {"wrong start", {{0, hex("02 00 00 EF 63")}}, 63},
      {"silence", {}, 63},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    device.clear_records();
    device.script({platform::pieces(c.reply)});
    uint8_t out[17];
    std::fill(std::begin(out), std::end(out), 0xEE);
    EXPECT_EQ(hf::mifare_ul_c_read_block_16(driver, handle, 0, 0, out), c.read_result);
    EXPECT_EQ(out[0], 0xEE);
    platform.advance(200);
  }
  const uint8_t data[] = {1, 2, 3, 4};
  device.clear_records();
  device.script({platform::reply("01 12 00 CE C5"), platform::reply("01 00 00 EF 64"),
                 platform::silence(), platform::reply("02 12 00 AA 2A")});
  EXPECT_EQ(hf::mifare_ul_c_write_block_4(driver, handle, 0, 0, data), 0x12u);
  EXPECT_EQ(hf::mifare_ul_c_write_block_4(driver, handle, 0, 0, data), 63u);
  EXPECT_EQ(hf::mifare_ul_c_write_block_4(driver, handle, 0, 0, data), 63u);
  // The write's answer is trusted on its CRC alone: its start byte is not tested.
  platform.advance(200);
  EXPECT_EQ(hf::mifare_ul_c_write_block_4(driver, handle, 0, 0, data), 0x12u);
}

// End to end: the exports and the classification against the virtual reader, with
// each modelled transponder alone in the field.
class Iso14443aSimTest : public testing_reader::SimTest {
 protected:
  sim::Iso14443aTag& place(sim::Iso14443aKind kind, const char* uid) {
    reader.field().clear();
    return reader.field().place<sim::Iso14443aTag>(kind, sim::from_hex(uid));
  }
};

TEST_F(Iso14443aSimTest, ClassifiesEveryModel) {
  using K = sim::Iso14443aKind;
  struct ModelCase {
    K kind;
    const char* uid;
    uint8_t sak;
    uint8_t type;
  };
  const ModelCase cases[] = {
      {K::ultralight, "04 11 22 33 44 55 66", 0x00, 192},
      {K::ultralight_ev1_mf0ul11, "04 21 22 33 44 55 66", 0x00, 182},
      {K::ultralight_ev1_mf0ul21, "04 31 22 33 44 55 66", 0x00, 183},
      {K::ultralight_c, "04 41 22 33 44 55 66", 0x00, 193},
      {K::ntag203, "04 51 22 33 44 55 66", 0x00, 176},
      {K::ntag213, "04 61 22 33 44 55 66", 0x00, 177},
      {K::ntag215, "04 71 22 33 44 55 66", 0x00, 178},
      {K::ntag216, "04 81 22 33 44 55 66", 0x00, 179},
      {K::ntag213, "04 91 22 33 44 55 66 77 88 99", 0x00, 177},  // triple size
      {K::classic_1k, "A1 B2 C3 D4", 0x08, 196},
      {K::classic_1k, "04 A1 B2 C3 D4 E5 F6", 0x08, 196},
      {K::classic_4k, "B1 B2 C3 D4", 0x18, 197},
      {K::classic_4k, "04 B1 B2 C3 D4 E5 F6", 0x18, 197},
  };
  zem::Driver& d = default_driver();
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(std::string(sim::kind_name(c.kind)) + " " + c.uid);
    place(c.kind, c.uid);
    platform::Bytes uid = hex(c.uid);
    uint8_t out[11] = {};
    uint8_t sak = 0xEE;
    ASSERT_EQ(iso14443a_read_uid_sak(handle, 0, 0, out, &sak), 0u);
    EXPECT_EQ(out[0], uid.size());
    EXPECT_EQ(to_hex(out + 1, out[0]), c.uid);
    EXPECT_EQ(sak, c.sak);
    EXPECT_EQ(hf::iso14443a_detect_type(d, handle), c.type);
  }
  reader.field().clear();
  EXPECT_EQ(hf::iso14443a_detect_type(d, handle), 247);
}

TEST_F(Iso14443aSimTest, PagesVersionAndPassword) {
  sim::Iso14443aTag& tag = place(sim::Iso14443aKind::ntag213, "04 61 22 33 44 55 66");
  uint8_t uid[11] = {};
  uint8_t sak = 0;
  ASSERT_EQ(iso14443a_read_uid_sak(handle, 0, 0, uid, &sak), 0u);
  // Page 0: UID0 UID1 UID2 BCC0 (88 ^ 04 ^ 61 ^ 22 = CF); page 2 starts with BCC1
  // (33 ^ 44 ^ 55 ^ 66 = 44); page 3: capability container.
  uint8_t pages[17] = {};
  ASSERT_EQ(iso14443a_read_transparent(handle, 0, 0, 0, pages), 0u);
  EXPECT_EQ(to_hex(pages, 17), "10 04 61 22 CF 33 44 55 66 44 48 00 00 E1 10 12 00");
  const uint8_t data[] = {0xDE, 0xAD, 0xBE, 0xEF};
  ASSERT_EQ(iso14443a_write_transparent(handle, 0, 0, 5, data), 0u);
  ASSERT_EQ(iso14443a_read_transparent(handle, 0, 0, 4, pages), 0u);
  EXPECT_EQ(to_hex(pages + 5, 4), "DE AD BE EF");

  uint8_t v[7] = {};
  ASSERT_EQ(ntag_get_version(handle, 0, 0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 0u);
  EXPECT_EQ(to_hex(v, 7), "04 04 02 01 00 0F 03");

  tag.password = {0x12, 0x34, 0x56, 0x78};
  tag.pack = {0x80, 0x80};
  const uint8_t right[] = {0x12, 0x34, 0x56, 0x78};
  const uint8_t wrong[] = {0xFF, 0xFF, 0xFF, 0xFF};
  uint32_t pack = 0;
  ASSERT_EQ(ntag_password_auth(handle, 0, 0, right, &pack), 0u);
  EXPECT_EQ(pack, 0x8080u);
  // A wrong password is refused with a NAK, and the transponder drops out.
  EXPECT_NE(ntag_password_auth(handle, 0, 0, wrong, &pack), 0u);
  EXPECT_NE(iso14443a_read_transparent(handle, 0, 0, 4, pages), 0u);
  ASSERT_EQ(iso14443a_read_uid_sak(handle, 0, 0, uid, &sak), 0u);
  EXPECT_EQ(iso14443a_read_transparent(handle, 0, 0, 4, pages), 0u);
  // A page beyond the memory is refused with a NAK: the write fails.
  EXPECT_EQ(iso14443a_write_transparent(handle, 0, 0, 200, data), 49u);
  ASSERT_EQ(iso14443a_read_uid_sak(handle, 0, 0, uid, &sak), 0u);
  EXPECT_EQ(iso14443a_write_transparent(handle, 0, 0, 6, data), 0u);
}

TEST_F(Iso14443aSimTest, ReaderUltralightCommands) {
  place(sim::Iso14443aKind::ultralight, "04 11 22 33 44 55 66");
  uint8_t uid[11] = {};
  drv_set_transponder_type(default_driver(), 1);
  ASSERT_EQ(mifare_ul_c_read_uid(handle, uid), 0u);
  EXPECT_EQ(to_hex(uid, 8), "07 04 11 22 33 44 55 66");
  EXPECT_EQ(drv_get_transponder_type(default_driver()), 247);

  const uint8_t data[] = {1, 2, 3, 4};
  ASSERT_EQ(mifare_ul_c_write_block_4(handle, 1, 0, data), 0u);  // page 5
  uint8_t out[17] = {};
  ASSERT_EQ(mifare_ul_c_read_block_16(handle, 1, 0, out), 0u);
  EXPECT_EQ(to_hex(out, 5), "10 01 02 03 04");
  ASSERT_EQ(mifare_ul_c_read_block_16(handle, 5, 1, out), 0u);
  EXPECT_EQ(to_hex(out, 5), "10 01 02 03 04");
  // The UID pages cannot be written; pages beyond the memory cannot be read.
  EXPECT_NE(mifare_ul_c_write_block_4(handle, 0, 1, data), 0u);
  EXPECT_NE(mifare_ul_c_read_block_16(handle, 16, 1, out), 0u);
  EXPECT_EQ(mifare_ul_c_read_block_16(handle, 0, 2, out), 79u);
  // Nobody in the field: the reader's own status comes back, the type stays.
  reader.field().clear();
  drv_set_transponder_type(default_driver(), 1);
  EXPECT_NE(mifare_ul_c_read_uid(handle, uid), 0u);
  EXPECT_EQ(drv_get_transponder_type(default_driver()), 1);
}

TEST_F(Iso14443aSimTest, CorruptedAnswersGive63) {
  place(sim::Iso14443aKind::ntag215, "04 71 22 33 44 55 66");
  uint8_t uid[11] = {};
  uint8_t sak = 0;
  reader.corrupt_checksum_next();
  EXPECT_EQ(iso14443a_read_uid_sak(handle, 0, 0, uid, &sak), 63u);
  reader.truncate_next(3);
  EXPECT_EQ(mifare_ul_c_read_uid(handle, uid), 63u);
  EXPECT_EQ(iso14443a_read_uid_sak(handle, 0, 0, uid, &sak), 0u);
}

}  // namespace
}  // namespace zem
