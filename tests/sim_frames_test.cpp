// SPDX-License-Identifier: Apache-2.0
// The virtual reader's framing and fault injection, checked against frames written
// out by hand (CRC-16/MCRF4XX, check value 0x6F91 over "123456789").
#include <gtest/gtest.h>

#include "platform/scripted.hpp"
#include "sim/options.hpp"
#include "sim/reader.hpp"

namespace zem::sim {
namespace {

using platform::hex;

// Checks the checksum helpers by themselves, since the frames expected in the tests below are only
// meaningful when these agree with known values.
TEST(SimFrames, ChecksumsMatchPublishedVectors) {
  const std::string digits = "123456789";
  // The digits are checksummed as text bytes, 0x31 to 0x39, which is the input the published check
  // value is defined over.
  EXPECT_EQ(crc16(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()), 0x6F91);
  // A classic frame with its CRC appended low byte first checks to 0.
  EXPECT_EQ(crc16(hex("01 17 00 76 BB")), 0);
  // The sum keeps only its low byte: 01 + 00 + 02 + AB + CD = 0x17B, so 0x7B remains. The protocol
  // 2 replies below end in the same byte.
  EXPECT_EQ(sum8(hex("01 00 02 AB CD").data(), 5), 0x7B);
}

// A reader whose command 0x99 answers AB CD under every frame kind.
class SimFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Handlers are keyed by frame kind as well as command, so 0x99 is installed once per kind.
    // Every framing then carries the same payload, and differences between replies come from the
    // framing alone.
    for (FrameKind k : kAnyBuiltinKind) reader.set_handler(k, 0x99, [](Reader&, const Request&) { return ok({0xAB, 0xCD}); });
  }
  // Takes and returns spaced hex text so that frames can be compared as written. A request that
  // gets no answer yields "".
  std::string answer(const std::string& request_hex) { return hex_string(reader.answer(hex(request_hex))); }
  Reader reader;
};

// One request and its literal reply, with the three reader settings that decide how both are
// framed.
struct FramingCase {
  const char* name;
  int32_t protocol;
  bool sequenced;
  bool link_flag;
  const char* request;
  const char* reply;
};

