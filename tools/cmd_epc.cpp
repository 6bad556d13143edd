// SPDX-License-Identifier: Apache-2.0
// zemctl commands of the EPC Gen 2 operations (inventory with a select filter, word
// read and write of a bank, lock, kill) and of the cn UHF module (identity, Q, power,
// RF field).
#include <string>
#include <vector>

#include "tools/commands.hpp"
#include "tools/inventory.hpp"
#include "zemdrv.h"

namespace {

using zemctl::Context;

// The protocol value that the cn commands at the end register with. The epc commands leave theirs
// unset.
constexpr int32_t kCnModule = 4097;

// The optional target EPC at argument i (none when absent).
std::vector<uint8_t> target_arg(const Context& c, size_t i) {
  return i < c.args.size() ? c.hex(i) : std::vector<uint8_t>{};
}
// An absent target becomes a null pointer, which goes to the library together with a length of 0.
const uint8_t* ptr(const std::vector<uint8_t>& v) { return v.empty() ? nullptr : v.data(); }
// Held at 255 instead of being cast directly. A plain cast would turn 256 bytes into length 0, the
// same as no target at all, and the command would no longer be aimed at one transponder.
uint8_t len(const std::vector<uint8_t>& v) { return static_cast<uint8_t>(v.size() > 255 ? 255 : v.size()); }

// epc-inventory [BANK POINTER BITS MASK]: with a filter, only the transponders whose
// bank bits from POINTER match the mask answer. Under a protocol type other than the
// long-range reader's or the cn module's, the intprotv4 inventory is used.
uint32_t inventory(Context& c) {
  if (!c.args.empty()) {
    const uint8_t bank = static_cast<uint8_t>(c.number(0, 0, 3));
    const int32_t pointer = static_cast<int32_t>(c.number(1, 0, 0x1FFFFF));
    const int32_t bits = static_cast<int32_t>(c.number(2, 0, 255));
    const std::vector<uint8_t> mask = c.hex(3);
    if (mask.size() * 8 < static_cast<size_t>(bits)) throw zemctl::UsageError("the mask is shorter than BITS");
    if (uint32_t r = c_set_EPC_filter(bank, pointer, bits, mask.data()); r != 0) return r;
    c_set_EPC_extended_parameter(c_get_EPC_extended_parameter() | 0x08);
  }
  std::vector<zemctl::EpcFound> found;
  const uint32_t r = zemctl::epc_inventory(*c.reader, found);
  if (r != 0) return r;
  std::vector<zemctl::Row> rows;
  for (const auto& f : found) rows.push_back(zemctl::Row().hex("id", f.epc).number("class", f.kind));
  c.out.number("count", static_cast<long long>(found.size()));
  c.out.rows("transponders", rows);
  return r;
}

// epc-read BANK START LENGTH [EPC]
uint32_t read_words(Context& c) {
  const uint32_t bank = static_cast<uint32_t>(c.number(0, 0, 3));
  const uint32_t start = static_cast<uint32_t>(c.number(1, 0, 0x1FFFFFF));
  // At most 254 bytes, so that the answer and its leading length byte fit in the 256-byte buffer.
  const uint32_t length = static_cast<uint32_t>(c.number(2, 1, 254));
  const std::vector<uint8_t> target = target_arg(c, 3);
  uint8_t out[256] = {};
  const uint32_t r = iso18000_6_c_read_words(c.handle, 0, 128, bank, start, length, ptr(target),
                                             len(target), out);
  // The first byte of the answer is the number of data bytes. That number is printed, not the
  // length asked for.
  if (r == 0) c.out.hex("data", out + 1, out[0]);
  return r;
}

// epc-write BANK START DATA [EPC]
uint32_t write_words(Context& c) {
  const uint32_t bank = static_cast<uint32_t>(c.number(0, 0, 3));
  const uint32_t start = static_cast<uint32_t>(c.number(1, 0, 0x1FFFFFF));
  const std::vector<uint8_t> data = c.hex(2);
  // A word has two bytes, so CAFE is one word and CAFE01 is refused. The check comes before any
  // call to the reader, so no part of an odd-sized text is written.
  if (data.size() % 2 != 0) throw zemctl::UsageError("DATA must be whole words (an even number of bytes)");
  const std::vector<uint8_t> target = target_arg(c, 3);
  const uint32_t r = iso18000_6_c_write_words(c.handle, 0, 128, bank, start,
                                              static_cast<uint32_t>(data.size()), ptr(target),
                                              len(target), data.data());
  if (r == 0) {
    // Shows the data that was sent. It is not read back from the transponder.
    c.out.wrote("bank " + std::to_string(bank) + " from byte " + std::to_string(start), data.data(),
                data.size());
  }
  return r;
}

// epc-lock PAYLOAD [EPC]: the 20-bit lock mask and action field.
uint32_t lock(Context& c) {
  // The upper limit is the largest 20-bit value, so no bits outside the mask and action field can
  // reach the library.
  const uint32_t payload = static_cast<uint32_t>(c.number(0, 0, 0xFFFFF));
  const std::vector<uint8_t> target = target_arg(c, 1);
  return iso18000_6_c_lock(c.handle, 0, 0, payload, ptr(target), len(target));
}

// epc-kill PASSWORD [OPTION [EPC]]: the password as 4 hex bytes.
uint32_t kill(Context& c) {
  const std::vector<uint8_t> password = c.hex(0);
  // The library gets the password as a bare pointer without a length, so its size has to be
  // checked here.
  if (password.size() != 4) throw zemctl::UsageError("the kill password has 4 bytes");
  // OPTION is 0 when left out. The arguments go by position, so a target EPC can be given only
  // after an explicit OPTION.
  const uint8_t option = static_cast<uint8_t>(c.args.size() > 1 ? c.number(1, 0, 255) : 0);
  const std::vector<uint8_t> target = target_arg(c, 2);
  return iso18000_6_c_kill(c.handle, 0, 0, password.data(), option, ptr(target), len(target));
}

uint32_t cn_identity(Context& c) {
  uint32_t identity = 0;
  // One length byte and up to 8 characters. The length is capped at 8 below, so the string never
  // reads past the array, and it is built from pointer and length because no terminator is relied
  // on.
  uint8_t text[9] = {};
  const uint32_t r = cn_c_read_reader_id(c.handle, &identity, text);
  if (r == 0) {
    c.out.number("identity", identity);
    c.out.text("text", std::string(reinterpret_cast<const char*>(text + 1), text[0] > 8 ? 8 : text[0]));
  }
  return r;
}

// A module setting that is shown without an argument and set with one.
using CnGetter = uint32_t (*)(int32_t, uint32_t*);
using CnSetter = uint32_t (*)(int32_t, uint8_t);
// The presence of an argument decides the direction: with one, the setter runs and its result is
// returned without output; without, the value is read and printed under `key`. `high` must not
// exceed 255, because the number is narrowed to one byte for the setter.
uint32_t cn_setting(Context& c, CnGetter get, CnSetter set, const char* key, long long high) {
  if (!c.args.empty()) return set(c.handle, static_cast<uint8_t>(c.number(0, 0, high)));
  uint32_t value = 0;
  const uint32_t r = get(c.handle, &value);
  if (r == 0) c.out.number(key, value);
  return r;
}

// The limit of 15 applies to setting only; a value read from the module is printed as it comes.
uint32_t cn_q(Context& c) { return cn_setting(c, cn_c_get_Q, cn_c_set_Q, "q", 15); }
uint32_t cn_power(Context& c) { return cn_setting(c, cn_c_get_power, cn_c_set_power, "power", 255); }

// cn-rf on|off
uint32_t cn_rf(Context& c) {
  const std::string& state = c.text(0);
  // Only the exact lower-case words pass. Without this check any other word, "ON" included, would
  // count as off in the call below.
  if (state != "on" && state != "off") throw zemctl::UsageError("cn-rf takes on or off");
  return cn_c_rf_onoff(c.handle, state == "on" ? 1 : 0);
}

}  // namespace

