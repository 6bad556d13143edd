// SPDX-License-Identifier: Apache-2.0
// Trace decoding: what a traced frame says (its kind, command or status, data count,
// size, checksum, sequence bytes), and the names the command tables give its code. The
// frames are written out literally; their checksums are the known vectors of the frame
// codec tests (CRC-16/MCRF4XX and the byte sum worked out by hand).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/driver.hpp"
#include "core/frames.hpp"
#include "platform/scripted.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::Bytes;
using platform::hex;

struct DecodeCase {
  const char* name;
  bool reply;
  bool link_sequenced;
  int32_t first;  // the request's kind, for a reply
  const char* bytes;
  TracedFrame expected;
};

// kind, code, data, size, checksum, link sequence, sequence
const DecodeCase kDecodeCases[] = {
    {"classic request", false, false, 0, "01 F6 00 37 4B", {3, 0xF6, 0, 5, 1, -1, -1}},
    {"classic request with data", false, false, 0, "01 12 03 01 02 03 A9 D0", {3, 0x12, 3, 8, 1, -1, -1}},
    {"classic request, CRC wrong", false, false, 0, "01 12 03 01 02 03 A9 D1", {3, 0x12, 3, 8, 0, -1, -1}},
    {"classic request, link sequence byte behind it", false, true, 0, "01 F6 00 37 4B 01",
     {3, 0xF6, 0, 5, 1, 0x01, -1}},
    {"protocol-2 request", false, false, 0, "01 12 03 01 02 03 1C", {2, 0x12, 3, 7, 1, -1, -1}},
    {"LEN request", false, false, 0, "06 12 01 02 03 AA 30", {4098, 0x12, 3, 7, 1, -1, -1}},
    {"LEN request, CRC swapped", false, false, 0, "06 12 01 02 03 30 AA", {4098, 0x12, 3, 7, 0, -1, -1}},
    {"intprotv4 request", false, false, 0, "02 5A 00 07 12 AA 01 02 03 C5 56", {4, 0x12, 4, 11, 1, -1, 0x5A}},
    {"tunnelled request: the inner LEN frame's command", false, false, 0,
     "02 5A 00 0D 70 D0 FF 01 06 12 01 02 03 AA 30 0C B0", {4100, 0x12, 3, 17, 1, -1, 0x5A}},
    {"a classic request cut short reads as a protocol-2 frame whose sum is wrong", false, false, 0,
     "01 12 03 01 02 03 A9", {2, 0x12, 3, 7, 0, -1, -1}},
    {"a length byte that no kind's size fits", false, false, 0, "01 12 05 01 02", {0, -1, -1, -1, -1, -1, -1}},
    {"one byte", false, false, 0, "01", {0, -1, -1, -1, -1, -1, -1}},
    {"nothing", false, false, 0, "", {0, -1, -1, -1, -1, -1, -1}},

    {"classic reply, whole", true, false, 3, "01 00 03 11 22 33 44 E5", {3, 0x00, 3, 8, 1, -1, -1}},
    {"classic reply, its header", true, false, 3, "01 00 08 34 12", {3, 0x00, 8, 13, -1, -1, -1}},
    {"classic reply, CRC wrong", true, false, 3, "01 00 00 EF 64", {3, 0x00, 0, 5, 0, -1, -1}},
    {"classic reply on a sequenced port: the echo and the link flag", true, true, 3, "07 41 00 08 34 12",
     {3, 0x00, 8, 13, -1, 0x07, -1}},
    {"protocol-2 reply", true, false, 2, "01 00 02 11 22 36", {2, 0x00, 2, 6, 1, -1, -1}},
    {"LEN reply", true, false, 4098, "06 55 00 11 22 3E 08", {4098, 0x00, 2, 7, 1, -1, -1}},
    {"LEN reply with a status", true, false, 4098, "04 55 05", {4098, 0x05, 0, 5, -1, -1, -1}},
    {"intprotv4 reply", true, false, 4, "02 07 00 05 00 11 22 EB B8", {4, 0x00, 2, 9, 1, -1, 0x07}},
    {"tunnelled reply: the inner LEN reply's data", true, false, 4100,
     "02 07 00 0A 00 06 55 03 11 22 D1 6C BB 4E", {4100, 0x00, 2, 14, 1, -1, 0x07}},
    {"the same without its request: an intprotv4 reply", true, false, 0,
     "02 07 00 0A 00 06 55 03 11 22 D1 6C BB 4E", {4, 0x00, 7, 14, 1, -1, 0x07}},
    {"a classic reply after an intprotv4 request", true, false, 4, "01 00 00 EF 63", {3, 0x00, 0, 5, 1, -1, -1}},
    {"a reply of one byte", true, false, 3, "01", {3, -1, -1, -1, -1, -1, -1}},
};

