// SPDX-License-Identifier: Apache-2.0
// The virtual reader on a pseudo-terminal in this process, for tests that are written
// against the public headers only (and compiled as C++17, as a host would be).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zem::cpp_testing {

class VirtualReader {
 public:
  // The reader with the options of zemsim ({"--demo", "iso15693"}, {"--hang-up-after",
  // "2"}, ...; none: an empty field), serving at once.
  explicit VirtualReader(const std::vector<std::string>& options = {});
  ~VirtualReader();
  VirtualReader(const VirtualReader&) = delete;
  VirtualReader& operator=(const VirtualReader&) = delete;

  // The device path a host opens.
  const std::string& path() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zem::cpp_testing
