// SPDX-License-Identifier: Apache-2.0
// The extension exports: the trace hook sees every frame written and every piece
// read, with the tick count, until it is switched off; result codes have a meaning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/driver.hpp"
#include "platform/scripted.hpp"
#include "sim/reader.hpp"
#include "core/results.hpp"
#include "zemdrv.h"

namespace {

// One call of the hook, with the bytes kept as hex text so that an entry can be compared with a
// frame written out literally.
struct Traced {
  uint32_t direction;
  uint32_t ticks_ms;
  std::string bytes;
};

// The context is the vector handed to zem_set_trace_hook; the cast is unchecked, so a hook set
// with any other context must not use this function, and the vector has to outlive the hook.
void record(uint32_t direction, uint32_t ticks_ms, const uint8_t* bytes, uint32_t count, void* context) {
  static_cast<std::vector<Traced>*>(context)->push_back({direction, ticks_ms, zem::platform::to_hex(bytes, count)});
}

class TraceHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = &platform.add_device(L"COM2:");
    reader.attach(*device);
    zem::reset_default_driver(&platform);
  }
  // Runs before the fixture's members are destroyed, so the driver state is reset while the
  // platform it was given still exists.
  void TearDown() override { zem::reset_default_driver(nullptr); }

  zem::platform::ScriptedPlatform platform;
  zem::platform::ScriptedDevice* device = nullptr;
  zem::sim::Reader reader;
};

TEST_F(TraceHookTest, SeesEveryFrameUntilSwitchedOff) {
  const int32_t handle = c_openinterface(L"COM2:");
  ASSERT_GT(handle, 0);
  std::vector<Traced> traced;
  ASSERT_EQ(zem_set_trace_hook(record, &traced), 0u);
  // A delay on the virtual clock sets the ticks of the answer apart from those of the request:
  // written at start, read at start + 3 or later.
  reader.settings().turnaround_ms = 3;

  const uint32_t start = platform.now();
  uint32_t id = 0;
  uint8_t data[256] = {};
  ASSERT_EQ(c_read_reader_id_zemr(handle, &id, data), 0u);
  EXPECT_EQ(id, 0x1234u);
  // One write and at least one read; the indexing below and the loop over the reads rely on it.
  ASSERT_GE(traced.size(), 2u);
  EXPECT_EQ(traced[0].direction, 0u);  // written
  EXPECT_EQ(traced[0].bytes, "01 F6 00 37 4B");
  EXPECT_EQ(traced[0].ticks_ms, start);
  // The answer may arrive in several pieces, so they are joined before comparing and the test does
  // not depend on where the reads split. The whole is 13 bytes: a 3-byte header whose last byte
  // counts 8 data bytes, those 8, and 2 of CRC. The data starts with 34 12, low byte first, which
  // gives the id 0x1234.
  std::string read_back;
  for (size_t i = 1; i < traced.size(); ++i) {
    EXPECT_EQ(traced[i].direction, 1u);  // read
    EXPECT_GE(traced[i].ticks_ms, start + 3);  // not before the reader's answer came
    read_back += (read_back.empty() ? "" : " ") + traced[i].bytes;
  }
  EXPECT_EQ(read_back, "01 00 08 34 12 00 00 00 00 00 40 50 E1");

  // A null hook switches tracing off even with a context given; the next exchange must still
  // succeed and add no entry.
  ASSERT_EQ(zem_set_trace_hook(nullptr, &traced), 0u);
  const size_t before = traced.size();
  ASSERT_EQ(c_read_reader_id_zemr(handle, &id, data), 0u);
  EXPECT_EQ(traced.size(), before);
}

TEST(ResultMeaning, NamesEveryCodeAndNeverFailsOnUnknownOnes) {
  EXPECT_STREQ(zem_result_meaning(0), "success");
  EXPECT_STREQ(zem_result_meaning(36), "no transponder");
  EXPECT_STREQ(zem_result_meaning(79), "parameter or operation not supported");
  EXPECT_STREQ(zem_result_meaning(10), "status reported by the reader");
  EXPECT_STREQ(zem_result_meaning(0xFFFFFFFFu), "driver failure");
}

// The header's named result codes are the library's own, each with its own meaning.
TEST(ResultMeaning, HeaderConstantsAreTheLibrarysCodes) {
  struct Named {
    uint32_t header;
    uint32_t library;
  };
  const Named named[] = {
      {ZEM_OK, zem::kOk},
      {ZEM_CLOSE_FAILED, zem::kCloseFailed},
      {ZEM_WRONG_TRANSPONDER, zem::kWrongTransponder},
      {ZEM_OUT_OF_RANGE, zem::kOutOfRange},
      {ZEM_NO_TRANSPONDER, zem::kNoTransponder},
      {ZEM_VERIFY_FAILED, zem::kVerifyFailed},
      {ZEM_CHECKSUM_MISMATCH, zem::kChecksumMismatch},
      {ZEM_TRANSPONDER_NAK, zem::kTransponderNak},
      {ZEM_FAILURE, zem::kFailure},
      {ZEM_NOT_SUPPORTED, zem::kNotSupported},
      {ZEM_NO_PORT, zem::kNoPort},
  };
  for (const Named& n : named) {
    SCOPED_TRACE(n.header);
    EXPECT_EQ(n.header, n.library);
    // These two texts are what code 10 and 0xFFFFFFFF get in the test above, so a named code that
    // yields either has no meaning of its own.
    EXPECT_STRNE(zem_result_meaning(n.header), "status reported by the reader");
    EXPECT_STRNE(zem_result_meaning(n.header), "driver failure");
  }
  EXPECT_EQ(ZEM_TRANSPONDER_NAK, 49u);
  EXPECT_LT(ZEM_TRANSPONDER_NAK, ZEM_FAILURE);  // a transponder-level outcome
}

}  // namespace
