// SPDX-License-Identifier: Apache-2.0
#include "sim/sensor_bus.hpp"

#include "sim/install.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>

namespace zem::sim {

namespace {

// Answers commands for a measuring sensor, a block memory and a transponder with I2C and SPI
// access, and streams GPS sentences unasked. Apart from the I2C timing command, each handler takes
// the first transponder of its type in the field and answers kNoTag without one, before it looks
// at the request data. The GPS stream runs from idle work and keeps its interval and last sending
// time in the reader's GpsStream state.
constexpr uint8_t kNoTag = 0x01;      // nothing suitable in the field
constexpr uint8_t kBadRequest = 0x02;
constexpr uint8_t kRangeError = 0x11;
constexpr uint8_t kLockedBlock = 0x0B;

Answer measure(Reader& reader, const Request&) {
  auto* sensor = reader.field().find<TarnqSensor>();
  if (sensor == nullptr) return status_only(kNoTag);
  Reply r = ok(sensor->measurement());
  // The reply is held back by the model's own measuring time, so a host has to wait for it as for
  // a real measurement.
  r.delay_ms = sensor->measure_ms;
  return r;
}

Answer zemp_read(Reader& reader, const Request& q) {
  auto* tag = reader.field().find<ZempTag>();
  if (tag == nullptr) return status_only(kNoTag);
  // The last block comes first in the request and the first block second, both inclusive: 05 03
  // reads blocks 3, 4 and 5.
  if (q.data.size() != 2 || q.data[1] > q.data[0]) return status_only(kBadRequest);
  Bytes out;
  // The counter is wider than a byte because a uint8_t could never pass a last block of 255. One
  // unreadable block discards what was collected, so the host gets all blocks or none.
  for (size_t block = q.data[1]; block <= q.data[0]; ++block) {
    auto b = tag->read_block(block);
    if (!b) return status_only(kRangeError);
    out.insert(out.end(), b->begin(), b->end());
  }
  return ok(out);
}

Answer zemp_write(Reader& reader, const Request& q) {
  auto* tag = reader.field().find<ZempTag>();
  if (tag == nullptr) return status_only(kNoTag);
  if (q.data.size() != 5) return status_only(kBadRequest);
  // The data are the block number and four bytes to store. Any result other than ok or locked is
  // reported as a range error.
  switch (tag->write_block(q.data[0], Bytes(q.data.begin() + 1, q.data.end()))) {
    case Access::ok: return ok();
    case Access::locked: return status_only(kLockedBlock);
    default: return status_only(kRangeError);
  }
}

Answer zemp_lock(Reader& reader, const Request& q) {
  auto* tag = reader.field().find<ZempTag>();
  if (tag == nullptr) return status_only(kNoTag);
  if (q.data.size() != 1) return status_only(kBadRequest);
  // The block number is checked here because lock_block is called without looking at a result.
  if (q.data[0] >= tag->block_count()) return status_only(kRangeError);
  tag->lock_block(q.data[0]);
  return ok();
}

Answer i2c_timing(Reader& reader, const Request& q) {
  if (q.data.size() != 2) return status_only(kBadRequest);
  reader.state<BusTiming>() = {q.data[0], q.data[1]};
  return ok();
}

// An I2C transfer: a write stores, a read [address | 1, count] answers count bytes.
Answer i2c_transfer(Reader& reader, const Request& q, bool reading) {
  auto* tag = reader.field().find<ZemlBusTag>();
  if (tag == nullptr) return status_only(kNoTag);
  // The lowest address bit gives the direction and is masked out of the comparison: for the
  // address 0xA0, A0 writes and A1 reads.
  if (q.data.empty() || (q.data[0] & 0xFE) != tag->i2c_address) return status_only(kBadRequest);
  if ((q.data[0] & 1) == 0) {
    // The second byte moves the pointer, which stays in the transponder between requests. A0 10 11
    // 22 stores 11 at 0x10 and 22 at 0x11 and leaves the pointer at 0x12; A0 10 alone only sets
    // it, so that a following read starts there.
    if (q.data.size() >= 2) tag->i2c_pointer = q.data[1];
    for (size_t i = 2; i < q.data.size(); ++i) tag->i2c_memory[tag->i2c_pointer++] = q.data[i];
    return ok();
  }
  // Under 0xAC reading is false, so an address with the read bit set is refused there.
  if (!reading || q.data.size() != 2) return status_only(kBadRequest);
  Bytes out;
  for (uint8_t i = 0; i < q.data[1]; ++i) out.push_back(tag->i2c_memory[tag->i2c_pointer++]);
  return ok(out);
}

Answer spi_read(Reader& reader, const Request& q) {
  auto* tag = reader.field().find<ZemlBusTag>();
  if (tag == nullptr) return status_only(kNoTag);
  if (q.data.size() != 2) return status_only(kBadRequest);
  // Mode 0x81 reads words: two bytes per count.
  size_t m = q.data[0] == 0x81 ? (2u * q.data[1]) % 256u : q.data[1];
  // The count is not checked against the data: spi_data must hold at least 255 bytes, the largest
  // m. In word mode 100 gives 200 bytes, and 200 gives 400 % 256 = 144.
  return ok(Bytes(tag->spi_data.begin(), tag->spi_data.begin() + static_cast<long>(m)));
}

}  // namespace

Bytes TarnqSensor::measurement() const {
  // 14 bytes: the six measured, then the calibration's first 8 (zeros where it is shorter).
  Bytes d(14, 0);
  // The 12-bit value goes low byte first, with the status in the upper half of the second byte:
  // value 0xABC with status 5 gives BC 5A. Pressure and temperature go high byte first.
  const uint8_t measured[] = {static_cast<uint8_t>(value12 & 0xFF),
                              static_cast<uint8_t>((status_nibble << 4) | ((value12 >> 8) & 0x0F)),
                              static_cast<uint8_t>(raw_pressure >> 8), static_cast<uint8_t>(raw_pressure),
                              static_cast<uint8_t>(raw_temperature >> 8), static_cast<uint8_t>(raw_temperature)};
  std::copy(std::begin(measured), std::end(measured), d.begin());
  std::copy_n(calibration.begin(), std::min<size_t>(calibration.size(), d.size() - sizeof measured),
              d.begin() + sizeof measured);
  return d;
}

// The checksum is the XOR of the characters between $ and *, as two hex digits: for "AB" it is
// 0x41 ^ 0x42, so the result is "$AB*03" and a line end. The tail needs six bytes with its
// terminator.
std::string nmea(const std::string& body) {
  uint8_t sum = 0;
  for (char c : body) sum ^= static_cast<uint8_t>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

std::vector<std::string> gps_burst() {
  return {nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
          nmea("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K"),
          nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W")};
}

// The whole burst goes out as one raw reply. With a delay of 0, delay_next is not called.
void stream_gps(Reader& reader, uint32_t delay_ms) {
  std::string text = "\r\n";  // the end of a sentence cut off earlier
  for (const std::string& s : gps_burst()) text += s;
  Reply r;
  r.raw = Bytes(text.begin(), text.end());
  // Unasked bytes go out at once; the delay fault holds them back.
  if (delay_ms > 0) reader.delay_next(delay_ms);
  reader.send_unasked(r);
}

namespace {
uint64_t steady_us() {
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}
}  // namespace

void install_sensor_bus(Registry& registry) {
  registry.idle([](Reader& reader) {
    GpsStream& gps = reader.state<GpsStream>();
    if (gps.interval_ms == 0) return;
    const uint64_t now = steady_us();
    // A last_us of 0 means nothing was sent yet, so the first burst goes out at once. The interval
    // is widened to 64 bits before it is turned into microseconds, as 5000000 ms would already
    // overflow 32 bits.
    if (gps.last_us != 0 && now - gps.last_us < uint64_t{gps.interval_ms} * 1000) return;
    // The next interval counts from this sending, so a late idle call does not lead to several
    // bursts in a row to catch up.
    gps.last_us = now;
    stream_gps(reader, 0);
  });

  registry.handler(FrameKind::classic, 0x56, measure);
  registry.handler(FrameKind::classic, 0x49, zemp_read);
  registry.handler(FrameKind::classic, 0x48, zemp_write);
  registry.handler(FrameKind::classic, 0x4A, zemp_lock);
  registry.handler(FrameKind::classic, 0xEF, i2c_timing);
  registry.handler(FrameKind::classic, 0xAB, [](Reader& r, const Request& q) { return i2c_transfer(r, q, true); });
  registry.handler(FrameKind::classic, 0xAC, [](Reader& r, const Request& q) { return i2c_transfer(r, q, false); });
  registry.handler(FrameKind::classic, 0xAD, spi_read);
  // Places one transponder of each type the handlers above look for, so none of them answers
  // kNoTag.
  registry.demo("sensors", [](Reader& r) {
    r.field().place<TarnqSensor>();
    r.field().place<ZempTag>();
    r.field().place<ZemlBusTag>();
  });
}

}  // namespace zem::sim
