// SPDX-License-Identifier: Apache-2.0
// zemctl's command table, output and argument helpers.
#include "tools/commands.hpp"
#include "tools/os.hpp"


#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "sim/frames.hpp"
#include "tools/watch_json.hpp"
#include "zemdrv.h"

namespace zemctl {

// Keeps the command registry and turns arguments and results into what the user sees. Commands
// register themselves during static initialization and are later looked up by name. Around a run
// the order is Output::begin, the command's own reports, then end, error or fail, and at last
// finish. Text is printed as it is reported, whereas JSON members gather in current_, move to
// objects_ when the command closes, and are printed by finish; events bypass this and go out at
// once. The argument helpers throw UsageError, so a command that gets a value back can rely on its
// range.
int exit_code_for(uint32_t result) { return exit_code_of(noted_export(), result); }

namespace {

// The map is a local static because registrations run from static initializers of other source
// files, whose order is not fixed: the first call builds it, whichever that is. Being a std::map,
// it also lists the commands sorted by name.
std::map<std::string, Command>& table() {
  static std::map<std::string, Command> t;
  return t;
}

// Atomic, so that one context can set the flag while a long-running command polls it.
std::atomic<bool>& interrupt_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

// Bytes as JSON shows them (compact upper-case hex) and as text does ("01 02 0A").
std::string compact_hex(const uint8_t* bytes, size_t n) { return zemtools::hex(bytes, n, ""); }
std::string spaced_hex(const uint8_t* bytes, size_t n) { return zemtools::hex(bytes, n, " "); }

// The steady clock does not jump when the system time is changed; only differences between two
// calls mean anything.
long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A real number as zemctl shows it: six significant digits (a sensor's 2997.76, not
// 2997.7600000000002).
std::string real_text(double value) {
  char buf[64];
  // Rounding is to significant digits, not decimals: 23.456789 gives "23.4568" and 1234567 gives
  // "1.23457e+06".
  std::snprintf(buf, sizeof buf, "%.6g", value);
  return buf;
}

// The same in JSON, a whole number without a fraction (16, not 16.0).
nlohmann::ordered_json rounded(double value) {
  // Going through the text makes JSON carry the same digits as text mode: 2997.7600000000002
  // becomes "2997.76" and then the number 2997.76.
  const double v = std::strtod(real_text(value).c_str(), nullptr);
  // The limit keeps the cast within long long, where an overflow would be undefined. Infinity and
  // NaN fail the first test and stay doubles, which the JSON library writes as null.
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15) return static_cast<long long>(v);
  return v;
}

// The library's own one-line dump puts no space after "," and ":", so objects and arrays are
// walked here by recursion and only keys and plain values are left to dump().
void print_json(std::string& out, const nlohmann::ordered_json& v) {
  if (v.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : v.items()) {
      if (!first) out += ", ";
      first = false;
      // With the default error handler dump() throws on text that is not UTF-8; "replace"
      // substitutes the bad bytes, so odd device or system text cannot stop the output.
      out += nlohmann::ordered_json(key).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
      out += ": ";
      print_json(out, value);
    }
    out += '}';
  } else if (v.is_array()) {
    out += '[';
    for (size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out += ", ";
      print_json(out, v[i]);
    }
    out += ']';
  } else {
    out += v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
}

}  // namespace

bool interrupted() { return interrupt_flag().load(); }
// No function clears the flag, so once set it holds for the rest of the process.
void set_interrupted() { interrupt_flag().store(true); }

std::string json_text(const nlohmann::ordered_json& value) {
  std::string out;
  print_json(out, value);
  return out;
}

// Both forms are kept side by side. A repeated key replaces its JSON value but adds a second text
// value, so keys should be unique within a row.
void Row::add(const std::string& key, nlohmann::ordered_json value, std::string text) {
  json_[key] = std::move(value);
  text_.emplace_back(key, std::move(text));
}

Row& Row::text(const std::string& key, const std::string& value) {
  add(key, value, value);
  return *this;
}

Row& Row::number(const std::string& key, long long value) {
  add(key, value, std::to_string(value));
  return *this;
}

Row& Row::real(const std::string& key, double value) {
  add(key, rounded(value), real_text(value));
  return *this;
}

Row& Row::quantity(const std::string& key, double value, const std::string& unit) {
  // In text the unit is part of the value, so it adds no column; in JSON it becomes a member right
  // after the value.
  add(key, rounded(value), real_text(value) + " " + unit);
  json_[key + "_unit"] = unit;
  return *this;
}

Row& Row::boolean(const std::string& key, bool value) {
  add(key, value, value ? "yes" : "no");
  return *this;
}

Row& Row::hex(const std::string& key, const uint8_t* bytes, size_t n) {
  add(key, compact_hex(bytes, n), spaced_hex(bytes, n));
  return *this;
}

Row& Row::append(const Row& other) {
  // On a shared key the other row's value wins in JSON, while the text line shows both.
  for (const auto& [key, value] : other.json_.items()) json_[key] = value;
  text_.insert(text_.end(), other.text_.begin(), other.text_.end());
  return *this;
}

std::string Row::line() const {
  std::string out;
  for (size_t i = 0; i < text_.size(); ++i) out += (i ? "  " : "") + text_[i].second;
  return out;
}

// This is the displayed form, such as "yes" or "23.5 °C", not the raw value. An absent key and an
// empty value look the same.
std::string Row::get(const std::string& key) const {
  for (const auto& [k, text] : text_)
    if (k == key) return text;
  return "";
}

// All the reporting methods for single values end here. Text goes out at once and cannot be taken
// back; a JSON member waits in current_, where reporting the same key again replaces it.
void Output::add(const std::string& key, nlohmann::ordered_json value, const std::string& text_value) {
  if (json_) {
    current_[key] = std::move(value);
  } else {
    std::printf("%s: %s\n", key.c_str(), text_value.c_str());
  }
}

void Output::text(const std::string& key, const std::string& value) { add(key, value, value); }

void Output::number(const std::string& key, long long value) { add(key, value, std::to_string(value)); }

void Output::real(const std::string& key, double value) { add(key, rounded(value), real_text(value)); }

void Output::quantity(const std::string& key, double value, const std::string& unit) {
  add(key, rounded(value), real_text(value) + " " + unit);
  if (json_) current_[key + "_unit"] = unit;
}

void Output::boolean(const std::string& key, bool value) { add(key, value, value ? "yes" : "no"); }

void Output::hex(const std::string& key, const uint8_t* bytes, size_t n) {
  add(key, compact_hex(bytes, n), spaced_hex(bytes, n));
}

void Output::hex_number(const std::string& key, unsigned long long value, int digits) {
  char buf[32];
  // The digits are a minimum width: 0xFFFF with 8 gives "0x0000FFFF", and a longer number is not
  // cut to fit them.
  std::snprintf(buf, sizeof buf, "0x%0*llX", digits, value);
  add(key, value, buf);
}

void Output::rows(const std::string& key, const std::vector<Row>& rows) {
  if (!json_) {
    // The key is not shown in text mode; in JSON an empty list still gives the key, with an empty
    // array.
    for (const Row& r : rows) std::printf("%s\n", r.line().c_str());
    return;
  }
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const Row& r : rows) array.push_back(r.json());
  current_[key] = std::move(array);
}

