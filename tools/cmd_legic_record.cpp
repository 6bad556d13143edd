// SPDX-License-Identifier: Apache-2.0
// zemctl command of the LEGIC record read: the record in its short form (kind 32) or
// with its number in packed BCD (kind 33, shown as decimal digits too).
#include <string>

#include "tools/commands.hpp"
#include "zemdrv.h"

namespace {

using zemctl::Context;

uint32_t read_data(Context& c) {
  const uint32_t kind = static_cast<uint32_t>(c.number(0, 32, 33));
  uint8_t out[9] = {};
  uint8_t kind_out = 0;
  const uint32_t r = ZEMCTL_CALL(legic_c_read_data, c.handle, kind, &kind_out, out);
  if (r != 0) return r;
  const size_t n = out[0] <= 8 ? out[0] : 8;
  c.out.hex("data", out + 1, n);
  if (kind == 33 && n == 8) {
    std::string digits;
    for (size_t i = 1; i <= 5; ++i) {
      digits += static_cast<char>('0' + (out[i] >> 4));
      digits += static_cast<char>('0' + (out[i] & 0x0F));
    }
    c.out.text("number", digits);
    c.out.hex("rest", out + 6, 3);
  }
  c.out.number("kind", kind_out);
  return r;
}

}  // namespace

ZEMCTL_COMMAND({.name = "legic-read-data", .usage = "32|33",
                .help = "read the LEGIC record: 4 bytes (32), or its number and 3 bytes (33)",
                .run = read_data, .demo = true, .demo_args = {"33"},
                .example = "zemctl --protocol 4098 legic-read-data 33", .band = 1356});
