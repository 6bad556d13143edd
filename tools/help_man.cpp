// SPDX-License-Identifier: Apache-2.0
// zemctl's man page (zemctl --man), from its option, environment and exit-code tables
// and the command table; the build installs what this prints as zemctl(1).
#include <cstdint>

#include "tools/help.hpp"
#include "tools/manpage.hpp"
#include "zemdrv.h"

namespace zemctl {
namespace {

namespace man = zem::manpage;

std::string option_tag(const OptionDoc& o) {
  std::string tag = man::bold(o.name);
  for (const std::string& a : o.aliases) tag += ", " + man::bold(a);
  if (!o.value.empty()) tag += (o.value[0] == '[' ? "" : " ") + man::usage(o.value);
  return tag;
}

std::string options_section() {
  std::string out = man::section("OPTIONS");
  out += man::paragraph("Options come before the command; a value follows its option as the next word or after "
                        "\"=\" (--port=/dev/ttyUSB0), and -- ends the options.");
  for (const OptionDoc& o : option_docs())
    if (!o.hidden) out += man::tagged(option_tag(o), option_help_text(o) + (o.more.empty() ? "" : ". " + o.more));
  out += man::subsection("For the build and the tests");
  for (const OptionDoc& o : option_docs())
    if (o.hidden) out += man::tagged(option_tag(o), option_help_text(o));
  return out;
}

std::string command_entry(const Command& c) {
  std::string tag = man::bold(c.name) + (c.usage.empty() ? "" : " " + man::usage(c.usage));
  for (const std::string& o : c.options) tag += " [" + man::usage(o) + "]";
  std::string body = man::escape(c.help) + "\n";
  auto line = [&](const std::string& roff) { body += ".br\n" + roff + "\n"; };
  if (c.band != 0)
    line(man::escape("Band: ") + man::literal("--interface-type " + std::to_string(c.band)) +
         man::escape(" (chosen when --interface-type is absent)."));
  if (c.protocol != 0)
    line(man::escape("Protocol: ") + man::literal("--protocol " + std::to_string(c.protocol)) +
         man::escape(" (chosen when --protocol is absent)."));
  if (!c.needs_port) line(man::escape("Needs no reader."));
  if (const std::string example = command_example(c); !example.empty())
    line(man::escape("Example: ") + man::bold(example));
  return ".TP\n" + tag + "\n" + body;
}

std::string commands_section() {
  std::string out = man::section("COMMANDS");
  out += man::paragraph("By band and family. zemctl help COMMAND shows the same for one command.");
  for (const CommandGroup& g : command_groups()) {
    out += man::subsection(g.heading);
    for (const Command* c : g.commands) out += command_entry(*c);
  }
  return out;
}

const char* const kJsonShape =
    "With --json every command prints one JSON object: {\"command\": NAME, FIELD: VALUE, ..., \"result\": CODE, "
    "\"meaning\": TEXT}. Bytes are compact upper-case hex strings (\"3412\"), numbers are numbers, lists "
    "(inventories, scans) are arrays of objects. A transponder's identifier is \"id\" in every command, its type "
    "code \"transponder_type\" and the type's name \"type_name\"; a physical value KEY carries its unit in "
    "KEY_unit beside it (\"timeout\": 1000, \"timeout_unit\": \"ms\"). A failed command adds \"error\": "
    "{\"kind\": \"transponder\"|\"link\"|\"usage\", \"message\": TEXT}, whose object also holds \"os_error\": "
    "{\"number\": N, \"text\": TEXT} when the operating system gave a reason; an error before any command ran is "
    "{\"command\": NAME or null, \"error\": {...}}. demo prints an array of these objects. watch and ports --watch "
    "print JSON lines: one object a line for each event, then the command's own object when it ends. The JSON "
    "Schemas of every command's object and of watch's events are installed in share/zemdrv/schemas (zemctl.json, "
    "watch-event.json).";

}  // namespace

std::string man_page() {
  uint32_t major = 0, minor = 0;
  c_get_driver_version(&major, &minor);
  std::string page = man::title("zemctl", "zemdrv " + std::to_string(major) + "." + std::to_string(minor));
  page += man::section("NAME") + "zemctl \\- drive a zemr RFID reader from the command line\n";
  page += man::section("SYNOPSIS") + ".B zemctl\n[\\fIoptions\\fR] \\fICOMMAND\\fR [\\fIARGS\\fR...]\n";
  page += man::section("DESCRIPTION") + ".B zemctl\n" +
          man::escape("opens the reader's serial line through the zemdrv library, chooses band and frame protocol, "
                      "and runs one command: identify and inventory transponders, read and write their memory, "
                      "drive the reader itself, or read sensor transponders. zemctl --help lists the options and "
                      "commands; zemctl demo runs the commands marked for the demo.") +
          "\n";
  page += options_section();
  page += commands_section();
  page += man::section("JSON OUTPUT") + man::escape(kJsonShape) + "\n";
  page += man::section("FILES");
  page += man::tagged(man::italic("$XDG_CONFIG_HOME/zemdrv/zemctl.toml") + " (else " +
                          man::italic("~/.config/zemdrv/zemctl.toml") + "), " + man::italic("/etc/zemdrv/zemctl.toml"),
                      "the configuration file (TOML) with named readers ([reader.NAME]: port or vendor_id, "
                      "product_id, serial; port_type, band, protocol, timeout); the first file that names the "
                      "reader is used.");
  page += man::section("ENVIRONMENT");
  for (const EnvironmentDoc& e : environment_docs()) page += man::tagged(man::bold(e.name), e.help);
  page += man::section("EXIT STATUS");
  for (const ExitCodeDoc& e : exit_code_docs()) page += man::tagged(man::bold(std::to_string(e.code)), e.help);
  page += man::paragraph("A sequence (demo) ends with the worst of its commands' codes.");
  page += man::section("EXAMPLES");
  page += man::verbatim({"zemctl --simulate demo", "zemctl --port /dev/ttyUSB0 --interface-type 1356 iso15693-inventory",
                         "zemctl --port /dev/ttyUSB0 --interface-type 868 --protocol 4 epc-inventory",
                         "zemctl --port /dev/ttyUSB0 --json watch --bands 1356,868 --hold-off 1000",
                         "zemctl --port /dev/ttyUSB0 dump --out tag.json",
                         "zemctl --port /dev/ttyUSB0 restore tag.json --verify",
                         "zemctl --port /dev/ttyUSB0 ndef write --uri https://example.com", "zemctl ports --watch",
                         "zemctl doctor usb:0403:6001", "zemctl --reader bench watch --reconnect"});
  page += man::section("SEE ALSO") + ".BR zemsim (1)\n";
  return page;
}

}  // namespace zemctl
