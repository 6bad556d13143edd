// SPDX-License-Identifier: Apache-2.0
// zemgate's connection to the broker.
#include "tools/zemgate/mqtt_link.hpp"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zemgate {

namespace {

// Waits between failed attempts double from the first value to the last: 100, 200, 400, 800, 1600,
// 3200, then 5000 ms each time.
constexpr uint32_t kFirstBackoffMs = 100;
constexpr uint32_t kLastBackoffMs = 5000;
// How long connect() waits for the broker's answer once the network connection stands.
constexpr uint32_t kConnackWaitMs = 10000;
// Events handed to the client library at a time; it sends as many as the broker's
// receive maximum allows and keeps the rest in order.
constexpr size_t kWindow = 1000;

// The pointer is the `this` that connect() gives to mosquitto_new(); the library hands it to each
// callback.
MqttLink* self_of(void* p) { return static_cast<MqttLink*>(p); }

void connect_cb(struct mosquitto*, void* self, int rc, int, const mosquitto_property*) { self_of(self)->handle_connect(rc); }
void disconnect_cb(struct mosquitto*, void* self, int rc, const mosquitto_property*) {
  self_of(self)->handle_disconnect(rc);
}
void publish_cb(struct mosquitto*, void* self, int mid, int reason, const mosquitto_property*) {
  self_of(self)->handle_publish(mid, reason);
}
// Copies everything it passes on, since the library frees the message and its properties after the
// callback returns.
void message_cb(struct mosquitto*, void* self, const struct mosquitto_message* m, const mosquitto_property* props) {
  std::string payload(static_cast<const char*>(m->payload), static_cast<size_t>(m->payloadlen));
  std::string reply_topic;
  std::string correlation;
  char* value = nullptr;
  if (mosquitto_property_read_string(props, MQTT_PROP_RESPONSE_TOPIC, &value, false) != nullptr && value != nullptr) {
    reply_topic = value;
    // The library allocates the string for the caller, who releases it with free(); the same holds
    // for the correlation data below.
    free(value);
  }
  void* data = nullptr;
  uint16_t length = 0;
  if (mosquitto_property_read_binary(props, MQTT_PROP_CORRELATION_DATA, &data, &length, false) != nullptr &&
      data != nullptr) {
    // Correlation data is binary and may contain NUL bytes, so its length is passed and it is not
    // read as a C string.
    correlation.assign(static_cast<const char*>(data), length);
    free(data);
  }
  self_of(self)->handle_message(m->topic, std::move(payload), std::move(reply_topic), std::move(correlation));
}
void log_cb(struct mosquitto*, void* self, int level, const char* text) { self_of(self)->handle_log(level, text); }

std::string broker_name(const BrokerConfig& b) {
  return std::string(b.tls ? "mqtts://" : "mqtt://") + b.host + ":" + std::to_string(b.port);
}

}  // namespace

// The library must be initialised before any other call to it; the destructor holds the matching
// cleanup.
MqttLink::MqttLink(Gateway& gateway, std::string password) : g_(gateway), password_(std::move(password)) {
  mosquitto_lib_init();
}

MqttLink::~MqttLink() {
  // Destroying a joinable std::thread would end the program, and the thread still uses the library
  // and password_. So it is stopped, with no time to flush, before either goes away.
  if (thread_.joinable()) stop(0);
  std::fill(password_.begin(), password_.end(), '\0');
  mosquitto_lib_cleanup();
}

// Call it once: assigning to thread_ while a thread is still joinable would end the program.
void MqttLink::start() { thread_ = std::thread([this] { run(); }); }

// Sets the deadline that run(), connect() and session() watch, then waits for the thread and
// returns how many events remain in the outbox. The wait can exceed flush_ms, since the "stopped"
// status gets up to a second more.
size_t MqttLink::stop(uint32_t flush_ms) {
  {
    std::lock_guard<std::mutex> hold(g_.mutex);
    stop_requested_ = true;
    flush_deadline_ms_ = wall_ms() + flush_ms;
  }
  g_.changed.notify_all();
  // Joined without g_.mutex, which the thread needs to finish.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> hold(g_.mutex);
  return g_.outbox.size();
}

void MqttLink::handle_connect(int rc) {
  {
    std::lock_guard<std::mutex> hold(g_.mutex);
    // -1 means no answer yet, 0 accepted, and a positive value is the broker's reason for
    // refusing. connect() waits for the change from -1.
    connack_ = rc;
    connected_ = rc == 0;
  }
  g_.changed.notify_all();
}

