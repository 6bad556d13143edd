// SPDX-License-Identifier: Apache-2.0
// zemctl commands of the EPC dialogues through the long-range reader (a custom
// command, a transparent command), the signal strength of the last transponder reply,
// and the temperature of a UHF sensor transponder.
#include <string>
#include <vector>

#include "tools/commands.hpp"
#include "zemdrv.h"

namespace {

using zemctl::Context;

// The demo sensor transponder of the virtual reader.
const char* const kDemoSensor = "E2 00 34 12 01 23 45 67 89 AB 00 01";

struct TargetArg {
  std::vector<uint8_t> bytes;
  const uint8_t* data() const { return bytes.empty() ? nullptr : bytes.data(); }
  uint8_t length() const { return static_cast<uint8_t>(bytes.size() > 255 ? 255 : bytes.size()); }
};
// The optional target EPC at argument i (none when absent).
TargetArg target_at(const Context& c, size_t i) {
  return {i < c.args.size() ? c.hex(i) : std::vector<uint8_t>{}};
}

// epc-custom COMMAND [EPC]: open, send, close; prints the transponder's answer.
uint32_t custom(Context& c) {
  const std::vector<uint8_t> command = c.hex(0);
  if (command.size() > 30) throw zemctl::UsageError("a custom command has at most 30 bytes");
  std::vector<uint8_t> string = {static_cast<uint8_t>(command.size())};
  string.insert(string.end(), command.begin(), command.end());
  const TargetArg target = target_at(c, 1);
  uint8_t reply[256] = {};
  const uint32_t r = epc_c_custom(c.handle, 0, 128, target.data(), target.length(), string.data(), reply);
  if (r == 0) c.out.hex("answer", reply + 1, reply[0]);
  return r;
}

// epc-transparent COMMAND BITS [REPLY_LENGTH [EPC]]: the command with BITS valid bits
// in its last byte (0 = all 8) and the handle joined after them, in transparent mode 2.
uint32_t transparent(Context& c) {
  const std::vector<uint8_t> command = c.hex(0);
  if (command.size() > 237) throw zemctl::UsageError("a transparent command has at most 237 bytes");
  const auto bits = static_cast<uint8_t>(c.number(1, 0, 7));
  const auto reply_length = static_cast<uint32_t>(c.args.size() > 2 ? c.number(2, 0, 0xFFFF) : 0);
  const TargetArg target = target_at(c, 3);
  uint8_t reply[256] = {};
  const uint32_t r = epc_c_custom_ext(c.handle, 0, 128, target.data(), target.length(),
                                      static_cast<uint8_t>(command.size()), command.data(), bits,
                                      reply_length, 1, reply);
  if (r == 0) c.out.hex("answer", reply + 1, reply[0]);
  return r;
}

uint32_t rssi(Context& c) {
  uint8_t value = 0;
  const uint32_t r = c_get_last_RSSI(c.handle, &value);
  if (r == 0) c.out.number("rssi", value);
  return r;
}

// uhf-temperature [MODE [PARAMETER [EPC]]]: MODE 0 (automatic) or 1 to 4.
uint32_t temperature(Context& c) {
  const auto mode = static_cast<uint8_t>(c.args.empty() ? 0 : c.number(0, 0, 4));
  const auto parameter = static_cast<uint8_t>(c.args.size() > 1 ? c.number(1, 0, 255) : 0);
  const TargetArg target = target_at(c, 2);
  double t = 0;
  uint8_t reply[9] = {};
  const uint32_t r = c_get_temperature_intprotv4(c.handle, 0, 128, mode, parameter, target.data(),
                                                 target.length(), &t, reply);
  if (r == 0) {
    // 999 is the library's word for a reply it cannot turn into degrees.
    c.out.boolean("decodable", t != 999.0);
    if (t != 999.0) c.out.quantity("temperature", t, zemctl::kCelsius);
  }
  return r;
}

}  // namespace

ZEMCTL_COMMAND({.name = "epc-custom", .usage = "COMMAND [EPC]",
                .help = "send a custom command (hex) to a UHF transponder in a dialogue of its own",
                .run = custom, .demo = true, .demo_args = {"E0 01", kDemoSensor}, .demo_order = 141,
                .band = 868});
ZEMCTL_COMMAND({.name = "epc-transparent", .usage = "COMMAND BITS [REPLY_LENGTH [EPC]]",
                .help = "send a command of whole bytes and BITS bits (0 = 8) in the last, the handle "
                        "joined after it, in a transparent dialogue",
                .run = transparent, .demo = true, .demo_args = {"E0 01 40", "2", "97", kDemoSensor},
                .demo_order = 141, .band = 868});
ZEMCTL_COMMAND({.name = "epc-rssi", .usage = "",
                .help = "the signal strength of the last transponder reply", .run = rssi, .demo = true,
                .demo_order = 142, .band = 868});
ZEMCTL_COMMAND({.name = "uhf-temperature", .usage = "[MODE [PARAMETER [EPC]]]",
                .help = "temperature of a UHF sensor transponder (MODE 0 automatic, 1 to 4)",
                .run = temperature, .demo = true, .demo_args = {"1", "0", kDemoSensor},
                .demo_order = 141, .band = 868});
