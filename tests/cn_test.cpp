// SPDX-License-Identifier: Apache-2.0
// The cn UHF module against the scripted device: exact messages of every command, the
// message number, the reply checks, the inventory's records (0, 1 and 17 transponders),
// memory access and its limits, and the EPC operations routed to the module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/driver.hpp"
#include "families/uhf/cn.hpp"
#include "families/uhf/epc.hpp"
#include "platform/scripted.hpp"
#include "reader_fixture.hpp"
#include "sim/cn_module.hpp"
#include "sim/epc.hpp"
#include "sim/reader.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::Bytes;
using platform::hex;
using platform::to_hex;

const char* const kEpc = "E2 80 11 60 60 00 02 04 AA BB CC DD";
const char* const kSource = "00 00 00 0F 00 FB 53 6F 75 72 63 65 5F 30 00";  // "Source_0\0"
// Each AVP is a 4-byte length that counts itself, a 2-byte type and the value. This one is 8 bytes
// long, of type 00 02, and its last two bytes hold the module's result code, 0 here.
const char* const kResultOk = "00 00 00 08 00 02 00 00";

// The module's answer to message 1: header and echoed command.
std::string echo(const char* length, const char* command) {
  // These are 18 bytes: a 10-byte header with the message number in bytes 2 and 3 and the length
  // in bytes 8 and 9, then the 8-byte AVP that echoes the command. The number is fixed at 1, so
  // this only fits the first command after the driver's cn state is fresh. A second command in the
  // same test needs a reply written out with 00 02. The length is the caller's claim and is not
  // computed.
  return std::string("00 01 00 01 00 00 53 58 00 ") + length + " 00 00 00 08 00 01 00 " + command;
}

// One inventory record as the module sends it: the five fixed AVPs and the identifier.
Bytes record(uint8_t class_byte, const Bytes& id) {
  // A record takes 62 bytes plus the identifier: 15 for the source, 11 and 14 for the two fixed
  // AVPs below, 8 for the class, 8 for the identifier's length and 6 for the head of the
  // identifier AVP.
  Bytes r = hex(kSource);
  Bytes rest = hex("00 00 00 0B 00 22 01 02 03 04 05  00 00 00 0E 00 10 11 12 13 14 15 16 17 18");
  r.insert(r.end(), rest.begin(), rest.end());
  r.insert(r.end(), {0, 0, 0, 8, 0, 0x12, 0, class_byte});
  r.insert(r.end(), {0, 0, 0, 8, 0, 0x0F, 0, static_cast<uint8_t>(id.size())});
  // The AVP length includes its own 6-byte head, so a 12-byte identifier gives 18. It is kept in
  // one byte, which limits identifiers built here to 249 bytes.
  r.insert(r.end(), {0, 0, 0, static_cast<uint8_t>(id.size() + 6), 0, 0x11});
  r.insert(r.end(), id.begin(), id.end());
  return r;
}

// Calls the module functions directly with a driver state and a scripted device. Replies are
// queued with answer() before the command that is to receive them, and the bytes sent are compared
// afterwards through writes().
class CnTest : public testing_reader::ScriptedTest {
 protected:
  CnTest() {
    driver.settings.interface_type = 868;
    driver.settings.protocol_type = 4097;
  }

  // The device's record grows over the whole test, so a test that sends two commands compares two
  // strings, in the order sent.
  std::vector<std::string> writes() const {
    std::vector<std::string> out;
    for (const auto& w : device.writes()) out.push_back(to_hex(w.bytes));
    return out;
  }

  void answer(const Bytes& bytes) { device.script({platform::pieces({{0, bytes}})}); }
  void answer(const std::string& text) { answer(hex(text)); }

  // Fills all four outputs with 0xEE first, so that a byte the library did not write can be told
  // from a zero it did write. Tests rely on this to show that nothing is stored past the last
  // identifier or after a refused header.
  uint32_t inventory() {
    std::memset(count, 0xEE, sizeof count);
    std::memset(classes, 0xEE, sizeof classes);
    std::memset(lengths, 0xEE, sizeof lengths);
    std::memset(ids, 0xEE, sizeof ids);
    return uhf::cn::read_ids(driver, handle, {count, classes, lengths, ids});
  }

  uint8_t count[1];
  uint8_t classes[32];
  uint8_t lengths[32];
  // The 16 extra bytes, like the surplus entries in the two arrays above, leave room to look
  // behind the stored data without reading outside the array.
  uint8_t ids[uhf::cn::kIdentifiersSize + 16];
};

