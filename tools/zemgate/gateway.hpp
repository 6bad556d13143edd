// SPDX-License-Identifier: Apache-2.0
// What zemgate's threads share: the configuration, the boot identifier, the state and
// counters of every reader, the requests waiting for each reader, and the queue of
// events for the broker (or standard output with --stdout). One lock guards it all;
// `changed` wakes the broker connection when something is to be sent.
//
// Topics (prefix: the broker's topic_prefix):
//   <prefix>/<reader>/events    each event, QoS 1, in order per reader
//   <prefix>/<reader>/status    retained: online, lost (with the reason) or stopped, counters
//   <prefix>/<reader>/request   requests to the reader; answers on <prefix>/<reader>/reply
//   <prefix>/gateway/<id>/status  retained: online or stopped; "lost" is its last will
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/zemgate/config.hpp"
#include "tools/zemgate/outbox.hpp"

namespace zemgate {

uint64_t wall_ms();
// A line on standard error, "zemgate: " first. Never give it a secret.
void log_line(const std::string& line);

struct Request {
  std::string payload;
  std::string reply_topic;  // the request's response topic, else <prefix>/<reader>/reply
  std::string correlation;  // the request's correlation data, returned with the reply
};

struct ReaderState {
  std::string state = "starting";  // online, lost, stopped
  std::string reason;              // lost: why
  int os_error = 0;                // lost: the operating system's errno, when it gave one
  std::string os_text;
  std::string since;  // when the state began (ISO 8601)
  uint64_t events = 0, rounds = 0, errors = 0, dropped = 0, requests = 0;
  uint64_t seq = 0;              // of the last event of this boot
  bool state_changed = true;     // the status is published at once
  bool counters_changed = false;  // the status is published at the next status period
  std::deque<Request> waiting;
};

class Gateway {
 public:
  Gateway(Config config, bool to_stdout);

  const Config& config() const { return config_; }
  const std::string& boot() const { return boot_; }
  bool to_stdout() const { return to_stdout_; }
  std::string topic(size_t reader, const char* leaf) const;
  std::string gateway_topic() const;
  // Both under the lock.
  nlohmann::ordered_json reader_status(size_t reader) const;
  nlohmann::ordered_json gateway_status(const char* state) const;

  // From a reader's thread: the event gets the reader's name, location, the gateway,
  // the boot identifier and the next sequence number, and is queued (or printed).
  void emit(size_t reader, nlohmann::ordered_json event);
  void set_state(size_t reader, const std::string& state, const std::string& reason = "", int os_error = 0,
                 const std::string& os_text = "");
  void count(size_t reader, uint64_t ReaderState::*counter, uint64_t n = 1);
  bool take_request(size_t reader, Request& out);
  // From the broker connection: a request for the reader of this topic (its reply topic
  // filled in when it had none). busy: kMaxWaitingRequests wait already.
  enum class RequestTaken { taken, no_reader, busy };
  static constexpr size_t kMaxWaitingRequests = 64;
  RequestTaken add_request(const std::string& topic, Request& request);

  std::mutex mutex;
  std::condition_variable changed;
  Outbox outbox;
  std::vector<ReaderState> readers;
  std::atomic<bool> stopping{false};

 private:
  Config config_;
  bool to_stdout_;
  std::string boot_;
};

}  // namespace zemgate
