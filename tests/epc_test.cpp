// SPDX-License-Identifier: Apache-2.0
// EPC Gen 2 operations against the scripted device: the exact intprotv4 frames of
// inventory, word read and write, lock and kill, the reply decoding (counts of 0, 1,
// 32 and more transponders, replies beyond 255 data bytes), the waits and each
// failure's result. Short frames are written out literally (CRC-16/MCRF4XX computed
// by hand); the long inventory replies are built by a test-side encoder whose CRC is
// checked against the published check value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/driver.hpp"
#include "core/settings.hpp"
#include "families/uhf/epc.hpp"
#include "platform/scripted.hpp"
#include "reader_fixture.hpp"
#include "sim/epc.hpp"
#include "sim/reader.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::Bytes;
using platform::hex;
using platform::to_hex;

// The test's own CRC-16/MCRF4XX and intprotv4 reply encoder (for the long replies).
uint16_t test_crc(const Bytes& b) {
  // Start value FFFF, low bit first, the reversed polynomial 8408 and no final XOR. Each byte goes
  // into the low half of the register, then eight shifts follow.
  uint16_t crc = 0xFFFF;
  for (uint8_t x : b) {
    crc ^= x;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
  }
  return crc;
}

// The length counts from the status to the end of the CRC, so 4 data bytes give 7. It takes two
// bytes, and the high one is needed from 253 data bytes on.
Bytes intprot_reply(uint8_t sequence, uint8_t status, const Bytes& data) {
  const size_t len = data.size() + 3;
  Bytes f(5 + data.size());
  const uint8_t head[] = {0x02, sequence, static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len), status};
  std::copy(std::begin(head), std::end(head), f.begin());
  std::copy(data.begin(), data.end(), f.begin() + 5);
  // The CRC covers everything from the leading 02 on, so it is taken before its own two bytes are
  // added. They go low byte first: A44E becomes 4E A4.
  uint16_t crc = test_crc(f);
  f.push_back(static_cast<uint8_t>(crc));
  f.push_back(static_cast<uint8_t>(crc >> 8));
  return f;
}

