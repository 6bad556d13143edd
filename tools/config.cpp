// SPDX-License-Identifier: Apache-2.0
// zemctl's configuration file: see tools/config.hpp. Read with toml++ (header-only).
#include "tools/config.hpp"

#include <cstdlib>
#include <fstream>

#if ZEMCTL_HAVE_TOML
#include <toml++/toml.h>
#endif

namespace zemctl {

std::vector<std::string> config_files() {
  std::vector<std::string> files;
#if defined(_WIN32)
  if (const char* appdata = std::getenv("APPDATA"); appdata != nullptr && *appdata != '\0')
    files.push_back(std::string(appdata) + "\\zemdrv\\zemctl.toml");
#else
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0')
    files.push_back(std::string(xdg) + "/zemdrv/zemctl.toml");
  else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    files.push_back(std::string(home) + "/.config/zemdrv/zemctl.toml");
  files.push_back("/etc/zemdrv/zemctl.toml");
#endif
  return files;
}

#if ZEMCTL_HAVE_TOML
namespace {

// A whole number in [low, high] under key; *error when it is something else.
template <class T>
std::optional<T> whole(const toml::table& t, const char* key, long long low, long long high, const std::string& where,
                       std::string* error) {
  const toml::node* n = t.get(key);
  if (n == nullptr) return std::nullopt;
  const auto v = n->value<int64_t>();
  if (!v || !n->is_integer() || *v < low || *v > high) {
    *error = where + ": " + key + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    return std::nullopt;
  }
  return static_cast<T>(*v);
}

std::optional<std::string> text(const toml::table& t, const char* key, const std::string& where, std::string* error) {
  const toml::node* n = t.get(key);
  if (n == nullptr) return std::nullopt;
  if (!n->is_string()) {
    *error = where + ": " + key + " must be a string";
    return std::nullopt;
  }
  return n->value<std::string>();
}

}  // namespace

std::optional<ReaderConfig> find_reader(const std::string& name, const std::vector<std::string>& files,
                                        std::string* error) {
  error->clear();
  for (const std::string& file : files) {
    if (!std::ifstream(file)) continue;
    toml::table doc;
    try {
      doc = toml::parse_file(file);
    } catch (const toml::parse_error& e) {
      *error = file + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
      return std::nullopt;
    }
    const toml::table* reader = doc["reader"][name].as_table();
    if (reader == nullptr) continue;
    const std::string where = file + ": [reader." + name + "]";
    ReaderConfig c;
    c.file = file;
    c.port = text(*reader, "port", where, error);
    const auto vendor = text(*reader, "vendor_id", where, error);
    const auto product = text(*reader, "product_id", where, error);
    const auto serial = text(*reader, "serial", where, error);
    if (vendor || product) {
      if (!vendor || !product || c.port) {
        *error = where + ": vendor_id and product_id go together, and instead of port";
        return std::nullopt;
      }
      c.port = "usb:" + *vendor + ":" + *product + (serial ? ":" + *serial : "");
    }
    c.port_type = whole<uint32_t>(*reader, "port_type", 0, 6, where, error);
    c.band = whole<int32_t>(*reader, "band", 0, 100000, where, error);
    c.protocol = whole<int32_t>(*reader, "protocol", -1, 100000, where, error);
    c.timeout_ms = whole<uint32_t>(*reader, "timeout", 1, 4999, where, error);
    for (const auto& [key, value] : *reader) {
      const std::string k(key.str());
      if (k != "port" && k != "vendor_id" && k != "product_id" && k != "serial" && k != "port_type" && k != "band" &&
          k != "protocol" && k != "timeout" && error->empty())
        *error = where + ": unknown key " + k;
    }
    if (!error->empty()) return std::nullopt;
    return c;
  }
  return std::nullopt;
}
#else
std::optional<ReaderConfig> find_reader(const std::string&, const std::vector<std::string>&, std::string* error) {
  *error = "this zemctl was built without the configuration file (no toml++ at build time)";
  return std::nullopt;
}
#endif

}  // namespace zemctl
