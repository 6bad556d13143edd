// SPDX-License-Identifier: Apache-2.0
// zemd commands against the scripted device: request bytes, answers whole, refused,
// corrupted or missing, results and outputs. Frames are written out literally
// (CRC-16/MCRF4XX, low byte first).
#include <gtest/gtest.h>

#include "tests/classic_tag_cases.hpp"

namespace zem::testing_tags {
namespace {

// Runs the zemd_c_ calls first against scripted bytes, where request frames, results, outputs and
// waits are fixed in advance, and then against a simulated tag that keeps its blocks, codes and
// locks between calls. The constants and small wrapper functions feed the tables that run() works
// through; the wrappers give calls with different parameters one signature. In the scripted tests
// the answers are queued before the call that reads them. In the simulated tests the order of
// steps matters, since a block written, a code programmed or a lock set by one call decides what
// later calls return.
const uint8_t kCodeA[8] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};
// The first programming request carries all 16 bytes, the second just B1 to B8 after the 8 bytes
// of kCodeA. The values differ throughout, so a swapped or shifted code shows up in the request.
const uint8_t kCodeB[16] = {0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8,
                            0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xB0};

// The CRC 0x8C8B is correct for 02 00 00, so the 63 expected for this answer has to come from the
// start byte and not from the checksum.
constexpr const char* kDoneWrongStart = "02 00 00 8B 8C";
// Start byte, status 0, length 8, eight data bytes and the CRC: 13 bytes. The caller gets the
// length byte followed by the data, so its buffer needs 9 bytes, or 17 for a block.
constexpr const char* kCodeReply = "01 00 08 11 22 33 44 55 66 77 88 49 AE";
constexpr const char* kBlockReply =
    "01 00 10 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 9E 3D";
// Block 261 is 0x105, but the request has one byte for the block number, so 05 goes out and block
// 5 is the one addressed.
constexpr const char* kReadBlock5 = "01 82 01 05 BB E8";
// Length 0x11 is 17: the block byte 07 and 16 data bytes.
constexpr const char* kWriteBlock7 =
    "01 42 11 07 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 31 4A";
// Sent ahead of both programming commands, with the whole of kCodeB as its data.
constexpr const char* kProgPrepare =
    "01 0B 10 B1 B2 B3 B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF B0 FD 6C";
// Again 16 data bytes, but made of two halves: the current code, then the first 8 bytes of the new
// one. kProgWrite differs in the command byte, 0A for 09, and therefore in the CRC.
constexpr const char* kProgRead = "01 09 10 A1 A2 A3 A4 A5 A6 A7 A8 B1 B2 B3 B4 B5 B6 B7 B8 A8 BA";
constexpr const char* kProgWrite = "01 0A 10 A1 A2 A3 A4 A5 A6 A7 A8 B1 B2 B3 B4 B5 B6 B7 B8 90 BB";

uint32_t ro_code(int32_t h, uint8_t* out) { return zemd_c_read_ro_code(h, out); }
uint32_t ro_readonly(int32_t h, uint8_t* out) { return zemd_c_read_ro_readonly(h, out); }
uint32_t read_block_261(int32_t h, uint8_t* out) { return zemd_c_read_block(h, 261, out); }
// A write has no output; the unused parameter is there so that the call fits the same table column
// as the reads.
uint32_t write_block_7(int32_t h, uint8_t*) { return zemd_c_write_block(h, 7, kSixteen); }
// The 1 is the confirmation: with 0 the call returns 63 and sends nothing.
uint32_t prog_read(int32_t h, uint8_t*) {
  return zemd_c_prog_read_protect_code(h, 1, kCodeA, kCodeB);
}

// Results 5 and 10 are the reader's own status byte passed on. 63 stands for what is found on this
// side: a bad CRC, a wrong start byte, missing bytes, a null pointer, a missing confirmation or an
// invalid handle. For the last three the expected request is empty, because the arguments have to
// be checked before anything is sent.
TEST_F(ClassicTagTest, ZemdWireTable) {
  // EE in the output column means that the buffer was left as it was: a failed call must not
  // deliver part of an answer. The number at the end is 240 or 242 after a successful read-only
  // code command, the same values that drv_get_transponder_type gives in the simulated tests.
  run({
      {"read-only code", ro_code, {kCodeReply}, "01 88 00 E3 21", 0,
       "08 11 22 33 44 55 66 77 88", 240},
      {"read-only code refused", ro_code, {kStatus10}, "01 88 00 E3 21", 10, "EE EE", 1},
      {"read-only code, bad CRC", ro_code, {"01 00 08 11 22 33 44 55 66 77 88 49 AF"},
       "01 88 00 E3 21", 63, "EE EE", 1},
      {"read-only code, wrong start byte", ro_code, {"02 00 08 11 22 33 44 55 66 77 88 49 AE"},
       "01 88 00 E3 21", 63, "EE", 1},
      {"read-only code, rest missing", ro_code, {"01 00 08 11 22 33"}, "01 88 00 E3 21", 63, "EE"},
      {"read-only code, silence", ro_code, {""}, "01 88 00 E3 21", 63, "EE"},
      {"read-only probe", ro_readonly, {kCodeReply}, "01 8C 00 83 46", 0,
       "08 11 22 33 44 55 66 77 88", 242},
      {"read-only probe refused", ro_readonly, {kStatus5}, "01 8C 00 83 46", 5, "EE", 1},
      {"block read sends the low byte", read_block_261, {kBlockReply}, kReadBlock5, 0,
       "10 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF", 1},
      // The CRC over the first length + 3 bytes sits in the last two bytes, yet the
      // length byte says 15.
      {"block read, length byte not 16",
       read_block_261,
       {"01 00 0F 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 0C 3E"},
       kReadBlock5,
       63,
       "EE"},
      {"block read refused", read_block_261, {kStatus10}, kReadBlock5, 10, "EE"},
      {"block write", write_block_7, {kDone}, kWriteBlock7, 0},
      {"block write refused", write_block_7, {kStatus10}, kWriteBlock7, 10},
      {"block write, wrong start byte", write_block_7, {kDoneWrongStart}, kWriteBlock7, 63},
      {"block write, bad CRC", write_block_7, {"01 00 00 EF 64"}, kWriteBlock7, 63},
      {"block write, short answer", write_block_7, {"01 00 00 EF"}, kWriteBlock7, 63},
      {"block write, null data", [](int32_t h, uint8_t*) { return zemd_c_write_block(h, 7, nullptr); },
       {}, "", 63},
      {"read-only code write: block 0x80, code, 8 bytes of 0",
       [](int32_t h, uint8_t*) { return zemd_c_write_ro_code(h, kEight); },
       {kDone},
       "01 42 11 80 11 22 33 44 55 66 77 88 00 00 00 00 00 00 00 00 5E 62",
       0},
      {"lock bit", [](int32_t h, uint8_t*) { return zemd_c_set_lockbit(h); }, {kStatus10},
       "01 06 00 3F 37", 10},
      {"send read protect code", [](int32_t h, uint8_t*) { return zemd_c_send_read_protect_code(h, kEight); },
       {kDone}, "01 07 08 11 22 33 44 55 66 77 88 BC 6A", 0},
      {"send write protect code",
       [](int32_t h, uint8_t*) { return zemd_c_send_write_protect_code(h, kEight); }, {kStatus5},
       "01 08 08 11 22 33 44 55 66 77 88 60 C7", 5},
      {"send protect code, null code",
       [](int32_t h, uint8_t*) { return zemd_c_send_read_protect_code(h, nullptr); }, {}, "", 63},
      {"program, first answer corrupted", prog_read, {"01 00 00 EF 64", kDone}, kProgPrepare, 63},
      {"program, confirmation 0",
       [](int32_t h, uint8_t*) { return zemd_c_prog_read_protect_code(h, 0, kCodeA, kCodeB); }, {},
       "", 63},
      {"program, null code",
       [](int32_t h, uint8_t*) { return zemd_c_prog_read_protect_code(h, 1, kCodeA, nullptr); },
       {}, "", 63},
      {"no handle", [](int32_t, uint8_t* out) { return zemd_c_read_ro_code(-1, out); }, {}, "", 63},
  });
}

// Silence after the first frame is tolerated too, but an answer with a bad CRC ends the call with
// 63 before the second frame goes out, as a row of ZemdWireTable shows.
TEST_F(ClassicTagTest, ZemdTwoRequestsOfTheProgramming) {
  // The status of the first answer is not looked at; the second decides.
  struct Row {
    const char* name;
    Call call;
    // One entry for each request, in order; an empty string becomes silence.
    std::vector<std::string> replies;
    std::string request;
    uint32_t result;
  };
  // The two frames are joined because written_bytes() returns what the whole call sent, with no
  // mark between requests.
  const std::string both_read = std::string(kProgPrepare) + " " + kProgRead;
  const std::string both_write = std::string(kProgPrepare) + " " + kProgWrite;
  const Row rows[] = {
      {"read", prog_read, {kStatus10, kDone}, both_read, 0},
      {"write",
       [](int32_t h, uint8_t*) { return zemd_c_prog_write_protect_code(h, 7, kCodeA, kCodeB); },
       {kDone, kStatus10}, both_write, 10},
      {"first answer missing", prog_read, {"", kDone}, both_read, 0},
      {"second answer missing", prog_read, {kDone, ""}, both_read, 63},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Frames sent by the previous row would otherwise still be counted in the comparison below.
    device.clear_records();
    std::vector<platform::Step> steps;
    for (const std::string& s : r.replies) steps.push_back(s.empty() ? platform::silence() : platform::reply(s));
    device.script(steps);
    // The calls in these rows ignore their output parameter, so null is enough; a row that reads
    // data would need a real buffer.
    EXPECT_EQ(r.call(handle, nullptr), r.result);
    EXPECT_EQ(platform::to_hex(device.written_bytes()), r.request);
  }
}

// The raw byte counts half degrees and turns negative between 0xB4 and 0xB5: 0xB4 is 180, so 90.0,
// while 0xB5 is 181 and (181 - 256) / 2 is -37.5. The first two rows hold both sides of that
// border.
TEST_F(ClassicTagTest, ZemdTemperature) {
  struct Row {
    const char* reply;
    double celsius;
    const char* raw;
  };
  const Row rows[] = {
      {"01 00 01 B4 ED F5", 90.0, "01 B4"},
      {"01 00 01 B5 64 E4", -37.5, "01 B5"},
      {"01 00 01 00 42 06", 0.0, "01 00"},
      {"01 00 01 FF 3A 09", -0.5, "01 FF"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.reply);
    device.clear_records();
    device.script({platform::reply(r.reply)});
    // Neither 999.0 nor EE EE is expected in a row, so an output that the call forgot to write is
    // noticed.
    double celsius = 999.0;
    uint8_t raw[2] = {0xEE, 0xEE};
    EXPECT_EQ(zemd_c_get_temperature(handle, &celsius, raw), 0u);
    // Halves are exact in a double, so no tolerance is needed.
    EXPECT_EQ(celsius, r.celsius);
    EXPECT_EQ(platform::to_hex(raw, 2), r.raw);
    EXPECT_EQ(platform::to_hex(device.written_bytes()), "01 12 00 CE C5");
  }
  // On a refusal the status is returned and both outputs keep their starting values.
  device.script({platform::reply(kStatus10)});
  double celsius = 999.0;
  uint8_t raw[2] = {0xEE, 0xEE};
  EXPECT_EQ(zemd_c_get_temperature(handle, &celsius, raw), 10u);
  EXPECT_EQ(celsius, 999.0);
  EXPECT_EQ(platform::to_hex(raw, 2), "EE EE");
}

TEST_F(ClassicTagTest, ZemdWriteKeepsWaitingInputTheLockBitDiscardsIt) {
  // A stale answer that is already waiting is taken as the block write's answer, but is
  // discarded before the lock-bit request.
  device.deliver(platform::hex(kStatus10));
  device.script({platform::reply(kDone)});
  // 10 can only come from the waiting bytes; the scripted answer would have given 0.
  EXPECT_EQ(zemd_c_write_block(handle, 7, kSixteen), 10u);
  // The same stale status once more, now ahead of a call that clears its input first. A result of
  // 10 here would mean that old bytes were taken for the new answer.
  device.deliver(platform::hex(kStatus10));
  device.script({platform::reply(kDone)});
  EXPECT_EQ(zemd_c_set_lockbit(handle), 0u);
}

// The last column is the expected time in ms: the command's own wait plus 60 for the read that
// then runs out. That makes 50 + 60 = 110 for the read-only code, 200 + 60 = 260 for the
// temperature and 60 + 60 = 120 for two unanswered reads without waits.
TEST_F(ClassicTagTest, ZemdWaits) {
  using platform::silence;
  // Two bytes satisfy the probe's wait, leaving the 60 ms of the read. The read-only code waits
  // for 5 bytes, so there the full 50 ms pass first.
  const platform::Step refusal_begins = platform::reply("01 0A");
  // These 5 bytes end the header wait at once. The other 16 of the 21-byte answer never come, and
  // a total of 60 shows that they get no wait of their own.
  const platform::Step header_only = platform::reply("01 00 10 00 11");
  const auto write_ro = [](int32_t h, uint8_t*) { return zemd_c_write_ro_code(h, kEight); };
  const auto lockbit = [](int32_t h, uint8_t*) { return zemd_c_set_lockbit(h); };
  const auto send_code = [](int32_t h, uint8_t*) {
    return zemd_c_send_write_protect_code(h, kEight);
  };
  // The call has two outputs and the table supplies one buffer, so the degrees go into a local and
  // are dropped.
  const auto temperature = [](int32_t h, uint8_t* out) {
    double celsius = 0;
    return zemd_c_get_temperature(h, &celsius, out);
  };
  run({
      {"read-only code: 50 ms for the header", ro_code, {silence()}, 63, 110},
      {"read-only code: the wait asks for 5 bytes", ro_code, {refusal_begins}, 63, 110},
      {"read-only probe: 25 ms", ro_readonly, {silence()}, 63, 85},
      {"read-only probe: the wait ends at 2 bytes", ro_readonly, {refusal_begins}, 63, 60},
      {"block read: 70 ms for the header", read_block_261, {silence()}, 63, 130},
      {"block read: no wait before the rest", read_block_261, {header_only}, 63, 60},
      {"block write: 80 ms", write_block_7, {silence()}, 63, 140},
      {"read-only code write: 80 ms", write_ro, {silence()}, 63, 140},
      {"lock bit: 80 ms", lockbit, {silence()}, 63, 140},
      {"temperature: 200 ms", temperature, {silence()}, 63, 260},
      {"protect code: the read's own wait only", send_code, {silence()}, 63, 60},
      {"programming: two reads without waits", prog_read, {silence(), silence()}, 63, 120},
  });
}

}  // namespace
}  // namespace zem::testing_tags

