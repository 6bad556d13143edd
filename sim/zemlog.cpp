// SPDX-License-Identifier: Apache-2.0
#include "sim/zemlog.hpp"

#include <algorithm>

#include "sim/install.hpp"
#include "sim/reader_control.hpp"

namespace zem::sim {
namespace {

constexpr uint32_t kMaxBlock = 64;
constexpr uint32_t kStamp = 8;

ZemlogDevice& device(Reader& r) { return r.state<ZemlogDevice>(); }

uint32_t be24(const uint8_t* b) { return uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2]; }
void put_be24(uint8_t* b, uint32_t v) {
  b[0] = static_cast<uint8_t>(v >> 16);
  b[1] = static_cast<uint8_t>(v >> 8);
  b[2] = static_cast<uint8_t>(v);
}

// Each handler answers only while the device is on the line.
template <class F>
Handler when_present(F f) {
  return [f](Reader& r, const Request& q) -> Answer {
    // Looked up on each request, so a change of present takes effect at once.
    ZemlogDevice& z = device(r);
    if (!z.present) return pass();
    return f(z, q);
  };
}

Answer set_clock(ZemlogDevice& z, const Request& q) {
  if (q.data.size() != 6) return status_only(kZemlogBadRequest);
  std::copy(q.data.begin(), q.data.end(), z.clock.begin());
  return ok();
}

Answer read_clock(ZemlogDevice& z, const Request& q) {
  if (!q.data.empty()) return status_only(kZemlogBadRequest);
  return ok(Bytes(z.clock.begin(), z.clock.end()));
}

// 0xE2: address (3 bytes), then up to 64 data bytes.
Answer write_ee(ZemlogDevice& z, const Request& q) {
  if (q.data.size() < 3 || q.data.size() > 3 + kMaxBlock) return status_only(kZemlogBadRequest);
  const uint32_t a = be24(q.data.data());
  const size_t n = q.data.size() - 3;
  // a is at most 0xFFFFFF, so the sum cannot overflow; 64 bytes at 0x7FC0 end exactly at 32 KiB
  // and are accepted.
  if (a + n > z.eeprom.size()) return status_only(kZemlogOutOfRange);
  std::copy(q.data.begin() + 3, q.data.end(), z.eeprom.begin() + a);
  return ok();
}

// 0xE3: address (3 bytes) and count.
Answer read_ee(ZemlogDevice& z, const Request& q) {
  if (q.data.size() != 4 || q.data[3] > kMaxBlock) return status_only(kZemlogBadRequest);
  const uint32_t a = be24(q.data.data());
  const uint32_t n = q.data[3];
  if (a + n > z.eeprom.size()) return status_only(kZemlogOutOfRange);
  return ok(Bytes(z.eeprom.begin() + a, z.eeprom.begin() + a + n));
}

Answer read_state(ZemlogDevice& z, const Request& q) {
  if (q.data.size() != 1) return status_only(kZemlogBadRequest);
  auto it = z.state.find(q.data[0]);
  const auto& s = it != z.state.end() ? it->second : z.default_state;
  return ok(Bytes(s.begin(), s.end()));
}

}  // namespace

// The tens go into the high four bits: 26 becomes 2 << 4 | 6 = 0x26.
uint8_t zemlog_bcd(uint32_t value) { return static_cast<uint8_t>((value / 10) << 4 | value % 10); }

// Layout 0x20 keeps the block in the last 32 bytes, behind its records; the others keep it at 0
// and start their records at 64.
uint32_t ZemlogDevice::counter_address() const { return layout == 0x20 ? 0x7FE0 : 0; }
uint32_t ZemlogDevice::first_record() const { return layout == 0x20 ? 0 : 64; }
uint32_t ZemlogDevice::record_size() const {
  switch (layout) {
    case 0x22: return 128;
    case 0x41: return 32;
    default: return 16;
  }
}
uint32_t ZemlogDevice::p1() const { return be24(eeprom.data() + counter_address()); }
uint32_t ZemlogDevice::p2() const { return be24(eeprom.data() + counter_address() + 3); }

