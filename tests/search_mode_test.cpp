// SPDX-License-Identifier: Apache-2.0
// Search mode and the device information against the scripted device: the exact
// request bytes, the waits on the virtual clock, the reply checks, the transponder
// type that a find sets, and the DSR state by port type. Frames are written out
// literally (CRC-16/MCRF4XX, low byte first).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/driver.hpp"
#include "core/link.hpp"
#include "families/hf/myd.hpp"
#include "generic/search_mode.hpp"
#include "platform/scripted.hpp"
#include "reader/reader_control.hpp"
#include "tests/reader_fixture.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::to_hex;

using SearchModeTest = testing_reader::ScriptedTest;

constexpr const char* kDone = "01 00 00 EF 63";
constexpr const char* kStatus10 = "01 0A 00 9F 9E";
constexpr const char* kSearchOffRequest = "01 F2 00 57 2C";

struct OnCase {
  const char* name;
  uint32_t options;
  uint32_t mask;
  uint32_t notification;
  const char* reply;  // "" = silence
  const char* request;
  uint32_t result;
  int32_t elapsed_ms = -1;
};

const OnCase kOnCases[] = {
    // Without options bit 0 the system mask goes out (0xFFFF at load), not the argument;
    // the interval byte is 20 x 20 ms = 400, low 8 bits 0x90.
    {"system mask", 0, 0x1234, 0, kDone, "01 F1 03 90 FF FF B5 C4", 0, 0},
    {"given mask", 1, 0x0101, 0, kDone, "01 F1 03 90 01 01 5C 3C", 0},
    {"given mask, other option bits", 3, 0x1234, 0, kDone, "01 F1 03 90 34 12 5C D6", 0},
    // The reader searches, but no notification can be given.
    {"notification asked", 0, 0, 5, kDone, "01 F1 03 90 FF FF B5 C4", 79},
    {"status", 0, 0, 5, kStatus10, "01 F1 03 90 FF FF B5 C4", 10},
    // 20 ms for the answer, then the COM port's own 60 ms read wait.
    {"silence", 0, 0, 0, "", "01 F1 03 90 FF FF B5 C4", 63, 80},
    {"bad crc", 0, 0, 0, "01 00 00 EF 64", "01 F1 03 90 FF FF B5 C4", 63},
    {"wrong start", 0, 0, 0, "02 00 00 EF 63", "01 F1 03 90 FF FF B5 C4", 63},
    {"length byte not 0", 0, 0, 0, "01 00 01 07 FD 72", "01 F1 03 90 FF FF B5 C4", 63},
};

TEST_F(SearchModeTest, SearchOnTable) {
  for (const OnCase& c : kOnCases) {
    SCOPED_TRACE(c.name);
    device.clear_records();
    device.script({*c.reply ? platform::reply(c.reply) : platform::silence()});
    const uint32_t start = platform.now();
    EXPECT_EQ(search::search_on(driver, handle, c.options, c.mask, c.notification), c.result);
    EXPECT_EQ(written(), c.request);
    if (c.elapsed_ms >= 0) {
      EXPECT_EQ(platform.now() - start, static_cast<uint32_t>(c.elapsed_ms));
    }
    drain();
  }
}

TEST_F(SearchModeTest, SearchOnTakesTheSystemMaskAsSet) {
  driver.settings.system_mask = 0x0003;
  device.script({platform::reply(kDone)});
  EXPECT_EQ(search::search_on(driver, handle, 0, 0xFFFF, 0), 0u);
  EXPECT_EQ(written(), "01 F1 03 90 03 00 65 1E");
  device.clear_records();
  EXPECT_EQ(search::search_on(driver, -1, 0, 0, 0), 63u);
  EXPECT_TRUE(device.writes().empty());
}

struct OffCase {
  const char* name;
  const char* reply;  // "" = silence
  uint32_t result;
  uint32_t type_bits;      // afterwards (prefilled 0xDEADBEEF)
  const char* identifier;  // afterwards, length byte first ("EE" = untouched)
  uint8_t type;            // current transponder type afterwards (prefilled 99)
  uint32_t memory_size;    // memory-size word afterwards (prefilled 777)
  bool custom_mode = false;
};

constexpr uint32_t kUntouched = 0xDEADBEEF;

