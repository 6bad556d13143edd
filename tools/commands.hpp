// SPDX-License-Identifier: Apache-2.0
// zemctl's command table. Every command is a short description with a function that
// calls the library's exported C functions (include/zemdrv.h) and nothing else, and
// reports what it found through Output, which prints readable text or JSON. The
// generic commands (identify, read, write, scan, watch, dump, restore, ndef, ...) go
// through the C++ face of the library, zem::Reader (include/zemdrv.hpp): Context::reader
// works on zemctl's port.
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
// Every command has an example: .example, or its .demo_args (the test ZemctlHelp runs
// each through zemctl's checks of a command line), and belongs to a family of
// tools/help.cpp (by its name or the prefix before "-"), which groups --help, the man
// page and the completion.
//
// `zemctl demo` runs every command marked .demo (with its demo_args) against the
// reader, in the order of demo_order, then name; `zemctl --simulate demo` places the
// demo transponders of every family (the demo set-ups that sim/install.cpp installs)
// in the virtual reader first.
//
// zemctl checks the argument count against .usage before it opens the port (words
// in brackets are optional, ARGS or a word ending in "..." takes any number), and
// refuses options that the command declares neither in .options (zemctl takes them
// out of the arguments: Context::has, Context::option) nor in .usage ("[--csv]": they
// stay in the arguments for the command to read). A command with a .band runs at that
// interface type: zemctl chooses it when --interface-type is absent and refuses
// another one; .protocol likewise for --protocol.
//
// --json output (a stable shape), built as nlohmann::json values by Output and Row:
// one object per command,
//   {"command": NAME, FIELD: VALUE, ..., "result": CODE, "meaning": TEXT}
// with bytes as compact upper-case hex strings ("3412", Output::hex), numbers as
// numbers, lists (inventories, scans) as arrays of objects (Output::rows); a
// transponder's identifier is "id" in every command, its type code "transponder_type"
// and the type's name "type_name"; a physical value KEY carries its unit in "KEY_unit"
// beside it (Output::quantity: "temperature": 23.5, "temperature_unit": "°C"; text
// "temperature: 23.5 °C"). A failed command adds
//   "error": {"kind": "transponder"|"link"|"usage"|"interrupted", "message": TEXT}
// whose object also holds "os_error": {"number": N, "text": TEXT} when the operating
// system gave a reason. Errors before any command ran are {"command": NAME or null,
// "error": {...}}. `demo` prints an array of these objects; `watch` and `ports --watch`
// print JSON lines: one object per event and line, then the command's own. Every
// command's object has a definition in tools/schemas/zemctl.json (the test
// zemctl_json_schemas runs every command and validates its output): a new command or
// member adds its definition there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tools/messages.hpp"

namespace zem {
class Reader;  // include/zemdrv.hpp
}

namespace zemctl {

// The result code that an error_code of zem::Reader holds (0 for none), its export
// noted for the messages (tools/messages.hpp).
inline uint32_t result_of(const std::error_code& ec) { return from(ec); }

// Exit codes of zemctl.
inline constexpr int kExitOk = 0;
inline constexpr int kExitTransponder = 1;  // a result from 1 to 62 (the transponder's or reader's outcome)
inline constexpr int kExitUsage = 2;        // bad options, unknown command, bad arguments
inline constexpr int kExitLink = 3;         // the port cannot be opened, or a result of 63 and above
inline constexpr int kExitInterrupted = 130;  // stopped by Ctrl-C (SIGINT) at a safe point

// The exit code for a result code (of the export noted last: tools/messages.hpp).
int exit_code_for(uint32_t result);

// Thrown by commands (and Context's argument helpers) for a usage error.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Thrown by a command that fails for a reason of its own rather than a library result
// (an interruption, a restore that left blocks unlike the dump): zemctl reports the
// message as an error of that kind ("interrupted", "transponder") and exits with
// exit_code. What the command reported before stays in its output.
struct CommandFailure : std::runtime_error {
  CommandFailure(std::string failure_kind, const std::string& message, int code)
      : std::runtime_error(message), kind(std::move(failure_kind)), exit_code(code) {}
  std::string kind;
  int exit_code;
};

// A physical value's unit, beside its value: JSON gives it as a key of its own, the
// value's key with "_unit" after it ("temperature": 23.5, "temperature_unit": "°C"), text
// after the value ("temperature: 23.5 °C").
inline constexpr const char* kCelsius = "°C";

// A row of a list (a transponder of a scan, a port): named values in order. In text
// mode a row is its values on one line, two spaces apart; in JSON an object.
class Row {
 public:
  Row& text(const std::string& key, const std::string& value);
  Row& number(const std::string& key, long long value);
  Row& real(const std::string& key, double value);
  // A physical value and its unit (see kCelsius).
  Row& quantity(const std::string& key, double value, const std::string& unit);
  Row& boolean(const std::string& key, bool value);
  Row& hex(const std::string& key, const uint8_t* bytes, size_t n);
  Row& hex(const std::string& key, const std::vector<uint8_t>& bytes) { return hex(key, bytes.data(), bytes.size()); }
  // The values of another row after these.
  Row& append(const Row& other);
  const nlohmann::ordered_json& json() const { return json_; }
  std::string line() const;
  // The text value of a key ("" when absent).
  std::string get(const std::string& key) const;

