// zemctl's command table. Every command is a short description with a function that
// calls the library's exported C functions (include/zemdrv.h) and nothing else, and
// reports what it found through Output, which prints readable text or JSON.
//
// A family adds its commands in its own file tools/cmd_<family>.cpp:
//
//   // tools/cmd_zemd.cpp
//   #include "tools/commands.hpp"
//   #include "zemdrv.h"
//   namespace {
//   uint32_t read_block(zemctl::Context& c) {
//     const uint32_t block = c.number(0, 0, 255);       // a bad argument is a usage error
//     uint8_t out[5] = {};
//     uint32_t r = zemd_c_read_block(c.handle, block, out);
//     if (r == 0) c.out.hex("block", out + 1, out[0] < 5 ? out[0] : 4);
//     return r;                                         // the result code decides the exit code
//   }
//   }  // namespace
//   ZEMCTL_COMMAND({.name = "zemd-read-block", .usage = "BLOCK",
//                   .help = "read one zemd block", .run = read_block,
//                   .demo = true, .demo_args = {"0"}});
//
// `zemctl demo` runs every command marked .demo (with its demo_args) against the
// reader, in the order of demo_order, then name; `zemctl --simulate demo` places the
// demo transponders of every family (sim/ ZEM_SIM_DEMO) in the virtual reader first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zemctl {

// Exit codes of zemctl.
inline constexpr int kExitOk = 0;
inline constexpr int kExitTransponder = 1;  // a result from 1 to 62 (the transponder's or reader's outcome)
inline constexpr int kExitUsage = 2;        // bad options, unknown command, bad arguments
inline constexpr int kExitLink = 3;         // the port cannot be opened, or a result of 63 and above

// The exit code for a result code.
int exit_code_for(uint32_t result);

// Thrown by commands (and Context's argument helpers) for a usage error.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Collects what a command reports: text mode prints "key: value" lines at once,
// JSON mode one object per command (an array of them for demo) at the end.
class Output {
 public:
  explicit Output(bool json) : json_(json) {}
  bool json() const { return json_; }

  void text(const std::string& key, const std::string& value);
  void number(const std::string& key, long long value);
  void real(const std::string& key, double value);
  void boolean(const std::string& key, bool value);
  void hex(const std::string& key, const uint8_t* bytes, size_t n);  // "01 02 0A"
  void list(const std::string& key, const std::vector<std::string>& values);
  // A free line of text (text mode only; JSON mode ignores it).
  void note(const std::string& line);

  // Used by zemctl itself around each command.
  void begin(const std::string& command);
  void end(uint32_t result);
  void error(const std::string& command, uint32_t result);
  void finish(bool several);  // JSON: prints the collected objects

 private:
  void add(const std::string& key, const std::string& json_value, const std::string& text_value);
  bool json_;
  std::string current_;
  std::vector<std::string> objects_;
};

struct Context {
  int32_t handle = -1;            // the open port; -1 when none was opened
  std::vector<std::string> args;  // the command's own arguments
  Output& out;
  bool simulated = false;         // the port is the virtual reader
  std::string port;               // the port name given (or the library's default)
  uint32_t port_type = 0;         // the port type given

  // Argument i as a number in [low, high] (decimal or 0x hex); UsageError otherwise.
  long long number(size_t i, long long low, long long high) const;
  // Argument i as hex bytes ("01 02" or "0102"); UsageError when empty or not hex.
  std::vector<uint8_t> hex(size_t i) const;
  // Argument i as text; UsageError when missing.
  const std::string& text(size_t i) const;
  // Argument i, or fallback when there are fewer arguments.
  std::string optional(size_t i, const std::string& fallback) const;
};

struct Command {
  std::string name;
  std::string usage;  // the arguments, for --help ("BLOCK DATA")
  std::string help;   // one line
  std::function<uint32_t(Context&)> run;
  bool needs_port = true;
  bool demo = false;  // part of `zemctl demo`
  std::vector<std::string> demo_args;
  int demo_order = 100;  // lower first; version and settings come before everyone
};

// Adds a command; a later registration of the same name replaces the earlier one.
bool register_command(Command command);
// Every command, by name.
std::vector<const Command*> commands();
const Command* find_command(const std::string& name);

#define ZEMCTL_CONCAT_INNER(a, b) a##b
#define ZEMCTL_CONCAT(a, b) ZEMCTL_CONCAT_INNER(a, b)
#define ZEMCTL_COMMAND(...)                                                      \
  [[maybe_unused]] static const bool ZEMCTL_CONCAT(zemctl_command_, __LINE__) = \
      ::zemctl::register_command(::zemctl::Command __VA_ARGS__)

}  // namespace zemctl
