// SPDX-License-Identifier: Apache-2.0
// A Windows host against the virtual reader: Wine presents the reader's
// pseudo-terminal as a COM port. Opens it, reads the UIDs of the two ISO 15693
// transponders of the demo field, writes a block of one of them and reads it back.
//
//   e2e_host COM5:
#include <cstdio>
#include <cstring>
#include <string>

#include "zemdrv.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: e2e_host PORT\n");
    return 2;
  }
  const std::wstring port(argv[1], argv[1] + std::strlen(argv[1]));
  c_set_port_type(0, port.c_str());
  const int32_t handle = c_openinterface(port.c_str());
  if (handle == -1 || handle == 0) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 3;
  }
  int failures = 0;
  if (c_set_interface_type(1356) != 0) {
    std::fprintf(stderr, "c_set_interface_type(1356) failed\n");
    ++failures;
  }
  uint8_t count = 0;
  uint8_t list[249] = {};
  uint32_t r = iso15693_read_uid_all(handle, &count, list);
  std::printf("inventory: result %u, %u transponders\n", r, count);
  if (r != 0 || count != 2) ++failures;

  if (r == 0 && count >= 1) {
    const uint8_t* uid = list + 1;
    const uint8_t data[4] = {0xC0, 0xFF, 0xEE, 0x42};
    uint8_t back[256] = {};
    uint32_t w = iso15693_write_block_addressed(handle, uid, 2, data);
    uint32_t b = iso15693_read_block_addressed(handle, uid, 2, back);
    std::printf("write %u, read back %u: %02X %02X %02X %02X\n", w, b, back[1], back[2], back[3], back[4]);
    if (w != 0 || b != 0 || back[0] < 4 || std::memcmp(back + 1, data, 4) != 0) ++failures;
  }
  c_closeinterface(handle);
  std::printf("%d failures\n", failures);
  return failures == 0 ? 0 : 1;
}
