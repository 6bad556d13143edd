// SPDX-License-Identifier: Apache-2.0
// Search mode, the device information and the reader key end to end: the exports on
// the process default driver against the virtual reader in-process, where the reader
// raises the scripted device's DSR when it finds a transponder and checks a loaded key
// by unscrambling it with the word it agreed on its own side.
#include <gtest/gtest.h>

#include <cstring>

#include "core/driver.hpp"
#include "platform/scripted.hpp"
#include "reader/reader_key.hpp"
#include "sim/classic_tags.hpp"
#include "sim/iso14443a.hpp"
#include "sim/iso15693.hpp"
#include "sim/reader.hpp"
#include "sim/search_key.hpp"
#include "tests/reader_fixture.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::to_hex;

class SearchKeySimTest : public testing_reader::SimTest {
 protected:
  sim::SearchKeyReaderState& state() { return reader.state<sim::SearchKeyReaderState>(); }
  uint8_t current_type() {
    return default_driver().settings.transponder_type;
  }
};

TEST_F(SearchKeySimTest, FindInTheFieldRaisesDsrAndBecomesTheCurrentTransponder) {
  auto& tag = reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::myd_srf55v10p, 0x00C0FFEEu);
  EXPECT_EQ(c_search_get_state(handle), 1u);
  EXPECT_EQ(c_search_on(handle, 0, 0, 0), 0u);
  EXPECT_TRUE(state().searching);
  EXPECT_EQ(state().mask, 0xFFFF);
  EXPECT_EQ(state().interval, 0x90);
  EXPECT_EQ(c_search_get_state(handle), 0u);

  uint32_t bits = 0;
  uint8_t identifier[254] = {};
  EXPECT_EQ(c_search_off(handle, 0, &bits, identifier), 0u);
  EXPECT_EQ(bits, 1u);
  EXPECT_EQ(to_hex(identifier + 1, identifier[0]), to_hex(tag.id()));
  EXPECT_EQ(to_hex(identifier, 9), "08 EE FF C0 00 00 00 05 E0");
  // my-d outside custom mode, identifier byte 6 (u5) 0: 992 bytes.
  EXPECT_EQ(current_type(), 245);
  EXPECT_EQ(default_driver().settings.memory_size, 992u);
  // The mode is over and DSR is down.
  EXPECT_FALSE(state().searching);
  EXPECT_EQ(c_search_get_state(handle), 1u);
}

TEST_F(SearchKeySimTest, ReaderLooksAgainUntilATransponderComes) {
  EXPECT_EQ(c_search_on(handle, 1, 0x0100, 0), 0u);
  EXPECT_EQ(c_search_get_state(handle), 1u);
  sim::search_look(reader);
  EXPECT_EQ(c_search_get_state(handle), 1u);
  // A transponder of a family outside the mask is not reported.
  reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_sli, 0x01020304u);
  sim::search_look(reader);
  EXPECT_EQ(c_search_get_state(handle), 1u);
  reader.field().place<sim::Iso14443aTag>(sim::Iso14443aKind::ultralight,
                                          sim::from_hex("04 6A 2B 11 93 5C 80"));
  sim::search_look(reader);
  EXPECT_EQ(c_search_get_state(handle), 0u);
  uint32_t bits = 0;
  uint8_t identifier[254] = {};
  EXPECT_EQ(c_search_off(handle, 0, &bits, identifier), 0u);
  EXPECT_EQ(bits, 0x100u);
  EXPECT_EQ(to_hex(identifier, 8), "07 04 6A 2B 11 93 5C 80");
  EXPECT_EQ(current_type(), 247);
}

