// SPDX-License-Identifier: Apache-2.0
// zemgate against a real broker of the test's own (mosquitto on 127.0.0.1, a free port):
// events complete and in order, a broker and a gateway that die and come back, a reader
// that hangs up, requests, TLS.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "bench/zemsim_child.hpp"
#include "tests/zemctl_run.hpp"
#include "tests/zemgate/gate_fixture.hpp"
#include "tests/zemgate/subscriber.hpp"
#include "include/zemdrv.h"  // which operations the library offers (NDEF)

namespace {

using namespace zem::gate_testing;
using nlohmann::json;

const std::string kGate = std::string(ZEM_BINARY_DIR) + "/zemgate";
const std::string kSim = std::string(ZEM_BINARY_DIR) + "/zemsim";

class ZemgateBroker : public ::testing::Test {
 protected:
  void SetUp() override {
    if (mosquitto_path() == nullptr) GTEST_SKIP() << "mosquitto is not installed (Debian: mosquitto)";
  }
  TempDir dir;
  Broker broker{dir};  // started by each test when it needs it
  std::string broker_lines(const Broker& b, const std::string& more = "") const {
    return "[broker]\nurl = \"" + b.url() + "\"\ntopic_prefix = \"zem\"\n" + more;
  }
  // A reader with one transponder that stays (memory: its first bytes) which accepts
  // requests (the TOML list), and the gateway on it, which has published the arrival:
  // so it has subscribed to the reader's requests too.
  struct RequestRig {
    std::unique_ptr<Subscriber> sub;
    std::unique_ptr<zem::bench::ZemsimChild> sim;
    std::unique_ptr<Child> gate;
  };
  void start_request_rig(RequestRig& rig, const std::string& filter, const std::string& client,
                         const std::string& memory, const std::string& requests);
};

// The sequence numbers of one reader's events of one boot, in the order received.
std::vector<uint64_t> seqs(const std::vector<json>& events, const std::string& boot = "") {
  std::vector<uint64_t> out;
  for (const json& e : events)
    if (boot.empty() || e["boot"] == boot) out.push_back(e["seq"]);
  return out;
}

// Whether 1..n all arrived, and in order: a number that arrives again (a duplicate
// after a reconnection) is never greater than the highest number so far plus one.
::testing::AssertionResult complete_in_order(const std::vector<uint64_t>& seq, uint64_t n) {
  std::set<uint64_t> seen;
  uint64_t highest = 0;
  for (uint64_t s : seq) {
    if (s > highest + 1) return ::testing::AssertionFailure() << s << " arrived after " << highest;
    highest = std::max(highest, s);
    seen.insert(s);
  }
  for (uint64_t s = 1; s <= n; ++s)
    if (!seen.count(s)) return ::testing::AssertionFailure() << "number " << s << " of " << n << " is missing";
  return ::testing::AssertionSuccess();
}

std::vector<std::string> names(const std::vector<json>& events) {
  std::vector<std::string> out;
  std::set<uint64_t> seen;
  for (const json& e : events)
    if (seen.insert(e["seq"].get<uint64_t>()).second) out.push_back(e["event"]);
  return out;
}

// A scenario of one 13.56 MHz reader: n transponders, one after another, each present
// for 250 ms with 250 ms between them (2 n events at a hold-off of 200 ms).
std::string stream_scenario(int n) {
  json transponders = json::array();
  for (int i = 0; i < n; ++i) {
    char id[17];
    std::snprintf(id, sizeof id, "%02X00000000%02X04E0", i + 1, i + 1);
    transponders.push_back({{"band", 1356}, {"family", "iso15693"}, {"id", id},
                            {"present", json::array({json::array({300 + 500 * i, 550 + 500 * i})})}});
  }
  return json{{"readers", json::array({json{{"transponders", transponders}}})}}.dump();
}

std::string one_reader_config(const std::string& port, const std::string& broker, const std::string& more = "") {
  return broker + "\n[gateway]\nid = \"gw-test\"\n" + more + "\n[[reader]]\nname = \"belt\"\nport = \"" + port +
         "\"\nbands = [1356]\nhold_off_ms = 200\n";
}

// A scenario of one ISO 15693 transponder that stays in the field from the start.
std::string steady_tag_scenario(const TempDir& dir, const std::string& memory = "") {
  json tag = {{"band", 1356}, {"family", "iso15693"}, {"id", "4D3C2B1A100104E0"},
              {"present", json::array({json::array({0, nullptr})})}};
  if (!memory.empty()) tag["memory"] = memory;
  write_file(dir.file("tag.json"), json{{"transponders", json::array({tag})}}.dump());
  return dir.file("tag.json");
}

}  // namespace

