// SPDX-License-Identifier: Apache-2.0
// zemctl commands of ISO 15693 and my-d transponders: inventory of one or all, block
// read, write and lock (addressed when a UID is given), AFI and DSFID, the transponder
// type with its memory size, and the my-d custom mode.
#include <algorithm>
#include <string>
#include <vector>

#include "tools/commands.hpp"
#include "tools/identifiers.hpp"
#include "zemdrv.h"

namespace {

using zemctl::Context;
using zemctl::UsageError;

// An optional UID argument as iso15693-uid shows it (E0 first), into the library's order.
bool uid_arg(const Context& c, size_t i, uint8_t* uid) {
  if (c.args.size() <= i) return false;
  const std::vector<uint8_t> bytes = zemctl::iso15693_uid_argument(c, i);
  std::copy(bytes.begin(), bytes.end(), uid);
  return true;
}

void show_uid(Context& c, const char* key, const uint8_t* uid) {
  const std::vector<uint8_t> shown = zemctl::shown_id(uid, 8, 1356);
  c.out.hex(key, shown.data(), shown.size());
}

uint32_t block_arg(const Context& c, size_t i) {
  return static_cast<uint32_t>(c.number(i, 0, 255));
}

void show_type(Context& c) {
  uint32_t type = 0, memory = 0, family = 0, reserved = 0;
  c_get_transponder_parameters(&type, &memory, &family, &reserved);
  c.out.number("transponder_type", type);
  c.out.number("memory_size", memory);
  c.out.number("family_bit", family);
}

uint32_t read_uid(Context& c) {
  uint8_t uid[9] = {};
  const uint32_t r = ZEMCTL_CALL(iso15693_read_uid, c.handle, uid);
  if (uid[0] == 8) show_uid(c, "id", uid + 1);
  if (r == 0) show_type(c);
  return r;
}

uint32_t inventory(Context& c) {
  uint8_t count = 0;
  uint8_t list[249] = {};
  const uint32_t r = ZEMCTL_CALL(iso15693_read_uid_all, c.handle, &count, list);
  c.out.number("count", count);
  std::vector<zemctl::Row> uids;
  for (uint8_t i = 0; i < count && i < 31; ++i)
    uids.push_back(zemctl::Row().hex("id", zemctl::shown_id(list + 1 + 8 * i, 8, 1356)));
  c.out.rows("transponders", uids);
  return r;
}

uint32_t read_block(Context& c) {
  const uint32_t block = block_arg(c, 0);
  uint8_t uid[8] = {};
  uint8_t data[256] = {};
  const uint32_t r = uid_arg(c, 1, uid) ? ZEMCTL_CALL(iso15693_read_block_addressed, c.handle, uid, block, data)
                                        : ZEMCTL_CALL(iso15693_read_block, c.handle, block, data);
  if (r == 0) c.out.hex("data", data + 1, data[0]);
  return r;
}

// The transponder type decides how many bytes go out, so the block is read first: data
// of another size than the block's is refused before anything is written.
uint32_t write_block(Context& c) {
  const uint32_t block = block_arg(c, 0);
  const std::vector<uint8_t> data = c.hex(1);
  if (data.size() != 4 && data.size() != 8) throw UsageError("a block has 4 or 8 bytes");
  uint8_t uid[8] = {};
  const bool addressed = uid_arg(c, 2, uid);
  uint8_t current[256] = {};
  uint32_t r = addressed ? ZEMCTL_CALL(iso15693_read_block_addressed, c.handle, uid, block, current)
                         : ZEMCTL_CALL(iso15693_read_block, c.handle, block, current);
  if (r != 0) return r;
  if (current[0] != data.size()) {
    throw UsageError("DATA has " + std::to_string(data.size()) + " bytes, block " + std::to_string(block) +
                     " of this transponder has " + std::to_string(current[0]));
  }
  std::vector<uint8_t> padded = data;
  padded.resize(8, 0x00);
  r = addressed ? ZEMCTL_CALL(iso15693_write_block_addressed, c.handle, uid, block, padded.data())
                : ZEMCTL_CALL(iso15693_write_block, c.handle, block, padded.data());
  return c.wrote(r, "block " + std::to_string(block), data);
}

uint32_t lock_block(Context& c) { return ZEMCTL_CALL(iso15693_lock_block, c.handle, block_arg(c, 0)); }

uint32_t show_field(Context& c, bool afi) {
  uint8_t uid[8] = {};
  const uint8_t* addressed = uid_arg(c, 0, uid) ? uid : nullptr;
  uint8_t value = 0;
  uint8_t reply[256] = {};
  const uint32_t r = afi ? ZEMCTL_CALL(iso15693_get_AFI, c.handle, addressed, &value, reply)
                         : ZEMCTL_CALL(iso15693_get_DSFID, c.handle, addressed, &value, reply);
  if (r == 0) c.out.number(afi ? "afi" : "dsfid", value);
  return r;
}

uint32_t write_field(Context& c, bool afi) {
  const uint8_t value = static_cast<uint8_t>(c.number(0, 0, 255));
  uint8_t uid[8] = {};
  const uint8_t* addressed = uid_arg(c, 1, uid) ? uid : nullptr;
  uint8_t reply[256] = {};
  return afi ? ZEMCTL_CALL(iso15693_write_AFI, c.handle, addressed, value, reply)
             : ZEMCTL_CALL(iso15693_write_DSFID, c.handle, addressed, value, reply);
}

uint32_t transponder_type(Context& c) {
  show_type(c);
  return 0;
}

uint32_t myd_mode(Context& c) {
  // Without an argument the mode is only shown. With one it is set first and then read back, so
  // the output is the driver's own value and not an echo of the input.
  if (!c.args.empty()) iso15693_set_myd_custom_mode(static_cast<uint32_t>(c.number(0, 0, 1)));
  c.out.number("myd_custom_mode", iso15693_get_myd_custom_mode());
  return 0;
}

uint32_t myd_read_page(Context& c) {
  const uint8_t page = static_cast<uint8_t>(c.number(0, 0, 255));
  uint8_t uid[8] = {};
  const bool addressed = uid_arg(c, 1, uid);
  uint8_t out[18] = {};
  // The UID pointer and the flag value both follow from addressed and must change together: 0x22
  // is 0x02 with the bit 0x20 added, and goes with a UID; 0x02 goes with nullptr.
  const uint32_t r = iso15693_myd_read_page(c.handle, addressed ? uid : nullptr,
                                            addressed ? 0x22 : 0x02, 0, 0, page, nullptr, out);
  if (r == 0) c.out.hex("page", out + 1, out[0]);
  return r;
}

}  // namespace