// ---------------------------------------------------------------------------
// The simple commands: exact requests and decoded replies.

TEST_F(CnTest, SetQ) {
  answer(echo("1A", "9B") + " " + kResultOk);
  EXPECT_EQ(uhf::cn::set_q(driver, handle, 4), 0u);
  // The length 1A is 26: a 10-byte header, the 8-byte command AVP and the 8-byte AVP with the Q
  // value.
  EXPECT_EQ(writes(), std::vector<std::string>{"80 01 00 01 00 00 53 58 00 1A 00 00 00 08 00 01 00 "
                                               "9B 00 00 00 08 00 75 00 04"});
}

TEST_F(CnTest, GetQ) {
  answer(echo("22", "9C") + " 00 00 00 08 00 75 00 05 " + kResultOk);
  uint32_t q = 0;
  EXPECT_EQ(uhf::cn::get_q(driver, handle, &q), 0u);
  EXPECT_EQ(q, 5u);
  // A query has no AVP besides the command, so its length is 12, which is 18 bytes.
  EXPECT_EQ(writes(), std::vector<std::string>{"80 01 00 01 00 00 53 58 00 12 00 00 00 08 00 01 00 9C"});
}

TEST_F(CnTest, GetPower) {
  answer(echo("24", "73") + " 00 00 00 0A 00 96 00 00 00 1E " + kResultOk);
  uint32_t power = 0;
  EXPECT_EQ(uhf::cn::get_power(driver, handle, &power), 0u);
  // The value AVP holds four bytes here, 00 00 00 1E, which makes 30.
  EXPECT_EQ(power, 30u);
  // The first and the last byte of the power value.
  answer(hex("00 01 00 02 00 00 53 58 00 24 00 00 00 08 00 01 00 73 00 00 00 0A 00 96 01 77 77 1E " +
             std::string(kResultOk)));
  // This is the second command of the test, so the reply above carries message number 2. With
  // number 1 it would be rejected.
  EXPECT_EQ(uhf::cn::get_power(driver, handle, &power), 0u);
  // From the value 01 77 77 1E only the outer bytes count: 0x01 * 256 + 0x1E = 286. The two 77
  // bytes are there to show up in the result if the middle were ever read.
  EXPECT_EQ(power, 0x011Eu);
}

TEST_F(CnTest, SetPower) {
  answer(echo("1A", "64") + " " + kResultOk);
  EXPECT_EQ(uhf::cn::set_power(driver, handle, 27), 0u);
  // The power goes out as four bytes, high byte first: 27 becomes 00 00 00 1B. That makes the AVP
  // 10 bytes long and the message 18 + 10 = 28, or 1C.
  EXPECT_EQ(writes(), std::vector<std::string>{"80 01 00 01 00 00 53 58 00 1C 00 00 00 08 00 01 00 "
                                               "64 00 00 00 0A 00 96 00 00 00 1B"});
}

TEST_F(CnTest, RfFieldSendsOneForAnyNonZero) {
  answer(echo("1A", "80") + " " + kResultOk);
  EXPECT_EQ(uhf::cn::rf_onoff(driver, handle, 5), 0u);
  answer(hex("00 01 00 02 00 00 53 58 00 1A 00 00 00 08 00 01 00 80 " + std::string(kResultOk)));
  EXPECT_EQ(uhf::cn::rf_onoff(driver, handle, 0), 0u);
  // The caller's 5 must arrive as 00 01 and 0 as 00 00. The two requests also show the message
  // number moving from 1 to 2.
  EXPECT_EQ(writes(), (std::vector<std::string>{
                          "80 01 00 01 00 00 53 58 00 1A 00 00 00 08 00 01 00 80 00 00 00 08 00 5F 00 01",
                          "80 01 00 02 00 00 53 58 00 1A 00 00 00 08 00 01 00 80 00 00 00 08 00 5F 00 00"}));
}

