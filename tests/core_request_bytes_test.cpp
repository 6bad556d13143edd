// SPDX-License-Identifier: Apache-2.0
// The length-prefixed request builder that every command's request bytes go through.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/request_bytes.hpp"
#include "platform/scripted.hpp"

namespace zem {
namespace {

using platform::to_hex;

// The dump starts at the count byte, so it takes size() + 1 bytes: the count and then the bytes it
// counts.
std::string prefixed_hex(const RequestBytes& r) { return to_hex(r.prefixed(), r.size() + 1); }

TEST(RequestBytesTest, BytesAndWordsHighByteFirstBehindTheCount) {
  RequestBytes r;
  EXPECT_EQ(prefixed_hex(r), "00");
  const uint8_t uid[3] = {0xE0, 0x04, 0x01};
  // 1 + 1 + 2 + 3 + 3 bytes make ten, hence the count 0A below.
  r.add(0x02).add(0x20).add16(0x1234).add24(0xABCDEF).add(uid, 3);
  EXPECT_EQ(prefixed_hex(r), "0A 02 20 12 34 AB CD EF E0 04 01");
  EXPECT_EQ(to_hex(r.raw(), r.size()), "02 20 12 34 AB CD EF E0 04 01");
  // put() overwrites in place. Its index skips the count byte, so 0 to 9 are valid here and the
  // count stays 0A.
  r.put(1, 0x21);
  r.put(10, 0xFF);  // beyond the bytes added: nothing
  EXPECT_EQ(prefixed_hex(r), "0A 02 21 12 34 AB CD EF E0 04 01");
  EXPECT_FALSE(r.too_long());
}

TEST(RequestBytesTest, AnAddThatDoesNotFitAddsNothingAndMarksTheRequest) {
  std::vector<uint8_t> bytes(255, 0x5A);
  RequestBytes full;
  full.add(bytes.data(), 255);
  EXPECT_EQ(full.size(), 255u);
  EXPECT_EQ(full.room(), 0u);
  EXPECT_FALSE(full.too_long());
  // 255 is the most a one-byte count can say. Filling up to it is fine; only the add that is
  // refused sets the mark.
  full.add(0x01);
  EXPECT_EQ(full.size(), 255u);
  EXPECT_TRUE(full.too_long());

  RequestBytes limited({0x01, 0x02}, RequestBytes::Limit{4});
  limited.add16(0x0304);
  EXPECT_FALSE(limited.too_long());
  // Two initial bytes and two from add16 reach the limit of 4 exactly. None of the three new bytes
  // is stored.
  limited.add24(0x050607);
  EXPECT_EQ(prefixed_hex(limited), "04 01 02 03 04");
  EXPECT_TRUE(limited.too_long());
}

TEST(RequestBytesTest, NullDataWithACountIsRefusedAndNoneIsNothing) {
  RequestBytes r;
  // A null pointer is accepted when the count is zero; with a count it is refused and marks the
  // request.
  r.add(nullptr, 0);
  EXPECT_FALSE(r.too_long());
  r.add(nullptr, 2);
  EXPECT_EQ(r.size(), 0u);
  EXPECT_TRUE(r.too_long());
}

}  // namespace
}  // namespace zem
