// SPDX-License-Identifier: Apache-2.0
// zemgate: drives many readers from one configuration and sends their tag events to
// an MQTT broker (or, with --stdout, to standard output as JSON lines), answers
// requests to them, and loses nothing while the broker or a reader is away.
//
//   zemgate --config FILE [--stdout]   run in the foreground; logs on standard error
//   zemgate --check-config FILE        check the file; every error with its line
//
// SIGTERM or SIGINT end it: the readers stop, their status says "stopped", the queue
// is sent for at most stop_flush_ms, and the gateway's status says "stopped".
// Exit codes: 0 after a clean stop or a valid configuration, 1 a configuration or
// start-up error, 2 a usage error.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/zemgate/config.hpp"
#include "tools/zemgate/gateway.hpp"
#include "tools/zemgate/mqtt_link.hpp"
#include "tools/zemgate/reader_worker.hpp"
#include "zemdrv.h"

namespace {

using namespace zemgate;

void usage(FILE* out) {
  std::fprintf(out,
               "usage: zemgate --config FILE [--stdout]\n"
               "       zemgate --check-config FILE\n"
               "  --config FILE        run the readers of FILE (TOML) and publish their events\n"
               "  --stdout             events as JSON lines on standard output, no broker\n"
               "  --check-config FILE  check FILE and name the line of every error\n"
               "  --version            print the version\n");
}

void print_errors(const std::string& path, const std::vector<ConfigError>& errors) {
  for (const ConfigError& e : errors) {
    if (e.line > 0) std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), e.line, e.message.c_str());
    else std::fprintf(stderr, "%s: %s\n", path.c_str(), e.message.c_str());
  }
}

// The first line of the password file (without its line end).
bool read_password(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::getline(in, out);
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string config_path;
  std::string check_path;
  bool to_stdout = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--config" || a == "--check-config") && i + 1 < argc) {
      (a == "--config" ? config_path : check_path) = argv[++i];
    } else if (a.rfind("--config=", 0) == 0) {
      config_path = a.substr(9);
    } else if (a.rfind("--check-config=", 0) == 0) {
      check_path = a.substr(15);
    } else if (a == "--config" || a == "--check-config") {
      std::fprintf(stderr, "zemgate: %s needs a file\n", a.c_str());
      usage(stderr);
      return 2;
    } else if (a == "--stdout") {
      to_stdout = true;
    } else if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("zemgate %s\n", ZEMGATE_VERSION);
      return 0;
    } else {
      std::fprintf(stderr, "zemgate: unknown option \"%s\"\n", a.c_str());
      usage(stderr);
      return 2;
    }
  }
  if (!check_path.empty()) {
    std::vector<ConfigError> errors;
    const Config config = load_config(check_path, true, errors);
    if (!errors.empty()) {
      print_errors(check_path, errors);
      std::fprintf(stderr, "%s: %zu error%s\n", check_path.c_str(), errors.size(), errors.size() == 1 ? "" : "s");
      return 1;
    }
    std::printf("%s: valid, %zu reader%s, broker %s\n", check_path.c_str(), config.readers.size(),
                config.readers.size() == 1 ? "" : "s", config.broker.url.c_str());
    return 0;
  }
  if (config_path.empty()) {
    usage(stderr);
    return 2;
  }

  std::vector<ConfigError> errors;
  Config config = load_config(config_path, !to_stdout, errors);
  if (!errors.empty()) {
    print_errors(config_path, errors);
    return 1;
  }
  std::string password;
  if (!to_stdout && !config.broker.password_file.empty() && !read_password(config.broker.password_file, password)) {
    std::fprintf(stderr, "zemgate: cannot read password_file %s: %s\n", config.broker.password_file.c_str(),
                 std::strerror(errno));
    return 1;
  }

  // SIGTERM and SIGINT are taken by this thread alone (sigwait): every thread started
  // below inherits the blocked mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Gateway gateway(std::move(config), to_stdout);
  const Config& c = gateway.config();
  if (!to_stdout && !c.gateway.spool.empty()) {
    std::string error;
    if (!gateway.outbox.open_spool(c.gateway.spool, &error)) {
      std::fprintf(stderr, "zemgate: %s\n", error.c_str());
      return 1;
    }
    if (gateway.outbox.restore_dropped() > 0)
      log_line("spool " + c.gateway.spool + ": " + std::to_string(gateway.outbox.restore_dropped()) +
               " events beyond queue_size dropped");
    if (gateway.outbox.restored() > 0)
      log_line("spool " + c.gateway.spool + ": " + std::to_string(gateway.outbox.restored()) +
               " events of an earlier run to deliver");
  }
  log_line("gateway " + c.gateway.id + ", boot " + gateway.boot() + ", " + std::to_string(c.readers.size()) +
           " reader" + (c.readers.size() == 1 ? "" : "s") + (to_stdout ? ", events on standard output" : ""));

  std::unique_ptr<MqttLink> link;
  ReplySender reply;
  if (!to_stdout) {
    link = std::make_unique<MqttLink>(gateway, std::move(password));
    link->start();
    reply = [&link](const std::string& topic, const std::string& payload, const std::string& correlation) {
      link->reply(topic, payload, correlation);
    };
  }
  std::vector<std::thread> threads;
  for (size_t i = 0; i < c.readers.size(); ++i)
    threads.emplace_back([&gateway, i, &reply] { run_reader(gateway, i, reply); });

  int signal_number = 0;
  sigwait(&signals, &signal_number);
  log_line(std::string("stopping (") + (signal_number == SIGTERM ? "SIGTERM" : "SIGINT") + ")");
  gateway.stopping = true;
  gateway.changed.notify_all();
  for (std::thread& t : threads) t.join();
  if (link) {
    const size_t left = link->stop(c.gateway.stop_flush_ms);
    if (left > 0)
      log_line(std::to_string(left) + " events not delivered" +
               (c.gateway.spool.empty() ? " (no spool: they are lost)" : " (kept in the spool for the next start)"));
  }
  log_line("stopped");
  return 0;
}