TEST_F(CnTest, ReadReaderId) {
  // The identity AVP: 20 bytes "cn-uhf-mod FW V1.23\0"; reply bytes 35..42 are "FW V1.23".
  answer(echo("34", "9E") +
         " 00 00 00 1A 00 20 63 6E 2D 75 68 66 2D 6D 6F 64 20 46 57 20 56 31 2E 32 33 00 " +
         kResultOk);
  uint32_t identity = 0;
  uint8_t text[9] = {};
  EXPECT_EQ(uhf::cn::read_reader_id(driver, handle, &identity, text), 0u);
  EXPECT_EQ(identity, 0x0203u);
  // The first byte is the count of characters, 8, and the text follows without a terminating zero,
  // so the nine bytes are filled completely.
  EXPECT_EQ(to_hex(text, 9), "08 46 57 20 56 31 2E 32 33");
  EXPECT_EQ(writes(), std::vector<std::string>{"80 01 00 01 00 00 53 58 00 12 00 00 00 08 00 01 00 9E"});
}

// ---------------------------------------------------------------------------
// The message number.

TEST_F(CnTest, MessageNumberCarriesIntoTheHighByte) {
  // No reply is scripted and the results are ignored: the number has to advance for each message
  // sent, even when the command fails.
  for (int i = 0; i < 256; ++i) uhf::cn::set_q(driver, handle, 1);
  ASSERT_EQ(device.writes().size(), 256u);
  EXPECT_EQ(to_hex(Bytes(device.writes()[0].bytes.begin() + 2, device.writes()[0].bytes.begin() + 4)),
            "00 01");
  EXPECT_EQ(to_hex(Bytes(device.writes()[254].bytes.begin() + 2, device.writes()[254].bytes.begin() + 4)),
            "00 FF");
  // The first message has number 1, so index 255 is message 256, sent as 01 00 with the high byte
  // first. Index 254 is still 00 FF.
  EXPECT_EQ(to_hex(Bytes(device.writes()[255].bytes.begin() + 2, device.writes()[255].bytes.begin() + 4)),
            "01 00");
}

TEST_F(CnTest, MessageNumberWrapsAfter65535) {
  driver.state<uhf::cn::CnState>().number = 0xFFFF;
  EXPECT_EQ(uhf::cn::message_number(driver), 0xFFFF);
  EXPECT_EQ(uhf::cn::advance_message_number(driver), 0);
  EXPECT_EQ(uhf::cn::advance_message_number(driver), 1);
}

// ---------------------------------------------------------------------------
// Reply checks, on get Q.

struct ReplyCase {
  // One reply to get Q and the result it must lead to. The name appears in the failure output
  // through SCOPED_TRACE.
  const char* name;
  const char* reply;  // "" = silence
  uint32_t result;
};

// Each damaged row changes a single thing in the good reply, so a failing row points to one check.
// A well-formed reply with a non-zero result AVP returns the module's own code, here 5, while a
// reply that breaks the form returns 63.
const ReplyCase kReplyChecks[] = {
    {"good", "00 01 00 01 00 00 53 58 00 22 00 00 00 08 00 01 00 9C 00 00 00 08 00 75 00 05 00 00 00 08 00 02 00 00", 0},
    {"module result", "00 01 00 01 00 00 53 58 00 22 00 00 00 08 00 01 00 9C 00 00 00 08 00 75 00 05 00 00 00 08 00 02 00 05", 5},
    {"wrong version", "00 02 00 01 00 00 53 58 00 22 00 00 00 08 00 01 00 9C 00 00 00 08 00 75 00 05 00 00 00 08 00 02 00 00", 63},
    {"wrong number", "00 01 00 02 00 00 53 58 00 22 00 00 00 08 00 01 00 9C 00 00 00 08 00 75 00 05 00 00 00 08 00 02 00 00", 63},
    {"wrong command echo", "00 01 00 01 00 00 53 58 00 22 00 00 00 08 00 01 00 9B 00 00 00 08 00 75 00 05 00 00 00 08 00 02 00 00", 63},
    {"no result AVP last", "00 01 00 01 00 00 53 58 00 22 00 00 00 08 00 01 00 9C 00 00 00 08 00 75 00 05 00 00 00 08 00 03 00 00", 63},
    {"one byte short", "00 01 00 01 00 00 53 58 00 22 00 00 00 08 00 01 00 9C 00 00 00 08 00 75 00 05 00 00 00 08 00 02 00", 63},
    {"silence", "", 63},
};

TEST_F(CnTest, ReplyChecks) {
  for (const auto& c : kReplyChecks) {
    SCOPED_TRACE(c.name);
    driver.state<uhf::cn::CnState>() = {};
    device.script({*c.reply ? platform::reply(c.reply) : platform::silence()});
    uint32_t q = 77;
    EXPECT_EQ(uhf::cn::get_q(driver, handle, &q), c.result);
    EXPECT_EQ(q, c.result == 0 ? 5u : 77u);
  }
}