// Sends one command through every framing. The length fields differ: a classic frame counts only
// its data, the LEN byte counts all that follows it (03 for 99 D3 98), and intprotv4 has two
// length bytes, high first, that count the rest including the CRC (00 05 for 00 AB CD B2 15). The
// tunnel wraps a whole LEN frame, 03 99 D3 98, inside an intprotv4 frame.
TEST_F(SimFramesTest, AnswersInTheFrameOfTheRequest) {
  const FramingCase cases[] = {
      {"classic", 3, false, false, "01 99 00 AA AD", "01 00 02 AB CD CA D8"},
      {"protocol 2", 2, false, false, "01 99 00 9A", "01 00 02 AB CD 7B"},
      {"LEN", 4098, false, false, "03 99 D3 98", "06 99 00 AB CD 4A 02"},
      {"intprotv4", 4, false, false, "02 5A 00 03 99 98 0C", "02 5A 00 05 00 AB CD B2 15"},
      {"tunnel", 4100, false, false, "02 5A 00 0A 70 D0 FF 01 03 99 D3 98 9F 05",
       "02 5A 00 0A 00 06 99 00 AB CD 4A 02 07 E7"},
      // On a sequenced port the answer repeats the request's trailing sequence byte
      // in front; the link flag sets bit 0x40 of the start byte (the CRC covers 0x01).
      {"sequenced classic", 3, true, false, "01 99 00 AA AD 07", "07 01 00 02 AB CD CA D8"},
      {"sequenced classic with link flag", 3, true, true, "01 99 00 AA AD FE", "FE 41 00 02 AB CD CA D8"},
      {"sequenced protocol 2", 2, true, false, "01 99 00 9A 07", "07 01 00 02 AB CD 7B"},
      // intprotv4 frames carry no link sequence byte, also on a sequenced port.
      {"sequenced intprotv4", 4, true, false, "02 5A 00 03 99 98 0C", "02 5A 00 05 00 AB CD B2 15"},
      // Classic frames are understood whatever the protocol setting.
      {"classic under LEN", 4098, false, false, "01 99 00 AA AD", "01 00 02 AB CD CA D8"},
      {"classic under intprotv4", 4, false, false, "01 99 00 AA AD", "01 00 02 AB CD CA D8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One reader serves all cases, so each case assigns all three settings; one left out would
    // keep its value from the case before.
    reader.settings().protocol = c.protocol;
    reader.settings().sequenced_port = c.sequenced;
    reader.settings().link_flag = c.link_flag;
    EXPECT_EQ(answer(c.request), c.reply);
    // Stops the test here if nothing was recorded, because back() on an empty list is undefined.
    ASSERT_FALSE(reader.handled().empty());
    EXPECT_EQ(reader.handled().back().request.command, 0x99);
    // Leftover bytes, such as a sequence byte that was not consumed, would stand in front of the
    // next case's request.
    EXPECT_TRUE(reader.pending_input().empty());
  }
}

// The identity commands read the reader's identity when they are asked, so a change between two
// requests shows in the next answer. 0x17 returns device_data and 0xF6 returns reader_id, each as
// 8 data bytes.
TEST_F(SimFramesTest, IdentityCommandsAnswerTheConfiguredIdentity) {
  reader.identity().device_data = hex("55 10 5A 45 4D 52 00 01");
  EXPECT_EQ(answer("01 17 00 76 BB"), "01 00 08 55 10 5A 45 4D 52 00 01 A2 F2");
  reader.identity().reader_id = hex("34 12 00 00 00 00 00 40");
  EXPECT_EQ(answer("01 F6 00 37 4B"), "01 00 08 34 12 00 00 00 00 00 40 50 E1");
  // The number is stored low byte first, 0x123456 as 56 34 12, and the flag puts 0x80 in the last
  // byte. The 0x40 set there before is gone, so the setter replaces the whole id.
  reader.identity().set_reader_id(0x123456, true);
  EXPECT_EQ(hex_string(reader.identity().reader_id), "56 34 12 00 00 00 00 80");
  reader.identity().set_version(0x0201);
  // Five characters of the text are two bytes, the version low byte first: 0x0201 becomes 01 02 in
  // place of 55 10.
  EXPECT_EQ(hex_string(reader.identity().device_data).substr(0, 5), "01 02");
}

// Separates two kinds of silence: a frame with a wrong CRC is not even recorded, while a valid
// frame with an unknown command is recorded as not answered.
TEST_F(SimFramesTest, BadOrUnknownRequestsGetNoAnswerUnlessAsked) {
  EXPECT_EQ(answer("01 99 00 AA AE"), "");  // wrong CRC
  EXPECT_EQ(answer("01 98 00 AA AD"), "");  // wrong CRC for 0x98 as well
  EXPECT_TRUE(reader.handled().empty());
  // A command this reader lacks (whatever the families registered for it).
  reader.set_handler(FrameKind::classic, 0x55, nullptr);
  Bytes unknown = build_classic_request(0x55, {});
  EXPECT_EQ(reader.answer(unknown), Bytes{});
  ASSERT_EQ(reader.handled().size(), 1u);
  EXPECT_FALSE(reader.handled().back().answered);
  // With a status configured, the same request gets an empty reply that carries it: 01, status 01,
  // count 00, CRC.
  reader.settings().unknown_command_status = 0x01;
  EXPECT_EQ(hex_string(reader.answer(unknown)), "01 01 00 37 7A");
}

// Covers how input is kept between calls: an incomplete frame waits for its remaining bytes, but
// must not swallow a complete frame that arrives in a later write.
TEST_F(SimFramesTest, GarbageAndUnfinishedFramesAreSkipped) {
  // A stray byte in front of a frame is dropped.
  EXPECT_EQ(answer("00 01 99 00 AA AD"), "01 00 02 AB CD CA D8");
  // A frame in two pieces of one write is answered once it is complete.
  const Bytes frame = hex("01 99 00 AA AD");
  // The first three bytes end before the CRC, so nothing can be answered yet. They stay in the
  // reader, and the call below supplies only the missing two.
  EXPECT_TRUE(reader.receive(frame.data(), 3, true).empty());
  auto out = reader.receive(frame.data() + 3, 2, false);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(hex_string(out[0].bytes), "01 00 02 AB CD CA D8");
  // An unfinished frame is given up when the host's next write is a frame of its own.
  EXPECT_TRUE(reader.receive(hex("01 40 20 11")).empty());
  // The frame above announced 0x20 = 32 data bytes and sent one. If it were still waited for,
  // these five bytes would be taken as its data and no answer would come.
  EXPECT_EQ(answer("01 99 00 AA AD"), "01 00 02 AB CD CA D8");
  EXPECT_TRUE(reader.pending_input().empty());
}

// Each case queues one fault and sends one request, then compares the damaged reply byte for byte.
TEST_F(SimFramesTest, EachFaultShapesOneFrame) {
  struct FaultCase {
    const char* name;
    std::function<void(Reader&)> inject;
    int32_t protocol;
    bool sequenced;
    const char* request;
    const char* reply;
  };
  const char* classic = "01 99 00 AA AD";
  // Truncation removes bytes from the end and stops at an empty frame. A corrupted checksum has
  // its last byte inverted, D8 to 27 or 02 to FD. The wrong start byte and the wrong intprotv4
  // sequence (5A to 5B) get a fresh CRC, so a driver can reject them only by looking at that byte.
  // The link echo lies outside the CRC, so 07 becomes 08 and the rest is unchanged.
  const FaultCase cases[] = {
      {"silence", [](Reader& r) { r.silence_next(); }, 3, false, classic, ""},
      {"truncated by 2", [](Reader& r) { r.truncate_next(2); }, 3, false, classic, "01 00 02 AB CD"},
      {"truncated beyond its length", [](Reader& r) { r.truncate_next(50); }, 3, false, classic, ""},
      {"corrupted checksum", [](Reader& r) { r.corrupt_checksum_next(); }, 3, false, classic, "01 00 02 AB CD CA 27"},
      {"wrong start byte (CRC still right)", [](Reader& r) { r.wrong_start_next(0x05); }, 3, false, classic,
       "05 00 02 AB CD DA F5"},
      {"wrong intprotv4 sequence (CRC still right)", [](Reader& r) { r.wrong_sequence_next(); }, 4, false,
       "02 5A 00 03 99 98 0C", "02 5B 00 05 00 AB CD 99 11"},
      {"wrong link echo", [](Reader& r) { r.wrong_sequence_next(); }, 3, true, "01 99 00 AA AD 07",
       "08 01 00 02 AB CD CA D8"},
      {"corrupted LEN checksum", [](Reader& r) { r.corrupt_checksum_next(); }, 4098, false, "03 99 D3 98",
       "06 99 00 AB CD 4A FD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reader.settings().protocol = c.protocol;
    reader.settings().sequenced_port = c.sequenced;
    // The fault has to be queued before the request, because it is applied to the next answer
    // frame.
    c.inject(reader);
    EXPECT_EQ(answer(c.request), c.reply);
    // Nothing may stay queued, also when the fault left no bytes to send, or it would damage the
    // next case.
    EXPECT_EQ(reader.faults_pending(), 0u);
  }
  // A fault is used up by one frame: the next answer is whole again.
  reader.settings().protocol = 3;
  reader.settings().sequenced_port = false;
  EXPECT_EQ(answer(classic), "01 00 02 AB CD CA D8");
}

// zemsim --fault KIND@N: every answer from the Nth request on is faulty; a fault queued
// for the next frame comes first.
TEST_F(SimFramesTest, ALastingFaultShapesEveryAnswerFromItsRequestOn) {
  const char* classic = "01 99 00 AA AD";
  const char* whole = "01 00 02 AB CD CA D8";
  const char* bad_checksum = "01 00 02 AB CD CA 27";
  SimOptions opts;
  ASSERT_EQ(apply_options(reader, opts, {"--fault", "bad-checksum@3"}), "");
  EXPECT_EQ(answer(classic), whole);
  EXPECT_EQ(answer(classic), whole);
  EXPECT_EQ(answer(classic), bad_checksum);
  EXPECT_EQ(answer(classic), bad_checksum);
  // The queued silence replaces the lasting fault for one answer only; the request after it gets
  // the bad checksum again.
  reader.silence_next();
  EXPECT_EQ(answer(classic), "");
  EXPECT_EQ(answer(classic), bad_checksum);

  struct OptionCase {
    const char* value;
    const char* reply;  // of the next request
  };
  // Without @N a fault starts at the next request. Each option takes the place of the lasting
  // fault before it: bad-checksum gives a full-length frame again after truncate, which drops one
  // byte.
  const OptionCase cases[] = {{"silence", ""}, {"truncate@1", "01 00 02 AB CD CA"}, {"bad-checksum", bad_checksum}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_EQ(apply_options(reader, opts, {"--fault", c.value}), "");
    EXPECT_EQ(answer(classic), c.reply);
  }
  // Ends the lasting fault, so that the rejected options below start from a reader that answers
  // normally.
  reader.clear_faults();
  EXPECT_EQ(answer(classic), whole);

  EXPECT_EQ(apply_options(reader, opts, {"--fault", "noise"}),
            "--fault KIND is silence, bad-checksum or truncate, not \"noise\"");
  EXPECT_EQ(apply_options(reader, opts, {"--fault", "silence@0"}),
            "--fault KIND@N needs a request number N from 1 to 1000000000");
  EXPECT_EQ(apply_options(reader, opts, {"--fault"}), "--fault needs KIND[@N]");
  // None of the rejected options installed a fault, not even "silence@0", whose kind is valid.
  EXPECT_EQ(answer(classic), whole);
}

TEST_F(SimFramesTest, SplitAndDelayedFramesCarryTheirTimes) {
  reader.settings().turnaround_ms = 2;
  // A part with bytes = 0 takes whatever is left of the frame: here 3 bytes, then the other 4.
  reader.split_next({{.bytes = 3, .delay_ms = 0}, {.bytes = 0, .delay_ms = 50}});
  auto out = reader.receive(hex("01 99 00 AA AD"));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].at_us, 2000u);
  EXPECT_EQ(hex_string(out[0].bytes), "01 00 02");
  // Times are in microseconds and include the turnaround: 2 ms + 50 ms = 52000.
  EXPECT_EQ(out[1].at_us, 52000u);
  EXPECT_EQ(hex_string(out[1].bytes), "AB CD CA D8");

  reader.delay_next(300);
  out = reader.receive(hex("01 99 00 AA AD"));
  ASSERT_EQ(out.size(), 1u);
  // The time counts from this request, not from the earlier one: 2 ms turnaround + 300 ms delay =
  // 302000.
  EXPECT_EQ(out[0].at_us, 302000u);
}

