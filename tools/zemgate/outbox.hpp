// SPDX-License-Identifier: Apache-2.0
// The queue of messages waiting for the broker's acknowledgement: bounded, in order,
// and, with a spool file, kept across restarts. Not thread-safe: the gateway guards it
// with its own lock.
//
// A message is queued once it is in memory and, with a spool, written to the file;
// the spool holds a line "+ID TOPIC<tab>PAYLOAD" per queued message and "-ID" per
// acknowledged one. Opening the spool takes every message that an earlier run queued
// and never saw acknowledged, ahead of new ones, and rewrites the file with them alone.
// Lines are written, not synced to the disk one by one: the spool survives the gateway
// being killed; a power cut may lose what the system had not written yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace zemgate {

class Outbox {
 public:
  struct Entry {
    uint64_t id = 0;
    std::string topic;
    std::string payload;
    bool sent = false;   // handed to the connection
    bool acked = false;  // the broker has it
  };

  explicit Outbox(size_t capacity) : capacity_(capacity) {}
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Opens (or creates) the spool; the messages it still holds are queued first. False
  // with *error set when the file cannot be read or written.
  bool open_spool(const std::string& path, std::string* error);
  // Queues a message; false when the queue is full (the message is not taken) or the
  // spool cannot be written (*error set then).
  bool push(const std::string& topic, const std::string& payload, std::string* error = nullptr);
  // Up to max queued messages that are not handed out yet, in order, now marked sent.
  std::vector<Entry> take_unsent(size_t max);
  bool has_unsent() const { return unsent_ < entries_.size(); }
  // The broker acknowledged message id.
  void acked(uint64_t id);
  // The connection went: every message not acknowledged is sent again, in order.
  void requeue_unacked();
  // Messages queued and not acknowledged.
  size_t size() const { return entries_.size(); }
  size_t capacity() const { return capacity_; }
  // Messages that the spool brought from an earlier run.
  size_t restored() const { return restored_; }
  // Messages of the spool beyond the capacity, which opening it dropped.
  size_t restore_dropped() const { return restore_dropped_; }

 private:
  bool append(const std::string& line, std::string* error);
  void compact_if_idle();

  size_t capacity_;
  std::deque<Entry> entries_;
  size_t unsent_ = 0;  // index of the first entry not handed out
  uint64_t next_id_ = 1;
  size_t restored_ = 0;
  size_t restore_dropped_ = 0;
  int spool_fd_ = -1;
  std::string spool_path_;
  uint64_t spool_bytes_ = 0;
};

}  // namespace zemgate
