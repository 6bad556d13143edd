// zemctl: the reader from the command line, through the library's exported C functions.
//
//   zemctl [options] COMMAND [ARGS...]
//
// Exit codes: 0 success, 1 a transponder-level result (1..62), 2 a usage error,
// 3 a link failure (the port cannot be opened, or a result of 63 and above).
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sim/options.hpp"
#include "tools/commands.hpp"
#include "tools/simulate.hpp"
#include "zemdrv.h"

namespace {

using namespace zemctl;

struct Options {
  std::optional<std::string> port;
  uint32_t port_type = 0;
  std::optional<int32_t> interface_type;
  std::optional<int32_t> protocol;
  std::optional<uint32_t> timeout_ms;
  bool emulation = false;
  bool simulate = false;
  bool simulate_child = false;
  std::vector<std::string> sim_options;
  bool json = false;
  bool trace = false;
  std::string command;
  std::vector<std::string> args;
};

void usage(FILE* out) {
  std::fprintf(out,
               "usage: zemctl [options] COMMAND [ARGS...]\n"
               "options:\n"
               "  --port NAME            serial device (default: the library's, \"COM2:\")\n"
               "  --port-type N          0 COM port, 1 PC-Card, 2 sequenced, 3 external, 4 none, 5 stream, 6 unchecked\n"
               "  --interface-type N     125, 1356, 868 (or line modes 5, 16)\n"
               "  --protocol N           2, 3, 4, 4097, 4098, 4099, 4100, -1 automatic\n"
               "  --timeout MS           retry time of identification and memory operations (1..4999)\n"
               "  --emul                 emulation mode: no reader, fixed answers\n"
               "  --simulate[=child]     start the virtual reader on a pseudo-terminal and use it\n"
               "  --sim-option OPT       pass an option to the virtual reader (zemsim --help),\n"
               "                         e.g. --sim-option --answer-status=0xF6=10\n"
               "  --json                 print results as JSON\n"
               "  --trace                print every frame written and read (standard error)\n"
               "  --help                 this text and the commands\n"
               "exit codes: 0 success, 1 transponder-level result, 2 usage error, 3 link failure\n"
               "commands:\n");
  for (const Command* c : commands()) {
    std::string head = c->name + (c->usage.empty() ? "" : " " + c->usage);
    std::fprintf(out, "  %-30s %s\n", head.c_str(), c->help.c_str());
  }
  std::fprintf(out, "  %-30s %s\n", "demo", "a short session: every command marked for the demo");
}

[[noreturn]] void usage_error(const std::string& message) {
  std::fprintf(stderr, "zemctl: %s (see zemctl --help)\n", message.c_str());
  std::exit(kExitUsage);
}

long long parse_number(const std::string& option, const std::string& text, long long low, long long high) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || end == text.c_str() || *end != '\0' || v < low || v > high)
    usage_error(option + " needs a number from " + std::to_string(low) + " to " + std::to_string(high) +
                ", not \"" + text + "\"");
  return v;
}

Options parse_options(int argc, char** argv) {
  Options o;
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
    std::string name = a, inline_value;
    bool has_inline = false;
    if (auto eq = a.find('='); eq != std::string::npos) {
      name = a.substr(0, eq);
      inline_value = a.substr(eq + 1);
      has_inline = true;
    }
    if (name == "--port") {
      o.port = value(name, inline_value, has_inline);
    } else if (name == "--port-type") {
      o.port_type = uint32_t(parse_number(name, value(name, inline_value, has_inline), 0, 6));
    } else if (name == "--interface-type") {
      o.interface_type = int32_t(parse_number(name, value(name, inline_value, has_inline), -2147483648LL, 2147483647LL));
    } else if (name == "--protocol") {
      o.protocol = int32_t(parse_number(name, value(name, inline_value, has_inline), -2147483648LL, 2147483647LL));
    } else if (name == "--timeout") {
      o.timeout_ms = uint32_t(parse_number(name, value(name, inline_value, has_inline), 0, 4294967295LL));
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
    } else if (name == "--help" || name == "-h") {
      usage(stdout);
      std::exit(kExitOk);
    } else {
      usage_error("unknown option " + a);
    }
  }
  if (i >= argc) usage_error("no command given");
  o.command = argv[i++];
  for (; i < argc; ++i) o.args.emplace_back(argv[i]);
  if (o.simulate && o.port) usage_error("--simulate and --port exclude each other");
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
};

void print_trace(uint32_t direction, uint32_t ticks_ms, const uint8_t* bytes, uint32_t count, void* context) {
  auto* state = static_cast<TraceState*>(context);
  if (!state->started) {
    state->started = true;
    state->first_ms = ticks_ms;
  }
  const std::string hex = zem::sim::hex_string(zem::sim::Bytes(bytes, bytes + count));
  std::fprintf(stderr, "trace %6u ms %s %s\n", unsigned(ticks_ms - state->first_ms),
               direction == 0 ? "write" : "read ", hex.c_str());
}

