// SPDX-License-Identifier: Apache-2.0
// The long-range reader's settings requests on the virtual reader.
#include "sim/lr_reader.hpp"

#include <algorithm>

#include "sim/install.hpp"
#include "sim/reader.hpp"

namespace zem::sim {
namespace {

constexpr uint8_t kRead = 0x01;
constexpr uint8_t kWrite = 0x00;

// A settings request split as the reader sees it: sub-command, FF, access, value.
struct Setting {
  uint8_t sub = 0;
  uint8_t access = 0;
  Bytes value;
};

std::optional<Setting> split(const Request& request) {
  const Bytes& d = request.data;
  if (d.size() < 3 || d[1] != 0xFF) return std::nullopt;
  return Setting{d[0], d[2], Bytes(d.begin() + 3, d.end())};
}

Reply bad_value() { return status_only(kLrStatusBadValue); }

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// A one-byte setting: read answers it, write takes exactly one byte.
Reply byte_setting(const Setting& s, uint8_t& stored) {
  if (s.access == kRead) return s.value.empty() ? ok({stored}) : bad_value();
  if (s.access != kWrite) return status_only(kLrStatusUnknown);
  if (s.value.size() != 1) return bad_value();
  stored = s.value[0];
  return ok();
}

// A write-only pair of bytes.
Reply pair_setting(const Setting& s, std::array<uint8_t, 2>& stored) {
  if (s.access != kWrite) return status_only(kLrStatusUnknown);
  if (s.value.size() != 2) return bad_value();
  stored = {s.value[0], s.value[1]};
  return ok();
}

// A trigger without value bytes.
Reply action(const Setting& s) {
  if (s.access != kWrite) return status_only(kLrStatusUnknown);
  return s.value.empty() ? ok() : bad_value();
}

Reply antenna(const Setting& s, LrSettings& st) {
  if (s.access == kRead) {
    return ok({st.antenna, static_cast<uint8_t>(st.antenna_value >> 8),
               static_cast<uint8_t>(st.antenna_value)});
  }
  if (s.access != kWrite || s.value.empty()) return bad_value();
  const bool second_set = (s.value[0] & 0x80) != 0;
  // Antennas of the second set come with a byte 01 after the number.
  if (s.value.size() != (second_set ? 2u : 1u) || (second_set && s.value[1] != 0x01)) {
    return bad_value();
  }
  st.antenna = s.value[0];
  st.antenna_extra = second_set;
  return ok();
}

// Data memory: 2C FF 01 address(3) count reads, 2C FF 00 address(3) count erases
// (sets FF), and 2C FF 00 address(3) data... writes the data (up to 32 bytes; a
// write of a single byte looks like an erase and is taken as one).
Reply data_memory(const Setting& s, LrSettings& st) {
  if (s.value.size() < 4) return bad_value();
  const size_t address = size_t{s.value[0]} << 16 | size_t{s.value[1]} << 8 | s.value[2];
  const bool update = s.access == kWrite && s.value.size() != 4;
  const size_t count = update ? s.value.size() - 3 : s.value[3];
  if (s.access != kRead && s.access != kWrite) return status_only(kLrStatusUnknown);
  if ((s.access == kRead && s.value.size() != 4) || count > (update ? 32u : 255u)) {
    return bad_value();
  }
  if (address + count > st.data_memory.size()) return status_only(kLrStatusRange);
  auto at = st.data_memory.begin() + static_cast<std::ptrdiff_t>(address);
  if (s.access == kRead) return ok(Bytes(at, at + static_cast<std::ptrdiff_t>(count)));
  if (update) {
    std::copy(s.value.begin() + 3, s.value.end(), at);
  } else {
    std::fill_n(at, count, 0xFF);
  }
  return ok();
}

Reply display(const Setting& s, LrSettings& st) {
  if (s.access != kWrite || s.value.size() < 2) return bad_value();
  const uint8_t mode = s.value[0];
  Bytes text;
  switch (mode) {
    case 4:
      if (s.value.size() < 3 || s.value.size() != 3u + s.value[2]) return bad_value();
      text.assign(s.value.begin() + 3, s.value.end());
      break;
    case 1:
    case 3:
    case 5:
    case 6:
      text.assign(s.value.begin() + 2, s.value.end());
      break;
    default:
      if (s.value.size() != 3 || s.value[2] != 0x00) return bad_value();
      break;
  }
  if (text.size() > 29) return bad_value();  // the display has one line of 29 characters
  st.display_mode = mode;
  st.display_parameter = s.value[1];
  st.display_text = std::move(text);
  return ok();
}

Reply date_time(const Setting& s, LrSettings& st) {
  if (s.access == kRead) {
    if (s.value.size() > 1) return bad_value();  // one byte the reader ignores, or none
    Bytes out(st.date_time.begin(), st.date_time.end());
    if (!st.date_time_without_offset) {
      const int32_t magnitude = st.offset_minutes < 0 ? -st.offset_minutes : st.offset_minutes;
      out.push_back(st.offset_minutes < 0 ? 0xFF : 0x00);
      out.push_back(static_cast<uint8_t>(magnitude / 60));
      out.push_back(static_cast<uint8_t>(magnitude % 60));
    }
    return ok(out);
  }
  if (s.access != kWrite) return status_only(kLrStatusUnknown);
  if (s.value.size() != 7 && s.value.size() != 10) return bad_value();
  int32_t offset = 0;
  if (s.value.size() == 10) {
    if ((s.value[7] != 0x00 && s.value[7] != 0xFF) || s.value[9] > 59) return bad_value();
    offset = s.value[8] * 60 + s.value[9];
    if (s.value[7] == 0xFF) offset = -offset;
  }
  std::copy_n(s.value.begin(), 7, st.date_time.begin());
  st.offset_minutes = offset;
  return ok();
}

Reply battery(const Setting& s, const LrSettings& st) {
  if (s.access != kRead || s.value.size() != 1 || s.value[0] != 0x10) return bad_value();
  return ok({st.battery_state, static_cast<uint8_t>(st.battery_value1 >> 8),
             static_cast<uint8_t>(st.battery_value1), static_cast<uint8_t>(st.battery_value2 >> 8),
             static_cast<uint8_t>(st.battery_value2)});
}

// The trigger read names its input in a second access byte: 3E FF 01 selector.
Reply trigger(const Setting& s, const LrSettings& st) {
  if (s.access != kRead || s.value.size() != 1) return bad_value();
  return ok({static_cast<uint8_t>(st.trigger_pressed[s.value[0]] ? 0x00 : 0x01)});
}

Reply auto_off(const Setting& s, LrSettings& st) {
  // 10 switches the automatic power-off by the value; 00 sets it.
  if ((s.access != 0x10 && s.access != kWrite) || s.value.size() != 1) return bad_value();
  st.auto_off_access = s.access;
  st.auto_off = s.value[0];
  return ok();
}

Answer settings_request(Reader& reader, const Request& request) {
  const std::optional<Setting> s = split(request);
  if (!s) return bad_value();
  LrSettings& st = reader.state<LrSettings>();
  switch (s->sub) {
    case 0x10:  // reader identification
      if (s->access != kRead || !s->value.empty()) return bad_value();
      return ok(reader.identity().reader_id);
    case 0x14:  // RF field: the access byte is the host's own
      if (s->value.size() != 1) return bad_value();
      st.rf_access = s->access;
      st.rf_state = s->value[0];
      return ok();
    case 0x16:
      return pair_setting(*s, st.power);
    case 0x1A:
      return byte_setting(*s, st.q);
    case 0x1C:
      return byte_setting(*s, st.auto_hop);
    case 0x1D:
      return byte_setting(*s, st.hopping_step);
    case 0x1E:
      return byte_setting(*s, st.filter_profile);
    case 0x22:
      return antenna(*s, st);
    case 0x26: {
      Reply r = action(*s);
      if (r.status == 0) ++st.soft_resets;
      return r;
    }
    case 0x28:
      if (s->access != kRead || s->value != Bytes{0x00}) return bad_value();
      return ok(st.hardware_info);
    case 0x2C:
      return data_memory(*s, st);
    case 0x2E:
      return pair_setting(*s, st.output);
    case 0x30:
      return pair_setting(*s, st.buzzer);
    case 0x32:
      return pair_setting(*s, st.led);
    case 0x34:
      return display(*s, st);
    case 0x36:
      return date_time(*s, st);
    case 0x38: {
      Reply r = action(*s);
      if (r.status == 0) st.script_running = false;
      return r;
    }
    case 0x3A:
      return byte_setting(*s, st.bluetooth);
    case 0x3C:
      return battery(*s, st);
    case 0x3E:
      return trigger(*s, st);
    case 0x40:
      return auto_off(*s, st);
    default:
      return status_only(kLrStatusUnknown);
  }
}

// Carrier frequency: F0 | 30 FF 00 | 03 A(2) B(2) step-code channel. The synthesiser
// makes step × (33 × A + 32 × B) kHz; the reader takes any A and B from 1 to 1024.
// The same command and sub-command with the access bytes 01 02 read the signal
// strength of the last transponder reply (sim/epc_custom.cpp): those are passed on.
Answer frequency_request(Reader& reader, const Request& request) {
  const std::optional<Setting> s = split(request);
  if (s && s->sub == 0x30 && s->access == 0x01 && !s->value.empty() && s->value[0] == 0x02) {
    return pass();
  }
  if (!s || s->sub != 0x30) return status_only(kLrStatusUnknown);
  if (s->access != kWrite) return status_only(kLrStatusUnknown);
  const Bytes& v = s->value;
  if (v.size() != 7 || v[0] != 0x03 || v[5] < 4 || v[5] > 7 || v[6] > 49) return bad_value();
  const uint16_t a = be16(&v[1]);
  const uint16_t b = be16(&v[3]);
  if (a < 1 || a > 1024 || b < 1 || b > 1024) return bad_value();
  static constexpr uint32_t kStepKhz[4] = {125, 100, 50, 25};
  LrSettings& st = reader.state<LrSettings>();
  st.synth_a = a;
  st.synth_b = b;
  st.synth_step_code = v[5];
  st.channel = v[6];
  st.frequency_khz = kStepKhz[v[5] - 4] * (33u * a + 32u * b);
  return ok();
}

}  // namespace

void install_lr_reader(Registry& registry) {
  registry.handler(FrameKind::intprotv4, 0x10, settings_request);
  registry.handler(FrameKind::intprotv4, 0xF0, frequency_request);
}

}  // namespace zem::sim