ZEMCTL_COMMAND({.name = "epc-inventory", .usage = "[BANK POINTER BITS MASK]",
                .help = "EPC Gen 2 inventory, optionally through a select filter", .run = inventory,
                .demo = true, .demo_order = 140, .example = "zemctl epc-inventory 1 32 8 30", .band = 868});
ZEMCTL_COMMAND({.name = "epc-read", .usage = "BANK START LENGTH [EPC]",
                .help = "read LENGTH bytes of a bank (0 reserved, 1 EPC, 2 TID, 3 user) from byte START",
                .run = read_words, .example = "zemctl epc-read 2 0 12", .band = 868});
ZEMCTL_COMMAND({.name = "epc-write", .usage = "BANK START DATA [EPC]",
                .help = "write DATA (hex, two bytes a word) to a bank from byte START", .run = write_words,
                .example = "zemctl epc-write 3 0 CAFE", .band = 868});
ZEMCTL_COMMAND({.name = "epc-lock", .usage = "PAYLOAD [EPC]",
                .help = "lock with the 20-bit mask and action field", .run = lock,
                .example = "zemctl epc-lock 0x80200", .band = 868});
ZEMCTL_COMMAND({.name = "epc-kill", .usage = "PASSWORD [OPTION [EPC]]",
                .help = "kill a transponder with its 4-byte password", .run = kill,
                .example = "zemctl epc-kill 12345678", .band = 868});
ZEMCTL_COMMAND({.name = "cn-identity", .usage = "", .help = "the cn module's identity", .run = cn_identity,
                .band = 868, .protocol = kCnModule});
ZEMCTL_COMMAND({.name = "cn-q", .usage = "[Q]", .help = "get or set the cn module's Q value", .run = cn_q,
                .band = 868, .protocol = kCnModule});
ZEMCTL_COMMAND({.name = "cn-power", .usage = "[POWER]", .help = "get or set the cn module's transmit power",
                .run = cn_power, .band = 868, .protocol = kCnModule});
ZEMCTL_COMMAND({.name = "cn-rf", .usage = "on|off", .help = "switch the cn module's RF field", .run = cn_rf,
                .example = "zemctl cn-rf off", .band = 868, .protocol = kCnModule});