ZEMCTL_COMMAND({.name = "iso15693-uid", .usage = "",
                .help = "read one ISO 15693 UID and show the transponder type",
                .run = read_uid, .demo = true, .demo_order = 120, .band = 1356});
ZEMCTL_COMMAND({.name = "iso15693-inventory", .usage = "",
                .help = "read the UIDs of all ISO 15693 transponders in the field",
                .run = inventory, .demo = true, .demo_order = 121, .band = 1356});
ZEMCTL_COMMAND({.name = "iso15693-read", .usage = "BLOCK [UID]",
                .help = "read an ISO 15693 block (of the transponder with UID)",
                .run = read_block, .demo = true, .demo_args = {"0"}, .demo_order = 122, .band = 1356});
ZEMCTL_COMMAND({.name = "iso15693-write", .usage = "BLOCK DATA [UID]",
                .help = "write an ISO 15693 block (4 or 8 bytes, as the transponder's blocks have)",
                .run = write_block, .example = "zemctl iso15693-write 3 01020304", .band = 1356});
ZEMCTL_COMMAND({.name = "iso15693-lock", .usage = "BLOCK",
                .help = "lock an ISO 15693 block for good", .run = lock_block, .example = "zemctl iso15693-lock 3",
                .band = 1356});
ZEMCTL_COMMAND({.name = "iso15693-afi", .usage = "[UID]", .help = "read the AFI",
                .run = [](Context& c) { return show_field(c, true); }, .demo = true,
                .demo_order = 123, .band = 1356});
ZEMCTL_COMMAND({.name = "iso15693-dsfid", .usage = "[UID]", .help = "read the DSFID",
                .run = [](Context& c) { return show_field(c, false); }, .demo = true,
                .demo_order = 124, .band = 1356});
ZEMCTL_COMMAND({.name = "iso15693-set-afi", .usage = "VALUE [UID]", .help = "write the AFI",
                .run = [](Context& c) { return write_field(c, true); }, .example = "zemctl iso15693-set-afi 0x10",
                .band = 1356});
ZEMCTL_COMMAND({.name = "iso15693-set-dsfid", .usage = "VALUE [UID]", .help = "write the DSFID",
                .run = [](Context& c) { return write_field(c, false); }, .example = "zemctl iso15693-set-dsfid 0x01",
                .band = 1356});
ZEMCTL_COMMAND({.name = "transponder-type", .usage = "",
                .help = "show the current transponder type, its memory size and family bit",
                .run = transponder_type, .needs_port = false, .demo = true, .demo_order = 125});
ZEMCTL_COMMAND({.name = "myd-mode", .usage = "[0|1]",
                .help = "show or set the my-d custom mode (acts at the next identification)",
                .run = myd_mode, .needs_port = false});
ZEMCTL_COMMAND({.name = "myd-read-page", .usage = "PAGE [UID]", .help = "read a my-d page",
                .run = myd_read_page, .example = "zemctl myd-read-page 0", .band = 1356});
