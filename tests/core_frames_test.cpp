// SPDX-License-Identifier: Apache-2.0
// Frame codecs and checksums. Every expected frame is written out literally; the
// checksums were worked out separately from the CRC-16/MCRF4XX definition (reflected
// polynomial 0x8408, initial value 0xFFFF, no final XOR; check value 0x6F91 over
// "123456789") and from the byte sum, not by calling the code under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/frames.hpp"
#include "core/results.hpp"
#include "platform/scripted.hpp"

namespace zem {
namespace {

using platform::Bytes;
using platform::hex;
using platform::to_hex;

// A length-prefixed string of the given bytes.
Bytes lp(const Bytes& bytes) {
  Bytes out(1 + bytes.size());
  out[0] = static_cast<uint8_t>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), out.begin() + 1);
  return out;
}

TEST(Crc16Test, PublishedCheckValue) {
  const std::string digits = "123456789";
  EXPECT_EQ(crc16(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()), 0x6F91);
  EXPECT_EQ(crc16(nullptr, 0), 0xFFFF);  // no bytes: the initial value
}

TEST(Crc16Test, OverAWholeClassicFrameIsZero) {
  for (const char* frame : {"01 99 00 AA AD", "01 12 03 01 02 03 A9 D0", "01 00 00 EF 63",
                            "01 00 03 11 22 33 44 E5", "01 0A 00 9F 9E"}) {
    Bytes f = hex(frame);
    EXPECT_EQ(crc16(f.data(), f.size()), 0) << frame;
  }
}

TEST(Crc16Test, FrameHelpersCoverStartCommandLengthAndData) {
  // The bytes after the data (here deliberately garbage) are not covered.
  Bytes f = hex("01 12 03 01 02 03 EE EE");
  EXPECT_EQ(crc16_frame_lo(f.data()), 0xA9);
  EXPECT_EQ(crc16_frame_hi(f.data()), 0xD0);
  EXPECT_EQ(sum8_frame(f.data()), 0x1C);
  Bytes s = hex("FF FF 03");
  EXPECT_EQ(sum8(s.data(), s.size()), 0x01);  // modulo 256
}

TEST(Crc16Test, LenFrameCrcCoversLengthCommandAndData) {
  Bytes f = hex("06 12 01 02 03 AA 30");
  EXPECT_EQ(len_frame_crc_hi(f.data()), 0xAA);
  EXPECT_EQ(len_frame_crc_lo(f.data()), 0x30);
  // A LEN byte of 0 or 1 leaves nothing to cover: 255.
  for (const char* tiny : {"00 00", "01 00"}) {
    Bytes t = hex(tiny);
    EXPECT_EQ(len_frame_crc_lo(t.data()), 255) << tiny;
    EXPECT_EQ(len_frame_crc_hi(t.data()), 255) << tiny;
  }
}

struct EncodeCase {
  const char* name;
  int32_t protocol;
  const char* a;  // nullptr: no string
  const char* b;
  const char* c;
  const char* frame;  // expected frame without the length prefix
  bool sequenced;     // the out sequence value receives 0x5A
};

const EncodeCase kEncodeCases[] = {
    {"classic without data", 3, "", "", "", "01 99 00 AA AD", false},
    {"classic ignores A", 3, "EE", "01 02", "03", "01 12 03 01 02 03 A9 D0", false},
    {"classic without A", 3, nullptr, "01 02", "03", "01 12 03 01 02 03 A9 D0", false},
    {"sum", 2, "EE", "01 02", "03", "01 12 03 01 02 03 1C", false},
    {"LEN frame, CRC high first", 4098, "EE", "01 02", "03", "06 12 01 02 03 AA 30", false},
    {"intprotv4 takes A, B and C", 4, "AA", "01 02", "03", "02 5A 00 07 12 AA 01 02 03 C5 56", true},
    {"tunnelled LEN frame", 4100, "EE", "01 02", "03",
     "02 5A 00 0D 70 D0 FF 01 06 12 01 02 03 AA 30 0C B0", true},
    {"any other protocol is intprotv4", 4097, "AA", "01 02", "03", "02 5A 00 07 12 AA 01 02 03 C5 56",
     true},
    {"automatic is intprotv4 too", -1, "AA", "01 02", "03", "02 5A 00 07 12 AA 01 02 03 C5 56", true},
};