 private:
  void add(const std::string& key, nlohmann::ordered_json value, std::string text);
  nlohmann::ordered_json json_ = nlohmann::ordered_json::object();
  std::vector<std::pair<std::string, std::string>> text_;  // key, text, in order
};

// A JSON value as zemctl prints it: on one line, ", " between members and ": " after
// keys; text that is not UTF-8 has its bad bytes replaced.
std::string json_text(const nlohmann::ordered_json& value);

// Collects what a command reports: text mode prints "key: value" lines at once,
// JSON mode one object per command (an array of them for demo) at the end.
class Output {
 public:
  explicit Output(bool json) : json_(json) {}
  bool json() const { return json_; }

  void text(const std::string& key, const std::string& value);
  void number(const std::string& key, long long value);
  void real(const std::string& key, double value);
  // A physical value and its unit (see kCelsius).
  void quantity(const std::string& key, double value, const std::string& unit);
  void boolean(const std::string& key, bool value);
  void hex(const std::string& key, const uint8_t* bytes, size_t n);  // text "01 02 0A", JSON "01020A"
  // A number that text shows in hex with this many digits ("0x0000FFFF"); JSON as a number.
  void hex_number(const std::string& key, unsigned long long value, int digits);
  // Physical values of one unit: JSON an array of numbers and KEY_unit, text the values
  // and the unit after them.
  void quantities(const std::string& key, const std::vector<double>& values, const std::string& unit);
  // A list of rows: text mode prints one line per row, JSON an array of objects.
  void rows(const std::string& key, const std::vector<Row>& rows);
  // What a write wrote: text "wrote 4 bytes to block 3: 01 02 03 04"; JSON fields
  // "written_to", "written_bytes" and "written".
  void wrote(const std::string& target, const uint8_t* bytes, size_t n);
  // One event of a running command (watch, ports --watch): printed at once, as a line
  // of text or a JSON object on a line of its own (JSON lines).
  void event(const Row& row);
  void event(const nlohmann::ordered_json& object);
  // A free line of text (text mode only; JSON mode ignores it).
  void note(const std::string& line);

  // Used by zemctl itself around each command.
  void begin(const std::string& command);
  void end(uint32_t result);
  // A failed command: text to standard error; in JSON an "error" member of the
  // command's object (or an object of its own when no command ran).
  void error(const std::string& command, uint32_t result);
  void fail(const std::string& command, const std::string& kind, const std::string& message,
            int os_number = 0, const std::string& os_text = "");
  void finish(bool several);  // JSON: prints the collected objects

 private:
  void add(const std::string& key, nlohmann::ordered_json value, const std::string& text_value);
  void close_with_result(uint32_t result);
  bool json_;
  bool open_ = false;  // a command's object is being collected
  nlohmann::ordered_json current_;
  std::vector<nlohmann::ordered_json> objects_;
};

// A progress bar on standard error for operations that take more than about a
// second; shown only on a terminal and never under --json.
class Progress {
 public:
  Progress(const Output& out, size_t total, std::string unit);
  ~Progress();
  void step(size_t done);

