// SPDX-License-Identifier: Apache-2.0
// zemgate's configuration file (TOML, read with toml++).
#include "tools/zemgate/config.hpp"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <toml++/toml.h>

#include "zemdrv.h"

namespace zemgate {

namespace {

int line_of(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

// Checks the keys of one table and reads them; every problem is added with its line.
class TableReader {
 public:
  // Keeps references to the table and the error list, so both must outlive the reader. Problems
  // are collected and not thrown, so one run can report several.
  TableReader(const toml::table& table, std::string where, std::vector<ConfigError>& errors)
      : table_(table), where_(std::move(where)), errors_(errors) {}

  // Reports keys that no reader asked for (call last).
  void refuse_unknown() {
    // Works from known_, which find() fills. A key looked at with table.get() alone still counts
    // as unknown here.
    for (const auto& [key, node] : table_) {
      if (!known_.count(std::string(key.str())))
        error(node, "unknown key \"" + std::string(key.str()) + "\" in " + where_);
    }
  }

  const toml::node* find(const std::string& key) {
    // Noted before the lookup and whether or not the key is present, so that asking for a key is
    // what makes it a known one.
    known_.insert(key);
    return table_.get(key);
  }

  // When the key is absent or of the wrong type, out keeps the value it came with, which is how
  // defaults survive. A missing required key has no node of its own, so its error takes the line
  // of the table.
  void text(const std::string& key, std::string& out, bool required = false) {
    const toml::node* n = find(key);
    if (n == nullptr) {
      if (required) error_at(line_of(table_), where_ + " needs " + key);
      return;
    }
    if (const auto* s = n->as_string()) out = s->get();
    else error(*n, key + " must be a string");
  }

  template <class Int>
  void number(const std::string& key, Int& out, long long low, long long high) {
    // The range is tested on the parsed 64-bit value before the cast, so low and high must
    // themselves fit Int. A float such as 5.0 is no TOML integer and is refused.
    const toml::node* n = find(key);
    if (n == nullptr) return;
    const auto* v = n->as_integer();
    if (v == nullptr || v->get() < low || v->get() > high) {
      error(*n, key + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
      return;
    }
    out = static_cast<Int>(v->get());
  }

  void boolean(const std::string& key, bool& out) {
    const toml::node* n = find(key);
    if (n == nullptr) return;
    if (const auto* b = n->as_boolean()) out = b->get();
    else error(*n, key + " must be true or false");
  }

  void error(const toml::node& node, const std::string& message) { error_at(line_of(node), message); }
  void error_at(int line, const std::string& message) { errors_.push_back({line, message}); }

 private:
  const toml::table& table_;
  std::string where_;
  std::vector<ConfigError>& errors_;
  std::set<std::string> known_;
};

// A name that is one level of a topic and safe in a file name.
bool topic_level(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

// topic_prefix: levels of topic_level names separated by "/".
bool topic_prefix_ok(const std::string& s) {
  if (s.empty()) return false;
  std::stringstream in(s);
  std::string level;
  // An empty level fails topic_level, which refuses "/a" and "a//b". For "a/b/" getline yields
  // only "a" and "b", so the trailing slash needs the check of the last character below.
  while (std::getline(in, level, '/'))
    if (!topic_level(level)) return false;
  return s.back() != '/';
}

std::string host_name() {
  char name[256] = {};
  // The last byte is held back and stays zero, because gethostname need not terminate a name that
  // it cuts short.
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "zemgate";
  std::string s(name);
  // Tests each character as a name of one letter, so "my host" becomes "my_host".
  for (char& c : s)
    if (!topic_level(std::string(1, c))) c = '_';
  return s;
}

// Reads the keys first, then derives host, port and tls from url, then checks the keys that depend
// on each other. The tls checks must come after the url is taken apart.
void read_broker(const toml::table& t, BrokerConfig& b, std::vector<ConfigError>& errors) {
  TableReader r(t, "[broker]", errors);
  r.text("url", b.url, true);
  r.text("ca_file", b.ca_file);
  r.text("cert_file", b.cert_file);
  r.text("key_file", b.key_file);
  r.text("username", b.username);
  r.text("password_file", b.password_file);
  r.text("client_id", b.client_id);
  r.text("topic_prefix", b.topic_prefix);
  r.number("keepalive_s", b.keepalive_s, 5, 3600);
  if (const toml::node* n = t.get("password")) {
    // Marks the key as known, so that refuse_unknown does not report it a second time.
    r.find("password");
    r.error(*n, "the password is not written in the configuration: put it in a file of its own and name it with "
                "password_file");
  }
  r.refuse_unknown();

  const toml::node* url = t.get("url");
  if (url != nullptr && !b.url.empty()) {
    std::string rest;
    if (b.url.rfind("mqtt://", 0) == 0) {
      rest = b.url.substr(7);
      b.port = 1883;
    } else if (b.url.rfind("mqtts://", 0) == 0) {
      rest = b.url.substr(8);
      b.tls = true;
      b.port = 8883;
    } else {
      r.error(*url, "url must start with mqtt:// or mqtts://");
    }
    if (rest.find('@') != std::string::npos) {
      r.error(*url, "url must not carry a user or password: use username and password_file");
    } else if (!rest.empty() || b.port != 0) {
      if (!rest.empty() && rest.back() == '/') rest.pop_back();
      const size_t colon = rest.rfind(':');
      // Without a colon, colon is npos and substr takes the whole of rest as the host.
      b.host = rest.substr(0, colon);
      if (colon != std::string::npos) {
        const std::string port = rest.substr(colon + 1);
        char* end = nullptr;
        const long p = std::strtol(port.c_str(), &end, 10);
        // The empty text is tested by itself because strtol also stops at the terminator there.
        // Trailing characters, as in "1883x", leave end short of it, and a number too large for
        // long is clamped to a limit outside the range.
        if (port.empty() || *end != '\0' || p < 1 || p > 65535) r.error(*url, "url has a bad port \"" + port + "\"");
        else b.port = static_cast<int>(p);
      }
      // One trailing slash is already gone, so a slash left in the host means that the url has a
      // path.
      if (b.host.empty() || b.host.find('/') != std::string::npos) r.error(*url, "url needs a host: mqtt://HOST:PORT");
    }
  }
  if (!b.tls) {
    for (const char* key : {"ca_file", "cert_file", "key_file"})
      if (const toml::node* n = t.get(key)) r.error(*n, std::string(key) + " needs an mqtts:// url");
  }
  // True when exactly one of the two is set. The error takes the line of the table, as the other
  // key may have no node.
  if (b.cert_file.empty() != b.key_file.empty())
    r.error_at(line_of(t), "cert_file and key_file go together: give both or neither");
  // The dereference relies on password_file starting out empty, so that a non-empty one has its
  // node in the table.
  if (!b.password_file.empty() && b.username.empty())
    r.error(*t.get("password_file"), "password_file needs a username");
  if (const toml::node* n = t.get("topic_prefix"); n != nullptr && !topic_prefix_ok(b.topic_prefix))
    r.error(*n, "topic_prefix must be levels of letters, digits, \"-\", \"_\" or \".\" separated by \"/\"");
  for (const char* key : {"ca_file", "cert_file", "key_file", "password_file"}) {
    const toml::node* n = t.get(key);
    const auto* s = n != nullptr ? n->as_string() : nullptr;
    // Tried at load time, so an unreadable file shows up as a configuration error with its line. A
    // relative path is resolved against the working directory, not the directory of the
    // configuration file.
    if (s != nullptr && access(s->get().c_str(), R_OK) != 0)
      r.error(*n, std::string(key) + ": cannot read \"" + s->get() + "\"");
  }
}

void read_gateway(const toml::table& t, GatewayConfig& g, std::vector<ConfigError>& errors) {
  TableReader r(t, "[gateway]", errors);
  r.text("id", g.id);
  r.text("spool", g.spool);
  r.number("queue_size", g.queue_size, 1, 10000000);
  r.number("status_period_ms", g.status_period_ms, 100, 3600000);
  r.number("stop_flush_ms", g.stop_flush_ms, 0, 600000);
  r.refuse_unknown();
  // An id that is written but empty is an error here; parse_config puts in the host name
  // afterwards.
  if (const toml::node* n = t.get("id"); n != nullptr && !topic_level(g.id))
    r.error(*n, "id must be letters, digits, \"-\", \"_\" or \".\" (at most 64)");
}

void read_reader(const toml::table& t, ReaderConfig& rc, std::vector<ConfigError>& errors) {
  TableReader r(t, "[[reader]]", errors);
  // Kept for parse_config, which reports a repeated name at this line.
  rc.line = line_of(t);
  r.text("name", rc.name, true);
  r.text("port", rc.port, true);
  r.text("location", rc.location);
  r.number("protocol", rc.protocol, -1, 65535);
  r.number("period_ms", rc.period_ms, 0, 3600000);
  r.number("hold_off_ms", rc.hold_off_ms, 1, 3600000);
  r.boolean("seen", rc.seen);
  if (const toml::node* n = r.find("port_type")) {
    const auto* s = n->as_string();
    // A value that is no string becomes "", which matches none of the choices and so gets the same
    // error as a wrong word.
    const std::string v = s != nullptr ? s->get() : "";
    if (v == "com") rc.port_type = 0;
    else if (v == "pc-card") rc.port_type = 1;
    else if (v == "sequenced") rc.port_type = 2;
    else r.error(*n, "port_type is \"com\", \"pc-card\" or \"sequenced\"");
  }
  if (const toml::node* n = r.find("bands")) {
    const auto* a = n->as_array();
    if (a == nullptr || a->empty() || a->size() > 3) {
      r.error(*n, "bands is a list of one to three of 125, 1356, 868");
    } else {
      // The list replaces the default bands and does not add to them. A refused list, in the
      // branch above, leaves the defaults in place.
      rc.bands.clear();
      for (const toml::node& b : *a) {
        const auto* v = b.as_integer();
        // 0 is no band, so an element that is not an integer falls into the error below.
        const long long band = v != nullptr ? v->get() : 0;
        if (band != 125 && band != 1356 && band != 868) {
          r.error(b, "a band is 125, 1356 or 868");
        } else if (std::find(rc.bands.begin(), rc.bands.end(), band) != rc.bands.end()) {
          r.error(b, "band " + std::to_string(band) + " is listed twice");
        } else {
          rc.bands.push_back(static_cast<int32_t>(band));
        }
      }
    }
  }
  if (const toml::node* n = r.find("requests")) {
    const auto* a = n->as_array();
    if (a == nullptr) {
      r.error(*n, "requests is a list of operations");
    } else {
      // An empty list is allowed, and accepts() then refuses every operation for this reader.
      rc.requests.clear();
      for (const toml::node& op : *a) {
        const auto* s = op.as_string();
        const std::string name = s != nullptr ? s->get() : "";
        const auto& ops = request_operations();
        if (std::find(ops.begin(), ops.end(), name) == ops.end()) {
          std::string names;
          // The message is built from the same list that the check uses, so it names just the
          // operations of this build.
          for (const std::string& known : ops) names += (names.empty() ? "\"" : ", \"") + known + "\"";
          r.error(op, "a request is one of " + names);
        } else {
          rc.requests.push_back(name);
        }
      }
    }
  }
  r.refuse_unknown();
  if (const toml::node* n = t.get("name"); n != nullptr && !rc.name.empty() && !topic_level(rc.name))
    r.error(*n, "name must be letters, digits, \"-\", \"_\" or \".\" (at most 64): it is a topic level");
  // "gateway" passes topic_level, so it needs a check of its own.
  if (rc.name == "gateway") r.error(*t.get("name"), "\"gateway\" is the gateway's own topic, not a reader's name");
}

}  // namespace

bool ReaderConfig::accepts(const std::string& op) const {
  return std::find(requests.begin(), requests.end(), op) != requests.end();
}

const std::vector<std::string>& request_operations() {
#if defined(ZEM_NDEF_TYPE2)
  // The NDEF operations exist only in builds with ZEM_NDEF_TYPE2; in others a configuration that
  // names them is refused. The list is built on the first call and lives until the program ends,
  // so the returned reference stays valid.
  static const std::vector<std::string> kOps = {"identify", "reader_id", "read", "write", "ndef_read", "ndef_write"};
#else
  static const std::vector<std::string> kOps = {"identify", "reader_id", "read", "write"};
#endif
  return kOps;
}

// Errors are appended to the list, and a Config comes back even when there are some, so the caller
// must look at errors before using it. path only names the source for the parser.
Config parse_config(const std::string& text, const std::string& path, bool need_broker,
                    std::vector<ConfigError>& errors) {
  Config config;
  toml::table root;
  try {
    root = toml::parse(text, path);
  } catch (const toml::parse_error& e) {
    // After a syntax error there is no tree to check, so this is the only error added.
    errors.push_back({static_cast<int>(e.source().begin.line), std::string(e.description())});
    return config;
  }
  std::set<std::string> known = {"broker", "gateway", "reader"};
  for (const auto& [key, node] : root)
    if (!known.count(std::string(key.str())))
      errors.push_back({line_of(node), "unknown table or key \"" + std::string(key.str()) + "\""});

  if (const toml::node* n = root.get("gateway")) {
    if (const auto* t = n->as_table()) read_gateway(*t, config.gateway, errors);
    else errors.push_back({line_of(*n), "gateway must be a table: [gateway]"});
  }
  // Must come before the broker's defaults, since client_id is built from the id: "gate1" gives
  // "zemgate-gate1".
  if (config.gateway.id.empty()) config.gateway.id = host_name();

  if (const toml::node* n = root.get("broker")) {
    if (const auto* t = n->as_table()) read_broker(*t, config.broker, errors);
    else errors.push_back({line_of(*n), "broker must be a table: [broker]"});
  } else if (need_broker) {
    errors.push_back({0, "no [broker] table (or run with --stdout)"});
  }
  if (config.broker.client_id.empty()) config.broker.client_id = "zemgate-" + config.gateway.id;

  const toml::node* readers = root.get("reader");
  const toml::array* list = readers != nullptr ? readers->as_array() : nullptr;
  // A single [reader] is a table and not an array, so it is refused here. The check also
  // guarantees that as_table() in the loop below is not null.
  if (readers != nullptr && (list == nullptr || !list->is_array_of_tables())) {
    errors.push_back({line_of(*readers), "reader must be tables: [[reader]]"});
  } else if (list == nullptr || list->empty()) {
    errors.push_back({0, "no [[reader]] table: the gateway has nothing to drive"});
  } else {
    std::set<std::string> names;
    for (const toml::node& node : *list) {
      ReaderConfig rc;
      read_reader(*node.as_table(), rc, errors);
      // An empty name is left out, so that two readers without a name are not also reported as
      // duplicates.
      if (!rc.name.empty() && !names.insert(rc.name).second)
        errors.push_back({rc.line, "a second reader named \"" + rc.name + "\""});
      config.readers.push_back(std::move(rc));
    }
  }
  std::stable_sort(errors.begin(), errors.end(),
                   [](const ConfigError& a, const ConfigError& b) { return a.line < b.line; });
  return config;
}

Config load_config(const std::string& path, bool need_broker, std::vector<ConfigError>& errors) {
  // Binary mode hands the bytes to the parser unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    errors.push_back({0, "cannot read the file"});
    return {};
  }
  std::stringstream text;
  text << in.rdbuf();
  return parse_config(text.str(), path, need_broker, errors);
}

}  // namespace zemgate