namespace zem::testing_tags {
namespace {

TEST_F(ClassicTagSimTest, ZemdRoundTrips) {
  // The reference is kept because a block lock is set directly on the tag further down, without a
  // command.
  sim::ZemdTag& tag = reader.field().place<sim::ZemdTag>(sim::from_hex("01 02 03 04 05 06 07 08"));
  uint8_t out[17] = {};
  EXPECT_EQ(zemd_c_read_ro_code(handle, out), 0u);
  EXPECT_EQ(hex_of(out, 9), "08 01 02 03 04 05 06 07 08");
  EXPECT_EQ(drv_get_transponder_type(default_driver()), 240);
  // The probe does not find a tag of this kind; ZemdReadOnlyKind holds the opposite case.
  EXPECT_EQ(zemd_c_read_ro_readonly(handle, out), sim::kTagNone);

  EXPECT_EQ(zemd_c_write_block(handle, 3, kSixteen), 0u);
  EXPECT_EQ(zemd_c_read_block(handle, 3, out), 0u);
  EXPECT_EQ(hex_of(out, 17), "10 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
  tag.lock_block(4);
  EXPECT_EQ(zemd_c_write_block(handle, 4, kSixteen), sim::kTagLocked);
  EXPECT_EQ(zemd_c_read_block(handle, 99, out), sim::kTagOutOfRange);

  // The read-only code can be rewritten until the lock bit is set.
  EXPECT_EQ(zemd_c_write_ro_code(handle, kEight), 0u);
  EXPECT_EQ(zemd_c_read_ro_code(handle, out), 0u);
  EXPECT_EQ(hex_of(out, 9), "08 11 22 33 44 55 66 77 88");
  EXPECT_EQ(zemd_c_set_lockbit(handle), 0u);
  EXPECT_EQ(zemd_c_write_ro_code(handle, kCodeA), sim::kTagLocked);

  // A damaged answer and a missing one both give 63, so the result alone does not tell them apart.
  reader.corrupt_checksum_next();
  EXPECT_EQ(zemd_c_read_block(handle, 3, out), 63u);
  reader.silence_next();
  EXPECT_EQ(zemd_c_set_lockbit(handle), 63u);
}

TEST_F(ClassicTagSimTest, ZemdProtectCodes) {
  reader.field().place<sim::ZemdTag>(sim::from_hex("01 02 03 04 05 06 07 08"));
  // A newly placed tag has eight zero bytes as its current code.
  const uint8_t zero[8] = {};
  // The last 8 bytes are 0. They still have to exist, since the first programming request sends 16
  // bytes, but the code sent later to open the tag is just C1 to C8.
  uint8_t new_code[16] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8};
  // The current code (none yet) and the new one.
  EXPECT_EQ(zemd_c_prog_read_protect_code(handle, 1, zero, new_code), 0u);
  uint8_t out[17] = {};
  EXPECT_EQ(zemd_c_read_block(handle, 0, out), sim::kTagProtected);
  EXPECT_EQ(zemd_c_send_read_protect_code(handle, kEight), sim::kTagWrongCode);
  // The right code is still accepted after a wrong one, and it opens block 0 for the read that
  // follows.
  EXPECT_EQ(zemd_c_send_read_protect_code(handle, new_code), 0u);
  EXPECT_EQ(zemd_c_read_block(handle, 0, out), 0u);
  // A wrong current code leaves the write protection off.
  EXPECT_EQ(zemd_c_prog_write_protect_code(handle, 1, kEight, new_code), sim::kTagWrongCode);
  EXPECT_EQ(zemd_c_write_block(handle, 0, kSixteen), 0u);
}

TEST_F(ClassicTagSimTest, ZemdTemperature) {
  reader.field().place<sim::ZemdTag>(sim::from_hex("01 02 03 04 05 06 07 08")).temperature_raw = 0xB5;
  double celsius = 0;
  uint8_t raw[2] = {};
  EXPECT_EQ(zemd_c_get_temperature(handle, &celsius, raw), 0u);
  EXPECT_EQ(celsius, -37.5);
  EXPECT_EQ(hex_of(raw, 2), "01 B5");
}

// A tag of this kind answers the probe and not the ordinary code read, and the probe leaves type
// 242 where the ordinary read leaves 240.
TEST_F(ClassicTagSimTest, ZemdReadOnlyKind) {
  reader.field().place<sim::ZemdTag>(sim::from_hex("0A 0B 0C 0D 0E 0F 10 11"),
                                      sim::ZemdTag::Kind::read_only);
  uint8_t out[9] = {};
  EXPECT_EQ(zemd_c_read_ro_code(handle, out), sim::kTagNone);
  EXPECT_EQ(zemd_c_read_ro_readonly(handle, out), 0u);
  EXPECT_EQ(hex_of(out, 9), "08 0A 0B 0C 0D 0E 0F 10 11");
  EXPECT_EQ(drv_get_transponder_type(default_driver()), 242);
}

}  // namespace
}  // namespace zem::testing_tags