TEST_F(CnTest, NoHandle) {
  uint32_t v = 0;
  uint8_t out[130];
  EXPECT_EQ(uhf::cn::get_q(driver, -1, &v), 63u);
  EXPECT_EQ(uhf::cn::set_power(driver, -1, 1), 63u);
  EXPECT_EQ(uhf::cn::read_ids(driver, -1, {count, classes, lengths, ids}), 63u);
  EXPECT_EQ(uhf::cn::read_data(driver, -1, nullptr, 0, 3, 0, 4, out), 63u);
  // The lengths here stay within 128 so that the missing handle decides the result. A write length
  // of 129 would give 17 even with handle -1.
  EXPECT_EQ(uhf::cn::write_data(driver, -1, nullptr, 0, 3, 0, 1, out), 63u);
}

// ---------------------------------------------------------------------------
// Inventory.

const char* const kInventoryRequest =
    "80 01 00 01 00 00 53 58 00 21 00 00 00 08 00 01 00 13 00 00 00 0F 00 FB 53 6F 75 72 63 65 "
    "5F 30 00";

TEST_F(CnTest, InventoryOfNone) {
  answer(echo("1A", "13") + " " + kResultOk);
  EXPECT_EQ(inventory(), 0u);
  EXPECT_EQ(count[0], 0);
  // Finding no transponder is a success with a count of 0, and the other outputs stay as the
  // caller left them.
  EXPECT_EQ(classes[0], 0xEE);
  EXPECT_EQ(writes(), std::vector<std::string>{kInventoryRequest});
}

TEST_F(CnTest, InventoryOfOne) {
  Bytes reply = hex(echo("62", "13"));
  Bytes r = record(0x03, hex(kEpc));
  reply.insert(reply.end(), r.begin(), r.end());
  Bytes ok = hex(kResultOk);
  reply.insert(reply.end(), ok.begin(), ok.end());
  answer(reply);
  EXPECT_EQ(inventory(), 0u);
  EXPECT_EQ(count[0], 1);
  EXPECT_EQ(classes[0], 3);
  EXPECT_EQ(lengths[0], 12);
  EXPECT_EQ(to_hex(ids, 12), kEpc);
  // Exactly 12 bytes are stored, with no terminator or padding after them.
  EXPECT_EQ(ids[12], 0xEE);
}

// 17 transponders: 16 are stored, the 17th is read and dropped, and the result AVP
// still ends the inventory.
TEST_F(CnTest, InventoryOfSeventeenStoresSixteen) {
  // The stated length is 0 although the reply runs to 18 + 9 * 74 + 8 * 78 + 8 = 1316 bytes. The
  // inventory must therefore find its end by the result AVP and not by the length in the header.
  Bytes reply = hex(echo("00", "13"));
  for (uint8_t i = 0; i < 17; ++i) {
    // Identifiers alternate between 12 and 16 bytes, each filled with a value of its own, so a
    // wrong offset or a swapped record shows at once.
    Bytes id(i % 2 == 0 ? 12 : 16, static_cast<uint8_t>(0x40 + i));
    Bytes r = record(static_cast<uint8_t>(i % 5), id);
    reply.insert(reply.end(), r.begin(), r.end());
  }
  Bytes ok = hex(kResultOk);
  reply.insert(reply.end(), ok.begin(), ok.end());
  answer(reply);
  EXPECT_EQ(inventory(), 0u);
  EXPECT_EQ(count[0], 16);
  size_t offset = 0;
  for (uint8_t i = 0; i < 16; ++i) {
    EXPECT_EQ(classes[i], i % 5);
    EXPECT_EQ(lengths[i], i % 2 == 0 ? 12 : 16);
    // Identifiers are packed without gaps, so each one is found only by adding up the lengths
    // before it. The 16 stored take 8 * 12 + 8 * 16 = 224 bytes, and the byte after them must be
    // untouched.
    EXPECT_EQ(ids[offset], 0x40 + i);
    offset += lengths[i];
  }
  EXPECT_EQ(ids[offset], 0xEE);
  EXPECT_EQ(classes[16], 0xEE);
  // If the 17th record or the result AVP stayed in the receive queue, the next command would read
  // it as its own reply.
  EXPECT_EQ(device.waiting(), 0u);
}