void MqttLink::handle_disconnect(int rc) {
  {
    std::lock_guard<std::mutex> hold(g_.mutex);
    // An error that handle_log() already stored is kept, so the later disconnect code does not
    // replace it.
    if (rc != 0 && last_error_.empty()) last_error_ = mosquitto_strerror(rc);
    connected_ = false;
    dropped_ = true;
  }
  g_.changed.notify_all();
}

// Runs when the broker has answered a QoS 1 message, and finds the outbox entry that belongs to
// the library's message id.
void MqttLink::handle_publish(int mid, int reason) {
  {
    std::lock_guard<std::mutex> hold(g_.mutex);
    if (mid == stopped_mid_) stopped_acked_ = true;
    const auto at = in_flight_.find(mid);
    if (at == in_flight_.end()) {
      // The answer can arrive before session() has recorded the id, which it learns only when the
      // publish call returns. The id is kept here so that session() finds it and does not wait for
      // an answer that has already come.
      early_acks_.insert(mid);
    } else {
      // A refusal (reason 0x80 and above, such as "not authorized") would refuse the
      // message again: it is dropped and counted as an error, not sent for ever.
      if (reason >= 0x80) log_line("the broker refused an event: " + std::string(mosquitto_reason_string(reason)));
      // The outbox is addressed by its own entry id, because message ids belong to one client and
      // start over with the next.
      g_.outbox.acked(at->second);
      in_flight_.erase(at);
    }
  }
  g_.changed.notify_all();
}

void MqttLink::handle_message(const std::string& topic, std::string payload, std::string reply_topic,
                              std::string correlation) {
  Request r{std::move(payload), std::move(reply_topic), std::move(correlation)};
  // A request that was taken is answered later by its reader, and one whose topic matches no
  // reader is ignored. Only busy is answered here.
  if (g_.add_request(topic, r) != Gateway::RequestTaken::busy) return;
  // Too many requests wait for this reader: refused at once, not queued without bound.
  const nlohmann::json request = nlohmann::json::parse(r.payload, nullptr, false);
  nlohmann::ordered_json reply;
  // Parsing does not throw: a malformed payload gives a value that is not an object, and the reply
  // then carries "id": null.
  reply["id"] = request.is_object() && request.contains("id") ? request["id"] : nlohmann::json();
  reply["error"] = {{"kind", "busy"}, {"message", "too many requests wait for this reader"}};
  // `this->` is needed because the local variable reply hides the method.
  this->reply(r.reply_topic, reply.dump(), r.correlation);
}

void MqttLink::handle_log(int level, const char* text) {
  // The level is a set of bits; anything but errors and warnings is ignored before the lock is
  // taken.
  if ((level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING)) == 0 || text == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(g_.mutex);
    last_error_ = text;
    // An error before the broker's answer (a TLS handshake that failed) ends the
    // attempt: the client library would only wait for its time-out.
    if ((level & MOSQ_LOG_ERR) != 0 && connack_ < 0) dropped_ = true;
  }
  g_.changed.notify_all();
}

// Sends with QoS 1. True means that the library accepted the message, not that the broker has it;
// that is reported to handle_publish() under *mid. Call it without g_.mutex, which the library's
// callbacks take.
bool MqttLink::publish_raw(const std::string& topic, const std::string& payload, bool retain, int* mid) {
  std::lock_guard<std::mutex> hold(client_mutex_);
  if (client_ == nullptr) return false;
  return mosquitto_publish_v5(client_, mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                              retain, nullptr) == MOSQ_ERR_SUCCESS;
}

// Called from the readers' threads and, for busy answers, from the network thread. Unlike events,
// replies are not queued: without a client the reply is discarded.
void MqttLink::reply(const std::string& topic, const std::string& payload, const std::string& correlation) {
  std::lock_guard<std::mutex> hold(client_mutex_);
  if (client_ == nullptr) return;
  mosquitto_property* props = nullptr;
  if (!correlation.empty())
    mosquitto_property_add_binary(&props, MQTT_PROP_CORRELATION_DATA, correlation.data(),
                                  static_cast<uint16_t>(std::min<size_t>(correlation.size(), 65535)));
  mosquitto_publish_v5(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, false,
                       props);
  // The property list stays the caller's after the publish call, so it is freed here whether or
  // not that call succeeded.
  mosquitto_property_free_all(&props);
}