 private:
  bool enabled_;
  bool shown_ = false;
  size_t total_;
  std::string unit_;
  long long start_ms_;
};

struct Context {
  int32_t handle = -1;            // the open port; -1 when none was opened
  std::vector<std::string> args;  // the command's own arguments
  Output& out;
  bool simulated = false;         // the port is the virtual reader
  std::string port;               // the port name given (or the library's default), as the library opens it
  // The name the port was given by (a usb: name, a by-id path): looked up again when
  // the port is opened anew after a hang-up.
  std::string port_name;
  uint32_t port_type = 0;         // the port type given
  // Declared options given after the command (.options): name -> value ("" for a flag).
  std::vector<std::pair<std::string, std::string>> options;
  int verbosity = 0;              // -v 1, -vv 2
  bool interface_type_given = false;  // --interface-type was on the command line
  // zemctl's port (and the library's emulation) as a zem::Reader that borrows it.
  zem::Reader* reader = nullptr;

  // Passes a write's result on; on success the output says what was written where.
  uint32_t wrote(uint32_t result, const std::string& target, const std::vector<uint8_t>& data) const;
  // A declared option: given at all, and its value (fallback when absent).
  bool has(const std::string& option) const;
  std::string option(const std::string& option, const std::string& fallback) const;

  // Argument i as a number in [low, high] (decimal or 0x hex); UsageError otherwise.
  long long number(size_t i, long long low, long long high) const;
  // A declared option's value as a number in [low, high] (fallback when absent);
  // UsageError otherwise.
  long long option_number(const std::string& option, long long fallback, long long low, long long high) const;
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
  // With needs_port: decides from the command's arguments whether this run needs the
  // port after all (a command whose offline actions need none); empty: it does.
  std::function<bool(const std::vector<std::string>& args)> port_needed;
  bool demo = false;  // part of `zemctl demo`
  std::vector<std::string> demo_args;
  int demo_order = 100;  // lower first; version and settings come before everyone
  std::string example;   // an example command line for help ("zemctl epc-read 3 0 8")
  int32_t band = 0;      // the interface type the command needs (0: any)
  int32_t protocol = 0;  // the protocol type the command needs (0: any)
  // Options after the command: "--out FILE" takes a value, "--verify" is a flag.
  std::vector<std::string> options;
  bool emulation = false;  // works in emulation mode (--emul) although it needs a port
  bool own_port = false;   // opens the port itself (doctor): zemctl does not open it first
  // A command that works at several interface types (zema: 13.56 MHz and 868 MHz) lists
  // them here instead of .band: zemctl refuses any other, and without --interface-type
  // runs it at the library's band (13.56 MHz) when that is one of them, else the first.
  std::vector<int32_t> bands;
};

// The interface types a command works at: its .band, or its .bands (empty: any).
std::vector<int32_t> command_bands(const Command& command);
// A band as people say it: "125 kHz", "13.56 MHz", "868 MHz", "line mode 5".
std::string band_name(int32_t interface_type);
// Why a command does not run at this interface type ("" when it does): "hf14a-uid works
// at 13.56 MHz (--interface-type 1356), not at 868 MHz".
std::string band_refusal(const Command& command, int32_t interface_type);

// The argument counts that a usage line allows: words outside brackets are needed,
// the rest optional; ARGS or a word ending in "..." takes any number (max -1). Options
// that a usage line names ("[--csv]", "[--id ID]": the word after one in its brackets
// is its value) are the command's own: they stay in its arguments, outside the counts.
struct ArgumentCounts {
  size_t min = 0;
  long max = 0;
  std::vector<std::pair<std::string, bool>> options;  // name, takes a value
};
ArgumentCounts argument_counts(const std::string& usage);

// Help of one command: usage line, help, band, options and example.
std::string command_help(const Command& command);
// Its usage line ("usage: zemctl [options] read START COUNT [UID]") and its example:
// .example, else the command with its demo arguments (empty when it needs arguments
// and has none).
std::string usage_line(const Command& command);
std::string command_example(const Command& command);

// Set by zemctl when the user interrupts (Ctrl-C): long-running commands stop.
bool interrupted();
void set_interrupted();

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
