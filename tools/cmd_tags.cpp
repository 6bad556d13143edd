// SPDX-License-Identifier: Apache-2.0
// zemctl commands of the zemd, zemg, PicoTag, I-CODE1 and ICU transponders: read their
// identifiers, read and write their blocks (the ICU user bytes).
#include <algorithm>
#include <string>
#include <vector>

#include "tools/commands.hpp"
#include "zemdrv.h"

namespace {

using zemctl::Context;
using zemctl::UsageError;

// Prints a length-prefixed result (at most max bytes of it) when r is 0.
uint32_t show(Context& c, const char* key, uint32_t r, const uint8_t* out, size_t max) {
  // The data starts at out[1], after the length byte. Callers pass buffers of max + 1 bytes, so
  // the cap keeps the print inside the array whatever the length byte claims: with max 4 and
  // out[0] = 9, four bytes are printed.
  if (r == 0) c.out.hex(key, out + 1, std::min<size_t>(out[0], max));
  return r;
}

// Insists on exactly n bytes because the fixed-size write exports receive a bare pointer with no
// length; a shorter vector would be read past its end.
std::vector<uint8_t> data_arg(const Context& c, size_t i, size_t n) {
  std::vector<uint8_t> b = c.hex(i);
  if (b.size() != n) throw UsageError("DATA must be " + std::to_string(n) + " hex bytes");
  return b;
}

// BLOCK is argument 0 in each command that uses this. The range up to 255 also lets
// picotag_read_block narrow the value to uint8_t without loss.
uint32_t block_arg(const Context& c) { return static_cast<uint32_t>(c.number(0, 0, 255)); }

// An optional mode or option byte at argument i.
uint8_t option_arg(const Context& c, size_t i) {
  // A missing argument counts as 0. The index depends on the command: 1 after BLOCK for reads, 2
  // after BLOCK DATA for writes.
  return c.args.size() > i ? static_cast<uint8_t>(c.number(i, 0, 255)) : 0;
}

// Identifier reads: one export that fills a length-prefixed buffer.
using IdentifierRead = uint32_t (*)(int32_t, uint8_t*);
// The export is a template argument, so each instantiation is a plain function taking just a
// Context, the shape .run is given in the command entries below.
template <IdentifierRead read>
uint32_t identifier(Context& c) {
  // One length byte plus up to 16 identifier bytes; zeroing makes the length 0 until the export
  // fills it in.
  uint8_t out[17] = {};
  return show(c, "id", read(c.handle, out), out, 16);
}

// Block reads and writes of N bytes that take the block number and nothing else.
using BlockRead = uint32_t (*)(int32_t, uint32_t, uint8_t*);
using BlockWrite = uint32_t (*)(int32_t, uint32_t, const uint8_t*);
// N sets both the buffer size and the print cap, so the two can't drift apart. It has to match the
// block size of the export, which isn't told how much room it has.
template <BlockRead read, size_t N>
uint32_t read_block(Context& c) {
  uint8_t out[N + 1] = {};
  return show(c, "data", read(c.handle, block_arg(c), out), out, N);
}
template <BlockWrite write, size_t N>
uint32_t write_block(Context& c) {
  // Both arguments are parsed before the write call, so a usage error leaves the transponder
  // untouched.
  const std::vector<uint8_t> data = data_arg(c, 1, N);
  const uint32_t block = block_arg(c);
  return c.wrote(write(c.handle, block, data.data()), "block " + std::to_string(block), data);
}

uint32_t zemd_temperature(Context& c) {
  double celsius = 0;
  uint8_t raw[2] = {};
  const uint32_t r = zemd_c_get_temperature(c.handle, &celsius, raw);
  if (r == 0) {
    c.out.quantity("temperature", celsius, zemctl::kCelsius);
    c.out.number("raw", raw[1]);
  }
  return r;
}

// Separate from read_block because this export takes a mode byte between block and buffer, which
// the BlockRead signature has no place for.
uint32_t zemg_read_block(Context& c) {
  uint8_t out[17] = {};
  return show(c, "data", zemg_c_read_block_16(c.handle, block_arg(c), option_arg(c, 1), out), out,
              16);
}

uint32_t zemg_write_block(Context& c) {
  const std::vector<uint8_t> data = data_arg(c, 1, 16);
  const uint32_t block = block_arg(c);
  // option_arg runs while the call's arguments are built, so a usage error over MODE also comes
  // before anything is written.
  return c.wrote(zemg_c_write_block_16(c.handle, block, option_arg(c, 2), data.data()),
                 "block " + std::to_string(block), data);
}

uint32_t picotag_read_block(Context& c) {
  uint8_t out[9] = {};
  const auto block = static_cast<uint8_t>(block_arg(c));
  return show(c, "data", picotag_c_read_block_8(c.handle, block, option_arg(c, 1), out), out, 8);
}

uint32_t picotag_write_block(Context& c) {
  const std::vector<uint8_t> data = data_arg(c, 1, 8);
  const uint32_t block = block_arg(c);
  return c.wrote(picotag_c_write_block_8(c.handle, block, option_arg(c, 2), data.data()),
                 "block " + std::to_string(block), data);
}

uint32_t icu_read_data(Context& c) {
  const auto offset = static_cast<int32_t>(c.args.size() > 0 ? c.number(0, 0, 11) : 0);
  // The limit depends on offset, so offset has to be parsed first. Offset 5 allows a count of 0 to
  // 7 and defaults to 7, which keeps offset + count within the 12 user bytes.
  const auto count = static_cast<int32_t>(c.args.size() > 1 ? c.number(1, 0, 12 - offset) : 12 - offset);
  uint8_t out[13] = {};
  return show(c, "data", icu_c_read_data(c.handle, offset, count, out, 1), out, 12);
}

uint32_t icu_write_data(Context& c) {
  const auto offset = static_cast<int32_t>(c.number(0, 0, 11));
  const std::vector<uint8_t> data = c.hex(1);
  // Unlike the block writes, the length may vary here and is passed to the export. offset is at
  // most 11, so 12 - offset is at least 1 and the cast can't wrap; offset 10 leaves room for 2
  // bytes.
  if (data.size() > static_cast<size_t>(12 - offset)) throw UsageError("DATA runs past the 12 user bytes");
  return c.wrote(icu_c_write_data(c.handle, offset, static_cast<int32_t>(data.size()), data.data(), 1),
                 "user byte " + std::to_string(offset), data);
}

}  // namespace

