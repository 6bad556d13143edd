// SPDX-License-Identifier: Apache-2.0
// The LEGIC record read: byte-exact on the reader's own 8-byte reads (the marker and
// mask at address 4, the record at 27), the two output forms, and the reader-module
// path against the virtual reader's module, with the settings it borrows put back.
// Frames are written out literally (CRC-16/MCRF4XX bytes worked out by hand).
#include <gtest/gtest.h>

#include <string>

#include "core/driver.hpp"
#include "platform/scripted.hpp"
#include "sim/legic_module.hpp"
#include "sim/legic_reads.hpp"
#include "sim/legic_record.hpp"
#include "tests/case_name.hpp"
#include "tests/generic_fixture.hpp"
#include "tests/reader_fixture.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using testing_reader::Call;
using testing_reader::WireExpectation;
using platform::to_hex;
using sim::from_hex;

const char* const kReadMask = "01 77 02 04 00 70 E4";
const char* const kReadRecord = "01 77 02 1B 00 29 F2";

// "kind byte | output string"
uint32_t read_data(int32_t h, std::string* out, uint32_t kind) {
  uint8_t kind_out = 0xEE, data[9];
  std::fill(data, data + 9, 0xEE);
  const uint32_t r = legic_c_read_data(h, kind, &kind_out, data);
  *out = std::to_string(kind_out) + " | " + to_hex(data, 9);
  return r;
}
uint32_t short_form(int32_t h, std::string* out) { return read_data(h, out, 32); }
uint32_t bcd_form(int32_t h, std::string* out) { return read_data(h, out, 33); }
uint32_t kind_34(int32_t h, std::string* out) { return read_data(h, out, 34); }
uint32_t kind_31(int32_t h, std::string* out) { return read_data(h, out, 31); }
uint32_t no_handle(int32_t, std::string* out) { return read_data(-1, out, 33); }

struct RecordCase {
  const char* name;
  int32_t protocol;
  Call call;
  WireExpectation expect;
};

const RecordCase kCases[] = {
    // Record 00 00 04 D2 AA BB CC DD stored XOR 5A: the number 1234.
    {"number in packed BCD", 3, bcd_form, {{"01 00 08 5A 60 EA 9F FF 01 02 03 7E 07", "01 00 08 5A 5A 5E 88 F0 E1 96 87 68 69"}, 0, {kReadMask, kReadRecord}, "255 | 08 00 00 00 12 34 AA BB CC"}},
    {"short form", 3, short_form, {{"01 00 08 00 60 EA 9F FF 01 02 03 24 1F", "01 00 08 00 11 22 33 44 55 66 77 FF 5C"}, 0, {kReadMask, kReadRecord}, "255 | 04 33 44 55 66 EE EE EE EE"}},
    // Record FF FF FF FF EF DF CF BF: the largest number, ten digits.
    {"largest number", 3, bcd_form, {{"01 00 08 FF 60 EA 9F FF 01 02 03 0D ED", "01 00 08 00 00 00 00 10 20 30 40 4C EE"}, 0, {kReadMask, kReadRecord}, "255 | 08 42 94 96 72 95 EF DF CF"}},
    {"the reader's reads under 4100 too", 4100, short_form, {{"01 00 08 00 60 EA 9F FF 01 02 03 24 1F", "01 00 08 00 11 22 33 44 55 66 77 FF 5C"}, 0, {kReadMask, kReadRecord}, "255 | 04 33 44 55 66 EE EE EE EE"}},
    {"marker 60 EA 9F FE", 3, bcd_form, {{"01 00 08 5A 60 EA 9F FE 01 02 03 C5 1B"}, 79, {kReadMask}, "238 | EE EE EE EE EE EE EE EE EE"}},
    {"kind 34 sends nothing", 3, kind_34, {{}, 79, {}, "238 | EE EE EE EE EE EE EE EE EE"}},
    {"kind 31 sends nothing", 3, kind_31, {{}, 79, {}, "238 | EE EE EE EE EE EE EE EE EE"}},
    {"no handle", 3, no_handle, {{}, 63, {}, "238 | EE EE EE EE EE EE EE EE EE"}},
    {"reader status on the first read", 3, bcd_form, {{"01 01 00 37 7A"}, 1, {kReadMask}, "238 | EE EE EE EE EE EE EE EE EE"}},
    {"reader status on the record read", 3, bcd_form, {{"01 00 08 5A 60 EA 9F FF 01 02 03 7E 07", "01 01 00 37 7A"}, 1, {kReadMask, kReadRecord}, "238 | EE EE EE EE EE EE EE EE EE"}},
    {"record read of 7 bytes", 3, bcd_form, {{"01 00 08 00 60 EA 9F FF 01 02 03 24 1F", "01 00 07 00 11 22 33 44 55 66 7B BB"}, 63, {kReadMask, kReadRecord}, "238 | EE EE EE EE EE EE EE EE EE"}},
    {"record read with a bad CRC", 3, bcd_form, {{"01 00 08 00 60 EA 9F FF 01 02 03 24 1F", "01 00 08 00 11 22 33 44 55 66 77 FF 5D"}, 63, {kReadMask, kReadRecord}, "238 | EE EE EE EE EE EE EE EE EE"}},
    {"no answer to the record read", 3, bcd_form, {{"01 00 08 00 60 EA 9F FF 01 02 03 24 1F", ""}, 63, {kReadMask, kReadRecord}, "238 | EE EE EE EE EE EE EE EE EE"}},
};

class LegicRecordWireTest : public testing_reader::ExportScriptedTest,
                            public ::testing::WithParamInterface<RecordCase> {};