void Output::wrote(const std::string& target, const uint8_t* bytes, size_t n) {
  if (!json_) {
    std::printf("wrote %zu byte%s to %s: %s\n", n, n == 1 ? "" : "s", target.c_str(), spaced_hex(bytes, n).c_str());
    return;
  }
  text("written_to", target);
  number("written_bytes", static_cast<long long>(n));
  hex("written", bytes, n);
}

// The row is not added to the command's object, so a watch that runs for hours does not pile up
// events in memory. The flush lets a program reading through a pipe get each line as it happens.
void Output::event(const Row& row) {
  std::printf("%s\n", json_ ? json_text(row.json()).c_str() : row.line().c_str());
  std::fflush(stdout);
}

// Unlike the overload for a Row, this prints JSON in either mode.
void Output::event(const nlohmann::ordered_json& object) {
  std::printf("%s\n", json_text(object).c_str());
  std::fflush(stdout);
}

void Output::quantities(const std::string& key, const std::vector<double>& values, const std::string& unit) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  std::string t;
  for (size_t i = 0; i < values.size(); ++i) {
    array.push_back(rounded(values[i]));
    t += (i ? ", " : "") + real_text(values[i]);
  }
  // Values 1 and 2.5 with unit "g" read "1, 2.5 g"; with no values only the unit is left, without
  // a leading space.
  add(key, std::move(array), t + (values.empty() ? "" : " ") + unit);
  if (json_) current_[key + "_unit"] = unit;
}

