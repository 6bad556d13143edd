// SPDX-License-Identifier: Apache-2.0
// The serial link against the scripted device: opening and closing, the band's baud
// rate and DTR/RTS sequence with their virtual times, the seven port types in every
// link function, the sequenced port's sequence byte and echo, and the PC-Card path
// through the fake serial-driver library.
#if !defined(_WIN32)
#include <dlfcn.h>
#endif
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/driver.hpp"
#include "core/exchange.hpp"
#include "core/frames.hpp"
#include "core/link.hpp"
#include "core/settings.hpp"
#include "platform/scripted.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::Bytes;
using platform::hex;
using platform::LineFunction;
using platform::to_hex;

const char* line_name(LineFunction f) {
  switch (f) {
    case LineFunction::set_rts: return "SETRTS";
    case LineFunction::clr_rts: return "CLRRTS";
    case LineFunction::set_dtr: return "SETDTR";
    case LineFunction::clr_dtr: return "CLRDTR";
  }
  return "?";
}

// "SETRTS@0 CLRDTR@0 SETDTR@200": line calls with their times since `since`.
std::string line_script(const platform::ScriptedDevice& device, uint32_t since) {
  std::string s;
  for (const auto& r : device.line_calls()) {
    if (!s.empty()) s += ' ';
    s += std::string(line_name(r.function)) + "@" + std::to_string(r.at_ms - since);
  }
  return s;
}

std::string baud_script(const platform::ScriptedDevice& device, uint32_t since) {
  std::string s;
  for (const auto& r : device.baud_changes()) {
    if (!s.empty()) s += ' ';
    s += std::to_string(r.baud) + "@" + std::to_string(r.at_ms - since);
  }
  return s;
}

struct Message {
  std::string title;
  std::string text;
  uint32_t kind;
};

void collect_message(const char* title, const char* text, uint32_t kind, void* context) {
  static_cast<std::vector<Message>*>(context)->push_back(Message{title, text, kind});
}

class LinkTest : public ::testing::Test {
 protected:
  LinkTest() : device(platform.add_device(L"COM2:")) {
    reset_default_driver(&platform);
    zem_set_notifier(collect_message, &messages);  // the host's notifier
  }
  ~LinkTest() override { reset_default_driver(nullptr); }

  Driver& d() { return default_driver(); }

  platform::ScriptedPlatform platform;
  platform::ScriptedDevice& device;
  std::vector<Message> messages;
};

// --- opening and closing ----------------------------------------------------------

TEST_F(LinkTest, OpenConfiguresRaw8N1AndTheTimeoutsThenWakesTheReader) {
  const uint32_t start = platform.now();
  const int32_t h = c_openinterface(nullptr);
  ASSERT_GT(h, 0);
  EXPECT_EQ(d().settings.handle, h);
  EXPECT_TRUE(device.is_open());
  platform::LineSettings expected;  // 57600 8N1, binary, parity check, no flow control
  expected.baud = 57600;
  EXPECT_EQ(device.line(), expected);
  ASSERT_EQ(device.timeout_calls().size(), 1u);
  const platform::Timeouts t = device.timeouts();
  EXPECT_EQ(t.read_interval_ms, 5u);
  EXPECT_EQ(t.read_total_multiplier_ms, 10u);
  EXPECT_EQ(t.read_total_constant_ms, 100u);
  EXPECT_EQ(t.write_total_multiplier_ms, 10u);
  EXPECT_EQ(t.write_total_constant_ms, 100u);
  // The default band 1356 under the automatic protocol (3): 57600 baud and the wake.
  EXPECT_EQ(baud_script(device, start), "");
  EXPECT_EQ(line_script(device, start), "SETRTS@0 CLRDTR@0 SETDTR@200");
}

TEST_F(LinkTest, OpenIsExclusiveAndAFailedOpenKeepsTheStoredHandle) {
  const int32_t h = c_openinterface(L"COM2:");
  ASSERT_GT(h, 0);
  EXPECT_EQ(c_openinterface(L"COM2:"), -1);  // already open, exclusively
  EXPECT_EQ(d().settings.handle, h);
  EXPECT_EQ(c_openinterface(L"COM9:"), -1);  // no such device
  EXPECT_EQ(d().settings.handle, h);
  EXPECT_EQ(platform.open(L"COM2:", false), -1);  // nobody else gets it either
}

TEST_F(LinkTest, ADeviceWhoseSettingsAreRefusedIsClosedAgain) {
  for (int refused = 0; refused < 2; ++refused) {
    SCOPED_TRACE(refused == 0 ? "line settings" : "time-outs");
    device.refuse_line = refused == 0;
    device.refuse_timeouts = refused == 1;
    EXPECT_EQ(c_openinterface(nullptr), -1);
    EXPECT_FALSE(device.is_open());  // not leaked
    EXPECT_EQ(d().settings.handle, -1);
  }
  device.refuse_timeouts = false;
  EXPECT_GT(c_openinterface(nullptr), 0);  // and it can be opened once it behaves
}

