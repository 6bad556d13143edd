// SPDX-License-Identifier: Apache-2.0
// What the zemgate tests share: child processes (zemgate, a broker of the test's own on
// 127.0.0.1 and a free port), a subscriber that collects what the broker delivers, and
// waiting with a bound.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zem::gate_testing {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Waits until done() holds or timeout_ms passed; whether it holds.
inline bool wait_until(const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A fresh directory under the build tree, removed by the object.
class TempDir {
 public:
  TempDir() {
    std::string pattern = std::string(ZEM_BINARY_DIR) + "/zemgate-test-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    chmod(path_.c_str(), 0755);
  }
  ~TempDir() {
    if (!path_.empty() && std::getenv("ZEMGATE_TEST_KEEP") == nullptr)
      std::system(("rm -rf '" + path_ + "'").c_str());
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A child process with its standard output and error in files.
class Child {
 public:
  Child() = default;
  Child(const std::vector<std::string>& argv, const std::string& out_file, const std::string& err_file) {
    start(argv, out_file, err_file);
  }
  ~Child() { kill_now(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void start(const std::vector<std::string>& argv, const std::string& out_file, const std::string& err_file) {
    out_ = out_file;
    err_ = err_file;
    pid_ = fork();
    if (pid_ == 0) {
      const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      std::vector<std::string> args = argv;
      std::vector<char*> raw;
      for (auto& a : args) raw.push_back(a.data());
      raw.push_back(nullptr);
      execv(raw[0], raw.data());
      _exit(127);
    }
  }
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return false;
    }
    return true;
  }
  // Sends sig and waits up to timeout_ms for the end; the exit code (128 + signal
  // for a signal), or -1 when it did not end (it is then killed).
  int stop(int sig = SIGTERM, int timeout_ms = 10000) {
    if (pid_ <= 0) return exit_;
    ::kill(pid_, sig);
    if (!wait_until([&] { return !running(); }, timeout_ms)) {
      kill_now();
      return -1;
    }
    return exit_;
  }
  void kill_now() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }
  std::string out() const { return read_file(out_); }
  std::string err() const { return read_file(err_); }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int exit_ = -1;
  std::string out_, err_;
};

// A TCP port on 127.0.0.1 that nothing listens on now.
inline int free_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  const int port = ntohs(a.sin_port);
  close(s);
  return port;
}

inline bool port_accepts(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

inline const char* mosquitto_path() {
  for (const char* p : {"/usr/sbin/mosquitto", "/usr/bin/mosquitto"})
    if (access(p, X_OK) == 0) return p;
  return nullptr;
}

// A mosquitto broker of the test's own: listening on 127.0.0.1 only, on a free port,
// keeping its state (sessions, retained messages) in the test's directory so that it
// can be killed and started again.
class Broker {
 public:
  explicit Broker(const TempDir& dir) : dir_(dir) {
    port_ = free_port();
    std::string conf = "listener " + std::to_string(port_) + " 127.0.0.1\nallow_anonymous true\n" +
                       "persistence true\npersistence_location " + dir.path() + "/\nautosave_interval 1\n" +
                       "log_dest stderr\nlog_type all\n";
    if (geteuid() == 0) conf += "user root\n";
    write_file(dir.file("mosquitto.conf"), conf);
  }
  // More settings (a listener of its own) before the broker starts.
  void add_lines(const std::string& lines) { write_file(dir_.file("mosquitto.conf"), read_file(dir_.file("mosquitto.conf")) + lines); }
  bool start() {
    child_ = std::make_unique<Child>(std::vector<std::string>{mosquitto_path(), "-c", dir_.file("mosquitto.conf")},
                                     dir_.file("mosquitto.out"), dir_.file("mosquitto.log"));
    return wait_until([&] { return port_accepts(port_); }, 5000);
  }
  void kill() {
    if (child_) child_->stop(SIGKILL, 5000);
  }
  void stop() {
    if (child_) child_->stop(SIGTERM, 5000);
  }
  int port() const { return port_; }
  std::string url(const char* scheme = "mqtt") const { return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_); }
  std::string log() const { return read_file(dir_.file("mosquitto.log")); }

 private:
  const TempDir& dir_;
  int port_ = 0;
  std::unique_ptr<Child> child_;
};

// A gateway of two readers: "door" at 13.56 MHz (location "front door") and "dock" at
// 868 MHz, hold-off 500 ms, after broker_lines.
inline std::string two_reader_config(const std::vector<std::string>& ports, const std::string& broker_lines) {
  return broker_lines + "\n[gateway]\nid = \"gw-test\"\n\n"
         "[[reader]]\nname = \"door\"\nport = \"" + ports[0] + "\"\nbands = [1356]\nlocation = \"front door\"\n"
         "hold_off_ms = 500\n\n"
         "[[reader]]\nname = \"dock\"\nport = \"" + ports[1] + "\"\nbands = [868]\nhold_off_ms = 500\n";
}

}  // namespace zem::gate_testing