// Makes one attempt with a new client. It returns true only after the broker has accepted the
// connection; otherwise it logs the reason if it is new, disposes of the client and returns false.
bool MqttLink::connect() {
  const Config& c = g_.config();
  const BrokerConfig& b = c.broker;
  // `true` asks for a clean start: the broker keeps no session for this client. The outbox
  // therefore takes care of sending again, and session() subscribes anew each time.
  struct mosquitto* client = mosquitto_new(b.client_id.c_str(), true, this);
  if (client == nullptr) {
    log_line("cannot make an MQTT client (out of memory)");
    return false;
  }
  mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  mosquitto_int_option(client, MOSQ_OPT_TCP_NODELAY, 1);
  mosquitto_connect_v5_callback_set(client, connect_cb);
  mosquitto_disconnect_v5_callback_set(client, disconnect_cb);
  mosquitto_publish_v5_callback_set(client, publish_cb);
  mosquitto_message_v5_callback_set(client, message_cb);
  mosquitto_log_callback_set(client, log_cb);
  // The network thread does not reconnect by itself: this thread makes a new client.
  mosquitto_reconnect_delay_set(client, 3600, 3600, false);
  const std::string will = g_.gateway_status("lost").dump();
  const std::string will_topic = g_.gateway_topic();
  // The will is part of the connection request, so it has to be set before mosquitto_connect().
  mosquitto_will_set_v5(client, will_topic.c_str(), static_cast<int>(will.size()), will.data(), 1, true, nullptr);
  if (!b.username.empty())
    mosquitto_username_pw_set(client, b.username.c_str(), b.password_file.empty() ? nullptr : password_.c_str());
  if (b.tls) {
    // The library needs a CA file or a directory of CAs; without ca_file the system's directory is
    // used.
    const char* ca_file = b.ca_file.empty() ? nullptr : b.ca_file.c_str();
    const char* ca_path = b.ca_file.empty() ? "/etc/ssl/certs" : nullptr;
    const int rc = mosquitto_tls_set(client, ca_file, ca_path, b.cert_file.empty() ? nullptr : b.cert_file.c_str(),
                                     b.key_file.empty() ? nullptr : b.key_file.c_str(), nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      log_line("cannot use the TLS files: " + std::string(mosquitto_strerror(rc)));
      mosquitto_destroy(client);
      return false;
    }
    mosquitto_tls_opts_set(client, 1, nullptr, nullptr);  // the broker's certificate is checked
  }
  {
    // Reset before connecting, because callbacks may write these fields from then on and a
    // leftover from the previous attempt would be taken for this one's result.
    std::lock_guard<std::mutex> hold(g_.mutex);
    connack_ = -1;
    connected_ = false;
    dropped_ = false;
    last_error_.clear();
  }
  int rc = mosquitto_connect(client, b.host.c_str(), b.port, b.keepalive_s);
  // Saved at once, since the calls in between could overwrite errno before it is put into words.
  const int connect_errno = errno;
  bool looping = false;
  if (rc == MOSQ_ERR_SUCCESS) {
    // Records that client_ owns the client from here on, even if starting the loop fails. The
    // cleanup at the end then goes through teardown() and not straight to destroy.
    looping = true;
    {
      std::lock_guard<std::mutex> hold(client_mutex_);
      // Set before the network thread starts, so that its callbacks already find a client to reply
      // with.
      client_ = client;
    }
    rc = mosquitto_loop_start(client);
  }
  std::string why;
  if (rc == MOSQ_ERR_SUCCESS) {
    std::unique_lock<std::mutex> hold(g_.mutex);
    const uint64_t until = wall_ms() + kConnackWaitMs;
    // Ends on an answer, a drop, the 10 s limit or the passed stop deadline. A stop request alone
    // does not end it, because a connection made in time can still deliver the queue. The 100 ms
    // steps let the clock be checked without a notification.
    while (connack_ < 0 && !dropped_ && wall_ms() < until && !(stop_requested_ && wall_ms() >= flush_deadline_ms_))
      g_.changed.wait_for(hold, std::chrono::milliseconds(100));
    // The connection may already be lost again by now; session() checks dropped_ before it sends
    // any event.
    if (connack_ == 0) return true;
    if (connack_ > 0) why = "refused: " + std::string(mosquitto_reason_string(connack_));
    else why = last_error_.empty() ? "no answer" : last_error_;
  } else {
    std::lock_guard<std::mutex> hold(g_.mutex);
    why = rc == MOSQ_ERR_ERRNO ? std::string(std::strerror(connect_errno)) : std::string(mosquitto_strerror(rc));
    if (!last_error_.empty()) why += " (" + last_error_ + ")";
  }
  if (b.tls && (why.find("certificate verify failed") != std::string::npos || rc == MOSQ_ERR_TLS))
    why += ": the broker's certificate is not signed by the CA of ca_file";
  if (b.tls && why.find("certificate required") != std::string::npos)
    why += b.cert_file.empty() ? ": the broker asks for a client certificate (cert_file, key_file)"
                               : ": the broker did not take the client certificate of cert_file";
  // A reason is logged when it changes, not at every attempt.
  if (why != last_failure_) log_line("cannot connect to " + broker_name(b) + ": " + why);
  // session() clears it, so the same reason is logged again after a connection that worked.
  last_failure_ = why;
  if (looping) {
    teardown();
  } else {
    mosquitto_destroy(client);
  }
  return false;
}