TEST_F(LinkTest, SetPortTypeKeepsItsOwnCopyOfTheName) {
  platform::ScriptedDevice& other = platform.add_device(L"/dev/ttyUSB3");
  std::wstring name = L"/dev/ttyUSB3";
  EXPECT_EQ(c_set_port_type(0, name.c_str()), 0u);
  name.assign(L"/dev/gone!!!");  // the caller's buffer changes afterwards
  const int32_t h = c_openinterface(nullptr);
  ASSERT_GT(h, 0);
  EXPECT_TRUE(other.is_open());
  EXPECT_FALSE(device.is_open());
  // A null name keeps the stored one; the result is the type's low 8 bits.
  EXPECT_EQ(c_set_port_type(0x1202, nullptr), 0x02u);
  EXPECT_EQ(d().link.port_name, L"/dev/ttyUSB3");
  EXPECT_EQ(d().link.port_type, 0x1202u);
}

TEST_F(LinkTest, PortTypeFourRefusesOpenAndClose) {
  c_set_port_type(4, nullptr);
  EXPECT_EQ(c_openinterface(nullptr), -1);
  EXPECT_FALSE(device.is_open());
  EXPECT_EQ(c_closeinterface(123), 1u);
  // c_openinterface looks at the low 8 bits only.
  c_set_port_type(0x304, nullptr);
  EXPECT_EQ(c_openinterface(nullptr), -1);
  EXPECT_FALSE(device.is_open());
}

// Port types 3, 5 and 6 open nothing: the host's handle given with c_set_handle is
// configured and kept.
TEST_F(LinkTest, HostPortTypesWorkOnTheHandleGivenWithSetHandle) {
  for (uint32_t type : {3u, 5u, 6u}) {
    SCOPED_TRACE(type);
    platform::ScriptedPlatform p;
    platform::ScriptedDevice& host_device = p.add_device(L"host");
    reset_default_driver(&p);
    const int32_t hh = p.attach(host_device);
    c_set_port_type(type, nullptr);
    ASSERT_EQ(c_set_handle(hh), 0u);
    const uint32_t start = p.now();
    EXPECT_EQ(c_openinterface(L"COM2:"), hh);
    EXPECT_FALSE(host_device.is_open());  // nothing was opened by name
    EXPECT_EQ(host_device.timeout_calls().size(), 1u);
    EXPECT_EQ(host_device.timeouts().read_total_constant_ms, 100u);
    EXPECT_EQ(baud_script(host_device, start), "");  // link_set_baud is refused here
    EXPECT_EQ(line_script(host_device, start), "SETRTS@0 CLRDTR@0 SETDTR@200");
    // A host handle whose settings are refused is not closed: it is the host's.
    host_device.refuse_line = true;
    EXPECT_EQ(c_openinterface(nullptr), -1);
    EXPECT_NE(p.device(hh), nullptr);
    reset_default_driver(&platform);
  }
}

TEST_F(LinkTest, CloseDropsDtrWaitsAndForgetsTheHandle) {
  const int32_t h = c_openinterface(nullptr);
  ASSERT_GT(h, 0);
  device.clear_records();
  const uint32_t start = platform.now();
  EXPECT_EQ(c_closeinterface(h), 0u);
  EXPECT_EQ(line_script(device, start), "CLRDTR@0");
  EXPECT_EQ(platform.now() - start, 100u);
  EXPECT_FALSE(device.is_open());
  EXPECT_EQ(d().settings.handle, -1);
  EXPECT_EQ(c_get_handle(), -1);
}

TEST_F(LinkTest, CloseResults) {
  EXPECT_EQ(c_closeinterface(-1), 1u);
  EXPECT_EQ(c_closeinterface(0), 1u);
  const int32_t h = c_openinterface(nullptr);
  ASSERT_GT(h, 0);
  device.refuse_close = true;
  EXPECT_EQ(c_closeinterface(h), 1u);
  EXPECT_EQ(d().settings.handle, h);  // still open, still stored
  device.refuse_close = false;
  // Without modem lines (a pseudo-terminal) the DTR drop fails, the close does not.
  device.has_modem_lines = false;
  EXPECT_EQ(c_closeinterface(h), 0u);
  EXPECT_FALSE(device.is_open());
}

TEST_F(LinkTest, PortStateProbe) {
  EXPECT_EQ(c_get_port_state(-1), -1);
  EXPECT_EQ(c_get_port_state(0), 0);
  const int32_t h = c_openinterface(nullptr);
  ASSERT_GT(h, 0);
  EXPECT_EQ(c_get_port_state(h), h);
  device.vanished = true;
  c_set_port_type(5, nullptr);
  EXPECT_EQ(c_get_port_state(h), h);  // stream and unchecked ports are not probed
  c_set_port_type(6, nullptr);
  EXPECT_EQ(c_get_port_state(h), h);
  c_set_port_type(0, nullptr);
  const uint32_t start = platform.now();
  EXPECT_EQ(c_get_port_state(h), -1);
  EXPECT_EQ(platform.now() - start, 100u);  // the close was tried
}

