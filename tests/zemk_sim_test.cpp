// SPDX-License-Identifier: Apache-2.0
// The zemk exports against the virtual reader's zemk transponder: passwords that
// arrive scrambled with the agreed word, zone and block data, the remembered zone on a
// transponder that was replaced in the field, the AFI write, the LEGIC module finding
// a zemk transponder, and zemctl's zemk commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sim/legic_module.hpp"
#include "sim/reader.hpp"
#include "sim/search_key.hpp"
#include "sim/zemk.hpp"
#include "tests/reader_fixture.hpp"
#include "tests/zemctl_run.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::to_hex;

const uint8_t kPassword[] = {3, 0x31, 0x32, 0x33};
const uint8_t kWrongPassword[] = {3, 0x31, 0x32, 0x34};

class ZemkSimTest : public testing_reader::SimTest {
 protected:
  ZemkSimTest()
      : tag(reader.field().place<sim::ZemkTag>(sim::from_hex("E0 16 5A 4B 00 11 22 33"))) {
    tag.protected_zone[1] = true;
    tag.passwords[1] = {0x31, 0x32, 0x33};
    tag.system_password = {0x31, 0x32, 0x33};
  }
  sim::ZemkTag& tag;
};

TEST_F(ZemkSimTest, ProtectedZoneWithAScrambledPassword) {
  ASSERT_EQ(c_reader_set_random(handle, 1, 0x1234), 0u);
  ASSERT_NE(reader.state<sim::SearchKeyReaderState>().scrambling_word, 0);
  uint8_t data[32];
  for (int i = 0; i < 32; ++i) data[i] = static_cast<uint8_t>(0xA0 + i);
  EXPECT_EQ(zemk_c_write_block_32(handle, 1, 2, 0, 0, data, 0, kPassword), 0u);
  EXPECT_EQ(tag.memory()[15 * 32 + 2 * 32], 0xA0);
  uint8_t out[33] = {};
  EXPECT_EQ(zemk_c_read_linear(handle, 17, 0, 0, out, 0, kPassword), 0u);
  EXPECT_EQ(to_hex(out, 3), "20 A0 A1");
  EXPECT_EQ(zemk_c_read_block_32(handle, 1, 2, 0, 0, out, 0, kWrongPassword),
            uint32_t{sim::kZemkWrongPassword});
  EXPECT_EQ(zemk_c_read_block_32(handle, 1, 2, 0, 0, out, 0, nullptr),
            uint32_t{sim::kZemkWrongPassword});
  EXPECT_EQ(zemk_c_check_password(handle, 1, 0, 0, kPassword), 0u);

  // Bytes of a zone at an address, across a block boundary.
  const uint8_t bytes[] = {0x11, 0x22, 0x33};
  EXPECT_EQ(zemk_c_write_zone(handle, 0, 31, 3, 0, 0, bytes, 0, nullptr), 0u);
  EXPECT_EQ(zemk_c_read_zone(handle, 0, 30, 5, 0, 0, out, 0, nullptr), 0u);
  EXPECT_EQ(to_hex(out, 6), "05 00 11 22 33 00");
}

TEST_F(ZemkSimTest, AReplacedTransponderNeedsTheZoneChange) {
  uint8_t out[33] = {};
  const uint32_t skip_zone = 0x04;
  ASSERT_EQ(zemk_c_read_block_32(handle, 3, 0, 0, 0x08, out, 0, nullptr), 0u);
  EXPECT_EQ(tag.active_zone, 3);
  // Another transponder comes into the field; the library still takes zone 3 as active.
  reader.field().clear();
  auto& other = reader.field().place<sim::ZemkTag>(sim::from_hex("E0 16 5A 4B 00 99 88 77"));
  EXPECT_EQ(zemk_c_read_block_32(handle, 3, 0, skip_zone, 0x08, out, 0, nullptr),
            uint32_t{sim::kZemkWrongZone});
  // With the zone change the command goes through.
  EXPECT_EQ(zemk_c_read_block_32(handle, 3, 0, 0, 0x08, out, 0, nullptr), 0u);
  EXPECT_EQ(other.active_zone, 3);
}

TEST_F(ZemkSimTest, AfiWriteAndRead) {
  ASSERT_EQ(c_reader_set_random(handle, 1, 0xBEEF), 0u);
  EXPECT_EQ(zemk_c_write_afi(handle, 0, 0, 0x42, 0, kWrongPassword),
            uint32_t{sim::kZemkWrongPassword});
  EXPECT_EQ(zemk_c_write_afi(handle, 0, 0, 0x42, 0, kPassword), 0u);
  EXPECT_EQ(tag.system_zone[sim::ZemkTag::kAfiAddress], 0x42);
  EXPECT_EQ(tag.system_zone[sim::ZemkTag::kWriteEnableAddress], 0x8F);  // closed again
  uint8_t afi = 0;
  EXPECT_EQ(zemk_c_read_afi(handle, 0, 0, &afi), 0u);
  EXPECT_EQ(afi, 0x42);
  // Closed, the system zone takes no write.
  const uint8_t value[] = {0x01};
  EXPECT_EQ(zemk_c_write_system_zone(handle, 0, 9, 1, 0, 0x14, value, 0, nullptr),
            uint32_t{sim::kZemkReadOnly});
  uint8_t uid[9] = {};
  EXPECT_EQ(zemk_c_read_uid(handle, 0, 0, uid), 0u);
  EXPECT_EQ(to_hex(uid, 9), "08 E0 16 5A 4B 00 11 22 33");
}

TEST_F(ZemkSimTest, TheLegicModuleFindsZemkTransponders) {
  sim::install_legic_module(reader);
  ASSERT_EQ(c_set_protocol_type(4098), 0u);
  uint8_t count = 0, lengths[8] = {}, ids[249] = {};
  ASSERT_EQ(legic_direct_search_txp(handle, 3, &count, lengths, ids), 0u);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(to_hex(ids, lengths[0]), "E0 16 5A 4B 00 11 22 33");
}

TEST(ZemkTool, ZoneAndBlockCommands) {
  using testing_tool::contains;
  using testing_tool::zemctl;
  const std::string file = ::testing::TempDir() + "zemk_password.txt";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("31 32 33\n", f);
  std::fclose(f);
  auto r = zemctl("--simulate zemk-uid");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "id: E0 16 5A 4B 00 11 22 33\n")) << r.output;
  // Zone 1 of the demo transponder asks for the password 31 32 33.
  r = zemctl("--simulate zemk-read-block 1 0 " + file);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  r = zemctl("--simulate zemk-read-block 1 0");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  r = zemctl("--simulate zemk-read-zone 0 2 3");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "data: 42 43 44\n")) << r.output;
  r = zemctl("--simulate zemk-write-zone 1 0 AABB " + file);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  r = zemctl("--simulate zemk-read-zone 0 0 3 /nonexistent/password");
  EXPECT_EQ(r.exit_code, 2) << r.output;
  std::remove(file.c_str());
}

}  // namespace
}  // namespace zem
