// SPDX-License-Identifier: Apache-2.0
// The driver's exchange engine against the virtual reader in-process: every frame
// protocol, the sequenced port, and what each injected fault does to a result.
#include <gtest/gtest.h>

#include <functional>

#include "core/driver.hpp"
#include "core/exchange.hpp"
#include "core/link.hpp"
#include "core/settings.hpp"
#include "platform/scripted.hpp"
#include "sim/reader.hpp"

namespace zem {
namespace {

using platform::hex;
using platform::to_hex;

// Connects a driver of its own to the virtual reader over a scripted device. A write by the driver
// reaches the reader, whose answer is queued on the device and read back on the simulated clock.
// Both sides hold their own protocol and port settings, and a test has to keep the two in step.
class SimDriverTest : public ::testing::Test {
 protected:
  SimDriverTest() : device(platform.add_device(L"COM2:")), driver(platform) {
    reader.identity().reader_id = hex("34 12 00 00 00 00 00 40");
    reader.identity().device_data = hex("55 10 5A 45 4D 52 00 01");
    reader.attach(device);
  }

  // The port type is set before the port is opened. The assertion ends only this helper, not the
  // test that called it.
  void open(uint32_t port_type = 0) {
    set_port_type(driver, port_type, L"COM2:");
    handle = open_interface(driver, L"COM2:");
    ASSERT_GT(handle, 0);
  }

  // 0xF6 under an explicit protocol type; the data as copy_data gives them.
  uint32_t identify(int32_t protocol, std::string* data = nullptr) {
    ExchangeFrame frame;
    const uint8_t none[1] = {0};
    // The command takes no data, so the same empty field serves all three data arguments; the
    // frame sent has length 0.
    uint32_t r = frame_exchange(driver, handle, FrameCommand{.command = 0xF6, .protocol = protocol}, none, none,
                                none, frame);
    // The text is filled only after a successful exchange. copy_data puts the count in front, so
    // count plus one bytes are shown.
    if (data && r == 0) {
      uint8_t out[256] = {};
      frame.copy_data(out);
      *data = to_hex(out, size_t(out[0]) + 1);
    }
    return r;
  }