void ZemgateBroker::start_request_rig(RequestRig& rig, const std::string& filter, const std::string& client,
                                      const std::string& memory, const std::string& requests) {
  ASSERT_TRUE(broker.start()) << broker.log();
  rig.sub = subscribed(broker, filter, client);
  ASSERT_TRUE(rig.sub);
  rig.sim = std::make_unique<zem::bench::ZemsimChild>(std::vector<std::string>{"--scenario", steady_tag_scenario(dir, memory)});
  ASSERT_FALSE(rig.sim->path().empty());
  write_file(dir.file("gate.toml"),
             one_reader_config(rig.sim->path(), broker_lines(broker)) + "requests = " + requests + "\n");
  rig.gate = std::make_unique<Child>(std::vector<std::string>{kGate, "--config", dir.file("gate.toml")},
                                     dir.file("out"), dir.file("err"));
  ASSERT_TRUE(wait_until([&] { return !rig.sub->on("zem/belt/events").empty(); }, 10000)) << rig.gate->err();
}

TEST_F(ZemgateBroker, TwoReadersEventsCompleteInOrderAndStatusesThroughStop) {
  ASSERT_TRUE(broker.start()) << broker.log();
  auto sub = subscribed(broker, "zem/#", "sub-two");
  ASSERT_TRUE(sub);
  zem::bench::ZemsimChild sim({"--readers", "2", "--scenario", std::string(ZEM_SCENARIO_DIR) + "/door.json"}, 2);
  ASSERT_EQ(sim.paths().size(), 2u);
  write_file(dir.file("gate.toml"), two_reader_config(sim.paths(), broker_lines(broker)));
  Child gate({kGate, "--config", dir.file("gate.toml")}, dir.file("out"), dir.file("err"));

  const std::vector<std::string> door = {"arrived", "departed", "arrived", "departed", "reader_lost", "reader_back", "arrived"};
  ASSERT_TRUE(wait_until([&] { return names(sub->on("zem/door/events")).size() >= door.size(); }, 15000)) << gate.err();
  EXPECT_EQ(names(sub->on("zem/door/events")), door);
  EXPECT_EQ(names(sub->on("zem/dock/events")), (std::vector<std::string>{"arrived", "departed"}));
  EXPECT_TRUE(complete_in_order(seqs(sub->on("zem/door/events")), door.size()));
  EXPECT_TRUE(complete_in_order(seqs(sub->on("zem/dock/events")), 2));
  EXPECT_EQ(sub->on("zem/door/events").front()["location"], "front door");
  EXPECT_EQ(sub->on("zem/gateway/gw-test/status").back()["state"], "online");
  // The door reader was lost while the scenario had it switched off: its status said so.
  bool said_lost = false;
  for (const json& s : sub->on("zem/door/status")) said_lost = said_lost || s["state"] == "lost";
  EXPECT_TRUE(said_lost);

  // SIGTERM: every status says stopped, with the counters, and the gateway ends at once.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(gate.stop(SIGTERM, 8000), 0) << gate.err();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(6));
  ASSERT_TRUE(wait_until([&] { return !sub->on("zem/gateway/gw-test/status").empty() &&
                                      sub->on("zem/gateway/gw-test/status").back()["state"] == "stopped"; }, 3000));
  const json door_status = sub->on("zem/door/status").back();
  EXPECT_EQ(door_status["state"], "stopped");
  EXPECT_EQ(door_status["events"], door.size());
  EXPECT_EQ(door_status["dropped"], 0);
  EXPECT_EQ(door_status["errors"], 1);
  EXPECT_EQ(sub->on("zem/dock/status").back()["state"], "stopped");

  // The statuses are retained: a consumer that comes later sees them at once.
  Subscriber late(broker.port(), "zem/+/status", "sub-late");
  ASSERT_TRUE(wait_until([&] { return late.on("zem/door/status").size() == 1; }, 3000));
  EXPECT_EQ(late.on("zem/door/status").front()["state"], "stopped");
}

