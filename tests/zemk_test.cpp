// SPDX-License-Identifier: Apache-2.0
// The zemk family against the scripted device: byte-exact classic frames of every
// command, the preparation steps for every combination of the flag bits, the
// remembered zone and the mode byte's bit 3 across successes and failures, the
// password field scrambled with the agreed word, the range checks made before any
// traffic, and the AFI write sequence. Frames are written out literally (CRC-16/MCRF4XX
// worked out by hand from its definition, check value 0x6F91).
#include "families/hf/zemk.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/driver.hpp"
#include "core/results.hpp"
#include "core/settings.hpp"
#include "platform/scripted.hpp"
#include "reader/reader_key.hpp"
#include "tests/flush_wait_cases.hpp"
#include "tests/reader_fixture.hpp"
#include "tests/rest_wait_cases.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::to_hex;

// Calls the zemk functions against a device that plays back scripted replies, and compares the
// bytes written, the result and the output buffer. Single commands are wrapped into one function
// shape so that one loop can run them from a table; the other tests script several replies and
// follow a sequence. The driver carries state from call to call, namely the scrambling word, the
// remembered zone and the transponder type, so the order of calls inside a test matters. run() has
// to precede a call: it clears the record of written frames and queues the replies.
constexpr uint8_t kFill = 0xEE;
// The same value also stands for "no zone remembered" where the tests set or compare the active
// zone.
constexpr uint32_t kNone = 0xFF;  // flags: every preparation step skipped
// 31 32 33, sent as 6B 97 69 with the word 0xA55A.
const uint8_t kPassword[] = {3, 0x31, 0x32, 0x33};
// All 32 bytes differ, so a shifted or swapped byte shows in the comparison.
const uint8_t kBlock[32] = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A,
                            0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55,
                            0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F};

// Output buffers begin with a count byte, so 04 A1 A2 A3 A4 prints as five bytes. A first byte
// that is still kFill means the call did not write there, shown as "-".
std::string str(const uint8_t* s) { return s[0] == kFill ? "-" : to_hex(s, s[0] + 1u); }

using Call = std::function<uint32_t(Driver&, int32_t, std::string&)>;

// Fills the buffer with kFill before the call, so that a failed read which touches the count byte
// is told apart from one that leaves it alone. 64 bytes hold the longest reply, a count byte and
// 32 data bytes, with room to spare.
Call reading(std::function<uint32_t(Driver&, int32_t, uint8_t*)> f) {
  return [f](Driver& d, int32_t h, std::string& out) {
    uint8_t s[64];
    std::memset(s, kFill, sizeof s);
    uint32_t r = f(d, h, s);
    out = str(s);
    return r;
  };
}

// Leaves the output string empty, which is what the table expects of commands that return no data.
Call writing(std::function<uint32_t(Driver&, int32_t)> f) {
  return [f](Driver& d, int32_t h, std::string&) { return f(d, h); };
}

// The braces hold the flags, the mode byte, the option byte and the password, in that order. With
// no password the three password bytes go out as 00 00 00, even though the fixture sets a
// scrambling word.
const Call read_block_2_5 = reading([](Driver& d, int32_t h, uint8_t* s) {
  return zemk::read_block_32(d, h, 2, 5, {kNone, 0, 0, nullptr}, s);
});
const Call write_block_2_5 = writing([](Driver& d, int32_t h) {
  return zemk::write_block_32(d, h, 2, 5, {kNone, 0, 0, nullptr}, kBlock);
});
// The address 0x0102 travels high byte first. The frame reads 00 (mode), 05 (option), 6B 97 69
// (password), 03 (zone), 01 02 (address), 04 (count): nine bytes, as its length byte says.
const Call read_zone_3 = reading([](Driver& d, int32_t h, uint8_t* s) {
  return zemk::read_zone(d, h, 3, 0x0102, 4, {kNone, 0, 5, kPassword}, s);
});
const Call write_zone_3 = writing([](Driver& d, int32_t h) {
  const uint8_t data[] = {0xB1, 0xB2};
  return zemk::write_zone(d, h, 3, 0x0102, 2, {kNone, 0, 5, kPassword}, data);
});
const Call read_system = reading([](Driver& d, int32_t h, uint8_t* s) {
  return zemk::read_system_zone(d, h, 0, 9, 2, {kNone, 0x14, 0, nullptr}, s);
});
// Mode 0x08 has bit 3 set. A zone command would clear that bit while no zone is remembered; the
// system-zone write must send it unchanged.
const Call write_system = writing([](Driver& d, int32_t h) {
  const uint8_t data[] = {0x0F};
  return zemk::write_system_zone(d, h, 0, 24, 1, {kNone, 0x08, 0, nullptr}, data);
});
// The two bytes go out in the reverse of the argument order: 9 first, then 7, then the password
// field.
const Call check_password = writing(
    [](Driver& d, int32_t h) { return zemk::check_password(d, h, 7, kNone, 9, kPassword); });
