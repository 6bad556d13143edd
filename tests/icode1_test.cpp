// SPDX-License-Identifier: Apache-2.0
// I-CODE1 commands against the scripted device: block reads, writes with their read-
// back verification, the family code and the access bits. Frames are written out
// literally (CRC-16/MCRF4XX, low byte first).
#include <gtest/gtest.h>

#include <string>

#include "tests/classic_tag_cases.hpp"

namespace zem::testing_tags {
namespace {

// Drives the ic1 calls against literal wire frames first, then against a simulated transponder
// that keeps its memory between calls. Every successful write here is a chain: write request,
// status, read request of the same block, comparison with the data sent. Setting the family code
// or an access bit puts one more read in front, so that bytes outside the change survive. Results
// tell the failures apart: 63 for a missing or malformed answer, 47 for a read-back that differs,
// 79 for a block outside the access map, and a refusing status passed through unchanged.
const uint8_t kData[4] = {0x11, 0x22, 0x33, 0x44};

// Requests carry start byte, command, data length, data and CRC. A read's only data byte is the
// block number.
constexpr const char* kRead0 = "01 40 01 00 34 00";
constexpr const char* kRead1 = "01 40 01 01 BD 11";
constexpr const char* kRead2 = "01 40 01 02 26 23";
constexpr const char* kRead4 = "01 40 01 04 10 46";
constexpr const char* kRead7 = "01 40 01 07 8B 74";
// Length 5 is the block number plus the four bytes of kData.
constexpr const char* kWrite7 = "01 60 05 07 11 22 33 44 9E 8C";
// In answers the second byte is the status and the third the data length, so 00 04 means success
// with one whole block.
constexpr const char* kBlock11223344 = "01 00 04 11 22 33 44 39 30";
constexpr const char* kBlock55667788 = "01 00 04 55 66 77 88 13 1C";
constexpr const char* kBlockFFFFFFFF = "01 00 04 FF FF FF FF D3 32";
constexpr const char* kBlockFFF3FFFF = "01 00 04 FF F3 FF FF 70 97";
constexpr const char* kBlockA1B2C3D4 = "01 00 04 A1 B2 C3 D4 5D 30";
// Block A1B2C3D4 after the family code change: the first two bytes are replaced, C3 D4 must be
// carried over.
constexpr const char* kBlock0C0DC3D4 = "01 00 04 0C 0D C3 D4 6A D9";

// Puts a space between frames but none in front of the first, so the result compares equal to a
// hex dump of consecutive writes.
std::string join(std::initializer_list<const char*> parts) {
  std::string s;
  for (const char* p : parts) s += (s.empty() ? "" : " ") + std::string(p);
  return s;
}

// Shared by the wire and the timing table; it has no output, so the buffer parameter is ignored.
uint32_t write_7(int32_t h, uint8_t*) { return ic1_c_write_block(h, 7, kData); }

TEST_F(ClassicTagTest, Icode1WireTable) {
  // These strings must stay named locals: the table keeps only their c_str() pointers, which have
  // to remain valid while run executes.
  const std::string serial = join({kRead0, kRead1});
  const std::string write_and_read = join({kWrite7, kRead7});
  const std::string family = join({kRead4, "01 60 05 04 0C 0D C3 D4 01 78", kRead4});
  // Two bits per block, four blocks per byte: block 5 is byte 5 / 4 = 1, bits 2 and 3, so FF
  // becomes F3. Block 16 would need byte 4, one past the block's end, and is refused without
  // traffic.
  const std::string access = join({kRead2, "01 60 05 02 FF F3 FF FF 83 0D", kRead2});
  run({
      {"serial: block 0, then block 1",
       [](int32_t h, uint8_t* out) { return ic1_c_read_serial(h, out); },
       {kBlock11223344, kBlock55667788}, serial.c_str(), 0, "08 11 22 33 44 55 66 77 88", 241},
      {"serial, block 0 refused", [](int32_t h, uint8_t* out) { return ic1_c_read_serial(h, out); },
       {kStatus10}, kRead0, 10, "EE", 1},
      {"serial, block 1 missing", [](int32_t h, uint8_t* out) { return ic1_c_read_serial(h, out); },
       {kBlock11223344, ""}, serial.c_str(), 63, "EE", 1},
      {"block read sends the low byte",
       [](int32_t h, uint8_t* out) { return ic1_c_read_block(h, 0x107, out); }, {kBlock11223344},
       kRead7, 0, "04 11 22 33 44"},
      {"block read, wrong start byte",
       [](int32_t h, uint8_t* out) { return ic1_c_read_block(h, 7, out); },
       {"02 00 04 11 22 33 44 39 30"}, kRead7, 63, "EE"},
      {"block read, bad CRC", [](int32_t h, uint8_t* out) { return ic1_c_read_block(h, 7, out); },
       {"01 00 04 11 22 33 44 39 31"}, kRead7, 63, "EE"},
      {"write, read back equal", write_7, {kDone, kBlock11223344}, write_and_read.c_str(), 0},
      {"write accepted, read back differs", write_7, {kDone, kBlock55667788},
       write_and_read.c_str(), 47},
      {"write refused: no read-back", write_7, {kStatus10}, kWrite7, 10},
      {"write, wrong start byte", write_7, {"02 00 00 8B 8C"}, kWrite7, 63},
      {"write, read-back refused", write_7, {kDone, kStatus10}, write_and_read.c_str(), 10},
      {"write, null data", [](int32_t h, uint8_t*) { return ic1_c_write_block(h, 7, nullptr); }, {},
       "", 63},
      {"family code: low bytes into block 4",
       [](int32_t h, uint8_t*) { return ic1_set_familycode(h, 0x10C, 0x20D); },
       {kBlockA1B2C3D4, kDone, kBlock0C0DC3D4}, family.c_str(), 0},
      {"family code, block 4 refused",
       [](int32_t h, uint8_t*) { return ic1_set_familycode(h, 0x0C, 0x0D); }, {kStatus10}, kRead4,
       10},
      {"access of block 5: bits 2 and 3 of byte 1",
       [](int32_t h, uint8_t*) { return ic1_set_access(h, 5); },
       {kBlockFFFFFFFF, kDone, kBlockFFF3FFFF}, access.c_str(), 0},
      {"access of block 1", [](int32_t h, uint8_t*) { return ic1_set_access(h, 1); }, {}, "", 63},
      {"access of block 16: outside block 2",
       [](int32_t h, uint8_t*) { return ic1_set_access(h, 16); }, {}, "", 79},
      {"access, no handle", [](int32_t, uint8_t*) { return ic1_set_access(-1, 5); }, {}, "", 63},
      {"access bits masked with 0x55",
       [](int32_t h, uint8_t* out) { return ic1_read_access(h, out); }, {kBlockFFFFFFFF}, kRead2, 0,
       "04 55 55 55 55"},
      {"access bits, no handle", [](int32_t, uint8_t* out) { return ic1_read_access(-1, out); }, {},
       "", 63},
  });
}

// The expected totals are the waits plus a constant 60: 50 + 60 = 110 for a read, 5 + 60 = 65 for
// an unanswered write, and 5 + 5 + 50 + 60 = 120 when the read-back stays silent. A two-byte
// fragment costs as much as silence, and a serial read stops after block 0 fails.
TEST_F(ClassicTagTest, Icode1Waits) {
  using platform::silence;
  const auto read_7 = [](int32_t h, uint8_t* out) { return ic1_c_read_block(h, 7, out); };
  const auto serial = [](int32_t h, uint8_t* out) { return ic1_c_read_serial(h, out); };
  run({
      {"block read: 50 ms for the header", read_7, {silence()}, 63, 110},
      {"block read: the wait asks for 5 bytes", read_7, {platform::reply("01 0A")}, 63, 110},
      {"serial: block 0 missing", serial, {silence()}, 63, 110},
      // 5 ms for the write's answer, then 5 ms for the transponder and the read-back.
      {"write: 5 ms", write_7, {silence()}, 63, 65},
      {"write: the read-back after 5 ms", write_7, {platform::reply(kDone), silence()}, 63, 120},
  });
}

// The two values are bytes 0 and 1 of block 4, fetched with a single read.
TEST_F(ClassicTagTest, Icode1ReadFamilyCode) {
  device.script({platform::reply(kBlockA1B2C3D4)});
  uint32_t family = 0, application = 0;
  EXPECT_EQ(ic1_read_familycode(handle, &family, &application), 0u);
  EXPECT_EQ(family, 0xA1u);
  EXPECT_EQ(application, 0xB2u);
  EXPECT_EQ(platform::to_hex(device.written_bytes()), kRead4);

  device.script({platform::reply(kStatus10)});
  // The preset 7 shows that a refused read leaves the caller's family value alone.
  family = application = 7;
  EXPECT_EQ(ic1_read_familycode(handle, &family, &application), 10u);
  EXPECT_EQ(family, 7u);
  EXPECT_EQ(ic1_read_familycode(handle, nullptr, &application), 63u);
}

}  // namespace
}  // namespace zem::testing_tags

