// SPDX-License-Identifier: Apache-2.0
// Each family's state lives in a typed slot of the driver state: built with its
// defaults on first use, one object per driver, and gone when the driver state is
// rebuilt.
#include <gtest/gtest.h>

#include "core/driver.hpp"
#include "families/hf/myd.hpp"
#include "families/hf/zemk.hpp"
#include "platform/scripted.hpp"
#include "reader/reader_key.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

TEST(FamilyState, ASlotStartsWithTheFamilysDefaultsAndKeepsWhatIsWritten) {
  platform::ScriptedPlatform platform;
  Driver driver(platform);
  EXPECT_EQ(driver.state<zemk::ZemkState>().active_zone, 0xFF);
  EXPECT_EQ(zemk::active_zone(driver), 0xFF);
  driver.state<zemk::ZemkState>().active_zone = 2;
  const Driver& read_only = driver;
  EXPECT_EQ(zemk::active_zone(read_only), 2);
  EXPECT_EQ(&read_only.state<zemk::ZemkState>(), &driver.state<zemk::ZemkState>());
}

TEST(FamilyState, TwoDriversShareNoFamilyState) {
  platform::ScriptedPlatform platform;
  Driver a(platform);
  Driver b(platform);
  a.state<reader::ReaderKeyState>().scrambling_word = 0xA55A;
  hf::set_myd_custom_mode(a, 1);
  EXPECT_EQ(reader::scrambling_word(b), 0u);
  EXPECT_EQ(hf::get_myd_custom_mode(b), 0u);
  EXPECT_EQ(reader::scrambling_word(a), 0xA55Au);
  EXPECT_EQ(hf::get_myd_custom_mode(a), 1u);
}

TEST(FamilyState, ResettingTheDriverStateResetsEveryFamily) {
  platform::ScriptedPlatform platform;
  reset_default_driver(&platform);
  iso15693_set_myd_custom_mode(1);
  ASSERT_EQ(iso15693_get_myd_custom_mode(), 1u);
  default_driver().state<reader::ReaderKeyState>().scrambling_word = 0x1234;
  reset_default_driver(&platform);
  EXPECT_EQ(iso15693_get_myd_custom_mode(), 0u);
  EXPECT_EQ(reader::scrambling_word(default_driver()), 0u);
  reset_default_driver();
}

}  // namespace
}  // namespace zem
