// SPDX-License-Identifier: Apache-2.0
// zemctl: the reader from the command line, through the library's exported C functions.
//
//   zemctl [options] COMMAND [ARGS...]
//
// Exit codes: 0 success, 1 a transponder-level result (1..62) or no transponder
// answered, 2 a usage error, 3 a link failure (the port cannot be opened, or another
// result of 63 and above): tools/messages.hpp decides.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sim/options.hpp"
#include "tools/commands.hpp"
#include "tools/config.hpp"
#include "tools/help.hpp"
#include "tools/os.hpp"
#include "tools/port_names.hpp"
#include "tools/simulate.hpp"
#include "tools/trace_decode.hpp"
#include "zemdrv.h"
#include "zemdrv.hpp"

namespace {

using namespace zemctl;

struct Options {
  std::optional<std::string> port;
  std::string port_name;  // the name the port was given by (before a usb: name was looked up)
  std::optional<std::string> reader;  // --reader NAME: a reader of the configuration file
  uint32_t port_type = 0;
  bool port_type_given = false;
  std::optional<int32_t> interface_type;
  std::optional<int32_t> protocol;
  std::optional<uint32_t> timeout_ms;
  bool emulation = false;
  bool simulate = false;
  bool simulate_child = false;
  std::vector<std::string> sim_options;
  bool json = false;
  bool trace = false;
  int verbosity = 0;
  bool port_from_environment = false;
  bool check_only = false;  // --check-args: stop before any port is opened
  std::string command;
  std::vector<std::string> args;
};

// The options, environment, exit codes and commands (tools/help.cpp).
void usage(FILE* out) { std::fprintf(out, "%s", help_text().c_str()); }

// Whether errors are JSON objects: known before the options are parsed to the end.
bool g_json_errors = false;

// Does not return, so the code after a failed check can count on valid input. With --json the
// message becomes an error object with the usage line joined on; otherwise it goes to standard
// error.
[[noreturn]] void usage_error(const std::string& message, const std::string& command = "",
                              const std::string& usage_line = "") {
  if (g_json_errors) {
    Output out(true);
    out.fail(command, "usage", message + (usage_line.empty() ? "" : "; " + usage_line));
    out.finish(false);
  } else {
    std::fprintf(stderr, "zemctl: %s%s\n", message.c_str(), usage_line.empty() ? " (see zemctl --help)" : "");
    if (!usage_line.empty()) std::fprintf(stderr, "%s\n", usage_line.c_str());
  }
  std::exit(kExitUsage);
}

// The whole text as a number (decimal, 0x hex), or LLONG_MIN when it is none.
long long parse_integer(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || end == text.c_str() || *end != '\0') return LLONG_MIN;
  return v;
}

long long parse_number(const std::string& option, const std::string& text, long long low, long long high) {
  const long long v = parse_integer(text);
  if (v == LLONG_MIN || v < low || v > high)
    usage_error(option + " needs a number from " + std::to_string(low) + " to " + std::to_string(high) +
                ", not \"" + text + "\"");
  return v;
}

// The settings the library accepts, refused here with what is allowed before any port is
// touched (the library's own refusal is a bare result code).
constexpr long long kTimeoutMin = 1;
constexpr long long kTimeoutMax = 4999;
constexpr long long kInterfaceTypes[] = {125, 1356, 868, 5, 16};
constexpr long long kProtocolTypes[] = {2, 3, 4, 4097, 4098, 4099, 4100, -1};

template <std::size_t N>
long long parse_choice(const std::string& option, const std::string& text, const long long (&allowed)[N],
                       const char* what) {
  const long long v = parse_integer(text);
  if (std::find(std::begin(allowed), std::end(allowed), v) == std::end(allowed))
    usage_error(option + " takes " + what + ", not \"" + text + "\"");
  return v;
}

