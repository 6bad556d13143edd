// SPDX-License-Identifier: Apache-2.0
// The transponder type table through c_get_transponder_parameters: every code's
// memory size and family bit, the my-d memory-size word, and the ISO 14443A sub-type
// that is asked of the transponder under protocol type 3 only.
#include <gtest/gtest.h>

#include "core/driver.hpp"
#include "core/settings.hpp"
#include "platform/scripted.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

// Sets a type code on the shared default driver, reads it back through the exported parameter
// query and compares type, memory and family. The constructor points that driver at a scripted
// platform, so the exported calls and the drv_ setters act on the same state; the destructor
// detaches it before the platform member is destroyed. Codes with a fixed answer go through one
// table, while 5 and 245 follow a stored size and 247 may need an exchange with the transponder.
class TransponderTypesTest : public ::testing::Test {
 protected:
  TransponderTypesTest() : device(platform.add_device(L"COM2:")) {
    reset_default_driver(&platform);
  }
  ~TransponderTypesTest() override { reset_default_driver(nullptr); }

  struct Parameters {
    uint32_t result, type, memory, family, reserved;
  };
  // Presets each field to 99, a value no test here expects, so an output that the call leaves
  // unwritten fails its comparison instead of passing by chance.
  Parameters query() {
    Parameters p{99, 99, 99, 99, 99};
    p.result = c_get_transponder_parameters(&p.type, &p.memory, &p.family, &p.reserved);
    return p;
  }

  // Declared before device, because the constructor takes the device reference from the platform
  // and members are built in declaration order.
  platform::ScriptedPlatform platform;
  platform::ScriptedDevice& device;
};

TEST_F(TransponderTypesTest, NothingIdentifiedAfterLoad) {
  Parameters p = query();
  EXPECT_EQ(p.result, 0u);
  EXPECT_EQ(p.type, 1u);
  EXPECT_EQ(p.memory, 0u);
  EXPECT_EQ(p.family, 0u);
  EXPECT_EQ(p.reserved, 0u);
}

struct TypeRow {
  uint8_t type;
  uint32_t memory;
  uint32_t family;
};

// Every code of the table, and a few without a row of their own.
const TypeRow kTypeRows[] = {
    {1, 0, 0},        {4, 112, 1},      {7, 256, 1},      {8, 2000, 1},     {18, 2024, 512},
    {22, 288, 1},     {54, 1024, 1},    {65, 12, 32},     {128, 0, 1},      {129, 0, 1},
    {130, 0, 1},      {131, 0, 1},      {132, 0, 1},      {212, 160, 1},    {213, 32, 1},
    {214, 160, 1},    {215, 32, 1},     {216, 112, 1},    {224, 0, 0},      {225, 0, 0},
    {226, 0, 0},      {228, 0, 0},      {229, 0, 0},      {240, 2080, 4},   {241, 0, 0},
    {242, 0, 16},     {243, 2000, 8},   {244, 0, 0},      {246, 32768, 2},  {248, 4000, 8},
    {249, 4048, 512}, {250, 8192, 2048}, {251, 128, 1},   {252, 208, 1},
    // without a row
    {0, 0, 0},        {2, 0, 0},        {6, 0, 0},        {133, 0, 0},      {227, 0, 0},
    {253, 0, 0},      {255, 0, 0},
};

// The rows share one driver and overwrite its stored type in turn. A code without a row is no
// error: 133 gives result 0 and comes back as 133 with memory and family 0. Codes 5, 245 and 247
// are absent, since their answers do not depend on the code alone.
TEST_F(TransponderTypesTest, EveryCodeOfTheTable) {
  for (const TypeRow& row : kTypeRows) {
    // Widened to int because a uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << "type " << int{row.type});
    drv_set_transponder_type(default_driver(), row.type);
    Parameters p = query();
    EXPECT_EQ(p.result, 0u);
    EXPECT_EQ(p.type, row.type);
    EXPECT_EQ(p.memory, row.memory);
    EXPECT_EQ(p.family, row.family);
    EXPECT_EQ(p.reserved, 0u);
  }
  EXPECT_TRUE(device.writes().empty());
}