const Call read_uid =
    reading([](Driver& d, int32_t h, uint8_t* s) { return zemk::read_uid(d, h, kNone, 1, s); });
// Written out without reading(), because the AFI comes back as one bare byte with no count in
// front. The request is a system-zone read of one byte at address 9.
const Call read_afi = [](Driver& d, int32_t h, std::string& out) {
  uint8_t afi = kFill;
  uint32_t r = zemk::read_afi(d, h, kNone, 0, &afi);
  out = afi == kFill ? "-" : to_hex(&afi, 1);
  return r;
};
// The final 1 is not sent; it leaves out the power-off command that activation otherwise sends
// first. The table expects a single frame, so it has to be set here and in the zone change below.
const Call activate = writing([](Driver& d, int32_t h) { return zemk::activate(d, h, 1); });
const Call set_zone_9 =
    writing([](Driver& d, int32_t h) { return zemk::set_active_zone(d, h, 9, 1); });
// A linear number counts 15 blocks to a zone: 17 = 1 * 15 + 2, so zone 1, block 2.
const Call linear_17 = reading([](Driver& d, int32_t h, uint8_t* s) {
  return zemk::read_linear(d, h, 17, {kNone, 0, 0, nullptr}, s);
});
// The highest linear number: 239 = 15 * 15 + 14. Block 15 of a zone cannot be reached this way,
// only through the block commands.
const Call linear_239 = reading([](Driver& d, int32_t h, uint8_t* s) {
  return zemk::read_linear(d, h, 239, {kNone, 0, 0, nullptr}, s);
});
const Call write_linear_239 = writing([](Driver& d, int32_t h) {
  return zemk::write_linear(d, h, 239, {kNone, 0, 0, nullptr}, kBlock);
});

struct ZemkCase {
  const char* name;
  // Refers to one of the Call objects above, which are initialised first because they stand
  // earlier in the same file.
  const Call& call;
  // The complete frame: start byte, command, length, that many bytes, and the two CRC bytes.
  const char* request;
  const char* reply;  // "" = silence
  // The status byte of a well-formed reply, or 63 when the reply is missing, cut short or
  // malformed.
  uint32_t result;
  // "-" when the output must stay untouched, otherwise the count byte and the data.
  const char* out;
};