TEST_F(CnTest, InventoryFailures) {
  const Bytes epc = hex(kEpc);
  struct Case {
    const char* name;
    Bytes tail;  // after the 18 bytes of header and echo
    uint32_t result;
    uint8_t stored;
  };
  Bytes good = record(3, epc);
  Bytes bad_form = good;
  bad_form[20] = 0x23;
  Bytes long_id = record(3, Bytes(91, 0x11));
  Bytes short_id(good.begin(), good.end() - 1);
  Bytes module_result = hex("00 00 00 08 00 02 00 09");
  Bytes not_result = hex("00 00 00 08 00 05 00 00");
  auto join = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"record out of form", bad_form, 63, 0},
      {"identifier longer than 90", long_id, 63, 0},
      {"identifier AVP cut short", short_id, 63, 0},
      {"module result after a record", join(good, module_result), 9, 1},
      {"8 bytes that are no result AVP", not_result, 63, 0},
      {"no result AVP after a record", good, 63, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    driver.state<uhf::cn::CnState>() = {};
    answer(join(hex(echo("00", "13")), c.tail));
    EXPECT_EQ(inventory(), c.result);
    EXPECT_EQ(count[0], c.stored);
  }
}

TEST_F(CnTest, InventoryHeaderMismatch) {
  answer("00 01 00 01 00 00 53 58 00 1A 00 00 00 08 00 01 00 14 " + std::string(kResultOk));
  EXPECT_EQ(inventory(), 63u);
  // The echo names command 14 where 13 was sent. This is refused before any output is touched, so
  // the count keeps its fill value, unlike the failures after a good header.
  EXPECT_EQ(count[0], 0xEE);
}

// ---------------------------------------------------------------------------
// Memory access.

std::string read_request(const char* total, const std::string& id_avps, const char* tail) {
  // The number is fixed at 1, so this describes the first command of a test. The caller passes the
  // total length as hex text: with a 12-byte identifier it is 18 + 15 + 26 + 24 = 83, or 53.
  return std::string("80 01 00 01 00 00 53 58 00 ") + total + " 00 00 00 08 00 01 00 96 " + kSource +
         " " + id_avps + " " + tail;
}

const std::string kEpcAvps = std::string("00 00 00 08 00 0F 00 0C 00 00 00 12 00 11 ") + kEpc;

TEST_F(CnTest, ReadData) {
  answer(echo("2C", "96") + " 00 00 00 0A 00 4D 11 22 33 44 " + kResultOk);
  const Bytes epc = hex(kEpc);
  uint8_t out[130] = {};
  EXPECT_EQ(uhf::cn::read_data(driver, handle, epc.data(), 12, 3, 0x0102, 4, out), 0u);
  // The output starts with the number of bytes read, followed by the data, so the caller's buffer
  // needs one byte more than the length asked for.
  EXPECT_EQ(to_hex(out, 5), "04 11 22 33 44");
  EXPECT_EQ(writes(), std::vector<std::string>{read_request(
                          "53", kEpcAvps,
                          "00 00 00 08 00 71 00 03 00 00 00 08 00 4E 01 02 00 00 00 08 00 50 00 04")});
}