void Output::note(const std::string& line) {
  if (json_) return;
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);  // a running command's notes come when they are made
}

// The object keeps insertion order, so setting "command" first puts it at the front of the output.
// open_ tells fail() that there is an object to add its error to.
void Output::begin(const std::string& command) {
  current_ = nlohmann::ordered_json::object();
  current_["command"] = command;
  open_ = true;
}

void Output::close_with_result(uint32_t result) {
  current_["result"] = result;
  // The meaning depends on the library function noted last as well as on the code, so the command
  // must be closed before another library call is noted.
  current_["meaning"] = meaning_of(noted_export(), result);
}

void Output::end(uint32_t result) {
  if (!json_) {
    std::fflush(stdout);
    open_ = false;
    return;
  }
  close_with_result(result);
  // The moved-from object is replaced at once, so nothing of this command leaks into the next one.
  objects_.push_back(std::move(current_));
  current_ = nlohmann::ordered_json::object();
  open_ = false;
}

void Output::error(const std::string& command, uint32_t result) {
  // The message is made before the modes part, so text and JSON give the same wording.
  const std::string message = failure_message(command, noted_export(), result);
  if (!json_) {
    std::fflush(stdout);
    std::fprintf(stderr, "zemctl: %s\n", message.c_str());
    open_ = false;
    return;
  }
  close_with_result(result);
  // open_ is still true here after a begin(), so fail() adds to the object that already holds the
  // result. Without a begin() it would start a new object and drop the result and meaning.
  fail(command, error_kind_of(noted_export(), result), message);
}

void Output::fail(const std::string& command, const std::string& kind, const std::string& message, int os_number,
                  const std::string& os_text) {
  if (!json_) {
    // Standard output is buffered, so it is flushed first; otherwise the error could appear above
    // lines that were reported before it.
    std::fflush(stdout);
    std::fprintf(stderr, "zemctl: %s\n", message.c_str());
    open_ = false;
    return;
  }
  // No command has begun, so the error gets an object of its own, with null for an empty name. For
  // an open command the fields reported so far stay beside the error.
  if (!open_) {
    current_ = nlohmann::ordered_json::object();
    current_["command"] = command.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(command);
  }
  nlohmann::ordered_json error = {{"kind", kind}, {"message", message}};
  if (os_number != 0) error["os_error"] = {{"number", os_number}, {"text", os_text}};
  current_["error"] = std::move(error);
  objects_.push_back(std::move(current_));
  current_ = nlohmann::ordered_json::object();
  open_ = false;
}

// With `several` the objects form one array even if there is just one or none; otherwise each is a
// line of its own. They are cleared afterwards so that a second call does not repeat them.
void Output::finish(bool several) {
  if (!json_) return;
  if (several) {
    std::printf("[");
    for (size_t i = 0; i < objects_.size(); ++i) std::printf("%s\n  %s", i ? "," : "", json_text(objects_[i]).c_str());
    std::printf("\n]\n");
  } else {
    for (const auto& o : objects_) std::printf("%s\n", json_text(o).c_str());
  }
  objects_.clear();
  std::fflush(stdout);
}

// Returning the result unchanged lets a command end with a single return of its write call wrapped
// in this.
uint32_t Context::wrote(uint32_t result, const std::string& target, const std::vector<uint8_t>& data) const {
  if (result == 0) out.wrote(target, data.data(), data.size());
  return result;
}

bool Context::has(const std::string& name) const {
  for (const auto& [n, v] : options)
    if (n == name) return true;
  return false;
}

// The first occurrence wins when an option is repeated. A flag has the value "", so has() is the
// way to tell it from an absent option when the fallback is also "".
std::string Context::option(const std::string& name, const std::string& fallback) const {
  for (const auto& [n, v] : options)
    if (n == name) return v;
  return fallback;
}

Progress::Progress(const Output& out, size_t total, std::string unit)
    : enabled_(!out.json() && zemctl::os::stderr_is_terminal()), total_(total), unit_(std::move(unit)), start_ms_(now_ms()) {}

