// SPDX-License-Identifier: Apache-2.0
// zemgate's connection to the broker (libmosquitto, MQTT 5): one thread that connects,
// publishes the queued events in order with QoS 1 and drops each from the queue when
// the broker acknowledges it, publishes the retained statuses, subscribes to the
// readers' request topics, and after a lost connection connects again with a growing
// pause (0.1 s doubling to 5 s) and sends again, in order, whatever was not
// acknowledged. Every connection is a fresh client, so the queue is the only copy of
// what waits. The gateway's status carries a last will ("lost"), which the broker
// publishes when the gateway dies.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "tools/zemgate/gateway.hpp"

struct mosquitto;

namespace zemgate {

class MqttLink {
 public:
  // password: the contents of password_file (kept in memory, never logged).
  MqttLink(Gateway& gateway, std::string password);
  ~MqttLink();
  MqttLink(const MqttLink&) = delete;
  MqttLink& operator=(const MqttLink&) = delete;

  void start();
  // After the readers have stopped: sends what waits for at most flush_ms, then the
  // gateway's status "stopped", and disconnects. Returns the events left undelivered.
  size_t stop(uint32_t flush_ms);
  // Publishes a reply now (replies are not queued: one whose connection went is lost,
  // as its request was).
  void reply(const std::string& topic, const std::string& payload, const std::string& correlation);

  // The client library's callbacks (its network thread).
  void handle_connect(int rc);
  void handle_disconnect(int rc);
  void handle_publish(int mid, int reason);
  void handle_message(const std::string& topic, std::string payload, std::string reply_topic,
                      std::string correlation);
  void handle_log(int level, const char* text);

 private:
  void run();
  bool connect();
  void session();
  void teardown();
  bool publish_raw(const std::string& topic, const std::string& payload, bool retain, int* mid);

  Gateway& g_;
  std::string password_;
  std::thread thread_;
  bool stop_requested_ = false;  // under g_.mutex
  uint64_t flush_deadline_ms_ = 0;
  bool finished_ = false;        // under g_.mutex: the thread is done

  std::mutex client_mutex_;  // guards client_ for reply() from the readers' threads
  struct mosquitto* client_ = nullptr;
  // Under g_.mutex:
  int connack_ = -1;         // -1 waiting, else the CONNACK's reason code
  bool connected_ = false;
  bool dropped_ = false;     // the connection went
  std::string last_error_;   // the client library's last error message
  std::string last_failure_;  // this thread's: the reason the last connection attempt failed
  std::map<int, uint64_t> in_flight_;  // message id -> queue entry
  std::set<int> early_acks_;           // acknowledged before publish returned the id
  int stopped_mid_ = -1;               // the "stopped" status message
  bool stopped_acked_ = false;
  uint64_t last_status_ms_ = 0;
};

}  // namespace zemgate
