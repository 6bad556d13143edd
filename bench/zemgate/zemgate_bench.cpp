// SPDX-License-Identifier: Apache-2.0
// zemgate end to end: the built zemgate with 8 virtual readers (zemsim --readers 8 on
// pseudo-terminals) and a local mosquitto of the benchmark's own on 127.0.0.1 and a
// free port, and a subscriber of every event.
//
// - Arrival latency (p50, p99): from a transponder's arrival in the scenario to the
//   subscriber's receipt of the event, against the watch's own arrival latency (from
//   the arrival to the sighting that the event reports as first_seen) in the same run:
//   what the gateway and the broker add is the difference.
// - Events per second through the broker: a spool of 20000 events (8 readers' topics)
//   that the gateway sends on start, from the first receipt to the last, against a bare
//   loop that publishes the same messages with the same client library (QoS 1, as many
//   in flight as the broker allows) in the same run (goal: at least 0.9).
// - Memory: the gateway's resident set after a long run of 8 readers in a churning
//   scenario (ZEMGATE_BENCH_LONG_S, 240 s) against after its first minute (flat).
#include <benchmark/benchmark.h>
#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <vector>

#include "bench/zemsim_child.hpp"
#include "tests/zemgate/gate_fixture.hpp"
#include "tests/zemgate/subscriber.hpp"

namespace {

using namespace zem::gate_testing;
using nlohmann::json;

constexpr int kReaders = 8;
const std::string kGate = std::string(ZEM_BINARY_DIR) + "/zemgate";

uint64_t now_wall_ms() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size() - 1) + 0.5))];
}

// Every reader: transponder k arrives at start_ms + k * step_ms + reader * 37 ms and
// stays for stay_ms (13.56 MHz, ISO 15693).
std::string scenario(int per_reader, int start_ms, int step_ms, int stay_ms) {
  json readers = json::array();
  for (int r = 0; r < kReaders; ++r) {
    json tags = json::array();
    for (int k = 0; k < per_reader; ++k) {
      char id[17];
      std::snprintf(id, sizeof id, "%02X%02X%02X0000%02X04E0", r + 1, (k >> 8) & 0xFF, k & 0xFF, r + 1);
      const int at = start_ms + k * step_ms + r * 37;
      tags.push_back({{"band", 1356}, {"family", "iso15693"}, {"id", id},
                      {"present", json::array({json::array({at, at + stay_ms})})}});
    }
    readers.push_back({{"transponders", tags}});
  }
  return json{{"readers", readers}}.dump();
}

std::string gate_config(const Broker& broker, const std::vector<std::string>& ports, const std::string& gateway) {
  std::string c = "[broker]\nurl = \"" + broker.url() + "\"\ntopic_prefix = \"zem\"\n\n[gateway]\nid = \"bench\"\n" +
                  gateway + "\n";
  for (size_t i = 0; i < ports.size(); ++i)
    c += "[[reader]]\nname = \"r" + std::to_string(i) + "\"\nport = \"" + ports[i] +
         "\"\nbands = [1356]\nhold_off_ms = 300\n\n";
  return c;
}