// One request may produce several frames. The queued fault goes to the first, whose CRC 4A 07
// becomes 4A F8.
TEST_F(SimFramesTest, StreamedAnswersTakeOneFaultEach) {
  reader.set_handler(FrameKind::classic, 0x99, [](Reader&, const Request&) {
    Reply second = ok({0x22});
    second.delay_ms = 10;
    return Answer(std::vector<Reply>{ok({0x11}), second});
  });
  reader.corrupt_checksum_next();
  auto out = reader.receive(hex("01 99 00 AA AD"));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(hex_string(out[0].bytes), "01 00 01 11 4A F8");
  // The second reply's own delay of 10 ms sets its time, as no turnaround is configured here.
  EXPECT_EQ(out[1].at_us, 10000u);
}

// Runs the reader behind a scripted device, whose clock moves only when the test advances it, so
// the gap between two parts needs no real waiting.
TEST(SimAttach, AnswersOnTheScriptedDeviceAndSendsUnaskedFrames) {
  platform::ScriptedPlatform platform;
  auto& device = platform.add_device(L"COM2:");
  Reader reader;
  reader.set_handler(FrameKind::classic, 0x99, [](Reader&, const Request&) { return ok({0xAB, 0xCD}); });
  reader.attach(device);
  const int32_t h = platform.open(L"COM2:", true);
  ASSERT_GT(h, 0);

  uint8_t buf[64];
  uint32_t n = 0;
  const Bytes request = hex("01 99 00 AA AD");
  reader.split_next({{.bytes = 2}, {.bytes = 0, .delay_ms = 40}});
  ASSERT_TRUE(platform.write(h, request.data(), uint32_t(request.size()), &n));
  ASSERT_TRUE(platform.read(h, buf, sizeof buf, &n));
  // Only the part that is due can be read; the remaining five bytes become readable once 40 ms
  // have passed.
  EXPECT_EQ(platform::to_hex(buf, n), "01 00");
  platform.advance(40);
  ASSERT_TRUE(platform.read(h, buf, sizeof buf, &n));
  EXPECT_EQ(platform::to_hex(buf, n), "02 AB CD CA D8");

  // Unasked: delivered at once, without a write.
  reader.send_unasked(ok({0x11}), FrameKind::classic);
  ASSERT_TRUE(platform.read(h, buf, sizeof buf, &n));
  EXPECT_EQ(platform::to_hex(buf, n), "01 00 01 11 4A 07");

  // After detach the device is silent again.
  reader.detach();
  ASSERT_TRUE(platform.write(h, request.data(), uint32_t(request.size()), &n));
  ASSERT_TRUE(platform.read(h, buf, sizeof buf, &n));
  // Writing and reading still succeed after detach. Silence is a successful read of 0 bytes, not
  // an error.
  EXPECT_EQ(n, 0u);
}

