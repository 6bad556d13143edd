// SPDX-License-Identifier: Apache-2.0
// End to end over a real pseudo-terminal with the POSIX backend: the test plays the
// reader on the master side in a thread while the driver opens the slave by name,
// runs one exchange of each frame protocol, closes it, and notices a port that has
// gone. A few checks of the backend's own contract (raw line, byte transparency,
// what a pseudo-terminal refuses) come first.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/driver.hpp"
#include "core/exchange.hpp"
#include "core/link.hpp"
#include "core/settings.hpp"
#include "platform/platform.hpp"
#include "platform/posix_serial.hpp"
#include "platform/scripted.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::Bytes;
using platform::hex;
using platform::to_hex;

std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A pseudo-terminal pair; the test keeps the master side.
struct Pty {
  Pty() {
    char name[256] = {};
    int slave = -1;
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    slave_fd = slave;
    slave_name = name;
  }
  ~Pty() {
    close_slave();
    close_master();
  }
  void close_master() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  void close_slave() {
    if (slave_fd >= 0) ::close(slave_fd);
    slave_fd = -1;
  }
  // Reads exactly n bytes from the master within timeout_ms; what came.
  Bytes read_master(size_t n, int timeout_ms) {
    Bytes got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got.size() < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      uint8_t buf[512];
      ssize_t r = ::read(master, buf, std::min(sizeof buf, n - got.size()));
      if (r <= 0) break;
      got.insert(got.end(), buf, buf + r);
    }
    return got;
  }
  void write_master(const Bytes& b) {
    size_t done = 0;
    while (done < b.size()) {
      ssize_t r = ::write(master, b.data() + done, b.size() - done);
      if (r <= 0) return;
      done += static_cast<size_t>(r);
    }
  }

  int master = -1;
  int slave_fd = -1;
  std::string slave_name;
};

// The reader on the master side: for each step it takes the expected number of
// request bytes and sends the reply.
class PtyReader {
 public:
  struct Step {
    std::string request;  // hex of what the driver must send
    std::string reply;    // hex of the answer; "" stays silent
  };

  PtyReader(Pty& pty, std::vector<Step> steps) : pty_(pty), steps_(std::move(steps)) {
    thread_ = std::thread([this] { run(); });
  }
  ~PtyReader() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // What the reader received at each step.
  std::vector<std::string> received() {
    join();
    return received_;
  }

 private:
  void run() {
    for (const Step& s : steps_) {
      Bytes req = pty_.read_master(hex(s.request).size(), 3000);
      received_.push_back(to_hex(req));
      if (!s.reply.empty()) pty_.write_master(hex(s.reply));
    }
  }

  Pty& pty_;
  std::vector<Step> steps_;
  std::vector<std::string> received_;
  std::thread thread_;
};

// Writes pieces to the master side from a thread, each after its pause, and notes
// when the last one began to go out.
class PtyFeeder {
 public:
  struct Piece {
    int pause_ms;
    std::string bytes;  // hex
  };

  PtyFeeder(Pty& pty, std::vector<Piece> pieces) {
    thread_ = std::thread([this, &pty, pieces = std::move(pieces)] {
      for (const Piece& p : pieces) {
        std::this_thread::sleep_for(std::chrono::milliseconds(p.pause_ms));
        last_write_begun_ = std::chrono::steady_clock::now();
        pty.write_master(hex(p.bytes));
      }
    });
  }
  ~PtyFeeder() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // When the last piece began to be written (waits for the thread).
  std::chrono::steady_clock::time_point last_write_begun() {
    join();
    return last_write_begun_;
  }

 private:
  std::chrono::steady_clock::time_point last_write_begun_;
  std::thread thread_;
};

int64_t ms_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

class PtyTest : public ::testing::Test {
 protected:
  PtyTest() { reset_default_driver(nullptr); }
  ~PtyTest() override { reset_default_driver(nullptr); }

