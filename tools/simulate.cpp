// SPDX-License-Identifier: Apache-2.0
// Starts the virtual reader for `zemctl --simulate`. The virtual reader serves
// pseudo-terminals, which only POSIX has: on Windows --simulate says so.
#include "tools/simulate.hpp"

#if defined(_WIN32)

namespace zemctl {

// The unique_ptr member needs a complete type where the destructor is defined, hence this empty
// definition.
struct Simulation::InProcess {};
Simulation::Simulation() = default;
Simulation::~Simulation() = default;
std::string Simulation::start(const SimulationOptions&, std::string* error) {
  *error = "--simulate needs pseudo-terminals, which Windows lacks: run zemsim on Linux and give its port";
  return {};
}

}  // namespace zemctl

#else

#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "sim/options.hpp"
#include "sim/reader.hpp"

namespace zemctl {

// Members are destroyed in reverse order, so the server and the player go before the reader they
// were built on. Keep reader first.
struct Simulation::InProcess {
  zem::sim::Reader reader;
  std::unique_ptr<zem::sim::ScenarioPlayer> player;
  std::unique_ptr<zem::sim::PtyServer> server;
};

Simulation::Simulation() = default;

Simulation::~Simulation() {
  // The server can be null here: start() stores in_process_ before it applies the options, and bad
  // options make it return before a server exists.
  if (in_process_ && in_process_->server) in_process_->server->stop();
  in_process_.reset();
  // child_ stays -1 until a fork succeeds. The test matters because kill() with -1 would signal
  // every process that zemctl may signal.
  if (child_ > 0) {
    kill(child_, SIGTERM);
    int status = 0;
    // A signal can interrupt the wait, so it is repeated until the child is reaped and leaves no
    // zombie.
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

namespace {

// zemsim lies next to zemctl in the build directory.
std::string zemsim_path() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "zemsim";
  // readlink does not terminate its result; the byte held back in the size above leaves room for
  // this.
  self[n] = '\0';
  std::string dir(self);
  auto slash = dir.rfind('/');
  return (slash == std::string::npos ? std::string(".") : dir.substr(0, slash)) + "/zemsim";
}

}  // namespace

std::string Simulation::start(const SimulationOptions& options, std::string* error) {
  if (!options.child) {
    in_process_ = std::make_unique<InProcess>();
    auto& reader = in_process_->reader;
    // Protocol and port kind are set before the reader options are applied, the same order as on
    // the child's command line below.
    reader.settings().protocol = options.protocol;
    reader.settings().sequenced_port = options.sequenced;
    zem::sim::place_demo(reader, "all");
    zem::sim::SimOptions opts;
    std::string e = zem::sim::apply_options(reader, opts, options.reader_options);
    if (!e.empty()) {
      *error = e;
      return {};
    }
    for (const auto& d : opts.demos) zem::sim::place_demo(reader, d);
    if (opts.scenario) {
      in_process_->player = std::make_unique<zem::sim::ScenarioPlayer>(reader, opts.scenario->reader(0),
                                                                       zem::sim::steady_clock_from_now());
    }
    in_process_->server = std::make_unique<zem::sim::PtyServer>(reader, opts.pacing);
    if (!in_process_->server->open(error)) return {};
    in_process_->server->start();
    return in_process_->server->path();
  }

  const std::string program = zemsim_path();
  std::vector<std::string> args = {program, "--protocol", std::to_string(options.protocol), "--demo", "all"};
  if (options.sequenced) args.push_back("--sequenced");
  args.insert(args.end(), options.reader_options.begin(), options.reader_options.end());
  // The pipe carries the child's standard output, whose first line is taken as the terminal's
  // device path.
  int fds[2];
  if (pipe(fds) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return {};
  }
  pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("fork: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return {};
  }
  if (pid == 0) {
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // the reader ends with the zemctl that started it
#endif
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, and the closing pipe lets the parent's read loop end.
    _exit(127);
  }
  // The parent must drop its own write end, or read() would never report end of file when the
  // child dies without printing a line.
  close(fds[1]);
  // Stored before the path is read, so the destructor ends and reaps the child even when start()
  // fails below.
  child_ = pid;
  std::string line;
  char ch;
  while (true) {
    ssize_t n = read(fds[0], &ch, 1);
    if (n < 0 && errno == EINTR) continue;
    // End of file, a read error or the first newline ends the line. Reading single bytes takes
    // nothing beyond that newline.
    if (n <= 0 || ch == '\n') break;
    line += ch;
  }
  close(fds[0]);
  if (line.empty()) *error = "zemsim (" + program + ") did not start";
  return line;
}

}  // namespace zemctl

#endif  // !_WIN32