// A device that hung up ends every wait at once, with either wait strategy, and the
// exchange fails with 63; a port that only stopped answering still waits its time.
TEST_F(LinkTest, AHangUpEndsWaitsAtOnceAndTheNextGetHandleClosesThePort) {
  const int32_t h = c_openinterface(nullptr);
  ASSERT_GT(h, 0);
  platform.failure_reason = {5, "Input/output error"};
  device.hung_up = true;
  for (WaitStrategy strategy : {WaitStrategy::wake_on_arrival, WaitStrategy::poll_5ms}) {
    d().link.wait = strategy;
    const uint32_t start = platform.now();
    link_wait_for(d(), h, 1700, 5);
    EXPECT_EQ(platform.now(), start);
  }
  d().last_os_error = {};
  uint32_t id = 0;
  uint8_t data[256] = {};
  const uint32_t start = platform.now();
  EXPECT_EQ(c_read_reader_id_zemr(h, &id, data), 63u);
  EXPECT_EQ(platform.now(), start);
  int32_t number = 0;
  char text[64] = {};
  ASSERT_EQ(zem_last_os_error(&number, text, sizeof text), 0u);
  EXPECT_EQ(number, 5);
  EXPECT_STREQ(text, "Input/output error");
  EXPECT_EQ(c_get_handle(), -1);
  EXPECT_FALSE(device.is_open());
  EXPECT_EQ(d().settings.handle, -1);

  device.hung_up = false;
  const int32_t again = c_openinterface(nullptr);
  ASSERT_GT(again, 0);
  device.vanished = true;
  d().link.wait = WaitStrategy::wake_on_arrival;
  const uint32_t before = platform.now();
  link_wait_for(d(), again, 1700, 5);
  EXPECT_EQ(platform.now() - before, 1700u);
}

// A failed open keeps the platform's reason; an open clears it first, so a refusal
// without an operating-system reason (port type 4) reads 0.
TEST_F(LinkTest, AFailedOpenKeepsTheReason) {
  platform.failure_reason = {13, "Permission denied"};
  device.vanished = true;
  EXPECT_EQ(c_initialize(), 255u);
  EXPECT_EQ(d().last_os_error, (platform::OsError{13, "Permission denied"}));
  device.vanished = false;
  device.refuse_line = true;
  platform.failure_reason = {22, "Invalid argument"};
  EXPECT_EQ(c_openinterface(nullptr), -1);
  EXPECT_EQ(d().last_os_error.number, 22);
  c_set_port_type(4, nullptr);
  EXPECT_EQ(c_openinterface(nullptr), -1);
  EXPECT_EQ(d().last_os_error, platform::OsError{});
}

TEST_F(LinkTest, InitializeAndTerminate) {
  ASSERT_EQ(c_emul_on(), 0u);
  EXPECT_EQ(c_initialize(), 0u);
  EXPECT_FALSE(device.is_open());  // emulation opens nothing
  EXPECT_EQ(d().settings.handle, -1);
  EXPECT_EQ(c_terminate(), 0u);
  ASSERT_EQ(c_emul_off(), 0u);

  EXPECT_EQ(c_terminate(), 0u);  // nothing open: 0
  device.vanished = true;
  EXPECT_EQ(c_initialize(), 255u);
  EXPECT_EQ(d().settings.handle, 0);  // a failed initialise stores 0
  device.vanished = false;
  EXPECT_EQ(c_initialize(), 0u);
  const int32_t h = d().settings.handle;
  EXPECT_GT(h, 0);
  EXPECT_TRUE(device.is_open());
  ASSERT_EQ(c_emul_on(), 0u);
  EXPECT_EQ(c_terminate(), 0u);
  EXPECT_TRUE(device.is_open());  // emulation leaves the port alone
  ASSERT_EQ(c_emul_off(), 0u);
  EXPECT_EQ(c_terminate(), 0u);
  EXPECT_FALSE(device.is_open());
  EXPECT_EQ(d().settings.handle, -1);
}

// --- band, baud rate and wake sequence ---------------------------------------------

struct BandCase {
  int32_t interface_type;
  int32_t protocol;
  uint32_t result;
  const char* baud;   // baud changes with their times
  const char* lines;  // line calls with their times
};

const BandCase kBandCases[] = {
    {5, 3, 0, "4800@0", "SETDTR@0 CLRRTS@0"},
    {16, 3, 0, "", "SETDTR@0 SETRTS@0"},  // 57600 is already set
    {125, 3, 0, "19200@0", "CLRRTS@0 SETDTR@5"},
    {868, 4, 0, "", "SETRTS@0 CLRDTR@0 SETDTR@200"},
    {868, -1, 0, "", "SETRTS@0 CLRDTR@0 SETDTR@200"},  // automatic is 4 under 868
    {868, 4097, 0, "115200@0", "SETRTS@0 SETDTR@5"},
    {868, 4098, 0, "", ""},
    {868, 3, 0, "", ""},
    {1356, 3, 0, "", "SETRTS@0 CLRDTR@0 SETDTR@200"},
    {1356, -1, 0, "", "SETRTS@0 CLRDTR@0 SETDTR@200"},
    {1356, 4098, 0, "115200@0", "SETRTS@0 CLRDTR@0 SETDTR@200"},
    {1356, 2, 0, "", ""},
    {1356, 4, 0, "", ""},
    {1356, 4100, 0, "", ""},
    {900, 3, 255, "", ""},
    {0, 3, 255, "", ""},
    {-1, 3, 255, "", ""},
};