TEST_F(SearchKeySimTest, NothingFoundReturnsTheReaderStatus) {
  default_driver().settings.transponder_type = 99;
  reader.field().place<sim::ZemdTag>(sim::from_hex("5A 45 4D 44 00 00 00 01"));
  ASSERT_EQ(c_set_system_mask(0x0010), 0u);  // the read-only zemd kind only
  EXPECT_EQ(c_search_on(handle, 0, 0xFFFF, 0), 0u);
  EXPECT_EQ(state().mask, 0x0010);
  EXPECT_EQ(c_search_get_state(handle), 1u);
  uint32_t bits = 0xDEADBEEF;
  EXPECT_EQ(c_search_off(handle, 0, &bits, nullptr), sim::kNothingFound);
  EXPECT_EQ(bits, 0u);
  EXPECT_EQ(current_type(), 99);
}

TEST_F(SearchKeySimTest, NotificationIsRefusedButTheReaderSearches) {
  reader.field().place<sim::ZemdTag>(sim::from_hex("5A 45 4D 44 00 00 00 01"));
  EXPECT_EQ(c_search_on(handle, 0, 0, 0x1234), 79u);
  EXPECT_TRUE(state().searching);
  uint32_t bits = 0;
  EXPECT_EQ(c_search_off(handle, 0, &bits, nullptr), 0u);
  EXPECT_EQ(bits, 0x0004u);
  EXPECT_EQ(current_type(), 240);
}

TEST_F(SearchKeySimTest, DeviceInformationFromTheReaderIdentity) {
  reader.identity().set_version(0x0207);
  uint32_t version = 0;
  uint8_t data[9] = {};
  EXPECT_EQ(c_get_device_information(handle, &version, data), 0u);
  EXPECT_EQ(version, 0x0207u);
  EXPECT_EQ(to_hex(data, 9), "08 07 02 5A 45 4D 52 00 01");
  reader.silence_next();
  EXPECT_EQ(c_get_device_information(handle, &version, nullptr), 63u);
}

TEST_F(SearchKeySimTest, BothSidesAgreeTheWordAndTheReaderUnscramblesTheKey) {
  reader.identity().set_version(0x1234);
  ASSERT_EQ(c_reader_set_random(handle, 1, 0x0000005A), 0u);
  EXPECT_EQ(state().random_value, 0x5Au);
  EXPECT_EQ(state().scrambling_word, 0xCCD6);
  EXPECT_EQ(reader::scrambling_word(default_driver()), 0xCCD6u);
  const uint8_t key[7] = {6, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  EXPECT_EQ(c_reader_load_key(handle, 3, key), 0u);
  EXPECT_EQ(to_hex(state().keys.at(3)), "00 11 22 33 44 55");
  // The key did not travel in the clear.
  const platform::Bytes& sent = reader.handled().back().request.data;
  EXPECT_EQ(to_hex(sent), "03 D6 DD F4 FF 92 99");
}

TEST_F(SearchKeySimTest, DrawnValueAgreesTheSameWordOnBothSides) {
  platform.seed_random(42);
  ASSERT_EQ(c_reader_set_random(handle, 0, 0), 0u);
  EXPECT_TRUE(state().agreed);
  EXPECT_LE(state().random_value, 0xFFFFu);
  EXPECT_EQ(reader::scrambling_word(default_driver()), state().scrambling_word);
  const uint8_t key[3] = {2, 0xA5, 0x5A};
  EXPECT_EQ(c_reader_load_key(handle, 1, key), 0u);
  EXPECT_EQ(to_hex(state().keys.at(1)), "A5 5A");
}

TEST_F(SearchKeySimTest, RefusedAgreementLeavesTheOldWord) {
  reader.identity().set_version(0x1234);
  ASSERT_EQ(c_reader_set_random(handle, 1, 0x5A), 0u);
  // The reader takes the value but its device information is lost: the host keeps the
  // old word (the two sides are out of step until the next agreement).
  reader.set_handler(sim::FrameKind::classic, 0x17, nullptr);
  EXPECT_EQ(c_reader_set_random(handle, 1, 0x77), 63u);
  EXPECT_EQ(reader::scrambling_word(default_driver()), 0xCCD6u);
  EXPECT_NE(state().scrambling_word, 0xCCD6);
}

}  // namespace
}  // namespace zem
