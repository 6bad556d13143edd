// SPDX-License-Identifier: Apache-2.0
// The 125 kHz identifier reads and the Titan blocks against the scripted device: the
// exact request bytes, the waits on the virtual clock, and what reaches the caller's
// buffer. Frames are written out literally (CRC-16/MCRF4XX, low byte first).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/driver.hpp"
#include "families/classic/lf_identifiers.hpp"
#include "platform/scripted.hpp"
#include "sim/iso15693.hpp"
#include "sim/lf.hpp"
#include "sim/reader.hpp"
#include "tests/reader_fixture.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::to_hex;

using LfTest = testing_reader::ScriptedTest;

using ReadCall = uint32_t (*)(Driver&, int32_t, uint8_t*);

uint32_t titan_block_32(Driver& d, int32_t h, uint8_t* out) {
  return lf::titan_read_block(d, h, 32, out);
}
uint32_t titan_block_261(Driver& d, int32_t h, uint8_t* out) {
  return lf::titan_read_block(d, h, 0x105, out);
}

constexpr const char* kUniqueRequest = "01 01 00 37 7A";
constexpr const char* kIdentifierReply = "01 00 08 11 22 33 44 55 66 77 88 49 AE";
constexpr const char* kIdentifier = "08 11 22 33 44 55 66 77 88";
constexpr const char* kTitanReply = "01 00 04 A1 B2 C3 D4 5D 30";
constexpr const char* kUntouched = "EE EE EE EE EE EE EE EE EE";

struct ReadCase {
  const char* name;
  ReadCall call;
  const char* reply;  // "" = silence
  const char* request;
  uint32_t result;
  const char* out;          // the 9-byte buffer afterwards (prefilled with EE)
  int32_t elapsed_ms = -1;  // -1 = not checked
  int32_t bytes_read = -1;  // bytes the driver took from the port; -1 = not checked
};

const ReadCase kReadCases[] = {
    {"unique", lf::unique_read_identifier, kIdentifierReply, kUniqueRequest, 0, kIdentifier, -1,
     13},
    {"psk 1", lf::psk_1_read_identifier, kIdentifierReply, "01 10 00 7E F6", 0, kIdentifier},
    {"psk 2", lf::psk_2_read_identifier, kIdentifierReply, "01 11 00 A6 EF", 0, kIdentifier},
    {"fdxb", lf::fdxb_read_identifier, kIdentifierReply, "01 21 00 04 59", 0, kIdentifier},
    // A refusal is the bare header: its status is returned at once, its CRC unchecked.
    {"unique status", lf::unique_read_identifier, "01 02 00 00 00", kUniqueRequest, 2, kUntouched,
     -1, 5},
    {"unique bad crc", lf::unique_read_identifier, "01 00 08 11 22 33 44 55 66 77 88 49 AF",
     kUniqueRequest, 63, kUntouched},
    {"unique wrong start", lf::unique_read_identifier, "02 00 08 11 22 33 44 55 66 77 88 49 AE",
     kUniqueRequest, 63, kUntouched},
    {"unique short header", lf::unique_read_identifier, "01 00 08 11", kUniqueRequest, 63,
     kUntouched},
    {"unique short rest", lf::unique_read_identifier, "01 00 08 11 22 33 44 55", kUniqueRequest, 63,
     kUntouched},
    // A length byte other than 8 whose CRC still matches the first length+3 bytes.
    {"unique length byte 0", lf::unique_read_identifier, "01 00 00 11 22 33 44 55 66 77 88 EF 63",
     kUniqueRequest, 63, kUntouched},
    // A length byte that claims more than came never leads past the 13 bytes.
    {"unique length byte 200", lf::unique_read_identifier, "01 00 C8 11 22 33 44 55 66 77 88 49 AE",
     kUniqueRequest, 63, kUntouched},
    // Waits: 100 ms (FDX-B 200 ms) for 13 bytes, then the COM port's own 60 ms read wait.
    {"unique silence", lf::unique_read_identifier, "", kUniqueRequest, 63, kUntouched, 160},
    {"psk 1 silence", lf::psk_1_read_identifier, "", "01 10 00 7E F6", 63, kUntouched, 160},
    {"fdxb silence", lf::fdxb_read_identifier, "", "01 21 00 04 59", 63, kUntouched, 260},
    // Titan: block 32 is the identifier, padded with four zero bytes.
    {"titan identifier", lf::titan_read_identifier, kTitanReply, "01 13 01 20 B1 4D", 0,
     "08 A1 B2 C3 D4 00 00 00 00", -1, 9},
    {"titan identifier status", lf::titan_read_identifier, "01 05 00 00 00", "01 13 01 20 B1 4D", 5,
     kUntouched, -1, 5},
    {"titan identifier bad crc", lf::titan_read_identifier, "01 00 04 A1 B2 C3 D4 5D 31",
     "01 13 01 20 B1 4D", 63, kUntouched},
    {"titan identifier silence", lf::titan_read_identifier, "", "01 13 01 20 B1 4D", 63,
     kUntouched, 140},
    {"titan block", titan_block_32, kTitanReply, "01 13 01 20 B1 4D", 0,
     "04 A1 B2 C3 D4 EE EE EE EE"},
    {"titan block above 255 sends its low byte", titan_block_261, kTitanReply, "01 13 01 05 1E 3B",
     0, "04 A1 B2 C3 D4 EE EE EE EE"},
    {"titan block status", titan_block_32, "01 05 00 57 1D", "01 13 01 20 B1 4D", 5, kUntouched},
    {"titan block short rest", titan_block_32, "01 00 04 A1 B2 C3", "01 13 01 20 B1 4D", 63,
     kUntouched},
    {"titan block wrong start", titan_block_32, "81 00 04 A1 B2 C3 D4 5D 30", "01 13 01 20 B1 4D", 63,
     kUntouched},
};

