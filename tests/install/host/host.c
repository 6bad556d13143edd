/* SPDX-License-Identifier: Apache-2.0 */
/* A small host program built against the installed library: opens the reader on the
 * device given as its argument, reads the UIDs of the ISO 15693 transponders in the
 * field and prints their count. */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <zemdrv.h>

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: host DEVICE\n");
    return 2;
  }
  wchar_t port[256];
  if (mbstowcs(port, argv[1], 255) == (size_t)-1) return 2;
  port[255] = L'\0';

  c_set_port_type(0, port);
  int32_t handle = c_openinterface(port);
  if (handle == -1 || handle == 0) {
    fprintf(stderr, "host: cannot open %s\n", argv[1]);
    return 3;
  }
  c_set_interface_type(1356);
  uint8_t count = 0;
  uint8_t list[249] = {0};
  uint32_t result = iso15693_read_uid_all(handle, &count, list);
  printf("result %u, %u transponders\n", (unsigned)result, (unsigned)count);
  c_closeinterface(handle);
  return result == 0 ? 0 : 1;
}
