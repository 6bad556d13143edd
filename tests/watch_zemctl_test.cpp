// SPDX-License-Identifier: Apache-2.0
// zemctl watch and zemsim --scenario on pseudo-terminals, in real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "tests/door_scenario.hpp"
#include "tests/zemctl_run.hpp"

namespace zem {
namespace {

// The keys and values of one event line against tools/schemas/watch-event.json (the
// parts of JSON Schema it uses: required, properties with enum, type and pattern, and
// if/then/else on the event's const).
std::string schema_violation(const nlohmann::json& schema, const nlohmann::json& line) {
  if (!line.is_object()) return "not an object";
  // A line whose event equals the schema's const must also carry the keys of the "then" branch,
  // and others those of "else". A line without an event compares as the empty string and so takes
  // "else".
  const bool then = line.value("event", "") == schema.at("if").at("properties").at("event").at("const");
  for (const nlohmann::json* required : {&schema.at("required"), &schema.at(then ? "then" : "else").at("required")}) {
    for (const auto& key : *required)
      if (!line.contains(key.get<std::string>())) return "no " + key.get<std::string>();
  }
  for (const auto& [key, value] : line.items()) {
    // Stricter than the schema keywords listed above: a key the schema doesn't describe is a
    // violation, so a new key in the output needs its entry in watch-event.json too.
    if (!schema.at("properties").contains(key)) return "key " + key + " is not described";
    const auto& rule = schema.at("properties").at(key);
    // The values are compared as JSON, so the number 1356 doesn't match an enum entry "1356".
    if (rule.contains("enum") && std::find(rule.at("enum").begin(), rule.at("enum").end(), value) == rule.at("enum").end())
      return key + " " + value.dump() + " is none of its values";
    const std::string type = rule.value("type", "");
    if (type == "integer" && !value.is_number_integer()) return key + " is not an integer";
    if (type == "string" && !value.is_string()) return key + " is not a string";
    // regex_match wants the whole string to fit the pattern, while JSON Schema itself would accept
    // a match anywhere inside. get<std::string> throws on a value that is not a string, so the
    // type check has to come first.
    if (rule.contains("pattern") && !std::regex_match(value.get<std::string>(), std::regex(rule.at("pattern").get<std::string>())))
      return key + " " + value.dump() + " does not match its pattern";
  }
  return "";
}

// zemctl watch --json on the same scenario, served on a pseudo-terminal in real time.
TEST(ZemctlWatch, DoorScenarioAsJsonLines) {
  const auto run = testing_tool::zemctl(std::string("--json --simulate --sim-option --scenario --sim-option ") +
                                        ZEM_SCENARIO_DIR + "/door.json watch --bands 1356 --period 100 "
                                        "--hold-off 500 --duration 5800");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::ifstream schema_file(std::string(ZEM_SOURCE_DIR) + "/tools/schemas/watch-event.json");
  const nlohmann::json schema = nlohmann::json::parse(schema_file);
  std::vector<std::string> seen;
  size_t at = 0;
  while (at < run.output.size()) {
    const size_t end = run.output.find('\n', at);
    const std::string line = run.output.substr(at, end - at);
    // A last line without a newline leaves end at npos: substr stops at the end of the output by
    // itself, and at is set to the size to end the loop.
    at = end == std::string::npos ? run.output.size() : end + 1;
    // Finds a value in the raw text, which ties the test to the compact form without a space after
    // the colon. The 3 stands for two quotes and the colon: for "band":1356 the value starts 7
    // characters after the opening quote. A missing key gives an empty string; quotes around a
    // value are dropped.
    const auto field = [&](const std::string& key) {
      const size_t k = line.find("\"" + key + "\":");
      if (k == std::string::npos) return std::string();
      const size_t v = k + key.size() + 3;
      const size_t stop = line.find_first_of(",}", v);
      std::string value = line.substr(v, stop - v);
      if (!value.empty() && value.front() == '"') value = value.substr(1, value.size() - 2);
      return value;
    };
    // A prefix test: the summary, checked after the loop, starts differently and is not held to
    // the event schema.
    if (line.rfind("{\"event\"", 0) == 0) {
      seen.push_back(field("event") + " " + field("band") + " " + field("id"));
      EXPECT_EQ(schema_violation(schema, nlohmann::json::parse(line)), "") << line;
    }
  }
  EXPECT_EQ(seen, testing_watch::kDoorSequenceInZemctl) << run.output;
  EXPECT_TRUE(testing_tool::contains(run.output, "\"command\": \"watch\", \"events\": 7")) << run.output;
}

// zemsim --readers 2 --scenario: the second reader plays the file's second timeline
// (an EPC present from 0 to 2500 ms whose signal strength rises at 1000 ms).
TEST(ZemctlWatch, EachReaderOfZemsimPlaysItsOwnTimeline) {
  const std::string dir = ZEM_BINARY_DIR;
  // The simulator runs in the background, and the sleep gives it time to write its port paths; sed
  // takes the second one. zemctl's exit code is echoed at once, because the kill that follows
  // would replace it.
  const auto run = testing_tool::run(
      "sh -c '" + dir + "/zemsim --readers 2 --scenario " + ZEM_SCENARIO_DIR + "/door.json > " + dir +
      "/watch_paths.txt & sim=$!; sleep 0.3; " + dir + "/zemctl --json --port \"$(sed -n 2p " + dir +
      "/watch_paths.txt)\" --interface-type 868 watch --hold-off 300 --duration 3300; echo exit=$?; kill $sim'");
  EXPECT_TRUE(testing_tool::contains(run.output, "exit=0")) << run.output;
  EXPECT_TRUE(testing_tool::contains(run.output, "{\"event\":\"arrived\",\"band\":868,\"type\":131,\"type_name\":\"EPC "
                                                 "Gen 2\",\"id\":\"E28011606000020400000001\""))
      << run.output;
  // The closing brace keeps 80 from matching the start of a longer number.
  EXPECT_TRUE(testing_tool::contains(run.output, "\"rssi\":80}")) << run.output;
  EXPECT_TRUE(testing_tool::contains(run.output, "{\"event\":\"departed\",\"band\":868")) << run.output;
  EXPECT_TRUE(testing_tool::contains(run.output, "\"rssi\":140}")) << run.output;  // the last one known
  EXPECT_FALSE(testing_tool::contains(run.output, "E00401101A2B3C4D")) << run.output;  // reader 0's badge
}

TEST(ZemctlWatch, LostReaderAtTheEndExitsWith3AndUsageErrorsWith2) {
  // With 5800 ms the same scenario ends with exit code 0; 4200 ms stops the watch while the reader
  // is still off.
  const auto lost = testing_tool::zemctl(std::string("--simulate --sim-option --scenario --sim-option ") +
                                         ZEM_SCENARIO_DIR + "/door.json watch --bands 1356 --duration 4200");
  EXPECT_EQ(lost.exit_code, 3) << lost.output;
  // The reader switched off answers nothing: the line says so, with the port.
  EXPECT_TRUE(testing_tool::contains(lost.output, "reader_lost  1356  no reply from /dev/")) << lost.output;
  EXPECT_EQ(testing_tool::zemctl("--simulate watch --bands 900").exit_code, 2);
  EXPECT_EQ(testing_tool::zemctl("--simulate watch --period soon").exit_code, 2);
  // One protocol number can't serve two bands, so this is refused as a usage error.
  const auto protocol = testing_tool::zemctl("--simulate --protocol 4 watch --bands 1356,868");
  EXPECT_EQ(protocol.exit_code, 2) << protocol.output;
  EXPECT_TRUE(testing_tool::contains(protocol.output, "(--protocol -1 gives each band its own)")) << protocol.output;
}

}  // namespace
}  // namespace zem
