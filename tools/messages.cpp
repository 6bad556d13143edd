// SPDX-License-Identifier: Apache-2.0
// What zemctl says about a result (see messages.hpp).
#include "tools/messages.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>

#include "zemdrv.h"
#include "zemdrv.hpp"

namespace zemctl {

namespace {

// The codes of each export that say that no transponder answered, from the description
// of the exports.
struct EmptyCodes {
  const char* export_name;
  uint32_t low, high;
  bool empty;
};

constexpr EmptyCodes kCodes[] = {
#define ZEM_RESULT_MEANING(export_name, low, high, empty, text) {export_name, low, high, empty},
#include "result_meanings.inc"
#undef ZEM_RESULT_MEANING
};

using Clock = std::chrono::steady_clock;

// zemctl's state of messages: the export noted last, and the link's requests and replies.
struct State {
  std::string noted;
  std::string port;
  long long requests = 0;         // frames written
  bool answered = true;           // a piece was read after the last frame written
  Clock::time_point unanswered_since;  // the first of the frames written since the last reply
};

State& state() {
  static State s;
  return s;
}

}  // namespace

uint32_t from(const char* export_name, uint32_t result) {
  // A success notes nothing: a later result that no export was named for is not its.
  state().noted = export_name != nullptr && result != 0 ? export_name : "";
  return result;
}

uint32_t from(const std::error_code& ec) {
  return from(ec ? zem::export_of(ec) : nullptr, ec ? static_cast<uint32_t>(ec.value()) : 0);
}

const std::string& noted_export() { return state().noted; }
void start_of_command() {
  State& s = state();
  s.noted.clear();
  s.requests = 0;
  s.answered = true;
}

std::string meaning_of(const std::string& export_name, uint32_t result) {
  // A command that named no export: the general meaning, but for code 1, which is
  // c_closeinterface's own and otherwise the status a reader answers.
  if (export_name.empty() && result == ZEM_CLOSE_FAILED) return "the transponder's or reader's status 1";
  return zem_result_meaning_of(export_name.empty() ? nullptr : export_name.c_str(), result);
}

bool is_empty_field(const std::string& export_name, uint32_t result) {
  // zemctl's own finding, or a command that named no export: the library's code.
  if (export_name.empty()) return result == ZEM_NO_TRANSPONDER;
  // The first row of the export that holds the code decides, as for its meaning.
  for (const EmptyCodes& c : kCodes)
    if (export_name == c.export_name && result >= c.low && result <= c.high) return c.empty;
  return false;
}

bool is_link_failure(const std::string& export_name, uint32_t result) {
  return result >= ZEM_FAILURE && !is_empty_field(export_name, result);
}

int exit_code_of(const std::string& export_name, uint32_t result) {
  if (result == 0) return 0;
  return is_link_failure(export_name, result) ? 3 : 1;
}

const char* error_kind_of(const std::string& export_name, uint32_t result) {
  return is_link_failure(export_name, result) ? "link" : "transponder";
}

void set_link_port(const std::string& port) { state().port = port; }

void observe_link(uint32_t direction, uint32_t count) {
  State& s = state();
  if (direction == 0) {
    if (s.answered) s.unanswered_since = Clock::now();
    s.answered = false;
    ++s.requests;
  } else if (count > 0) {
    s.answered = true;
  }
}

std::string link_failure_text(const std::string& export_name, uint32_t result, const std::string& given_port) {
  const State& s = state();
  const std::string port = !given_port.empty() ? given_port : s.port.empty() ? std::string("the port") : s.port;
  if (result == ZEM_FAILURE && s.requests > 0) {
    // A port that failed (a device that hung up) ends the wait at once: the system's reason.
    char text[256] = {};
    int32_t number = 0;
    zem_last_os_error(&number, text, sizeof text);
    if (number != 0) return "the link to " + port + " failed: " + text;
    if (!s.answered) {
      const auto waited =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - s.unanswered_since).count();
      return "no reply from " + port + " within " + std::to_string(waited) + " ms";
    }
    return "a bad or short reply from " + port;
  }
  return meaning_of(export_name, result);
}

std::string failure_message(const std::string& command, const std::string& export_name, uint32_t result) {
  const std::string code = (export_name.empty() ? "" : export_name + " ") + "result " + std::to_string(result);
  std::string what;
  if (is_empty_field(export_name, result)) what = "no transponder answered";
  else if (is_link_failure(export_name, result)) what = link_failure_text(export_name, result);
  else what = meaning_of(export_name, result);
  return command + ": " + what + " (" + code + ")";
}

}  // namespace zemctl