// "--name=value" into its name and value (true), or "--name" alone (false).
bool split_option(const std::string& a, std::string* name, std::string* value) {
  // Only the first = splits: --sim-option=--answer-status=0xF6=10 gives the value
  // --answer-status=0xF6=10.
  const auto eq = a.find('=');
  *name = a.substr(0, eq);
  *value = eq == std::string::npos ? "" : a.substr(eq + 1);
  return eq != std::string::npos;
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int k = 1; k < argc; ++k)
    if (std::string(argv[k]) == "--json") g_json_errors = true;
  int i = 1;
  auto value = [&](const std::string& option, const std::string& inline_value, bool has_inline) {
    if (has_inline) return inline_value;
    if (i + 1 >= argc) usage_error(option + " needs a value");
    return std::string(argv[++i]);
  };
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.size() < 2 || a[0] != '-') break;
    std::string name, inline_value;
    const bool has_inline = split_option(a, &name, &inline_value);
    if (name == "--port") {
      o.port = value(name, inline_value, has_inline);
    } else if (name == "--reader") {
      o.reader = value(name, inline_value, has_inline);
    } else if (name == "--port-type") {
      o.port_type = uint32_t(parse_number(name, value(name, inline_value, has_inline), 0, 6));
      o.port_type_given = true;
    } else if (name == "--interface-type") {
      o.interface_type = int32_t(parse_choice(name, value(name, inline_value, has_inline), kInterfaceTypes,
                                              "a band: 125 (125 kHz), 1356 (13.56 MHz), 868 (868 MHz), or a line mode 5, 16"));
    } else if (name == "--protocol") {
      o.protocol = int32_t(parse_choice(name, value(name, inline_value, has_inline), kProtocolTypes,
                                        "2, 3, 4, 4097, 4098, 4099, 4100, or -1 automatic"));
    } else if (name == "--timeout") {
      const std::string text = value(name, inline_value, has_inline);
      const long long ms = parse_integer(text);
      if (ms < kTimeoutMin || ms > kTimeoutMax)
        usage_error("timeout must be " + std::to_string(kTimeoutMin) + ".." + std::to_string(kTimeoutMax) +
                    " ms, not \"" + text + "\"");
      o.timeout_ms = uint32_t(ms);
    } else if (name == "--emul") {
      o.emulation = true;
    } else if (name == "--simulate") {
      o.simulate = true;
      if (has_inline && inline_value == "child") o.simulate_child = true;
      else if (has_inline && inline_value != "inprocess") usage_error("--simulate takes =child or =inprocess");
    } else if (name == "--sim-option") {
      o.sim_options.push_back(value(name, inline_value, has_inline));
    } else if (name == "--json") {
      o.json = true;
    } else if (name == "--trace") {
      o.trace = true;
    } else if (name == "-v" || name == "--verbose") {
      o.verbosity = std::max(o.verbosity, 1);
    } else if (name == "-vv") {
      o.verbosity = 2;
    } else if (name == "--version") {
      uint32_t major = 0, minor = 0;
      c_get_driver_version(&major, &minor);
      std::printf("zemctl %u.%u (zemdrv %u.%u)\n", unsigned(major), unsigned(minor), unsigned(major),
                  unsigned(minor));
      std::exit(kExitOk);
    } else if (name == "--help" || name == "-h") {
      usage(stdout);
      std::exit(kExitOk);
    } else if (name == "--man" || name == "--bash-completion") {
      std::printf("%s", (name == "--man" ? man_page() : bash_completion()).c_str());
      std::exit(kExitOk);
    } else if (name == "--check-args") {
      o.check_only = true;
    } else {
      usage_error("unknown option " + a);
    }
  }
  if (i >= argc) usage_error("no command given");
  o.command = argv[i++];
  for (; i < argc; ++i) o.args.emplace_back(argv[i]);
  if (o.simulate && o.port) usage_error("--simulate and --port exclude each other");
  if (!o.port && !o.simulate) {
    if (const char* env = std::getenv("ZEMCTL_PORT"); env != nullptr && *env != '\0') {
      o.port = env;
      o.port_from_environment = true;
    }
  }
  if (o.reader) {
    // The configuration file's reader fills in what the command line and ZEMCTL_PORT left open.
    std::string error;
    const std::vector<std::string> files = config_files();
    const std::optional<ReaderConfig> r = find_reader(*o.reader, files, &error);
    if (!error.empty()) usage_error("--reader " + *o.reader + ": " + error);
    if (!r) {
      std::string list;
      for (const std::string& f : files) list += (list.empty() ? "" : ", ") + f;
      usage_error("no reader \"" + *o.reader + "\" in the configuration files (" + list + ")");
    }
    if (!o.port && !o.simulate && r->port) o.port = r->port;
    if (!o.port_type_given && r->port_type) o.port_type = *r->port_type;
    if (!o.interface_type && r->band) o.interface_type = r->band;
    if (!o.protocol && r->protocol) o.protocol = r->protocol;
    if (!o.timeout_ms && r->timeout_ms) o.timeout_ms = r->timeout_ms;
  }
  if (o.port) o.port_name = *o.port;
  if (!o.sim_options.empty() && !o.simulate) usage_error("--sim-option needs --simulate");
  {
    zem::sim::Reader probe;
    zem::sim::SimOptions so;
    std::string e = zem::sim::apply_options(probe, so, o.sim_options);
    if (!e.empty()) usage_error("--sim-option: " + e);
  }
  return o;
}

