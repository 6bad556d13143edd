// SPDX-License-Identifier: Apache-2.0
// zemctl's options, environment, exit codes and command families, and --help made
// from them with the command table.
#include "tools/help.hpp"

#include <algorithm>

namespace zemctl {

const std::vector<OptionDoc>& option_docs() {
  static const std::vector<OptionDoc> docs = {
      {.name = "--port",
       .value = "NAME",
       .help = "serial device: a path, a /dev/serial/by-id name, COMn:, usb:VID:PID[:SERIAL] "
               "(default: the library's, \"COM2:\")",
       .more = "COMn: stands for /dev/ttyS(n-1); usb:VID:PID[:SERIAL] is the USB serial adapter with those "
               "ids (zemctl ports lists them).",
       .complete = "port"},
      {.name = "--reader",
       .value = "NAME",
       .help = "the reader [reader.NAME] of the configuration file (zemctl.toml)",
       .more = "Its port (or vendor_id, product_id, serial), port_type, band, protocol and timeout fill in "
               "what the options and ZEMCTL_PORT leave open.",
       .complete = "reader"},
      {.name = "--port-type",
       .value = "N",
       .help = "0 COM port, 1 PC-Card, 2 sequenced, 3 external, 4 none, 5 stream, 6 unchecked",
       .choices = {"0", "1", "2", "3", "4", "5", "6"}},
      {.name = "--interface-type",
       .value = "N",
       .help = "band: 125 (125 kHz), 1356 (13.56 MHz), 868 (868 MHz); line modes 5, 16",
       .more = "A command that needs one band chooses it when this option is absent and refuses another.",
       .choices = {"125", "1356", "868", "5", "16"}},
      {.name = "--protocol",
       .value = "N",
       .help = "frame protocol: 2, 3, 4, 4097, 4098, 4099, 4100, -1 automatic (from the band)",
       .choices = {"2", "3", "4", "4097", "4098", "4099", "4100", "-1"}},
      {.name = "--timeout",
       .value = "MS",
       .help = "retry time of identification and memory operations, in ms",
       .low = 1,
       .high = 4999},
      {.name = "--emul",
       .help = "emulation mode: no reader, fixed answers (a transponder present)",
       .more = "identify, inventory, read, write, reader-id and temperature work without a reader; other "
               "commands say that they need one."},
      {.name = "--simulate",
       .value = "[=child]",
       .help = "start the virtual reader on a pseudo-terminal with every family's demo transponders and use it",
       .more = "=child runs it as a process of its own (zemsim beside zemctl), =inprocess (the default) in "
               "zemctl. Not with --port."},
      {.name = "--sim-option",
       .value = "OPT",
       .help = "pass an option to the virtual reader (zemsim --help), e.g. --sim-option --answer-status=0xF6=10",
       .complete = "sim-option"},
      {.name = "--json", .help = "print results as JSON: an object per command (watch: JSON lines)"},
      {.name = "--trace", .help = "print every frame written and read, with time and hex (standard error)"},
      {.name = "-v",
       .aliases = {"--verbose"},
       .help = "decoded trace on standard error: command and its name, status, lengths, frame kind",
       .more = "The names and the frame kinds come from the library's own tables (zem_trace_decode, "
               "zem_command_name); a wrong checksum is said."},
      {.name = "-vv", .help = "decoded trace with the bytes"},
      {.name = "--version", .help = "zemctl's and the library's version"},
      {.name = "--help", .aliases = {"-h"}, .help = "this text (zemctl help COMMAND: one command)"},
      {.name = "--man", .help = "print the manual page (roff) and end", .hidden = true},
      {.name = "--bash-completion", .help = "print the bash completion script and end", .hidden = true},
      {.name = "--check-args",
       .help = "check the options, the command and its arguments, then end before any port is opened",
       .hidden = true},
  };
  return docs;
}

const std::vector<EnvironmentDoc>& environment_docs() {
  static const std::vector<EnvironmentDoc> docs = {
      {"ZEMCTL_PORT", "the port when --port is absent (it comes before the port of --reader)"},
      {"ZEMDRV_LOW_LATENCY", "0 keeps USB serial adapters out of low-latency mode (the library asks for it)"},
      {"XDG_CONFIG_HOME", "where the configuration file zemdrv/zemctl.toml is looked for first (else ~/.config)"},
      {"HOME", "~/.config/zemdrv/zemctl.toml when XDG_CONFIG_HOME is unset"},
      {"APPDATA", "on Windows, where zemdrv\\zemctl.toml is looked for"},
      {"ZEMCTL_SYSFS_ROOT", "a directory that stands for / where zemctl reads sys/class/tty and dev/ (for tests)",
       true},
  };
  return docs;
}

const std::vector<ExitCodeDoc>& exit_code_docs() {
  static const std::vector<ExitCodeDoc> docs = {
      {kExitOk, "success"},
      {kExitTransponder, "a transponder-level result (1..62): no transponder answered, or it refused"},
      {kExitUsage, "a usage error: bad options, an unknown command, bad arguments (nothing was sent)"},
      {kExitLink, "a link failure: the port cannot be opened, no reply, or another result of 63 and above"},
      {130, "interrupted by Ctrl-C (dump and restore stop at the next block boundary and say how far they came)"},
  };
  return docs;
}

const std::vector<FamilyDoc>& family_docs() {
  static const std::vector<FamilyDoc> docs = {
      {"transponders", {},
       {"identify", "inventory", "read", "write", "scan", "watch", "dump", "restore", "temperature",
        "transponder-type", "band-demo"}},
      {"the reader, its port and its line", {},
       {"version", "settings", "ports", "doctor", "reader", "device-info", "search", "load-key", "gps", "demo",
        "help"}},
      {"the zemlog logging device", {}, {"zemlog"}},
      {"the tarnq sensor", {}, {"tarnq"}},
      {"Unique, FDX-B, PSK and Titan", {125}, {"lf", "titan"}},
      {"ISO 15693", {1356}, {"iso15693"}},
      {"my-d", {1356}, {"myd"}},
      {"ISO 14443A, MIFARE Ultralight and NTAG", {1356}, {"hf14a", "ul", "ntag"}},
      {"NDEF messages", {1356}, {"ndef"}},
      {"LEGIC", {1356}, {"legic"}},
      {"zemk", {1356}, {"zemk"}},
      {"zemd", {1356}, {"zemd"}},
      {"zemg", {1356}, {"zemg"}},
      {"PicoTag", {1356}, {"picotag"}},
      {"I-CODE1", {1356}, {"ic1"}},
      {"ICU", {1356}, {"icu"}},
      {"zeml and zemp", {1356}, {"zeml", "zemp"}},
      {"tarnv, qdx and tarnp sensors", {1356}, {"tarnv", "qdx", "tarnp"}},
      {"variosens labels", {1356}, {"variosens"}},
      {"zema loggers", {1356, 868}, {"zema"}},
      {"EPC Gen 2", {868}, {"epc", "uhf", "uii"}},
      {"the long-range reader", {868}, {"lr"}},
      {"the cn module", {868}, {"cn"}},
  };
  return docs;
}

std::string band_title(const std::vector<int32_t>& bands) {
  if (bands.empty()) return "every band";
  std::string out;
  for (size_t i = 0; i < bands.size(); ++i) {
    const int32_t b = bands[i];
    const std::string name = b == 125 ? "125 kHz" : b == 1356 ? "13.56 MHz" : b == 868 ? "868 MHz" : std::to_string(b);
    out += (i == 0 ? "" : i + 1 == bands.size() ? " and " : ", ") + name;
  }
  return out;
}

const FamilyDoc* family_of(const std::string& command) {
  for (const FamilyDoc& f : family_docs())
    for (const std::string& n : f.names)
      if (command == n || command.rfind(n + "-", 0) == 0) return &f;
  return nullptr;
}

namespace {

// demo and help are zemctl's own, outside the command table.
const std::vector<Command>& builtin_commands() {
  static const std::vector<Command> builtins = {
      {.name = "demo",
       .help = "a short session: every command marked for the demo",
       .example = "zemctl --simulate demo"},
      {.name = "help",
       .usage = "[COMMAND]",
       .help = "the arguments, band and an example of a command",
       .needs_port = false,
       .example = "zemctl help read"},
  };
  return builtins;
}

// Text broken into lines of at most width columns, the first after a head of the given
// width, the others indented as far.
std::string wrapped(const std::string& text, size_t indent, size_t width) {
  std::string out, line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += line + "\n" + std::string(indent, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  return out + line + "\n";
}

// "  head   text", the text wrapped; the head on a line of its own when it is too wide.
std::string help_row(const std::string& head, const std::string& text, size_t column) {
  std::string out = "  " + head;
  if (out.size() + 1 > column) out += "\n" + std::string(column, ' ');
  else out += std::string(column - out.size(), ' ');
  return out + wrapped(text, column, 80);
}

}  // namespace

std::string option_help_text(const OptionDoc& o) {
  std::string text = o.help;
  if (o.high >= o.low && o.choices.empty()) text += " (" + std::to_string(o.low) + ".." + std::to_string(o.high) + ")";
  return text;
}

std::string option_with_value(const OptionDoc& o) {
  if (o.value.empty()) return o.name;
  return o.name + (o.value[0] == '[' ? "" : " ") + o.value;
}

const Command* find_documented(const std::string& name) {
  for (const Command& c : builtin_commands())
    if (c.name == name) return &c;
  return find_command(name);
}

std::vector<CommandGroup> command_groups() {
  std::vector<const Command*> all = commands();
  for (const Command& c : builtin_commands()) all.push_back(&c);
  std::vector<CommandGroup> groups;
  for (const FamilyDoc& f : family_docs()) {
    CommandGroup g{band_title(f.bands) + ": " + f.title, {}};
    for (const Command* c : all)
      if (family_of(c->name) == &f) g.commands.push_back(c);
    if (!g.commands.empty()) groups.push_back(std::move(g));
  }
  CommandGroup other{"other commands", {}};
  for (const Command* c : all)
    if (family_of(c->name) == nullptr) other.commands.push_back(c);
  if (!other.commands.empty()) groups.push_back(std::move(other));
  return groups;
}

std::string help_text() {
  std::string out = "usage: zemctl [options] COMMAND [ARGS...]\noptions:\n";
  for (const OptionDoc& o : option_docs()) {
    if (o.hidden) continue;
    const std::string head = o.aliases.empty() ? "" : o.aliases[0].size() < o.name.size() ? o.aliases[0] + ", " : "";
    const std::string tail = !o.aliases.empty() && head.empty() ? ", " + o.aliases[0] : "";
    out += help_row(head + option_with_value(o) + tail, option_help_text(o), 25);
  }
  out += "environment:\n";
  for (const EnvironmentDoc& e : environment_docs())
    if (!e.tests_only) out += help_row(e.name, e.help, 25);
  out += "exit codes:\n";
  for (const ExitCodeDoc& e : exit_code_docs()) out += help_row(std::to_string(e.code), e.help, 25);
  out += "commands, by band and family (zemctl help COMMAND: arguments, band, example):\n";
  for (const CommandGroup& g : command_groups()) {
    out += " " + g.heading + "\n";
    for (const Command* c : g.commands)
      out += help_row(c->name + (c->usage.empty() ? "" : " " + c->usage), c->help, 33);
  }
  return out;
}

}  // namespace zemctl