// The good reply of a command comes first, followed by rows that spoil one thing at a time. The
// bad CRC row, for example, differs from the good one in its last byte only, 63 for 62, and must
// give 63 with the output untouched. Replies to reads are also tested for the start byte and for
// the expected length, while the block write accepts 81 as a start byte.
const ZemkCase kCases[] = {
    {"read block 5 of zone 2, no preparation", read_block_2_5,
     "01 D1 07 00 00 00 00 00 02 05 6E D8",
     "01 00 20 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B "
     "5C 5D 5E 5F DC 62",
     0,
     "20 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D "
     "5E 5F"},
    {"read block: status returned at once", read_block_2_5, "01 D1 07 00 00 00 00 00 02 05 6E D8",
     "01 04 00 8F 04", 4, "-"},
    {"read block: wrong start byte", read_block_2_5, "01 D1 07 00 00 00 00 00 02 05 6E D8",
     "02 00 20 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B "
     "5C 5D 5E 5F DC 62",
     63, "-"},
    {"read block: bad CRC", read_block_2_5, "01 D1 07 00 00 00 00 00 02 05 6E D8",
     "01 00 20 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B "
     "5C 5D 5E 5F DC 63",
     63, "-"},
    {"read block: length byte not 32", read_block_2_5, "01 D1 07 00 00 00 00 00 02 05 6E D8",
     "01 00 21 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B "
     "5C 5D 5E 5F 60 58 2E",
     63, "-"},
    {"read block: the rest cut short", read_block_2_5, "01 D1 07 00 00 00 00 00 02 05 6E D8",
     "01 00 20 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B "
     "5C 5D 5E",
     63, "-"},
    {"read block: silence", read_block_2_5, "01 D1 07 00 00 00 00 00 02 05 6E D8", "", 63, "-"},
    {"write block", write_block_2_5,
     "01 D0 27 00 00 00 00 00 02 05 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 "
     "55 56 57 58 59 5A 5B 5C 5D 5E 5F 24 F4",
     "01 00 00 EF 63", 0, ""},
    {"write block: start byte not tested", write_block_2_5,
     "01 D0 27 00 00 00 00 00 02 05 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 "
     "55 56 57 58 59 5A 5B 5C 5D 5E 5F 24 F4",
     "81 00 00 03 6F", 0, ""},
    {"read zone 3 at 0102, 4 bytes, password scrambled", read_zone_3,
     "01 CE 09 00 05 6B 97 69 03 01 02 04 4E AD", "01 00 04 A1 A2 A3 A4 1A A3", 0,
     "04 A1 A2 A3 A4"},
    {"read zone: fewer bytes than asked", read_zone_3, "01 CE 09 00 05 6B 97 69 03 01 02 04 4E AD",
     "01 00 03 A1 A2 A3 43 77", 63, "-"},
    {"read zone: more bytes than asked", read_zone_3, "01 CE 09 00 05 6B 97 69 03 01 02 04 4E AD",
     "01 00 05 A1 A2 A3 A4 A5 F4 49", 63, "-"},
    {"write zone", write_zone_3, "01 CF 0B 00 05 6B 97 69 03 01 02 02 B1 B2 79 C6",
     "01 00 00 EF 63", 0, ""},
    {"write zone: reader status", write_zone_3, "01 CF 0B 00 05 6B 97 69 03 01 02 02 B1 B2 79 C6",
     "01 04 00 8F 04", 4, ""},
    {"read system zone", read_system, "01 C4 08 14 00 00 00 00 00 09 02 CD 20",
     "01 00 02 07 08 34 4F", 0, "02 07 08"},
    {"write system zone keeps the mode byte", write_system,
     "01 C5 09 08 00 00 00 00 00 18 01 0F 12 D6", "01 00 00 EF 63", 0, ""},
    {"check password: b2, b1, password field", check_password, "01 C6 05 09 07 6B 97 69 5E 70",
     "01 00 00 EF 63", 0, ""},
    {"check password: wrong", check_password, "01 C6 05 09 07 6B 97 69 5E 70", "01 04 00 8F 04", 4,
     ""},
    {"read uid", read_uid, "01 CB 01 01 F7 34", "01 00 08 E0 16 5A 4B 00 11 22 33 E4 0C", 0,
     "08 E0 16 5A 4B 00 11 22 33"},
    {"read uid: reader status", read_uid, "01 CB 01 01 F7 34", "01 01 00 37 7A", 1, "-"},
    {"read uid: 7 bytes", read_uid, "01 CB 01 01 F7 34", "01 00 07 E0 16 5A 4B 00 11 22 4D 35", 63,
     "-"},
    {"read afi", read_afi, "01 C4 08 00 00 00 00 00 00 09 01 F0 5F", "01 00 01 07 FD 72", 0, "07"},
    {"activate", activate, "01 CC 00 E5 00", "01 00 00 EF 63", 0, ""},
    {"set active zone", set_zone_9, "01 CD 01 09 66 6E", "01 00 00 EF 63", 0, ""},
    {"linear block 17 is zone 1 block 2", linear_17, "01 D1 07 00 00 00 00 00 01 02 B9 86",
     "01 00 20 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B "
     "5C 5D 5E 5F DC 62",
     0,
     "20 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D "
     "5E 5F"},
    {"linear block 239 is zone 15 block 14", linear_239, "01 D1 07 00 00 00 00 00 0F 0E C5 D6",
     "01 00 20 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B "
     "5C 5D 5E 5F DC 62",
     0,
     "20 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D "
     "5E 5F"},
    {"write linear block 239", write_linear_239,
     "01 D0 27 00 00 00 00 00 0F 0E 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 "
     "55 56 57 58 59 5A 5B 5C 5D 5E 5F C9 A7",
     "01 00 00 EF 63", 0, ""},
};