TEST(FrameEncodeTest, EveryProtocol) {
  for (const EncodeCase& c : kEncodeCases) {
    SCOPED_TRACE(c.name);
    Bytes a = c.a ? lp(hex(c.a)) : Bytes{};
    Bytes b = lp(hex(c.b));
    Bytes cc = lp(hex(c.c));
    const uint8_t command = std::string(c.name).find("without data") != std::string::npos ? 0x99 : 0x12;
    uint8_t out[256] = {};
    uint32_t sequence = 0;
    ASSERT_EQ(frame_encode(c.protocol, &sequence, 0x5A, command, c.a ? a.data() : nullptr, b.data(),
                           cc.data(), out),
              kOk);
    EXPECT_EQ(to_hex(out + 1, out[0]), c.frame);
    EXPECT_EQ(sequence, c.sequenced ? 0x5Au : 0u);
  }
}

TEST(FrameEncodeTest, MissingStringsAreRefused) {
  Bytes s = lp(hex("01"));
  uint8_t out[256] = {0x77};
  EXPECT_EQ(frame_encode(3, nullptr, 1, 0x12, s.data(), nullptr, s.data(), out), kNotSupported);
  EXPECT_EQ(frame_encode(3, nullptr, 1, 0x12, s.data(), s.data(), nullptr, out), kNotSupported);
  EXPECT_EQ(frame_encode(4, nullptr, 1, 0x12, nullptr, s.data(), s.data(), out), kNotSupported);
  EXPECT_EQ(frame_encode(3, nullptr, 1, 0x12, s.data(), s.data(), s.data(), nullptr), kNotSupported);
  EXPECT_EQ(out[0], 0x77);
}

// The largest request of each protocol is 255 bytes with its checksum; one data byte
// more is refused. Data bytes are (i * 7 + 3) mod 256; the ends were worked out by hand.
struct LimitCase {
  int32_t protocol;
  size_t max_data;
  const char* head;  // first six bytes of the 255-byte frame
  const char* tail;  // last three bytes (last data byte, checksum)
};

const LimitCase kLimitCases[] = {
    {2, 251, "01 21 FB 03 0A 11", "D2 D9 F7"},
    {3, 250, "01 21 FA 03 0A 11", "D2 8F 84"},
    {4098, 251, "FE 21 03 0A 11 18", "D9 6D 46"},
    {4, 248, "02 33 00 FB 21 03", "C4 5F A7"},
    {4100, 241, "02 33 00 FB 70 D0", "FC 2F D7"},
};

TEST(FrameEncodeTest, LongestRequestPerProtocol) {
  for (const LimitCase& c : kLimitCases) {
    SCOPED_TRACE(c.protocol);
    for (size_t n : {c.max_data, c.max_data + 1}) {
      Bytes data;
      for (size_t i = 0; i < n; ++i) data.push_back(static_cast<uint8_t>(i * 7 + 3));
      // intprotv4 spreads the data over A, B and C; the others over B and C.
      const bool three = c.protocol == 4;
      size_t cut1 = three ? 100 : 0;
      size_t cut2 = 200;
      Bytes a = lp(Bytes(data.begin(), data.begin() + cut1));
      Bytes b = lp(Bytes(data.begin() + cut1, data.begin() + cut2));
      Bytes cc = lp(Bytes(data.begin() + cut2, data.end()));
      uint8_t out[256] = {};
      uint32_t result = frame_encode(c.protocol, nullptr, 0x33, 0x21, a.data(), b.data(), cc.data(), out);
      if (n == c.max_data) {
        ASSERT_EQ(result, kOk);
        ASSERT_EQ(out[0], 255);
        EXPECT_EQ(to_hex(out + 1, 6), c.head);
        EXPECT_EQ(to_hex(out + 253, 3), c.tail);
      } else {
        EXPECT_EQ(result, kNotSupported);
      }
    }
  }
}