TEST(BandTest, BaudRateAndLineSequencePerBandAndProtocol) {
  for (const BandCase& c : kBandCases) {
    SCOPED_TRACE(std::to_string(c.interface_type) + "/" + std::to_string(c.protocol));
    platform::ScriptedPlatform p;
    platform::ScriptedDevice& dev = p.add_device(L"COM2:");
    Driver d(p);
    d.settings.interface_type = 125;  // a band that sets its own baud rate
    d.settings.protocol_type = c.protocol;
    ASSERT_GT(open_interface(d, nullptr), 0);
    ASSERT_EQ(link_set_baud(d, d.settings.handle, 57600), 0u);
    dev.clear_records();
    const uint32_t start = p.now();
    EXPECT_EQ(set_interface_type(d, c.interface_type), c.result);
    EXPECT_EQ(d.settings.interface_type, c.result == 0 ? c.interface_type : 125);
    EXPECT_EQ(baud_script(dev, start), c.baud);
    EXPECT_EQ(line_script(dev, start), c.lines);
  }
}

TEST_F(LinkTest, InterfaceTypeWithoutAPortIsOnlyStored) {
  EXPECT_EQ(c_set_interface_type(125), 0u);
  EXPECT_EQ(c_get_interface_type(), 125);
  EXPECT_EQ(c_set_interface_type(900), 255u);
  EXPECT_EQ(c_get_interface_type(), 125);
  EXPECT_TRUE(platform.sleeps().empty());
  // The next open applies it.
  const uint32_t start = platform.now();
  ASSERT_GT(c_openinterface(nullptr), 0);
  EXPECT_EQ(baud_script(device, start), "19200@0");
  EXPECT_EQ(line_script(device, start), "CLRRTS@0 SETDTR@5");
}

TEST_F(LinkTest, ChangingTheProtocolReappliesTheInterfaceType) {
  ASSERT_GT(c_openinterface(nullptr), 0);
  device.clear_records();
  uint32_t start = platform.now();
  EXPECT_EQ(c_set_protocol_type(4098), 0u);
  EXPECT_EQ(baud_script(device, start), "115200@0");
  EXPECT_EQ(line_script(device, start), "SETRTS@0 CLRDTR@0 SETDTR@200");
  // A refused protocol type touches nothing.
  device.clear_records();
  EXPECT_EQ(c_set_protocol_type(5), 79u);
  EXPECT_TRUE(device.line_calls().empty());
  // Under 868 with protocol 4098 the line stays as it is.
  ASSERT_EQ(c_set_interface_type(868), 0u);
  device.clear_records();
  EXPECT_EQ(c_set_interface_type(868), 0u);
  EXPECT_TRUE(device.line_calls().empty());
  EXPECT_TRUE(device.baud_changes().empty());
}

TEST_F(LinkTest, APortWithoutModemLinesStillWorks) {
  device.has_modem_lines = false;
  const int32_t h = c_openinterface(nullptr);
  ASSERT_GT(h, 0);  // the wake sequence fails quietly
  EXPECT_EQ(link_line_control(d(), h, LineFunction::set_dtr), 0u);
  uint32_t bits = 0xEE;
  EXPECT_EQ(link_modem_status(d(), h, &bits), 0u);
  EXPECT_EQ(c_set_interface_type(125), 0u);
  EXPECT_EQ(device.line().baud, 19200u);
  // Traffic is unaffected.
  device.script({platform::reply("01 00 00 EF 63")});
  uint8_t frame[6] = {0x01, 0x17, 0x00, 0x76, 0xBB};
  uint32_t written = 0;
  EXPECT_EQ(link_write(d(), h, frame, 5, &written), 1u);
  EXPECT_EQ(written, 5u);
  uint8_t reply[5] = {};
  uint32_t got = 0;
  EXPECT_EQ(link_read(d(), h, reply, 5, &got, true), 1u);
  EXPECT_EQ(to_hex(reply, got), "01 00 00 EF 63");
}