TEST_F(ZemgateBroker, BrokerKilledAndStartedAgainLosesNothing) {
  ASSERT_TRUE(broker.start()) << broker.log();
  auto sub = subscribed(broker, "zem/#", "sub-restart");
  ASSERT_TRUE(sub);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the broker saves the subscriber's session
  const int n = 8;
  write_file(dir.file("stream.json"), stream_scenario(n));
  zem::bench::ZemsimChild sim({"--scenario", dir.file("stream.json")});
  ASSERT_FALSE(sim.path().empty());
  write_file(dir.file("gate.toml"), one_reader_config(sim.path(), broker_lines(broker)));
  Child gate({kGate, "--config", dir.file("gate.toml")}, dir.file("out"), dir.file("err"));

  ASSERT_TRUE(wait_until([&] { return sub->on("zem/belt/events").size() >= 3; }, 10000)) << gate.err();
  broker.kill();
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // events keep coming meanwhile
  ASSERT_TRUE(broker.start()) << broker.log();
  ASSERT_TRUE(wait_until([&] { return names(sub->on("zem/belt/events")).size() >= 2 * n; }, 15000))
      << gate.err() << "\nreceived: " << names(sub->on("zem/belt/events")).size();
  EXPECT_TRUE(complete_in_order(seqs(sub->on("zem/belt/events")), 2 * n));
  EXPECT_NE(gate.err().find("connection to " + broker.url() + " lost"), std::string::npos) << gate.err();
  EXPECT_EQ(gate.stop(SIGTERM), 0);
}

TEST_F(ZemgateBroker, GatewayKilledWithASpoolDeliversWhatItQueuedAfterAStart) {
  // The broker is not started yet: the events wait in the spool.
  const int n = 3;
  write_file(dir.file("stream.json"), stream_scenario(n));
  zem::bench::ZemsimChild sim({"--scenario", dir.file("stream.json")});
  ASSERT_FALSE(sim.path().empty());
  write_file(dir.file("gate.toml"),
             one_reader_config(sim.path(), broker_lines(broker), "spool = \"" + dir.file("spool") + "\"\n"));
  auto queued = [&] {
    std::stringstream lines(read_file(dir.file("spool")));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) count += !line.empty() && line[0] == '+';
    return count;
  };
  {
    Child first({kGate, "--config", dir.file("gate.toml")}, dir.file("out1"), dir.file("err1"));
    ASSERT_TRUE(wait_until([&] { return queued() >= 2 * n; }, 10000)) << first.err();
    first.kill_now();
  }
  std::string first_boot;
  {
    std::stringstream lines(read_file(dir.file("spool")));
    std::string line;
    std::getline(lines, line);
    first_boot = json::parse(line.substr(line.find('\t') + 1))["boot"];
  }
  ASSERT_TRUE(broker.start()) << broker.log();
  auto sub = subscribed(broker, "zem/#", "sub-spool");
  ASSERT_TRUE(sub);
  Child second({kGate, "--config", dir.file("gate.toml")}, dir.file("out2"), dir.file("err2"));
  ASSERT_TRUE(wait_until([&] { return seqs(sub->on("zem/belt/events"), first_boot).size() >= size_t(2 * n); }, 10000))
      << second.err();
  EXPECT_TRUE(complete_in_order(seqs(sub->on("zem/belt/events"), first_boot), 2 * n));
  EXPECT_NE(second.err().find("6 events of an earlier run"), std::string::npos) << second.err();

  // Killed, the gateway is announced lost by the broker (its last will).
  second.kill_now();
  EXPECT_TRUE(wait_until([&] { return sub->on("zem/gateway/gw-test/status").back()["state"] == "lost"; }, 5000));
}

