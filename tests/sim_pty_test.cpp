// SPDX-License-Identifier: Apache-2.0
// End to end through the POSIX serial backend: the driver opens the pseudo-terminal
// that the virtual reader serves and runs exchanges in each protocol's framing.
#include <gtest/gtest.h>

#include <string>

#include "core/driver.hpp"
#include "core/exchange.hpp"
#include "core/link.hpp"
#include "core/settings.hpp"
#include "platform/platform.hpp"
#include "platform/scripted.hpp"
#include "sim/reader.hpp"

namespace zem {
namespace {

using platform::to_hex;

// Puts the real driver and the virtual reader at the two ends of one pseudo-terminal. SetUp starts
// the server, each test opens the port with open(), and TearDown closes the handle before it stops
// the server. Once the server runs, tests change the reader only while they hold reader.lock().
class SimPtyTest : public ::testing::Test {
 protected:
  // The identity is filled in before the server starts, so no lock is needed. A failed ASSERT here
  // skips the test body, but TearDown still runs.
  void SetUp() override {
    reader.identity().reader_id = platform::hex("78 56 34 00 00 00 00 80");
    reader.identity().device_data = platform::hex("02 01 5A 45 4D 52 00 01");
    std::string error;
    ASSERT_TRUE(server.open(&error)) << error;
    server.start();
  }

  // The port type is stored under the port's name, so it is set before the interface of that name
  // is opened.
  void open(uint32_t port_type = 0) {
    const std::wstring name(server.path().begin(), server.path().end());
    set_port_type(driver, port_type, name.c_str());
    handle = open_interface(driver, name.c_str());
    ASSERT_GT(handle, 0);
  }

  void TearDown() override {
    // The handle stays -1 when a test never got as far as opening the port.
    if (handle > 0) close_interface(driver, handle);
    server.stop();
  }

  // 0xF6 under the current protocol type; the data as copy_data gives them.
  uint32_t identify(std::string* data) {
    // On failure the code is returned and *data keeps its old value. On success the first byte of
    // out is the count, so count + 1 bytes are printed: 08 and the 8 bytes of the id.
    ExchangeFrame frame;
    const uint8_t none[1] = {0};
    uint32_t r = frame_exchange(driver, handle, FrameCommand{.command = 0xF6}, none, none, none, frame);
    if (r == 0) {
      uint8_t out[256] = {};
      frame.copy_data(out);
      *data = to_hex(out, size_t(out[0]) + 1);
    }
    return r;
  }

  sim::Reader reader;
  // Declared after the reader it refers to, so it is destroyed first.
  sim::PtyServer server{reader};
  Driver driver{platform::system_platform()};
  int32_t handle = -1;
};

TEST_F(SimPtyTest, EveryProtocolFramingOverThePseudoTerminal) {
  open();
  for (int32_t protocol : {3, 2, 4098, 4, 4100}) {
    SCOPED_TRACE(protocol);
    // Driver and reader must agree on the protocol, so both are switched before each exchange. The
    // guard's block ends before identify() needs the reader to answer.
    ASSERT_EQ(set_protocol_type(driver, protocol), kOk);
    {
      auto guard = reader.lock();
      reader.settings().protocol = protocol;
    }
    std::string data;
    EXPECT_EQ(identify(&data), kOk);
    EXPECT_EQ(data, "08 78 56 34 00 00 00 00 80");
  }
}

TEST_F(SimPtyTest, ClassicExchangeAndSequencedPort) {
  {
    auto guard = reader.lock();
    reader.settings().sequenced_port = true;
    reader.settings().link_flag = true;
  }
  // Port type 2 is the driver's side of the sequenced port that was just set on the reader.
  open(2);
  ASSERT_EQ(set_protocol_type(driver, 3), kOk);
  ClassicReply reply;
  // The size of 13 is the whole frame: 3 header bytes, 8 data bytes and 2 CRC bytes.
  const ClassicCommand info{.command = 0x17, .wait_ms = 10, .reply_size = 13, .length_must_equal = 8};
  ASSERT_EQ(classic_exchange(driver, handle, info, nullptr, 0, &reply), kOk);
  EXPECT_EQ(to_hex(reply.data(), 8), "02 01 5A 45 4D 52 00 01");
  std::string data;
  EXPECT_EQ(identify(&data), kOk);
  EXPECT_EQ(data, "08 78 56 34 00 00 00 00 80");
  // A wrong echo fails the exchange; the next one flushes it and works.
  {
    auto guard = reader.lock();
    reader.wrong_sequence_next();
  }
  EXPECT_EQ(identify(&data), kFailure);
  EXPECT_EQ(identify(&data), kOk);
}

TEST_F(SimPtyTest, PacedAnswersStillArriveWithinTheWaits) {
  sim::Reader paced_reader;
  // At 57600 baud with 10 bits a byte, the 13-byte reply takes about 2.3 ms. With the 2 ms
  // turnaround it is complete after some 4.3 ms.
  sim::PtyServer paced(paced_reader, sim::Pacing{.baud = 57600, .turnaround_us = 2000});
  ASSERT_TRUE(paced.open());
  paced.start();
  const std::wstring name(paced.path().begin(), paced.path().end());
  const int32_t h = open_interface(driver, name.c_str());
  ASSERT_GT(h, 0);
  ClassicReply reply;
  const ClassicCommand info{.command = 0x17, .wait_ms = 10, .reply_size = 13, .length_must_equal = 8};
  EXPECT_EQ(classic_exchange(driver, h, info, nullptr, 0, &reply), kOk);
  // This handle is local, so TearDown does not close it.
  close_interface(driver, h);
  paced.stop();
}

}  // namespace
}  // namespace zem
