// SPDX-License-Identifier: Apache-2.0
// NDEF on the virtual reader's NTAG21x and ISO 15693 transponders: reads of exactly
// the pages and blocks needed, writes that fit or are refused before any write,
// read-only containers, formatting, locking, hostile TLV areas, and a transponder
// lost after every command of a write.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/results.hpp"
#include "generic/ndef_tag.hpp"
#include "sim/ndef_tags.hpp"
#include "tests/generic_fixture.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using sim::Bytes;
using sim::from_hex;

// Runs the NDEF functions for Type 2 and Type 5 tags against simulated transponders. The fixture
// places a transponder, remembers the UID that Type 5 calls need, and wraps reading and writing;
// the tests then check the result code, the transponder's memory and the commands the simulated
// reader handled. Counting those commands proves that a refused write sent nothing and that a read
// took no more than it had to. The interrupted writes repeat one write with the transponder lost
// ever later, and exports are checked at the end.
const Bytes kNtagUid = from_hex("04 6A 2B 11 93 5C 80");
constexpr uint32_t kSlixSerial = 0x1A2B3C4Du;

// A message of n bytes: one record whose payload fills it (a short or long record).
Bytes message_of(size_t n) {
  Bytes m;
  if (n <= 3 + 255) {
    m = {0xD5, 0x00, static_cast<uint8_t>(n - 3)};  // TNF unknown, no type
  } else {
    const size_t p = n - 6;
    m = {0xC5, 0x00, static_cast<uint8_t>(p >> 24), static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
         static_cast<uint8_t>(p)};
  }
  for (size_t i = m.size(); i < n; ++i) m.push_back(static_cast<uint8_t>(i * 7 + 1));
  return m;
}

class NdefTagTest : public generic_testing::GenericSimTest {
 public:
  NdefTagTest() { use(1356, 3); }
  // Gives interrupted_writes, which is not a member of the fixture, a way to the reader.
  sim::Reader& sim_reader() { return reader; }

  sim::Iso14443aTag& ntag(sim::Iso14443aKind kind = sim::Iso14443aKind::ntag213) {
    return reader.field().place<sim::Iso14443aTag>(kind, kNtagUid);
  }
  // Records the UID of the transponder placed last. It has to run before a Type 5 read or write,
  // and where several are in the field the calls go to the latest one placed through it.
  sim::Iso15693Tag& iso(sim::Iso15693Chip chip = sim::Iso15693Chip::icode_slix) {
    auto& tag = reader.field().place<sim::Iso15693Tag>(chip, kSlixSerial);
    uid = tag.id();
    return tag;
  }
  const uint8_t* uid_for(uint32_t type) const { return type == ndef_tag::kType5 ? uid.data() : nullptr; }

  uint32_t read(uint32_t type, Bytes* out) {
    std::vector<uint8_t> buffer(4096);
    uint32_t n = 0;
    const uint32_t r = ndef_tag::read(default_driver(), type, uid_for(type), buffer.data(),
                                      static_cast<uint32_t>(buffer.size()), &n);
    // On failure the output is emptied, so a test that expects an error can compare the message
    // with an empty one.
    out->assign(buffer.begin(), buffer.begin() + (r == kOk ? n : 0));
    return r;
  }
  uint32_t write(uint32_t type, const Bytes& m, uint32_t* room = nullptr) {
    return ndef_tag::write(default_driver(), type, uid_for(type), m.data(), static_cast<uint32_t>(m.size()), room);
  }
  // Counts since the last clear_handled, so a test that writes first has to clear the list before
  // it counts the commands of a read.
  size_t count(uint16_t command) const {
    return static_cast<size_t>(std::count_if(reader.handled().begin(), reader.handled().end(),
                                             [&](const sim::Handled& h) { return h.request.command == command; }));
  }
  static std::string bytes(const sim::Transponder& t, size_t at, size_t n) {
    return platform::to_hex(t.memory().data() + at, n);
  }

  Bytes uid;
};

