// SPDX-License-Identifier: Apache-2.0
// UHF sensor temperature: the older reader's own command or the sensor command in a
// transparent dialogue.
#include "families/uhf/uhf_temperature.hpp"

#include <cstring>

#include "core/exchange.hpp"
#include "core/frames.hpp"
#include "core/results.hpp"
#include "core/settings.hpp"
#include "families/uhf/epc_custom.hpp"
#include "families/uhf/epc_request.hpp"
#include "families/uhf/lr_settings.hpp"

namespace zem::uhf {

namespace {

// The reader asks the sensor itself and takes longer than for a memory access.
constexpr FrameCommand kTemperatureExchange{
    .command = kCmdEpc, .protocol = kProtocolIntprotV4, .header_wait_ms = 450,
    .rest_wait_ms = 450};
constexpr uint8_t kTemperatureAccess[2] = {1, 0x01};

// The sensor command: 18 bits 1110 0000 0000 0001 01, the last byte's top 2 bits.
constexpr uint8_t kSensorCommand[3] = {0xE0, 0x01, 0x40};
constexpr uint8_t kSensorCommandBits = 2;
constexpr uint32_t kSensorReplyLength = 97;
constexpr uint8_t kTransparentMode2 = 1;  // custom_ext's mode flag
constexpr uint8_t kMostNewerReply = 10;
constexpr uint8_t kMostOlderReply = 8;

bool has_parameter(uint8_t mode) { return mode == 2 || mode == 4; }

uint8_t next_mode(uint8_t mode) { return static_cast<uint8_t>(mode % 4 + 1); }

// The raw value of a reply string [n d0 d1 ...]: 63 without two data bytes.
uint32_t decode_reply(const uint8_t* string, uint8_t mode, double* temperature) {
  if (string[0] < 2) return kFailure;
  const auto raw = static_cast<uint16_t>(string[1] << 8 | string[2]);
  if (temperature != nullptr) *temperature = decode_temperature(mode, raw);
  return kOk;
}

bool newer_reader(Driver& d, int32_t handle) {
  uint8_t field[4] = {};
  return get_hardware_information(d, handle, nullptr, nullptr, field, nullptr, nullptr, nullptr,
                                  nullptr) == kOk &&
         passes_sensor_command(field + 1);
}

uint32_t older_reader(Driver& d, int32_t handle, uint8_t mode, uint8_t parameter,
                      const Target& target, double* temperature, uint8_t* reply) {
  if (mode < 1 || mode > 4) return kNotSupported;
  RequestBytes data;
  data.add(mode);
  const bool has_target = target.id != nullptr && target.length > 0;
  // The reader reads the byte after the mode as the parameter whenever more follow.
  if (has_parameter(mode)) {
    data.add(parameter);
  } else if (has_target) {
    data.add(0x00);
  }
  add_target(data, target);
  ExchangeFrame frame;
  const uint32_t result =
      epc_exchange(d, handle, kTemperatureExchange, kSubTemperature, kTemperatureAccess, data, frame);
  if (result != kOk) {
    // A read the reader refused (a checked reply with a status) moves the automatic
    // mode on, whichever mode was asked for; a lost or damaged reply does not.
    if (frame.check_reply()) {
      UhfTemperatureState& state = d.state<UhfTemperatureState>();
      state.mode = next_mode(state.mode);
    }
    return result;
  }
  const uint32_t n = frame.data_received();
  if (n == 0 || n > kMostOlderReply) return kFailure;
  uint8_t string[kTemperatureReplySize] = {static_cast<uint8_t>(n)};
  std::memcpy(string + 1, frame.data(), n);
  if (reply != nullptr) std::memcpy(reply, string, n + 1);
  return decode_reply(string, mode, temperature);
}

uint32_t newer_reader_read(Driver& d, int32_t handle, const Target& target, double* temperature) {
  uint8_t reply[kDialogueReplySize] = {};
  const uint32_t result = custom_ext(d, handle, target, sizeof kSensorCommand, kSensorCommand,
                                     kSensorCommandBits, kSensorReplyLength, kTransparentMode2, reply);
  if (result != kOk) return result;
  if (reply[0] == 0 || reply[0] > kMostNewerReply) return kFailure;
  // The sensor answers in format 1 whatever the caller asked for.
  return decode_reply(reply, 1, temperature);
}

}  // namespace

double decode_temperature(uint8_t mode, uint16_t raw) {
  const bool negative = (raw & 0x8000) != 0;
  switch (mode) {
    case 1: {
      if (raw == 0x0100 || negative) return kNoTemperature;
      const int32_t v = raw & 0x1FF;
      return ((v & 0x100) ? v - 512 : v) * 0.25;
    }
    case 2:
      return (raw & 0x3FF) * 0.18 - 89.3;
    case 3: {
      if (raw & 0x0001) return kNoTemperature;
      const int32_t v = negative ? ((raw >> 4) & 0x7FF) - 2048 : raw >> 4;
      return v * 0.0625;
    }
    case 4: {
      if (!(raw & 0x0001)) return kNoTemperature;
      const int32_t v = negative ? ((raw >> 3) & 0xFFF) - 4096 : raw >> 3;
      return v * 0.0625;
    }
    default:
      return kNoTemperature;
  }
}

bool passes_sensor_command(const uint8_t* field) {
  const uint8_t h0 = field[0], h1 = field[1], h2 = field[2];
  return (h0 == 0x98 && h1 == 2 && h2 >= 6) || (h0 == 0x98 && h1 == 3 && h2 == 0) ||
         (h0 == 0xF1 && h1 == 0 && h2 >= 6 && h2 <= 11);
}

uint32_t get_temperature_intprotv4(Driver& d, int32_t handle, uint8_t mode, uint8_t parameter,
                                   const Target& target, double* temperature, uint8_t* reply) {
  if (handle == kNoHandle) return kFailure;
  if (mode == 0) {
    mode = d.state<UhfTemperatureState>().mode;
    parameter = 0;
  }
  if (newer_reader(d, handle)) return newer_reader_read(d, handle, target, temperature);
  return older_reader(d, handle, mode, parameter, target, temperature, reply);
}

}  // namespace zem::uhf