TEST_F(LinkTest, SetBaudAndModemStatus) {
  const int32_t h = c_openinterface(nullptr);
  ASSERT_GT(h, 0);
  device.clear_records();
  EXPECT_EQ(link_set_baud(d(), h, 57600), 0u);  // already set: nothing to do
  EXPECT_TRUE(device.baud_changes().empty());
  EXPECT_EQ(link_set_baud(d(), h, 115200), 0u);
  EXPECT_EQ(device.line().baud, 115200u);
  EXPECT_EQ(device.line().data_bits, 8);
  device.refuse_line = true;
  EXPECT_EQ(link_set_baud(d(), h, 4800), 255u);
  EXPECT_EQ(link_set_baud(d(), -1, 4800), 255u);
  EXPECT_EQ(link_set_baud(d(), 0, 4800), 255u);
  device.modem_bits = platform::kModemDsr;
  uint32_t bits = 0;
  EXPECT_NE(link_modem_status(d(), h, &bits), 0u);
  EXPECT_EQ(bits, platform::kModemDsr);
  device.vanished = true;
  EXPECT_EQ(link_line_control(d(), h, LineFunction::set_dtr), 0u);  // status query fails first
}

// --- port types in the link functions ------------------------------------------------

struct PortTypeCase {
  uint32_t type;
  bool write_ok;
  int32_t read_wait_ms;  // -1: the read fails at once
  bool queue_seen;       // bytes waiting are counted and flushed
  uint32_t baud_result;
  bool modem;
};

const PortTypeCase kPortTypeCases[] = {
    {0, true, 60, true, 0, true},      {1, true, 35, true, 255, false},
    {2, true, 0, true, 0, true},       // sequenced, but under protocol type 4
    {3, true, 0, true, 255, false},    {4, false, -1, false, 255, false},
    {5, true, 0, false, 255, false},   {6, true, 0, true, 255, false},
};

TEST(PortTypeTest, LinkFunctionsPerPortType) {
  for (const PortTypeCase& c : kPortTypeCases) {
    SCOPED_TRACE(c.type);
    platform::ScriptedPlatform p;
    platform::ScriptedDevice& dev = p.add_device(L"COM2:");
    Driver d(p);
    d.settings.protocol_type = 4;
    d.link.port_type = c.type;
    const int32_t h = p.attach(dev);

    uint8_t frame[8] = {0x01, 0x17, 0x00, 0x76, 0xBB};
    uint32_t written = 99;
    EXPECT_EQ(link_write(d, h, frame, 5, &written), c.write_ok ? 1u : 0u);
    EXPECT_EQ(to_hex(dev.written_bytes()), c.write_ok ? "01 17 00 76 BB" : "");
    EXPECT_EQ(written, c.write_ok ? 5u : 0u);

    // A silent device: the read's own wait.
    uint8_t buffer[8] = {};
    uint32_t got = 99;
    uint32_t start = p.now();
    EXPECT_EQ(link_read(d, h, buffer, 5, &got, true), c.read_wait_ms >= 0 ? 1u : 0u);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(p.now() - start, c.read_wait_ms >= 0 ? static_cast<uint32_t>(c.read_wait_ms) : 0u);

    dev.deliver(hex("AA BB CC"));
    EXPECT_EQ(link_bytes_waiting(d, h), c.queue_seen ? 3u : 0u);
    // With the bytes there, a wait for them ends at once where the queue is seen; a
    // stream port waits its whole time; port type 4 does not wait at all.
    start = p.now();
    link_wait_for(d, h, 300, 3);
    EXPECT_EQ(p.now() - start, c.type == 5 ? 300u : 0u);
    link_flush_input(d, h);
    EXPECT_EQ(dev.waiting(), c.queue_seen ? 0u : 3u);

    EXPECT_EQ(link_set_baud(d, h, 19200), c.baud_result);
    dev.modem_bits = platform::kModemDsr;
    uint32_t bits = 0;
    EXPECT_EQ(link_modem_status(d, h, &bits) != 0, c.modem);
    EXPECT_EQ(link_line_control(d, h, LineFunction::set_rts) != 0, c.type != 4);
  }
}

TEST(PortTypeTest, WaitForUsesTheLowEightBitsOfThePortType) {
  platform::ScriptedPlatform p;
  platform::ScriptedDevice& dev = p.add_device(L"COM2:");
  Driver d(p);
  const int32_t h = p.attach(dev);
  d.link.port_type = 0x104;
  uint32_t start = p.now();
  link_wait_for(d, h, 300, 3);
  EXPECT_EQ(p.now(), start);
  d.link.port_type = 0x100;  // low 8 bits 0: an ordinary wait
  link_wait_for(d, h, 300, 3);
  EXPECT_EQ(p.now() - start, 300u);
}

TEST(PortTypeTest, NoHandleMeansNoBytes) {
  platform::ScriptedPlatform p;
  Driver d(p);
  EXPECT_EQ(link_bytes_waiting(d, -1), 0u);
  uint8_t frame[8] = {1, 2, 3};
  uint32_t written = 0;
  EXPECT_EQ(link_write(d, -1, frame, 3, &written), 0u);
}

