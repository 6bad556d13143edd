// SPDX-License-Identifier: Apache-2.0
// The virtual reader for the C++17 tests: zemsim's reader and options, in-process.
#include "tests/cpp/virtual_reader.hpp"

#include <gtest/gtest.h>

#include "sim/options.hpp"
#include "sim/reader.hpp"

namespace zem::cpp_testing {

struct VirtualReader::State {
  sim::Reader reader;
  // Declared after reader because its initializer uses it; destruction runs in reverse, so server
  // goes first.
  sim::PtyServer server{reader};
};

VirtualReader::VirtualReader(const std::vector<std::string>& options) : state_(std::make_unique<State>()) {
  sim::SimOptions so;
  const std::string error = sim::apply_options(state_->reader, so, options);
  // GoogleTest's ASSERT macros cannot be used in a constructor, so a failure here is recorded and
  // the remaining steps still run.
  EXPECT_EQ(error, "");
  for (const std::string& demo : so.demos) EXPECT_TRUE(sim::place_demo(state_->reader, demo)) << demo;
  std::string why;
  EXPECT_TRUE(state_->server.open(&why)) << why;
  // Started last, once the options and demo transponders are in place.
  state_->server.start();
}

// Defined here, where State is complete, as unique_ptr needs to delete it.
VirtualReader::~VirtualReader() { state_->server.stop(); }

const std::string& VirtualReader::path() const { return state_->server.path(); }

}  // namespace zem::cpp_testing