// Trace lines go to standard error, so that the results on standard output stay
// readable (and valid JSON).
struct TraceState {
  bool started = false;
  uint32_t first_ms = 0;
  bool raw = false;          // --trace or -vv: the bytes
  bool decoded = false;      // -v: what they mean
  bool reply_begun = false;  // the first piece of the reply to the last request was read
  std::string command;       // the zemctl command running
  TraceDecoder decoder;
};

void print_trace(uint32_t direction, uint32_t ticks_ms, const uint8_t* bytes, uint32_t count, void* context) {
  observe_link(direction, count);  // for the messages of a link failure
  auto* state = static_cast<TraceState*>(context);
  if (!state->raw && !state->decoded) return;
  if (!state->started) {
    state->started = true;
    state->first_ms = ticks_ms;
  }
  const unsigned at = unsigned(ticks_ms - state->first_ms);
  if (state->decoded) {
    std::string what;
    if (direction == 0) {
      what = "-> " + state->decoder.request(bytes, count);
      state->reply_begun = false;
    } else if (!state->reply_begun) {
      what = "<- " + state->decoder.reply(bytes, count);
      state->reply_begun = true;
    } else {
      what = "<- " + std::to_string(count) + " more bytes";
    }
    std::fprintf(stderr, "zemctl %6u ms %s: %s\n", at, state->command.c_str(), what.c_str());
  }
  if (state->raw) {
    const std::string hex = zem::sim::hex_string(zem::sim::Bytes(bytes, bytes + count));
    std::fprintf(stderr, "trace %6u ms %s %s\n", at, direction == 0 ? "write" : "read ", hex.c_str());
  }
}

std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string usage_line_of(const Command& c) { return usage_line(c); }

// Runs one command; returns its exit code.
int run_command(const Command& command, Context& context, Output& out, bool in_demo, TraceState& trace) {
  if (in_demo && !out.json()) {
    std::string head = "== " + command.name;
    for (const auto& a : context.args) head += " " + a;
    out.note(head + " ==");
  }
  trace.command = command.name;
  start_of_command();
  out.begin(command.name);
  uint32_t result = 0;
  try {
    result = command.run(context);
  } catch (const UsageError& e) {
    out.fail(command.name, "usage", command.name + ": " + std::string(e.what()) +
                                        (out.json() ? "" : "\n" + usage_line_of(command)));
    return kExitUsage;
  } catch (const CommandFailure& e) {
    out.fail(command.name, e.kind, command.name + ": " + e.what());
    return e.exit_code;
  }
  if (result == 0) out.end(result);
  else out.error(command.name, result);
  return exit_code_for(result);
}

int worse(int a, int b) {
  auto rank = [](int code) {
    return code == kExitInterrupted ? 4 : code == kExitLink ? 3 : code == kExitUsage ? 2 : code == kExitTransponder ? 1 : 0;
  };
  return rank(b) > rank(a) ? b : a;
}

// Why the port did not open, as the operating system says it, with a hint for the
// usual causes.
struct OpenFailure {
  std::string message;
  // The system's error number, or 0 when the library has none to report.
  int number = 0;
  std::string text;
};

