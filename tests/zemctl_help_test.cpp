// SPDX-License-Identifier: Apache-2.0
// zemctl's help against what zemctl does: every command's example passes the checks
// that zemctl applies to a command line, the commands are grouped by band and family,
// and the options and ranges that the help and the man page name are those that the
// option parser takes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/zemctl_run.hpp"

namespace {

using zem::testing_tool::contains;
using zem::testing_tool::run;
using zem::testing_tool::ToolRun;
using zem::testing_tool::zemctl;

// The command groups of --help: heading -> command names, in order.
std::vector<std::pair<std::string, std::vector<std::string>>> help_groups() {
  const ToolRun r = zemctl("--help");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  std::istringstream lines(r.output.substr(r.output.find("\ncommands")));
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  const std::regex heading("^ (\\S.*)$"), command("^  ([a-z0-9][a-z0-9-]*)( .*)?$");
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, m, heading)) groups.push_back({m[1], {}});
    else if (std::regex_match(line, m, command) && !groups.empty()) groups.back().second.push_back(m[1]);
  }
  return groups;
}

std::vector<std::string> help_commands() {
  std::vector<std::string> names;
  for (const auto& [heading, commands] : help_groups()) names.insert(names.end(), commands.begin(), commands.end());
  return names;
}

// The example line of `zemctl help NAME` (without "  example: "), or "".
std::string example_of(const std::string& name) {
  const ToolRun r = zemctl("help " + name);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::regex example("(^|\\n)  example: (zemctl [^\\n]*)");
  std::smatch m;
  return std::regex_search(r.output, m, example) ? std::string(m[2]) : "";
}

TEST(ZemctlHelp, EveryCommandHasAnExampleThatPassesZemctlsOwnChecks) {
  const std::vector<std::string> names = help_commands();
  ASSERT_GT(names.size(), 100u);
  for (const std::string& name : names) {
    const std::string example = example_of(name);
    ASSERT_FALSE(example.empty()) << name << " has no example";
    EXPECT_TRUE(contains(example + " ", " " + name + " ")) << name << ": " << example;
    // The same checks as a run, up to where the port would be opened.
    const ToolRun r = run("ZEMCTL_PORT= " + std::string(ZEM_BINARY_DIR) + "/zemctl --check-args " +
                          example.substr(std::string("zemctl ").size()));
    EXPECT_EQ(r.exit_code, 0) << example << "\n" << r.output;
  }
}

TEST(ZemctlHelp, CheckArgsRefusesWhatARunRefuses) {
  // Counts, options and bands, all before any port: --check-args stops where the port
  // would be opened and says nothing when the command line is sound.
  struct Case {
    const char* args;
    int exit_code;
  };
  for (const Case& c : std::vector<Case>{{"read 0 16", 0},
                                         {"read 0", 2},
                                         {"read 0 16 E004 01", 2},
                                         {"write 4 01020304 --lock", 0},
                                         {"write 4 01020304 --frob", 2},
                                         {"dump --out", 2},
                                         {"--interface-type 868 ndef read", 2},
                                         {"--timeout 0 version", 2},
                                         {"frobnicate", 2}}) {
    const ToolRun r = zemctl(std::string("--check-args ") + c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args << "\n" << r.output;
    if (c.exit_code == 0) {
      EXPECT_EQ(r.output, "") << c.args;
    }
  }
}

TEST(ZemctlHelp, CommandsAreGroupedByBandAndFamily) {
  const auto groups = help_groups();
  std::map<std::string, std::string> group_of;
  for (const auto& [heading, commands] : groups) {
    EXPECT_NE(heading, "other commands") << "commands that no family names: " << commands.front();
    for (const std::string& c : commands) {
      EXPECT_EQ(group_of.count(c), 0u) << c << " in two groups";
      group_of[c] = heading;
    }
  }
  EXPECT_EQ(group_of["identify"], "every band: transponders");
  EXPECT_EQ(group_of["dump"], "every band: transponders");
  EXPECT_EQ(group_of["demo"], "every band: the reader, its port and its line");
  EXPECT_EQ(group_of["help"], "every band: the reader, its port and its line");
  EXPECT_EQ(group_of["iso15693-read"], "13.56 MHz: ISO 15693");
  EXPECT_EQ(group_of["ntag-version"], "13.56 MHz: ISO 14443A, MIFARE Ultralight and NTAG");
  EXPECT_EQ(group_of["ul-read"], "13.56 MHz: ISO 14443A, MIFARE Ultralight and NTAG");
  EXPECT_EQ(group_of["titan-write"], "125 kHz: Unique, FDX-B, PSK and Titan");
  EXPECT_EQ(group_of["epc-read"], "868 MHz: EPC Gen 2");
  EXPECT_EQ(group_of["zema-log"], "13.56 MHz and 868 MHz: zema loggers");
  // A command that needs one band is in a group of that band.
  const std::map<std::string, std::string> band_names = {{"125", "125 kHz"}, {"1356", "13.56 MHz"}, {"868", "868 MHz"}};
  const std::regex band("\\n  band: --interface-type (\\d+) ");
  for (const auto& [name, heading] : group_of) {
    std::smatch m;
    const std::string help = zemctl("help " + name).output;
    if (!std::regex_search(help, m, band)) continue;
    ASSERT_EQ(band_names.count(m[1]), 1u) << name;
    EXPECT_TRUE(contains(heading.substr(0, heading.find(':')), band_names.at(m[1]))) << name << ": " << heading;
  }
}

// The option names that zemctl's option parser compares with (tools/zemctl.cpp).
std::set<std::string> parsed_options() {
  std::ifstream in(std::string(ZEM_SOURCE_DIR) + "/tools/zemctl.cpp");
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  const std::string body = source.substr(source.find("Options parse_options("));
  std::set<std::string> out;
  const std::regex compared("name == \"(-[-a-z]*)\"");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), compared); it != std::sregex_iterator(); ++it)
    out.insert((*it)[1]);
  return out;
}

