// SPDX-License-Identifier: Apache-2.0
// The state zemgate's threads share.
#include "tools/zemgate/gateway.hpp"

#include <chrono>
#include <cstdio>
#include <random>

#include "tools/watch_json.hpp"

namespace zemgate {

// Milliseconds since the Unix epoch from the system clock. Timestamps, the status period and the
// stop and connection deadlines are all compared on this one scale.
uint64_t wall_ms() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

// Takes a lock of its own and never Gateway::mutex, so it may be called with or without the
// gateway's lock held; handle_publish() does the former.
void log_line(const std::string& line) {
  static std::mutex lock;  // one line at a time from every thread
  std::lock_guard<std::mutex> hold(lock);
  std::fprintf(stderr, "zemgate: %s\n", line.c_str());
  std::fflush(stderr);
}

namespace {

// A fresh identifier for this run, so that a consumer tells a restarted gateway's
// sequence numbers from the earlier run's.
std::string new_boot_id() {
  std::random_device random;
  std::string id;
  for (int i = 0; i < 2; ++i) {
    // Eight hex digits and the terminating NUL. The zero padding keeps the length fixed: 0x1a2b
    // becomes "00001a2b", and two parts make 16 characters.
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    id += part;
  }
  return id;
}

}  // namespace

// outbox is declared before config_, so queue_size is read from the parameter before the parameter
// is moved from. Swapping the two members in the class would break that.
Gateway::Gateway(Config config, bool to_stdout)
    : outbox(config.gateway.queue_size), config_(std::move(config)), to_stdout_(to_stdout), boot_(new_boot_id()) {
  // One state per configured reader, at the same index; every method here uses i for both vectors.
  readers.resize(config_.readers.size());
  const std::string now = zemtools::iso_time(wall_ms());
  for (ReaderState& r : readers) r.since = now;
}

// With prefix "zem", reader "dock-1" and leaf "events" the result is "zem/dock-1/events". It reads
// only config_, so add_request() can call it before taking the lock. The index is not checked.
std::string Gateway::topic(size_t reader, const char* leaf) const {
  return config_.broker.topic_prefix + "/" + config_.readers[reader].name + "/" + leaf;
}

std::string Gateway::gateway_topic() const {
  return config_.broker.topic_prefix + "/gateway/" + config_.gateway.id + "/status";
}

// Builds the payload of a reader's retained status, with the keys in the order they are assigned.
// "reason" and "os_error" appear only when set, so a consumer must treat them as optional.
nlohmann::ordered_json Gateway::reader_status(size_t i) const {
  const ReaderState& r = readers[i];
  const ReaderConfig& rc = config_.readers[i];
  nlohmann::ordered_json j;
  j["state"] = r.state;
  j["reader"] = rc.name;
  j["location"] = rc.location;
  j["gateway"] = config_.gateway.id;
  j["boot"] = boot_;
  j["port"] = rc.port;
  j["since"] = r.since;
  if (!r.reason.empty()) j["reason"] = r.reason;
  // Each inner pair starts with a string, so the JSON library makes an object of them: {"number":
  // ..., "text": ...}.
  if (r.os_error != 0) j["os_error"] = {{"number", r.os_error}, {"text", r.os_text}};
  j["events"] = r.events;
  j["seq"] = r.seq;
  j["rounds"] = r.rounds;
  j["errors"] = r.errors;
  j["dropped"] = r.dropped;
  j["requests"] = r.requests;
  return j;
}

// "time" is the moment of this call. For the last will, which connect() builds in advance, it is
// therefore the time of the connection attempt and not of the loss.
nlohmann::ordered_json Gateway::gateway_status(const char* state) const {
  nlohmann::ordered_json j;
  j["state"] = state;
  j["gateway"] = config_.gateway.id;
  j["boot"] = boot_;
  j["time"] = zemtools::iso_time(wall_ms());
  // Made an array explicitly, so that an empty list would be written as [] and not as null.
  nlohmann::ordered_json names = nlohmann::ordered_json::array();
  for (const ReaderConfig& rc : config_.readers) names.push_back(rc.name);
  j["readers"] = names;
  return j;
}

// Numbering and queueing happen under one hold of the lock, so the events of a reader enter the
// queue in the order of their sequence numbers.
void Gateway::emit(size_t i, nlohmann::ordered_json event) {
  std::unique_lock<std::mutex> hold(mutex);
  ReaderState& r = readers[i];
  event["reader"] = config_.readers[i].name;
  event["location"] = config_.readers[i].location;
  event["gateway"] = config_.gateway.id;
  event["boot"] = boot_;
  // The first event of a run gets 1. The number is used up even when the event is dropped below,
  // which is what leaves the gap.
  event["seq"] = ++r.seq;
  ++r.events;
  r.counters_changed = true;
  const std::string payload = event.dump();
  // Printed with the lock still held, so lines from several readers do not mix, and flushed at
  // once for a consumer on a pipe. Nobody is notified, as there is no broker connection in this
  // mode.
  if (to_stdout_) {
    std::printf("%s\n", payload.c_str());
    std::fflush(stdout);
    return;
  }
  std::string error;
  if (!outbox.push(topic(i, "events"), payload, &error)) {
    // Counted and published in the status: a consumer sees the gap in the sequence
    // numbers and the count that explains it.
    const uint64_t seq = r.seq;
    // seq and dropped are copied because the log lines are written after the lock is released,
    // when other threads may change r.
    const uint64_t dropped = ++r.dropped;
    // Makes the session publish the new count at once instead of at the next status period.
    r.state_changed = true;
    hold.unlock();
    // A drop with an error text is logged each time. A full queue is logged at the 1st, 1000th,
    // 2000th drop and so on, so a long outage does not flood the log.
    if (!error.empty()) log_line(config_.readers[i].name + ": event " + std::to_string(seq) + " dropped: " + error);
    else if (dropped == 1 || dropped % 1000 == 0)
      log_line(config_.readers[i].name + ": queue full (" + std::to_string(outbox.capacity()) + "), " +
               std::to_string(dropped) + " events dropped so far");
  }
  changed.notify_all();
}

void Gateway::set_state(size_t i, const std::string& state, const std::string& reason, int os_error,
                        const std::string& os_text) {
  {
    std::lock_guard<std::mutex> hold(mutex);
    ReaderState& r = readers[i];
    // A repeated report of the same state and reason changes nothing: `since` keeps the time of
    // the first one, and nothing is logged or published. os_error is not part of the comparison.
    if (r.state == state && r.reason == reason) return;
    r.state = state;
    r.reason = reason;
    r.os_error = os_error;
    r.os_text = os_text;
    r.since = zemtools::iso_time(wall_ms());
    r.state_changed = true;
  }
  // Built from the arguments and not from the shared state, so it needs no lock and describes this
  // very call.
  std::string line = config_.readers[i].name + ": " + state;
  if (!reason.empty()) line += " (" + reason + ")";
  log_line(line);
  changed.notify_all();
}

// The counter is chosen by a pointer to member, such as &ReaderState::rounds. `changed` is not
// notified: the session looks at the status period at least every 200 ms while idle.
void Gateway::count(size_t i, uint64_t ReaderState::*counter, uint64_t n) {
  std::lock_guard<std::mutex> hold(mutex);
  readers[i].*counter += n;
  readers[i].counters_changed = true;
}

// Does not wait: with no request it returns false and leaves out as it was. Requests come out in
// the order they arrived.
bool Gateway::take_request(size_t i, Request& out) {
  std::lock_guard<std::mutex> hold(mutex);
  if (readers[i].waiting.empty()) return false;
  out = std::move(readers[i].waiting.front());
  readers[i].waiting.pop_front();
  return true;
}

Gateway::RequestTaken Gateway::add_request(const std::string& topic_name, Request& request) {
  for (size_t i = 0; i < config_.readers.size(); ++i) {
    if (topic_name != topic(i, "request")) continue;
    // Filled in before the limit is checked, and in the caller's object, because handle_message()
    // needs the reply topic to answer a request that is refused as busy.
    if (request.reply_topic.empty()) request.reply_topic = topic(i, "reply");
    std::lock_guard<std::mutex> hold(mutex);
    if (readers[i].waiting.size() >= kMaxWaitingRequests) return RequestTaken::busy;
    // Copied, not moved, so the caller's request stays whole. With 64 already waiting, the 65th
    // does not get here.
    readers[i].waiting.push_back(request);
    return RequestTaken::taken;
  }
  return RequestTaken::no_reader;
}

}  // namespace zemgate