TEST_F(TransponderTypesTest, MydTypesReportTheMemorySizeWord) {
  // 992 at load.
  drv_set_transponder_type(default_driver(), 245);
  EXPECT_EQ(query().memory, 992u);
  for (uint32_t size : {224u, 232u, 1000u}) {
    // The size is set before the type, so the checks also show that choosing a type leaves the
    // size word as it was.
    drv_set_memory_size(default_driver(), size);
    for (uint8_t type : {uint8_t{5}, uint8_t{245}}) {
      drv_set_transponder_type(default_driver(), type);
      Parameters p = query();
      EXPECT_EQ(p.type, type);
      EXPECT_EQ(p.memory, size);
      EXPECT_EQ(p.family, 1u);
    }
  }
}

TEST_F(TransponderTypesTest, Iso14443aWithoutTrafficOutsideProtocolType3) {
  int32_t handle = platform.attach(device);
  ASSERT_EQ(c_set_handle(handle), 0u);
  for (int32_t protocol : {2, 4098, 4100}) {
    SCOPED_TRACE(protocol);
    ASSERT_EQ(c_set_protocol_type(protocol), 0u);
    drv_set_transponder_type(default_driver(), 247);
    // Drops the records of the set-up calls, so what is seen afterwards comes from the query.
    // Sleeps are recorded by the platform rather than the device, hence the separate count.
    device.clear_records();
    const size_t sleeps_before = platform.sleeps().size();
    Parameters p = query();
    EXPECT_EQ(p.type, 247u);
    EXPECT_EQ(p.memory, 48u);
    EXPECT_EQ(p.family, 256u);
    EXPECT_TRUE(device.writes().empty());
    EXPECT_EQ(platform.sleeps().size(), sleeps_before);
  }
}

// The check byte is the XOR of the UID: 11 ^ 22 ^ 33 ^ 44 = 44. SAK 08 turns the stored 247 into a
// reported 196 with 1024 bytes in place of 48, while the family stays 256.
TEST_F(TransponderTypesTest, Iso14443aSubTypeUnderProtocolType3) {
  int32_t handle = platform.attach(device);
  ASSERT_EQ(c_set_handle(handle), 0u);
  ASSERT_EQ(c_set_protocol_type(3), 0u);
  drv_set_transponder_type(default_driver(), 247);
  device.clear_records();
  // REQA, anticollision (UID 11 22 33 44, BCC 44) and select answering SAK 0x08.
  device.script({platform::reply("01 00 02 04 00 14 E9"),
                 platform::reply("01 00 05 11 22 33 44 44 79 AC"),
                 platform::reply("01 00 01 08 0A 8A")});
  const size_t sleeps_before = platform.sleeps().size();
  Parameters p = query();
  EXPECT_EQ(p.result, 0u);
  EXPECT_EQ(p.type, 196u);
  EXPECT_EQ(p.memory, 1024u);
  EXPECT_EQ(p.family, 256u);
  // The field settles for 180 ms before the transponder is asked.
  ASSERT_GT(platform.sleeps().size(), sleeps_before);
  EXPECT_EQ(platform.sleeps()[sleeps_before], 180u);
  ASSERT_FALSE(device.writes().empty());
  EXPECT_EQ(platform::to_hex(device.writes()[0].bytes).substr(0, 5), "01 7D");
  // The stored type stays 247.
  EXPECT_EQ(drv_get_transponder_type(default_driver()), 247);
}

// Silence is not reported as an error: the query still gives result 0 and falls back to the values
// that 247 has where the transponder is not asked.
TEST_F(TransponderTypesTest, Iso14443aSilentTransponderKeeps247) {
  int32_t handle = platform.attach(device);
  ASSERT_EQ(c_set_handle(handle), 0u);
  ASSERT_EQ(c_set_protocol_type(3), 0u);
  drv_set_transponder_type(default_driver(), 247);
  device.script({platform::silence()});
  Parameters p = query();
  EXPECT_EQ(p.result, 0u);
  EXPECT_EQ(p.type, 247u);
  EXPECT_EQ(p.memory, 48u);
  EXPECT_EQ(p.family, 256u);
}

}  // namespace
}  // namespace zem