  void SetUp() override { ASSERT_GE(pty.master, 0) << "no pseudo-terminal"; }

  platform::Platform& sys() { return platform::system_platform(); }

  Pty pty;
};

// --- the backend's contract ---------------------------------------------------------

TEST_F(PtyTest, OpenIsExclusiveAndRefusesMissingDevices) {
  const int32_t h = sys().open(widen(pty.slave_name), true);
  ASSERT_GT(h, 0);
  EXPECT_EQ(sys().open(widen(pty.slave_name), true), -1);
  EXPECT_EQ(sys().open(L"/dev/no-such-port", false), -1);
  EXPECT_EQ(sys().open(L"", false), -1);
  EXPECT_EQ(sys().open(std::wstring(L"/dev/pts/\0x", 11), false), -1);  // no NUL in a path
  EXPECT_TRUE(sys().close(h));
  // Released: it can be had again.
  const int32_t again = sys().open(widen(pty.slave_name), true);
  EXPECT_GT(again, 0);
  EXPECT_TRUE(sys().close(again));
  EXPECT_FALSE(sys().close(again));
}

TEST_F(PtyTest, LineIsRaw8N1AndBytesPassUnchanged) {
  const int32_t h = sys().open(widen(pty.slave_name), true);
  ASSERT_GT(h, 0);
  platform::LineSettings line;  // raw 8N1 without flow control, as the driver asks
  line.baud = 57600;
  ASSERT_TRUE(sys().set_line(h, line));
  termios tio{};
  ASSERT_EQ(tcgetattr(h, &tio), 0);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B57600));
  platform::LineSettings back;
  ASSERT_TRUE(sys().get_line(h, &back));
  EXPECT_EQ(back.baud, 57600u);
  EXPECT_EQ(back.data_bits, 8);

  for (uint32_t baud : {4800u, 19200u, 115200u}) {
    line.baud = baud;
    EXPECT_TRUE(sys().set_line(h, line)) << baud;
    ASSERT_TRUE(sys().get_line(h, &back));
    EXPECT_EQ(back.baud, baud);
  }
  line.baud = 12345;  // refused, nothing changes
  EXPECT_FALSE(sys().set_line(h, line));
  ASSERT_TRUE(sys().get_line(h, &back));
  EXPECT_EQ(back.baud, 115200u);

  // Every byte value, both ways: no echo, no CR/LF or XON/XOFF handling, no signals.
  Bytes all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
  pty.write_master(all);
  sys().wait_input(h, 256, 2000);
  uint32_t queued = 0;
  ASSERT_TRUE(sys().comm_status(h, &queued));
  EXPECT_EQ(queued, 256u);
  Bytes in(256);
  uint32_t got = 0;
  ASSERT_TRUE(sys().read(h, in.data(), 256, &got));
  EXPECT_EQ(got, 256u);
  EXPECT_EQ(in, all);
  uint32_t written = 0;
  ASSERT_TRUE(sys().write(h, all.data(), 256, &written));
  EXPECT_EQ(written, 256u);
  EXPECT_EQ(pty.read_master(256, 2000), all);
  EXPECT_EQ(pty.read_master(1, 50), Bytes{});  // nothing echoed
  EXPECT_TRUE(sys().close(h));
}

TEST_F(PtyTest, WhatAPseudoTerminalRefusesFailsAlone) {
  const int32_t h = sys().open(widen(pty.slave_name), true);
  ASSERT_GT(h, 0);
  EXPECT_FALSE(sys().line_function(h, platform::LineFunction::set_dtr));
  uint32_t bits = 0;
  EXPECT_FALSE(sys().modem_status(h, &bits));
  uint32_t queued = 99;
  EXPECT_TRUE(sys().comm_status(h, &queued));
  EXPECT_EQ(queued, 0u);
  uint8_t in[4] = {}, out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  uint32_t returned = 99;
  EXPECT_TRUE(sys().device_control(h, 0x001B040C, in, 4, out, 4, &returned));  // a no-op here
  EXPECT_EQ(returned, 0u);
  EXPECT_FALSE(sys().device_control(h, 0x12345678, in, 4, out, 4, &returned));
  EXPECT_TRUE(sys().close(h));
  EXPECT_FALSE(sys().comm_status(h, &queued));
}