TEST_F(ZemgateBroker, RequestsAnsweredRefusedAndMalformed) {
  RequestRig rig;
  ASSERT_NO_FATAL_FAILURE(start_request_rig(rig, "#", "sub-requests", "0011223344556677", R"(["identify", "read"])"));
  Subscriber* sub = rig.sub.get();
  Child& gate = *rig.gate;

  sub->publish("zem/belt/request", R"({"id": "a", "op": "identify"})");
  sub->publish("zem/belt/request", R"({"id": "b", "op": "read", "address": 2, "count": 4})");
  sub->publish("zem/belt/request", R"({"id": "c", "op": "write", "address": 0, "data": "FFFF"})");
  sub->publish("zem/belt/request", R"({"id": "d", "op": "reader_id"})");
  sub->publish("zem/belt/request", "not json");
  sub->publish("zem/belt/request", R"({"id": "f", "op": "read", "address": 0})");
  sub->publish("zem/belt/request", R"({"id": "g", "op": "identify"})", "app/replies", "corr-7");
  ASSERT_TRUE(wait_until([&] { return sub->on("zem/belt/reply").size() >= 6 && !sub->on("app/replies").empty(); }, 10000))
      << gate.err();
  std::map<std::string, json> replies;
  for (const json& r : sub->on("zem/belt/reply")) replies[r["id"].is_null() ? "" : r["id"].get<std::string>()] = r;
  EXPECT_EQ(replies["a"]["result"], 0);
  EXPECT_EQ(replies["a"]["uid"], "4D3C2B1A100104E0");
  EXPECT_EQ(replies["b"]["data"], "22334455");
  EXPECT_EQ(replies["b"]["meaning"], "success");
  EXPECT_EQ(replies["c"]["error"]["kind"], "refused");   // writes are not listed
  EXPECT_EQ(replies["d"]["error"]["kind"], "refused");   // neither is reader_id
  EXPECT_EQ(replies[""]["error"]["kind"], "malformed");  // not JSON
  EXPECT_EQ(replies["f"]["error"]["kind"], "malformed");
  EXPECT_EQ(replies["f"]["error"]["message"], "\"count\" is missing");
  // With a response topic the reply goes there, with the correlation data.
  const json g = sub->on("app/replies").front();
  EXPECT_EQ(g["id"], "g");
  EXPECT_EQ(g["uid"], "4D3C2B1A100104E0");
  for (const Received& r : sub->messages()) {
    if (r.topic == "app/replies") {
      EXPECT_EQ(r.correlation, "corr-7");
    }
  }
  // The gateway kept running and counted them.
  EXPECT_TRUE(gate.running());
  EXPECT_EQ(gate.stop(SIGTERM), 0);
  EXPECT_EQ(sub->on("zem/belt/status").back()["requests"], 7);
}

TEST_F(ZemgateBroker, AReaderThatHangsUpIsReportedLostThenBack) {
  ASSERT_TRUE(broker.start()) << broker.log();
  auto sub = subscribed(broker, "zem/#", "sub-hangup");
  ASSERT_TRUE(sub);
  const std::string tag = steady_tag_scenario(dir);
  // The gateway opens a link that names the virtual reader's terminal; the reader that
  // comes back is another terminal behind the same name, as a USB reader plugged in
  // again comes back under its udev name.
  auto sim = std::make_unique<zem::bench::ZemsimChild>(std::vector<std::string>{"--scenario", tag});
  ASSERT_FALSE(sim->path().empty());
  const std::string link = dir.file("reader0");
  ASSERT_EQ(symlink(sim->path().c_str(), link.c_str()), 0);
  write_file(dir.file("gate.toml"), one_reader_config(link, broker_lines(broker)));
  Child gate({kGate, "--config", dir.file("gate.toml")}, dir.file("out"), dir.file("err"));
  auto last_state = [&] {
    const auto s = sub->on("zem/belt/status");
    return s.empty() ? std::string() : s.back()["state"].get<std::string>();
  };
  ASSERT_TRUE(wait_until([&] { return names(sub->on("zem/belt/events")).size() == 1 && last_state() == "online"; }, 10000))
      << gate.err();

  sim.reset();  // the reader hangs up
  ASSERT_TRUE(wait_until([&] { return last_state() == "lost"; }, 5000)) << gate.err();
  const json lost = sub->on("zem/belt/status").back();
  EXPECT_NE(lost["reason"].get<std::string>().find("general failure"), std::string::npos) << lost.dump();
  EXPECT_TRUE(lost.contains("os_error")) << lost.dump();  // the system's reason, as it gave it

  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  sim = std::make_unique<zem::bench::ZemsimChild>(std::vector<std::string>{"--scenario", tag});
  ASSERT_FALSE(sim->path().empty());
  unlink(link.c_str());
  ASSERT_EQ(symlink(sim->path().c_str(), link.c_str()), 0);
  ASSERT_TRUE(wait_until([&] { return last_state() == "online"; }, 15000)) << gate.err();
  ASSERT_TRUE(wait_until([&] { return names(sub->on("zem/belt/events")).size() >= 5; }, 5000)) << gate.err();
  // Lost, the transponder of the old watch departed, back, and the new watch's arrival.
  EXPECT_EQ(names(sub->on("zem/belt/events")),
            (std::vector<std::string>{"arrived", "reader_lost", "departed", "reader_back", "arrived"}));
  EXPECT_TRUE(complete_in_order(seqs(sub->on("zem/belt/events")), 5));
  EXPECT_GE(sub->on("zem/belt/status").back()["errors"].get<int>(), 1);
  EXPECT_EQ(gate.stop(SIGTERM), 0);
}

