// SPDX-License-Identifier: Apache-2.0
#include "families/uhf/lr_settings.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "core/exchange.hpp"
#include "core/link.hpp"
#include "core/request_bytes.hpp"
#include "core/results.hpp"
#include "core/settings.hpp"
#include "families/uhf/synth.hpp"

namespace zem::uhf {
namespace {

// The three length-prefixed strings of a settings request: [2 sub FF], the access
// byte(s) and the value bytes (at most kValueMax). A value that would not fit marks the
// request unusable.
struct Request {
  // Room for the longest value built here: a 24-bit address plus 32 update bytes takes 35, and a
  // display request at most 31.
  static constexpr size_t kValueMax = 40;

  Request(uint8_t sub, uint8_t access, uint8_t command_byte = kCmdSettings)
      : command(command_byte), a{2, sub, 0xFF}, b{1, access} {}

  Request& also_access(uint8_t byte) {
    b[b[0] + 1] = byte;
    b[0] = 2;
    return *this;
  }
  Request& value(std::initializer_list<uint8_t> bytes) { return value(bytes.begin(), bytes.size()); }
  Request& value(const uint8_t* bytes, size_t n) {
    c.add(bytes, n);
    return *this;
  }
  Request& value24(uint32_t v) {
    c.add24(v);
    return *this;
  }

  uint8_t command;
  uint8_t a[3];
  uint8_t b[3];
  RequestBytes c{RequestBytes::Limit{kValueMax}};
};

uint8_t low(uint32_t v) { return static_cast<uint8_t>(v & 0xFF); }

// The protocol type goes to 4 for one exchange on a sequenced port under protocol
// types 2 and 3, so that the link appends no sequence byte; it is set back (to the
// stored value, automatic included) however the exchange ends.
class ProtocolSwitch {
 public:
  // The stored type is remembered, not the effective one, because writing back the resolved value
  // would replace an automatic setting with a fixed one.
  explicit ProtocolSwitch(Driver& d) : d_(d), stored_(d.settings.protocol_type) {
    const int32_t current = effective_protocol_type(d);
    if ((current == kProtocolSum || current == kProtocolClassic) &&
        d.link.port_type == kPortSequenced) {
      // Only a switch that succeeded is undone by the destructor.
      switched_ = set_protocol_type(d, kProtocolIntprotV4) == kOk;
    }
  }
  ~ProtocolSwitch() {
    if (switched_) set_protocol_type(d_, stored_);
  }
  // A copy would restore the protocol type a second time, possibly in the middle of another
  // exchange.
  ProtocolSwitch(const ProtocolSwitch&) = delete;
  ProtocolSwitch& operator=(const ProtocolSwitch&) = delete;