class ZemkTest : public testing_reader::ScriptedTest {
 protected:
  // Puts the word straight into the driver's state, with no agreement with a reader. Its low and
  // high bytes are applied in turn by XOR: 31 ^ 5A = 6B, 32 ^ A5 = 97, 33 ^ 5A = 69.
  ZemkTest() { driver.state<reader::ReaderKeyState>().scrambling_word = 0xA55A; }

  // The command byte of every frame written, in order.
  std::string commands() const {
    std::string out;
    // Relies on each frame being one write, with the command as its second byte after the start
    // byte.
    for (const auto& w : device.writes()) {
      if (!out.empty()) out += ' ';
      out += to_hex(&w.bytes[1], 1);
    }
    return out;
  }
  // Without the clearing, written() and commands() would still include the frames of earlier calls
  // in the same test.
  void run(const std::vector<platform::Step>& steps) {
    device.clear_records();
    device.script(steps);
  }
};

TEST_F(ZemkTest, CommandTable) {
  for (const ZemkCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A successful row leaves its zone remembered. Resetting it here keeps each row independent of
    // the rows before it.
    driver.state<zemk::ZemkState>().active_zone = kNone;
    run({*c.reply ? platform::reply(c.reply) : platform::silence()});
    std::string out;
    EXPECT_EQ(c.call(driver, handle, out), c.result);
    EXPECT_EQ(written(), c.request);
    EXPECT_EQ(out, c.out);
    drain();
  }
}

// A whole reply of five bytes: start, status 0, length 0 and the CRC. It serves as the success
// answer for every command here that returns no data.
const char* const kOk5 = "01 00 00 EF 63";
// Status 0, length 0x20 and the bytes of kBlock: 3 + 32 + 2 = 37 bytes in all.
const char* const kBlockReply =
    "01 00 20 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A "
    "5B 5C 5D 5E 5F DC 62";

TEST_F(ZemkTest, FlagsZeroPreparesEverything) {
  // Five status answers for the preparation frames and one data answer for the read, in the order
  // the frames go out.
  run({platform::reply(kOk5), platform::reply(kOk5), platform::reply(kOk5), platform::reply(kOk5),
       platform::reply(kOk5), platform::reply(kBlockReply)});
  uint8_t out[33] = {};
  EXPECT_EQ(zemk::read_block_32(driver, handle, 2, 5, {0, 0, 0, nullptr}, out), 0u);
  std::vector<std::string> frames;
  for (const auto& w : device.writes()) frames.push_back(to_hex(w.bytes));
  const std::vector<std::string> expected = {
      "01 F5 01 25 64 C5",  // automatic power-off 37
      "01 F5 01 25 64 C5",  // the activation sets it again
      "01 CC 00 E5 00",
      "01 F5 01 25 64 C5",  // and so does the zone change
      "01 CD 01 02 B5 D0", "01 D1 07 00 00 00 00 00 02 05 6E D8",
  };
  EXPECT_EQ(frames, expected);
  // The zone of the read is now the remembered one.
  EXPECT_EQ(zemk::active_zone(driver), 2);
}

// The number of frames in a list of command bytes ("F5 CC D1").
size_t frames_in(const std::string& commands) { return (commands.size() + 1) / 3; }