// Two anchors for the encoder: the check value over the digits 1 to 9 for the CRC alone, and a
// complete frame that the word read tests below also use literally. The tests with long replies
// rest on both.
TEST(EpcTestEncoder, CrcCheckValue) {
  EXPECT_EQ(test_crc(Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0x6F91);
  EXPECT_EQ(to_hex(intprot_reply(7, 0, hex("11 22 33 44"))), "02 07 00 07 00 11 22 33 44 4E A4");
}

const char* const kEpc = "E2 80 11 60 60 00 02 04 AA BB CC DD";

class EpcTest : public testing_reader::ScriptedTest {
 protected:
  // The sequence byte is pinned to 7, which makes the frames and their CRCs constant; a reply with
  // another sequence byte is refused. Except for read_epc_code_intprotv4, the calls below need
  // protocol type 4 to get as far as a frame.
  EpcTest() {
    driver.set_sequence_source([] { return uint8_t{7}; });
    driver.settings.interface_type = 868;
    driver.settings.protocol_type = 4;
  }

  std::vector<std::string> writes() const {
    std::vector<std::string> out;
    for (const auto& w : device.writes()) out.push_back(to_hex(w.bytes));
    return out;
  }

  void reply_with(const Bytes& bytes, uint32_t delay_ms = 0) {
    device.script({platform::pieces({{delay_ms, bytes}})});
  }

  // Fills all four outputs with 0xEE first, so a test can tell a written element from one left
  // alone. An argument of 0 stands for the fixture's own handle; -1 goes through as it is.
  uint32_t inventory(int32_t on = 0) {
    std::memset(count, 0xEE, sizeof count);
    std::memset(classes, 0xEE, sizeof classes);
    std::memset(lengths, 0xEE, sizeof lengths);
    std::memset(ids, 0xEE, sizeof ids);
    return uhf::read_epc_gen2(driver, on == 0 ? handle : on, {count, classes, lengths, ids});
  }

  uint8_t count[1];
  // Twice the 32 entries an inventory stores, with 16 spare identifier bytes below, so that a
  // write past the last entry lands in memory the tests can inspect.
  uint8_t classes[64];
  uint8_t lengths[64];
  uint8_t ids[uhf::kInventoryIdentifiersSize + 16];
};

// ---------------------------------------------------------------------------
// Inventory requests: the access string and the filter.

struct InventoryRequestCase {
  const char* name;
  uint8_t extended;
  bool set_filter;
  const char* request;
};

// The extended parameter follows the access byte 01 when it is not 0. The filter comes after it
// when the value 8 is set and a filter exists: bank 01, the pointer 32 as 20 hex, the 16 bits as
// 10 hex and the mask 30 00. The first two rows have a filter set and still send none.
const InventoryRequestCase kInventoryRequests[] = {
    {"extended 0: access 01 alone", 0, true, "02 07 00 06 30 10 FF 01 4D AC"},
    {"extended 1: access 01 01, no filter", 1, true, "02 07 00 07 30 10 FF 01 01 EF 8C"},
    {"extended 8: filter bank 1, pointer 32, 16 bits 30 00", 8, true,
     "02 07 00 0E 30 10 FF 01 08 01 20 00 00 10 30 00 7E A2"},
    {"extended 8, filter never set: empty third string", 8, false,
     "02 07 00 07 30 10 FF 01 08 2E 11"},
};

TEST_F(EpcTest, InventoryRequests) {
  for (const auto& c : kInventoryRequests) {
    SCOPED_TRACE(c.name);
    device.clear_records();
    // The filter outlasts a call, so it is wiped before each row; the last row depends on finding
    // none.
    driver.settings.epc_filter.fill(0);
    if (c.set_filter) {
      const uint8_t mask[] = {0x30, 0x00};
      ASSERT_EQ(set_epc_filter(driver, 1, 32, 16, mask), 0u);
    }
    driver.settings.epc_extended_parameter = c.extended;
    reply_with(hex("02 07 00 04 00 00 9B 53"));
    EXPECT_EQ(inventory(), 0u);
    EXPECT_EQ(writes(), std::vector<std::string>{c.request});
  }
}

// ---------------------------------------------------------------------------
// Inventory replies.

TEST_F(EpcTest, InventoryOfNoneLeavesTheBuffersUntouched) {
  reply_with(hex("02 07 00 04 00 00 9B 53"));
  EXPECT_EQ(inventory(), 0u);
  EXPECT_EQ(count[0], 0);
  EXPECT_EQ(classes[0], 0xEE);
  EXPECT_EQ(lengths[0], 0xEE);
  EXPECT_EQ(ids[0], 0xEE);
}

// The data are the count 01, the length 0C and twelve identifier bytes. The class 3 is not among
// them; the driver supplies it for each entry.
TEST_F(EpcTest, InventoryOfOne) {
  reply_with(hex(std::string("02 07 00 11 00 01 0C ") + kEpc + " BA D0"));
  EXPECT_EQ(inventory(), 0u);
  EXPECT_EQ(count[0], 1);
  EXPECT_EQ(classes[0], 3);
  EXPECT_EQ(lengths[0], 12);
  EXPECT_EQ(to_hex(ids, 12), kEpc);
  EXPECT_EQ(ids[12], 0xEE);
}

// 32 transponders with 96-bit and 128-bit EPCs: 481 data bytes, whose low 8 bits (0xE1)
// say nothing about where the entries end.
TEST_F(EpcTest, InventoryOfThirtyTwoBeyond255DataBytes) {
  // One count byte, 16 entries of 1 + 12 and 16 entries of 1 + 16 make 1 + 208 + 272 = 481. With
  // mixed lengths an entry's place depends on those before it, in the reply and in the output
  // alike, where identifiers lie end to end without padding.
  Bytes data = {32};
  Bytes expected_ids;
  for (int i = 0; i < 32; ++i) {
    const uint8_t n = i % 2 == 0 ? 12 : 16;
    data.push_back(n);
    for (uint8_t k = 0; k < n; ++k) {
      data.push_back(static_cast<uint8_t>(i * 16 + k));
      expected_ids.push_back(static_cast<uint8_t>(i * 16 + k));
    }
  }
  ASSERT_EQ(data.size(), 481u);
  reply_with(intprot_reply(7, 0, data));
  EXPECT_EQ(inventory(), 0u);
  EXPECT_EQ(count[0], 32);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(classes[i], 3);
    EXPECT_EQ(lengths[i], i % 2 == 0 ? 12 : 16);
  }
  EXPECT_EQ(to_hex(ids, expected_ids.size()), to_hex(expected_ids));
  EXPECT_EQ(classes[32], 0xEE);
}