// Overwrites the bar with 60 spaces and returns to the line start, so that later output does not
// mix with its remains. If no bar was drawn, nothing is written.
Progress::~Progress() {
  if (shown_) std::fprintf(stderr, "\r%*s\r", 60, "");
}

void Progress::step(size_t done) {
  // Only operations that last: nothing in the first second.
  if (!enabled_ || total_ == 0 || now_ms() - start_ms_ < 1000) return;
  constexpr size_t kWidth = 30;
  // Multiplying before dividing keeps the fraction: 50 of 200 gives 50 * 30 / 200 = 7 marks, where
  // 50 / 200 would be 0. The minimum holds the bar at full width if done passes the total, since
  // kWidth - filled must not wrap.
  const size_t filled = std::min(kWidth, done * kWidth / total_);
  std::fprintf(stderr, "\r[%s%s] %zu/%zu %s", std::string(filled, '#').c_str(),
               std::string(kWidth - filled, '.').c_str(), done, total_, unit_.c_str());
  std::fflush(stderr);
  shown_ = true;
}

// Reads the usage text character by character, with take() handling each finished word by its
// bracket depth. "LAYOUT [FIRST [COUNT]] [--csv]" gives min 1, max 3 and the option --csv without
// a value.
ArgumentCounts argument_counts(const std::string& usage) {
  ArgumentCounts counts;
  int depth = 0;
  int option_depth = -1;  // the bracket depth of the option just named, whose value may follow
  std::string word;
  auto take = [&] {
    if (word.empty()) return;
    if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
      counts.options.emplace_back(word, false);
      option_depth = depth;
      word.clear();
      return;
    }
    // In "[--id ID]" both words stand at depth 1, so ID becomes the value of --id and is not
    // counted. A word at another depth is an ordinary argument.
    if (option_depth == depth && !counts.options.empty() && !counts.options.back().second) {
      counts.options.back().second = true;  // the option's value
      option_depth = -1;
      word.clear();
      return;
    }
    option_depth = -1;
    const bool variadic = word == "ARGS" || (word.size() > 3 && word.compare(word.size() - 3, 3, "...") == 0);
    // A variadic word outside brackets still needs one argument: "UID..." gives min 1 and max -1.
    // Once max is -1 it stays so, whatever words follow.
    if (depth == 0) ++counts.min;
    if (variadic) counts.max = -1;
    else if (counts.max >= 0) ++counts.max;
    word.clear();
  };
  for (char ch : usage) {
    if (ch == '[' || ch == ']' || ch == ' ') {
      // The word is taken before the depth changes, because it belongs to the depth it was written
      // at: COUNT in "[COUNT]" must still be seen inside the brackets.
      take();
      if (ch == '[') ++depth;
      if (ch == ']' && depth > 0) --depth;
      // Without this reset, X in "[--csv] [X]" would stand at the same depth as --csv and be taken
      // for its value.
      if (ch == ']') option_depth = -1;
    } else {
      word += ch;
    }
  }
  // The last word has no separator after it, so it is taken here.
  take();
  return counts;
}

std::vector<int32_t> command_bands(const Command& c) {
  // A single .band takes precedence, and .bands is then ignored.
  if (c.band != 0) return {c.band};
  return c.bands;
}

std::string band_name(int32_t interface_type) {
  switch (interface_type) {
    case 125: return "125 kHz";
    case 1356: return "13.56 MHz";
    case 868: return "868 MHz";
    default: return "line mode " + std::to_string(interface_type);
  }
}

std::string band_refusal(const Command& c, int32_t interface_type) {
  const std::vector<int32_t> bands = command_bands(c);
  // An empty list means that every band will do, and an empty string means no objection.
  if (bands.empty() || std::find(bands.begin(), bands.end(), interface_type) != bands.end()) return "";
  std::string names, options;
  for (size_t i = 0; i < bands.size(); ++i) {
    // Bands 1356 and 868 give the names "13.56 MHz or 868 MHz" and the options "1356 or 868".
    const char* joint = i == 0 ? "" : " or ";
    names += joint + band_name(bands[i]);
    options += joint + std::to_string(bands[i]);
  }
  return c.name + " works at " + names + " (--interface-type " + options + "), not at " + band_name(interface_type);
}