  platform::ScriptedPlatform platform;
  platform::ScriptedDevice& device;
  Driver driver;
  // Declared after the device so that it is destroyed first and detaches while the device still
  // exists.
  sim::Reader reader;
  int32_t handle = -1;
};

TEST_F(SimDriverTest, ClassicExchangeReadsDeviceInformation) {
  open();
  ClassicReply reply;
  // The size of 13 is the whole reply: three header bytes, eight data bytes and two CRC bytes. The
  // length byte has to be exactly 8 for the reply to be accepted.
  const ClassicCommand info{.command = 0x17, .wait_ms = 10, .reply_size = 13, .length_must_equal = 8};
  ASSERT_EQ(classic_exchange(driver, handle, info, nullptr, 0, &reply), kOk);
  EXPECT_EQ(to_hex(reply.data(), 8), "55 10 5A 45 4D 52 00 01");
  EXPECT_EQ(to_hex(device.writes().back().bytes), "01 17 00 76 BB");
}

TEST_F(SimDriverTest, FrameExchangeUnderEveryProtocol) {
  open();
  // The framing differs with each type but the data handed to the caller must not, so one expected
  // text serves all five.
  for (int32_t protocol : {2, 3, 4, 4098, 4100}) {
    SCOPED_TRACE(protocol);
    reader.settings().protocol = protocol;
    std::string data;
    EXPECT_EQ(identify(protocol, &data), kOk);
    EXPECT_EQ(data, "08 34 12 00 00 00 00 00 40");
  }
}

struct FaultCase {
  const char* name;
  int32_t protocol;
  // Arms the fault on the reader before the exchange; it acts on the next frame the reader sends.
  std::function<void(sim::Reader&)> inject;
  uint32_t result;
};

TEST_F(SimDriverTest, InjectedFaultsGiveTheLinkFailure) {
  open();
  // Faults of every kind end in the same kFailure. The two split rows mark the limit of patience:
  // the reply has 13 bytes, 5 come at once and the other 8 follow after 500 ms, which is too late,
  // or after 20 ms, which is accepted.
  const FaultCase cases[] = {
      {"no answer", 3, [](sim::Reader& r) { r.silence_next(); }, kFailure},
      {"truncated", 3, [](sim::Reader& r) { r.truncate_next(1); }, kFailure},
      {"truncated intprotv4", 4, [](sim::Reader& r) { r.truncate_next(3); }, kFailure},
      {"corrupted checksum", 3, [](sim::Reader& r) { r.corrupt_checksum_next(); }, kFailure},
      {"corrupted sum", 2, [](sim::Reader& r) { r.corrupt_checksum_next(); }, kFailure},
      {"corrupted LEN checksum", 4098, [](sim::Reader& r) { r.corrupt_checksum_next(); }, kFailure},
      {"corrupted tunnel checksum", 4100, [](sim::Reader& r) { r.corrupt_checksum_next(); }, kFailure},
      {"wrong start byte", 3, [](sim::Reader& r) { r.wrong_start_next(0x02); }, kFailure},
      {"wrong intprotv4 sequence", 4, [](sim::Reader& r) { r.wrong_sequence_next(); }, kFailure},
      {"wrong tunnel sequence", 4100, [](sim::Reader& r) { r.wrong_sequence_next(); }, kFailure},
      // The rest of the reply comes after header wait, rest wait and the read's own wait.
      {"rest delayed beyond the wait", 3,
       [](sim::Reader& r) { r.split_next({{.bytes = 5}, {.bytes = 0, .delay_ms = 500}}); }, kFailure},
      {"rest within the wait", 3,
       [](sim::Reader& r) { r.split_next({{.bytes = 5}, {.bytes = 0, .delay_ms = 20}}); }, kOk},
      {"answer delayed beyond the wait", 4, [](sim::Reader& r) { r.delay_next(1000); }, kFailure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reader must use the row's protocol as well, or the exchange would fail for that reason
    // and the fault would prove nothing.
    reader.settings().protocol = c.protocol;
    c.inject(reader);
    EXPECT_EQ(identify(c.protocol), c.result);
    // The next exchange flushes what came late and works again.
    platform.advance(2000);
    // All rows share one open port, so this also keeps a leftover from one fault from spoiling the
    // next row.
    EXPECT_EQ(identify(c.protocol), kOk);
  }
}

// The reader's own status has to come through instead of a general failure: status 5 in a LEN
// frame arrives as kNoTransponder. A tunnel reply has two statuses, one in the outer frame and one
// in the LEN frame inside it.
TEST_F(SimDriverTest, StatusOfAnswersReachesTheCaller) {
  open();
  reader.set_handler(sim::FrameKind::len, 0x99, [](sim::Reader&, const sim::Request&) {
    return sim::status_only(5);
  });
  reader.set_handler(sim::FrameKind::tunnel, 0x99, [](sim::Reader&, const sim::Request&) {
    sim::Reply r = sim::ok({0x11});
    r.inner_status = 0x04;  // not consulted: the outer status decides
    return r;
  });
  const uint8_t none[1] = {0};
  ExchangeFrame frame;
  EXPECT_EQ(frame_exchange(driver, handle, FrameCommand{.command = 0x99, .protocol = 4098}, none, none, none, frame),
            kNoTransponder);
  EXPECT_EQ(frame_exchange(driver, handle, FrameCommand{.command = 0x99, .protocol = 4100}, none, none, none, frame),
            kOk);
}

TEST_F(SimDriverTest, SequencedPortEchoesTheLinkSequence) {
  open(2);
  // The port type given to open() affects the driver only. The reader has to be told separately to
  // expect the trailing sequence byte and to repeat it in front of its answer.
  reader.settings().sequenced_port = true;
  std::string data;
  EXPECT_EQ(identify(3, &data), kOk);
  EXPECT_EQ(data, "08 34 12 00 00 00 00 00 40");
  // The CRC 37 4B ends the frame proper; the 01 behind it is the sequence byte and isn't covered
  // by the CRC.
  EXPECT_EQ(to_hex(device.writes().back().bytes), "01 F6 00 37 4B 01");
  // With the flag set the answer starts with 41 instead of 01, and the driver has to accept that
  // too.
  reader.settings().link_flag = true;
  EXPECT_EQ(identify(3), kOk);
  EXPECT_EQ(identify(2), kOk);
  reader.wrong_sequence_next();
  // The answer's own frame and CRC are intact here. Only the repeated sequence byte is wrong, and
  // that alone must make the exchange fail.
  EXPECT_EQ(identify(3), kFailure);
  platform.advance(1000);
  EXPECT_EQ(identify(3), kOk);
  // Under protocol type 4 the requests carry no link sequence byte on a sequenced port.
  ASSERT_EQ(set_protocol_type(driver, 4), kOk);
  reader.settings().protocol = 4;
  EXPECT_EQ(identify(4), kOk);
  // Two start and sequence bytes, two length bytes, the command and two CRC bytes make 7. An
  // eighth would be a link sequence byte.
  EXPECT_EQ(device.writes().back().bytes.size(), 7u);
}

TEST_F(SimDriverTest, AFrameSentUnaskedIsCollected) {
  open();
  reader.send_unasked(sim::ok({0xC0, 0xFF, 0xEE}), sim::FrameKind::classic);
  ExchangeFrame frame;
  // No request is sent that would settle the framing, so the frame has to be told which protocol
  // to expect before it is received.
  frame.protocol = kProtocolClassic;
  ASSERT_EQ(frame_receive(driver, handle, 0, 100, frame), kOk);
  uint8_t out[256] = {};
  frame.copy_data(out);
  EXPECT_EQ(to_hex(out, 4), "03 C0 FF EE");
}

}  // namespace
}  // namespace zem