TEST_F(EpcTest, InventoryCountAbove32Reports32) {
  // The surplus entries are dropped without an error. Entry 31 is the last one taken: at 2 bytes
  // each it starts at 62 and holds 1F A5. Index 64, where entry 32 would go, keeps its fill.
  Bytes data = {40};
  for (int i = 0; i < 40; ++i) data.insert(data.end(), {2, static_cast<uint8_t>(i), 0xA5});
  reply_with(intprot_reply(7, 0, data));
  EXPECT_EQ(inventory(), 0u);
  EXPECT_EQ(count[0], 32);
  EXPECT_EQ(lengths[31], 2);
  EXPECT_EQ(to_hex(ids + 62, 2), "1F A5");
  EXPECT_EQ(lengths[32], 0xEE);
  EXPECT_EQ(ids[64], 0xEE);
}

struct InventoryReplyCase {
  const char* name;
  const char* reply;  // "" = silence
  uint32_t result;
};

// The rows cover entries that do not fit the data, a frame without a count, and frames refused as
// a whole. In the first row the second entry claims 5 bytes where 2 are left. The reader's own
// status passes through unchanged.
const InventoryReplyCase kInventoryFailures[] = {
    {"entry runs past the data", "02 07 00 0A 00 02 02 AA BB 05 CC DD 9B B6", 63},
    // The entry would end on the CRC's first byte: one byte past the data.
    {"entry one byte past the data", "02 07 00 06 00 01 02 AA 5F E8", 63},
    {"no data at all", "02 07 00 03 00 49 5B", 63},
    {"reader status", "02 07 00 03 04 6D 1D", 4},
    {"bad checksum", "02 07 00 04 00 00 9B 54", 63},
    {"wrong sequence", "02 08 00 04 00 00 9B 53", 63},
    {"silence", "", 63},
};

TEST_F(EpcTest, InventoryFailures) {
  for (const auto& c : kInventoryFailures) {
    SCOPED_TRACE(c.name);
    device.script({*c.reply ? platform::reply(c.reply) : platform::silence()});
    EXPECT_EQ(inventory(), c.result);
  }
}

TEST_F(EpcTest, InventoryEntryRunningPastKeepsWhatCameBefore) {
  // Entries are stored as they are read, so a failure can leave the outputs partly filled: the
  // count says 2, though just the first entry was written. A caller must look at the result before
  // the count.
  reply_with(hex("02 07 00 0A 00 02 02 AA BB 05 CC DD 9B B6"));
  EXPECT_EQ(inventory(), 63u);
  EXPECT_EQ(count[0], 2);
  EXPECT_EQ(lengths[0], 2);
  EXPECT_EQ(to_hex(ids, 2), "AA BB");
  EXPECT_EQ(lengths[1], 0xEE);
  EXPECT_EQ(ids[2], 0xEE);
}

// The reply may come up to the wait plus link_read's own 60 ms on a COM port.
TEST_F(EpcTest, InventoryWaitsUpTo800Ms) {
  // 750 ms is within the wait; 900 ms is beyond even 800 + 60 = 860.
  reply_with(hex("02 07 00 04 00 00 9B 53"), 750);
  EXPECT_EQ(inventory(), 0u);
  reply_with(hex("02 07 00 04 00 00 9B 53"), 900);
  EXPECT_EQ(inventory(), 63u);
}

// The intprotv4 inventory goes out under any protocol type; the generic one only under 4.
TEST_F(EpcTest, InventoryByProtocolType) {
  driver.settings.protocol_type = 3;
  EXPECT_EQ(inventory(), 79u);
  EXPECT_TRUE(device.writes().empty());
  reply_with(hex("02 07 00 04 00 00 9B 53"));
  EXPECT_EQ(uhf::read_epc_code_intprotv4(driver, handle, {count, classes, lengths, ids}), 0u);
  EXPECT_EQ(writes(), std::vector<std::string>{"02 07 00 06 30 10 FF 01 4D AC"});
}