TEST(TraceDecodeTest, EveryFrameKind) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.name);
    const Bytes b = hex(c.bytes);
    const TracedFrame t = decode_traced(c.reply, b.data(), b.size(), c.link_sequenced, c.first);
    EXPECT_EQ(t.kind, c.expected.kind);
    EXPECT_EQ(t.code, c.expected.code);
    EXPECT_EQ(t.data, c.expected.data);
    EXPECT_EQ(t.size, c.expected.size);
    EXPECT_EQ(t.checksum, c.expected.checksum);
    EXPECT_EQ(t.link_sequence, c.expected.link_sequence);
    EXPECT_EQ(t.sequence, c.expected.sequence);
  }
}

// A length field that claims more than came is reported as claimed and never read past
// the bytes given: the bytes sit at the end of a buffer that the sanitizers guard.
TEST(TraceDecodeTest, LengthFieldsBeyondTheBytes) {
  const Bytes claims = hex("02 07 FF FF 00");
  Bytes heap(claims);
  const TracedFrame t = decode_traced(true, heap.data(), heap.size(), false, 4);
  EXPECT_EQ(t.kind, 4);
  EXPECT_EQ(t.size, 0xFFFF + 4);
  EXPECT_EQ(t.data, 0xFFFF - 3);
  EXPECT_EQ(t.checksum, -1);
  EXPECT_EQ(decode_traced(false, heap.data(), heap.size(), false, 0).kind, 0);
  EXPECT_EQ(decode_traced(false, nullptr, 5, false, 0).kind, 0);
}

class TraceDecodeExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.add_device(L"COM2:");
    reset_default_driver(&platform);
  }
  void TearDown() override { reset_default_driver(nullptr); }

  platform::ScriptedPlatform platform;
};