long rss_kb(pid_t pid) {
  std::stringstream s(read_file("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(s, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// One run's broker, subscriber of every event, 8 virtual readers (with the scenario
// given, or empty fields) and the gateway on them.
struct Rig {
  TempDir dir;
  Broker broker{dir};
  std::unique_ptr<Subscriber> sub;
  std::unique_ptr<zem::bench::ZemsimChild> sim;
  std::unique_ptr<Child> gate;
  uint64_t scenario_start_ms = 0;  // wall clock when zemsim was started

  // What did not start, or "" when everything did.
  std::string start(const std::string& client, const std::string& scenario_json, const std::string& gateway_lines) {
    sub = broker.start() ? subscribed(broker, "zem/+/events", client) : nullptr;
    if (!sub) return "no broker or no subscription";
    std::vector<std::string> options = {"--readers", std::to_string(kReaders)};
    if (!scenario_json.empty()) {
      write_file(dir.file("s.json"), scenario_json);
      options.insert(options.end(), {"--scenario", dir.file("s.json")});
    }
    scenario_start_ms = now_wall_ms();  // the scenario's clock starts with zemsim
    sim = std::make_unique<zem::bench::ZemsimChild>(options, kReaders);
    if (sim->paths().size() != size_t(kReaders)) return "no zemsim";
    write_file(dir.file("g.toml"), gate_config(broker, sim->paths(), gateway_lines));
    gate = std::make_unique<Child>(std::vector<std::string>{kGate, "--config", dir.file("g.toml")}, dir.file("out"),
                                   dir.file("err"));
    return "";
  }
};

void Zemgate_ArrivalLatency8Readers(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig;
    const int per_reader = 25, start_ms = 1500, step_ms = 400;
    if (const std::string e = rig.start("bench-latency", scenario(per_reader, start_ms, step_ms, 200), ""); !e.empty())
      return state.SkipWithError(e.c_str());
    Subscriber& sub = *rig.sub;
    Child& gate = *rig.gate;
    const uint64_t t0 = rig.scenario_start_ms;
    const size_t want = size_t(kReaders * per_reader);
    auto arrivals = [&] {
      size_t n = 0;
      for (const Received& r : sub.messages()) n += r.payload.find("\"event\":\"arrived\"") != std::string::npos;
      return n;
    };
    wait_until([&] { return arrivals() >= want; }, start_ms + per_reader * step_ms + 10000);
    std::vector<double> end_to_end, watch, added;
    for (const Received& r : sub.messages()) {
      const json e = json::parse(r.payload);
      if (e["event"] != "arrived") continue;
      const std::string id = e["id"];
      const int reader = std::stoi(id.substr(0, 2), nullptr, 16) - 1;
      const int k = std::stoi(id.substr(2, 4), nullptr, 16);
      const uint64_t arrival = t0 + uint64_t(start_ms + k * step_ms + reader * 37);
      const auto first_seen = [&] {
        std::tm tm{};
        const std::string s = e["first_seen"];
        strptime(s.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
        return uint64_t(timegm(&tm)) * 1000 + uint64_t(std::stoi(s.substr(20, 3)));
      }();
      end_to_end.push_back(double(r.received_ms) - double(arrival));
      watch.push_back(double(first_seen) - double(arrival));
      added.push_back(double(r.received_ms) - double(first_seen));
    }
    gate.stop(SIGTERM);
    state.counters["events"] = double(end_to_end.size());
    state.counters["e2e_p50_ms"] = percentile(end_to_end, 0.5);
    state.counters["e2e_p99_ms"] = percentile(end_to_end, 0.99);
    state.counters["watch_p50_ms"] = percentile(watch, 0.5);
    state.counters["watch_p99_ms"] = percentile(watch, 0.99);
    // What the gateway and the broker add (ms clocks: 0 means under a millisecond).
    state.counters["added_p50_ms"] = percentile(added, 0.5);
    state.counters["added_p99_ms"] = percentile(added, 0.99);
  }
}
BENCHMARK(Zemgate_ArrivalLatency8Readers)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same messages through a bare loop of the client library: QoS 1, the broker's
// receive maximum in flight, until every one is acknowledged and received.
double bare_loop_events_per_s(const Broker& broker, Subscriber& sub, const std::vector<std::pair<std::string, std::string>>& messages) {
  struct mosquitto* m = mosquitto_new("bench-bare", true, nullptr);
  mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  mosquitto_int_option(m, MOSQ_OPT_TCP_NODELAY, 1);
  mosquitto_connect(m, "127.0.0.1", broker.port(), 30);
  mosquitto_loop_start(m);
  const size_t before = sub.messages().size();
  for (const auto& [topic, payload] : messages)
    mosquitto_publish_v5(m, nullptr, topic.c_str(), int(payload.size()), payload.data(), 1, false, nullptr);
  wait_until([&] { return sub.messages().size() >= before + messages.size(); }, 60000);
  const auto got = sub.messages();
  // From the first receipt to the last, as for the gateway.
  const double s = double(got.back().received_ms - got[before].received_ms) / 1000.0;
  mosquitto_disconnect(m);
  mosquitto_loop_stop(m, false);
  mosquitto_destroy(m);
  return double(got.size() - before - 1) / s;
}

void Zemgate_EventsPerSecond8Readers(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig;
    // 20000 events of 8 readers, as an earlier run left them in its spool.
    const int n = 20000;
    std::vector<std::pair<std::string, std::string>> messages;
    std::string spool;
    for (int i = 0; i < n; ++i) {
      const int r = i % kReaders;
      json e = {{"event", "arrived"}, {"band", 1356}, {"type", 4}, {"type_name", "ISO 15693 NXP"},
                {"id", "4D3C2B1A100104E0"}, {"first_seen", "2027-01-03T10:00:00.000Z"},
                {"last_seen", "2027-01-03T10:00:00.000Z"}, {"count", 1}, {"reader", "r" + std::to_string(r)},
                {"location", ""}, {"gateway", "bench"}, {"boot", "0123456789abcdef"}, {"seq", i / kReaders + 1}};
      messages.emplace_back("zem/r" + std::to_string(r) + "/events", e.dump());
      spool += "+" + std::to_string(i + 1) + " " + messages.back().first + "\t" + messages.back().second + "\n";
    }
    write_file(rig.dir.file("spool"), spool);
    const std::string lines = "spool = \"" + rig.dir.file("spool") + "\"\nqueue_size = 100000\n";
    if (const std::string e = rig.start("bench-rate", "", lines); !e.empty()) return state.SkipWithError(e.c_str());
    Subscriber& sub = *rig.sub;
    Child& gate = *rig.gate;
    // From the first event received to the last, as the subscriber stamped them.
    wait_until([&] { return sub.messages().size() >= size_t(n); }, 60000);
    const auto got = sub.messages();
    const double gate_rate = double(got.size() - 1) * 1000.0 / double(got.back().received_ms - got.front().received_ms);
    gate.stop(SIGTERM);
    const double bare_rate = bare_loop_events_per_s(rig.broker, sub, messages);
    state.counters["events_per_s"] = gate_rate;
    state.counters["limit_events_per_s"] = bare_rate;
  }
}
BENCHMARK(Zemgate_EventsPerSecond8Readers)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void Zemgate_MemoryLongRun8Readers(benchmark::State& state) {
  const char* env = std::getenv("ZEMGATE_BENCH_LONG_S");
  const int long_s = env != nullptr ? std::max(61, std::atoi(env)) : 240;
  for (auto _ : state) {
    Rig rig;
    const int step_ms = 300;
    if (const std::string e = rig.start("bench-memory", scenario(long_s * 1000 / step_ms + 10, 200, step_ms, 150), "");
        !e.empty())
      return state.SkipWithError(e.c_str());
    Subscriber& sub = *rig.sub;
    Child& gate = *rig.gate;
    std::this_thread::sleep_for(std::chrono::seconds(60));
    const long first_minute = rss_kb(gate.pid());
    std::this_thread::sleep_for(std::chrono::seconds(long_s - 60));
    const long after = rss_kb(gate.pid());
    gate.stop(SIGTERM);
    state.counters["rss_kb"] = double(after);
    state.counters["limit_rss_kb"] = double(first_minute);
    state.counters["events"] = double(sub.messages().size());
    state.SetLabel("after " + std::to_string(long_s) + " s against after 60 s");
  }
}
BENCHMARK(Zemgate_MemoryLongRun8Readers)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