TEST_F(CnTest, ReadDataReplies) {
  struct Case {
    const char* name;
    std::string tail;
    uint32_t result;
    const char* out;
  };
  const Case cases[] = {
      {"refused with a result AVP alone", "00 00 00 08 00 02 00 0A", 10, "EE"},
      {"a result AVP of 0 alone: no data", kResultOk, 0, "EE"},
      {"data and a module result", "00 00 00 0A 00 4D 11 22 33 44 00 00 00 08 00 02 00 07", 7, "EE"},
      {"no result AVP at the end", "00 00 00 0A 00 4D 11 22 33 44 00 00 00 08 00 03 00 00", 63, "EE"},
      {"data cut short", "00 00 00 0A 00 4D 11 22 33 44 00 00 00 08 00 02", 63, "EE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    driver.state<uhf::cn::CnState>() = {};
    answer(echo("2C", "96") + " " + c.tail);
    uint8_t out[130];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(uhf::cn::read_data(driver, handle, nullptr, 0, 3, 0, 4, out), c.result);
    EXPECT_EQ(to_hex(out, 1), c.out);
  }
}

TEST_F(CnTest, ReadDataLimits) {
  uint8_t out[130];
  EXPECT_EQ(uhf::cn::read_data(driver, handle, nullptr, 0, 3, 0, 129, out), 17u);
  EXPECT_TRUE(device.writes().empty());
  // 71 + 185 bytes of identifier exceed one message: refused without sending.
  const Bytes id(185, 0x11);
  EXPECT_EQ(uhf::cn::read_data(driver, handle, id.data(), 185, 3, 0, 4, out), 79u);
  // 71 + 185 = 256 is one byte over the limit of 255. The check comes before sending, so the
  // module never sees part of a message.
  EXPECT_TRUE(device.writes().empty());
  // 71 + 184 = 255 bytes are sent.
  EXPECT_EQ(uhf::cn::read_data(driver, handle, id.data(), 184, 3, 0, 4, out), 63u);
  // The 63 above comes from the missing reply and not from the limit: the message did go out, at
  // its full 255 bytes.
  ASSERT_EQ(device.writes().size(), 1u);
  EXPECT_EQ(device.writes()[0].bytes.size(), 255u);
  EXPECT_EQ(to_hex(Bytes(device.writes()[0].bytes.begin() + 8, device.writes()[0].bytes.begin() + 10)),
            "00 FF");
}

TEST_F(CnTest, WriteData) {
  answer(echo("1A", "97") + " " + kResultOk);
  const Bytes epc = hex(kEpc);
  const uint8_t data[] = {0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(uhf::cn::write_data(driver, handle, epc.data(), 12, 1, 4, 4, data), 0u);
  std::string request = read_request(
      "5D", kEpcAvps,
      "00 00 00 08 00 71 00 01 00 00 00 08 00 4E 00 04 00 00 00 08 00 50 00 04 "
      "00 00 00 0A 00 4D 11 22 33 44");
  // The write request differs from the read in the command byte and the appended data AVP, hence
  // the total of 83 + 10 = 93, or 5D. The replaced text is 11 characters long, four byte pairs and
  // three spaces, and its first match is the command AVP.
  request.replace(request.find("00 01 00 96"), 11, "00 01 00 97");
  EXPECT_EQ(writes(), std::vector<std::string>{request});
}

TEST_F(CnTest, WriteDataLimits) {
  const Bytes data(200, 0x22);
  // The length is checked before anything else, even the handle.
  EXPECT_EQ(uhf::cn::write_data(driver, -1, nullptr, 0, 3, 0, 129, data.data()), 17u);
  // Missing data is refused with 79, the same result as a message that is too long.
  EXPECT_EQ(uhf::cn::write_data(driver, handle, nullptr, 0, 3, 0, 4, nullptr), 79u);
  // 77 + 50 + 128 = 255 bytes fit; one identifier byte more does not.
  EXPECT_EQ(uhf::cn::write_data(driver, handle, data.data(), 51, 3, 0, 128, data.data()), 79u);
  EXPECT_TRUE(device.writes().empty());
  EXPECT_EQ(uhf::cn::write_data(driver, handle, data.data(), 50, 3, 0, 128, data.data()), 63u);
  ASSERT_EQ(device.writes().size(), 1u);
  // Only the call with 50 identifier bytes reached the device. Its 63 means that no reply came.
  EXPECT_EQ(device.writes()[0].bytes.size(), 255u);
}

// ---------------------------------------------------------------------------
// The EPC operations under protocol type 4097.

TEST_F(CnTest, EpcInventoryGoesToTheModule) {
  Bytes reply = hex(echo("62", "13"));
  Bytes r = record(0x01, hex(kEpc));
  reply.insert(reply.end(), r.begin(), r.end());
  Bytes ok = hex(kResultOk);
  reply.insert(reply.end(), ok.begin(), ok.end());
  answer(reply);
  EXPECT_EQ(uhf::read_epc_gen2(driver, handle, {count, classes, lengths, ids}), 0u);
  EXPECT_EQ(count[0], 1);
  EXPECT_EQ(classes[0], 1);  // the module's own type byte
  EXPECT_EQ(writes(), std::vector<std::string>{kInventoryRequest});
}

TEST_F(CnTest, EpcWordAccessGoesToTheModuleWithTheByteAddress) {
  answer(echo("2C", "96") + " 00 00 00 0A 00 4D 11 22 33 44 " + kResultOk);
  uint8_t out[256] = {};
  // Only the low byte of the bank is sent: 0x103 goes out as 00 03.
  EXPECT_EQ(uhf::read_words(driver, handle, 0x103, 5, 4, {}, out), 0u);
  EXPECT_EQ(to_hex(out, 5), "04 11 22 33 44");
  // Without an identifier both AVPs are still sent, one with length 0 and one that is just its
  // 6-byte head. The total is then 71, or 47.
  const std::string none = "00 00 00 08 00 0F 00 00 00 00 00 06 00 11";
  EXPECT_EQ(writes(), std::vector<std::string>{read_request(
                          "47", none,
                          "00 00 00 08 00 71 00 03 00 00 00 08 00 4E 00 05 00 00 00 08 00 50 00 04")});
  // Addresses beyond 16 bits and lengths beyond 128 are out of range.
  EXPECT_EQ(uhf::read_words(driver, handle, 3, 0x10000, 4, {}, out), 17u);
  EXPECT_EQ(uhf::read_words(driver, handle, 3, 0, 256, {}, out), 17u);
  const uint8_t data[] = {1, 2};
  EXPECT_EQ(uhf::write_words(driver, handle, 3, 0x10000, 2, {}, data), 17u);
  // Still the one message from the first read: the three calls out of range sent nothing.
  EXPECT_EQ(device.writes().size(), 1u);
}

// ---------------------------------------------------------------------------
// End to end: the exports against the virtual cn module.

class CnSimTest : public testing_reader::SimTest {
 protected:
  // The simulated reader and the driver each have a protocol setting of their own. Both must be
  // 4097, or the driver would send messages in a form the reader does not expect.
  CnSimTest() {
    reader.settings().protocol = 4097;
    c_set_interface_type(868);
    c_set_protocol_type(4097);
  }

  uint32_t inventory() {
    count = 0;
    return cn_c_read_IDs(handle, &count, classes, lengths, ids);
  }

  uint8_t count = 0;
  uint8_t classes[16] = {};
  uint8_t lengths[16] = {};
  uint8_t ids[uhf::cn::kIdentifiersSize] = {};
};

TEST_F(CnSimTest, IdentityQPowerAndField) {
  ASSERT_GT(handle, 0);
  uint32_t identity = 0;
  uint8_t text[9] = {};
  ASSERT_EQ(cn_c_read_reader_id(handle, &identity, text), 0u);
  EXPECT_EQ(identity, 0x0203u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), "FW V1.23");
  ASSERT_EQ(cn_c_set_Q(handle, 7), 0u);
  uint32_t q = 0;
  ASSERT_EQ(cn_c_get_Q(handle, &q), 0u);
  EXPECT_EQ(q, 7u);
  // The library does not check the range of Q: 16 is sent, and the module's result 2 comes back
  // unchanged.
  EXPECT_EQ(cn_c_set_Q(handle, 16), 2u);  // the module's own refusal
  ASSERT_EQ(cn_c_set_power(handle, 25), 0u);
  uint32_t power = 0;
  ASSERT_EQ(cn_c_get_power(handle, &power), 0u);
  EXPECT_EQ(power, 25u);
  reader.field().place<sim::EpcTag>(hex(kEpc));
  ASSERT_EQ(cn_c_rf_onoff(handle, 0), 0u);
  EXPECT_FALSE(reader.state<sim::CnModule>().rf_on);
  // The transponder is in place, but with the field off the inventory succeeds and finds none.
  // Switching the field on again below finds it without placing it anew.
  ASSERT_EQ(inventory(), 0u);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(cn_c_rf_onoff(handle, 2), 0u);
  ASSERT_EQ(inventory(), 0u);
  EXPECT_EQ(count, 1);
}

TEST_F(CnSimTest, InventoryOfNoneOneAndSeventeen) {
  ASSERT_EQ(inventory(), 0u);
  EXPECT_EQ(count, 0);
  reader.field().place<sim::EpcTag>(hex("30 08 33 B2 DD D9 01 40 00 00 00 00 00 00 12 34"));
  ASSERT_EQ(iso18000_6_c_read_epc_gen2(handle, 0, &count, classes, lengths, ids), 0u);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(classes[0], 3);
  EXPECT_EQ(lengths[0], 16);
  EXPECT_EQ(to_hex(ids, 16), "30 08 33 B2 DD D9 01 40 00 00 00 00 00 00 12 34");
  for (int i = 1; i < 17; ++i) {
    Bytes epc = hex(kEpc);
    // Changes the last EPC byte, which gives 16 different transponders. With the 16-byte one
    // placed above there are 17 in the field.
    epc[11] = static_cast<uint8_t>(i);
    reader.field().place<sim::EpcTag>(epc);
  }
  ASSERT_EQ(inventory(), 0u);
  EXPECT_EQ(count, 16);
  EXPECT_EQ(lengths[15], 12);
  // The first identifier takes 16 bytes and the rest 12 each, so entry 15 starts at 16 + 14 * 12 =
  // 184 and its last byte is at 195. It holds 15, the value of the last transponder that fits.
  EXPECT_EQ(ids[16 + 14 * 12 + 11], 15);
  // The next message is answered in turn: nothing of the inventory was left behind.
  uint32_t q = 0;
  EXPECT_EQ(cn_c_get_Q(handle, &q), 0u);
}

TEST_F(CnSimTest, ReadAndWriteData) {
  auto& tag = reader.field().place<sim::EpcTag>(hex(kEpc));
  const Bytes epc = hex(kEpc);
  const uint8_t data[] = {0x11, 0x22, 0x33};
  ASSERT_EQ(cn_c_write_data(handle, epc.data(), 12, 3, 5, 3, data), 0u);
  // Looks at one byte on either side of the three written, to show that the write starts at byte 5
  // and stops after byte 7.
  EXPECT_EQ(to_hex(tag.bank(3).data() + 4, 5), "00 11 22 33 00");
  uint8_t out[130] = {};
  ASSERT_EQ(cn_c_read_data(handle, epc.data(), 12, 3, 4, 5, out), 0u);
  EXPECT_EQ(to_hex(out, 6), "05 00 11 22 33 00");
  // The word operations take the module's byte addresses unchanged.
  ASSERT_EQ(iso18000_6_c_read_words(handle, 0, 128, 3, 5, 2, epc.data(), 12, out), 0u);
  // Address 5 yields 11 22, the first bytes written there. Had it been taken as a word address,
  // other memory would be read.
  EXPECT_EQ(to_hex(out, 3), "02 11 22");
  const uint8_t more[] = {0xAB, 0xCD};
  ASSERT_EQ(iso18000_6_c_write_words(handle, 0, 128, 3, 0, 2, epc.data(), 12, more), 0u);
  EXPECT_EQ(to_hex(tag.bank(3).data(), 2), "AB CD");
  // Beyond user memory, a locked TID, a transponder that is not there.
  EXPECT_EQ(cn_c_read_data(handle, epc.data(), 12, 3, 60, 8, out), 3u);
  EXPECT_EQ(cn_c_write_data(handle, epc.data(), 12, 2, 0, 2, more), 4u);
  const uint8_t stranger[] = {0x99};
  EXPECT_EQ(cn_c_read_data(handle, stranger, 1, 3, 0, 2, out), 36u);
  // Lock and kill have no form on the module.
  EXPECT_EQ(iso18000_6_c_lock(handle, 0, 0, 1, nullptr, 0), 79u);
}

TEST_F(CnSimTest, DamagedRepliesFail) {
  reader.field().place<sim::EpcTag>(hex(kEpc));
  uint32_t q = 0;
  reader.truncate_next(1);
  EXPECT_EQ(cn_c_get_Q(handle, &q), 63u);
  reader.truncate_next(3);
  EXPECT_EQ(inventory(), 63u);
  reader.silence_next();
  EXPECT_EQ(cn_c_rf_onoff(handle, 1), 63u);
  // After three failed commands the next one succeeds: a failure leaves neither bytes nor a
  // message number behind that would upset the following reply.
  ASSERT_EQ(inventory(), 0u);
  EXPECT_EQ(count, 1);
}

TEST_F(CnSimTest, LongMessagesAreNotSent) {
  reader.field().place<sim::EpcTag>(hex(kEpc));
  const Bytes big(100, 0x42);
  reader.clear_handled();
  // 77 + 100 + 100 = 277 bytes would exceed the limit of 255, although the identifier and the data
  // are each acceptable in length.
  EXPECT_EQ(cn_c_write_data(handle, big.data(), 100, 3, 0, 100, big.data()), 79u);
  // The list was cleared before the call, so an empty one proves that the module received no
  // command.
  EXPECT_TRUE(reader.handled().empty());
  EXPECT_EQ(cn_c_read_data(handle, big.data(), 100, 3, 0, 129, nullptr), 17u);
  EXPECT_TRUE(reader.handled().empty());
}

}  // namespace
}  // namespace zem