// Each set bit drops one step: bit 0 the first power-off command (F5), bit 1 the activation (F5
// CC), bit 2 the zone change (F5 CD). The activation and the zone change each bring their own F5,
// so setting bit 0 does not remove those.
TEST_F(ZemkTest, PreparationForEveryCombinationOfTheFlagBits) {
  struct Case {
    uint32_t flags;
    const char* zone_command;   // read_block_32
    const char* other_command;  // read_system_zone: bit 2 does not count
  };
  // Flags 5, for example, set bits 0 and 2: the first F5 and the pair F5 CD go, and F5 CC D1 is
  // left. The system-zone read has no zone change, so flags 1 and 5 give it the same frames.
  const Case cases[] = {
      {0, "F5 F5 CC F5 CD D1", "F5 F5 CC C4"},
      {1, "F5 CC F5 CD D1", "F5 CC C4"},
      {2, "F5 F5 CD D1", "F5 C4"},
      {3, "F5 CD D1", "C4"},
      {4, "F5 F5 CC D1", "F5 F5 CC C4"},
      {5, "F5 CC D1", "F5 CC C4"},
      {6, "F5 D1", "F5 C4"},
      {7, "D1", "C4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // Every preparation step is answered with the same status frame, the read at the end.
    std::vector<platform::Step> steps(frames_in(c.zone_command) - 1, platform::reply(kOk5));
    steps.push_back(platform::reply(kBlockReply));
    run(steps);
    uint8_t out[33] = {};
    // From the second round on, zone 2 is already remembered. The zone change must still go out
    // whenever bit 2 is clear; remembering a zone does not save the command.
    EXPECT_EQ(zemk::read_block_32(driver, handle, 2, 5, {c.flags, 0, 0, nullptr}, out), 0u);
    EXPECT_EQ(commands(), c.zone_command);

    // One status answer for each frame but the last: three for "F5 F5 CC C4", none for "C4".
    steps.assign(frames_in(c.other_command) - 1, platform::reply(kOk5));
    steps.push_back(platform::reply("01 00 01 07 FD 72"));
    run(steps);
    EXPECT_EQ(zemk::read_system_zone(driver, handle, 0, 9, 1, {c.flags, 0, 0, nullptr}, out), 0u);
    EXPECT_EQ(commands(), c.other_command);
  }
}

TEST_F(ZemkTest, AFailedPreparationStepEndsTheCommand) {
  uint8_t out[33] = {};
  // The power-off fails: its result, nothing more.
  run({platform::reply("01 05 00 57 1D")});
  // Flags 0 ask for every step, so a command that carried on after the failure would show more
  // than F5.
  EXPECT_EQ(zemk::read_block_32(driver, handle, 2, 5, {0, 0, 0, nullptr}, out), 5u);
  EXPECT_EQ(commands(), "F5");
  // A failed zone change is returned; the remembered zone stays.
  // (the zone change sets the power-off itself).
  run({platform::reply(kOk5), platform::reply("01 13 00 16 DC")});
  // Flags 3 leave just the zone change, with its own F5 in front. The status 0x13 of the CD frame
  // becomes the result and the read is not sent.
  EXPECT_EQ(zemk::read_block_32(driver, handle, 2, 5, {3, 0, 0, nullptr}, out), 0x13u);
  EXPECT_EQ(commands(), "F5 CD");
  EXPECT_EQ(zemk::active_zone(driver), kNone);
  // A failed activation is ignored by the zone commands...
  run({platform::reply(kOk5), platform::reply("01 01 00 37 7A"), platform::reply(kBlockReply)});
  // Flags 5 leave just the activation. Its status 1 is dropped and the result is that of the read.
  EXPECT_EQ(zemk::read_block_32(driver, handle, 2, 5, {5, 0, 0, nullptr}, out), 0u);
  EXPECT_EQ(commands(), "F5 CC D1");
  // ...and by the system-zone write, but not by the system-zone read.
  run({platform::reply(kOk5), platform::reply("01 01 00 37 7A"), platform::reply(kOk5)});
  const uint8_t data[] = {0x0F};
  EXPECT_EQ(zemk::write_system_zone(driver, handle, 0, 24, 1, {5, 0, 0, nullptr}, data), 0u);
  EXPECT_EQ(commands(), "F5 CC C5");
  run({platform::reply(kOk5), platform::reply("01 01 00 37 7A")});
  // The same failed activation is returned here, and C4 does not go out.
  EXPECT_EQ(zemk::read_system_zone(driver, handle, 0, 9, 1, {5, 0, 0, nullptr}, out), 1u);
  EXPECT_EQ(commands(), "F5 CC");
}

// One continuous story: each step starts from the zone the step before it left behind, so steps
// cannot be reordered or removed alone.
TEST_F(ZemkTest, RememberedZoneAndModeBit3) {
  uint8_t out[33] = {};
  // Asks for mode bit 3 with every preparation step skipped, so a change of the remembered zone
  // comes from the command itself and not from a zone change sent ahead of it.
  const zemk::Access same{kNone, 0x08, 0, nullptr};
  // After load no zone is remembered: the mode goes out with bit 3 cleared.
  run({platform::reply("01 00 01 A1 C1 B2")});
  // The caller passes mode 08, yet 00 is sent, because zone 3 is not the remembered zone at that
  // moment. Success then makes it so.
  EXPECT_EQ(zemk::read_zone(driver, handle, 3, 0, 1, same, out), 0u);
  EXPECT_EQ(written(), "01 CE 09 00 00 00 00 00 03 00 00 01 FD 7D");
  EXPECT_EQ(zemk::active_zone(driver), 3);
  // The same zone again: bit 3 stays.
  run({platform::reply("01 00 01 A1 C1 B2")});
  EXPECT_EQ(zemk::read_zone(driver, handle, 3, 0, 1, same, out), 0u);
  EXPECT_EQ(written(), "01 CE 09 08 00 00 00 00 03 00 00 01 37 02");
  // Another zone, refused by the transponder: the remembered zone stays 3.
  run({platform::reply("01 04 00 8F 04")});
  EXPECT_EQ(zemk::read_zone(driver, handle, 4, 0, 1, same, out), 4u);
  EXPECT_EQ(zemk::active_zone(driver), 3);
  // No answer at all: the same.
  run({platform::silence()});
  EXPECT_EQ(zemk::read_block_32(driver, handle, 4, 0, same, out), 63u);
  EXPECT_EQ(zemk::active_zone(driver), 3);
  drain();
  // A write to zone 4 that succeeds makes it the remembered one.
  run({platform::reply(kOk5)});
  EXPECT_EQ(zemk::write_block_32(driver, handle, 4, 0, same, kBlock), 0u);
  EXPECT_EQ(zemk::active_zone(driver), 4);
  // The zone change itself: remembered only on status 0.
  run({platform::reply("01 04 00 8F 04")});
  EXPECT_EQ(zemk::set_active_zone(driver, handle, 7, 1), 4u);
  EXPECT_EQ(zemk::active_zone(driver), 4);
  run({platform::reply(kOk5)});
  EXPECT_EQ(zemk::set_active_zone(driver, handle, 7, 1), 0u);
  EXPECT_EQ(zemk::active_zone(driver), 7);
  // The system-zone commands leave it alone.
  run({platform::reply("01 00 01 07 FD 72")});
  // Mode 08 is passed here as well, but a system-zone read has no zone to compare or to remember.
  EXPECT_EQ(zemk::read_system_zone(driver, handle, 0, 9, 1, same, out), 0u);
  EXPECT_EQ(zemk::active_zone(driver), 7);
}

// Arguments that are out of range give 79; a null output buffer or a bad handle gives 63. Flags
// are 0 in nearly all the calls, so a check made too late would let a preparation frame out and
// spoil the empty record tested at the end.
TEST_F(ZemkTest, ChecksBeforeAnyTraffic) {
  uint8_t out[64] = {};
  const zemk::Access flags0{0, 0, 0, nullptr};
  const uint8_t short_password[] = {2, 0x31, 0x32};
  const uint8_t empty_password[] = {0};
  device.clear_records();
  // The limit is 32 bytes for one command, so 33 is the first count refused.
  EXPECT_EQ(zemk::read_zone(driver, handle, 0, 0, 33, flags0, out), 79u);
  EXPECT_EQ(zemk::read_zone(driver, -1, 0, 0, 33, flags0, out), 79u);  // the range comes first
  EXPECT_EQ(zemk::write_zone(driver, handle, 0, 0, 33, flags0, kBlock), 79u);
  EXPECT_EQ(zemk::read_system_zone(driver, handle, 0, 0, 33, flags0, out), 79u);
  EXPECT_EQ(zemk::write_system_zone(driver, handle, 0, 0, 33, flags0, kBlock), 79u);
  // A zone has blocks 0 to 15, so 16 is the first one refused.
  EXPECT_EQ(zemk::read_block_32(driver, handle, 0, 16, flags0, out), 79u);
  EXPECT_EQ(zemk::write_block_32(driver, handle, 0, 16, flags0, kBlock), 79u);
  // 240 = 16 * 15 would be block 0 of zone 16, one past the last linear number.
  EXPECT_EQ(zemk::read_linear(driver, handle, 240, flags0, out), 79u);
  EXPECT_EQ(zemk::write_linear(driver, handle, 240, flags0, kBlock), 79u);
  // A password may be left out of a read with a null pointer, but one that is given needs at least
  // three bytes. A count of 0 is therefore refused and does not mean "no password".
  EXPECT_EQ(zemk::read_block_32(driver, handle, 0, 1, {0, 0, 0, short_password}, out), 79u);
  EXPECT_EQ(zemk::read_block_32(driver, handle, 0, 1, {0, 0, 0, empty_password}, out), 79u);
  // Here the password is the point of the command, so null is refused with 79, as it is for
  // write_afi below.
  EXPECT_EQ(zemk::check_password(driver, handle, 1, 0, 2, nullptr), 79u);
  EXPECT_EQ(zemk::check_password(driver, handle, 1, 0, 2, short_password), 79u);
  EXPECT_EQ(zemk::write_afi(driver, handle, 7, nullptr), 79u);
  // Null data to write counts as a bad argument, 79, while the null output buffer in the next call
  // gives 63.
  EXPECT_EQ(zemk::write_zone(driver, handle, 0, 0, 4, flags0, nullptr), 79u);
  EXPECT_EQ(zemk::read_block_32(driver, handle, 0, 1, flags0, nullptr), 63u);
  EXPECT_EQ(zemk::read_block_32(driver, -1, 0, 1, flags0, out), 63u);
  EXPECT_EQ(zemk::activate(driver, -1, 0), 63u);
  EXPECT_EQ(written(), "");
}

TEST_F(ZemkTest, PasswordsTravelScrambledWithTheAgreedWord) {
  uint8_t out[33] = {};
  // Before any agreement the word is 0: the password goes out as it is.
  driver.state<reader::ReaderKeyState>().scrambling_word = 0;
  run({platform::reply(kBlockReply)});
  EXPECT_EQ(zemk::read_block_32(driver, handle, 1, 0, {kNone, 0, 0, kPassword}, out), 0u);
  EXPECT_EQ(written(), "01 D1 07 00 00 31 32 33 01 00 70 66");
  // Only the first three bytes of a longer password form the field.
  driver.state<reader::ReaderKeyState>().scrambling_word = 0xA55A;
  // Count 5, but the field has room for three bytes: 34 and 35 are not sent, and the frame has the
  // same length as with a password of three bytes.
  const uint8_t longer[] = {5, 0x31, 0x32, 0x33, 0x34, 0x35};
  run({platform::reply(kBlockReply)});
  EXPECT_EQ(zemk::read_block_32(driver, handle, 1, 0, {kNone, 0, 0, longer}, out), 0u);
  EXPECT_EQ(written(), "01 D1 07 00 00 6B 97 69 01 00 49 63");
}

TEST_F(ZemkTest, WriteAfiSequence) {
  run({platform::reply(kOk5), platform::reply(kOk5), platform::reply(kOk5), platform::reply(kOk5)});
  // Four frames: the password check, then three system-zone writes. Address 0x18 is set to 0F to
  // open the zone, address 09 takes the new AFI 07, and address 0x18 is set to 8F to close it
  // again. The order matters because a closed zone refuses the AFI write. The password travels in
  // the first frame only; the writes carry 00 00 00.
  EXPECT_EQ(zemk::write_afi(driver, handle, 0x07, kPassword), 0u);
  std::vector<std::string> frames;
  for (const auto& w : device.writes()) frames.push_back(to_hex(w.bytes));
  const std::vector<std::string> expected = {
      "01 C6 05 09 07 6B 97 69 5E 70",
      "01 C5 09 14 00 00 00 00 00 18 01 0F A9 69",
      "01 C5 09 14 00 00 00 00 00 09 01 07 A8 3A",
      "01 C5 09 14 00 00 00 00 00 18 01 8F A1 ED",
  };
  EXPECT_EQ(frames, expected);
  // A wrong password ends it after the check.
  run({platform::reply("01 04 00 8F 04")});
  // Nothing has been opened yet when the check fails, so no write may follow.
  EXPECT_EQ(zemk::write_afi(driver, handle, 0x07, kPassword), 4u);
  EXPECT_EQ(commands(), "C6");
  // A refused write ends it at that step.
  run({platform::reply(kOk5), platform::reply(kOk5), platform::reply("01 12 00 CE C5")});
  EXPECT_EQ(zemk::write_afi(driver, handle, 0x07, kPassword), 0x12u);
  EXPECT_EQ(commands(), "C6 C5 C5");
}

// A successful UID read also records the transponder type in the driver's settings.
TEST_F(ZemkTest, ReadUidSetsTheTransponderType) {
  uint8_t uid[9] = {};
  run({platform::reply("01 00 08 E0 16 5A 4B 00 11 22 33 E4 0C")});
  EXPECT_EQ(zemk::read_uid(driver, handle, kNone, 0, uid), 0u);
  EXPECT_EQ(driver.settings.transponder_type, zemk::kType);
  run({platform::reply("01 01 00 37 7A")});
  // Cleared first, because the successful read above has set it; otherwise a failed read that
  // wrongly set the type would go unseen.
  driver.settings.transponder_type = 0;
  EXPECT_EQ(zemk::read_uid(driver, handle, kNone, 0, uid), 1u);
  EXPECT_EQ(driver.settings.transponder_type, 0);
}

// The header waits of the exports: 70 ms for every command.
class ZemkExportTest : public testing_reader::SimTest {};

TEST_F(ZemkExportTest, HeaderWaits) {
  // The fixture's virtual reader is disconnected so that the scripted replies answer the exports.
  reader.detach();
  uint8_t out[64];
  uint8_t afi = 0;
  // Flags 0xFF, and the 1 given to the activation, drop the preparation frames, so each case sends
  // one command and meets one reply.
  const FlushWaitCase cases[] = {
      {"activate", [&] { return zemk_c_activate(handle, 1); }, "01 00 00 EF 63", true, 70},
      {"read block", [&] { return zemk_c_read_block_32(handle, 2, 5, 0xFF, 0, out, 0, nullptr); },
       kBlockReply, true, 70},
      {"read afi", [&] { return zemk_c_read_afi(handle, 0xFF, 0, &afi); }, "01 00 01 07 FD 72",
       true, 70},
      {"read uid", [&] { return zemk_c_read_uid(handle, 0xFF, 0, out); },
       "01 00 08 E0 16 5A 4B 00 11 22 33 E4 0C", true, 70},
  };
  expect_flush_and_wait(platform, device, handle, cases);
}

// Through the export each argument reaches its place: mode and option first, then
// address high, address low and the count (the low 8 bits of each).
TEST_F(ZemkExportTest, SystemZoneReadSendsItsArgumentsInOrder) {
  reader.detach();
  device.clear_records();
  device.script({platform::reply("01 00 02 07 08 34 4F")});
  uint8_t out[8];
  std::memset(out, kFill, sizeof out);
  // Of 0x101 and 0x209 the bytes 01 and 09 are sent. The mode 14 stands before the output buffer
  // in the argument list and the option 05 after it, but in the frame they are neighbours.
  EXPECT_EQ(zemk_c_read_system_zone(handle, 0x101, 0x209, 2, kNone, 0x14, out, 0x05, nullptr), 0u);
  EXPECT_EQ(to_hex(device.written_bytes()), "01 C4 08 14 05 00 00 00 01 09 02 B2 8A");
  EXPECT_EQ(str(out), "02 07 08");
}

// The waits for the data after the 5-byte header.
TEST_F(ZemkTest, WaitsForTheRestOfTheReply) {
  uint8_t out[64] = {};
  // A reply with status only is complete with the five header bytes. Data makes it longer by the
  // value of its length byte: the block reply has 37 bytes, so 32 are still to come; the UID reply
  // has 13, so 8 are. The wait for them depends on the command: 25 for a block or the UID, 75 for
  // bytes of a zone, 55 for the system zone.
  const RestWaitCase cases[] = {
      {"block", [&] { return zemk::read_block_32(driver, handle, 2, 5, {kNone}, out); },
       kBlockReply, 25},
      {"uid", [&] { return zemk::read_uid(driver, handle, kNone, 0, out); },
       "01 00 08 E0 16 5A 4B 00 11 22 33 E4 0C", 25},
      {"zone", [&] { return zemk::read_zone(driver, handle, 3, 0, 1, {kNone}, out); },
       "01 00 01 A1 C1 B2", 75},
      {"system zone", [&] { return zemk::read_system_zone(driver, handle, 0, 9, 1, {kNone}, out); },
       "01 00 01 07 FD 72", 55},
  };
  expect_rest_wait(
      platform, device, 5, [&] { drain(); }, cases);
}

}  // namespace
}  // namespace zem