TEST_F(LfTest, ReadTable) {
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.name);
    device.clear_records();
    device.script({*c.reply ? platform::reply(c.reply) : platform::silence()});
    uint8_t out[lf::kIdentifierSize];
    std::memset(out, 0xEE, sizeof out);
    const uint32_t start = platform.now();
    EXPECT_EQ(c.call(driver, handle, out), c.result);
    EXPECT_EQ(written(), c.request);
    EXPECT_EQ(to_hex(out, sizeof out), c.out);
    if (c.elapsed_ms >= 0) {
      EXPECT_EQ(platform.now() - start, static_cast<uint32_t>(c.elapsed_ms));
    }
    if (c.bytes_read >= 0) {
      EXPECT_EQ(device.bytes_read(), static_cast<uint32_t>(c.bytes_read));
    }
    drain();
  }
}

TEST_F(LfTest, FdxbWaitsLongerThanUnique) {
  // 13 bytes that come 230 ms after the request: within the FDX-B wait and its read,
  // too late for the 100 ms wait and 60 ms read of a Unique read.
  device.script({platform::reply(kIdentifierReply, 230), platform::reply(kIdentifierReply, 230)});
  uint8_t out[lf::kIdentifierSize] = {};
  EXPECT_EQ(lf::fdxb_read_identifier(driver, handle, out), 0u);
  EXPECT_EQ(to_hex(out, sizeof out), kIdentifier);
  EXPECT_EQ(lf::unique_read_identifier(driver, handle, out), 63u);
}

TEST_F(LfTest, IdentifierReadDiscardsStaleInput) {
  device.deliver(platform::hex("01 02 00 5F 50"));
  device.script({platform::reply(kIdentifierReply)});
  uint8_t out[lf::kIdentifierSize] = {};
  EXPECT_EQ(lf::unique_read_identifier(driver, handle, out), 0u);
  EXPECT_EQ(to_hex(out, sizeof out), kIdentifier);
}

struct WriteCase {
  const char* name;
  const char* reply;  // "" = silence
  uint32_t result;
  int32_t elapsed_ms = -1;
};

const WriteCase kWriteCases[] = {
    {"written", "01 00 00 EF 63", 0},
    // The reader's refusal comes with a correct CRC and is passed through.
    {"status", "01 05 00 57 1D", 5},
    {"bad crc", "01 05 00 57 1E", 63},
    {"wrong start", "02 00 00 EF 63", 63},
    {"length byte without its data", "01 00 01 0A 18", 63},
    {"short", "01 00 00 EF", 63},
    // 150 ms for the answer, then the COM port's own 60 ms read wait.
    {"silence", "", 63, 210},
};