void ZemlogDevice::reset(uint8_t layout_code) {
  // Set first, because counter_address and first_record depend on it.
  layout = layout_code;
  uint8_t* block = eeprom.data() + counter_address();
  put_be24(block, first_record());
  put_be24(block + 3, first_record());
  if (counter_address() == 0) block[6] = 0;
}

void ZemlogDevice::log(const Bytes& values, const std::array<uint8_t, 6>& stamp) {
  const uint32_t size = record_size();
  if (size < kStamp + 6) return;  // no room for the time stamp
  const uint32_t end = layout == 0x20 ? 0x7FE0 : static_cast<uint32_t>(eeprom.size());
  uint32_t at = p2();
  // In layout 0x22, 255 records end at 32704; another 128 bytes would pass 32768, so the next
  // record goes to 64. The lower bound keeps a P2 below the first record from overwriting the
  // counter block.
  if (at < first_record() || at + size > end) {
    at = first_record();
    if (counter_address() == 0) eeprom[6] = 1;  // the oldest records are overwritten
  }
  Bytes record(size, 0);
  // v advances only outside the time stamp: in a 16-byte record ten values fill bytes 0 to 7, 14
  // and 15, and further values are dropped.
  for (size_t i = 0, v = 0; i < size && v < values.size(); ++i) {
    if (i >= kStamp && i < kStamp + 6) continue;
    record[i] = values[v++];
  }
  for (size_t i = 0; i < stamp.size(); ++i) record[kStamp + i] = stamp[i];
  std::copy(record.begin(), record.end(), eeprom.begin() + at);
  uint8_t* block = eeprom.data() + counter_address();
  put_be24(block + 3, at + size);
  // The maximum keeps P1 at the highest end reached when P2 falls back to the front after a
  // rollover.
  put_be24(block, std::max(p1(), at + size));
}

void install_zemlog(Registry& registry) {
  registry.handler(FrameKind::classic, 0xE0, when_present(set_clock));
  registry.handler(FrameKind::classic, 0xE1, when_present(read_clock));
  registry.handler(FrameKind::classic, 0xE2, when_present(write_ee));
  registry.handler(FrameKind::classic, 0xE3, when_present(read_ee));
  registry.handler(FrameKind::classic, 0xE5, when_present(read_state));

  // Six records of a logger that took a reading every ten minutes: values 0x10 * i + 1.. .
  registry.demo("zemlog", [](Reader& r) {
    ZemlogDevice& z = r.state<ZemlogDevice>();
    z.present = true;
    z.reset(0x21);
    for (uint32_t i = 0; i < 6; ++i) {
      Bytes values;
      for (uint8_t k = 0; k < 10; ++k) values.push_back(static_cast<uint8_t>(0x10 * i + k));
      z.log(values, {zemlog_bcd(26), zemlog_bcd(12), zemlog_bcd(24), zemlog_bcd(12), zemlog_bcd(10 * i), 0});
    }
    z.clock = {zemlog_bcd(26), zemlog_bcd(12), zemlog_bcd(24), zemlog_bcd(13), zemlog_bcd(5), 0};
    z.eeprom[14] = 0x05;
    z.eeprom[15] = 0x3C;
    // Its logging parameters in the reader EEPROM: device value 0x030201 at 208..210;
    // 600, 86400, 10, 3, 100000 and 1 at 224..239 (little-endian).
    auto& e = r.state<ReaderControlState>().eeprom;
    const uint8_t device_value[3] = {0x01, 0x02, 0x03};
    const uint8_t parameters[16] = {0x58, 0x02, 0x00, 0x80, 0x51, 0x01, 0x00, 0x0A,
                                    0x00, 0x03, 0x00, 0xA0, 0x86, 0x01, 0x00, 0x01};
    std::copy(device_value, device_value + 3, e.begin() + 208);
    std::copy(parameters, parameters + 16, e.begin() + 224);
  });
}

}  // namespace zem::sim