namespace zem::testing_tags {
namespace {

// The steps build on one another: block 7 must be written before its access bits are cleared,
// because that cannot be undone.
TEST_F(ClassicTagSimTest, Icode1RoundTrips) {
  reader.field().place<sim::Icode1Tag>(sim::from_hex("01 02 03 04 05 06 07 08"));
  // One length byte plus the eight serial bytes.
  uint8_t out[9] = {};
  EXPECT_EQ(ic1_c_read_serial(handle, out), 0u);
  EXPECT_EQ(hex_of(out, 9), "08 01 02 03 04 05 06 07 08");
  // Reading the serial also records the transponder type in the default driver.
  EXPECT_EQ(drv_get_transponder_type(default_driver()), 241);

  EXPECT_EQ(ic1_c_write_block(handle, 7, kData), 0u);
  EXPECT_EQ(ic1_c_read_block(handle, 7, out), 0u);
  EXPECT_EQ(hex_of(out, 5), "04 11 22 33 44");
  // Block 0 holds half of the serial and refuses writes.
  EXPECT_EQ(ic1_c_write_block(handle, 0, kData), sim::kTagLocked);

  EXPECT_EQ(ic1_set_familycode(handle, 0x3C, 0x5A), 0u);
  uint32_t family = 0, application = 0;
  EXPECT_EQ(ic1_read_familycode(handle, &family, &application), 0u);
  EXPECT_EQ(family, 0x3Cu);
  EXPECT_EQ(application, 0x5Au);

  // Clearing the access bits of block 7 write-protects it.
  EXPECT_EQ(ic1_set_access(handle, 7), 0u);
  EXPECT_EQ(ic1_read_access(handle, out), 0u);
  // Block 7 owns bits 6 and 7 of byte 1, so FF becomes 3F, and 3F masked with 0x55 reads as 15.
  EXPECT_EQ(hex_of(out, 5), "04 55 15 55 55");
  // Block 7 already holds kData, so a read-back would match; only the refused write reveals the
  // lock.
  EXPECT_EQ(ic1_c_write_block(handle, 7, kData), sim::kTagLocked);
  // Access bits never come back: the transponder takes the write, the read-back differs.
  const uint8_t all_open[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(ic1_c_write_block(handle, 2, all_open), 47u);

  // Spoils the start byte of the next answer, so it has to come directly before the read it is
  // meant for.
  reader.wrong_start_next();
  EXPECT_EQ(ic1_c_read_block(handle, 7, out), 63u);
}

}  // namespace
}  // namespace zem::testing_tags

namespace zem::testing_tags {
namespace {

TEST_F(ClassicTagTest, Icode1ReadBackWaitsForTheTransponder) {
  // The write's answer is awaited for 5 ms (it asks for more bytes than ever come), and
  // the transponder gets another 5 ms before the read-back request.
  device.script({platform::reply(kDone), platform::reply(kBlock11223344)});
  EXPECT_EQ(ic1_c_write_block(handle, 7, kData), 0u);
  // Stops the test here if the read-back was never sent, since the next line indexes the second
  // write.
  ASSERT_EQ(device.writes().size(), 2u);
  // The answer is scripted without delay, so the gap consists of waiting alone: 5 + 5 = 10. Ending
  // the first wait as soon as the answer is in would shorten it.
  EXPECT_EQ(device.writes()[1].at_ms - device.writes()[0].at_ms, 10u);
}

}  // namespace
}  // namespace zem::testing_tags