ZEMCTL_COMMAND({.name = "zemd-read-code", .help = "read the zemd read-only code",
                .run = identifier<zemd_c_read_ro_code>, .demo = true, .band = 1356});
ZEMCTL_COMMAND({.name = "zemd-read-block", .usage = "BLOCK", .help = "read a 16-byte zemd block",
                .run = read_block<zemd_c_read_block, 16>, .demo = true, .demo_args = {"0"}, .band = 1356});
ZEMCTL_COMMAND({.name = "zemd-write-block", .usage = "BLOCK DATA",
                .help = "write a 16-byte zemd block", .run = write_block<zemd_c_write_block, 16>,
                .example = "zemctl zemd-write-block 1 00112233445566778899AABBCCDDEEFF", .band = 1356});
ZEMCTL_COMMAND({.name = "zemd-temperature", .help = "read the zemd temperature sensor",
                .run = zemd_temperature, .demo = true, .band = 1356});
ZEMCTL_COMMAND({.name = "zemg-read-uid", .help = "read the complete zemg UID",
                .run = identifier<zemg_c_read_complete_uid>, .demo = true, .band = 1356});
ZEMCTL_COMMAND({.name = "zemg-read-code", .help = "read the zemg read-only code",
                .run = identifier<zemg_c_read_ro>, .band = 1356});
ZEMCTL_COMMAND({.name = "zemg-read-block", .usage = "BLOCK [MODE]",
                .help = "read a 16-byte zemg block", .run = zemg_read_block, .demo = true,
                .demo_args = {"0"}, .band = 1356});
ZEMCTL_COMMAND({.name = "zemg-write-block", .usage = "BLOCK DATA [MODE]",
                .help = "write a 16-byte zemg block", .run = zemg_write_block,
                .example = "zemctl zemg-write-block 1 00112233445566778899AABBCCDDEEFF", .band = 1356});
ZEMCTL_COMMAND({.name = "picotag-read-uid", .help = "read the PicoTag UID",
                .run = identifier<picotag_c_read_uid>, .band = 1356});
ZEMCTL_COMMAND({.name = "picotag-read-block", .usage = "BLOCK [OPTION]",
                .help = "read an 8-byte PicoTag block", .run = picotag_read_block,
                .example = "zemctl picotag-read-block 6", .band = 1356});
ZEMCTL_COMMAND({.name = "picotag-write-block", .usage = "BLOCK DATA [OPTION]",
                .help = "write an 8-byte PicoTag block", .run = picotag_write_block,
                .example = "zemctl picotag-write-block 6 0011223344556677", .band = 1356});
ZEMCTL_COMMAND({.name = "ic1-read-serial", .help = "read the I-CODE1 serial number",
                .run = identifier<ic1_c_read_serial>, .demo = true, .band = 1356});
ZEMCTL_COMMAND({.name = "ic1-read-block", .usage = "BLOCK", .help = "read a 4-byte I-CODE1 block",
                .run = read_block<ic1_c_read_block, 4>, .demo = true, .demo_args = {"4"}, .band = 1356});
ZEMCTL_COMMAND({.name = "ic1-write-block", .usage = "BLOCK DATA",
                .help = "write a 4-byte I-CODE1 block and verify it", .run = write_block<ic1_c_write_block, 4>,
                .example = "zemctl ic1-write-block 5 01020304", .band = 1356});
ZEMCTL_COMMAND({.name = "icu-read-uid", .help = "read the ICU UID", .run = identifier<icu_c_read_uid>,
                .demo = true, .band = 1356});
ZEMCTL_COMMAND({.name = "icu-read-data", .usage = "[OFFSET [COUNT]]",
                .help = "read ICU user bytes (checksum tested)", .run = icu_read_data, .demo = true, .band = 1356});
ZEMCTL_COMMAND({.name = "icu-write-data", .usage = "OFFSET DATA",
                .help = "write ICU user bytes and a new checksum", .run = icu_write_data,
                .example = "zemctl icu-write-data 0 CAFE", .band = 1356});