TEST_F(PtyTest, ReadTimeoutsAreKept) {
  const int32_t h = sys().open(widen(pty.slave_name), true);
  ASSERT_GT(h, 0);
  ASSERT_TRUE(sys().set_line(h, platform::LineSettings{}));
  ASSERT_TRUE(sys().set_timeouts(h, platform::Timeouts{.read_interval_ms = 5,
                                                       .read_total_multiplier_ms = 10,
                                                       .read_total_constant_ms = 100,
                                                       .write_total_multiplier_ms = 10,
                                                       .write_total_constant_ms = 100}));
  uint8_t buf[4];
  uint32_t got = 99;
  uint32_t start = sys().ticks_ms();
  ASSERT_TRUE(sys().read(h, buf, 4, &got));  // nothing comes: 100 + 4 * 10 ms
  uint32_t took = sys().ticks_ms() - start;
  EXPECT_EQ(got, 0u);
  EXPECT_GE(took, 140u);
  EXPECT_LT(took, 1000u);
  // With all ones as interval and no totals, a read takes what is there and returns.
  ASSERT_TRUE(sys().set_timeouts(h, platform::Timeouts{.read_interval_ms = 0xFFFFFFFFu}));
  pty.write_master(hex("A1 A2"));
  sys().wait_input(h, 2, 2000);
  ASSERT_TRUE(sys().read(h, buf, 4, &got));
  EXPECT_EQ(to_hex(buf, got), "A1 A2");
  // A wait for bytes that never come lasts its time.
  start = sys().ticks_ms();
  sys().wait_input(h, 3, 80);
  EXPECT_GE(sys().ticks_ms() - start, 80u);
  EXPECT_TRUE(sys().close(h));
}

// The interval limit counts from the last byte received: a reply whose bytes keep
// coming with shorter gaps is read whole in one read, however long it takes in all,
// while a longer gap ends the read with what came.
TEST_F(PtyTest, TheReadIntervalCountsFromTheLastByte) {
  const int32_t h = sys().open(widen(pty.slave_name), true);
  ASSERT_GT(h, 0);
  ASSERT_TRUE(sys().set_line(h, platform::LineSettings{}));
  ASSERT_TRUE(sys().set_timeouts(h, platform::Timeouts{.read_interval_ms = 250,
                                                       .read_total_multiplier_ms = 0,
                                                       .read_total_constant_ms = 5000,
                                                       .write_total_multiplier_ms = 10,
                                                       .write_total_constant_ms = 100}));
  // 20 bytes, one every 20 ms: 400 ms or more in all, far longer than the interval,
  // while each gap stays far below it.
  std::vector<PtyFeeder::Piece> pieces;
  std::string sent;
  for (int i = 0; i < 20; ++i) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", 0xA0 + i);
    pieces.push_back({20, text});
    sent += (i == 0 ? "" : " ") + std::string(text);
  }
  uint8_t buf[20] = {};
  uint32_t got = 0;
  {
    PtyFeeder feeder(pty, pieces);
    ASSERT_TRUE(sys().read(h, buf, 20, &got));
  }
  EXPECT_EQ(to_hex(buf, got), sent);

  // Two bytes, then nothing: the read ends one interval after the last byte, long
  // before its total limit.
  pty.write_master(hex("C1 C2"));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(sys().read(h, buf, 4, &got));
  const int64_t took = ms_between(start, std::chrono::steady_clock::now());
  EXPECT_EQ(to_hex(buf, got), "C1 C2");
  EXPECT_GE(took, 240);  // the interval, less the rounding of two millisecond clocks
  EXPECT_LT(took, 2500);
  EXPECT_TRUE(sys().close(h));
}