const OffCase kOffCases[] = {
    // ISO 15693 my-d: u5 (identifier byte 6) chooses the memory size, u7 = E0 and
    // custom mode off make it type 245.
    {"my-d", "01 00 0A 01 00 11 22 33 44 55 00 05 E0 81 85", 0, 1,
     "08 11 22 33 44 55 00 05 E0", 245, 992},
    {"my-d small", "01 00 0A 01 00 11 22 33 44 55 66 05 E0 15 56", 0, 1,
     "08 11 22 33 44 55 66 05 E0", 245, 224},
    {"my-d in custom mode", "01 00 0A 01 00 11 22 33 44 55 00 05 E0 81 85", 0, 1,
     "08 11 22 33 44 55 00 05 E0", 5, 1000, true},
    {"my-d small in custom mode", "01 00 0A 01 00 11 22 33 44 55 66 05 E0 15 56", 0, 1,
     "08 11 22 33 44 55 66 05 E0", 5, 232, true},
    {"my-d without E0", "01 00 0A 01 00 11 22 33 44 55 00 05 60 89 01", 0, 1,
     "08 11 22 33 44 55 00 05 60", 5, 1000},
    // Other manufacturers: the code is the type, the memory-size word stays.
    {"manufacturer 4", "01 00 0A 01 00 11 22 33 44 55 66 04 E0 CD 4F", 0, 1,
     "08 11 22 33 44 55 66 04 E0", 4, 777},
    {"family bit 0x0002", "01 00 06 02 00 A1 A2 A3 A4 2E 31", 0, 2, "04 A1 A2 A3 A4", 246, 777},
    {"family bit 0x0400 sets no type", "01 00 06 00 04 A1 A2 A3 A4 68 14", 0, 0x400,
     "04 A1 A2 A3 A4", 99, 777},
    {"two family bits set no type", "01 00 06 03 00 A1 A2 A3 A4 05 35", 0, 3, "04 A1 A2 A3 A4", 99,
     777},
    {"type bits without identifier", "01 00 02 00 01 FD 9F", 0, 0x100, "00", 247, 777},
    // A status with data: the data are taken as they came, the status is returned.
    {"status with data", "01 05 06 02 00 A1 A2 A3 A4 4F A6", 5, 2, "04 A1 A2 A3 A4", 246, 777},
    // Nothing found.
    {"nothing", kDone, 0, 0, "EE", 99, 777},
    {"nothing, status", kStatus10, 10, 0, "EE", 99, 777},
    // One data byte: the CRC would stand in the type bits' high byte.
    {"one data byte", "01 00 01 01 CB 17", 63, kUntouched, "EE", 99, 777},
    // An ISO 15693 find needs a whole UID to take its type from.
    {"short UID", "01 00 06 01 00 11 22 33 44 70 AE", 63, 1, "04 11 22 33 44", 99, 777},
    {"silence", "", 63, kUntouched, "EE", 99, 777},
    {"bad crc", "01 00 06 02 00 A1 A2 A3 A4 2E 32", 63, kUntouched, "EE", 99, 777},
    {"bad crc, nothing found", "01 00 00 EF 64", 63, kUntouched, "EE", 99, 777},
    {"wrong start", "02 00 06 02 00 A1 A2 A3 A4 2E 31", 63, kUntouched, "EE", 99, 777},
    {"rest missing", "01 00 06 02 00", 63, kUntouched, "EE", 99, 777},
    {"rest short", "01 00 06 02 00 A1 A2 A3", 63, kUntouched, "EE", 99, 777},
};

TEST_F(SearchModeTest, SearchOffTable) {
  for (const OffCase& c : kOffCases) {
    SCOPED_TRACE(c.name);
    device.clear_records();
    driver.settings.transponder_type = 99;
    driver.settings.memory_size = 777;
    hf::set_myd_custom_mode(driver, c.custom_mode ? 1 : 0);
    device.script({*c.reply ? platform::reply(c.reply) : platform::silence()});
    uint32_t bits = kUntouched;
    uint8_t identifier[search::kIdentifierSize];
    std::memset(identifier, 0xEE, sizeof identifier);
    EXPECT_EQ(search::search_off(driver, handle, 0x12345678, &bits, identifier), c.result);
    EXPECT_EQ(written(), kSearchOffRequest);
    EXPECT_EQ(bits, c.type_bits);
    EXPECT_EQ(to_hex(identifier, identifier[0] == 0xEE ? 1 : identifier[0] + 1u), c.identifier);
    EXPECT_EQ(driver.settings.transponder_type, c.type);
    EXPECT_EQ(driver.settings.memory_size, c.memory_size);
    drain();
  }
}

