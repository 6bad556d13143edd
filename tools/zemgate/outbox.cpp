// SPDX-License-Identifier: Apache-2.0
// The bounded queue of messages and its spool file.
#include "tools/zemgate/outbox.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

namespace zemgate {

namespace {

bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A spool above this size is emptied once every message in it is acknowledged.
constexpr uint64_t kCompactBytes = 1u << 20;

}  // namespace

Outbox::~Outbox() {
  if (spool_fd_ >= 0) ::close(spool_fd_);
}

bool Outbox::open_spool(const std::string& path, std::string* error) {
  spool_path_ = path;
  // What an earlier run left: queued lines whose acknowledgement line is missing. A
  // last line cut short by a kill is not a whole message and is left out.
  std::map<uint64_t, std::pair<std::string, std::string>> pending;
  {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (in && std::getline(in, line)) {
      if (in.eof()) break;  // no newline: cut short
      if (line.size() < 2) continue;
      char* end = nullptr;
      const unsigned long long id = std::strtoull(line.c_str() + 1, &end, 10);
      if (line[0] == '-') {
        pending.erase(id);
      } else if (line[0] == '+' && *end == ' ') {
        const std::string rest(end + 1);
        const size_t tab = rest.find('\t');
        if (tab != std::string::npos) pending[id] = {rest.substr(0, tab), rest.substr(tab + 1)};
      }
    }
  }
  // Rewritten with those alone, renumbered, then replaced in one step.
  const std::string fresh = path + ".new";
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = "cannot write the spool " + fresh + ": " + std::strerror(errno);
    return false;
  }
  for (auto& [old_id, message] : pending) {
    (void)old_id;
    if (entries_.size() >= capacity_) {
      ++restore_dropped_;  // more than the queue holds: the oldest are kept
      continue;
    }
    Entry e;
    e.id = next_id_++;
    e.topic = std::move(message.first);
    e.payload = std::move(message.second);
    const std::string line = "+" + std::to_string(e.id) + " " + e.topic + "\t" + e.payload + "\n";
    if (!write_all(fd, line)) {
      if (error) *error = "cannot write the spool " + fresh + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    spool_bytes_ += line.size();
    entries_.push_back(std::move(e));
  }
  ::fsync(fd);
  ::close(fd);
  if (std::rename(fresh.c_str(), path.c_str()) != 0) {
    if (error) *error = "cannot replace the spool " + path + ": " + std::strerror(errno);
    return false;
  }
  spool_fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (spool_fd_ < 0) {
    if (error) *error = "cannot open the spool " + path + ": " + std::strerror(errno);
    return false;
  }
  restored_ = entries_.size();
  return true;
}

bool Outbox::append(const std::string& line, std::string* error) {
  if (spool_fd_ < 0) return true;
  if (!write_all(spool_fd_, line)) {
    if (error) *error = "cannot write the spool " + spool_path_ + ": " + std::strerror(errno);
    return false;
  }
  spool_bytes_ += line.size();
  return true;
}

bool Outbox::push(const std::string& topic, const std::string& payload, std::string* error) {
  if (entries_.size() >= capacity_) return false;
  Entry e;
  e.id = next_id_;
  e.topic = topic;
  e.payload = payload;
  // Written to the spool before it counts as queued.
  if (!append("+" + std::to_string(e.id) + " " + topic + "\t" + payload + "\n", error)) return false;
  ++next_id_;
  entries_.push_back(std::move(e));
  return true;
}

std::vector<Outbox::Entry> Outbox::take_unsent(size_t max) {
  std::vector<Entry> out;
  while (unsent_ < entries_.size() && out.size() < max) {
    Entry& e = entries_[unsent_++];
    if (e.acked) continue;  // acknowledged out of order before the connection went
    e.sent = true;
    out.push_back(e);
  }
  return out;
}

void Outbox::acked(uint64_t id) {
  if (entries_.empty() || id < entries_.front().id) return;
  const uint64_t at = id - entries_.front().id;  // ids are consecutive
  if (at >= entries_.size() || entries_[at].acked) return;
  entries_[at].acked = true;
  append("-" + std::to_string(id) + "\n", nullptr);
  while (!entries_.empty() && entries_.front().acked) {
    entries_.pop_front();
    if (unsent_ > 0) --unsent_;
  }
  compact_if_idle();
}

void Outbox::requeue_unacked() {
  for (Entry& e : entries_) e.sent = e.acked;
  unsent_ = 0;
  while (unsent_ < entries_.size() && entries_[unsent_].acked) ++unsent_;
}

void Outbox::compact_if_idle() {
  if (spool_fd_ < 0 || !entries_.empty() || spool_bytes_ < kCompactBytes) return;
  if (::ftruncate(spool_fd_, 0) == 0) spool_bytes_ = 0;
}

}  // namespace zemgate