// Both ways of waiting keep the limit: on arrival the wake-up is immediate, the 5 ms
// poll sees the bytes at its next look; without bytes the wait lasts its time.
TEST(PortTypeTest, WaitStrategiesKeepTheTimeLimit) {
  for (WaitStrategy strategy : {WaitStrategy::wake_on_arrival, WaitStrategy::poll_5ms}) {
    const bool poll = strategy == WaitStrategy::poll_5ms;
    SCOPED_TRACE(poll ? "poll" : "wake");
    platform::ScriptedPlatform p;
    platform::ScriptedDevice& dev = p.add_device(L"COM2:");
    Driver d(p);
    d.link.wait = strategy;
    const int32_t h = p.attach(dev);
    dev.deliver(hex("01 02 03"), 32);
    uint32_t start = p.now();
    link_wait_for(d, h, 100, 3);
    EXPECT_EQ(p.now() - start, poll ? 35u : 32u);
    link_flush_input(d, h);
    start = p.now();
    link_wait_for(d, h, 100, 3);
    const uint32_t took = p.now() - start;
    if (poll) {
      EXPECT_GE(took, 100u);
      EXPECT_LE(took, 105u);
    } else {
      EXPECT_EQ(took, 100u);
    }
    // A count of 0 or a time of 0 returns at once.
    start = p.now();
    link_wait_for(d, h, 100, 0);
    link_wait_for(d, h, 0, 3);
    EXPECT_EQ(p.now(), start);
  }
}

// --- the sequenced port ------------------------------------------------------------------

class SequencedTest : public ::testing::Test {
 protected:
  SequencedTest() : dev(p.add_device(L"COM2:")), d(p) {
    d.link.port_type = kPortSequenced;
    d.settings.protocol_type = kProtocolClassic;
    h = open_interface(d, nullptr);
    dev.clear_records();
  }

  uint32_t write_frame() {
    uint8_t frame[6] = {0x01, 0x17, 0x00, 0x76, 0xBB};
    uint32_t written = 0;
    EXPECT_EQ(link_write(d, h, frame, 5, &written), 1u);
    return written;
  }

  platform::ScriptedPlatform p;
  platform::ScriptedDevice& dev;
  Driver d;
  int32_t h = -1;
};

TEST_F(SequencedTest, SequenceBytesRun1To254ThenAgainFrom1) {
  for (int i = 0; i < 256; ++i) EXPECT_EQ(write_frame(), 5u);  // the frame, not the byte added
  ASSERT_EQ(dev.writes().size(), 256u);
  for (size_t i = 0; i < 256; ++i) {
    const Bytes& w = dev.writes()[i].bytes;
    ASSERT_EQ(w.size(), 6u);
    EXPECT_EQ(to_hex(Bytes(w.begin(), w.begin() + 5)), "01 17 00 76 BB");
    EXPECT_EQ(w[5], i % 254 + 1) << i;  // ... 253, 254, 1, 2
  }
  EXPECT_EQ(d.link.sequence, 2);
}

TEST_F(SequencedTest, SequenceByteOnlyUnderProtocolTypes2And3) {
  d.settings.protocol_type = kProtocolSum;
  write_frame();
  d.settings.protocol_type = kProtocolLen;
  write_frame();
  d.settings.protocol_type = kProtocolIntprotV4;
  write_frame();
  ASSERT_EQ(dev.writes().size(), 3u);
  EXPECT_EQ(to_hex(dev.writes()[0].bytes), "01 17 00 76 BB 01");
  EXPECT_EQ(to_hex(dev.writes()[1].bytes), "01 17 00 76 BB");
  EXPECT_EQ(to_hex(dev.writes()[2].bytes), "01 17 00 76 BB");
}

TEST_F(SequencedTest, EchoIsDroppedAndTheLinkFlagCleared) {
  dev.script({platform::pieces({{0, hex("01 41 00 03 11 22")}, {150, hex("33 44 E5")}})});
  write_frame();
  uint8_t buffer[16] = {};
  uint32_t got = 0;
  ASSERT_EQ(link_read(d, h, buffer, 5, &got, true), 1u);
  EXPECT_EQ(to_hex(buffer, got), "01 00 03 11 22");
  // The rest is a later piece: read as it comes, within its 200 ms wait.
  const uint32_t start = p.now();
  ASSERT_EQ(link_read(d, h, buffer + 5, 3, &got, false), 1u);
  EXPECT_EQ(to_hex(buffer + 5, got), "33 44 E5");
  EXPECT_EQ(p.now() - start, 150u);
  EXPECT_EQ(crc16(buffer, 8), 0);  // the caller holds an ordinary classic frame
}

TEST_F(SequencedTest, OnlyBit0x40OfTheStartByteIsCleared) {
  dev.script({platform::reply("01 C3 00 00 EF 63")});
  write_frame();
  uint8_t buffer[8] = {};
  uint32_t got = 0;
  ASSERT_EQ(link_read(d, h, buffer, 5, &got, true), 1u);
  EXPECT_EQ(to_hex(buffer, got), "83 00 00 EF 63");
}

TEST_F(SequencedTest, WrongEchoFailsTheRead) {
  dev.script({platform::silence(), platform::reply("01 41 00 00 EF 63")});
  write_frame();
  write_frame();  // sequence 2; the reply echoes 1
  uint8_t buffer[8] = {};
  uint32_t got = 0;
  EXPECT_EQ(link_read(d, h, buffer, 5, &got, true), 0u);
}

