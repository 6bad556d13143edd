// SPDX-License-Identifier: Apache-2.0
// zemctl commands of the reader itself (LED, EEPROM bytes, operation
// mode, sleep, frames it sends on its own) and of the 125 kHz identifier
// transponders and Titan blocks.
#include <chrono>
#include <string>
#include <vector>

#include "tools/commands.hpp"
#include "zemdrv.h"

namespace {

using zemctl::Context;
using zemctl::UsageError;

// The bounds are those of uint8_t, so an argument within them survives the cast unchanged.
uint8_t byte_arg(const Context& c, size_t i) { return static_cast<uint8_t>(c.number(i, 0, 255)); }

uint32_t led(Context& c) {
  // The match is exact, so "ON" is refused like any other word, before a command goes to the
  // reader.
  const std::string& state = c.text(0);
  if (state == "on") return c_led_on_zemr(c.handle);
  if (state == "off") return c_led_off_zemr(c.handle);
  throw UsageError("LED state must be on or off");
}

uint32_t eeprom_read(Context& c) {
  const uint8_t address = byte_arg(c, 0);
  uint8_t value = 0;
  const uint32_t r = c_read_reader_e2prom_zemr(c.handle, address, &value);
  // Printed only on success: after a failure value may still be the 0 it started with, which would
  // look like a real EEPROM byte.
  if (r == 0) {
    c.out.number("address", address);
    c.out.number("value", value);
  }
  return r;
}

uint32_t eeprom_write(Context& c) {
  const uint8_t address = byte_arg(c, 0);
  // Both arguments are parsed before the write, so a missing or bad VALUE cannot leave a half-done
  // command.
  const uint8_t value = byte_arg(c, 1);
  return c.wrote(c_write_reader_e2prom_zemr(c.handle, address, value),
                 "EEPROM address " + std::to_string(address), {value});
}

uint32_t mode_get(Context& c) {
  uint8_t mode = 0;
  const uint32_t r = c_reader_get_operation_mode(c.handle, 0, &mode);
  if (r == 0) c.out.number("operation_mode", mode);
  return r;
}

uint32_t mode_set(Context& c) {
  const uint8_t mode = byte_arg(c, 0);
  const std::string apply = c.optional(1, "");
  // Only the exact word is accepted, so a typing error does not silently store the mode without
  // applying it. An empty second argument counts as absent and sends 0 as the last parameter.
  if (!apply.empty() && apply != "apply") throw UsageError("the second argument can only be apply");
  return c_reader_set_operation_mode(c.handle, 0, mode, apply.empty() ? 0 : 1);
}

uint32_t reader_sleep(Context& c) { return c_sleep_on(c.handle); }

// Collects frames that the reader sends on its own until one comes or SECONDS pass.
uint32_t wait_frame(Context& c) {
  const auto seconds = c.number(0, 0, 3600);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  uint8_t data[256] = {};
  uint32_t r = 0;
  // The body runs before the clock is checked, so SECONDS = 0 still asks the reader once. Code 63
  // means keep waiting; any other code, success or error, ends the loop at once. When time runs
  // out, r is still 63 and becomes the result of the command.
  do {
    r = c_get_in_data(c.handle, data);
    if (r != 63) break;
  } while (std::chrono::steady_clock::now() < deadline);
  // data[0] is the length and can be at most 255, which together with the length byte itself just
  // fits the 256-byte buffer.
  if (r == 0) c.out.hex("data", data + 1, data[0]);
  return r;
}

using IdentifierRead = uint32_t (*)(int32_t, uint8_t*);

uint32_t lf_read(Context& c) {
  const std::string& kind = c.text(0);
  IdentifierRead read = nullptr;
  if (kind == "unique") read = unique_c_read_identifier;
  if (kind == "fdxb") read = fdxb_c_read_identifier;
  if (kind == "psk-1") read = psk_1_c_read_identifier;
  if (kind == "psk-2") read = psk_2_c_read_identifier;
  if (read == nullptr) throw UsageError("KIND must be unique, fdxb, psk-1 or psk-2");
  uint8_t identifier[9] = {};
  const uint32_t r = read(c.handle, identifier);
  if (r == 0) c.out.hex("id", identifier + 1, 8);
  return r;
}

uint32_t titan_read(Context& c) {
  const auto block = static_cast<uint32_t>(c.number(0, 0, 255));
  uint8_t out[5] = {};
  const uint32_t r = titan_c_read_block(c.handle, block, out);
  if (r == 0) c.out.hex("block", out + 1, 4);
  return r;
}

uint32_t titan_write(Context& c) {
  const auto block = static_cast<uint32_t>(c.number(0, 0, 255));
  const std::vector<uint8_t> data = c.hex(1);
  // The driver call gets a bare pointer without a length, so the size must be settled here; fewer
  // than 4 bytes would let it read past the vector.
  if (data.size() != 4) throw UsageError("a Titan block has 4 bytes");
  return c.wrote(titan_c_write_block(c.handle, block, data.data()), "block " + std::to_string(block), data);
}

}  // namespace

ZEMCTL_COMMAND({.name = "reader-led", .usage = "on|off", .help = "switch the reader's LED",
                .run = led, .example = "zemctl reader-led on"});
ZEMCTL_COMMAND({.name = "reader-eeprom-read", .usage = "ADDRESS",
                .help = "read one byte of the reader's configuration EEPROM", .run = eeprom_read,
                .example = "zemctl reader-eeprom-read 30"});
ZEMCTL_COMMAND({.name = "reader-eeprom-write", .usage = "ADDRESS VALUE",
                .help = "write one byte of the reader's configuration EEPROM", .run = eeprom_write,
                .example = "zemctl reader-eeprom-write 30 0"});
ZEMCTL_COMMAND({.name = "reader-mode-get", .help = "the reader's operation mode (EEPROM byte 30)",
                .run = mode_get});
ZEMCTL_COMMAND({.name = "reader-mode-set", .usage = "MODE [apply]",
                .help = "store the operation mode; with apply the reader takes it over at once",
                .run = mode_set, .example = "zemctl reader-mode-set 0 apply"});
ZEMCTL_COMMAND({.name = "reader-sleep", .help = "put the reader to sleep", .run = reader_sleep});
ZEMCTL_COMMAND({.name = "reader-wait-frame", .usage = "SECONDS",
                .help = "wait for a frame that the reader sends on its own", .run = wait_frame,
                .example = "zemctl reader-wait-frame 5"});
ZEMCTL_COMMAND({.name = "lf-read", .usage = "unique|fdxb|psk-1|psk-2",
                .help = "read a 125 kHz identifier of that kind", .run = lf_read, .demo = true,
                .demo_args = {"unique"}, .band = 125});
ZEMCTL_COMMAND({.name = "titan-read", .usage = "BLOCK", .help = "read a 4-byte Titan block",
                .run = titan_read, .demo = true, .demo_args = {"32"}, .band = 125});
ZEMCTL_COMMAND({.name = "titan-write", .usage = "BLOCK DATA",
                .help = "write a 4-byte Titan block (DATA as 4 hex bytes)", .run = titan_write,
                .example = "zemctl titan-write 32 A1B2C3D4", .band = 125});
