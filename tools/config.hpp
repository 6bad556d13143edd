// SPDX-License-Identifier: Apache-2.0
// zemctl's configuration file: named readers, in TOML (the gateway's syntax), at
// $XDG_CONFIG_HOME/zemdrv/zemctl.toml (else ~/.config/zemdrv/zemctl.toml) and
// /etc/zemdrv/zemctl.toml (on Windows %APPDATA%\zemdrv\zemctl.toml). A reader is a
// table of its own; the first file that names it is used:
//
//   [reader.bench]
//   port = "/dev/ttyUSB0"        # a device path, a by-id path or usb:VID:PID[:SERIAL]
//   # vendor_id = "0403"         # instead of port: the USB adapter with these ids
//   # product_id = "6001"
//   # serial = "A10K5B2C"
//   port_type = 0
//   band = 1356                  # the interface type
//   protocol = 3
//   timeout = 500                # ms
//
// `zemctl --reader bench identify` takes these values; options on the command line
// and ZEMCTL_PORT come first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zemctl {

struct ReaderConfig {
  std::string file;  // where it was found
  std::optional<std::string> port;
  std::optional<uint32_t> port_type;
  std::optional<int32_t> band;
  std::optional<int32_t> protocol;
  std::optional<uint32_t> timeout_ms;
};

// The files looked at, in order.
std::vector<std::string> config_files();
// The reader of that name from the first file that has it. nullopt with *error empty
// when no file names it; *error says what is wrong with a file that cannot be read.
std::optional<ReaderConfig> find_reader(const std::string& name, const std::vector<std::string>& files,
                                        std::string* error);

}  // namespace zemctl