namespace {

// A CA of the test's own, a broker certificate it signs for 127.0.0.1, a client
// certificate it signs, and a second CA that signed nothing.
bool make_certificates(const TempDir& dir) {
  const std::string d = dir.path();
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  const std::string script =
      "cd '" + d + "' && openssl req -x509" + ec + " -keyout ca.key -out ca.crt -days 2 -subj /CN=zemgate-test-ca" +
      " && openssl req" + ec + " -keyout server.key -out server.csr -subj /CN=127.0.0.1" +
      " && printf 'subjectAltName=IP:127.0.0.1\\n' > server.ext" +
      " && openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 2"
      " -extfile server.ext" +
      " && openssl req -x509" + ec + " -keyout other.key -out other.crt -days 2 -subj /CN=another-ca" +
      " && openssl req" + ec + " -keyout client.key -out client.csr -subj /CN=zemgate-test-client" +
      " && openssl x509 -req -in client.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out client.crt -days 2" +
      " && chmod 644 *.key > /dev/null 2>&1";
  return zem::testing_tool::run(script).exit_code == 0;
}

// Starts the broker with a TLS listener on a port of its own (the broker's certificate
// signed by the test's CA, and more settings) beside its plain one for the subscriber;
// the TLS port, or 0 when it did not start.
int start_with_tls(Broker& broker, const TempDir& dir, const std::string& more = "") {
  if (!make_certificates(dir)) return 0;
  const int port = free_port();
  broker.add_lines("listener " + std::to_string(port) + " 127.0.0.1\ncafile " + dir.file("ca.crt") +
                   "\ncertfile " + dir.file("server.crt") + "\nkeyfile " + dir.file("server.key") + "\n" + more);
  if (!broker.start() || !wait_until([&] { return port_accepts(port); }, 5000)) return 0;
  return port;
}

}  // namespace

TEST_F(ZemgateBroker, TlsWithTheTestsCaAndAWrongCaRefusedClearly) {
  const int tls_port = start_with_tls(broker, dir);
  ASSERT_NE(tls_port, 0) << broker.log();
  auto sub = subscribed(broker, "zem/#", "sub-tls");
  ASSERT_TRUE(sub);
  const std::string tag = steady_tag_scenario(dir);
  zem::bench::ZemsimChild sim({"--scenario", tag});
  ASSERT_FALSE(sim.path().empty());
  const std::string url = "mqtts://127.0.0.1:" + std::to_string(tls_port);

  // The wrong CA: refused, with the reason in plain words, and nothing published.
  write_file(dir.file("wrong.toml"), one_reader_config(sim.path(), "[broker]\nurl = \"" + url + "\"\nca_file = \"" +
                                                                       dir.file("other.crt") + "\"\n",
                                                   "stop_flush_ms = 500\n"));
  {
    Child gate({kGate, "--config", dir.file("wrong.toml")}, dir.file("out-wrong"), dir.file("err-wrong"));
    EXPECT_TRUE(wait_until([&] { return gate.err().find("cannot connect to " + url) != std::string::npos; }, 10000))
        << gate.err();
    EXPECT_NE(gate.err().find("certificate verify failed"), std::string::npos) << gate.err();
    EXPECT_NE(gate.err().find("not signed by the CA of ca_file"), std::string::npos) << gate.err();
    EXPECT_EQ(gate.stop(SIGTERM, 10000), 0) << gate.err();
  }
  EXPECT_TRUE(sub->on("zem/belt/events").empty());

  // The right CA: connected over TLS, events through.
  write_file(dir.file("right.toml"), one_reader_config(sim.path(), "[broker]\nurl = \"" + url + "\"\nca_file = \"" +
                                                                       dir.file("ca.crt") + "\"\n"));
  Child gate({kGate, "--config", dir.file("right.toml")}, dir.file("out"), dir.file("err"));
  ASSERT_TRUE(wait_until([&] { return !sub->on("zem/belt/events").empty(); }, 10000)) << gate.err();
  EXPECT_EQ(sub->on("zem/belt/events").front()["id"], "4D3C2B1A100104E0");
  EXPECT_NE(gate.err().find("connected to " + url), std::string::npos) << gate.err();
  EXPECT_EQ(gate.stop(SIGTERM), 0);
}

