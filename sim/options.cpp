// SPDX-License-Identifier: Apache-2.0
// Command-line options of the virtual reader.
#include "sim/options.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "sim/field_leave.hpp"
#include "sim/sensor_bus.hpp"

namespace zem::sim {
namespace {

// Turns command-line arguments into settings of a Reader and a SimOptions. apply_options() walks
// the list and hands each position to apply_option(), which splits off an inline value, fetches
// and checks values through two lambdas and stores the result; demos and pacing only collect in
// SimOptions for the caller to act on. Errors travel as text, and an empty string means success.
// Arguments take effect in order, so a later option can overwrite an earlier one, and those
// applied before an error stay applied. The help text comes from a separate table.
bool parse_number(const std::string& text, long long low, long long high, long long* out) {
  char* end = nullptr;
  // strtoll reports overflow through errno and does not clear it on success, so a stale value
  // would reject a good number.
  errno = 0;
  // Base 0 lets the prefix choose: 0x1F is 31, 010 is octal 8, 10 is ten.
  long long v = std::strtoll(text.c_str(), &end, 0);
  // end at the start means no digits were found (empty text too); a character left at end means
  // trailing text, as in 12ms. On failure *out keeps its old value.
  if (errno != 0 || end == text.c_str() || *end != '\0' || v < low || v > high) return false;
  *out = v;
  return true;
}

}  // namespace

// apply_option() does not read this table, so a new option needs a row here and a branch there.
const std::vector<OptionDoc>& option_docs() {
  static const std::vector<OptionDoc> docs = {
      {"--protocol", "N", "host protocol type the reader expects first (2, 3, 4, 4097, 4098, 4100)"},
      {"--sequenced", "", "the host is on a sequenced port: echo its link sequence byte"},
      {"--link-flag", "", "on a sequenced port, set bit 0x40 of the answer's start byte"},
      {"--reader-id", "HEX", "data of the reader identification answer (0xF6)"},
      {"--device-data", "HEX", "the 8 bytes of the device information answer (0x17)"},
      {"--version", "N", "the version in the device information (0..65535)"},
      {"--answer-status", "C=S", "answer command C (any frame) with status S and no data"},
      {"--unknown-status", "N", "answer commands without a handler with this status"},
      {"--turnaround-ms", "N", "wait this long before each answer (the reader's own time)"},
      {"--demo", "NAME", "place a family's demo transponders (\"all\": every family)"},
      {"--list-demos", "", "list the demo names"},
      {"--pace-baud", "N", "send answer bytes at this baud rate (10 bits a byte)"},
      {"--turnaround-us", "N", "wait this long before each answer on the terminal"},
      {"--line-baud", "N", "answer only when the host's line is at this baud rate"},
      {"--latency-timer-ms", "N", "pass answers on as a USB serial adapter with this latency timer does"},
      {"--gps-every-ms", "N", "a GPS receiver on the line sends its sentences every N ms"},
      {"--leave-after-ms", "N", "the transponders leave the field N ms after the first request"},
      {"--hang-up-after", "N", "hang up the terminal after answering N requests (an unplugged reader)"},
      {"--scenario", "FILE", "play a scenario (JSON): transponders arrive and leave, the reader goes off and on"},
      {"--fault", "KIND[@N]",
       "from request N on (default 1) every answer is lost (silence), corrupt (bad-checksum) or cut (truncate)"},
      {"--help", "", "these options (also -h)"},
  };
  return docs;
}

std::string option_help() { return option_lines(option_docs()); }

std::string option_lines(const std::vector<OptionDoc>& options) {
  std::string text;
  for (const OptionDoc& o : options) {
    std::string head = o.name + (o.value.empty() ? "" : " " + o.value);
    // Pads to 20 columns so that the help texts line up; max() keeps resize() from cutting a
    // longer head.
    head.resize(std::max<size_t>(head.size(), 20), ' ');
    text += "  " + head + "  " + o.help + "\n";
  }
  return text;
}

std::string apply_option(Reader& reader, SimOptions& opts, const std::vector<std::string>& args, size_t& i) {
  // "--name value" or "--name=value".
  std::string a = args[i];
  std::string value;
  std::optional<std::string> inline_value;
  // Only the first = splits, so --answer-status=0x43=1 leaves 0x43=1 as the value.
  if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
    inline_value = a.substr(eq + 1);
    a = a.substr(0, eq);
  }
  // Captures i by reference: a separate value moves i onto that value, an inline one leaves i on
  // the option.
  auto take = [&]() -> bool {
    if (inline_value) {
      value = *inline_value;
      return true;
    }
    // The next argument is taken even if it starts with a dash, which is what lets "--protocol -1"
    // through.
    if (i + 1 >= args.size()) return false;
    value = args[++i];
    return true;
  };
  // Fetches and range-checks in one step; both bounds are inclusive, and the result is an error
  // text or empty.
  auto number = [&](long long low, long long high, long long* out) -> std::string {
    if (!take()) return a + " needs a value";
    if (!parse_number(value, low, high, out))
      return a + " needs a number from " + std::to_string(low) + " to " + std::to_string(high);
    return {};
  };
  long long v = 0;
  std::string e;
  if (a == "--protocol") {
    if (!(e = number(-1, 0x7FFFFFFF, &v)).empty()) return e;
    reader.settings().protocol = int32_t(v);
  } else if (a == "--sequenced") {
    reader.settings().sequenced_port = true;
  } else if (a == "--link-flag") {
    reader.settings().link_flag = true;
  } else if (a == "--reader-id" || a == "--device-data") {
    if (!take()) return a + " needs hex bytes";
    Bytes b = from_hex(value);
    if (b.empty()) return a + " needs hex bytes";
    if (a == "--reader-id") {
      reader.identity().reader_id = b;
    } else {
      if (b.size() != 8) return "--device-data needs exactly 8 bytes";
      // This replaces all 8 bytes, including the two that --version writes, so --version has an
      // effect only when it comes after --device-data.
      reader.identity().device_data = b;
    }
  } else if (a == "--version") {
    if (!(e = number(0, 65535, &v)).empty()) return e;
    reader.identity().set_version(uint16_t(v));
  } else if (a == "--answer-status") {
    if (!take()) return "--answer-status needs COMMAND=STATUS";
    auto eq = value.find('=');
    long long c = 0, s = 0;
    if (eq == std::string::npos || !parse_number(value.substr(0, eq), 0, 255, &c) ||
        !parse_number(value.substr(eq + 1), 0, 255, &s))
      return "--answer-status needs COMMAND=STATUS (numbers, 0x for hex)";
    // These handlers belong to the reader itself, and candidates() puts them ahead of the
    // registry's, so the fixed status wins over the installed behaviour.
    for (FrameKind k : kAnyBuiltinKind)
      reader.set_handler(k, uint16_t(c), [s](Reader&, const Request&) { return status_only(uint8_t(s)); });
  } else if (a == "--unknown-status") {
    if (!(e = number(0, 255, &v)).empty()) return e;
    reader.settings().unknown_command_status = uint8_t(v);
  } else if (a == "--turnaround-ms") {
    if (!(e = number(0, 60000, &v)).empty()) return e;
    reader.settings().turnaround_ms = uint32_t(v);
  } else if (a == "--demo") {
    if (!take()) return "--demo needs a name";
    opts.demos.push_back(value);
  } else if (a == "--scenario") {
    if (!take()) return "--scenario needs a file";
    std::string error;
    opts.scenario = load_scenario(value, &error);
    if (!opts.scenario) return error;
  } else if (a == "--gps-every-ms") {
    if (!(e = number(0, 60000, &v)).empty()) return e;
    reader.state<GpsStream>().interval_ms = uint32_t(v);
  } else if (a == "--hang-up-after") {
    if (!(e = number(1, 1000000, &v)).empty()) return e;
    reader.settings().hang_up_after = uint32_t(v);
  } else if (a == "--fault") {
    if (!take()) return "--fault needs KIND[@N]";
    const size_t at = value.find('@');
    // Without an @, at is npos and substr() yields the whole value; silence@3 gives the kind
    // silence and first = 3.
    const std::string kind = value.substr(0, at);
    long long first = 1;
    if (at != std::string::npos && !parse_number(value.substr(at + 1), 1, 1000000000, &first))
      return "--fault KIND@N needs a request number N from 1 to 1000000000";
    Fault fault;
    if (kind == "silence") fault = Fault{.type = Fault::Type::silence};
    else if (kind == "bad-checksum") fault = Fault{.type = Fault::Type::bad_checksum};
    else if (kind == "truncate") fault = Fault{.type = Fault::Type::truncate, .count = 1};
    else return "--fault KIND is silence, bad-checksum or truncate, not \"" + kind + "\"";
    // The reader holds one lasting fault, so a second --fault replaces the first.
    reader.inject_from(uint64_t(first), fault);
  } else if (a == "--leave-after-ms") {
    if (!(e = number(1, 600000, &v)).empty()) return e;
    reader.state<FieldLeave>().after_ms = uint32_t(v);
  } else if (a == "--list-demos") {
    opts.list_demos = true;
  } else if (a == "--pace-baud") {
    if (!(e = number(0, 10000000, &v)).empty()) return e;
    opts.pacing.baud = uint32_t(v);
  } else if (a == "--latency-timer-ms") {
    if (!(e = number(0, 255, &v)).empty()) return e;
    opts.pacing.latency_timer_ms = uint32_t(v);
  } else if (a == "--line-baud") {
    if (!(e = number(0, 10000000, &v)).empty()) return e;
    opts.pacing.line_baud = uint32_t(v);
  } else if (a == "--turnaround-us") {
    if (!(e = number(0, 60000000, &v)).empty()) return e;
    opts.pacing.turnaround_us = uint32_t(v);
  } else if (a == "--help" || a == "-h") {
    opts.help = true;
  } else {
    return "unknown option " + a;
  }
  // Steps past the last argument used: for "--demo all" at 0, take() moved i to 1 and this makes
  // it 2; for "--demo=all" it becomes 1. The error returns above skip this step.
  ++i;
  return {};
}

std::string apply_options(Reader& reader, SimOptions& opts, const std::vector<std::string>& args) {
  // No increment here, because apply_option() advances i itself.
  for (size_t i = 0; i < args.size();) {
    std::string e = apply_option(reader, opts, args, i);
    if (!e.empty()) return e;
  }
  return {};
}

}  // namespace zem::sim