// A wait for n bytes ends as soon as n bytes are waiting, whether they come at once or
// in pieces, long before its limit; fewer do not end it. The port's own wait and the
// link's wait on it alike.
TEST_F(PtyTest, AWaitEndsAsSoonAsTheBytesAreThere) {
  const int32_t h = sys().open(widen(pty.slave_name), true);
  ASSERT_GT(h, 0);
  ASSERT_TRUE(sys().set_line(h, platform::LineSettings{}));
  ASSERT_TRUE(sys().set_timeouts(h, platform::Timeouts{.read_interval_ms = 0xFFFFFFFFu}));
  Driver d(sys());
  ASSERT_EQ(d.link.port_type, 0u);  // a COM port: the input queue is seen
  const struct {
    const char* name;
    std::function<void()> wait;
  } waits[] = {
      {"the port's wait", [&] { sys().wait_input(h, 4, 5000); }},
      {"the link's wait", [&] { link_wait_for(d, h, 5000, 4); }},
  };
  const struct {
    const char* name;
    std::vector<PtyFeeder::Piece> pieces;
  } arrivals[] = {
      {"at once", {{10, "A1 A2 A3 A4"}}},
      {"in pieces", {{10, "A1 A2"}, {10, "A3"}, {10, "A4"}}},
  };
  for (const auto& w : waits) {
    for (const auto& a : arrivals) {
      SCOPED_TRACE(std::string(w.name) + ", " + a.name);
      PtyFeeder feeder(pty, a.pieces);
      w.wait();
      const auto end = std::chrono::steady_clock::now();
      const auto last = feeder.last_write_begun();
      EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(end - last).count(), 0)
          << "us after the last byte was sent: the wait ended before it";
      EXPECT_LT(ms_between(last, end), 200);
      uint8_t buf[8] = {};
      uint32_t got = 0;
      ASSERT_TRUE(sys().read(h, buf, sizeof buf, &got));
      EXPECT_EQ(to_hex(buf, got), "A1 A2 A3 A4");
    }
  }
  EXPECT_TRUE(sys().close(h));
}

TEST(PosixPlatformTest, ClockSleepAndLibraries) {
  platform::Platform& p = platform::system_platform();
  const uint32_t t0 = p.ticks_ms();
  const uint64_t c0 = p.perf_counter();
  p.sleep_ms(20);
  EXPECT_GE(p.ticks_ms() - t0, 20u);
  EXPECT_GE(p.perf_counter() - c0, p.perf_frequency() / 50);  // 20 ms
  EXPECT_EQ(p.load_library("libzemdrv-no-such-library.so"), nullptr);
  auto lib = p.load_library(ZEM_FAKE_ELSERIAL_DIR "/libelSerial.so");
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(lib->symbol("ELS_GetCOMPortName"), nullptr);
  EXPECT_NE(lib->symbol("ELS_InstallElSerialDriver"), nullptr);
  EXPECT_EQ(lib->symbol("ELS_NoSuchFunction"), nullptr);
}

