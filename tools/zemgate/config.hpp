// SPDX-License-Identifier: Apache-2.0
// zemgate's configuration: one TOML file with the broker, the gateway and a table per
// reader. Everything but the broker's url and each reader's name and port has a
// default, so the smallest file is
//
//   [broker]
//   url = "mqtt://127.0.0.1:1883"
//   topic_prefix = "zem"
//
//   [[reader]]
//   name = "dock-1"
//   port = "/dev/ttyUSB0"
//   bands = [868]
//
// [broker]: url (mqtt://host:port, default port 1883; mqtts://host:port, default 8883),
// ca_file (mqtts: the CA that signed the broker's certificate; default the system's),
// cert_file and key_file (a client certificate, both or neither), username,
// password_file (the password is the file's first line; never in this file),
// client_id (default "zemgate-" and the gateway id), topic_prefix ("zem"),
// keepalive_s (30).
// [gateway]: id (default the host name), spool (a file that keeps queued events across
// restarts; none by default), queue_size (events kept while the broker is away, 10000),
// status_period_ms (how often changed counters are published, 5000), stop_flush_ms (how
// long SIGTERM waits for the queue to drain, 5000).
// [[reader]]: name (letters, digits, "-", "_", "."), port (a path or COMn:),
// port_type ("com", "pc-card", "sequenced"), bands (125, 1356, 868; [1356]), protocol
// (the library's protocol type; automatic), location (text), period_ms (100),
// hold_off_ms (1000), seen (report every sighting, false), requests (the operations
// that <prefix>/<name>/request may ask: "identify", "reader_id", "read", "write", and
// "ndef_read", "ndef_write" when the library has NDEF; default "identify", "reader_id"
// and "read", so writes are off unless listed).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zemgate {

struct BrokerConfig {
  std::string url;
  bool tls = false;
  std::string host;
  int port = 0;
  std::string ca_file;
  std::string cert_file;
  std::string key_file;
  std::string username;
  std::string password_file;
  std::string client_id;
  std::string topic_prefix = "zem";
  int keepalive_s = 30;
};

struct GatewayConfig {
  std::string id;
  std::string spool;
  uint32_t queue_size = 10000;
  uint32_t status_period_ms = 5000;
  uint32_t stop_flush_ms = 5000;
};

struct ReaderConfig {
  std::string name;
  std::string port;
  uint32_t port_type = 0;
  std::vector<int32_t> bands = {1356};
  int32_t protocol = -1;  // automatic
  std::string location;
  uint32_t period_ms = 100;
  uint32_t hold_off_ms = 1000;
  bool seen = false;
  std::vector<std::string> requests = {"identify", "reader_id", "read"};
  int line = 0;  // where its table starts

  bool accepts(const std::string& op) const;
};

struct Config {
  BrokerConfig broker;
  GatewayConfig gateway;
  std::vector<ReaderConfig> readers;
};

// One problem of a configuration file, with the line it is on (0: the whole file).
struct ConfigError {
  int line = 0;
  std::string message;
};

// Reads and checks a configuration; every problem found goes to errors (the result is
// meaningful only when errors stays empty). need_broker: false for --stdout, where the
// broker table may be absent.
Config load_config(const std::string& path, bool need_broker, std::vector<ConfigError>& errors);
Config parse_config(const std::string& text, const std::string& path, bool need_broker,
                    std::vector<ConfigError>& errors);

// The operations a request may name.
const std::vector<std::string>& request_operations();

}  // namespace zemgate
