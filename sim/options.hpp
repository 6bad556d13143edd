// SPDX-License-Identifier: Apache-2.0
// Command-line options of the virtual reader, shared by zemsim and `zemctl --simulate`
// (which passes them on with --sim-option).
#pragma once

#include <string>
#include <vector>

#include "sim/reader.hpp"
#include "sim/scenario.hpp"

namespace zem::sim {

struct SimOptions {
  Pacing pacing;
  std::vector<std::string> demos;
  // --scenario FILE: the field follows this (ScenarioPlayer), instead of demos.
  std::optional<Scenario> scenario;
  bool list_demos = false;
  bool help = false;
};

// Applies args[i] (and the value that follows it, when it takes one) to the reader
// and opts, advancing i past what it used. Returns an error message, or an empty
// string on success.
std::string apply_option(Reader& reader, SimOptions& opts, const std::vector<std::string>& args, size_t& i);
// Applies every argument; the first error, or empty.
std::string apply_options(Reader& reader, SimOptions& opts, const std::vector<std::string>& args);
// Every option, once: the usage text, zemsim's man page and zemctl's completion of
// --sim-option are made from this list.
struct OptionDoc {
  std::string name;   // "--demo"
  std::string value;  // its value's placeholder ("NAME"), "" for a flag
  std::string help;
};
const std::vector<OptionDoc>& option_docs();
// The option lines for a usage text (of option_docs(), or of the options given).
std::string option_help();
std::string option_lines(const std::vector<OptionDoc>& options);

}  // namespace zem::sim