TEST_F(NdefTagTest, ReadsTheDemoMessageInTwoPageReads) {
  sim::place_demo(reader, "iso14443a");
  reader.clear_handled();
  Bytes m;
  ASSERT_EQ(read(ndef_tag::kType2, &m), kOk);
  EXPECT_EQ(platform::to_hex(m), "D1 01 13 55 04 65 78 61 6D 70 6C 65 2E 63 6F 6D 2F 7A 65 6D 64 72 76");
  // Container and TLV header from page 3, the message to byte 40 from page 7.
  EXPECT_EQ(count(0xC9), 2u);
  std::vector<std::string> pages;
  for (const auto& h : reader.handled()) pages.push_back(platform::to_hex(h.request.data));
  // The list covers every request handled, so one extra request of another kind would fail here as
  // well. The message is 23 bytes from byte 18 and ends at byte 40; two reads of 16 bytes, from
  // bytes 12 and 28, cover it.
  EXPECT_EQ(pages, (std::vector<std::string>{"03", "07"}));
}

struct RoundTrip {
  const char* name;
  uint32_t type;
  std::function<sim::Transponder&(NdefTagTest&)> place;
  size_t length;
  size_t tlv_at;  // the NDEF TLV's byte in the model's memory
  // The TLV's type and length as hex text with single blanks; the test works out the header's size
  // from the length of this text.
  const char* header;
};

class NdefRoundTrip : public NdefTagTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(NdefRoundTrip, WrittenMessageReadsBackAndSitsInItsTlv) {
  const RoundTrip& c = GetParam();
  sim::Transponder& tag = c.place(*this);
  const Bytes m = message_of(c.length);
  ASSERT_EQ(write(c.type, m), kOk);
  Bytes back;
  ASSERT_EQ(read(c.type, &back), kOk);
  EXPECT_EQ(back, m);
  // Two digits and a blank for each byte, with no blank after the last: "03 14" has 5 characters,
  // 5 / 3 + 1 = 2 bytes, and "03 FF 01 2C" has 11, which gives 4.
  const size_t header = std::string(c.header).size() / 3 + 1;
  EXPECT_EQ(bytes(tag, c.tlv_at, header), c.header);
  // The terminator follows the message directly. With 141 bytes on the NTAG213 it takes the last
  // of the 144 data bytes: 2 + 141 + 1.
  EXPECT_EQ(bytes(tag, c.tlv_at + header + c.length, 1), "FE");
}