TEST_F(TraceDecodeExportTest, FieldsAndRefusals) {
  const Bytes request = hex("01 F6 00 37 4B");
  int32_t fields[7] = {};
  ASSERT_EQ(zem_trace_decode(0, request.data(), 5, 0, fields), 0u);
  EXPECT_EQ(std::vector<int32_t>(fields, fields + 7), (std::vector<int32_t>{3, 0xF6, 0, 5, 1, -1, -1}));
  int32_t untouched[7] = {9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(zem_trace_decode(2, request.data(), 5, 0, untouched), ZEM_NOT_SUPPORTED);
  EXPECT_EQ(zem_trace_decode(0, nullptr, 5, 0, untouched), ZEM_NOT_SUPPORTED);
  EXPECT_EQ(zem_trace_decode(0, request.data(), 5, 0, nullptr), ZEM_NOT_SUPPORTED);
  EXPECT_EQ(untouched[0], 9);
  // No bytes: nothing fits.
  ASSERT_EQ(zem_trace_decode(1, nullptr, 0, 3, fields), 0u);
  EXPECT_EQ(std::vector<int32_t>(fields, fields + 7), (std::vector<int32_t>{0, -1, -1, -1, -1, -1, -1}));
}

// The link sequence byte is the driver state's: a sequenced port adds it to classic
// frames, and not to intprotv4 frames.
TEST_F(TraceDecodeExportTest, TheSequencedPortOfTheDriverState) {
  ASSERT_EQ(c_set_port_type(2, L"COM2:"), 2u);  // the type stored
  ASSERT_EQ(c_set_protocol_type(3), 0u);
  const Bytes request = hex("01 F6 00 37 4B 01");
  int32_t fields[7] = {};
  ASSERT_EQ(zem_trace_decode(0, request.data(), 6, 0, fields), 0u);
  EXPECT_EQ(std::vector<int32_t>(fields, fields + 7), (std::vector<int32_t>{3, 0xF6, 0, 5, 1, 1, -1}));
  ASSERT_EQ(c_set_protocol_type(4), 0u);
  const Bytes v4 = hex("02 5A 00 07 12 AA 01 02 03 C5 56");
  ASSERT_EQ(zem_trace_decode(0, v4.data(), 11, 0, fields), 0u);
  EXPECT_EQ(std::vector<int32_t>(fields, fields + 7), (std::vector<int32_t>{4, 0x12, 4, 11, 1, -1, 0x5A}));
}

struct NameCase {
  uint32_t code;
  int32_t band;
  int32_t kind;
  const char* names;  // "family: name; ..." in the tables' order
};

// The band and the frame kind choose among the families that share a code.
const NameCase kNameCases[] = {
    {0xF6, 1356, 3, "reader: ReadReaderId"},
    {0xF6, 868, 3, "reader: ReadReaderId"},
    {0xF5, 125, 4, "reader: SetAutoOff"},
    {0xF6, 868, 4, ""},  // the reader identification goes in classic frames only
    {0x12, 125, 3, "125 kHz: TitanWriteBlock"},
    {0x12, 1356, 3, "zemd: Temperature"},
    {0x12, 1356, 4098, "LEGIC module: ReadAmpData"},
    {0x20, 1356, 3, "ISO 15693: ReadUid"},
    {0x20, 1356, 4100, "ISO 15693: ReadUid; LEGIC module: AuthenticateTxp"},
    {0x99, 1356, 2, "13.56 MHz reader: ReaderId"},
    {0x99, 1356, 3, ""},
    {0x30, 868, 4, "long-range reader: Epc"},
    {0xF0, 868, 4, "long-range reader: Rssi; long-range reader: Frequency"},
    {0xF0, 868, 3, "reader: SendTest"},
    {0x7D, 1356, 4, ""},  // the ISO 14443A pass-through is classic only
    {0x7E, 1356, 4, "pass-through: TransparentData"},
    {0x30, 1356, 4, ""},
    {0x100, 1356, 3, ""},
};

std::string names_of(const NameCase& c) {
  std::string s;
  for (uint32_t i = 0;; ++i) {
    const std::string name = zem_command_name(c.code, c.band, c.kind, i);
    const std::string family = zem_command_family(c.code, c.band, c.kind, i);
    EXPECT_EQ(name.empty(), family.empty());
    if (name.empty()) return s;
    s += (i == 0 ? "" : "; ") + family + ": " + name;
  }
}

TEST(CommandNamesTest, ByBandAndFrameKind) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(std::to_string(c.code) + " at " + std::to_string(c.band) + " in " + std::to_string(c.kind));
    EXPECT_EQ(names_of(c), c.names);
  }
}

TEST(CommandNamesTest, FrameKindNames) {
  EXPECT_STREQ(zem_frame_kind_name(2), "protocol 2");
  EXPECT_STREQ(zem_frame_kind_name(3), "classic");
  EXPECT_STREQ(zem_frame_kind_name(4), "intprotv4");
  EXPECT_STREQ(zem_frame_kind_name(4098), "LEN");
  EXPECT_STREQ(zem_frame_kind_name(4100), "tunnelled");
  EXPECT_STREQ(zem_frame_kind_name(4097), "unknown");
  EXPECT_STREQ(zem_frame_kind_name(0), "unknown");
}

}  // namespace
}  // namespace zem