TEST_F(ZemgateBroker, AFullQueueDropsNewEventsAndSaysHowMany) {
  // The subscriber's session is kept by the broker, which is then away while the
  // events come.
  ASSERT_TRUE(broker.start()) << broker.log();
  auto sub = subscribed(broker, "zem/#", "sub-full");
  ASSERT_TRUE(sub);
  broker.stop();
  const int n = 3;
  write_file(dir.file("stream.json"), stream_scenario(n));
  zem::bench::ZemsimChild sim({"--scenario", dir.file("stream.json")});
  ASSERT_FALSE(sim.path().empty());
  write_file(dir.file("gate.toml"), one_reader_config(sim.path(), broker_lines(broker), "queue_size = 4\n"));
  Child gate({kGate, "--config", dir.file("gate.toml")}, dir.file("out"), dir.file("err"));
  ASSERT_TRUE(wait_until([&] { return gate.err().find("2 events dropped so far") != std::string::npos ||
                                      gate.err().find("queue full (4), 1 events dropped") != std::string::npos; },
                         10000))
      << gate.err();
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // the last departure is dropped too
  ASSERT_TRUE(broker.start()) << broker.log();
  // The first four in order, the two that did not fit counted in the status.
  ASSERT_TRUE(wait_until([&] { return seqs(sub->on("zem/belt/events")).size() >= 4 && !sub->on("zem/belt/status").empty(); },
                         10000))
      << gate.err();
  EXPECT_EQ(seqs(sub->on("zem/belt/events")), (std::vector<uint64_t>{1, 2, 3, 4}));
  const json status = sub->on("zem/belt/status").back();
  EXPECT_EQ(status["dropped"], 2) << status.dump();
  EXPECT_EQ(status["seq"], 6) << status.dump();
  EXPECT_EQ(gate.stop(SIGTERM), 0);
}

TEST_F(ZemgateBroker, WritesListedInTheConfigurationAreRun) {
  RequestRig rig;
  ASSERT_NO_FATAL_FAILURE(start_request_rig(rig, "zem/#", "sub-writes", "0011223344556677", R"(["read", "write"])"));
  Subscriber* sub = rig.sub.get();
  Child& gate = *rig.gate;
  // Addressed to the transponder by its UID, then read back.
  sub->publish("zem/belt/request", R"({"id": 1, "op": "write", "address": 4, "data": "A1B2C3D4", "uid": "4D3C2B1A100104E0"})");
  ASSERT_TRUE(wait_until([&] { return sub->on("zem/belt/reply").size() == 1; }, 10000)) << gate.err();
  sub->publish("zem/belt/request", R"({"id": 2, "op": "read", "address": 0, "count": 8})");
  ASSERT_TRUE(wait_until([&] { return sub->on("zem/belt/reply").size() == 2; }, 10000)) << gate.err();
  const auto replies = sub->on("zem/belt/reply");
  EXPECT_EQ(replies[0]["id"], 1);
  EXPECT_EQ(replies[0]["result"], 0) << replies[0].dump();
  EXPECT_EQ(replies[0]["written"], 4);
  EXPECT_EQ(replies[1]["data"], "00112233A1B2C3D4") << replies[1].dump();
  EXPECT_EQ(replies[1]["uid"], "4D3C2B1A100104E0");
  EXPECT_EQ(gate.stop(SIGTERM), 0);
}