TEST_F(LfTest, TitanWriteTable) {
  const uint8_t data[4] = {0xA1, 0xB2, 0xC3, 0xD4};
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE(c.name);
    device.clear_records();
    device.script({*c.reply ? platform::reply(c.reply) : platform::silence()});
    const uint32_t start = platform.now();
    EXPECT_EQ(lf::titan_write_block(driver, handle, 0x105, data), c.result);
    EXPECT_EQ(written(), "01 12 05 05 A1 B2 C3 D4 85 BC");
    if (c.elapsed_ms >= 0) {
      EXPECT_EQ(platform.now() - start, static_cast<uint32_t>(c.elapsed_ms));
    }
    drain();
  }
}

TEST_F(LfTest, TitanWriteKeepsWaitingInput) {
  // Nothing is discarded before the write: an answer already waiting is taken as the reply.
  device.deliver(platform::hex("01 05 00 57 1D"));
  device.script({platform::reply("01 00 00 EF 63")});
  const uint8_t data[4] = {0xA1, 0xB2, 0xC3, 0xD4};
  EXPECT_EQ(lf::titan_write_block(driver, handle, 5, data), 5u);
}

TEST_F(LfTest, NullBuffersAndNoHandleSendNothing) {
  uint8_t out[lf::kIdentifierSize] = {};
  EXPECT_EQ(lf::titan_write_block(driver, handle, 5, nullptr), 63u);
  EXPECT_EQ(lf::titan_write_block(driver, -1, 5, out), 63u);
  EXPECT_EQ(lf::unique_read_identifier(driver, -1, out), 63u);
  EXPECT_EQ(lf::fdxb_read_identifier(driver, handle, nullptr), 63u);
  EXPECT_EQ(lf::titan_read_block(driver, handle, 1, nullptr), 63u);
  EXPECT_EQ(lf::titan_read_block(driver, -1, 1, out), 63u);
  EXPECT_TRUE(device.writes().empty());
}

// The exports on the process default driver.
class LfExportTest : public LfTest {
 protected:
  LfExportTest() { reset_default_driver(&platform); }
  ~LfExportTest() override { reset_default_driver(nullptr); }
};

TEST_F(LfExportTest, ExportsReachTheReader) {
  device.script({platform::reply(kIdentifierReply), platform::reply(kIdentifierReply),
                 platform::reply(kIdentifierReply), platform::reply(kIdentifierReply),
                 platform::reply(kTitanReply), platform::reply("01 00 00 EF 63")});
  uint8_t out[lf::kIdentifierSize] = {};
  EXPECT_EQ(unique_c_read_identifier(handle, out), 0u);
  EXPECT_EQ(fdxb_c_read_identifier(handle, out), 0u);
  EXPECT_EQ(psk_1_c_read_identifier(handle, out), 0u);
  EXPECT_EQ(psk_2_c_read_identifier(handle, out), 0u);
  EXPECT_EQ(to_hex(out, sizeof out), kIdentifier);
  uint8_t block[lf::kBlockResultSize] = {};
  EXPECT_EQ(titan_c_read_block(handle, 32, block), 0u);
  EXPECT_EQ(to_hex(block, sizeof block), "04 A1 B2 C3 D4");
  EXPECT_EQ(titan_c_write_block(handle, 0x105, block + 1), 0u);
  EXPECT_EQ(written(),
            "01 01 00 37 7A 01 21 00 04 59 01 10 00 7E F6 01 11 00 A6 EF 01 13 01 20 B1 4D "
            "01 12 05 05 A1 B2 C3 D4 85 BC");
  EXPECT_EQ(titan_c_write_block(handle, 5, nullptr), 63u);
}

// End to end: the exports against the virtual reader in-process.
using LfSimTest = testing_reader::SimTest;

