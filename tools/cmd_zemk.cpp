// SPDX-License-Identifier: Apache-2.0
// zemctl commands of zemk transponders: the UID, and zone and block reads and writes,
// with a password read from a file or standard input (never from the command line).
// With a password a fresh scrambling word is agreed with the reader first, since the
// password travels scrambled with it. Each run prepares the reader and the
// transponder in full (flags 0).
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/commands.hpp"
#include "zemdrv.h"

namespace {

using zemctl::Context;
using zemctl::UsageError;

constexpr uint32_t kPrepareAll = 0;
constexpr uint8_t kMode = 0;
constexpr uint8_t kOption = 0;

// The password as a length-prefixed string (3 to 255 hex bytes), or empty when no
// source is given.
class Password {
 public:
  // Parses the whole source up front, so a bad password ends in a UsageError before with_password
  // makes a reader call. An empty source leaves bytes_ empty, which get() turns into a null
  // pointer.
  explicit Password(const std::string& source) {
    if (source.empty()) return;
    FILE* f = source == "-" ? stdin : std::fopen(source.c_str(), "r");
    if (f == nullptr) throw UsageError("cannot open the password file " + source);
    std::string text;
    for (int ch = std::fgetc(f); ch != EOF; ch = std::fgetc(f))
      text.push_back(static_cast<char>(ch));
    // Standard input was not opened here, so it stays open.
    if (f != stdin) std::fclose(f);
    // Holds the place of the length byte, which is known only once all digits are read; the byte
    // count below is therefore size() - 1.
    bytes_.push_back(0);
    int high = -1;
    bool hex = true;
    for (char ch : text) {
      // Whitespace may stand anywhere, even between the two digits of a byte, so a trailing
      // newline does no harm. The cast matters because the cctype functions are undefined for
      // negative char values.
      if (std::isspace(static_cast<unsigned char>(ch))) continue;
      if (!std::isxdigit(static_cast<unsigned char>(ch))) {
        hex = false;
        break;
      }
      const int digit = std::isdigit(static_cast<unsigned char>(ch))
                            ? ch - '0'
                            : std::tolower(static_cast<unsigned char>(ch)) - 'a' + 10;
      // The first digit of a pair waits in high until the second arrives: for "CA", 12 waits, then
      // 12 * 16 + 10 gives 202 (0xCA).
      if (high < 0) {
        high = digit;
      } else {
        bytes_.push_back(static_cast<uint8_t>(high * 16 + digit));
        high = -1;
      }
    }
    // Overwrites the digits at their full length ahead of the checks, so that it also happens when
    // they throw.
    text.assign(text.size(), '0');
    const size_t n = bytes_.size() - 1;
    // A high that is still set means an odd number of digits. The limit of 255 keeps the count
    // within the one length byte.
    if (!hex || high >= 0 || n < 3 || n > 255) {
      // A constructor that throws never runs its destructor, so the bytes have to be cleared here.
      clear();
      throw UsageError("the password must be 3 to 255 hex bytes");
    }
    // "CA FE 01" ends up as the four bytes 03 CA FE 01.
    bytes_[0] = static_cast<uint8_t>(n);
  }
  ~Password() { clear(); }
  // A copy would put the password into a second buffer, so there is none.
  Password(const Password&) = delete;
  Password& operator=(const Password&) = delete;

  const uint8_t* get() const { return bytes_.empty() ? nullptr : bytes_.data(); }

  // Agrees a fresh scrambling word when there is a password to send.
  uint32_t agree(Context& c) const {
    // Without a password this returns 0 and calls no reader function, and with_password goes
    // straight on to the access.
    return get() == nullptr ? 0 : c_reader_set_random(c.handle, 0, 0);
  }