TEST_P(LegicRecordWireTest, Exchange) {
  const RecordCase& c = GetParam();
  run(c.protocol, c.call, c.expect);
}

INSTANTIATE_TEST_SUITE_P(Cases, LegicRecordWireTest, ::testing::ValuesIn(kCases),
                         testing_names::case_name);

// ---------------------------------------------------------------------------
// Against the virtual reader

class LegicRecordSimTest : public generic_testing::GenericSimTest {
 protected:
  std::string read(uint32_t kind, uint32_t* result, int32_t on_handle) {
    uint8_t kind_out = 0xEE, data[9];
    std::fill(data, data + 9, 0xEE);
    *result = legic_c_read_data(on_handle, kind, &kind_out, data);
    return std::to_string(kind_out) + " | " + to_hex(data, 9);
  }
  std::string read(uint32_t kind, uint32_t* result) { return read(kind, result, handle); }

  // The reader module with one LEGIC medium whose segment 0 holds the record
  // 00 00 30 39 (12345) 41 42 43 44, and segment 3 other bytes.
  sim::LegicTag& module_with_medium() {
    sim::install_legic_module(reader);
    use(1356, 4098);
    auto& medium = reader.field().place<sim::LegicTag>(from_hex("4C 47 10 20 30"));
    sim::set_legic_record(medium, from_hex("00 00 30 39 41 42 43 44"));
    medium.segments[3] = from_hex("99 99 99 99 99 99 99 99");
    return medium;
  }

  const Settings& settings() { return default_driver().settings; }
};

TEST_F(LegicRecordSimTest, TheReadersOwnReads) {
  use(1356, 3);
  auto& tag = reader.field().place<sim::LegicMemoryTag>(from_hex("4C 47 00 01"));
  sim::set_legic_record(tag, 0xA5, from_hex("00 00 04 D2 AA BB CC DD"));
  uint32_t result = 0;
  EXPECT_EQ(read(33, &result), "255 | 08 00 00 00 12 34 AA BB CC");
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(read(32, &result), "255 | 04 D2 AA BB CC EE EE EE EE");
  // A medium without the marker.
  tag.memory()[8] = 0xFE;
  read(33, &result);
  EXPECT_EQ(result, 79u);
  reader.field().clear();
  read(33, &result);
  EXPECT_EQ(result, 1u);  // the reader's "no LEGIC transponder"
}

TEST_F(LegicRecordSimTest, ThroughTheModuleFromSegmentZero) {
  module_with_medium();
  const uint32_t mask = settings().system_mask;
  ASSERT_EQ(settings().transponder_page, 3u);
  uint32_t result = 0;
  EXPECT_EQ(read(33, &result), "255 | 08 00 00 01 23 45 41 42 43");
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(read(32, &result), "255 | 04 39 41 42 43 EE EE EE EE");
  EXPECT_EQ(settings().system_mask, mask);
  EXPECT_EQ(settings().transponder_page, 3u);
  EXPECT_EQ(settings().handle, handle);
  EXPECT_EQ(drv_get_transponder_type(default_driver()), 244u);
}

TEST_F(LegicRecordSimTest, ModuleReadOnTheGivenHandle) {
  module_with_medium();
  c_set_handle(-1);
  ASSERT_EQ(settings().handle, -1);
  uint32_t result = 0;
  EXPECT_EQ(read(33, &result), "255 | 08 00 00 01 23 45 41 42 43");
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(settings().handle, -1);
}

TEST_F(LegicRecordSimTest, ModuleFailuresPutTheSettingsBack) {
  auto& medium = module_with_medium();
  const uint32_t mask = settings().system_mask;
  c_set_handle(-1);
  uint32_t result = 0;

  // Segment 0 of 5 bytes: the module refuses to read 8 (its status 0x0B).
  medium.segments[0] = from_hex("00 00 30 39 41");
  EXPECT_EQ(read(33, &result), "238 | EE EE EE EE EE EE EE EE EE");
  EXPECT_EQ(result, 0x0Bu);
  EXPECT_EQ(settings().system_mask, mask);
  EXPECT_EQ(settings().transponder_page, 3u);
  EXPECT_EQ(settings().handle, -1);

  // A module that hands over 5 bytes where 8 were asked for: no record.
  reader.set_handler(sim::FrameKind::len, 0x05, [](sim::Reader&, const sim::Request&) {
    return sim::Answer(sim::ok(from_hex("05 00 00 30 39 41")));
  });
  EXPECT_EQ(read(33, &result), "238 | EE EE EE EE EE EE EE EE EE");
  EXPECT_EQ(result, 63u);
  EXPECT_EQ(settings().system_mask, mask);
  EXPECT_EQ(settings().transponder_page, 3u);
  EXPECT_EQ(settings().handle, -1);
  sim::install_legic_module(reader);  // the module's own read again

  // No segment 0: the read's result.
  medium.segments.erase(0);
  read(33, &result);
  EXPECT_NE(result, 0u);
  EXPECT_EQ(settings().system_mask, mask);
  EXPECT_EQ(settings().transponder_page, 3u);
  EXPECT_EQ(settings().handle, -1);

  // Nothing in the field: the identification's result.
  reader.field().clear();
  read(33, &result);
  EXPECT_EQ(result, 36u);
  EXPECT_EQ(settings().system_mask, mask);
  EXPECT_EQ(settings().handle, -1);

  // A kind the record has no form for: nothing asked at all.
  reader.clear_handled();
  read(34, &result);
  EXPECT_EQ(result, 79u);
  EXPECT_TRUE(reader.handled().empty());
}

}  // namespace
}  // namespace zem