INSTANTIATE_TEST_SUITE_P(
    Tags, NdefRoundTrip,
    ::testing::Values(
        RoundTrip{"ntag213_short", ndef_tag::kType2, [](NdefTagTest& t) -> sim::Transponder& { return t.ntag(); }, 20,
                  16, "03 14"},
        RoundTrip{"ntag213_full", ndef_tag::kType2, [](NdefTagTest& t) -> sim::Transponder& { return t.ntag(); }, 141,
                  16, "03 8D"},
        RoundTrip{"ntag215_long", ndef_tag::kType2,
                  [](NdefTagTest& t) -> sim::Transponder& { return t.ntag(sim::Iso14443aKind::ntag215); }, 300, 16,
                  "03 FF 01 2C"},
        RoundTrip{"ntag216_500", ndef_tag::kType2,
                  [](NdefTagTest& t) -> sim::Transponder& { return t.ntag(sim::Iso14443aKind::ntag216); }, 500, 16,
                  "03 FF 01 F4"},
        RoundTrip{"slix", ndef_tag::kType5, [](NdefTagTest& t) -> sim::Transponder& { return t.iso(); }, 60, 4,
                  "03 3C"},
        RoundTrip{"tagit", ndef_tag::kType5,
                  [](NdefTagTest& t) -> sim::Transponder& { return t.iso(sim::Iso15693Chip::tagit_hfi_plus); }, 200, 4,
                  "03 C8"},
        RoundTrip{"mb89r118_8_byte_blocks", ndef_tag::kType5,
                  [](NdefTagTest& t) -> sim::Transponder& { return t.iso(sim::Iso15693Chip::fujitsu_mb89r118); }, 999,
                  4, "03 FF 03 E7"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NdefTagTest, Type5ReadsTheMessageInMultipleBlockReadsWhereTheContainerOffersThem) {
  struct Case {
    const char* name;
    sim::Iso15693Chip chip;
    uint8_t features;
    size_t length;
    size_t block_reads;     // 0x43: the container, the TLV header, a last lone block
    size_t passthrough;     // 0x7C: the system information, then the multiple-block reads
  };
  // On the ICODE SLIX the 60-byte message runs from byte 6 to byte 65, so it ends in block 16.
  // With the flag, blocks 0 and 1 are read singly and the rest at once; without it all 17 blocks
  // are read singly, and one 7C request remains for the system information. On the 8-byte blocks
  // the container and the four-byte TLV header share block 0, so the second single read is the
  // last block.
  const Case cases[] = {
      // Blocks 2 to 16 in one read.
      {"slix", sim::Iso15693Chip::icode_slix, 0x01, 60, 2, 2},
      {"slix_without_the_flag", sim::Iso15693Chip::icode_slix, 0x00, 60, 17, 1},
      // 8-byte blocks 1 to 124 in four reads of 31, block 125 alone.
      {"mb89r118", sim::Iso15693Chip::fujitsu_mb89r118, 0x01, 999, 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reader.field().clear();
    auto& tag = iso(c.chip);
    // Byte 3 of the container carries the feature bits, and bit 0 offers multiple-block reads. It
    // is set before the write and has to survive it for the read to see it.
    tag.memory()[3] = c.features;
    const Bytes m = message_of(c.length);
    ASSERT_EQ(write(ndef_tag::kType5, m), kOk);
    // Leaves out the commands of the write, so that the counts below are those of the read alone.
    reader.clear_handled();
    Bytes back;
    ASSERT_EQ(read(ndef_tag::kType5, &back), kOk);
    EXPECT_EQ(back, m);
    EXPECT_EQ(count(0x43), c.block_reads);
    EXPECT_EQ(count(0x7C), c.passthrough);
  }
}

TEST_F(NdefTagTest, TooLargeIsRefusedBeforeAnyWriteWithTheRoom) {
  struct Case {
    const char* name;
    uint32_t type;
    std::function<void(NdefTagTest&)> place;
    uint32_t room;
    uint16_t write_command;
  };
  const Case cases[] = {
      // NTAG213: 144 data bytes, a two-byte header.
      {"ntag213", ndef_tag::kType2, [](NdefTagTest& t) { t.ntag(); }, 142, 0xCA},
      // NTAG216: 872 data bytes, a four-byte header.
      {"ntag216", ndef_tag::kType2, [](NdefTagTest& t) { t.ntag(sim::Iso14443aKind::ntag216); }, 868, 0xCA},
      // ICODE SLIX: 112 bytes, a four-byte container, 13 * 8 data bytes.
      {"slix", ndef_tag::kType5, [](NdefTagTest& t) { t.iso(); }, 102, 0x65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reader.field().clear();
    c.place(*this);
    reader.clear_handled();
    uint32_t room = 0;
    // One byte more than fits has to be refused, and room must be filled in although the call
    // fails.
    EXPECT_EQ(write(c.type, message_of(c.room + 1), &room), kNdefTooLarge);
    EXPECT_EQ(room, c.room);
    EXPECT_EQ(count(c.write_command), 0u);
    // The largest message fills the area to its last byte, 2 + 142 = 144 on the NTAG213, so no
    // terminator fits behind it and the write must still succeed.
    EXPECT_EQ(write(c.type, message_of(c.room), &room), kOk);
  }
}

TEST_F(NdefTagTest, ReadOnlyContainerRefusesWrites) {
  auto& t2 = ntag();
  // Byte 15 is the last byte of the container in page 3; its low half is the write access, and F
  // there means none.
  t2.memory()[15] = 0x0F;
  EXPECT_EQ(write(ndef_tag::kType2, message_of(10)), kNdefReadOnly);
  EXPECT_EQ(count(0xCA), 0u);
  Bytes m;
  EXPECT_EQ(read(ndef_tag::kType2, &m), kOk);  // the empty message still reads
  EXPECT_TRUE(m.empty());

  reader.field().clear();
  auto& t5 = iso();
  t5.memory()[1] = 0x43;  // write access "never"
  EXPECT_EQ(write(ndef_tag::kType5, message_of(10)), kNdefReadOnly);
  EXPECT_EQ(count(0x65), 0u);
}

// A write of a new message over an old one, with the transponder lost after every
// number of commands in turn: each time the tag reads as the old message, the empty
// one, or the new one, in that order, and the last run completes.
void interrupted_writes(NdefTagTest& t, uint32_t type, const std::function<sim::Transponder&()>& place,
                        const std::vector<sim::TagLoss::Key>& keys, size_t old_length, size_t new_length) {
  const Bytes old_message = message_of(old_length);
  Bytes new_message = message_of(new_length);
  // Changes the last byte away from the common pattern, so the new message is recognised only if
  // its end was written as well.
  new_message.back() ^= 0xFF;
  int stage = 0;  // 0 old, 1 empty, 2 new
  bool saw_empty = false;
  // Each round lets one more command through before the loss. The loop ends with the first cut
  // that the write no longer reaches.
  for (size_t cut = 0;; ++cut) {
    SCOPED_TRACE("cut after " + std::to_string(cut) + " commands");
    // Every round starts with a fresh transponder and the old message; remains of the previous
    // round would hide what this cut leaves behind.
    t.sim_reader().field().clear();
    place();
    ASSERT_EQ(t.write(type, old_message), kOk);
    uint32_t result = kOk;
    {
      // The loss is confined to this block, because the read that follows needs the transponder to
      // answer again.
      sim::TagLoss loss(t.sim_reader(), keys, cut);
      result = t.write(type, new_message);
      // A write may report success exactly when no loss happened, so an interrupted write that
      // claims to be complete fails here.
      EXPECT_EQ(result == kOk, !loss.happened()) << "result " << result;
    }
    Bytes now;
    ASSERT_EQ(t.read(type, &now), kOk);
    // A mixture of the two messages, or a new one cut short, gives -1 and fails the test.
    const int seen = now == old_message ? 0 : now.empty() ? 1 : now == new_message ? 2 : -1;
    ASSERT_NE(seen, -1) << platform::to_hex(now);
    // A later cut may not lead back to an earlier state: once the tag has read as empty, the old
    // message must not return.
    EXPECT_GE(seen, stage);
    stage = seen;
    saw_empty = saw_empty || seen == 1;
    if (result == kOk) {
      EXPECT_EQ(seen, 2);
      // At least one cut must fall where the tag reads as empty. This pins the order of the write:
      // the old message is withdrawn first, then the data is written, and the new length comes
      // last.
      EXPECT_TRUE(saw_empty);
      EXPECT_GT(cut, 3u);
      return;
    }
    // Stops the loop if a write never gets through.
    ASSERT_LT(cut, 400u);
  }
}

TEST_F(NdefTagTest, InterruptedWriteAlwaysLeavesAReadableMessageOnType2) {
  // Growing from 40 to 300 bytes turns the two-byte TLV header into a four-byte one, so the
  // message also starts two bytes later. The next case shrinks the message within a two-byte
  // header.
  interrupted_writes(*this, ndef_tag::kType2, [this]() -> sim::Transponder& { return ntag(sim::Iso14443aKind::ntag216); },
                     sim::type2_commands(), 40, 300);
  interrupted_writes(*this, ndef_tag::kType2, [this]() -> sim::Transponder& { return ntag(); }, sim::type2_commands(),
                     100, 9);
  // The TLV's type byte last in page 4, its length in page 5 (a proprietary TLV first).
  interrupted_writes(*this, ndef_tag::kType2,
                     [this]() -> sim::Transponder& {
                       auto& tag = ntag(sim::Iso14443aKind::ntag216);
                       const Bytes area = from_hex("FD 01 AA 03 00 FE");
                       // Offset 16 is page 4, the first one after the container. The type byte 03
                       // comes to byte 19 and its length to byte 20, so one page write cannot
                       // change both.
                       std::copy(area.begin(), area.end(), tag.memory().begin() + 16);
                       return tag;
                     },
                     sim::type2_commands(), 20, 280);
}

TEST_F(NdefTagTest, InterruptedWriteAlwaysLeavesAReadableMessageOnType5) {
  interrupted_writes(*this, ndef_tag::kType5, [this]() -> sim::Transponder& { return iso(); },
                     sim::type5_commands(sim::FrameKind::classic), 30, 70);
  // Here the header shrinks from four bytes to two, on blocks of 8 bytes, where container and
  // header lie in the same block.
  interrupted_writes(*this, ndef_tag::kType5,
                     [this]() -> sim::Transponder& { return iso(sim::Iso15693Chip::fujitsu_mb89r118); },
                     sim::type5_commands(sim::FrameKind::classic), 500, 20);
}

TEST_F(NdefTagTest, FormatsBlankTransponders) {
  auto& t2 = ntag(sim::Iso14443aKind::ntag215);
  sim::make_blank(t2);
  EXPECT_EQ(write(ndef_tag::kType2, message_of(5)), kNdefNotFormatted);
  // The container is one-way: not without its flag.
  EXPECT_EQ(ndef_tag::format(default_driver(), ndef_tag::kType2, nullptr, 0), kNdefNotConfirmed);
  EXPECT_EQ(count(0xCA), 0u);
  ASSERT_EQ(ndef_tag::format(default_driver(), ndef_tag::kType2, nullptr, ndef_tag::kFormatOneTime), kOk);
  // The size byte 3E stands for 62 * 8 = 496 data bytes, and an empty message with its terminator
  // follows at once, so the tag can be read straight after formatting.
  EXPECT_EQ(bytes(t2, 12, 8), "E1 10 3E 00 03 00 FE 00");
  ASSERT_EQ(write(ndef_tag::kType2, message_of(400)), kOk);

  reader.field().clear();
  auto& t5 = iso();
  sim::make_blank(t5);
  // Type 5 needs no flag here, since its container lies in an ordinary block that can be written
  // again.
  ASSERT_EQ(ndef_tag::format(default_driver(), ndef_tag::kType5, uid.data(), 0), kOk);
  // 0D is 13 * 8 = 104 data bytes, and the 01 announces multiple-block reads.
  EXPECT_EQ(bytes(t5, 0, 8), "E1 40 0D 01 03 00 FE 00");
  Bytes m;
  EXPECT_EQ(read(ndef_tag::kType5, &m), kOk);
  EXPECT_TRUE(m.empty());
}

TEST_F(NdefTagTest, FormattedOtherwiseNeedsForce) {
  // An NTAG213 whose container states another size: the one-time bits keep it.
  auto& t2 = ntag();
  // An NTAG213 would state 12 hex, which is 144 bytes. Bits of this page can be set but not
  // cleared, and 3E already contains the bits of 12, so even the forced format leaves 3E.
  t2.memory()[14] = 0x3E;
  t2.memory()[16] = 0xFD;  // a proprietary TLV where the message would go
  const uint32_t one_time = ndef_tag::kFormatOneTime;
  EXPECT_EQ(ndef_tag::format(default_driver(), ndef_tag::kType2, nullptr, one_time), kNdefFormattedOtherwise);
  EXPECT_EQ(count(0xCA), 0u);
  ASSERT_EQ(ndef_tag::format(default_driver(), ndef_tag::kType2, nullptr, one_time | ndef_tag::kFormatForce), kOk);
  EXPECT_EQ(bytes(t2, 12, 7), "E1 10 3E 00 03 00 FE");

  reader.field().clear();
  auto& t5 = iso();
  // The wrong size 05 is replaced by 0D under force, as this container can be rewritten, unlike
  // the one above.
  t5.memory()[2] = 0x05;
  EXPECT_EQ(ndef_tag::format(default_driver(), ndef_tag::kType5, uid.data(), 0), kNdefFormattedOtherwise);
  ASSERT_EQ(ndef_tag::format(default_driver(), ndef_tag::kType5, uid.data(), ndef_tag::kFormatForce), kOk);
  EXPECT_EQ(bytes(t5, 0, 7), "E1 40 0D 01 03 00 FE");
}

TEST_F(NdefTagTest, LockMakesTheTagReadOnly) {
  auto& t2 = ntag();
  // Has to be done before the lock, so that there is a message to show that reading still works
  // afterwards.
  ASSERT_EQ(write(ndef_tag::kType2, message_of(12)), kOk);
  ASSERT_EQ(ndef_tag::lock(default_driver(), ndef_tag::kType2, nullptr), kOk);
  EXPECT_EQ(bytes(t2, 15, 1), "0F");
  EXPECT_EQ(bytes(t2, 10, 2), "FF FF");          // static lock bytes
  EXPECT_EQ(bytes(t2, 40 * 4, 3), "FF FF FF");   // dynamic lock bytes of the NTAG213
  EXPECT_EQ(write(ndef_tag::kType2, message_of(5)), kNdefReadOnly);
  Bytes m;
  EXPECT_EQ(read(ndef_tag::kType2, &m), kOk);
  EXPECT_EQ(m, message_of(12));

  reader.field().clear();
  // Another ISO 15693 transponder first in the field: only the addressed one is locked.
  auto& other = reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_slix, 0x55555555u);
  auto& t5 = iso();
  // Uses the UID from the last iso() call, which belongs to the second of the two transponders.
  ASSERT_EQ(ndef_tag::lock(default_driver(), ndef_tag::kType5, uid.data()), kOk);
  EXPECT_EQ(bytes(t5, 1, 1), "43");
  // Blocks 0 to 26 are the container and the 104 data bytes: 4 + 104 = 108 bytes in blocks of 4.
  // Block 27 lies behind the data area and is not checked.
  for (size_t b = 0; b < 27; ++b) EXPECT_TRUE(t5.is_locked(b)) << b;
  EXPECT_EQ(bytes(other, 1, 1), "40");
  for (size_t b = 0; b < 28; ++b) EXPECT_FALSE(other.is_locked(b)) << b;
  EXPECT_EQ(write(ndef_tag::kType5, message_of(5)), kNdefReadOnly);
}

TEST_F(NdefTagTest, HostileTlvAreasGiveResultsNotReadsPastTheArea) {
  struct Case {
    const char* name;
    const char* from_page_3;
    uint32_t result;
    const char* message;
  };
  // The third container byte times 8 is the size of the area, and it bounds every length. In
  // message_past_the_area 02 gives 16 bytes, while the TLV claims 20 hex, that is 32. In
  // length_at_the_area_end 01 gives 8 bytes and the type 03 is the eighth, so its length would
  // have to come from outside. Such areas hold no message, whereas a wrong magic number, another
  // major version or barred reading counts as not formatted.
  const Case cases[] = {
      {"nulls_then_message", "E1 10 12 00  00 00 03 03 D0 00 00 FE", kOk, "D0 00 00"},
      {"three_byte_length", "E1 10 12 00  03 FF 00 03 D0 00 00 FE", kOk, "D0 00 00"},
      {"proprietary_skipped", "E1 10 12 00  FD 02 AA BB 03 03 D0 00 00 FE", kOk, "D0 00 00"},
      // A Memory Control TLV reserves page 6 (position 6 * 4, four bytes): the message
      // runs around it.
      {"memory_control_skipped", "E1 10 12 00  02 03 60 04 02 03 05 D1  EE EE EE EE  01 01 55 00 FE", kOk,
       "D1 01 01 55 00"},
      // A Lock Control TLV of 24 lock bits (three bytes) at page 6.
      {"lock_control_skipped", "E1 10 12 00  01 03 60 18 02 03 05 D1  EE EE EE 01  01 55 00 FE", kOk,
       "D1 01 01 55 00"},
      {"empty_message", "E1 10 12 00  03 00 FE", kOk, ""},
      {"terminator_first", "E1 10 12 00  FE 03 03 D0 00 00", kNdefNoMessage, ""},
      {"length_past_the_area", "E1 10 12 00  03 FF FF FF", kNdefNoMessage, ""},
      {"message_past_the_area", "E1 10 02 00  03 20 D0 00 00", kNdefNoMessage, ""},
      {"length_at_the_area_end", "E1 10 01 00  00 00 00 00 00 00 00 03", kNdefNoMessage, ""},
      {"control_reserving_everything", "E1 10 12 00  02 03 50 00 02 03 03 D0 00 00", kNdefNoMessage, ""},
      {"all_nulls", "E1 10 12 00", kNdefNoMessage, ""},
      {"not_ndef_magic", "E2 10 12 00  03 00 FE", kNdefNotFormatted, ""},
      {"version_2", "E1 20 12 00  03 00 FE", kNdefNotFormatted, ""},
      {"no_read_access", "E1 10 12 80  03 00 FE", kNdefNotFormatted, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reader.field().clear();
    auto& tag = ntag();
    // Clears the factory contents first, so that only the image decides the outcome.
    sim::make_blank(tag);
    const Bytes image = from_hex(c.from_page_3);
    // Byte 12 is the start of page 3, so an image begins with the container and its TLVs follow
    // from byte 16.
    std::copy(image.begin(), image.end(), tag.memory().begin() + 12);
    Bytes m;
    EXPECT_EQ(read(ndef_tag::kType2, &m), c.result);
    EXPECT_EQ(platform::to_hex(m), c.message);
  }
}

TEST_F(NdefTagTest, WriteKeepsTheReservedArea) {
  auto& tag = ntag();
  sim::make_blank(tag);
  const Bytes image = from_hex("E1 10 12 00  02 03 60 04 02 03 00 FE  EE EE EE EE");
  std::copy(image.begin(), image.end(), tag.memory().begin() + 12);
  const Bytes m = message_of(9);
  // The control TLV takes bytes 16 to 20, so the message TLV starts at 21 and only one message
  // byte fits before the reserved page 6. The other eight continue from byte 28.
  ASSERT_EQ(write(ndef_tag::kType2, m), kOk);
  EXPECT_EQ(bytes(tag, 24, 4), "EE EE EE EE");
  EXPECT_EQ(bytes(tag, 21, 3), "03 09 " + platform::to_hex(m.data(), 1));
  Bytes back;
  ASSERT_EQ(read(ndef_tag::kType2, &back), kOk);
  EXPECT_EQ(back, m);
}

TEST_F(NdefTagTest, Type5ContainerOfEightBytes) {
  auto& tag = iso(sim::Iso15693Chip::tagit_hfi_plus);
  sim::make_blank(tag);
  // Byte 2 is zero, so the size stands in the last two bytes: 00 1F is 31 * 8 = 248. The TLVs
  // start at byte 8, behind the longer container.
  const Bytes image = from_hex("E2 40 00 01 00 00 00 1F  03 03 D0 00 00 FE");
  std::copy(image.begin(), image.end(), tag.memory().begin());
  Bytes m;
  ASSERT_EQ(read(ndef_tag::kType5, &m), kOk);
  EXPECT_EQ(platform::to_hex(m), "D0 00 00");
  ndef_tag::Info info;
  ASSERT_EQ(ndef_tag::info(default_driver(), ndef_tag::kType5, uid.data(), &info), kOk);
  EXPECT_EQ(info.container_size, 8u);
  EXPECT_EQ(info.data_size, 248u);
  EXPECT_TRUE(info.multiple_block_read);
  // The TLV header takes two of the 248 bytes.
  EXPECT_EQ(info.room, 246u);
}

TEST_F(NdefTagTest, Type5NeedsItsUidAndAnsweringTransponder) {
  iso();
  std::vector<uint8_t> out(16);
  uint32_t n = 0;
  // A Type 5 call without a UID is turned down and not sent to whichever transponder answers; type
  // 4 on the next line gets the same result.
  EXPECT_EQ(ndef_tag::read(default_driver(), ndef_tag::kType5, nullptr, out.data(), 16, &n), kNotSupported);
  EXPECT_EQ(ndef_tag::read(default_driver(), 4, uid.data(), out.data(), 16, &n), kNotSupported);
  const Bytes other = from_hex("01 02 03 04 05 06 04 E0");
  // No transponder with that UID answers: the field holds none of it, not a link failure.
  EXPECT_EQ(ndef_tag::read(default_driver(), ndef_tag::kType5, other.data(), out.data(), 16, &n), kNoTransponder);
  EXPECT_EQ(ndef_tag::write(default_driver(), ndef_tag::kType5, other.data(), out.data(), 3, nullptr), kNoTransponder);
  EXPECT_EQ(ndef_tag::read(default_driver(), ndef_tag::kType5, uid.data(), out.data(), 16, &n), kOk);
  EXPECT_EQ(n, 0u);
}

TEST_F(NdefTagTest, ExportsWriteReadAndDecode) {
  iso();
  const Bytes m = from_hex("D1 01 08 55 01 6E 66 63 2E 63 6F 6D");
  uint32_t room = 0;
  ASSERT_EQ(zem_ndef_write(ZEM_NDEF_TYPE5, uid.data(), m.data(), 12, &room), 0u);
  // The room is reported on success too, and it is what the tag can hold altogether, not what is
  // left beside this message.
  EXPECT_EQ(room, 102u);
  uint8_t out[12] = {};
  uint32_t n = 0;
  // The buffer is one byte short. The call still reports the 12 bytes needed, so a caller can ask
  // again with a large enough one, as the next read does.
  EXPECT_EQ(zem_ndef_read(ZEM_NDEF_TYPE5, uid.data(), out, 11, &n), ZEM_NDEF_TOO_LARGE);
  EXPECT_EQ(n, 12u);
  ASSERT_EQ(zem_ndef_read(ZEM_NDEF_TYPE5, uid.data(), out, 12, &n), 0u);
  EXPECT_EQ(platform::to_hex(out, n), platform::to_hex(m));
  uint32_t info[8] = {};
  ASSERT_EQ(zem_ndef_info(ZEM_NDEF_TYPE5, uid.data(), info), 0u);
  // Compares the first word as it lies in memory, so the expected text puts the low byte first.
  EXPECT_EQ(platform::to_hex(reinterpret_cast<uint8_t*>(info), 4), "40 00 00 00");
  EXPECT_EQ(info[1], 104u);
  EXPECT_EQ(info[2], 6u);  // multiple-block read, a message TLV
  EXPECT_EQ(info[3], 12u);

  uint32_t count = 0, length = 0;
  // Type and id come with a count byte in front, 01 55 for the type U, so 256 bytes hold the
  // longest possible field of 255. The payload has no count byte and reports its size in length.
  uint8_t tnf = 0, type[256] = {}, id[256] = {}, payload[16] = {};
  ASSERT_EQ(zem_ndef_record(out, n, 0, &count, &tnf, type, id, payload, sizeof payload, &length), 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(tnf, 1u);
  EXPECT_EQ(platform::to_hex(type, 2), "01 55");
  EXPECT_EQ(id[0], 0u);
  EXPECT_EQ(platform::to_hex(payload, length), "01 6E 66 63 2E 63 6F 6D");
  // Record numbers start at 0, so with a single record number 1 is out of range.
  EXPECT_EQ(zem_ndef_record(out, n, 1, &count, &tnf, type, id, payload, sizeof payload, &length), ZEM_OUT_OF_RANGE);
  EXPECT_EQ(zem_ndef_record(out, 7, 0, &count, &tnf, type, id, payload, sizeof payload, &length), ZEM_NDEF_MALFORMED);
  // For a malformed message count is set to 0, and length carries the offset of the faulty record
  // in place of a payload size.
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(length, 0u);  // the record at offset 0 runs past the end
  EXPECT_STREQ(zem_result_meaning(ZEM_NDEF_READ_ONLY), "the NDEF capability container says read-only");
}

}  // namespace
}  // namespace zem
