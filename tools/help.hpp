// SPDX-License-Identifier: Apache-2.0
// zemctl's own documentation, written once: its options, environment variables, exit
// codes and the families that group the command table. `zemctl --help`, the man page
// (`zemctl --man`) and the bash completion (`zemctl --bash-completion`) are generated
// from these tables and from the command table (tools/commands.hpp), so that they list
// the same things.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/commands.hpp"

namespace zemctl {

// An option of zemctl itself (before the command).
struct OptionDoc {
  std::string name;                  // "--port"
  std::vector<std::string> aliases;  // other spellings ("-h")
  std::string value;                 // its value's placeholder ("NAME"), "" for a flag,
                                     // "[=child]" for an optional attached value
  std::string help;                  // one line for --help
  std::string more;                  // what the man page adds ("" for nothing)
  std::vector<std::string> choices;  // the values it takes, when they are few
  long long low = 0, high = -1;      // else the range of a number (high < low: none)
  std::string complete;              // what the completion offers besides the choices: "port" (device
                                     // paths), "reader" (the configuration's), "sim-option" (zemsim's)
  bool hidden = false;               // for the build and the tests: not in --help
};
const std::vector<OptionDoc>& option_docs();
// Its help with its range ("... (1..4999)").
std::string option_help_text(const OptionDoc& option);
// Its name with its value, as typed ("--port NAME", "--simulate[=child]").
std::string option_with_value(const OptionDoc& option);

struct EnvironmentDoc {
  std::string name;
  std::string help;
  bool tests_only = false;  // not in --help
};
const std::vector<EnvironmentDoc>& environment_docs();

struct ExitCodeDoc {
  int code;
  std::string help;
};
const std::vector<ExitCodeDoc>& exit_code_docs();

// A family of commands: the names it holds (a name, or a prefix before "-") and the
// bands it works on (empty: any band, whatever --interface-type is).
struct FamilyDoc {
  std::string title;
  std::vector<int32_t> bands;
  std::vector<std::string> names;
};
const std::vector<FamilyDoc>& family_docs();

// "125 kHz", "13.56 MHz", "868 MHz"; "every band" for none.
std::string band_title(const std::vector<int32_t>& bands);

// The family of a command (the one that names it, else nullptr).
const FamilyDoc* family_of(const std::string& command);

// The commands of each family, in the families' order (a command that no family
// names comes last, under "other commands"). demo and help belong to zemctl itself.
struct CommandGroup {
  std::string heading;  // "13.56 MHz: ISO 15693"
  std::vector<const Command*> commands;
};
std::vector<CommandGroup> command_groups();
// A command of the table, or demo or help; nullptr for none.
const Command* find_documented(const std::string& name);

// zemctl --help.
std::string help_text();
// zemctl --man: the man page zemctl(1) in roff.
std::string man_page();
// zemctl --bash-completion: the completion script for bash.
std::string bash_completion();

}  // namespace zemctl