OpenFailure open_failure(const std::string& port, uint32_t result, bool port_given) {
  OpenFailure f;
  char text[256] = {};
  int32_t number = 0;
  zem_last_os_error(&number, text, sizeof text);
  f.number = number;
  f.text = text;
  const std::string path = library_device_path(port);
  f.message = "cannot open " + port + ": ";
  if (number != 0) {
    f.message += text;
    if (number == EACCES || number == EPERM) f.message += " (is the user in the dialout group?)";
  } else {
    f.message += "result " + std::to_string(result) + " (" + meaning_of("c_initialize", result) + ")";
  }
  if (path != port) f.message += " (" + port + " is " + path + ")";
  if (!port_given)
    f.message += "; no port was given (--port NAME, ZEMCTL_PORT or --reader NAME): zemctl ports lists the serial "
                 "devices, zemctl doctor PORT tells why one does not answer";
  else if (number == EBUSY || number == EACCES || number == EPERM)
    f.message += "; zemctl doctor " + port + " tells more";
  return f;
}

// The command's own options (declared in .options) out of its arguments; an option it
// does not declare is a usage error. Options that its usage line names stay in its
// arguments for the command to read (not counted as arguments: *counted gets the
// others). A lone "-" or a negative number is an argument.
std::vector<std::pair<std::string, std::string>> take_options(const Command& command, std::vector<std::string>& args,
                                                              const std::string& usage_line, size_t* counted) {
  // Each word goes one of three ways: a plain argument stays and is counted, an option named in
  // the usage line stays uncounted, and a declared option moves to the returned list. If "--x N"
  // is declared, "--x 5" becomes the pair of --x and 5, and neither word stays in args.
  const ArgumentCounts usage_counts = argument_counts(command.usage);
  *counted = 0;
std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // "-5" passes as a number because a digit follows the dash; "-.5" would be taken for an
    // option.
    const bool looks_like_option = a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9');
    if (!looks_like_option) {
      rest.push_back(a);
      ++*counted;
      continue;
    }
    std::string name, value;
    const bool has_inline = split_option(a, &name, &value);
    const auto named = std::find_if(usage_counts.options.begin(), usage_counts.options.end(),
                                    [&](const auto& o) { return o.first == name; });
    if (named != usage_counts.options.end()) {
      rest.push_back(a);  // the command reads it itself
      // The value moves along with its option, so the next pass neither counts it as an argument
      // nor takes it for an option.
      if (named->second && !has_inline && i + 1 < args.size()) rest.push_back(args[++i]);
      continue;
    }
    const std::string* declared = nullptr;
    for (const auto& o : command.options)
      if (o.substr(0, o.find(' ')) == name) declared = &o;
    if (declared == nullptr) usage_error(command.name + ": unknown option " + a, command.name, usage_line);
    // A space in the declaration marks an option with a value, as in "--x N"; without one it is a
    // flag, and --x=5 is refused.
    const bool takes_value = declared->find(' ') != std::string::npos;
    if (takes_value && !has_inline) {
      if (i + 1 >= args.size()) usage_error(command.name + ": " + name + " needs a value", command.name, usage_line);
      value = args[++i];
    } else if (!takes_value && has_inline) {
      usage_error(command.name + ": " + name + " takes no value", command.name, usage_line);
    }
    options.emplace_back(name, value);
  }
  // Replaced only after the loop, which still reads args and holds references into it.
  args = rest;
  return options;
}


}  // namespace

