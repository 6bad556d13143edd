// SPDX-License-Identifier: Apache-2.0
// zemctl commands of the library itself: version and settings (the reader's
// identification is reader-id, tools/cmd_generic.cpp).
#include <cstdio>

#include "tools/commands.hpp"
#include "zemdrv.h"

namespace {

// Two report commands that copy the driver library's state into the context's output as named
// fields. One prints only when the library call succeeded and otherwise hands its error code back,
// so a failure leaves no fields behind. The other reads a series of getters and finishes with 0.
uint32_t version(zemctl::Context& c) {
  uint32_t major = 0, minor = 0;
  const uint32_t r = c_get_driver_version(&major, &minor);
  if (r == 0) {
    // A major of 2 and a minor of 7 give the text "2.7"; the two numbers follow as fields of their
    // own.
    c.out.text("driver_version", std::to_string(major) + "." + std::to_string(minor));
    c.out.number("major", major);
    c.out.number("minor", minor);
  }
  return r;
}

uint32_t settings(zemctl::Context& c) {
  c.out.text("port", c.port);
  c.out.number("port_type", c.port_type);
  c.out.number("handle", c.handle);
  c.out.number("interface_type", c_get_interface_type());
  c.out.number("protocol_type", c_get_protocol_type());
  c.out.quantity("timeout", c_get_timeout(), "ms");
  c.out.hex_number("system_mask", c_get_system_mask(), 8);
  c.out.number("transponder_page", c_get_transponder_page());
  c.out.number("epc_extended_parameter", c_get_EPC_extended_parameter());
  c.out.number("extended_status", c_get_extended_status_information());
  uint8_t afi = 0;
  // This getter reports a status: on failure the field is left out and the command still returns
  // 0.
  if (c_get_AFI_mask(&afi) == 0) c.out.number("afi_mask", afi);
  return 0;
}

}  // namespace

ZEMCTL_COMMAND({.name = "version", .help = "the driver library's version", .run = version,
                .needs_port = false, .demo = true, .demo_order = 0});
ZEMCTL_COMMAND({.name = "settings", .help = "the library's settings and the port", .run = settings,
                .needs_port = false, .demo = true, .demo_order = 1});
