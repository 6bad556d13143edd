// SPDX-License-Identifier: Apache-2.0
// zemg and PicoTag commands against the scripted device: request bytes, answers whole,
// refused, corrupted or missing, results and outputs, and the read-modify-write of the
// configuration block behind the block locks. Frames are written out literally
// (CRC-16/MCRF4XX, low byte first).
#include <gtest/gtest.h>

#include "families/classic/zemg.hpp"
#include "tests/classic_tag_cases.hpp"

namespace zem::testing_tags {
namespace {

// Checks the zemg_c_ and picotag_c_ calls byte by byte against scripted answers and then end to
// end against simulated tags. The two families meet in the configuration block: the lock calls of
// both read it as block 1, change bits of byte 3 and write the whole block back, so a completed
// lock sends two frames. The constants hold these frames for the tables, and small wrappers give
// the calls one signature for run(). The simulated tests depend on the order of calls, as written
// blocks and locks stay in the tag from step to step.
constexpr const char* kUidRequest = "01 B1 00 59 40";
constexpr const char* kUidReply = "01 00 08 11 22 33 44 55 66 77 88 49 AE";
// 18 is the mode and 05 the low byte of block 0x105; the high byte is not sent.
constexpr const char* kBlock16Request = "01 93 02 18 05 8A 49";
constexpr const char* kBlock16Reply =
    "01 00 10 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 9E 3D";
// Length 0x12 is 18: mode, block and 16 data bytes.
constexpr const char* kWrite16Request =
    "01 92 12 18 05 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF AE 61";
// The data byte 01 is what kIdentifySelector sends; selector 0 goes out as 06. The lock calls do
// not use this command but the block read of kReadConfigBlock.
constexpr const char* kConfigRequest = "01 B3 01 01 ED 72";
// Configuration block 10 20 30 xx 50 20 70 80: byte 3 = xx.
constexpr const char* kConfig00 = "01 00 08 10 20 30 00 50 20 70 80 BA 87";
// With all bits of byte 3 set, clearing one bit can be told from storing a fixed value.
constexpr const char* kConfigFF = "01 00 08 10 20 30 FF 50 20 70 80 E0 72";
constexpr const char* kConfig7F = "01 00 08 10 20 30 7F 50 20 70 80 B5 F8";
// Option 00, block 01, sent with B7, the command of picotag_c_read_block_8. The zemg lock uses it
// too.
constexpr const char* kReadConfigBlock = "01 B7 02 00 01 40 A9";
// The read, then the write. Length 0x0A is 10: option, block and 8 data bytes. The write replaces
// the whole block, so the seven bytes around byte 3 have to go back as they were read; 0x00 | 0x30
// gives the 30.
constexpr const char* kWriteWithLock30 = "01 B7 02 00 01 40 A9 01 B6 0A 00 01 10 20 30 30 50 20 70 80 B2 71";
// 0xFF & ~0x40 is 0xBF: releasing block 1 leaves the other seven bits alone.
constexpr const char* kWriteWithLockBF = "01 B7 02 00 01 40 A9 01 B6 0A 00 01 10 20 30 BF 50 20 70 80 1B 91";
// PicoTag locks by clearing a bit, numbered block - 6. Block 6 is bit 0, so 0x7F & ~0x01 is 0x7E.
constexpr const char* kWriteWithLock7E = "01 B7 02 00 01 40 A9 01 B6 0A 00 01 10 20 30 7E 50 20 70 80 28 D1";
// Block 12 is bit 12 - 6 = 6, and unlocking sets it: 0x00 | 0x40 is 0x40.
constexpr const char* kWriteWithLock40 = "01 B7 02 00 01 40 A9 01 B6 0A 00 01 10 20 30 40 50 20 70 80 41 64";
// Option 08, then 0B as the low byte of block 0x10B.
constexpr const char* kPicoWriteRequest = "01 B6 0A 08 0B 11 22 33 44 55 66 77 88 89 01";

uint32_t read_uid(int32_t h, uint8_t* out) { return zemg_c_read_uid(h, out); }
uint32_t read_block_16(int32_t h, uint8_t* out) { return zemg_c_read_block_16(h, 0x105, 0x18, out); }
uint32_t write_block_16(int32_t h, uint8_t*) { return zemg_c_write_block_16(h, 5, 0x18, kSixteen); }
// Unlike the other wrappers this one does not go through a C call, so it has to pass the driver as
// well as the handle.
uint32_t read_config(int32_t h, uint8_t* out) {
  return zemg::read_config_block(default_driver(), h, zemg::kIdentifySelector, out);
}
uint32_t pico_write(int32_t h, uint8_t*) { return picotag_c_write_block_8(h, 0x10B, 8, kEight); }

// The calls judge an answer by different rules, and the rows keep these apart. The block write and
// the lock bit accept start byte 81 as long as the CRC holds. The configuration read takes a
// refusal's status even with a wrong CRC, but block data only with a right one. The plain UID call
// sends the same request as the complete one and keeps 6 bytes, filling up with zeros under a
// length byte that still says 8.
TEST_F(ClassicTagTest, ZemgWireTable) {
  // Block index 2 has no lock and gives 79, while null data and a bad handle give 63; in all three
  // cases nothing is sent. When the configuration read is refused, its status is returned and no
  // write follows, since there is no block to write back.
  run({
      {"UID: the first 6 bytes, padded", read_uid, {kUidReply}, kUidRequest, 0,
       "08 11 22 33 44 55 66 00 00", 243},
      {"complete UID", [](int32_t h, uint8_t* out) { return zemg_c_read_complete_uid(h, out); },
       {kUidReply}, kUidRequest, 0, "08 11 22 33 44 55 66 77 88", 1},
      {"UID refused", read_uid, {kStatus10}, kUidRequest, 10, "EE", 1},
      {"UID, wrong start byte", read_uid, {"02 00 08 11 22 33 44 55 66 77 88 49 AE"}, kUidRequest,
       63, "EE", 1},
      {"UID, bad CRC", read_uid, {"01 00 08 11 22 33 44 55 66 77 88 49 AF"}, kUidRequest, 63, "EE"},
      {"read-only code", [](int32_t h, uint8_t* out) { return zemg_c_read_ro(h, out); }, {kUidReply},
       "01 90 00 B2 7A", 0, "08 11 22 33 44 55 66 77 88", 1},
      {"block read: mode byte, then the block's low byte", read_block_16, {kBlock16Reply},
       kBlock16Request, 0, "10 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"},
      {"block read refused", read_block_16, {kStatus10}, kBlock16Request, 10, "EE"},
      {"block read, rest missing", read_block_16, {"01 00 10 00 11 22 33"}, kBlock16Request, 63,
       "EE"},
      {"block write", write_block_16, {kDone}, kWrite16Request, 0},
      {"block write: the start byte is not tested", write_block_16, {kStatus10Start81},
       kWrite16Request, 10},
      {"block write, bad CRC", write_block_16, {"01 00 00 EF 64"}, kWrite16Request, 63},
      {"block write, silence", write_block_16, {""}, kWrite16Request, 63},
      {"block write, null data",
       [](int32_t h, uint8_t*) { return zemg_c_write_block_16(h, 5, 0, nullptr); }, {}, "", 63},
      {"lock bit, judged by its CRC", [](int32_t h, uint8_t*) { return zemg_c_set_lockbit(h); },
       {kDoneStart81}, "01 94 00 D2 1D", 0},
      {"lock bit, bad CRC", [](int32_t h, uint8_t*) { return zemg_c_set_lockbit(h); },
       {"01 00 00 EF 64"}, "01 94 00 D2 1D", 63},
      {"configuration block", read_config, {kConfig00}, kConfigRequest, 0,
       "08 10 20 30 00 50 20 70 80"},
      {"configuration selector 0 sends 06",
       [](int32_t h, uint8_t* out) { return zemg::read_config_block(default_driver(), h, 0, out); },
       {kConfig00}, "01 B3 01 06 52 06", 0},
      {"configuration refusal: status taken without its CRC", read_config, {"01 0A 00 00 00"},
       kConfigRequest, 10, "EE"},
      // A bare header with status 0 carries no block: a failure, never an empty success.
      {"configuration header with status 0", read_config, {kDone}, kConfigRequest, 63, "EE"},
      {"configuration block judged by its CRC", read_config,
       {"02 00 08 10 20 30 00 50 20 70 80 09 79"}, kConfigRequest, 0, "08 10 20 30 00"},
      {"configuration block, bad CRC", read_config, {"01 00 08 10 20 30 00 50 20 70 80 BA 88"},
       kConfigRequest, 63, "EE"},
      {"configuration block, silence", read_config, {""}, kConfigRequest, 63, "EE"},
      {"lock block 0 sets 0x30", [](int32_t h, uint8_t*) { return zemg_c_lock_block_16(h, 0, 0); },
       {kConfig00, kDone}, kWriteWithLock30, 0},
      {"release block 1 clears 0x40",
       [](int32_t h, uint8_t*) { return zemg_c_lock_block_16(h, 1, 1); }, {kConfigFF, kDone},
       kWriteWithLockBF, 0},
      {"lock, configuration read refused",
       [](int32_t h, uint8_t*) { return zemg_c_lock_block_16(h, 0, 0); }, {kStatus10},
       kReadConfigBlock, 10},
      {"lock, block index 2", [](int32_t h, uint8_t*) { return zemg_c_lock_block_16(h, 2, 0); }, {},
       "", 79},
      {"no handle", [](int32_t, uint8_t* out) { return zemg_c_read_uid(-1, out); }, {}, "", 63},
  });
}

// The answer starting with 02 has a valid CRC: read_config_block accepts these very bytes,
// picotag_c_read_block_8 returns 63 for them. The two checks are therefore not interchangeable.
// Blocks 5 and 13 lie just outside the lockable range of 6 to 12 and give 79 without a request.
TEST_F(ClassicTagTest, PicoTagWireTable) {
  // The last argument of picotag_c_lock_block_8 is 1 to lock and 0 to unlock. In
  // zemg_c_lock_block_16 it is the other way round, 0 locks and 1 releases, and a mix-up still
  // produces a well-formed frame.
  run({
      {"UID through the zemg complete-UID command",
       [](int32_t h, uint8_t* out) { return picotag_c_read_uid(h, out); }, {kUidReply}, kUidRequest,
       0, "08 11 22 33 44 55 66 77 88", 18},
      {"UID refused", [](int32_t h, uint8_t* out) { return picotag_c_read_uid(h, out); },
       {kStatus10}, kUidRequest, 10, "EE", 1},
      {"block read: option, block",
       [](int32_t h, uint8_t* out) { return picotag_c_read_block_8(h, 9, 16, out); }, {kConfig00},
       "01 B7 02 10 09 99 B0", 0, "08 10 20 30 00 50 20 70 80"},
      {"block read, wrong start byte",
       [](int32_t h, uint8_t* out) { return picotag_c_read_block_8(h, 9, 16, out); },
       {"02 00 08 10 20 30 00 50 20 70 80 09 79"}, "01 B7 02 10 09 99 B0", 63, "EE"},
      {"block write: option, the block's low byte, data", pico_write, {kDone}, kPicoWriteRequest, 0},
      {"block write: the start byte is not tested", pico_write, {kStatus10Start81},
       kPicoWriteRequest, 10},
      {"block write, bad CRC", pico_write, {"01 00 00 EF 64"}, kPicoWriteRequest, 63},
      {"block write, short answer", pico_write, {"01 00 00"}, kPicoWriteRequest, 63},
      {"lock block 6 clears bit 0", [](int32_t h, uint8_t*) { return picotag_c_lock_block_8(h, 6, 1); },
       {kConfig7F, kDone}, kWriteWithLock7E, 0},
      {"unlock block 12 sets bit 6",
       [](int32_t h, uint8_t*) { return picotag_c_lock_block_8(h, 12, 0); }, {kConfig00, kDone},
       kWriteWithLock40, 0},
      {"lock, the write fails", [](int32_t h, uint8_t*) { return picotag_c_lock_block_8(h, 12, 0); },
       {kConfig00, ""}, kWriteWithLock40, 63},
      {"lock block 5", [](int32_t h, uint8_t*) { return picotag_c_lock_block_8(h, 5, 1); }, {}, "",
       79},
      {"lock block 13", [](int32_t h, uint8_t*) { return picotag_c_lock_block_8(h, 13, 1); }, {},
       "", 79},
      {"no handle", [](int32_t, uint8_t* out) { return picotag_c_read_block_8(-1, 1, 0, out); }, {},
       "", 63},
  });
}

// As in the zemd table, the time is the command's wait plus 60 ms for the read that runs out: 25 +
// 60 = 85 for a UID, 85 + 60 = 145 for a block write, and 60 alone where a command has no wait.
TEST_F(ClassicTagTest, ZemgAndPicoTagWaits) {
  using platform::silence;
  // Two bytes are enough to end the wait of the UID and read-only code commands, so just the
  // read's 60 ms remain.
  const platform::Step refusal_begins = platform::reply("01 0A");
  // The header is complete, yet the total is 55 + 60 = 115: these block reads wait again for the
  // rest, which the zemd block read does not.
  const platform::Step header_only = platform::reply("01 00 10 00 11");
  const auto complete_uid = [](int32_t h, uint8_t* out) { return zemg_c_read_complete_uid(h, out); };
  const auto read_ro = [](int32_t h, uint8_t* out) { return zemg_c_read_ro(h, out); };
  const auto lockbit = [](int32_t h, uint8_t*) { return zemg_c_set_lockbit(h); };
  // Silence costs one wait and one read, 115 ms, because the lock gives up after the failed read
  // and never gets to the write.
  const auto lock_16 = [](int32_t h, uint8_t*) { return zemg_c_lock_block_16(h, 0, 0); };
  const auto pico_read = [](int32_t h, uint8_t* out) { return picotag_c_read_block_8(h, 9, 16, out); };
  // The configuration read asks for 13 bytes at once. A refusal of 5 bytes ends the wait early,
  // but the read still spends its 60 ms on the other 8; the result is nevertheless the status 10
  // and not 63.
  run({
      {"UID: 25 ms", read_uid, {silence()}, 63, 85},
      {"UID: the wait ends at 2 bytes", read_uid, {refusal_begins}, 63, 60},
      {"complete UID: the wait ends at 2 bytes", complete_uid, {refusal_begins}, 63, 60},
      {"read-only code: 25 ms", read_ro, {silence()}, 63, 85},
      {"read-only code: the wait ends at 2 bytes", read_ro, {refusal_begins}, 63, 60},
      {"block read: 55 ms for the header", read_block_16, {silence()}, 63, 115},
      {"block read: 55 ms for the rest", read_block_16, {header_only}, 63, 115},
      {"block write: 85 ms", write_block_16, {silence()}, 63, 145},
      {"lock bit: the read's own wait only", lockbit, {silence()}, 63, 60},
      // 60 ms for 5 bytes, then one read of 13 bytes with its own wait.
      {"configuration block: 60 ms", read_config, {silence()}, 63, 120},
      {"configuration refusal ends the wait", read_config, {platform::reply(kStatus10)}, 10, 60},
      {"block lock: the configuration read", lock_16, {silence()}, 63, 115},
      {"PicoTag block read: 55 ms for the header", pico_read, {silence()}, 63, 115},
      {"PicoTag block read: 55 ms for the rest", pico_read, {header_only}, 63, 115},
      {"PicoTag block write: 85 ms", pico_write, {silence()}, 63, 145},
  });
}

TEST_F(ClassicTagTest, PicoTagRefusalLeavesTheRestUnread) {
  // The reader's refusal is followed by 8 stray bytes: the status is returned straight
  // after the header, the 8 bytes are never read.
  device.script({platform::reply("01 0A 00 9F 9E 11 22 33 44 55 66 77 88")});
  uint8_t out[9];
  EXPECT_EQ(picotag_c_read_block_8(handle, 9, 16, out), 10u);
  // 13 bytes delivered less the 5 of the header. They stay in the input for whatever reads next,
  // unless that call clears it first.
  EXPECT_EQ(device.waiting(), 8u);
}

}  // namespace
}  // namespace zem::testing_tags