// ---------------------------------------------------------------------------
// Word read.

struct ReadCase {
  const char* name;
  uint32_t bank, start, length;
  size_t target_length;  // bytes of the test target (kEpc, or 00 01 02 ... for 40)
  const char* reply;     // "" = no exchange expected
  uint32_t result;
  const char* request;   // "" = nothing sent
  const char* out;       // "" = not checked
};

// The frame holds the bank, the word address in three bytes and the word count. The start is
// rounded down to a word and the length up: 5 bytes from byte 4 become 3 words from word 2, so 6
// bytes come back. An odd start of 5 also begins at word 2, that is at byte 4. 255 bytes would be
// 128 words or 256 bytes, one more than the output's length byte can express.
const ReadCase kReads[] = {
    {"4 bytes from 0 of bank 3, 12-byte EPC", 3, 0, 4, 12, "02 07 00 07 00 11 22 33 44 4E A4", 0,
     "02 07 00 17 30 12 FF 01 03 00 00 00 02 E2 80 11 60 60 00 02 04 AA BB CC DD 61 ED",
     "04 11 22 33 44"},
    {"5 bytes from 4: 3 words from word 2", 1, 4, 5, 0, "02 07 00 09 00 11 22 33 44 55 66 2A A4", 0,
     "02 07 00 0B 30 12 FF 01 01 00 00 02 03 CD 7C", "06 11 22 33 44 55 66"},
    {"odd start 5: word 2", 3, 5, 2, 0, "02 07 00 07 00 11 22 33 44 4E A4", 0,
     "02 07 00 0B 30 12 FF 01 03 00 00 02 01 57 49", ""},
    {"40-byte target: its first 31 bytes", 2, 0, 2, 40, "02 07 00 07 00 11 22 33 44 4E A4", 0,
     "02 07 00 2A 30 12 FF 01 02 00 00 00 01 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 "
     "11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 98 59",
     ""},
    {"length 0", 3, 0, 0, 0, "", 79, "", ""},
    {"more words than a reply string holds", 3, 0, 255, 0, "", 79, "", ""},
    {"empty reply data", 3, 5, 2, 0, "02 07 00 03 00 49 5B", 63,
     "02 07 00 0B 30 12 FF 01 03 00 00 02 01 57 49", ""},
    {"reader status", 3, 5, 2, 0, "02 07 00 03 04 6D 1D", 4,
     "02 07 00 0B 30 12 FF 01 03 00 00 02 01 57 49", ""},
};

TEST_F(EpcTest, ReadWords) {
  Bytes long_target;
  for (int i = 0; i < 40; ++i) long_target.push_back(static_cast<uint8_t>(i));
  const Bytes epc = hex(kEpc);
  for (const auto& c : kReads) {
    SCOPED_TRACE(c.name);
    device.clear_records();
    if (*c.reply) device.script({platform::reply(c.reply)});
    const uint8_t* target = c.target_length == 12 ? epc.data() : long_target.data();
    uint8_t out[256] = {};
    uhf::Target t{c.target_length == 0 ? nullptr : target, static_cast<uint8_t>(c.target_length)};
    EXPECT_EQ(uhf::read_words(driver, handle, c.bank, c.start, c.length, t, out), c.result);
    std::vector<std::string> expected;
    if (*c.request) expected.push_back(c.request);
    EXPECT_EQ(writes(), expected);
    if (*c.out) {
      EXPECT_EQ(to_hex(out, out[0] + 1u), c.out);
    }
  }
}

TEST_F(EpcTest, ReadWaitsUpTo300Ms) {
  reply_with(hex("02 07 00 07 00 11 22 33 44 4E A4"), 250);
  uint8_t out[256] = {};
  EXPECT_EQ(uhf::read_words(driver, handle, 3, 0, 4, {}, out), 0u);
  reply_with(hex("02 07 00 07 00 11 22 33 44 4E A4"), 400);
  EXPECT_EQ(uhf::read_words(driver, handle, 3, 0, 4, {}, out), 63u);
}

