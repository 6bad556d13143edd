// SPDX-License-Identifier: Apache-2.0
// zemsim: the virtual reader on a pseudo-terminal. Prints the terminal's device path
// on one line, then answers whatever host opens that device until it is killed
// (SIGTERM or SIGINT end it cleanly).
//
//   zemsim [--protocol N] [--sequenced] [--demo all] [--pace-baud N --turnaround-us N] ...
//   zemsim --readers 2 --scenario door.json   (sim/scenario.hpp: reader i plays timeline i)
//
// With --readers N it serves N readers, each on a pseudo-terminal of its own with its
// own transponder field, identity and fault injection, and prints one path a line.
// Every reader gets the same options; reader i (from 0) answers the reader
// identification with the configured identifier plus i, so a host tells them apart.
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sim/options.hpp"
#include "sim/reader.hpp"
#include "sim/scenario.hpp"
#include "tools/manpage.hpp"

namespace {

constexpr long kMaxReaders = 64;

// Filled before the handlers are installed, read only by them afterwards.
std::vector<zem::sim::PtyServer*> g_servers;

void on_signal(int) {
  for (zem::sim::PtyServer* s : g_servers) s->request_stop();
}

// Adds n to the identifier in the identification data (bytes 0..1, or 0..2 when
// byte 7 marks a 24-bit identifier; low byte first), within its width.
void offset_reader_id(zem::sim::Bytes& id, uint32_t n) {
  if (n == 0 || id.size() < 2) return;
  const bool wide = id.size() >= 8 && (id[7] & 0xC0) == 0x80;
  const size_t width = wide ? 3 : 2;
  uint32_t carry = n;
  for (size_t i = 0; i < width && carry != 0; ++i) {
    carry += id[i];
    id[i] = static_cast<uint8_t>(carry);
    carry >>= 8;
  }
}

// Takes "--readers N" (or "--readers=N") out of args; the count, or -1 on a bad value.
long take_reader_count(std::vector<std::string>& args) {
  long count = 1;
  for (size_t i = 0; i < args.size();) {
    std::string value;
    size_t used = 0;
    if (args[i] == "--readers") {
      if (i + 1 >= args.size()) return -1;
      value = args[i + 1];
      used = 2;
    } else if (args[i].rfind("--readers=", 0) == 0) {
      value = args[i].substr(10);
      used = 1;
    } else {
      ++i;
      continue;
    }
    char* end = nullptr;
    count = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || count < 1 || count > kMaxReaders) return -1;
    args.erase(args.begin() + long(i), args.begin() + long(i + used));
  }
  return count;
}

// zemsim's own options, besides the virtual reader's (sim/options.hpp).
std::vector<zem::sim::OptionDoc> program_options() {
  return {{"--readers", "N", "serve N readers (1.." + std::to_string(kMaxReaders) + "), one device path a line"},
          {"--man", "", "print this manual page (roff) and end"}};
}