TEST_F(LfSimTest, EachKindAnswersItsOwnCommand) {
  uint8_t out[lf::kIdentifierSize] = {};
  // An empty field: every kind is absent (a status from 1 to 62).
  EXPECT_EQ(unique_c_read_identifier(handle, out), sim::kLfNoTransponder);
  EXPECT_EQ(titan_c_read_block(handle, 32, out), sim::kLfNoTransponder);

  reader.field().place<sim::UniqueTag>(sim::from_hex("00 00 00 1F 2E 3D 4C 5B"));
  reader.field().place<sim::FdxbTag>(sim::from_hex("A5 3C 9E 01 00 F0 38 01"));
  reader.field().place<sim::PskTag>(2, sim::from_hex("50 53 4B 32"));
  EXPECT_EQ(unique_c_read_identifier(handle, out), 0u);
  EXPECT_EQ(to_hex(out, sizeof out), "08 00 00 00 1F 2E 3D 4C 5B");
  EXPECT_EQ(fdxb_c_read_identifier(handle, out), 0u);
  EXPECT_EQ(to_hex(out, sizeof out), "08 A5 3C 9E 01 00 F0 38 01");
  // Only the second PSK variant is in the field.
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(psk_1_c_read_identifier(handle, out), sim::kLfNoTransponder);
  EXPECT_EQ(to_hex(out, sizeof out), kUntouched);
  EXPECT_EQ(psk_2_c_read_identifier(handle, out), 0u);
  EXPECT_EQ(to_hex(out, sizeof out), "08 50 53 4B 32 00 00 00 00");
}

TEST_F(LfSimTest, FdxbCommandWithOneByteIsTheOptionFlag) {
  // 0x21 with one data byte is the 13.56 MHz option-flag command, not an FDX-B read.
  reader.field().place<sim::FdxbTag>(sim::from_hex("A5 3C 9E 01 00 F0 38 01"));
  EXPECT_EQ(sim::hex_string(reader.answer(sim::build_classic_request(0x21, {0x00}))),
            "01 00 00 EF 63");
  EXPECT_EQ(reader.state<sim::Iso15693ReaderState>().option_flag, 0x00);
  EXPECT_EQ(sim::hex_string(reader.answer(sim::build_classic_request(0x21, {}))),
            "01 00 08 A5 3C 9E 01 00 F0 38 01 F8 C7");
}

TEST_F(LfSimTest, TitanBlocks) {
  sim::TitanTag& titan = reader.field().place<sim::TitanTag>(sim::from_hex("A1 B2 C3 D4"));
  uint8_t id[lf::kIdentifierSize] = {};
  EXPECT_EQ(lf::titan_read_identifier(default_driver(), handle, id), 0u);
  EXPECT_EQ(to_hex(id, sizeof id), "08 A1 B2 C3 D4 00 00 00 00");

  const uint8_t data[4] = {0x10, 0x20, 0x30, 0x40};
  EXPECT_EQ(titan_c_write_block(handle, 7, data), 0u);
  EXPECT_EQ(to_hex(*titan.read_block(7)), "10 20 30 40");
  uint8_t block[lf::kBlockResultSize] = {};
  EXPECT_EQ(titan_c_read_block(handle, 7, block), 0u);
  EXPECT_EQ(to_hex(block, sizeof block), "04 10 20 30 40");
  // Block 263 goes out as block 7.
  std::memset(block, 0, sizeof block);
  EXPECT_EQ(titan_c_read_block(handle, 263, block), 0u);
  EXPECT_EQ(to_hex(block, sizeof block), "04 10 20 30 40");

  // The reader's refusals pass through as results.
  EXPECT_EQ(titan_c_read_block(handle, 200, block), sim::kLfOutOfRange);
  titan.lock_block(7);
  EXPECT_EQ(titan_c_write_block(handle, 7, data), sim::kLfLocked);

  // A damaged answer is a failure, and leaves the buffer alone.
  reader.corrupt_checksum_next();
  std::memset(block, 0xEE, sizeof block);
  EXPECT_EQ(titan_c_read_block(handle, 7, block), 63u);
  EXPECT_EQ(to_hex(block, sizeof block), "EE EE EE EE EE");
  reader.silence_next();
  EXPECT_EQ(titan_c_write_block(handle, 8, data), 63u);
}

}  // namespace
}  // namespace zem