// The options that the man page's OPTIONS section names (".TP" tags).
std::set<std::string> man_options() {
  const ToolRun r = zemctl("--man");
  EXPECT_EQ(r.exit_code, 0);
  const std::string page = r.output;
  const size_t from = page.find(".SH OPTIONS"), to = page.find(".SH", from + 1);
  std::istringstream lines(page.substr(from, to - from));
  std::set<std::string> out;
  std::string line, previous;
  const std::regex word("\\\\fB((\\\\-)+[a-z\\\\-]*)\\\\fR");
  while (std::getline(lines, line)) {
    if (previous == ".TP")
      for (auto it = std::sregex_iterator(line.begin(), line.end(), word); it != std::sregex_iterator(); ++it)
        out.insert(std::regex_replace(std::string((*it)[1]), std::regex("\\\\-"), "-"));
    previous = line;
  }
  return out;
}

TEST(ZemctlHelp, TheManPageNamesEveryOptionTheParserTakesAndNoOther) {
  const std::set<std::string> parsed = parsed_options(), documented = man_options();
  ASSERT_GT(parsed.size(), 15u);
  EXPECT_EQ(documented, parsed);
  // --help lists them too, but for those that serve the build and the tests.
  const std::string help = zemctl("--help").output;
  for (const std::string& o : parsed) {
    if (o == "--man" || o == "--bash-completion" || o == "--check-args") continue;
    EXPECT_TRUE(std::regex_search(help, std::regex("\\n  (-\\S+, )?" + o + "[ ,=\\[\\n]"))) << o;
  }
}

TEST(ZemctlHelp, TheRangesAndChoicesOfTheHelpAreThoseThatTheParserChecks) {
  const std::string help = zemctl("--help").output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(help, m, std::regex("\\n  --timeout MS [^(]*\\((\\d+)\\.\\.(\\d+)\\)")));
  const long low = std::stol(m[1]), high = std::stol(m[2]);
  EXPECT_EQ(zemctl("--check-args --timeout " + std::to_string(low) + " version").exit_code, 0);
  EXPECT_EQ(zemctl("--check-args --timeout " + std::to_string(high) + " version").exit_code, 0);
  EXPECT_EQ(zemctl("--check-args --timeout " + std::to_string(low - 1) + " version").exit_code, 2);
  EXPECT_EQ(zemctl("--check-args --timeout " + std::to_string(high + 1) + " version").exit_code, 2);

  // The values that the completion offers are those that the parser takes.
  auto offered = [](const std::string& option) {
    const ToolRun r = run("bash -c 'source <(" + std::string(ZEM_BINARY_DIR) +
                          "/zemctl --bash-completion); COMP_WORDS=(zemctl " + option +
                          " \"\"); COMP_CWORD=2; _zemctl; echo \"${COMPREPLY[*]}\"'");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    std::vector<std::string> words;
    std::istringstream in(r.output);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
  };
  struct Choice {
    const char* option;
    size_t count;
    const char* refused;
  };
  for (const Choice& c : std::vector<Choice>{{"--interface-type", 5, "900"}, {"--protocol", 8, "4101"},
                                             {"--port-type", 7, "7"}}) {
    const std::vector<std::string> values = offered(c.option);
    EXPECT_EQ(values.size(), c.count) << c.option;
    for (const std::string& v : values)
      EXPECT_EQ(zemctl(std::string("--check-args ") + c.option + " " + v + " version").exit_code, 0)
          << c.option << " " << v;
    EXPECT_EQ(zemctl(std::string("--check-args ") + c.option + " " + c.refused + " version").exit_code, 2)
        << c.option;
  }
}

}  // namespace