 private:
  Driver& d_;
  int32_t stored_;
  bool switched_ = false;
};

uint32_t exchange(Driver& d, int32_t handle, const Request& r, ExchangeFrame& frame) {
  if (handle == kNoHandle) return kFailure;
  if (r.c.too_long()) return kNotSupported;
  ProtocolSwitch protocol(d);
  const FrameCommand command{.command = r.command, .protocol = kProtocolIntprotV4};
  return frame_exchange(d, handle, command, r.a, r.b, r.c.prefixed(), frame);
}

// A write or trigger: the reply carries nothing the caller needs.
uint32_t write_setting(Driver& d, int32_t handle, const Request& r) {
  ExchangeFrame frame;
  return exchange(d, handle, r, frame);
}

// A read: success needs at least `need` data bytes really received (never fewer than
// one), else 63.
uint32_t read_setting(Driver& d, int32_t handle, const Request& r, ExchangeFrame& frame,
                      uint32_t need = 1) {
  const uint32_t result = exchange(d, handle, r, frame);
  if (result != kOk) return result;
  // The minimum of one byte lets callers read data()[0] without a check of their own; those that
  // decode more pass need or test the count themselves.
  return frame.data_received() >= std::max<uint32_t>(need, 1) ? kOk : kFailure;
}

// The reply data as a length-prefixed string of at most 255 bytes (kStringSize).
void copy_string(const ExchangeFrame& frame, uint8_t* out) {
  if (out == nullptr) return;
  // The length has to fit one byte, so longer reply data is cut at 255.
  const uint32_t n = std::min<uint32_t>(frame.data_received(), kStringSize - 1);
  out[0] = static_cast<uint8_t>(n);
  std::memcpy(out + 1, frame.data(), n);
}

void put(uint8_t* out, uint8_t v) {
  if (out != nullptr) *out = v;
}

// [n d[from] .. d[from+n-1]]
void put_string(uint8_t* out, const uint8_t* data, size_t from, size_t n) {
  // The source is not bounds-checked here: the caller must already know that from + n bytes were
  // received.
  if (out == nullptr) return;
  out[0] = static_cast<uint8_t>(n);
  std::memcpy(out + 1, data + from, n);
}

uint32_t set_pair(Driver& d, int32_t handle, uint8_t sub, uint32_t value1, uint8_t value2) {
  return write_setting(d, handle, Request(sub, kAccessWrite).value({low(value1), value2}));
}

// High byte first: 01 2C gives 1 * 256 + 44 = 300.
uint32_t be16(const uint8_t* p) { return p[0] * 256u + p[1]; }

}  // namespace

const CommandTable& command_table() { return kLongRangeCommandTable; }

uint32_t get_byte_setting(Driver& d, int32_t handle, uint8_t sub, uint8_t* out) {
  ExchangeFrame frame;
  const uint32_t result = read_setting(d, handle, Request(sub, kAccessRead), frame);
  if (result == kOk) put(out, frame.data()[0]);
  return result;
}

uint32_t set_byte_setting(Driver& d, int32_t handle, uint8_t sub, uint32_t value) {
  return write_setting(d, handle, Request(sub, kAccessWrite).value({low(value)}));
}

uint32_t set_power(Driver& d, int32_t handle, uint32_t value1, uint8_t value2) {
  return set_pair(d, handle, kSubPower, value1, value2);
}

uint32_t set_rf_state(Driver& d, int32_t handle, uint32_t access, uint32_t state) {
  return write_setting(d, handle, Request(kSubRfState, low(access)).value({low(state)}));
}

uint32_t set_rf_frequency(Driver& d, int32_t handle, uint32_t khz) {
  const std::optional<SynthSetting> synth = synth_search(khz);
  if (!synth) return kNotSupported;
  Request r(kSubFrequency, kAccessWrite, kCmdFrequency);
  r.value({0x03, static_cast<uint8_t>(synth->a >> 8), static_cast<uint8_t>(synth->a),
           static_cast<uint8_t>(synth->b >> 8), static_cast<uint8_t>(synth->b),
           static_cast<uint8_t>(synth->step_index + 4), synth->channel});
  return write_setting(d, handle, r);
}

uint32_t get_selected_antenna(Driver& d, int32_t handle, uint8_t* antenna, uint16_t* value) {
  ExchangeFrame frame;
  // Three bytes are required because the 16-bit value is taken from data 1 and 2.
  const uint32_t result = read_setting(d, handle, Request(kSubAntenna, kAccessRead), frame, 3);
  if (result != kOk) return result;
  put(antenna, frame.data()[0]);
  if (value != nullptr) *value = static_cast<uint16_t>(be16(frame.data() + 1));
  return kOk;
}

uint32_t set_selected_antenna(Driver& d, int32_t handle, uint32_t antenna) {
  Request r(kSubAntenna, kAccessWrite);
  r.value({low(antenna)});
  // Antenna 0x81 sends the value 81 01, antenna 0x01 just 01. Bits above the low byte have no
  // influence.
  if ((antenna & 0x80) != 0) r.value({0x01});
  return write_setting(d, handle, r);
}

uint32_t soft_reset(Driver& d, int32_t handle) {
  return write_setting(d, handle, Request(kSubSoftReset, kAccessWrite));
}

uint32_t stop_script(Driver& d, int32_t handle) {
  return write_setting(d, handle, Request(kSubScript, kAccessWrite));
}

uint32_t get_hardware_information(Driver& d, int32_t handle, uint8_t* out1, uint8_t* out2,
                                  uint8_t* out3, uint8_t* out4, uint8_t* out5, uint8_t* out6,
                                  uint8_t* reply) {
  ExchangeFrame frame;
  const uint32_t result =
      read_setting(d, handle, Request(kSubHardwareInfo, kAccessRead).value({0x00}), frame);
  if (result != kOk) return result;
  // Copied before the length check, so the caller can still inspect a reply that is then rejected
  // with 63.
  copy_string(frame, reply);
  const uint8_t* data = frame.data();
  const uint32_t n = frame.data_received();
  // The fixed fields end with d9, the length of the string that follows it.
  if (n < 10 || n < 10u + data[9]) return kFailure;
  // The decoded outputs are written only from here on, so a rejected reply leaves them untouched.
  put_string(out1, data, 0, 2);
  put_string(out2, data, 2, 2);
  put_string(out3, data, 4, 3);
  put(out4, data[7]);
  put(out5, data[8]);
  put_string(out6, data, 10, data[9]);
  return kOk;
}

uint32_t read_data_memory(Driver& d, int32_t handle, uint32_t address, uint8_t count,
                          uint8_t* out) {
  ExchangeFrame frame;
  Request r(kSubDataMemory, kAccessRead);
  // Address 0x012345 with count 16 gives the value bytes 01 23 45 10.
  r.value24(address).value({count});
  const uint32_t result = read_setting(d, handle, r, frame);
  // The reply length is not compared with count; out[0] tells how many bytes really came.
  if (result == kOk) copy_string(frame, out);
  return result;
}

uint32_t erase_data_memory(Driver& d, int32_t handle, uint32_t address, uint8_t count) {
  Request r(kSubDataMemory, kAccessWrite);
  r.value24(address).value({count});
  return write_setting(d, handle, r);
}

uint32_t update_data_memory(Driver& d, int32_t handle, uint32_t address, uint8_t count,
                            const uint8_t* data) {
  // Checked before the request is built, since value() would read from data at once.
  if (count > kMaxUpdateCount || (count > 0 && data == nullptr)) return kNotSupported;
  Request r(kSubDataMemory, kAccessWrite);
  r.value24(address).value(data, count);
  return write_setting(d, handle, r);
}

uint32_t set_output(Driver& d, int32_t handle, uint32_t value1, uint8_t value2) {
  return set_pair(d, handle, kSubOutput, value1, value2);
}
uint32_t set_buzzer(Driver& d, int32_t handle, uint32_t value1, uint8_t value2) {
  return set_pair(d, handle, kSubBuzzer, value1, value2);
}
uint32_t set_led(Driver& d, int32_t handle, uint32_t value1, uint8_t value2) {
  return set_pair(d, handle, kSubLed, value1, value2);
}

uint32_t set_display(Driver& d, int32_t handle, uint32_t mode, uint8_t parameter, uint8_t length,
                     const uint8_t* text) {
  Request r(kSubDisplay, kAccessWrite);
  r.value({low(mode), parameter});
  // Only the low byte selects the case, the same byte that is sent, so mode 0x104 is handled as 4.
  switch (low(mode)) {
    case 4:
      if (length > kMaxDisplayTextCounted || (length > 0 && text == nullptr)) return kNotSupported;
      r.value({length}).value(text, length);
      break;
    case 1:
    case 3:
    case 5:
    case 6:
      if (length > kMaxDisplayText || (length > 0 && text == nullptr)) return kNotSupported;
      r.value(text, length);
      break;
    default:
      // Text and length are ignored in these modes, so a null text with a length is accepted here.
      r.value({0x00});
      break;
  }
  return write_setting(d, handle, r);
}

uint32_t get_date_time(Driver& d, int32_t handle, DateTime* out, int32_t* offset_minutes) {
  ExchangeFrame frame;
  // The read carries one value byte; the reader does not look at it.
  const uint32_t result =
      read_setting(d, handle, Request(kSubDateTime, kAccessRead).value({0x00}), frame, 7);
  if (result != kOk) return result;
  const uint8_t* data = frame.data();
  if (out != nullptr) std::memcpy(out->bytes, data, sizeof out->bytes);
  int32_t offset = 0;
  // The offset needs data 7 to 9; a reply of 7 to 9 bytes still succeeds, with offset 0. FF 05 1E
  // decodes to -(5 * 60 + 30) = -330.
  if (frame.data_received() >= 10) {
    offset = data[8] * 60 + data[9];
    if (data[7] == 0xFF) offset = -offset;
  }
  if (offset_minutes != nullptr) *offset_minutes = offset;
  return kOk;
}

uint32_t set_date_time(Driver& d, int32_t handle, const DateTime& value, int32_t offset_minutes) {
  Request r(kSubDateTime, kAccessWrite);
  r.value(value.bytes, sizeof value.bytes);
  if (offset_minutes != 0) {
    // Widened to 64 bits before negating, because the smallest int32_t has no positive counterpart
    // in 32 bits.
    const int64_t magnitude = offset_minutes < 0 ? -int64_t{offset_minutes} : offset_minutes;
    const int64_t hours = magnitude / 60;
    // The reader has one byte for the hours.
    if (hours > 0xFF) return kNotSupported;
    // The sign travels in its own byte and the rest is the magnitude: -330 sends FF 05 1E, 90
    // sends 00 01 1E.
    r.value({static_cast<uint8_t>(offset_minutes < 0 ? 0xFF : 0x00), static_cast<uint8_t>(hours),
             static_cast<uint8_t>(magnitude - 60 * hours)});
  }
  return write_setting(d, handle, r);
}

uint32_t get_battery_state(Driver& d, int32_t handle, uint8_t* state, uint32_t* value1,
                           uint32_t* value2, uint8_t* reply) {
  ExchangeFrame frame;
  const uint32_t result =
      read_setting(d, handle, Request(kSubBattery, kAccessRead).value({0x10}), frame);
  if (result != kOk) return result;
  copy_string(frame, reply);
  // Tested after the copy, so reply is filled even when fewer than 5 bytes make the decoding fail.
  if (frame.data_received() < 5) return kFailure;
  const uint8_t* data = frame.data();
  put(state, data[0]);
  if (value1 != nullptr) *value1 = be16(data + 1);
  if (value2 != nullptr) *value2 = be16(data + 3);
  return kOk;
}

uint32_t get_trigger(Driver& d, int32_t handle, uint8_t selector, uint8_t* active) {
  ExchangeFrame frame;
  const uint32_t result =
      read_setting(d, handle, Request(kSubTrigger, kAccessRead).also_access(selector), frame);
  // The level is inverted: a reader byte of 0 reports 1, any other value reports 0.
  if (result == kOk) put(active, frame.data()[0] == 0 ? 1 : 0);
  return result;
}

uint32_t set_auto_off(Driver& d, int32_t handle, uint32_t flag, uint32_t value) {
  const uint8_t access = flag == 0 ? 0x10 : kAccessWrite;
  return write_setting(d, handle, Request(kSubAutoOff, access).value({low(value)}));
}

uint32_t read_reader_id_intprotv4(Driver& d, int32_t handle, uint32_t* reader_id, uint8_t* reply) {
  ExchangeFrame frame;
  const uint32_t result = read_setting(d, handle, Request(kSubReaderId, kAccessRead), frame);
  if (result != kOk) return result;
  copy_string(frame, reply);
  const uint8_t* data = frame.data();
  const uint32_t n = frame.data_received();
  // Bits 7..6 of data 7 = 10 mark a 24-bit identifier.
  const bool wide = n >= 8 && (data[7] & 0xC0) == 0x80;
  if (n < 2) return kFailure;
  // Low byte first, unlike be16: 34 12 gives 0x1234 = 4660, and a third byte 01 in the wide form
  // raises it to 70196.
  uint32_t id = data[0] + data[1] * 256u;
  if (wide) id += data[2] * 65536u;
  if (reader_id != nullptr) *reader_id = id;
  return kOk;
}

}  // namespace zem::uhf