TEST_F(SearchModeTest, EveryFamilyBitSetsItsType) {
  const struct {
    const char* reply;
    uint8_t type;
  } rows[] = {
      {"01 00 02 02 00 C4 BD", 246}, {"01 00 02 04 00 14 E9", 240}, {"01 00 02 08 00 B4 40", 243},
      {"01 00 02 10 00 E5 1B", 242}, {"01 00 02 20 00 47 AD", 65},  {"01 00 02 40 00 12 C8", 244},
      {"01 00 02 80 00 B8 02", 241}, {"01 00 02 00 01 FD 9F", 247}, {"01 00 02 00 02 66 AD", 18},
      {"01 00 02 00 08 3C 02", 250},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reply);
    driver.settings.transponder_type = 99;
    device.script({platform::reply(row.reply)});
    EXPECT_EQ(search::search_off(driver, handle, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(driver.settings.transponder_type, row.type);
  }
}

TEST_F(SearchModeTest, SearchOffWaits) {
  // 35 ms for the header, then the COM port's own 60 ms read wait.
  device.script({platform::silence()});
  uint32_t start = platform.now();
  EXPECT_EQ(search::search_off(driver, handle, 0, nullptr, nullptr), 63u);
  EXPECT_EQ(platform.now() - start, 95u);
  // The header at once, the rest 20 ms later: within the rest wait.
  device.script({platform::pieces({{0, platform::hex("01 00 06 02 00")},
                                   {20, platform::hex("A1 A2 A3 A4 2E 31")}})});
  start = platform.now();
  EXPECT_EQ(search::search_off(driver, handle, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(platform.now() - start, 20u);
  // The rest never comes: 20 ms and the read wait.
  device.script({platform::reply("01 00 06 02 00")});
  start = platform.now();
  EXPECT_EQ(search::search_off(driver, handle, 0, nullptr, nullptr), 63u);
  EXPECT_EQ(platform.now() - start, 80u);
  EXPECT_EQ(search::search_off(driver, -1, 0, nullptr, nullptr), 63u);
}

TEST_F(SearchModeTest, StateFollowsDsr) {
  device.modem_bits = 0;
  EXPECT_EQ(search::search_get_state(driver, handle), 1u);
  device.modem_bits = platform::kModemDsr | platform::kModemCts;
  EXPECT_EQ(search::search_get_state(driver, handle), 0u);
  device.modem_bits = platform::kModemCts | platform::kModemRing;
  EXPECT_EQ(search::search_get_state(driver, handle), 1u);
  // The sequenced port reads its modem lines too.
  driver.link.port_type = kPortSequenced;
  device.modem_bits = platform::kModemDsr;
  EXPECT_EQ(search::search_get_state(driver, handle), 0u);
  EXPECT_TRUE(device.writes().empty());
}

TEST_F(SearchModeTest, StateWithoutModemLinesIs79) {
  device.modem_bits = platform::kModemDsr;
  for (uint32_t type : {kPortPcCard, kPortExternal, kPortNone, kPortStream, kPortUnchecked}) {
    SCOPED_TRACE(type);
    driver.link.port_type = type;
    EXPECT_EQ(search::search_get_state(driver, handle), 79u);
  }
  // A COM port without modem lines (a pseudo-terminal).
  driver.link.port_type = kPortCom;
  device.has_modem_lines = false;
  EXPECT_EQ(search::search_get_state(driver, handle), 79u);
  device.has_modem_lines = true;
  EXPECT_EQ(search::search_get_state(driver, -1), 79u);
}

struct InfoCase {
  const char* name;
  const char* reply;  // "" = silence
  uint32_t result;
  uint32_t version;  // afterwards (prefilled 0xDEADBEEF)
  const char* data;  // afterwards ("EE" = untouched)
};

const InfoCase kInfoCases[] = {
    {"info", "01 00 08 02 01 AA BB CC DD EE FF 02 5E", 0, 0x0102, "08 02 01 AA BB CC DD EE FF"},
    {"status", "01 05 08 02 01 AA BB CC DD EE FF B9 C2", 63, kUntouched, "EE"},
    {"bare refusal", kStatus10, 63, kUntouched, "EE"},
    {"bad crc", "01 00 08 02 01 AA BB CC DD EE FF 02 5F", 63, kUntouched, "EE"},
    {"wrong start", "02 00 08 02 01 AA BB CC DD EE FF 02 5E", 63, kUntouched, "EE"},
    {"length byte 7", "01 00 07 02 01 AA BB CC DD EE D1 56", 63, kUntouched, "EE"},
    {"silence", "", 63, kUntouched, "EE"},
};

TEST_F(SearchModeTest, DeviceInformationTable) {
  for (const InfoCase& c : kInfoCases) {
    SCOPED_TRACE(c.name);
    device.clear_records();
    device.script({*c.reply ? platform::reply(c.reply) : platform::silence()});
    uint32_t version = kUntouched;
    uint8_t data[reader::kDeviceDataSize];
    std::memset(data, 0xEE, sizeof data);
    EXPECT_EQ(reader::get_device_information(driver, handle, &version, data), c.result);
    EXPECT_EQ(written(), "01 17 00 76 BB");
    EXPECT_EQ(version, c.version);
    EXPECT_EQ(to_hex(data, data[0] == 0xEE ? 1 : data[0] + 1u), c.data);
    drain();
  }
}

TEST_F(SearchModeTest, DeviceInformationOutputsMayBeNull) {
  device.script({platform::reply("01 00 08 02 01 AA BB CC DD EE FF 02 5E")});
  const uint32_t start = platform.now();
  EXPECT_EQ(reader::get_device_information(driver, handle, nullptr, nullptr), 0u);
  EXPECT_EQ(platform.now(), start);
  // 10 ms for the 13 bytes, then the read wait.
  device.script({platform::silence()});
  EXPECT_EQ(reader::get_device_information(driver, handle, nullptr, nullptr), 63u);
  EXPECT_EQ(platform.now() - start, 70u);
  EXPECT_EQ(reader::get_device_information(driver, -1, nullptr, nullptr), 63u);
}

}  // namespace
}  // namespace zem
