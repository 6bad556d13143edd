// SPDX-License-Identifier: Apache-2.0
// Runs the built zemctl as a user runs it, for the tests of its commands.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace zem::testing_tool {

struct ToolRun {
  std::string output;  // standard output and standard error together
  int exit_code = -1;
};

// Runs a shell command line: its output (standard output and error) and exit code.
inline ToolRun run(const std::string& command_line) {
  const std::string command = command_line + " 2>&1";
  ToolRun run;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
  int status = pclose(p);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

inline ToolRun zemctl(const std::string& args) { return run(std::string(ZEM_BINARY_DIR) + "/zemctl " + args); }

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace zem::testing_tool
