// SPDX-License-Identifier: Apache-2.0
// A test's MQTT client (libmosquitto): subscribes to a filter with QoS 1 in a session
// that the broker keeps (so that nothing published while it reconnects is missed),
// collects every message, and publishes requests.
#pragma once

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/zemgate/gate_fixture.hpp"

namespace zem::gate_testing {

struct Received {
  std::string topic;
  std::string payload;
  bool retained = false;
  std::string correlation;
  uint64_t received_ms = 0;  // wall clock when it came
};

class Subscriber {
 public:
  Subscriber(int port, const std::string& filter, const std::string& client_id) : filter_(filter) {
    mosquitto_lib_init();
    client_ = mosquitto_new(client_id.c_str(), false, this);
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_reconnect_delay_set(client_, 1, 1, false);
    mosquitto_connect_v5_callback_set(client_, [](struct mosquitto* m, void* self, int rc, int, const mosquitto_property*) {
      auto* s = static_cast<Subscriber*>(self);
      if (rc == 0) mosquitto_subscribe_v5(m, nullptr, s->filter_.c_str(), 1, 0, nullptr);
    });
    mosquitto_subscribe_v5_callback_set(client_, [](struct mosquitto*, void* self, int, int, const int*, const mosquitto_property*) {
      auto* s = static_cast<Subscriber*>(self);
      std::lock_guard<std::mutex> hold(s->mutex_);
      ++s->subscribed_;
    });
    mosquitto_message_v5_callback_set(
        client_, [](struct mosquitto*, void* self, const struct mosquitto_message* m, const mosquitto_property* props) {
          auto* s = static_cast<Subscriber*>(self);
          Received r;
          r.topic = m->topic;
          r.payload.assign(static_cast<const char*>(m->payload), static_cast<size_t>(m->payloadlen));
          r.retained = m->retain;
          r.received_ms = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::system_clock::now().time_since_epoch())
                                                    .count());
          void* data = nullptr;
          uint16_t length = 0;
          if (mosquitto_property_read_binary(props, MQTT_PROP_CORRELATION_DATA, &data, &length, false) != nullptr) {
            r.correlation.assign(static_cast<const char*>(data), length);
            free(data);
          }
          std::lock_guard<std::mutex> hold(s->mutex_);
          s->messages_.push_back(std::move(r));
        });
    // MQTT 5 ends a session with its connection unless it is given an expiry.
    mosquitto_property* props = nullptr;
    mosquitto_property_add_int32(&props, MQTT_PROP_SESSION_EXPIRY_INTERVAL, 600);
    mosquitto_connect_bind_v5(client_, "127.0.0.1", port, 30, nullptr, props);
    mosquitto_property_free_all(&props);
    mosquitto_loop_start(client_);
  }
  ~Subscriber() {
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
    mosquitto_destroy(client_);
    mosquitto_lib_cleanup();
  }
  Subscriber(const Subscriber&) = delete;
  Subscriber& operator=(const Subscriber&) = delete;

  bool subscribed() {
    std::lock_guard<std::mutex> hold(mutex_);
    return subscribed_ > 0;
  }
  std::vector<Received> messages() {
    std::lock_guard<std::mutex> hold(mutex_);
    return messages_;
  }
  // The payloads (as JSON) of the messages on one topic.
  std::vector<nlohmann::json> on(const std::string& topic) {
    std::vector<nlohmann::json> out;
    for (const Received& r : messages())
      if (r.topic == topic) out.push_back(nlohmann::json::parse(r.payload, nullptr, false));
    return out;
  }
  // Publishes with QoS 1; response_topic and correlation as MQTT 5 properties when given.
  void publish(const std::string& topic, const std::string& payload, const std::string& response_topic = "",
               const std::string& correlation = "") {
    mosquitto_property* props = nullptr;
    if (!response_topic.empty()) mosquitto_property_add_string(&props, MQTT_PROP_RESPONSE_TOPIC, response_topic.c_str());
    if (!correlation.empty())
      mosquitto_property_add_binary(&props, MQTT_PROP_CORRELATION_DATA, correlation.data(),
                                    static_cast<uint16_t>(correlation.size()));
    mosquitto_publish_v5(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, false,
                         props);
    mosquitto_property_free_all(&props);
  }

 private:
  std::string filter_;
  struct mosquitto* client_ = nullptr;
  std::mutex mutex_;
  int subscribed_ = 0;
  std::vector<Received> messages_;
};

// A subscriber of filter whose subscription the broker has confirmed; null when it did
// not within 5 s.
inline std::unique_ptr<Subscriber> subscribed(const Broker& broker, const std::string& filter, const std::string& id) {
  auto s = std::make_unique<Subscriber>(broker.port(), filter, id);
  if (!wait_until([&] { return s->subscribed(); }, 5000)) return nullptr;
  return s;
}

}  // namespace zem::gate_testing
