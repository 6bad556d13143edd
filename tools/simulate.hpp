// SPDX-License-Identifier: Apache-2.0
// The virtual reader behind `zemctl --simulate`: in this process on a thread of its
// own, or as a child zemsim; either way on a pseudo-terminal that zemctl opens as
// its port.
#pragma once

#if !defined(_WIN32)
#include <sys/types.h>
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zemctl {

struct SimulationOptions {
  bool child = false;      // run zemsim as a child process instead of in-process
  int32_t protocol = 3;    // the host's protocol type
  bool sequenced = false;  // the host uses a sequenced port
  std::vector<std::string> reader_options;  // zemsim's options (sim/options.hpp)
};

class Simulation {
 public:
  Simulation();
  ~Simulation();  // stops the reader (and ends the child that it started)
  // Starts the reader; the terminal's device path, or an empty string with *error set.
  std::string start(const SimulationOptions& options, std::string* error);

 private:
  struct InProcess;
  std::unique_ptr<InProcess> in_process_;
  long long child_ = -1;  // the child zemsim's process id
};

}  // namespace zemctl
