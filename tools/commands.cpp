// zemctl's command table, output and argument helpers.
#include "tools/commands.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "sim/frames.hpp"
#include "zemdrv.h"

namespace zemctl {

int exit_code_for(uint32_t result) {
  if (result == 0) return kExitOk;
  return result < 63 ? kExitTransponder : kExitLink;
}

namespace {

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

std::map<std::string, Command>& table() {
  static std::map<std::string, Command> t;
  return t;
}

}  // namespace

void Output::add(const std::string& key, const std::string& json_value, const std::string& text_value) {
  if (json_) {
    current_ += ", " + json_string(key) + ": " + json_value;
  } else {
    std::printf("%s: %s\n", key.c_str(), text_value.c_str());
  }
}

void Output::text(const std::string& key, const std::string& value) { add(key, json_string(value), value); }

void Output::number(const std::string& key, long long value) {
  add(key, std::to_string(value), std::to_string(value));
}

void Output::real(const std::string& key, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", value);
  add(key, buf, buf);
}

void Output::boolean(const std::string& key, bool value) {
  add(key, value ? "true" : "false", value ? "yes" : "no");
}

void Output::hex(const std::string& key, const uint8_t* bytes, size_t n) {
  const std::string h = zem::sim::hex_string(zem::sim::Bytes(bytes, bytes + n));
  add(key, json_string(h), h);
}

void Output::list(const std::string& key, const std::vector<std::string>& values) {
  std::string j = "[", t;
  for (size_t i = 0; i < values.size(); ++i) {
    j += (i ? ", " : "") + json_string(values[i]);
    t += (i ? ", " : "") + values[i];
  }
  add(key, j + "]", t);
}

void Output::note(const std::string& line) {
  if (!json_) std::printf("%s\n", line.c_str());
}

void Output::begin(const std::string& command) {
  current_ = "{\"command\": " + json_string(command);
}

void Output::end(uint32_t result) {
  if (!json_) {
    std::fflush(stdout);
    return;
  }
  current_ += ", \"result\": " + std::to_string(result) + ", \"meaning\": " + json_string(zem_result_meaning(result));
  objects_.push_back(current_ + "}");
  current_.clear();
}

void Output::error(const std::string& command, uint32_t result) {
  std::fflush(stdout);
  std::fprintf(stderr, "zemctl: %s: result %u (%s)\n", command.c_str(), unsigned(result), zem_result_meaning(result));
}

void Output::finish(bool several) {
  if (!json_) return;
  if (several) {
    std::printf("[");
    for (size_t i = 0; i < objects_.size(); ++i) std::printf("%s\n  %s", i ? "," : "", objects_[i].c_str());
    std::printf("\n]\n");
  } else {
    for (const auto& o : objects_) std::printf("%s\n", o.c_str());
  }
  objects_.clear();
  std::fflush(stdout);
}

const std::string& Context::text(size_t i) const {
  if (i >= args.size()) throw UsageError("missing argument " + std::to_string(i + 1));
  return args[i];
}

std::string Context::optional(size_t i, const std::string& fallback) const {
  return i < args.size() ? args[i] : fallback;
}

long long Context::number(size_t i, long long low, long long high) const {
  const std::string& s = text(i);
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 0);
  if (errno != 0 || end == s.c_str() || *end != '\0' || v < low || v > high)
    throw UsageError("argument " + std::to_string(i + 1) + " must be a number from " + std::to_string(low) +
                     " to " + std::to_string(high) + ", not \"" + s + "\"");
  return v;
}

std::vector<uint8_t> Context::hex(size_t i) const {
  const std::string& s = text(i);
  std::vector<uint8_t> out = zem::sim::from_hex(s);
  if (out.empty()) throw UsageError("argument " + std::to_string(i + 1) + " must be hex bytes, not \"" + s + "\"");
  return out;
}

bool register_command(Command command) {
  std::string name = command.name;
  table()[name] = std::move(command);
  return true;
}

std::vector<const Command*> commands() {
  std::vector<const Command*> out;
  for (const auto& [name, c] : table()) out.push_back(&c);
  return out;
}

const Command* find_command(const std::string& name) {
  auto it = table().find(name);
  return it == table().end() ? nullptr : &it->second;
}

}  // namespace zemctl