// The device outlives the reader here, so destroying the reader must also end its connection to
// the device. The request is 0x17, which an attached reader would answer.
TEST(SimAttach, ADestroyedReaderLeavesTheDeviceSilent) {
  platform::ScriptedPlatform platform;
  auto& device = platform.add_device(L"COM2:");
  {
    Reader reader;
    reader.attach(device);
  }
  const int32_t h = platform.open(L"COM2:", true);
  const Bytes request = hex("01 17 00 76 BB");
  uint32_t n = 0;
  uint8_t buf[32];
  ASSERT_TRUE(platform.write(h, request.data(), uint32_t(request.size()), &n));
  ASSERT_TRUE(platform.read(h, buf, sizeof buf, &n));
  EXPECT_EQ(n, 0u);
}

// Transponder models and the field.
class TagA : public Transponder {
 public:
  // 16 bytes of memory in blocks of 4, so blocks 0 to 3 exist.
  explicit TagA(Bytes id) : Transponder(std::move(id), 16, 4) {}
};
class TagB : public Transponder {
 public:
  TagB() : Transponder(Bytes{0xB0}, 8, 4) {}
};

// Covers lookup by model and identifier first, then the bounds and locks of a transponder's
// memory.
TEST(SimField, PlaceFindRemoveAndMemory) {
  Reader reader;
  auto& a1 = reader.field().place<TagA>(Bytes{0x01});
  reader.field().place<TagB>();
  auto& a2 = reader.field().place<TagA>(Bytes{0x02});
  // Without an identifier the first one placed of that model is found. With one, both must match:
  // 0x02 belongs to a TagA, so the search for a TagB fails.
  EXPECT_EQ(reader.field().find<TagA>(), &a1);
  EXPECT_EQ(reader.field().find<TagA>(Bytes{0x02}), &a2);
  EXPECT_EQ(reader.field().find<TagB>(Bytes{0x02}), nullptr);
  EXPECT_EQ(reader.field().all<TagA>().size(), 2u);
  EXPECT_EQ(reader.field().all().size(), 3u);
  EXPECT_TRUE(reader.field().remove(a1));
  EXPECT_FALSE(reader.field().remove(a1));
  EXPECT_EQ(reader.field().find<TagA>(), &a2);

  // Byte addresses may cross blocks: offset 2 with three bytes fills the last two bytes of block 0
  // and the first of block 1.
  EXPECT_EQ(a2.write(2, Bytes{1, 2, 3}), Access::ok);
  EXPECT_EQ(hex_string(*a2.read_block(0)), "00 00 01 02");
  EXPECT_EQ(hex_string(*a2.read_block(1)), "03 00 00 00");
  a2.lock_block(1);
  // Offset 3 lies in the open block 0, but the second byte falls into locked block 1. The whole
  // write is refused before any byte changes.
  EXPECT_EQ(a2.write(3, Bytes{9, 9}), Access::locked);
  EXPECT_EQ(hex_string(*a2.read_block(0)), "00 00 01 02");  // nothing written
  // The end counts, not just the start: 15 + 2 = 17 exceeds the 16 bytes.
  EXPECT_EQ(a2.write(15, Bytes{1, 2}), Access::out_of_range);
  EXPECT_EQ(a2.read(17, 0, nullptr), Access::out_of_range);
  EXPECT_FALSE(a2.read_block(4).has_value());
  EXPECT_EQ(a2.write_block(2, Bytes{1, 2, 3, 4}), Access::ok);
  EXPECT_EQ(a2.write_block(1, Bytes{1, 2, 3, 4}), Access::locked);

  EXPECT_EQ(reader.field().remove_all<TagA>(), 1u);
  EXPECT_EQ(reader.field().size(), 1u);
}

struct CounterState {
  int calls = 0;
};

// State is looked up by its type, created on first use and kept between requests until reset_state
// drops it.
TEST(SimState, EachFamilyKeepsItsOwnStateUntilReset) {
  Reader reader;
  reader.set_handler(FrameKind::classic, 0x99, [](Reader& r, const Request&) {
    return ok({uint8_t(++r.state<CounterState>().calls)});
  });
  // Eleven characters are the first four bytes, which leaves out the CRC; the fourth is the
  // counter.
  EXPECT_EQ(hex_string(reader.answer(hex("01 99 00 AA AD"))).substr(0, 11), "01 00 01 01");
  EXPECT_EQ(hex_string(reader.answer(hex("01 99 00 AA AD"))).substr(0, 11), "01 00 01 02");
  reader.reset_state();
  EXPECT_EQ(reader.state<CounterState>().calls, 0);
}

}  // namespace
}  // namespace zem::sim