// A reply with more data than a length-prefixed string holds is refused, and nothing
// beyond the 256 bytes of the output is written.
TEST_F(EpcTest, ReadReplyBeyondOneStringIsRefused) {
  // The request for 254 bytes, 127 words, is valid, so the refusal comes from the 300 data bytes
  // of the reply. The buffer has four bytes past the 256 of a full string to catch an overrun.
  reply_with(intprot_reply(7, 0, Bytes(300, 0x5A)));
  uint8_t out[260];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(uhf::read_words(driver, handle, 3, 0, 254, {}, out), 63u);
  EXPECT_EQ(out[256], 0xEE);
}

// ---------------------------------------------------------------------------
// Word write, lock, kill.

TEST_F(EpcTest, WriteFourBytesSendsTwoWords) {
  // One frame per word, each with its own reply. Start 6 is word 3; the address then counts up, so
  // 11 22 goes to word 3 and 33 44 to word 4, and each frame repeats the target.
  device.script({platform::reply("02 07 00 03 00 49 5B"), platform::reply("02 07 00 03 00 49 5B")});
  const Bytes epc = hex(kEpc);
  const uint8_t data[] = {0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(uhf::write_words(driver, handle, 3, 6, 4, {epc.data(), 12}, data), 0u);
  EXPECT_EQ(writes(), (std::vector<std::string>{
                          "02 07 00 18 30 14 FF 00 03 00 00 03 11 22 E2 80 11 60 60 00 02 04 AA "
                          "BB CC DD A2 5F",
                          "02 07 00 18 30 14 FF 00 03 00 00 04 33 44 E2 80 11 60 60 00 02 04 AA "
                          "BB CC DD 11 3C"}));
}

TEST_F(EpcTest, WriteStopsAtTheFirstStatus) {
  // Status 04 for the first word ends the write, and the second reply stays unused. Words go out
  // one by one, so a failure at a later word would come after the earlier ones had been sent.
  device.script({platform::reply("02 07 00 03 04 6D 1D"), platform::reply("02 07 00 03 00 49 5B")});
  const uint8_t data[] = {0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(uhf::write_words(driver, handle, 3, 0, 4, {}, data), 4u);
  EXPECT_EQ(device.writes().size(), 1u);
}

// An odd length never reads beyond the caller's bytes: the last word's low byte is 00.
TEST_F(EpcTest, WriteOddLengthPadsTheLastWord) {
  // Start 1 rounds down to word 0, so 11 goes to byte 0 of the bank, not to byte 1. The last word
  // is 33 00, which means that an odd length also sets the byte after the caller's last one to
  // zero.
  device.script({platform::reply("02 07 00 03 00 49 5B"), platform::reply("02 07 00 03 00 49 5B")});
  const uint8_t data[] = {0x11, 0x22, 0x33};
  EXPECT_EQ(uhf::write_words(driver, handle, 3, 1, 3, {}, data), 0u);
  EXPECT_EQ(writes(), (std::vector<std::string>{"02 07 00 0C 30 14 FF 00 03 00 00 00 11 22 66 9F",
                                                "02 07 00 0C 30 14 FF 00 03 00 00 01 33 00 29 D7"}));
}

// Length 0 and null data are argument errors, 79. The start 2000000 hex is word 1000000 hex, one
// past what the three address bytes can hold, and has a result of its own, 17.
TEST_F(EpcTest, WriteRefusals) {
  const uint8_t data[] = {0x11, 0x22};
  EXPECT_EQ(uhf::write_words(driver, handle, 3, 0, 0, {}, data), 79u);
  EXPECT_EQ(uhf::write_words(driver, handle, 3, 0, 2, {}, nullptr), 79u);
  EXPECT_EQ(uhf::write_words(driver, handle, 3, 0x2000000, 2, {}, data), 17u);
  EXPECT_TRUE(device.writes().empty());
}

TEST_F(EpcTest, LockPayloadShiftedByFourBits) {
  // The 20 bits sit at the top of three bytes: FFFFF shifted by 4 is FF FF F0. FFF00001 loses its
  // upper 12 bits and becomes 00 00 10.
  device.script({platform::reply("02 07 00 03 00 49 5B"), platform::reply("02 07 00 03 00 49 5B")});
  const Bytes epc = hex(kEpc);
  EXPECT_EQ(uhf::lock(driver, handle, 0xFFFFF, {epc.data(), 12}), 0u);
  // Bits above the 20-bit field do not travel.
  EXPECT_EQ(uhf::lock(driver, handle, 0xFFF00001, {}), 0u);
  EXPECT_EQ(writes(), (std::vector<std::string>{
                          "02 07 00 15 30 18 FF 00 FF FF F0 E2 80 11 60 60 00 02 04 AA BB CC DD "
                          "DD 71",
                          "02 07 00 09 30 18 FF 00 00 00 10 86 63"}));
}

TEST_F(EpcTest, KillSendsPasswordAndOption) {
  device.script({platform::reply("02 07 00 03 00 49 5B")});
  const Bytes epc = hex(kEpc);
  const uint8_t password[] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(uhf::kill(driver, handle, password, 0x00, {epc.data(), 12}), 0u);
  EXPECT_EQ(writes(), std::vector<std::string>{"02 07 00 17 30 16 FF 00 12 34 56 78 00 E2 80 11 60 "
                                               "60 00 02 04 AA BB CC DD 6D FF"});
}

TEST_F(EpcTest, KillWithoutPasswordSendsNothing) {
  EXPECT_EQ(uhf::kill(driver, handle, nullptr, 0, {}), 79u);
  EXPECT_TRUE(device.writes().empty());
}

// Lock and kill exist under protocol type 4 only; nothing else answers 79 either.
TEST_F(EpcTest, OperationsByProtocolType) {
  const uint8_t password[] = {1, 2, 3, 4};
  const uint8_t data[] = {1, 2};
  uint8_t out[256];
  // Lock and kill are checked under all six types. For 4097 the loop goes no further, so the
  // inventory, read and write checks cover the other five.
  for (int32_t protocol : {2, 3, 4097, 4098, 4099, 4100}) {
    SCOPED_TRACE(protocol);
    driver.settings.protocol_type = protocol;
    EXPECT_EQ(uhf::lock(driver, handle, 1, {}), 79u);
    EXPECT_EQ(uhf::kill(driver, handle, password, 0, {}), 79u);
    if (protocol == 4097) continue;
    EXPECT_EQ(inventory(), 79u);
    EXPECT_EQ(uhf::read_words(driver, handle, 3, 0, 2, {}, out), 79u);
    EXPECT_EQ(uhf::write_words(driver, handle, 3, 0, 2, {}, data), 79u);
  }
  EXPECT_TRUE(device.writes().empty());
}

TEST_F(EpcTest, NoHandle) {
  // The arguments are valid and the protocol type is 4, so 63 is due to the handle alone.
  const uint8_t password[] = {1, 2, 3, 4};
  const uint8_t data[] = {1, 2};
  uint8_t out[256];
  EXPECT_EQ(inventory(-1), 63u);
  EXPECT_EQ(uhf::read_words(driver, -1, 3, 0, 2, {}, out), 63u);
  EXPECT_EQ(uhf::write_words(driver, -1, 3, 0, 2, {}, data), 63u);
  EXPECT_EQ(uhf::lock(driver, -1, 1, {}), 63u);
  EXPECT_EQ(uhf::kill(driver, -1, password, 0, {}), 63u);
  EXPECT_TRUE(device.writes().empty());
}

// ---------------------------------------------------------------------------
// End to end: the exports against the virtual reader.

class EpcSimTest : public testing_reader::SimTest {
 protected:
  // Reader and driver must agree on the protocol: the first line sets up the virtual reader, the
  // other two the driver, through setters that take no handle.
  EpcSimTest() {
    reader.settings().protocol = 4;
    c_set_interface_type(868);
    c_set_protocol_type(4);
  }

  uint32_t inventory() {
    // Lengths and count are cleared so that an earlier inventory cannot stand in for this one. The
    // classes and identifiers keep their old content, so they mean something just up to the new
    // count.
    std::memset(lengths, 0, sizeof lengths);
    count = 0;
    return iso18000_6_c_read_epc_gen2(handle, 0, &count, classes, lengths, ids);
  }

  uint8_t count = 0;
  uint8_t classes[32] = {};
  uint8_t lengths[32] = {};
  uint8_t ids[uhf::kInventoryIdentifiersSize] = {};
};

const Bytes kNarrow = hex("E2 80 11 60 60 00 02 04 AA BB CC DD");
const Bytes kWide = hex("30 08 33 B2 DD D9 01 40 00 00 00 00 00 00 12 34");

TEST_F(EpcSimTest, InventoryOfNoneOneAndTwo) {
  ASSERT_GT(handle, 0);
  ASSERT_EQ(inventory(), 0u);
  EXPECT_EQ(count, 0);
  reader.field().place<sim::EpcTag>(kNarrow);
  ASSERT_EQ(inventory(), 0u);
  EXPECT_EQ(count, 1);
  reader.field().place<sim::EpcTag>(kWide);
  ASSERT_EQ(inventory(), 0u);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(classes[0], 3);
  EXPECT_EQ(lengths[0], 12);
  EXPECT_EQ(lengths[1], 16);
  EXPECT_EQ(to_hex(ids, 12), to_hex(kNarrow));
  EXPECT_EQ(to_hex(ids + 12, 16), to_hex(kWide));
}

// 40 transponders: the reader reports all of them in 521 data bytes; 32 are taken.
TEST_F(EpcSimTest, InventoryOfMoreThan32) {
  for (int i = 0; i < 40; ++i) {
    Bytes epc = kNarrow;
    epc[11] = static_cast<uint8_t>(i);
    reader.field().place<sim::EpcTag>(epc);
  }
  ASSERT_EQ(inventory(), 0u);
  EXPECT_EQ(count, 32);
  EXPECT_EQ(lengths[31], 12);
  EXPECT_EQ(ids[31 * 12 + 11], 31);
}

TEST_F(EpcSimTest, DamagedRepliesFail) {
  reader.field().place<sim::EpcTag>(kNarrow);
  // Each fault is used up by one reply. All four calls end in 63, and the last inventory succeeds
  // on the same connection, so a damaged reply does not spoil the exchanges after it.
  reader.truncate_next(2);
  EXPECT_EQ(inventory(), 63u);
  reader.corrupt_checksum_next();
  EXPECT_EQ(inventory(), 63u);
  reader.wrong_sequence_next();
  uint8_t out[256];
  EXPECT_EQ(iso18000_6_c_read_words(handle, 0, 128, 2, 0, 4, nullptr, 0, out), 63u);
  reader.silence_next();
  EXPECT_EQ(iso18000_6_c_lock(handle, 0, 0, 0, nullptr, 0), 63u);
  ASSERT_EQ(inventory(), 0u);
  EXPECT_EQ(count, 1);
}

TEST_F(EpcSimTest, SelectFilterNarrowsTheInventory) {
  reader.field().place<sim::EpcTag>(kNarrow);
  reader.field().place<sim::EpcTag>(kWide);
  const uint8_t mask[] = {0x30, 0x08};
  // In the EPC bank the first 32 bits are the stored CRC and the protocol control word, so pointer
  // 32 is where the identifier starts. The mask 30 08 matches the wide one alone.
  ASSERT_EQ(c_set_EPC_filter(1, 32, 16, mask), 0u);
  c_set_EPC_extended_parameter(8);
  ASSERT_EQ(inventory(), 0u);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(to_hex(ids, 16), to_hex(kWide));
  // Without bit 3 the filter stays at home.
  c_set_EPC_extended_parameter(1);
  ASSERT_EQ(inventory(), 0u);
  EXPECT_EQ(count, 2);
}

TEST_F(EpcSimTest, ReadAndWriteWords) {
  auto& tag = reader.field().place<sim::EpcTag>(kNarrow);
  reader.field().place<sim::EpcTag>(kWide);
  uint8_t out[256] = {};
  // The TID of the addressed transponder.
  ASSERT_EQ(iso18000_6_c_read_words(handle, 0, 128, 2, 0, 12, kNarrow.data(), 12, out), 0u);
  EXPECT_EQ(to_hex(out, 13), "0C " + to_hex(tag.bank(2)));
  // User memory of the second one, from an odd byte address (its word 1).
  const uint8_t data[] = {0xCA, 0xFE, 0xBA, 0xBE};
  // Byte 3 belongs to word 1, so the four bytes land at 2 to 5, and the read from 0 shows two zero
  // bytes in front of them.
  ASSERT_EQ(iso18000_6_c_write_words(handle, 0, 128, 3, 3, 4, kWide.data(), 16, data), 0u);
  ASSERT_EQ(iso18000_6_c_read_words(handle, 0, 128, 3, 0, 8, kWide.data(), 16, out), 0u);
  EXPECT_EQ(to_hex(out, 9), "08 00 00 CA FE BA BE 00 00");
  EXPECT_EQ(to_hex(tag.bank(3).data(), 4), "00 00 00 00");
  // Beyond the 64 bytes of user memory.
  EXPECT_EQ(iso18000_6_c_read_words(handle, 0, 128, 3, 62, 4, nullptr, 0, out), 3u);
  // A transponder that is not there.
  const uint8_t stranger[] = {0x99, 0x99};
  EXPECT_EQ(iso18000_6_c_read_words(handle, 0, 128, 3, 0, 2, stranger, 2, out), 36u);
}

TEST_F(EpcSimTest, RewritingTheEpcChangesWhatTheInventoryFinds) {
  reader.field().place<sim::EpcTag>(kNarrow);
  const uint8_t word[] = {0x12, 0x34};
  // Byte 4 is word 2 of the EPC bank, the first word of the identifier. The write is addressed
  // with the old identifier, which no longer names this transponder once it has succeeded.
  ASSERT_EQ(iso18000_6_c_write_words(handle, 0, 128, 1, 4, 2, kNarrow.data(), 12, word), 0u);
  ASSERT_EQ(inventory(), 0u);
  EXPECT_EQ(to_hex(ids, 12), "12 34 11 60 60 00 02 04 AA BB CC DD");
}

TEST_F(EpcSimTest, LockRefusesLaterWrites) {
  auto& tag = reader.field().place<sim::EpcTag>(kNarrow);
  const uint8_t data[] = {0x01, 0x02};
  // This write is accepted before the lock, so status 4 for the same write afterwards is due to
  // the lock.
  ASSERT_EQ(iso18000_6_c_write_words(handle, 0, 128, 3, 0, 2, nullptr, 0, data), 0u);
  // User memory: mask bit 11 (write lock), action bit 1.
  ASSERT_EQ(iso18000_6_c_lock(handle, 0, 0, 0x00802, kNarrow.data(), 12), 0u);
  // In 802 hex, mask bit 11 says which setting changes and action bit 1, ten places lower, gives
  // its new value. In 2000 hex below, mask bit 13 is set and its action bit 3 is 0, which asks to
  // unlock the TID.
  EXPECT_TRUE(tag.write_locked(sim::EpcArea::user));
  EXPECT_EQ(iso18000_6_c_write_words(handle, 0, 128, 3, 0, 2, nullptr, 0, data), 4u);
  // The TID is permalocked: its lock cannot be lifted.
  EXPECT_EQ(iso18000_6_c_lock(handle, 0, 0, 0x02000, nullptr, 0), 4u);
}

TEST_F(EpcSimTest, Kill) {
  auto& tag = reader.field().place<sim::EpcTag>(kNarrow);
  tag.set_kill_password(0x0BADCAFE);
  reader.field().place<sim::EpcTag>(kWide);
  const uint8_t wrong[] = {0x0B, 0xAD, 0xCA, 0xFF};
  const uint8_t right[] = {0x0B, 0xAD, 0xCA, 0xFE};
  // A wrong password gets the reader's status 0F, while null is refused by the driver with 79.
  // Both attempts come before the real kill, since a killed transponder no longer answers.
  EXPECT_EQ(iso18000_6_c_kill(handle, 0, 0, wrong, 0, kNarrow.data(), 12), 0x0Fu);
  EXPECT_EQ(iso18000_6_c_kill(handle, 0, 0, nullptr, 0, kNarrow.data(), 12), 79u);
  // A kill password of 0 never kills.
  const uint8_t zero[] = {0, 0, 0, 0};
  EXPECT_EQ(iso18000_6_c_kill(handle, 0, 0, zero, 0, kWide.data(), 16), 0x0Fu);
  ASSERT_EQ(iso18000_6_c_kill(handle, 0, 0, right, 0, kNarrow.data(), 12), 0u);
  EXPECT_TRUE(tag.killed());
  ASSERT_EQ(inventory(), 0u);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(lengths[0], 16);
}

}  // namespace
}  // namespace zem
