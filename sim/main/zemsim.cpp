// zemsim: the virtual reader on a pseudo-terminal. Prints the terminal's device path
// on one line, then answers whatever host opens that device until it is killed.
//
//   zemsim [--protocol N] [--sequenced] [--link-flag] [--reader-id HEX] [--version N]
//          [--device-data HEX] [--demo NAME]... [--unknown-status N]
//          [--pace-baud N] [--turnaround-us N] [--list-demos]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "sim/reader.hpp"

namespace {

zem::sim::PtyServer* g_server = nullptr;

void on_signal(int) {
  if (g_server) g_server->request_stop();
}

void usage(FILE* out) {
  std::fprintf(out,
               "usage: zemsim [options]\n"
               "  --protocol N        host protocol type the reader expects first (2, 3, 4, 4097, 4098, 4100)\n"
               "  --sequenced         the host is on a sequenced port: echo its link sequence byte\n"
               "  --link-flag         on a sequenced port, set bit 0x40 of the answer's start byte\n"
               "  --reader-id HEX     data of the reader identification answer (0xF6)\n"
               "  --device-data HEX   the 8 bytes of the device information answer (0x17)\n"
               "  --version N         the version in the device information (0..65535)\n"
               "  --demo NAME         place a family's demo transponders (\"all\": every family)\n"
               "  --list-demos        list the demo names and exit\n"
               "  --unknown-status N  answer commands without a handler with this status\n"
               "  --turnaround-ms N   the reader's own turnaround (in its command timing)\n"
               "  --pace-baud N       send answer bytes at this baud rate (10 bits a byte)\n"
               "  --turnaround-us N   wait this long before each answer\n");
}

bool parse_number(const char* text, long long low, long long high, long long* out) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zem::sim;
  Reader reader;
  Pacing pacing;
  std::vector<std::string> demos;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "zemsim: %s needs a value\n", what);
        std::exit(2);
      }
      return argv[++i];
    };
    auto number = [&](const char* what, long long low, long long high) {
      long long v = 0;
      if (!parse_number(value(what), low, high, &v)) {
        std::fprintf(stderr, "zemsim: bad value for %s\n", what);
        std::exit(2);
      }
      return v;
    };
    auto hex = [&](const char* what) {
      Bytes b = from_hex(value(what));
      if (b.empty()) {
        std::fprintf(stderr, "zemsim: %s needs hex bytes\n", what);
        std::exit(2);
      }
      return b;
    };
    if (a == "--protocol") {
      reader.settings().protocol = int32_t(number("--protocol", -1, 0x7FFFFFFF));
    } else if (a == "--sequenced") {
      reader.settings().sequenced_port = true;
    } else if (a == "--link-flag") {
      reader.settings().link_flag = true;
    } else if (a == "--reader-id") {
      reader.identity().reader_id = hex("--reader-id");
    } else if (a == "--device-data") {
      Bytes b = hex("--device-data");
      if (b.size() != 8) {
        std::fprintf(stderr, "zemsim: --device-data needs exactly 8 bytes\n");
        return 2;
      }
      reader.identity().device_data = b;
    } else if (a == "--version") {
      reader.identity().set_version(uint16_t(number("--version", 0, 65535)));
    } else if (a == "--demo") {
      demos.push_back(value("--demo"));
    } else if (a == "--list-demos") {
      for (const auto& n : demo_names()) std::printf("%s\n", n.c_str());
      return 0;
    } else if (a == "--unknown-status") {
      reader.settings().unknown_command_status = uint8_t(number("--unknown-status", 0, 255));
    } else if (a == "--turnaround-ms") {
      reader.settings().turnaround_ms = uint32_t(number("--turnaround-ms", 0, 60000));
    } else if (a == "--pace-baud") {
      pacing.baud = uint32_t(number("--pace-baud", 0, 10000000));
    } else if (a == "--turnaround-us") {
      pacing.turnaround_us = uint32_t(number("--turnaround-us", 0, 60000000));
    } else if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    } else {
      std::fprintf(stderr, "zemsim: unknown option %s\n", a.c_str());
      usage(stderr);
      return 2;
    }
  }
  for (const auto& d : demos) {
    if (!place_demo(reader, d)) {
      std::fprintf(stderr, "zemsim: no demo named %s\n", d.c_str());
      return 2;
    }
  }

  PtyServer server(reader, pacing);
  std::string error;
  if (!server.open(&error)) {
    std::fprintf(stderr, "zemsim: %s\n", error.c_str());
    return 1;
  }
  g_server = &server;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::printf("%s\n", server.path().c_str());
  std::fflush(stdout);
  server.serve();
  g_server = nullptr;
  return 0;
}