std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// For port types 3, 5 and 6 the host opens the device itself and hands the
// descriptor over.
int open_own_device(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return -1;
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
  return fd;
}

// Runs one command; returns its exit code.
int run_command(const Command& command, Context& context, Output& out, bool in_demo) {
  if (in_demo && !out.json()) {
    std::string head = "== " + command.name;
    for (const auto& a : context.args) head += " " + a;
    out.note(head + " ==");
  }
  out.begin(command.name);
  uint32_t result = 0;
  try {
    result = command.run(context);
  } catch (const UsageError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "zemctl: %s: %s\n", command.name.c_str(), e.what());
    return kExitUsage;
  }
  out.end(result);
  if (result != 0) out.error(command.name, result);
  return exit_code_for(result);
}

int worse(int a, int b) {
  auto rank = [](int code) { return code == kExitLink ? 3 : code == kExitUsage ? 2 : code == kExitTransponder ? 1 : 0; };
  return rank(b) > rank(a) ? b : a;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse_options(argc, argv);
  const bool demo = o.command == "demo";
  const Command* command = demo ? nullptr : find_command(o.command);
  if (!demo && command == nullptr) usage_error("unknown command " + o.command);
  if (demo && !o.args.empty()) usage_error("demo takes no arguments");

  TraceState trace;
  if (o.trace) zem_set_trace_hook(print_trace, &trace);
  if (o.emulation) c_emul_on();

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
      std::fprintf(stderr, "zemctl: cannot start the virtual reader: %s\n", error.c_str());
      return kExitLink;
    }
    o.port = path;
  }

  // Settings first: while no port is open they are only stored, and opening the
  // port applies them.
  const std::wstring port_w = o.port ? widen(*o.port) : std::wstring();
  c_set_port_type(o.port_type, o.port ? port_w.c_str() : nullptr);
  if (o.protocol) {
    if (uint32_t r = c_set_protocol_type(*o.protocol); r != 0)
      usage_error("protocol type " + std::to_string(*o.protocol) + " refused: result " + std::to_string(r) + " (" +
                  zem_result_meaning(r) + ")");
  }
  if (o.interface_type) {
    if (uint32_t r = c_set_interface_type(*o.interface_type); r != 0)
      usage_error("interface type " + std::to_string(*o.interface_type) + " refused: result " + std::to_string(r) +
                  " (" + zem_result_meaning(r) + ")");
  }
  if (o.timeout_ms) {
    if (uint32_t r = c_set_timeout(*o.timeout_ms); r != 0)
      usage_error("timeout " + std::to_string(*o.timeout_ms) + " refused: result " + std::to_string(r) + " (" +
                  zem_result_meaning(r) + ")");
  }

  std::vector<const Command*> to_run;
  if (demo) {
    for (const Command* c : commands())
      if (c->demo) to_run.push_back(c);
    std::stable_sort(to_run.begin(), to_run.end(),
                     [](const Command* a, const Command* b) { return a->demo_order < b->demo_order; });
  } else {
    to_run.push_back(command);
  }
  const bool needs_port = std::any_of(to_run.begin(), to_run.end(), [](const Command* c) { return c->needs_port; });

  const std::string port_name = o.port.value_or("COM2:");
  int32_t handle = -1;
  int own_fd = -1;
  bool opened = false;
  if (!o.emulation && (needs_port || o.port)) {
    if (o.port_type == 3 || o.port_type == 5 || o.port_type == 6) {
      own_fd = open_own_device(port_name);
      if (own_fd < 0) {
        std::fprintf(stderr, "zemctl: cannot open port %s: %s\n", port_name.c_str(), std::strerror(errno));
        return kExitLink;
      }
      c_set_handle(own_fd);
      handle = own_fd;
    } else {
      uint32_t r = c_initialize();
      if (r != 0) {
        std::fprintf(stderr, "zemctl: cannot open port %s: result %u (%s)\n", port_name.c_str(), unsigned(r),
                     zem_result_meaning(r));
        return kExitLink;
      }
      handle = c_get_handle();
      opened = true;
    }
  }

  Output out(o.json);
  int exit_code = kExitOk;
  for (const Command* c : to_run) {
    Context context{.handle = handle,
                    .args = demo ? c->demo_args : o.args,
                    .out = out,
                    .simulated = o.simulate,
                    .port = port_name,
                    .port_type = o.port_type};
    exit_code = worse(exit_code, run_command(*c, context, out, demo));
    if (!demo && exit_code == kExitUsage) break;
  }
  out.finish(demo);

  if (opened) c_terminate();
  if (own_fd >= 0) {
    c_set_handle(-1);
    ::close(own_fd);
  }
  zem_set_trace_hook(nullptr, nullptr);
  return exit_code;
}
