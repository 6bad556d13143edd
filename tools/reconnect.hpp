// SPDX-License-Identifier: Apache-2.0
// Opening a port again after it hung up (an adapter unplugged and plugged in again):
// by the name it was given (a usb: name, a by-id path), looked up anew on every try so
// that an adapter that came back under another ttyUSBn is found, with a growing pause
// between tries. Used by `watch --reconnect`; any long-running command can use it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zemctl {

struct Backoff {
  uint32_t first_ms = 100;  // the pause after the first failed try
  uint32_t max_ms = 2000;   // pauses double up to this
  uint64_t give_up_ms = 0;  // 0: try until interrupted
};

struct Reconnected {
  int32_t handle = -1;    // the port open again, or -1 (interrupted, or given up)
  uint64_t gap_ms = 0;    // from the call until the port was open again
  uint32_t attempts = 0;  // opens tried
  std::string path;       // what the name stood for when it opened
};

class Reconnector {
 public:
  // name: what to look up on each try; port_type: as given to c_set_port_type.
  Reconnector(std::string name, uint32_t port_type, Backoff backoff = {});
  // Tries to open the port through the library (c_initialize, which applies the stored
  // band and protocol) until it opens, zemctl is interrupted, or the backoff gives up.
  // stop() is polled between tries.
  Reconnected reopen(const std::function<bool()>& stop);

 private:
  std::string name_;
  uint32_t port_type_;
  Backoff backoff_;
};

}  // namespace zemctl
