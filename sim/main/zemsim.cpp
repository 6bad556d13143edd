// zemsim: the virtual reader on a pseudo-terminal. Prints the terminal's device path
// on one line, then answers whatever host opens that device until it is killed
// (SIGTERM or SIGINT end it cleanly).
//
//   zemsim [--protocol N] [--sequenced] [--demo all] [--pace-baud N --turnaround-us N] ...
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/options.hpp"
#include "sim/reader.hpp"

namespace {

zem::sim::PtyServer* g_server = nullptr;

void on_signal(int) {
  if (g_server) g_server->request_stop();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zem::sim;
  Reader reader;
  SimOptions opts;
  std::string error = apply_options(reader, opts, std::vector<std::string>(argv + 1, argv + argc));
  if (!error.empty() || opts.help) {
    if (!error.empty()) std::fprintf(stderr, "zemsim: %s\n", error.c_str());
    std::fprintf(error.empty() ? stdout : stderr, "usage: zemsim [options]\n%s", option_help());
    return error.empty() ? 0 : 2;
  }
  if (opts.list_demos) {
    for (const auto& n : demo_names()) std::printf("%s\n", n.c_str());
    return 0;
  }
  for (const auto& d : opts.demos) {
    if (!place_demo(reader, d)) {
      std::fprintf(stderr, "zemsim: no demo named %s\n", d.c_str());
      return 2;
    }
  }

  PtyServer server(reader, opts.pacing);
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