namespace zem::testing_tags {
namespace {

TEST_F(ClassicTagSimTest, ZemgRoundTrips) {
  // Keeping the reference lets the test look into the tag's configuration block without sending a
  // command.
  sim::ZemgTag& tag = reader.field().place<sim::ZemgTag>(
      sim::from_hex("11 22 33 44 55 66 77 88"), sim::from_hex("52 4F 01 02 03 04 05 06"), true);
  uint8_t out[17] = {};
  EXPECT_EQ(zemg_c_read_uid(handle, out), 0u);
  EXPECT_EQ(hex_of(out, 9), "08 11 22 33 44 55 66 00 00");
  EXPECT_EQ(drv_get_transponder_type(default_driver()), 243);
  EXPECT_EQ(zemg_c_read_complete_uid(handle, out), 0u);
  EXPECT_EQ(hex_of(out, 9), "08 11 22 33 44 55 66 77 88");
  EXPECT_EQ(zemg_c_read_ro(handle, out), 0u);
  EXPECT_EQ(hex_of(out, 9), "08 52 4F 01 02 03 04 05 06");
  EXPECT_EQ(zemg::read_config_block(default_driver(), handle, zemg::kIdentifySelector, out), 0u);
  // The 1 skips the length byte that comes first in the output.
  EXPECT_EQ(out[1 + zemg::kConfigFlagByte] & zemg::kConfigFlag, zemg::kConfigFlag);

  // Mode bit 0x40 reaches the upper area: the same block number, another block.
  EXPECT_EQ(zemg_c_write_block_16(handle, 5, 0x18, kSixteen), 0u);
  EXPECT_EQ(zemg_c_read_block_16(handle, 5, 0x18, out), 0u);
  EXPECT_EQ(hex_of(out, 17), "10 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
  EXPECT_EQ(zemg_c_read_block_16(handle, 5, 0x58, out), 0u);
  // The third byte decides: kSixteen begins 00 11, so 10 00 would fit the written block as well as
  // the untouched one.
  EXPECT_EQ(hex_of(out, 3), "10 00 00");

  // Locking block 0 in the configuration block refuses writes until it is released.
  EXPECT_EQ(zemg_c_lock_block_16(handle, 0, 0), 0u);
  EXPECT_EQ(tag.config_block[3], 0x30);
  EXPECT_EQ(zemg_c_write_block_16(handle, 0, 0, kSixteen), sim::kTagLocked);
  // Block 1 still takes a write, so the lock bits of block 0 do not reach its neighbour.
  EXPECT_EQ(zemg_c_write_block_16(handle, 1, 0, kSixteen), 0u);
  EXPECT_EQ(zemg_c_lock_block_16(handle, 0, 1), 0u);
  EXPECT_EQ(zemg_c_write_block_16(handle, 0, 0, kSixteen), 0u);

  // After the lock bit the configuration block is frozen.
  EXPECT_EQ(zemg_c_set_lockbit(handle), 0u);
  EXPECT_EQ(zemg_c_lock_block_16(handle, 1, 0), sim::kTagLocked);
  // The release above took 0x30 out again, and the refused lock added nothing.
  EXPECT_EQ(tag.config_block[3], 0x00);

  // An incomplete answer gives 63, just as a missing one does.
  reader.truncate_next(3);
  EXPECT_EQ(zemg_c_read_block_16(handle, 5, 0x18, out), 63u);
}

TEST_F(ClassicTagSimTest, PicoTagRoundTrips) {
  reader.field().place<sim::PicoTagTag>(sim::from_hex("E0 04 01 02 03 04 05 06"));
  uint8_t out[9] = {};
  EXPECT_EQ(picotag_c_read_uid(handle, out), 0u);
  EXPECT_EQ(hex_of(out, 9), "08 E0 04 01 02 03 04 05 06");
  EXPECT_EQ(drv_get_transponder_type(default_driver()), 18);

  // Written with option 0 and read back with option 16: here the option does not select another
  // block, unlike mode bit 0x40 of the zemg calls.
  EXPECT_EQ(picotag_c_write_block_8(handle, 7, 0, kEight), 0u);
  EXPECT_EQ(picotag_c_read_block_8(handle, 7, 16, out), 0u);
  EXPECT_EQ(hex_of(out, 9), "08 11 22 33 44 55 66 77 88");
  // Block 0 refuses the write although this test has not locked anything yet.
  EXPECT_EQ(picotag_c_write_block_8(handle, 0, 0, kEight), sim::kTagLocked);

  EXPECT_EQ(picotag_c_lock_block_8(handle, 7, 1), 0u);
  // Block 1 is the configuration block that the lock call has just rewritten, so its effect can be
  // read back like other data.
  EXPECT_EQ(picotag_c_read_block_8(handle, 1, 0, out), 0u);
  // Block 7 is bit 7 - 6 = 1, and 0x7F & ~0x02 is 0x7D; the index again skips the length byte.
  EXPECT_EQ(out[1 + 3], 0x7D);
  // The call takes 8 bytes, here the first half of kSixteen. They differ from kEight, so the next
  // read shows whether the refused write changed the block.
  EXPECT_EQ(picotag_c_write_block_8(handle, 7, 0, kSixteen), sim::kTagLocked);
  EXPECT_EQ(picotag_c_read_block_8(handle, 7, 0, out), 0u);
  EXPECT_EQ(hex_of(out, 9), "08 11 22 33 44 55 66 77 88");
  EXPECT_EQ(picotag_c_lock_block_8(handle, 7, 0), 0u);
  EXPECT_EQ(picotag_c_write_block_8(handle, 7, 0, kSixteen), 0u);
  EXPECT_EQ(picotag_c_read_block_8(handle, 7, 0, out), 0u);
  // 00 to 77 is the data of the last write, so unlocking did restore access and the old content is
  // gone.
  EXPECT_EQ(hex_of(out, 9), "08 00 11 22 33 44 55 66 77");
}

}  // namespace
}  // namespace zem::testing_tags
