// SPDX-License-Identifier: Apache-2.0
// A C++17 host built against the installed library with zemdrv.hpp: opens the reader
// on the device given as its argument, identifies the transponder in the field, reads
// 8 bytes, writes 4 and reads them back, and asks with an error_code at a band whose
// field is empty.
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include <zemdrv.hpp>

namespace {

std::string hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char cell[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(cell, sizeof cell, "%02X", b);
    text += cell;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: host_cpp DEVICE\n");
    return 2;
  }
  try {
    zem::Reader reader(argv[1], zem::band::hf);
    const std::vector<std::uint8_t> id = reader.identify();
    const std::vector<std::uint8_t> before = reader.read(0, 8);
    reader.write(0, {0x01, 0x02, 0x03, 0x04});
    const std::vector<std::uint8_t> after = reader.read(0, 8);
    reader.set_band(zem::band::lf);  // the demo field holds no 125 kHz transponder
    std::error_code ec;
    reader.identify(ec);
    std::printf("id %s, read %s, read back %s, 125 kHz: %s\n", hex(id).c_str(), hex(before).c_str(),
                hex(after).c_str(), ec == zem::errc::no_transponder ? "no transponder" : ec.message().c_str());
  } catch (const zem::error& e) {
    std::fprintf(stderr, "host_cpp: %s\n", e.what());
    return 1;
  }
  return 0;
}
