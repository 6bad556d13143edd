// SPDX-License-Identifier: Apache-2.0
// zemgate's configuration check and its --stdout mode.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "bench/zemsim_child.hpp"
#include "tests/zemgate/gate_fixture.hpp"
#include "tests/zemctl_run.hpp"

namespace {

using namespace zem::gate_testing;
using zem::testing_tool::run;

// Runs the zemgate binary as its own process and judges it by exit code and printed text. The
// configuration tests write small TOML files into a temporary directory and pass them to
// --check-config, which ends by itself. The --stdout test starts a simulator first, writes its
// ports into the gateway's configuration, polls the gateway's output until enough events are
// there, stops it and then compares. Events of two readers share one output stream, so by_reader
// splits them before their order is compared.
const std::string kGate = std::string(ZEM_BINARY_DIR) + "/zemgate";

TEST(ZemgateConfig, ErrorsAreRefusedWithTheirLines) {
  TempDir dir;
  // Each bad line is named; the good ones are not.
  write_file(dir.file("bad.toml"),
             "[broker]\n"                                    // 1
             "url = \"mqtt://user:pw@127.0.0.1:1883\"\n"      // 2 credentials in the url
             "password = \"secret\"\n"                        // 3 a password in the file
             "\n"                                            // 4
             "[gateway]\n"                                   // 5
             "queue_size = 0\n"                              // 6
             "\n"                                            // 7
             "[[reader]]\n"                                  // 8
             "name = \"dock/1\"\n"                           // 9 not one topic level
             "port = \"/dev/ttyUSB0\"\n"                     // 10
             "bands = [868, 900]\n"                          // 11
             "colour = \"red\"\n"                            // 12 unknown key
             "requests = [\"read\", \"format\"]\n"           // 13 unknown operation
             "\n"                                            // 14
             "[[reader]]\n"                                  // 15 no name
             "port = \"/dev/ttyUSB1\"\n");                   // 16
  const auto r = run(kGate + " --check-config " + dir.file("bad.toml"));
  EXPECT_EQ(r.exit_code, 1) << r.output;
  const std::string f = dir.file("bad.toml");
  for (const std::string& line :
       {f + ":2: url must not carry a user or password", f + ":3: the password is not written in the configuration",
        f + ":6: queue_size must be a whole number from 1", f + ":9: name must be letters",
        f + ":11: a band is 125, 1356 or 868", f + ":12: unknown key \"colour\" in [[reader]]",
        f + ":13: a request is", f + ":15: [[reader]] needs name", f + ": 8 errors"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
  EXPECT_EQ(r.output.find("secret"), std::string::npos) << "the password is never repeated";

  // A TOML syntax error names its line too.
  write_file(dir.file("syntax.toml"), "[broker]\nurl = \"mqtt://127.0.0.1\"\n[[reader]\n");
  // The third line opens with two brackets and closes with one, so the parser itself fails there,
  // before any key can be checked.
  const auto s = run(kGate + " --check-config " + dir.file("syntax.toml"));
  EXPECT_EQ(s.exit_code, 1);
  EXPECT_NE(s.output.find(dir.file("syntax.toml") + ":3: "), std::string::npos) << s.output;
}

// There is no [gateway] table here, so the check has to pass without one.
TEST(ZemgateConfig, TheSmallestConfigurationWorksAsWritten) {
  TempDir dir;
  write_file(dir.file("min.toml"),
             "[broker]\nurl = \"mqtt://127.0.0.1:1883\"\ntopic_prefix = \"zem\"\n\n"
             "[[reader]]\nname = \"dock-1\"\nport = \"/dev/ttyUSB0\"\nbands = [868]\n");
  const auto r = run(kGate + " --check-config " + dir.file("min.toml"));
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("valid, 1 reader"), std::string::npos) << r.output;
  // Without a broker only --stdout runs.
  write_file(dir.file("nobroker.toml"), "[[reader]]\nname = \"a\"\nport = \"/dev/null\"\n");
  const auto n = run(kGate + " --check-config " + dir.file("nobroker.toml"));
  EXPECT_EQ(n.exit_code, 1);
  EXPECT_NE(n.output.find("no [broker] table"), std::string::npos) << n.output;
}

// The events of a reader, in the order received: event names, and the sequence numbers.
struct ReaderEvents {
  // Grows together with seq: names[i] and seq[i] come from the same event.
  std::vector<std::string> names;
  std::vector<uint64_t> seq;
};

// Keeps the order within each reader and drops the order between readers, which depends on timing.
// A reader without events has no entry until operator[] creates an empty one, so a lookup in the
// result yields empty lists, not an error.
std::map<std::string, ReaderEvents> by_reader(const std::vector<nlohmann::json>& events) {
  std::map<std::string, ReaderEvents> out;
  for (const auto& e : events) {
    out[e["reader"]].names.push_back(e["event"]);
    out[e["reader"]].seq.push_back(e["seq"]);
  }
  return out;
}

// What tests/scenarios/door.json makes each reader report (hold-off 500 ms).
const std::vector<std::string> kDoorEvents = {"arrived", "departed", "arrived", "departed",
                                               "reader_lost", "reader_back", "arrived"};
const std::vector<std::string> kDockEvents = {"arrived", "departed"};

}  // namespace

TEST(ZemgateStdout, TwoReadersOfAScenarioInOrderInTheWatchShape) {
  TempDir dir;
  zem::bench::ZemsimChild sim({"--readers", "2", "--scenario", std::string(ZEM_SCENARIO_DIR) + "/door.json"}, 2);
  // Fatal, because the configuration below is built from these two paths.
  ASSERT_EQ(sim.paths().size(), 2u);
  write_file(dir.file("gate.toml"), two_reader_config(sim.paths(), ""));
  Child gate({kGate, "--config", dir.file("gate.toml"), "--stdout"}, dir.file("out"), dir.file("err"));
  // Parses the whole output again on each call, so a later call returns the earlier events plus
  // the new ones.
  auto events = [&] {
    std::vector<nlohmann::json> out;
    std::stringstream lines(gate.out());
    std::string line;
    while (std::getline(lines, line)) out.push_back(nlohmann::json::parse(line));
    return out;
  };
  // Waits on the door because its list is the longer one, seven events against the dock's two. The
  // condition is "at least", so a surplus event does not hang the wait; the exact comparison below
  // catches it.
  EXPECT_TRUE(wait_until([&] { return by_reader(events())["door"].names.size() >= kDoorEvents.size(); }, 15000))
      << gate.out() << gate.err();
  EXPECT_EQ(gate.stop(SIGTERM), 0) << gate.err();
  // Read again after the gateway has ended, so that events printed between the last poll and the
  // exit are compared too.
  auto readers = by_reader(events());
  EXPECT_EQ(readers["door"].names, kDoorEvents) << gate.out();
  EXPECT_EQ(readers["dock"].names, kDockEvents) << gate.out();
  // Each reader counts for itself, from 1 and without gaps: the door's seven events must carry 1
  // to 7 even with dock events printed between them.
  for (auto& [name, r] : readers)
    for (size_t i = 0; i < r.seq.size(); ++i) EXPECT_EQ(r.seq[i], i + 1) << name;

  // Every event carries the watch's keys for its kind (as zemctl --json watch prints
  // them) and the gateway's.
  const std::map<std::string, std::set<std::string>> kWatchKeys = {
      {"arrived", {"event", "band", "type", "type_name", "id", "first_seen", "last_seen", "count"}},
      {"departed", {"event", "band", "type", "type_name", "id", "first_seen", "last_seen", "count"}},
      {"reader_lost", {"event", "band", "first_seen", "last_seen", "count", "result", "meaning"}},
      {"reader_back", {"event", "band", "first_seen", "last_seen", "count"}}};
  std::string boot;
  for (const auto& e : events()) {
    std::set<std::string> keys;
    for (const auto& [k, v] : e.items()) keys.insert(k);
    // Takes away the gateway's own keys so that exactly the watch's keys remain. Erasing a key
    // that is not there does nothing, so rssi may be present or absent.
    for (const char* k : {"reader", "location", "gateway", "boot", "seq", "rssi"}) keys.erase(k);
    // at() throws for an event name missing from the table, so an unexpected kind of event fails
    // the test too.
    EXPECT_EQ(keys, kWatchKeys.at(e["event"])) << e.dump();
    EXPECT_EQ(e["gateway"], "gw-test");
    // The first event supplies the value; all the events of this one run must repeat it.
    if (boot.empty()) boot = e["boot"];
    EXPECT_EQ(e["boot"], boot);
    EXPECT_EQ(e["location"], e["reader"] == "door" ? "front door" : "");
  }
  EXPECT_NE(gate.err().find("door: lost"), std::string::npos) << gate.err();
}