TEST_F(SequencedTest, NothingArrivedIsASuccessfulEmptyRead) {
  write_frame();
  uint8_t buffer[8] = {};
  uint32_t got = 99;
  const uint32_t start = p.now();
  EXPECT_EQ(link_read(d, h, buffer, 5, &got, true), 1u);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(p.now() - start, 200u);  // the sequenced port's wait
}

TEST_F(SequencedTest, OtherProtocolsReadPlainlyWithoutWaiting) {
  d.settings.protocol_type = kProtocolIntprotV4;
  dev.script({platform::reply("41 02 03")});
  write_frame();
  uint8_t buffer[8] = {};
  uint32_t got = 0;
  const uint32_t start = p.now();
  EXPECT_EQ(link_read(d, h, buffer, 3, &got, true), 1u);
  EXPECT_EQ(to_hex(buffer, got), "41 02 03");
  EXPECT_EQ(p.now(), start);
}

// The protocol-aware exchange on a sequenced port: under protocol type 2 the request
// carries the sequence byte and the reply its echo; under 4 neither.
TEST_F(SequencedTest, FrameExchangeThroughTheSequencedPort) {
  d.set_sequence_source([] { return uint8_t{7}; });
  dev.script({platform::reply("01 41 00 02 11 22 36"), platform::reply("02 07 00 05 00 11 22 EB B8")});
  const uint8_t b[] = {1, 0xAA};
  ExchangeFrame frame;
  ASSERT_EQ(frame_exchange(d, h, FrameCommand{.command = 0x55, .protocol = 2}, nullptr, b, nullptr, frame),
            0u);
  uint8_t data[256] = {};
  frame.copy_data(data);
  EXPECT_EQ(to_hex(data, data[0] + 1u), "02 11 22");
  d.settings.protocol_type = kProtocolIntprotV4;
  ASSERT_EQ(frame_exchange(d, h, FrameCommand{.command = 0x55, .protocol = 4}, nullptr, b, nullptr, frame),
            0u);
  ASSERT_EQ(dev.writes().size(), 2u);
  EXPECT_EQ(to_hex(dev.writes()[0].bytes), "01 55 01 AA 01 01");
  EXPECT_EQ(to_hex(dev.writes()[1].bytes), "02 07 00 04 55 AA 84 F4");
}

// On a stream port the input queue is never seen: each wait of an exchange lasts its
// whole time, and the reply is read after it.
TEST(StreamPortTest, ExchangeWaitsLastTheirWholeTime) {
  platform::ScriptedPlatform p;
  platform::ScriptedDevice& dev = p.add_device(L"COM2:");
  Driver d(p);
  d.link.port_type = kPortStream;
  const int32_t h = p.attach(dev);
  dev.script({platform::reply("01 00 02 11 22 36")});
  const uint8_t b[] = {1, 0xAA};
  ExchangeFrame frame;
  const uint32_t start = p.now();
  ASSERT_EQ(frame_exchange(d, h,
                           FrameCommand{.command = 0x55, .protocol = 2, .header_wait_ms = 100,
                                        .rest_wait_ms = 50},
                           nullptr, b, nullptr, frame),
            0u);
  EXPECT_EQ(p.now() - start, 150u);
  EXPECT_EQ(to_hex(dev.written_bytes()), "01 55 01 AA 01");
}

// The PC-Card library is a shared object of the test tree, loaded on POSIX.
#if !defined(_WIN32)
// --- the PC-Card path --------------------------------------------------------------------

// The fake serial-driver library of the test tree, steered through its setters.
struct FakeElSerial {
  FakeElSerial() {
    handle = dlopen(ZEM_FAKE_ELSERIAL_DIR "/libelSerial.so", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return;
    install = dlsym(handle, "ELS_InstallElSerialDriver");
    get_name = dlsym(handle, "ELS_GetCOMPortName");
    configure = reinterpret_cast<void (*)(const char*, int32_t, int32_t)>(
        dlsym(handle, "fake_elserial_configure"));
    calls = reinterpret_cast<void (*)(int32_t*, int32_t*, int32_t*, uint32_t*)>(
        dlsym(handle, "fake_elserial_calls"));
  }
  ~FakeElSerial() {
    if (handle != nullptr) dlclose(handle);
  }
  bool ok() const { return install && get_name && configure && calls; }

  void* handle = nullptr;
  void* install = nullptr;
  void* get_name = nullptr;
  void (*configure)(const char*, int32_t, int32_t) = nullptr;
  void (*calls)(int32_t*, int32_t*, int32_t*, uint32_t*) = nullptr;
};

class PcCardTest : public LinkTest {
 protected:
  PcCardTest() : card(platform.add_device(L"/dev/ttyPCC0")) {
    c_set_port_type(1, nullptr);
    if (fake.ok()) {
      fake.configure("/dev/ttyPCC0", 0, 0);
      platform.add_library("libelSerial.so",
                           {{"ELS_InstallElSerialDriver", fake.install}, {"ELS_GetCOMPortName", fake.get_name}});
    }
  }