// Handheld port names map to the machine's serial ports; other names are paths.
TEST(PosixPlatformTest, PortNames) {
  const struct {
    const wchar_t* name;
    const char* path;
  } cases[] = {
      {L"COM1:", "/dev/ttyS0"},       {L"COM2:", "/dev/ttyS1"},   {L"com10", "/dev/ttyS9"},
      {L"Com3", "/dev/ttyS2"},        {L"COM0:", "COM0:"},        {L"COM:", "COM:"},
      {L"COMX:", "COMX:"},            {L"COM1:x", "COM1:x"},      {L"/dev/pts/3", "/dev/pts/3"},
      {L"/tmp/p\u00F6rt-\u20AC", "/tmp/p\xC3\xB6rt-\xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    auto path = platform::posix_device_path(c.name);
    ASSERT_TRUE(path.has_value()) << c.path;
    EXPECT_EQ(*path, c.path);
  }
  EXPECT_FALSE(platform::posix_device_path(L"").has_value());
  EXPECT_FALSE(platform::posix_device_path(std::wstring(L"COM1\0:", 6)).has_value());
  EXPECT_FALSE(platform::posix_device_path(std::wstring(1, static_cast<wchar_t>(0xD800))).has_value());
}

// A wide name that is not ASCII reaches the file system as UTF-8.
TEST_F(PtyTest, WideNamesAreUtf8Paths) {
  char dir_template[] = "/tmp/zemdrv-pty-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string link = dir + "/p\xC3\xB6rt-\xE2\x82\xAC";  // "pört-€"
  ASSERT_EQ(symlink(pty.slave_name.c_str(), link.c_str()), 0);
  const std::wstring wide = widen(dir) + L"/p\u00F6rt-\u20AC";
  const int32_t h = sys().open(wide, true);
  EXPECT_GT(h, 0);
  if (h > 0) sys().close(h);
  unlink(link.c_str());
  rmdir(dir.c_str());
}

// --- the driver end to end ---------------------------------------------------------------

TEST_F(PtyTest, OneExchangeOfEveryFrameProtocol) {
  Driver& d = default_driver();
  d.set_sequence_source([] { return uint8_t{7}; });
  ASSERT_EQ(c_set_port_type(0, widen(pty.slave_name).c_str()), 0u);
  const int32_t h = c_openinterface(nullptr);
  ASSERT_GT(h, 0);
  EXPECT_EQ(c_get_handle(), h);
  pty.close_slave();  // only the driver holds the slave now

  PtyReader reader(pty, {
                            {"01 17 00 76 BB", "01 00 03 11 22 33 44 E5"},
                            {"01 55 01 AA 01", "01 00 02 11 22 36"},
                            {"02 07 00 04 55 AA 84 F4", "02 07 00 05 00 11 22 EB B8"},
                            {"04 55 AA FD 4D", "06 55 00 11 22 3E 08"},
                            {"02 07 00 0B 70 D0 FF 01 04 55 AA FD 4D D0 8A",
                             "02 07 00 0A 00 06 55 03 11 22 D1 6C BB 4E"},
                            {"04 55 AA FD 4D", ""},  // silent: a real time-out
                        });

  ClassicReply classic;
  const ClassicCommand read_three{.command = 0x17, .wait_ms = 100, .shape = ReplyShape::header_then,
                                  .reply_size = 5, .rest_wait_ms = 100};
  EXPECT_EQ(classic_exchange(d, h, read_three, nullptr, 0, &classic), 0u);
  EXPECT_EQ(to_hex(classic.frame, classic.size), "01 00 03 11 22 33 44 E5");

  const uint8_t b[] = {1, 0xAA};
  for (int32_t protocol : {2, 4, 4098, 4100}) {
    SCOPED_TRACE(protocol);
    ExchangeFrame frame;
    EXPECT_EQ(frame_exchange(d, h, FrameCommand{.command = 0x55, .protocol = protocol}, nullptr, b,
                             nullptr, frame),
              0u);
    uint8_t data[256] = {};
    frame.copy_data(data);
    EXPECT_EQ(to_hex(data, data[0] + 1u), "02 11 22");
  }

  ExchangeFrame frame;
  const uint32_t start = d.platform().ticks_ms();
  EXPECT_EQ(frame_exchange(d, h, FrameCommand{.command = 0x55, .protocol = 4098}, nullptr, b, nullptr,
                           frame),
            63u);
  EXPECT_GE(d.platform().ticks_ms() - start, 100u);  // at least the header wait

  const std::vector<std::string> got = reader.received();
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0], "01 17 00 76 BB");
  EXPECT_EQ(got[1], "01 55 01 AA 01");
  EXPECT_EQ(got[2], "02 07 00 04 55 AA 84 F4");
  EXPECT_EQ(got[3], "04 55 AA FD 4D");
  EXPECT_EQ(got[4], "02 07 00 0B 70 D0 FF 01 04 55 AA FD 4D D0 8A");
  EXPECT_EQ(got[5], "04 55 AA FD 4D");

  const uint32_t closing = d.platform().ticks_ms();
  EXPECT_EQ(c_closeinterface(h), 0u);
  EXPECT_GE(d.platform().ticks_ms() - closing, 100u);  // DTR dropped, 100 ms pause
  EXPECT_EQ(c_get_handle(), -1);
  EXPECT_EQ(fcntl(h, F_GETFD), -1);  // the descriptor is closed
}