TEST_F(ZemgateBroker, TlsClientCertificateWhereTheBrokerAsksForOne) {
  const int tls_port = start_with_tls(broker, dir, "require_certificate true\n");
  ASSERT_NE(tls_port, 0) << broker.log();
  auto sub = subscribed(broker, "zem/#", "sub-client-cert");
  ASSERT_TRUE(sub);
  zem::bench::ZemsimChild sim({"--scenario", steady_tag_scenario(dir)});
  ASSERT_FALSE(sim.path().empty());
  const std::string tls = "[broker]\nurl = \"mqtts://127.0.0.1:" + std::to_string(tls_port) + "\"\nca_file = \"" +
                          dir.file("ca.crt") + "\"\n";
  // Without a certificate of its own the gateway is refused.
  write_file(dir.file("none.toml"), one_reader_config(sim.path(), tls, "stop_flush_ms = 500\n"));
  {
    Child gate({kGate, "--config", dir.file("none.toml")}, dir.file("out-none"), dir.file("err-none"));
    // The broker's TLS alert can lose the race with the connection's close (an attempt
    // then ends in "Protocol error"); the gateway tries again and names the cause as soon
    // as an attempt reads the alert.
    EXPECT_TRUE(wait_until(
        [&] {
          return gate.err().find("the broker asks for a client certificate (cert_file, key_file)") !=
                 std::string::npos;
        },
        15000))
        << gate.err();
    EXPECT_EQ(gate.stop(SIGTERM, 10000), 0) << gate.err();
  }
  EXPECT_TRUE(sub->on("zem/belt/events").empty());
  // With the client certificate the CA signed, its events come through.
  write_file(dir.file("cert.toml"), one_reader_config(sim.path(), tls + "cert_file = \"" + dir.file("client.crt") +
                                                                      "\"\nkey_file = \"" + dir.file("client.key") + "\"\n"));
  Child gate({kGate, "--config", dir.file("cert.toml")}, dir.file("out"), dir.file("err"));
  ASSERT_TRUE(wait_until([&] { return !sub->on("zem/belt/events").empty(); }, 10000)) << gate.err();
  EXPECT_EQ(gate.stop(SIGTERM), 0);
}

TEST_F(ZemgateBroker, NdefRequestsWriteAndReadAMessage) {
#if !defined(ZEM_NDEF_TYPE2)
  GTEST_SKIP() << "the library of this build has no NDEF";
#else
  // An ISO 15693 transponder formatted for NDEF: the capability container (E1, version
  // 4.0, 112 bytes, multiple-block read) and an empty message TLV.
  RequestRig rig;
  ASSERT_NO_FATAL_FAILURE(start_request_rig(rig, "zem/#", "sub-ndef", "E1400E010300FE", R"(["ndef_read", "ndef_write"])"));
  Subscriber* sub = rig.sub.get();
  Child& gate = *rig.gate;
  // A URI record of "example.com" (well-known type "U", prefix 01 "http://www.").
  const std::string message = "D1010C5501" "6578616D706C652E636F6D";
  sub->publish("zem/belt/request", R"({"id": "w", "op": "ndef_write", "message": ")" + message + "\"}");
  ASSERT_TRUE(wait_until([&] { return sub->on("zem/belt/reply").size() == 1; }, 10000)) << gate.err();
  sub->publish("zem/belt/request", R"({"id": "r", "op": "ndef_read"})");
  ASSERT_TRUE(wait_until([&] { return sub->on("zem/belt/reply").size() == 2; }, 10000)) << gate.err();
  const auto replies = sub->on("zem/belt/reply");
  EXPECT_EQ(replies[0]["result"], 0) << replies[0].dump();
  EXPECT_EQ(replies[0]["ndef_type"], 5);
  EXPECT_EQ(replies[1]["result"], 0) << replies[1].dump();
  EXPECT_EQ(replies[1]["message"], message) << replies[1].dump();
  EXPECT_EQ(gate.stop(SIGTERM), 0);
#endif
}