  FakeElSerial fake;
  platform::ScriptedDevice& card;
};

TEST_F(PcCardTest, OpensTheSlotsPortAndSendsTheControlRequest) {
  ASSERT_TRUE(fake.ok());
  const uint32_t start = platform.now();
  const int32_t h = c_openinterface(L"COM2:");  // the name does not matter here
  ASSERT_GT(h, 0);
  EXPECT_EQ(platform.device(h), &card);
  EXPECT_FALSE(device.is_open());
  ASSERT_TRUE(card.device_control_code.has_value());
  EXPECT_EQ(*card.device_control_code, 0x001B040Cu);
  EXPECT_EQ(to_hex(card.device_control_input), "00 00 00 00");
  // Opened with sharing: another opener may have it too.
  const int32_t other = platform.open(L"/dev/ttyPCC0", false);
  EXPECT_GT(other, 0);
  platform.close(other);
  int32_t installs = 0, names = 0, slot = -1;
  uint32_t room = 0;
  fake.calls(&installs, &names, &slot, &room);
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(names, 1);
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(room, 20u);
  EXPECT_EQ(platform.library_loads(), std::vector<std::string>{"libelSerial.so"});
  EXPECT_EQ(platform.libraries_loaded(), 0);  // unloaded again
  EXPECT_TRUE(messages.empty());
  // Line settings and time-outs as on a COM port; the baud rate is not the driver's
  // to change on a PC-Card port, the wake sequence is.
  EXPECT_EQ(card.timeouts().read_total_constant_ms, 100u);
  EXPECT_EQ(baud_script(card, start), "");
  EXPECT_EQ(line_script(card, start), "SETRTS@0 CLRDTR@0 SETDTR@200");
  EXPECT_EQ(link_set_baud(d(), h, 19200), 255u);
  uint32_t bits = 0;
  EXPECT_EQ(link_modem_status(d(), h, &bits), 0u);
  EXPECT_EQ(c_closeinterface(h), 0u);
}

TEST_F(PcCardTest, WithoutAHostNotifierMessagesGoToStandardError) {
  ASSERT_TRUE(fake.ok());
  fake.configure(nullptr, 0, 0);
  EXPECT_EQ(zem_set_notifier(nullptr, &messages), 0u);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(c_openinterface(nullptr), -1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(messages.empty());
  EXPECT_NE(err.find("No Card Detected in slot 0"), std::string::npos);
}

TEST_F(PcCardTest, JustInstalledShowsTheInstallationMessage) {
  ASSERT_TRUE(fake.ok());
  fake.configure("/dev/ttyPCC0", 1, 0);
  EXPECT_GT(c_openinterface(nullptr), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Installation");
  EXPECT_EQ(messages[0].text, "Installation complete.\n\nTo initialise driver, eject and insert PC-Card now.");
  EXPECT_EQ(messages[0].kind, 0u);
}

TEST_F(PcCardTest, NoCardShowsTheWarningAndFails) {
  ASSERT_TRUE(fake.ok());
  fake.configure(nullptr, 0, 0);
  EXPECT_EQ(c_openinterface(nullptr), -1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "elSerial");
  EXPECT_EQ(messages[0].text, "No Card Detected in slot 0\n");
  EXPECT_EQ(messages[0].kind, 1u);
  EXPECT_EQ(d().settings.handle, -1);
  EXPECT_EQ(c_initialize(), 255u);
  EXPECT_EQ(d().settings.handle, 0);
  EXPECT_EQ(platform.libraries_loaded(), 0);
}

TEST_F(PcCardTest, ANameThatCannotBeOpenedFailsQuietly) {
  ASSERT_TRUE(fake.ok());
  fake.configure("/dev/ttyNONE", 0, 0);
  EXPECT_EQ(c_openinterface(nullptr), -1);
  EXPECT_TRUE(messages.empty());
}

TEST_F(PcCardTest, ALibraryWithoutBothFunctionsIsNotCalled) {
  ASSERT_TRUE(fake.ok());
  platform.add_library("libelSerial.so", {{"ELS_GetCOMPortName", fake.get_name}});
  EXPECT_EQ(c_openinterface(nullptr), -1);
  int32_t installs = -1, names = -1;
  fake.calls(&installs, &names, nullptr, nullptr);
  EXPECT_EQ(installs, 0);
  EXPECT_EQ(names, 0);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(platform.libraries_loaded(), 0);
}

TEST_F(PcCardTest, NoLibraryNoPort) {
  platform::ScriptedPlatform bare;
  bare.add_device(L"/dev/ttyPCC0");
  reset_default_driver(&bare);
  c_set_port_type(1, nullptr);
  EXPECT_EQ(c_openinterface(nullptr), -1);
  EXPECT_EQ(bare.library_loads(), std::vector<std::string>{"libelSerial.so"});
  reset_default_driver(&platform);
}

#endif  // !_WIN32

}  // namespace
}  // namespace zem