TEST_F(PtyTest, APortWhoseOtherSideClosedIsClosedByTheNextGetHandle) {
  ASSERT_EQ(c_set_port_type(0, widen(pty.slave_name).c_str()), 0u);
  const int32_t h = c_openinterface(nullptr);
  ASSERT_GT(h, 0);
  pty.close_slave();
  EXPECT_EQ(c_get_handle(), h);
  pty.close_master();
  EXPECT_EQ(c_get_handle(), -1);
  EXPECT_EQ(default_driver().settings.handle, -1);
  EXPECT_EQ(fcntl(h, F_GETFD), -1);  // released
}

TEST_F(PtyTest, APortWhoseDeviceNodeWentAwayIsClosedByTheNextGetHandle) {
  char dir_template[] = "/tmp/zemdrv-pty-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string link = std::string(dir_template) + "/ttyREADER";
  ASSERT_EQ(symlink(pty.slave_name.c_str(), link.c_str()), 0);
  ASSERT_EQ(c_set_port_type(0, widen(link).c_str()), 0u);
  const int32_t h = c_openinterface(nullptr);
  ASSERT_GT(h, 0);
  EXPECT_EQ(c_get_handle(), h);
  unlink(link.c_str());  // the adapter was unplugged
  rmdir(dir_template);
  EXPECT_EQ(c_get_handle(), -1);
  EXPECT_EQ(default_driver().settings.handle, -1);
}

// A hang-up ends the reply wait at once: an exchange that would wait 1600 ms for its
// header fails with 63 well before, the reason is kept, and the next call that asks
// for the handle closes the port.
TEST_F(PtyTest, AHangUpEndsTheWaitAtOnce) {
  ASSERT_EQ(c_set_port_type(0, widen(pty.slave_name).c_str()), 0u);
  const int32_t h = c_openinterface(nullptr);
  ASSERT_GT(h, 0);
  pty.close_slave();
  pty.close_master();
  const uint8_t request[] = {0x00, 0x52, 0x00};
  uint8_t out[256] = {};
  uint8_t out_length = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(c_communicate_sam_data(h, sizeof request, request, &out_length, out), 63u);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(800));
  int32_t number = 0;
  char text[256] = {};
  ASSERT_EQ(zem_last_os_error(&number, text, sizeof text), 0u);
  EXPECT_EQ(number, EIO) << text;
  EXPECT_STREQ(text, "Input/output error");
  EXPECT_EQ(c_get_handle(), -1);
  EXPECT_EQ(fcntl(h, F_GETFD), -1);  // released
}