int main(int argc, char** argv) {
  Options o = parse_options(argc, argv);
  if (o.command == "help") {
    if (o.args.empty()) {
      usage(stdout);
      return kExitOk;
    }
    if (o.args.size() > 1) usage_error("help takes one command");
    const Command* c = find_documented(o.args[0]);
    if (c == nullptr) usage_error("unknown command " + o.args[0]);
    std::printf("%s", command_help(*c).c_str());
    return kExitOk;
  }
  const bool demo = o.command == "demo";
  const Command* command = demo ? nullptr : find_command(o.command);
  if (!demo && command == nullptr) usage_error("unknown command " + o.command, o.command);
  if (demo && !o.args.empty()) usage_error("demo takes no arguments", "demo", "usage: zemctl [options] demo");

  const bool interface_type_given = o.interface_type.has_value();  // on the command line
  std::vector<std::pair<std::string, std::string>> command_options;
  if (command != nullptr) {
    const std::string line = usage_line_of(*command);
    if (std::find(o.args.begin(), o.args.end(), "--help") != o.args.end() ||
        std::find(o.args.begin(), o.args.end(), "-h") != o.args.end()) {
      std::printf("%s", command_help(*command).c_str());
      return kExitOk;
    }
    size_t counted = 0;
    command_options = take_options(*command, o.args, line, &counted);
    // The argument count is checked before the port is opened.
    const ArgumentCounts counts = argument_counts(command->usage);
    if (counted < counts.min)
      usage_error(command->name + ": missing argument", command->name, line);
    if (counts.max >= 0 && counted > static_cast<size_t>(counts.max))
      usage_error(command->name + ": too many arguments (" + std::to_string(counted) + ")", command->name, line);
    if (o.emulation && command->needs_port && !command->emulation)
      usage_error(command->name + " does not work in emulation mode (--emul): it needs a reader", command->name);
    // A command that needs one band (or protocol) runs at it.
    // Refused before the port is opened, with the band it needs.
    if (const std::vector<int32_t> bands = command_bands(*command); !bands.empty()) {
      if (o.interface_type && !band_refusal(*command, *o.interface_type).empty())
        usage_error(band_refusal(*command, *o.interface_type), command->name, line);
      if (!o.interface_type && band_refusal(*command, 1356).empty()) o.interface_type = 1356;
      if (!o.interface_type) o.interface_type = bands.front();
    }
    if (command->protocol != 0) {
      if (o.protocol && *o.protocol != command->protocol)
        usage_error(command->name + " needs --protocol " + std::to_string(command->protocol), command->name, line);
      o.protocol = command->protocol;
    }
  }
  if (o.check_only) return kExitOk;

  TraceState trace;
  trace.raw = o.trace || o.verbosity >= 2;
  trace.decoded = o.verbosity >= 1;
  zem_set_trace_hook(print_trace, &trace);  // also what the link did, for the messages
  // Emulation answers with its fixed transponder present.
  if (o.emulation) {
    c_emul_on();
    c_tag_appeared();
  }

  os::on_interrupt(set_interrupted);  // a second Ctrl-C ends zemctl at once

  Simulation simulation;
  if (o.simulate) {
    SimulationOptions so;
    so.child = o.simulate_child;
    so.protocol = o.protocol.value_or(o.interface_type.value_or(1356) == 868 ? 4 : 3);
    so.sequenced = o.port_type == 2;
    so.reader_options = o.sim_options;
    std::string error;
    std::string path = simulation.start(so, &error);
    if (path.empty()) {
      Output out(o.json);
      out.fail(o.command, "link", "cannot start the virtual reader: " + error);
      out.finish(false);
      return kExitLink;
    }
    o.port = path;
  }

  // A port named by what it is (usb:VID:PID[:SERIAL]) is looked up among the devices
  // (a command that opens the port itself, doctor, looks it up and reports it itself).
  if (o.port && is_usb_name(*o.port) && (command == nullptr || !command->own_port)) {
    const ResolvedPort resolved = resolve_port(*o.port);
    if (resolved.path.empty()) {
      Output out(o.json);
      out.fail(o.command, "link", "cannot open " + *o.port + ": " + resolved.error);
      out.finish(false);
      return kExitLink;
    }
    o.port = resolved.path;
  }

  // Settings first: while no port is open they are only stored, and opening the
  // port applies them.
  const std::wstring port_w = o.port ? widen(*o.port) : std::wstring();
  c_set_port_type(o.port_type, o.port ? port_w.c_str() : nullptr);
  if (o.protocol) {
    if (uint32_t r = c_set_protocol_type(*o.protocol); r != 0)
      usage_error("protocol type " + std::to_string(*o.protocol) + " refused: result " + std::to_string(r) + " (" +
                  meaning_of("c_set_protocol_type", r) + ")");
  }
  if (o.interface_type) {
    if (uint32_t r = c_set_interface_type(*o.interface_type); r != 0)
      usage_error("interface type " + std::to_string(*o.interface_type) + " refused: result " + std::to_string(r) +
                  " (" + meaning_of("c_set_interface_type", r) + ")");
  }
  if (o.timeout_ms) {
    if (uint32_t r = c_set_timeout(*o.timeout_ms); r != 0)
      usage_error("timeout " + std::to_string(*o.timeout_ms) + " refused: result " + std::to_string(r) + " (" +
                  meaning_of("c_set_timeout", r) + ")");
  }

  std::vector<const Command*> to_run;
  if (demo) {
    for (const Command* c : commands())
      if (c->demo && (!o.emulation || !c->needs_port || c->emulation)) to_run.push_back(c);
    std::stable_sort(to_run.begin(), to_run.end(),
                     [](const Command* a, const Command* b) { return a->demo_order < b->demo_order; });
  } else {
    to_run.push_back(command);
  }
  const bool needs_port = std::any_of(to_run.begin(), to_run.end(), [&](const Command* c) {
    return c->needs_port && (demo || !c->port_needed || c->port_needed(o.args));
  });
  const bool own_port = std::any_of(to_run.begin(), to_run.end(), [](const Command* c) { return c->own_port; });

  const std::string port_name = o.port.value_or("COM2:");
  set_link_port(port_name);
  int32_t handle = -1;
  int own_fd = -1;
  bool opened = false;
  // A port given on the command line is opened even for a command that needs none
  // (settings then shows its handle).
  const bool port_given = o.port.has_value() && !o.port_from_environment;
  if (!o.emulation && !own_port && (needs_port || port_given)) {
    if (o.port_type == 3 || o.port_type == 5 || o.port_type == 6) {
      own_fd = os::open_own_device(port_name);
      if (own_fd < 0) {
        const int reason = errno;
        Output out(o.json);
        std::string message = "cannot open " + port_name + ": " + std::strerror(reason);
        if (reason == EACCES || reason == EPERM) message += " (is the user in the dialout group?)";
        out.fail(o.command, "link", message, reason, std::strerror(reason));
        out.finish(false);
        return kExitLink;
      }
      c_set_handle(own_fd);
      handle = own_fd;
    } else {
      uint32_t r = c_initialize();
      if (r != 0) {
        const OpenFailure f = open_failure(port_name, r, o.port.has_value());
        Output out(o.json);
        out.fail(o.command, "link", f.message + (o.port_from_environment ? " (the port of ZEMCTL_PORT)" : ""),
                 f.number, f.text);
        out.finish(false);
        return kExitLink;
      }
      handle = c_get_handle();
      opened = true;
    }
  }

  Output out(o.json);
  int exit_code = kExitOk;
  zem::Reader reader = zem::Reader::borrow(handle);
  const int32_t base_band = c_get_interface_type();
  // The protocol type as stored (-1: automatic, which follows the band).
  const int32_t base_protocol = o.protocol.value_or(-1);
  int32_t protocol_set = base_protocol;
  for (const Command* c : to_run) {
    Context context{.handle = handle,
                    .args = demo ? c->demo_args : o.args,
                    .out = out,
                    .simulated = o.simulate,
                    .port = port_name,
                    .port_name = o.port_name.empty() ? port_name : o.port_name,
                    .port_type = o.port_type,
                    .options = demo ? decltype(command_options){} : command_options,
                    .verbosity = o.verbosity,
                    .interface_type_given = interface_type_given,
                    .reader = &reader};
    // In the demo a command that needs its own band or protocol runs at it, the others at
    // the session's; the line changes only where the next command needs another.
    if (demo) {
      const int32_t protocol = c->protocol != 0 ? c->protocol : base_protocol;
      const int32_t band = band_refusal(*c, base_band).empty() ? base_band : command_bands(*c).front();
      if (protocol != protocol_set) {
        c_set_protocol_type(protocol);
        protocol_set = protocol;
      }
      if (band != c_get_interface_type()) c_set_interface_type(band);
    }
    const int code = run_command(*c, context, out, demo, trace);
    exit_code = worse(exit_code, code);
    if (!demo && exit_code == kExitUsage) break;
    // A port that hung up or vanished stops the sequence at the first link loss.
    if (code == kExitLink && opened && c_get_handle() == -1) {
      char text[256] = {};
      int32_t number = 0;
      zem_last_os_error(&number, text, sizeof text);
      const std::string why = number != 0 ? std::string(" (") + text + ")" : "";
      if (demo) out.fail("demo", "link", "the link to the reader was lost" + why + "; stopping", number, text);
      else if (!o.json) std::fprintf(stderr, "zemctl: the link to the reader was lost%s\n", why.c_str());
      opened = false;
      break;
    }
  }
  out.finish(demo);

  if (opened) c_terminate();
  if (own_fd >= 0) {
    c_set_handle(-1);
    os::close_own_device(own_fd);
  }
  zem_set_trace_hook(nullptr, nullptr);
  return exit_code;
}