struct CheckCase {
  const char* name;
  int32_t protocol;
  const char* reply;
  uint32_t good;
};

const CheckCase kCheckCases[] = {
    {"classic", 3, "01 00 00 EF 63", 1},
    {"classic with data", 3, "01 00 03 11 22 33 44 E5", 1},
    {"classic wrong crc", 3, "01 00 00 EF 64", 0},
    {"classic shorter than its length byte", 3, "01 00 03 11 22 33 44", 0},
    {"sum", 2, "01 00 02 11 22 36", 1},
    {"sum wrong", 2, "01 00 02 11 22 37", 0},
    {"sum truncated", 2, "01 00 02 11 22", 0},
    {"LEN", 4098, "06 55 00 11 22 3E 08", 1},
    {"LEN crc swapped", 4098, "06 55 00 11 22 08 3E", 0},
    {"LEN truncated", 4098, "06 55 00 11 22 3E", 0},
    {"intprotv4", 4, "02 07 00 05 00 11 22 EB B8", 1},
    {"intprotv4 crc swapped", 4, "02 07 00 05 00 11 22 B8 EB", 0},
    {"intprotv4 truncated", 4, "02 07 00 05 00 11 22 EB", 0},
    {"tunnelled", 4100, "02 07 00 0A 00 06 55 03 11 22 D1 6C BB 4E", 1},
    {"tunnelled: only the outer CRC counts", 4100, "02 07 00 0A 00 06 55 03 11 22 00 00 32 A1", 1},
    {"no frame of its own", 4097, "02 07 00 05 00 11 22 EB B8", 0},
    {"unknown protocol", 5, "01 00 00 EF 63", 0},
};

TEST(FrameCheckTest, ChecksumPerProtocol) {
  for (const CheckCase& c : kCheckCases) {
    SCOPED_TRACE(c.name);
    Bytes r = hex(c.reply);
    EXPECT_EQ(frame_check(c.protocol, r.data(), r.size()), c.good);
  }
  EXPECT_EQ(frame_check(3, nullptr, 5), 0u);
}

TEST(ClassicFrameTest, EncodeAndCheck) {
  uint8_t out[260] = {};
  const uint8_t data[] = {0x01, 0x02, 0x03};
  ASSERT_EQ(classic_encode(0x12, data, 3, out), 8u);
  EXPECT_EQ(to_hex(out, 8), "01 12 03 01 02 03 A9 D0");
  ASSERT_EQ(classic_encode(0x99, nullptr, 0, out), 5u);
  EXPECT_EQ(to_hex(out, 5), "01 99 00 AA AD");
  std::vector<uint8_t> big(251, 0);
  EXPECT_EQ(classic_encode(0x12, big.data(), 251, out), 0u);

  Bytes good = hex("01 00 03 11 22 33 44 E5");
  EXPECT_TRUE(classic_check(good.data(), good.size()));
  Bytes start = hex("02 00 03 11 22 33 44 E5");
  EXPECT_FALSE(classic_check(start.data(), start.size()));
  Bytes crc = hex("01 00 03 11 22 33 44 E6");
  EXPECT_FALSE(classic_check(crc.data(), crc.size()));
  // A length byte that claims more than arrived is not read past the bytes received.
  Bytes claims = hex("01 00 FF 11 22");
  EXPECT_FALSE(classic_check(claims.data(), claims.size()));
  Bytes tiny = hex("01 00 00 EF");
  EXPECT_FALSE(classic_check(tiny.data(), tiny.size()));
}

}  // namespace
}  // namespace zem