// The man page zemsim(1), from the option lists.
std::string man_page() {
  namespace man = zem::manpage;
  std::string page = man::title("zemsim", "zemdrv");
  page += man::section("NAME") + "zemsim \\- a virtual zemr RFID reader on a pseudo-terminal\n";
  page += man::section("SYNOPSIS") + ".B zemsim\n[\\fIoptions\\fR]\n";
  page += man::section("DESCRIPTION");
  page += ".B zemsim\n" +
          man::escape("plays the reader's side of the serial line on a pseudo-terminal. It prints the terminal's "
                      "device path on one line, then answers whatever host opens that device, with models of "
                      "transponders in its field, until it is ended (SIGTERM or SIGINT). Hosts, tests and") +
          "\n.BR zemctl (1)\n" +
          man::escape("open the printed path as their port; zemctl --simulate starts it itself and passes options "
                      "on with --sim-option.") + "\n";
  page += man::section("OPTIONS");
  std::vector<zem::sim::OptionDoc> options = zem::sim::option_docs();
  for (const auto& o : program_options()) options.push_back(o);
  for (const auto& o : options)
    page += man::tagged(man::bold(o.name) + (o.value.empty() ? "" : " " + man::italic(o.value)), o.help);
  page += man::paragraph("A value follows its option as the next word or after \"=\" (--demo=all). With --readers N, "
                         "reader i (from 0) answers the reader identification with the configured identifier plus i, "
                         "and plays timeline i of a --scenario file.");
  page += man::section("SCENARIO FILES");
  page += man::paragraph("A scenario (JSON) says, per reader, when which transponders arrive and leave, how the "
                         "signal strength of each 868 MHz transponder varies, and when the reader is switched off "
                         "(it answers nothing) and on again; times are milliseconds from the start, null an open "
                         "end. A scenario of one reader may be that reader's object alone, without \"readers\":");
  page += man::verbatim({"{\"readers\": [{", "  \"transponders\": [",
                         "    {\"name\": \"badge\", \"band\": 1356, \"family\": \"iso15693\",",
                         "     \"id\": \"4D3C2B1A100104E0\", \"present\": [[0, 3000], [5000, null]]},",
                         "    {\"name\": \"pallet\", \"family\": \"epc\", \"id\": \"E28011606000020400000001\",",
                         "     \"memory\": \"00112233\", \"present\": [[500, null]], \"rssi\": [[500, 80], [2000, 140]]}",
                         "  ],", "  \"offline\": [[4000, 6000]]", "}]}"});
  page += man::paragraph("Families: iso15693, iso14443a, ntag213, ntag215, ntag216, ultralight, epc (\"memory\" is "
                         "the user bank), unique, fdxb, psk-1, psk-2.");
  page += man::section("ENVIRONMENT") + man::escape("zemsim reads no environment variables.") + "\n";
  page += man::section("EXIT STATUS");
  page += man::tagged(".B 0", "ended by SIGTERM or SIGINT, or --help, --list-demos or --man done");
  page += man::tagged(".B 1", "a pseudo-terminal could not be opened");
  page += man::tagged(".B 2", "a usage error: an unknown option, a bad value, no demo of that name");
  page += man::section("EXAMPLES");
  page += man::verbatim({"zemsim --demo all &          # prints e.g. /dev/pts/4", "zemctl --port /dev/pts/4 identify",
                         "zemsim --scenario door.json &", "zemsim --readers 2 --demo all"});
  page += man::section("SEE ALSO") + ".BR zemctl (1)\n";
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zem::sim;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--man") {
    std::printf("%s", man_page().c_str());
    return 0;
  }
  const long count = take_reader_count(args);
  auto usage = [](FILE* out) {
    const std::string text = "usage: zemsim [options]\n" + option_help() + option_lines(program_options());
    std::fprintf(out, "%s", text.c_str());
  };
  if (count < 0) {
    std::fprintf(stderr, "zemsim: --readers needs a number from 1 to %ld\n", kMaxReaders);
    usage(stderr);
    return 2;
  }
  std::vector<std::unique_ptr<Reader>> readers;
  SimOptions opts;
  for (long i = 0; i < count; ++i) {
    readers.push_back(std::make_unique<Reader>());
    opts = SimOptions{};
    std::string error = apply_options(*readers.back(), opts, args);
    if (!error.empty() || opts.help) {
      if (!error.empty()) std::fprintf(stderr, "zemsim: %s\n", error.c_str());
      usage(error.empty() ? stdout : stderr);
      return error.empty() ? 0 : 2;
    }
    if (opts.list_demos) {
      for (const auto& n : demo_names()) std::printf("%s\n", n.c_str());
      return 0;
    }
    for (const auto& d : opts.demos) {
      if (!place_demo(*readers.back(), d)) {
        std::fprintf(stderr, "zemsim: no demo named %s\n", d.c_str());
        return 2;
      }
    }
    offset_reader_id(readers.back()->identity().reader_id, uint32_t(i));
  }

  // A scenario: reader i plays timeline i, every reader on one clock from here.
  std::vector<std::unique_ptr<ScenarioPlayer>> players;
  if (opts.scenario) {
    const ScenarioPlayer::Clock clock = steady_clock_from_now();
    for (size_t i = 0; i < readers.size(); ++i)
      players.push_back(std::make_unique<ScenarioPlayer>(*readers[i], opts.scenario->reader(i), clock));
  }

  std::vector<std::unique_ptr<PtyServer>> servers;
  for (auto& reader : readers) {
    servers.push_back(std::make_unique<PtyServer>(*reader, opts.pacing));
    std::string error;
    if (!servers.back()->open(&error)) {
      std::fprintf(stderr, "zemsim: %s\n", error.c_str());
      return 1;
    }
    g_servers.push_back(servers.back().get());
  }
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  for (const auto& server : servers) std::printf("%s\n", server->path().c_str());
  std::fflush(stdout);
  // The first reader is served on this thread, the others on threads of their own;
  // a signal stops them all.
  for (size_t i = 1; i < servers.size(); ++i) servers[i]->start();
  servers.front()->serve();
  for (size_t i = 1; i < servers.size(); ++i) servers[i]->stop();
  return 0;
}
