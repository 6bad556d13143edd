// SPDX-License-Identifier: Apache-2.0
// zemsim as a child process: started with its options, its device paths read from the
// first lines it prints (one for each reader it serves), ended when the object goes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zem::bench {

class ZemsimChild {
 public:
  explicit ZemsimChild(const std::vector<std::string>& options, size_t readers = 1) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      std::vector<std::string> args = {ZEM_BINARY_DIR "/zemsim"};
      args.insert(args.end(), options.begin(), options.end());
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    if (pid_ < 0) {
      close(out[0]);
      return;
    }
    std::string line;
    char c = 0;
    while (paths_.size() < readers && read(out[0], &c, 1) == 1) {
      if (c != '\n') {
        line += c;
        continue;
      }
      paths_.push_back(line);
      line.clear();
    }
    close(out[0]);
    if (paths_.size() < readers) paths_.clear();
  }
  ~ZemsimChild() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  ZemsimChild(const ZemsimChild&) = delete;
  ZemsimChild& operator=(const ZemsimChild&) = delete;
  // The first reader's path; empty when zemsim did not start.
  const std::string& path() const { return paths_.empty() ? none_ : paths_.front(); }
  // Every reader's path, in the order zemsim printed them; empty when it did not start.
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  pid_t pid_ = -1;
  std::vector<std::string> paths_;
  std::string none_;
};

}  // namespace zem::bench
