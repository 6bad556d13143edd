// SPDX-License-Identifier: Apache-2.0
// The virtual reader on a pseudo-terminal: what a host writes to the terminal's
// device is fed to the reader, its answers are written back with real delays, paced
// at a baud rate when asked.
#include <sys/prctl.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "sim/reader.hpp"

namespace zem::sim {
namespace {

using Clock = std::chrono::steady_clock;

uint64_t now_us() {
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
}

void sleep_until_us(uint64_t t) {
  const uint64_t now = now_us();
  if (t > now) usleep(useconds_t(t - now));
}

// Bytes apart from the previous ones by more than this begin a new host write.
constexpr uint64_t kWriteGapUs = 20000;

}  // namespace

PtyServer::PtyServer(Reader& reader, Pacing pacing) : reader_(reader), pacing_(pacing) {}

PtyServer::~PtyServer() {
  stop();
  {
    auto guard = reader_.lock();
    reader_.set_outlet(nullptr);
  }
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

bool PtyServer::open(std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    return false;
  };
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0) return fail("posix_openpt");
  if (grantpt(master_) != 0) return fail("grantpt");
  if (unlockpt(master_) != 0) return fail("unlockpt");
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) return fail("ptsname");
  path_ = name;
  // Never block on a full terminal: when no host reads, answers are lost as on a line.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Hold the terminal's device open ourselves, raw, so that bytes pass unchanged
  // and the terminal outlives each host that opens and closes it.
  slave_ = ::open(name, O_RDWR | O_NOCTTY);
  if (slave_ < 0) return fail("open terminal device");
  termios t{};
  if (tcgetattr(slave_, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
  }
  auto guard = reader_.lock();
  reader_.set_outlet([this](const Delivery& d) { send(d, now_us()); });
  return true;
}

void PtyServer::send(const Delivery& d, uint64_t base_us) {
  // Writes go out whole, on the serving thread or the caller of send_unasked; both
  // hold the reader's lock.
  const uint64_t start = base_us + d.at_us;
  if (pacing_.latency_timer_ms != 0) {
    send_through_adapter(d, start);
    return;
  }
  sleep_until_us(start);
  if (pacing_.baud == 0) {
    size_t done = 0;
    while (done < d.bytes.size()) {
      ssize_t w = ::write(master_, d.bytes.data() + done, d.bytes.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return;  // full (EAGAIN) or gone: the rest is lost
      done += size_t(w);
    }
    return;
  }
  // 10 bits a byte (8N1): byte i is on the far side once its stop bit is, at
  // start + (i + 1) * byte time.
  const double byte_us = 10e6 / double(pacing_.baud);
  size_t done = 0;
  while (done < d.bytes.size()) {
    const uint64_t elapsed = now_us() > start ? now_us() - start : 0;
    size_t due = std::min(d.bytes.size(), size_t(double(elapsed) / byte_us));
    if (due <= done) {
      sleep_until_us(start + uint64_t(double(done + 1) * byte_us));
      continue;
    }
    ssize_t w = ::write(master_, d.bytes.data() + done, due - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    done += size_t(w);
  }
}

// The bytes as an adapter with a latency timer passes them on: each reaches the adapter
// when its stop bit is through (at once without pacing); the adapter sends what it has
// at the next tick of its free-running timer, or when its 62-byte packet is full.
void PtyServer::send_through_adapter(const Delivery& d, uint64_t start) {
  const uint64_t tick_us = uint64_t{pacing_.latency_timer_ms} * 1000;
  constexpr size_t kPacketBytes = 62;
  const double byte_us = pacing_.baud != 0 ? 10e6 / double(pacing_.baud) : 0;
  struct Chunk {
    uint64_t at_us;
    size_t from, to;
  };
  std::vector<Chunk> chunks;
  size_t first = 0;  // the first byte in the adapter's buffer
  uint64_t flush_at = 0;
  for (size_t i = 0; i < d.bytes.size(); ++i) {
    const uint64_t arrives = start + uint64_t(double(i + 1) * byte_us);
    if (i > first && arrives > flush_at) {
      chunks.push_back({flush_at, first, i});
      first = i;
    }
    if (i == first) flush_at = (arrives / tick_us + 1) * tick_us;
    if (i + 1 - first == kPacketBytes) {
      chunks.push_back({arrives, first, i + 1});
      first = i + 1;
    }
  }
  if (first < d.bytes.size()) chunks.push_back({flush_at, first, d.bytes.size()});
  for (const Chunk& c : chunks) {
    sleep_until_us(c.at_us);
    size_t done = c.from;
    while (done < c.to) {
      ssize_t w = ::write(master_, d.bytes.data() + done, c.to - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return;
      done += size_t(w);
    }
  }
}

// The rate the host set on its side of the terminal (0 when unknown).
uint32_t PtyServer::line_baud() const {
  termios t{};
  if (slave_ < 0 || tcgetattr(slave_, &t) != 0) return 0;
  struct Rate {
    speed_t speed;
    uint32_t baud;
  };
  constexpr Rate kRates[] = {{B1200, 1200},   {B2400, 2400},   {B4800, 4800},     {B9600, 9600},    {B19200, 19200},
                             {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400}};
  for (const Rate& r : kRates)
    if (r.speed == cfgetospeed(&t)) return r.baud;
  return 0;
}

void PtyServer::serve() {
  if (master_ < 0) return;
  // Answer bytes are paced by sleeping until each byte's time: ask the kernel to wake
  // this thread within a microsecond of it instead of its default 50 us slack.
  prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
  uint64_t last_rx = 0;
  uint8_t buf[4096];
  while (!stop_) {
    pollfd p{master_, POLLIN, 0};
    int r = poll(&p, 1, 50);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || !(p.revents & POLLIN)) {
      run_idle(reader_);
      continue;
    }
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      usleep(10000);  // no host on the terminal at the moment
      continue;
    }
    if (pacing_.line_baud != 0 && line_baud() != pacing_.line_baud) continue;  // noise at the wrong rate
    const uint64_t t = now_us();
    const bool new_write = last_rx == 0 || t - last_rx > kWriteGapUs;
    last_rx = t;
    auto guard = reader_.lock();
    const uint64_t base = t + pacing_.turnaround_us;
    for (const Delivery& d : reader_.receive(buf, size_t(n), new_write)) send(d, base);
    const uint32_t hang_up_after = reader_.settings().hang_up_after;
    if (hang_up_after != 0 && reader_.handled().size() >= hang_up_after) {
      ::close(master_);  // the host's side hangs up
      master_ = -1;
      ::close(slave_);
      slave_ = -1;
      return;
    }
  }
}

void PtyServer::start() {
  if (thread_.joinable() || master_ < 0) return;
  stop_ = false;
  thread_ = std::thread([this] { serve(); });
}

void PtyServer::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

}  // namespace zem::sim