// Ends the client and puts unacknowledged events back for the next connection. Neither mutex may
// be held by the caller, as both are taken here.
void MqttLink::teardown() {
  struct mosquitto* client;
  {
    std::lock_guard<std::mutex> hold(client_mutex_);
    client = client_;
    // With client_ null, publish_raw() and reply() on other threads give up. The lock is released
    // before the loop is stopped, because the network thread may be waiting for it in a callback
    // and could then never be joined.
    client_ = nullptr;
  }
  if (client == nullptr) return;
  // A regular disconnect makes the broker discard the will, so a "stopped" status is not replaced
  // by "lost". It also has to precede the loop stop, which without force waits for the network
  // thread to end.
  mosquitto_disconnect(client);
  mosquitto_loop_stop(client, false);
  mosquitto_destroy(client);
  std::lock_guard<std::mutex> hold(g_.mutex);
  connected_ = false;
  // The network thread is gone, so no answer can arrive for these ids, and the next client would
  // reuse the numbers.
  in_flight_.clear();
  early_acks_.clear();
  // An event whose acknowledgement was lost is sent twice; both copies carry the same "boot" and
  // "seq".
  g_.outbox.requeue_unacked();
}

// Serves one connection until it is lost or the stop is complete. Each round collects work under
// g_.mutex, sends it with the lock released, then waits. teardown() runs before each return.
void MqttLink::session() {
  const Config& c = g_.config();
  last_failure_.clear();
  log_line("connected to " + broker_name(c.broker) + " as " + c.broker.client_id);
  int mid = 0;
  // Replaces the retained "lost" or "stopped" of an earlier connection.
  publish_raw(g_.gateway_topic(), g_.gateway_status("online").dump(), true, &mid);
  {
    std::lock_guard<std::mutex> hold(client_mutex_);
    for (size_t i = 0; i < c.readers.size(); ++i)
      mosquitto_subscribe_v5(client_, nullptr, g_.topic(i, "request").c_str(), 1, 0, nullptr);
  }
  std::unique_lock<std::mutex> hold(g_.mutex);
  g_.outbox.requeue_unacked();
  // The retained statuses again: a broker that restarted without keeping them has none.
  for (ReaderState& r : g_.readers) r.state_changed = true;
  bool stopped_sent = false;
  for (;;) {
    if (dropped_ || !connected_) {
      const std::string why = last_error_;
      // Released because teardown() locks the same mutex, which is not recursive.
      hold.unlock();
      log_line("connection to " + broker_name(c.broker) + " lost" + (why.empty() ? "" : ": " + why));
      teardown();
      return;
    }
    // Statuses: at once when a state changed, else with the status period.
    const uint64_t now = wall_ms();
    // With a period of 5000 ms and the last round at 100000, a changed counter waits at 104900 and
    // is published from 105000 on.
    const bool period = now - last_status_ms_ >= c.gateway.status_period_ms;
    std::vector<std::pair<std::string, std::string>> statuses;
    for (size_t i = 0; i < g_.readers.size(); ++i) {
      ReaderState& r = g_.readers[i];
      if (r.state_changed || (period && r.counters_changed)) {
        statuses.emplace_back(g_.topic(i, "status"), g_.reader_status(i).dump());
        // Cleared when the status is collected, not when it arrives. A status lost with the
        // connection is made up for by the next session, which marks every reader as changed.
        r.state_changed = false;
        r.counters_changed = false;
      }
    }
    if (period) last_status_ms_ = now;
    std::vector<Outbox::Entry> batch;
    // Fills up the window: with 940 events in flight, at most 60 more are taken. The check before
    // it keeps the unsigned subtraction from wrapping.
    if (in_flight_.size() < kWindow) batch = g_.outbox.take_unsent(kWindow - in_flight_.size());
    // Kept for the whole round, so that the wait at the end notices a stop requested while
    // messages were being sent.
    const bool stopping = stop_requested_;
    const bool drained = g_.outbox.size() == 0 && statuses.empty();
    hold.unlock();

    for (const auto& [topic, payload] : statuses) publish_raw(topic, payload, true, nullptr);
    for (const Outbox::Entry& e : batch) {
      int m = 0;
      if (!publish_raw(e.topic, e.payload, false, &m)) {
        // Whatever the reason, the connection is made anew and everything not
        // acknowledged is sent again in order: the queue never holds a message back.
        std::lock_guard<std::mutex> again(g_.mutex);
        dropped_ = true;
        break;
      }
      std::lock_guard<std::mutex> again(g_.mutex);
      // The lookup and the insertion share one hold of the lock with no gap between them, so an
      // acknowledgement is seen either here or by handle_publish().
      if (early_acks_.erase(m) != 0) g_.outbox.acked(e.id);
      else in_flight_[m] = e.id;
    }

    hold.lock();
    // After stop(5000) with the queue empty at 1200 ms, "stopped" goes out then; with events still
    // left it goes out at 5000 ms. In both cases its acknowledgement is awaited until 6000 ms at
    // the latest.
    if (stopping && !stopped_sent && (drained || wall_ms() >= flush_deadline_ms_)) {
      hold.unlock();
      int m = -1;
      publish_raw(g_.gateway_topic(), g_.gateway_status("stopped").dump(), true, &m);
      hold.lock();
      stopped_mid_ = m;
      // As with events, the acknowledgement may have come before the id was stored.
      if (early_acks_.erase(m) != 0) stopped_acked_ = true;
      stopped_sent = true;
      // The "stopped" status gets a second of its own to be acknowledged.
      flush_deadline_ms_ = std::max<uint64_t>(flush_deadline_ms_, wall_ms()) + 1000;
    }
    if (stopped_sent && (stopped_acked_ || wall_ms() >= flush_deadline_ms_)) {
      hold.unlock();
      teardown();
      return;
    }
    // Something was sent, so more may be ready: look again before sleeping.
    if (!batch.empty() || !statuses.empty()) continue;
    // The 200 ms limit is for what nobody signals: the status period and the stop deadline. Unsent
    // events count only while the window has room; otherwise a full window would make the loop
    // spin.
    g_.changed.wait_for(hold, std::chrono::milliseconds(200), [&] {
      return dropped_ || !connected_ || (g_.outbox.has_unsent() && in_flight_.size() < kWindow) ||
             stop_requested_ != stopping || stopped_acked_ ||
             std::any_of(g_.readers.begin(), g_.readers.end(), [](const ReaderState& r) { return r.state_changed; });
    });
  }
}

// The body of the connection thread: connect, serve the session, and begin again until the stop is
// complete or its deadline has passed.
void MqttLink::run() {
  uint32_t backoff = kFirstBackoffMs;
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(g_.mutex);
      if (stop_requested_ && wall_ms() >= flush_deadline_ms_) break;
    }
    if (connect()) {
      backoff = kFirstBackoffMs;
      session();
      std::lock_guard<std::mutex> hold(g_.mutex);
      if (stop_requested_ && (stopped_acked_ || wall_ms() >= flush_deadline_ms_)) break;
      // After a connection that worked, the next attempt follows without a pause; only failed
      // attempts wait.
      continue;
    }
    std::unique_lock<std::mutex> hold(g_.mutex);
    const uint64_t until = wall_ms() + backoff;
    // Events queued meanwhile also notify `changed`, but the condition ignores them, so a busy
    // reader cannot shorten the pause.
    g_.changed.wait_for(hold, std::chrono::milliseconds(backoff), [&] {
      return stop_requested_ && (wall_ms() >= flush_deadline_ms_ || wall_ms() >= until);
    });
    backoff = std::min(backoff * 2, kLastBackoffMs);
  }
}

}  // namespace zemgate