 private:
  // Keeps the size, so get() is not null afterwards; it is called only where the object's life
  // ends.
  void clear() { bytes_.assign(bytes_.size(), 0); }
  std::vector<uint8_t> bytes_;
};

uint32_t uid(Context& c) {
  uint8_t out[9] = {};
  const uint32_t r = ZEMCTL_CALL(zemk_c_read_uid, c.handle, kPrepareAll, kOption, out);
  if (r == 0) c.out.hex("id", out + 1, 8);
  return r;
}

// Runs an access with the password of argument i (none when it is missing).
template <class Access>
uint32_t with_password(Context& c, size_t i, Access access) {
  // The password lives until access returns, so the pointer handed over must not be kept. Callers
  // parse their other arguments first, so a mistake there is reported before standard input is
  // read.
  Password password(c.optional(i, ""));
  const uint32_t r = password.agree(c);
  return r != 0 ? r : access(password.get());
}

uint32_t zone_arg(const Context& c) { return static_cast<uint32_t>(c.number(0, 0, 15)); }

uint32_t read_block(Context& c) {
  const uint32_t zone = zone_arg(c);
  const uint32_t block = static_cast<uint32_t>(c.number(1, 0, 14));
  return with_password(c, 2, [&](const uint8_t* password) {
    uint8_t out[33] = {};
    const uint32_t r =
        zemk_c_read_block_32(c.handle, zone, block, kPrepareAll, kMode, out, kOption, password);
    // The data starts at out[1] and its length is fixed at 32.
    if (r == 0) c.out.hex("data", out + 1, 32);
    return r;
  });
}

uint32_t write_block(Context& c) {
  const uint32_t zone = zone_arg(c);
  const uint32_t block = static_cast<uint32_t>(c.number(1, 0, 14));
  const std::vector<uint8_t> data = c.hex(2);
  // The block call takes no length, so a shorter DATA would be read past its end.
  if (data.size() != 32) throw UsageError("DATA must be 32 hex bytes");
  return with_password(c, 3, [&](const uint8_t* password) {
    return c.wrote(zemk_c_write_block_32(c.handle, zone, block, kPrepareAll, kMode, data.data(), kOption, password),
                   "zone " + std::to_string(zone) + " block " + std::to_string(block), data);
  });
}

uint32_t read_zone(Context& c) {
  const uint32_t zone = zone_arg(c);
  const uint16_t address = static_cast<uint16_t>(c.number(1, 0, 0xFFFF));
  const uint32_t count = static_cast<uint32_t>(c.number(2, 1, 32));
  return with_password(c, 3, [&](const uint8_t* password) {
    uint8_t out[33] = {};
    const uint32_t r = zemk_c_read_zone(c.handle, zone, address, count, kPrepareAll, kMode, out,
                                        kOption, password);
    // Here out[0] gives the number of bytes to print; the buffer has room for it and the largest
    // COUNT, 32.
    if (r == 0) c.out.hex("data", out + 1, out[0]);
    return r;
  });
}

uint32_t write_zone(Context& c) {
  const uint32_t zone = zone_arg(c);
  const uint16_t address = static_cast<uint16_t>(c.number(1, 0, 0xFFFF));
  const std::vector<uint8_t> data = c.hex(2);
  if (data.size() > 32) throw UsageError("DATA takes at most 32 bytes");
  return with_password(c, 3, [&](const uint8_t* password) {
    // The count comes from DATA itself: CAFE writes 2 bytes.
    return c.wrote(zemk_c_write_zone(c.handle, zone, address, static_cast<uint32_t>(data.size()), kPrepareAll,
                                     kMode, data.data(), kOption, password),
                   "zone " + std::to_string(zone) + " from byte " + std::to_string(address), data);
  });
}

}  // namespace

ZEMCTL_COMMAND({.name = "zemk-uid",
                .help = "zemk: the transponder's UID",
                .run = uid,
                .demo = true,
                .demo_order = 140, .band = 1356});
// The demo passes no third argument, so it reads zone 0, block 0 without a password.
ZEMCTL_COMMAND(
    {.name = "zemk-read-block",
     .usage = "ZONE BLOCK [PASSWORD-FILE|-]",
     .help = "zemk: read a 32-byte block of a zone (password as hex from a file or standard input)",
     .run = read_block,
     .demo = true,
     .demo_args = {"0", "0"},
     .demo_order = 141, .band = 1356});
ZEMCTL_COMMAND({.name = "zemk-write-block",
                .usage = "ZONE BLOCK DATA [PASSWORD-FILE|-]",
                .help = "zemk: write a 32-byte block of a zone",
                .run = write_block,
                .example = "zemctl zemk-write-block 1 0 "
                           "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF -", .band = 1356});
ZEMCTL_COMMAND({.name = "zemk-read-zone",
                .usage = "ZONE ADDRESS COUNT [PASSWORD-FILE|-]",
                .help = "zemk: read COUNT (1..32) bytes of a zone at ADDRESS",
                .run = read_zone, .example = "zemctl zemk-read-zone 1 0 16 password.txt", .band = 1356});
ZEMCTL_COMMAND({.name = "zemk-write-zone",
                .usage = "ZONE ADDRESS DATA [PASSWORD-FILE|-]",
                .help = "zemk: write up to 32 bytes to a zone at ADDRESS",
                .run = write_zone, .example = "zemctl zemk-write-zone 1 0 CAFE -", .band = 1356});