// The reasons the operating system gives for a failed open: a missing device, one that
// another opener holds, and a file that is no serial device.
TEST_F(PtyTest, AFailedOpenKeepsTheOperatingSystemsReason) {
  struct Case {
    std::string name;
    int number;
    const char* text;
  };
  ASSERT_EQ(c_set_port_type(0, widen(pty.slave_name).c_str()), 0u);
  const int32_t held = c_openinterface(nullptr);
  ASSERT_GT(held, 0);
  const Case cases[] = {
      {"/dev/no-such-port", ENOENT, "No such file or directory"},
      {pty.slave_name, EBUSY, "Device or resource busy (in use by another process)"},
      {"/dev/null", ENOTTY, "Not a serial device (Inappropriate ioctl for device)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zem::Driver other(platform::system_platform());
    EXPECT_EQ(open_interface(other, widen(c.name).c_str()), -1);
    EXPECT_EQ(other.last_os_error.number, c.number);
    EXPECT_EQ(other.last_os_error.text, c.text);
  }
  // Through the exports: c_initialize fails with 255 and zem_last_os_error says why,
  // cut to the room given; a successful open clears it.
  ASSERT_EQ(c_terminate(), 0u);
  c_set_port_type(0, L"/dev/no-such-port");
  EXPECT_EQ(c_initialize(), 255u);
  int32_t number = 0;
  char text[5] = {'x', 'x', 'x', 'x', 'x'};
  ASSERT_EQ(zem_last_os_error(&number, text, sizeof text), 0u);
  EXPECT_EQ(number, ENOENT);
  EXPECT_STREQ(text, "No s");
  EXPECT_EQ(zem_last_os_error(nullptr, nullptr, 0), 0u);
  c_set_port_type(0, widen(pty.slave_name).c_str());
  EXPECT_EQ(c_initialize(), 0u);
  ASSERT_EQ(zem_last_os_error(&number, text, sizeof text), 0u);
  EXPECT_EQ(number, 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(c_terminate(), 0u);
}

// The reason belongs to the calling thread's driver state: a thread on a context of
// its own keeps its own, and the process default keeps the one it had.
TEST_F(PtyTest, TheReasonBelongsToTheThreadsDriverState) {
  c_set_port_type(0, L"/dev/no-such-port");
  EXPECT_EQ(c_initialize(), 255u);
  std::thread other([] {
    zem_context* context = zem_context_create();
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(zem_context_use(context), 0u);
    int32_t number = -1;
    ASSERT_EQ(zem_last_os_error(&number, nullptr, 0), 0u);
    EXPECT_EQ(number, 0);  // a fresh driver state knows no reason
    c_set_port_type(0, L"/dev/null");
    EXPECT_EQ(c_initialize(), 255u);
    ASSERT_EQ(zem_last_os_error(&number, nullptr, 0), 0u);
    EXPECT_EQ(number, ENOTTY);
    ASSERT_EQ(zem_context_use(nullptr), 0u);
    EXPECT_EQ(zem_context_destroy(context), 0u);
  });
  other.join();
  int32_t number = 0;
  ASSERT_EQ(zem_last_os_error(&number, nullptr, 0), 0u);
  EXPECT_EQ(number, ENOENT);
}

// The PC-Card path with the real dynamic loader: the fake serial-driver library is
// loaded first by its path, so that dlopen("libelSerial.so") finds it by its name.
TEST_F(PtyTest, PcCardPortThroughTheLoadedLibrary) {
  void* fake = dlopen(ZEM_FAKE_ELSERIAL_DIR "/libelSerial.so", RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(fake, nullptr) << dlerror();
  auto configure = reinterpret_cast<void (*)(const char*, int32_t, int32_t)>(dlsym(fake, "fake_elserial_configure"));
  ASSERT_NE(configure, nullptr);
  configure(pty.slave_name.c_str(), 0, 0);
  ASSERT_EQ(c_set_port_type(1, nullptr), 1u);
  const int32_t h = c_openinterface(nullptr);
  ASSERT_GT(h, 0);
  EXPECT_EQ(c_get_handle(), h);
  // The line is raw like any other port's.
  termios tio{};
  ASSERT_EQ(tcgetattr(h, &tio), 0);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(c_closeinterface(h), 0u);
  configure(nullptr, 0, 0);
  EXPECT_EQ(c_openinterface(nullptr), -1);  // no card
  dlclose(fake);
}

}  // namespace
}  // namespace zem