std::string usage_line(const Command& c) {
  std::string out = "usage: zemctl [options] " + c.name + (c.usage.empty() ? "" : " " + c.usage);
  for (const auto& o : c.options) out += " [" + o + "]";
  return out;
}

std::string command_example(const Command& c) {
  if (!c.example.empty()) return c.example;
  // A command that needs arguments but has no demo arguments gets no example, since its bare name
  // would be refused.
  if (c.demo_args.empty() && argument_counts(c.usage).min > 0) return "";
  std::string example = "zemctl " + c.name;
  // An argument with a space is quoted so that the shell passes it as one: 01 02 is shown as "01
  // 02" in quotes.
  for (const auto& a : c.demo_args) example += a.find(' ') == std::string::npos ? " " + a : " \"" + a + "\"";
  return example;
}

std::string command_help(const Command& c) {
  std::string out = usage_line(c) + "\n  " + c.help + "\n";
  if (c.band != 0)
    out += "  band: --interface-type " + std::to_string(c.band) + " (chosen when --interface-type is absent)\n";
  // The label comes before the first band and the line break after the last, so an empty list
  // prints nothing.
  for (size_t i = 0; i < c.bands.size(); ++i)
    out += std::string(i == 0 ? "  bands: --interface-type " : " or ") + std::to_string(c.bands[i]) +
           (i + 1 == c.bands.size() ? "\n" : "");
  if (c.protocol != 0)
    out += "  protocol: --protocol " + std::to_string(c.protocol) + " (chosen when --protocol is absent)\n";
  if (!c.needs_port) out += "  needs no reader\n";
  const std::string example = command_example(c);
  if (!example.empty()) out += "  example: " + example + "\n";
  return out;
}

// The reference points into args and lasts only as long as they are unchanged. Messages count from
// 1: index 0 missing is "missing argument 1".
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
  // strtoll sets errno on overflow but does not reset it on success, so an old error would
  // otherwise look like a bad number.
  errno = 0;
  // Base 0 takes the base from the prefix: "0x10" is 16, and a leading 0 means octal, so "010" is
  // 8.
  long long v = std::strtoll(s.c_str(), &end, 0);
  // In order: overflow, no digits at all, characters left over as in "12x", and a value outside
  // the range.
  if (errno != 0 || end == s.c_str() || *end != '\0' || v < low || v > high)
    throw UsageError("argument " + std::to_string(i + 1) + " must be a number from " + std::to_string(low) +
                     " to " + std::to_string(high) + ", not \"" + s + "\"");
  return v;
}

long long Context::option_number(const std::string& name, long long fallback, long long low, long long high) const {
  // The fallback is returned without a range check, so a caller may pass a value outside the range
  // to mean "not given". An option given with an empty value is an error, not the fallback.
  if (!has(name)) return fallback;
  const std::string text = option(name, "");
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || end == text.c_str() || *end != '\0' || v < low || v > high)
    throw UsageError(name + " needs a number from " + std::to_string(low) + " to " + std::to_string(high) +
                     ", not \"" + text + "\"");
  return v;
}

std::vector<uint8_t> Context::hex(size_t i) const {
  const std::string& s = text(i);
  std::vector<uint8_t> out = zem::sim::from_hex(s);
  if (out.empty()) throw UsageError("argument " + std::to_string(i + 1) + " must be hex bytes, not \"" + s + "\"");
  return out;
}

// The constant true gives ZEMCTL_COMMAND a value to initialize its static variable with, which is
// what makes the registration run.
bool register_command(Command command) {
  std::string name = command.name;
  table()[name] = std::move(command);
  return true;
}

// The pointers lead into the map itself and stay valid as more commands are added, since a
// std::map does not move its elements. Registering a name again changes the command behind its
// pointer.
std::vector<const Command*> commands() {
  std::vector<const Command*> out;
  for (const auto& [name, c] : table()) out.push_back(&c);
  return out;
}

// Looks up the exact name without creating an entry, which operator[] would do; an unknown name
// gives nullptr, which the caller must check.
const Command* find_command(const std::string& name) {
  auto it = table().find(name);
  return it == table().end() ? nullptr : &it->second;
}

}  // namespace zemctl
