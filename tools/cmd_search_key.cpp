// SPDX-License-Identifier: Apache-2.0
// zemctl commands of search mode, the reader's device information and the reader key.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tools/commands.hpp"
#include "zemdrv.h"

namespace {

using zemctl::Context;
using zemctl::UsageError;

constexpr uint32_t kNotReadable = 79;  // c_search_get_state: the port has no DSR to read

// Starts search mode, polls DSR every 20 ms until the reader signals a find or SECONDS
// pass, then ends the mode and reports what the reader found. Where DSR cannot be read
// (a pseudo-terminal, a PC-Card port) the reader is asked at once.
uint32_t search(Context& c) {
  const std::string mask_arg = c.optional(0, "system");
  const bool given = mask_arg != "system";
  const uint32_t mask = given ? static_cast<uint32_t>(c.number(0, 0, 0xFFFF)) : 0;
  const long long seconds = c.args.size() > 1 ? c.number(1, 0, 3600) : 2;
  uint32_t r = c_search_on(c.handle, given ? 1 : 0, mask, 0);
  if (r != 0) return r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  uint32_t state = c_search_get_state(c.handle);
  while (state == 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    state = c_search_get_state(c.handle);
  }
  c.out.text("dsr", state == 0 ? "on" : state == kNotReadable ? "not readable" : "off");
  uint32_t bits = 0;
  uint8_t identifier[254] = {};
  r = c_search_off(c.handle, 0, &bits, identifier);
  c.out.number("type_bits", bits);
  if (r != 0) return r;
  c.out.hex("id", identifier + 1, identifier[0]);
  uint32_t type = 0;
  uint32_t memory = 0;
  uint32_t family = 0;
  uint32_t reserved = 0;
  c_get_transponder_parameters(&type, &memory, &family, &reserved);
  c.out.number("transponder_type", type);
  c.out.number("memory_size", memory);
  return 0;
}

uint32_t device_info(Context& c) {
  uint32_t version = 0;
  uint8_t data[9] = {};
  const uint32_t r = c_get_device_information(c.handle, &version, data);
  if (r == 0) {
    c.out.number("version", version);
    c.out.hex("device_data", data + 1, data[0]);
  }
  return r;
}

// The key as hex text ("00 11 22" or "001122"), from a file or standard input ("-"),
// so that it never shows in the process list or the shell's history.
std::vector<uint8_t> read_key(const std::string& source) {
  FILE* f = source == "-" ? stdin : std::fopen(source.c_str(), "r");
  if (f == nullptr) throw UsageError("cannot open the key file " + source);
  std::string digits;
  for (int ch = std::fgetc(f); ch != EOF; ch = std::fgetc(f)) {
    if (std::isxdigit(ch)) {
      digits.push_back(static_cast<char>(ch));
    } else if (!std::isspace(ch) && ch != ':' && ch != ',') {
      digits.assign(digits.size(), '0');
      if (f != stdin) std::fclose(f);
      throw UsageError("the key must be hex bytes");
    }
  }
  if (f != stdin) std::fclose(f);
  if (digits.empty() || digits.size() % 2 != 0 || digits.size() / 2 > 249) {
    std::fill(digits.begin(), digits.end(), '0');
    throw UsageError("the key must be 1 to 249 hex bytes");
  }
  std::vector<uint8_t> key;
  for (size_t i = 0; i < digits.size(); i += 2) {
    key.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  std::fill(digits.begin(), digits.end(), '0');
  return key;
}

// Agrees a fresh scrambling word with the reader, then loads the key scrambled.
uint32_t load_key(Context& c) {
  const uint8_t number = static_cast<uint8_t>(c.number(0, 0, 255));
  std::vector<uint8_t> key = read_key(c.optional(1, "-"));
  std::vector<uint8_t> string(key.size() + 1);
  string[0] = static_cast<uint8_t>(key.size());
  std::copy(key.begin(), key.end(), string.begin() + 1);
  std::fill(key.begin(), key.end(), 0);
  uint32_t r = c_reader_set_random(c.handle, 0, 0);
  if (r == 0) r = c_reader_load_key(c.handle, number, string.data());
  std::fill(string.begin(), string.end(), 0);
  if (r == 0) c.out.number("key_number", number);
  return r;
}

}  // namespace

ZEMCTL_COMMAND({.name = "search", .usage = "[MASK|system] [SECONDS]",
                .help = "search mode: wait for the reader to find a transponder (DSR), then report it",
                .run = search});
ZEMCTL_COMMAND({.name = "device-info", .help = "the reader's version and device data",
                .run = device_info, .demo = true, .demo_order = 3});
ZEMCTL_COMMAND({.name = "load-key", .usage = "NUMBER [FILE|-]",
                .help = "load a key (hex bytes read from FILE or standard input) into the reader, scrambled",
                .run = load_key, .example = "zemctl load-key 1 key.txt"});
