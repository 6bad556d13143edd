// SPDX-License-Identifier: Apache-2.0
// Tag events on the virtual clock: scenarios played by the virtual reader in-process,
// watched through the exports as a C host does, with the exact event sequence that
// each scenario implies.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/scripted.hpp"
#include "sim/scenario.hpp"
#include "tests/case_name.hpp"
#include "tests/door_scenario.hpp"
#include "tests/generic_fixture.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

class WatchTest : public generic_testing::GenericSimTest {
 protected:
  // Plays the scenario from now on the virtual clock.
  void play(const std::string& json) {
    std::string error;
    auto s = sim::parse_scenario(json, &error);
    ASSERT_TRUE(s) << error;
    start_ = platform.now();
    player_ = std::make_unique<sim::ScenarioPlayer>(reader, s->reader(0), [this] { return platform.now() - start_; });
  }

  // "T kind band id count rssi" of every event until the virtual clock reaches until_ms
  // (from the start of playing); T is the event's last sighting, from the start.
  std::vector<std::string> events_until(uint32_t watch, uint32_t until_ms) {
    std::vector<std::string> out;
    while (platform.now() - start_ < until_ms) {
      zem_watch_event e = {sizeof e};
      const uint32_t left = until_ms - (platform.now() - start_);
      const uint32_t r = zem_watch_next(watch, left, &e);
      if (r == ZEM_WATCH_TIMEOUT) break;
      if (r != ZEM_OK) {
        out.push_back("result " + std::to_string(r));
        break;
      }
      out.push_back(line(e));
    }
    return out;
  }

  // "at T: kind band ID type N n=COUNT first F last L[ rssi R]", times from the start.
  std::string line(const zem_watch_event& e) {
    std::string id;
    for (uint32_t i = 0; i < e.id_length; ++i) {
      char two[3];
      std::snprintf(two, sizeof two, "%02X", e.id[i]);
      id += two;
    }
    char text[320];
    std::snprintf(text, sizeof text, "at %u: %s %d %s type %u n=%u first %u last %u", platform.now() - start_,
                  zem_watch_event_name(e.kind), e.band, id.c_str(), e.type, e.count, e.first_seen_ticks - start_,
                  e.last_seen_ticks - start_);
    std::string out = text;
    if (e.rssi >= 0) out += " rssi " + std::to_string(e.rssi);
    if (e.result != 0) out += " result " + std::to_string(e.result);
    return out;
  }

  // Opens a watch on the config; 0 when refused.
  static uint32_t open_watch(const zem_watch_config& config) {
    uint32_t watch = 0;
    EXPECT_EQ(zem_watch_open(&config, &watch), ZEM_OK);
    return watch;
  }

  uint32_t start_ = 0;
  std::unique_ptr<sim::ScenarioPlayer> player_;
};

// Scenarios and the exact events they imply. Round times on the virtual clock: 13.56 MHz
// 15 ms (the ISO 15693 inventory, then the other families' probes); 868 MHz 0 ms (the
// inventory and the signal strength); a switch to 868 MHz 200 ms (the reader's wake-up).
// A departure is decided at the end of the first round a hold-off or more after the
// last sighting. Types: 4 the ISO 15693 maker's code, 247 an NTAG, 131 EPC class 3, 224
// Unique.
struct ScenarioCase {
  const char* name;
  int32_t band;
  int32_t protocol;  // the host's; -1 automatic (the reader expects 3 first)
  const char* scenario;
  zem_watch_config config;
  uint32_t until_ms;
  std::vector<std::string> events;
};

const ScenarioCase kScenarioCases[] = {
    {"arrivals and departures after the hold-off", 1356, 3,
     R"({"transponders": [
         {"family": "iso15693", "id": "4D3C2B1A100104E0", "present": [[0, 3000]]},
         {"family": "ntag213", "id": "046A2B11935C80", "present": [[1000, 2000], [4050, null]]}]})",
     {sizeof(zem_watch_config), 1, {1356}, 100},
     6000,
     {"at 15: arrived 1356 4D3C2B1A100104E0 type 4 n=1 first 15 last 15",
      "at 1015: arrived 1356 046A2B11935C80 type 247 n=1 first 1015 last 1015",
      // last seen in the round of 1900
      "at 2915: departed 1356 046A2B11935C80 type 247 n=10 first 1015 last 1915",
      "at 3915: departed 1356 4D3C2B1A100104E0 type 4 n=30 first 15 last 2915",
      // back in the round of 4100 (4050 is between rounds)
      "at 4115: arrived 1356 046A2B11935C80 type 247 n=1 first 4115 last 4115"}},
    // The signal strength of the inventory's last reply belongs to the last transponder
    // it lists; every sighting is reported with ZEM_WATCH_REPORT_SEEN.
    {"signal strength and sightings at 868 MHz", 868, 4,
     R"({"transponders": [{"family": "epc", "id": "E28011606000020400000001", "present": [[0, 650]],
                           "rssi": [[0, 80], [250, 141]]}]})",
     {sizeof(zem_watch_config), 1, {868}, 200, 500, 0, ZEM_WATCH_REPORT_SEEN},
     2000,
     {"at 0: arrived 868 E28011606000020400000001 type 131 n=1 first 0 last 0 rssi 80",
      "at 200: seen 868 E28011606000020400000001 type 131 n=2 first 0 last 200 rssi 80",
      "at 400: seen 868 E28011606000020400000001 type 131 n=3 first 0 last 400 rssi 141",
      "at 600: seen 868 E28011606000020400000001 type 131 n=4 first 0 last 600 rssi 141",
      "at 1200: departed 868 E28011606000020400000001 type 131 n=4 first 0 last 600 rssi 141"}},
    // Only the last EPC listed has a signal strength; the same identifier on two bands
    // is two transponders. The round at 0 reads 125 kHz at once, then switches to 868 MHz.
    {"one key per band and identifier", 125, -1,
     R"({"transponders": [
         {"family": "unique", "id": "0000001F2E3D4C5B", "present": [[0, null]]},
         {"family": "epc", "id": "0000001F2E3D4C5B", "present": [[0, null]], "rssi": [[0, 90]]},
         {"family": "epc", "id": "E28011606000020400000002", "present": [[0, null]], "rssi": [[0, 77]]}]})",
     {sizeof(zem_watch_config), 2, {125, 868}, 1000},
     2500,
     {"at 200: arrived 125 0000001F2E3D4C5B type 224 n=1 first 0 last 0",
      "at 200: arrived 868 0000001F2E3D4C5B type 131 n=1 first 200 last 200",
      "at 200: arrived 868 E28011606000020400000002 type 131 n=1 first 200 last 200 rssi 77"}},
    // A round of two bands lasts longer than the hold-off (the switch to 868 MHz alone
    // takes 200 ms): a transponder seen in a round does not depart at its end. Rounds of
    // 205 ms (the switch back to 125 kHz 5 ms) see it at 0, 205, ..., 820; the round at
    // 1025 asks every 125 kHz family of the empty field in vain (500 ms) and ends at 1725.
    {"a round longer than the hold-off", 125, -1,
     R"({"transponders": [{"family": "unique", "id": "0000001F2E3D4C5B", "present": [[0, 1000]]}]})",
     {sizeof(zem_watch_config), 2, {125, 868}, 0, 100},
     2000,
     {"at 200: arrived 125 0000001F2E3D4C5B type 224 n=1 first 0 last 0",
      "at 1725: departed 125 0000001F2E3D4C5B type 224 n=5 first 0 last 820"}},
    // A reader switched off is lost, not an empty field: no departure is decided while
    // it is away, and the hold-off counts again from its return. The inventory of the
    // round at 1000 waits 860 ms in vain (its 800 ms and the port's read time-out: 63);
    // the next round starts at once, at 1860, and fails likewise, and so does the one at
    // 2720 (sent while the reader is still off); the round at 3580 is answered. The EPC
    // that left while the reader was off departs 1000 ms after that.
    {"reader lost and back", 868, 4,
     R"({"transponders": [
         {"family": "epc", "id": "E28011606000020400000001", "present": [[0, null]]},
         {"family": "epc", "id": "E28011606000020400000002", "present": [[0, 1500]]}],
       "offline": [[1000, 3000]]})",
     {sizeof(zem_watch_config), 1, {868}, 100, 1000, 0, ZEM_WATCH_NO_RSSI},
     5500,
     {"at 0: arrived 868 E28011606000020400000001 type 131 n=1 first 0 last 0",
      "at 0: arrived 868 E28011606000020400000002 type 131 n=1 first 0 last 0",
      "at 1860: reader_lost 868  type 0 n=0 first 1860 last 1860 result 63",
      "at 3580: reader_back 868  type 0 n=0 first 1860 last 3580",
      "at 4580: departed 868 E28011606000020400000002 type 131 n=10 first 0 last 900"}},
    // Nothing is lost silently: with room for two events, five arrivals in one round give
    // two arrivals and an overflow event that counts the other three.
    {"queue overflow", 868, 4,
     R"({"transponders": [
         {"family": "epc", "id": "E28011606000020400000001", "present": [[0, null]]},
         {"family": "epc", "id": "E28011606000020400000002", "present": [[0, null]]},
         {"family": "epc", "id": "E28011606000020400000003", "present": [[0, null]]},
         {"family": "epc", "id": "E28011606000020400000004", "present": [[0, null]]},
         {"family": "epc", "id": "E28011606000020400000005", "present": [[0, null]]}]})",
     {sizeof(zem_watch_config), 1, {868}, 100, 1000, 2, ZEM_WATCH_NO_RSSI},
     1000,
     {"at 0: arrived 868 E28011606000020400000001 type 131 n=1 first 0 last 0",
      "at 0: arrived 868 E28011606000020400000002 type 131 n=1 first 0 last 0",
      "at 0: overflow 0  type 0 n=3 first 0 last 0"}},
};

class WatchScenarioTest : public WatchTest, public ::testing::WithParamInterface<ScenarioCase> {};

TEST_P(WatchScenarioTest, EventsAreWhatTheScenarioImplies) {
  const ScenarioCase& c = GetParam();
  use(c.band, c.protocol < 0 ? 3 : c.protocol);
  if (c.protocol < 0) c_set_protocol_type(c.protocol);
  play(c.scenario);
  const uint32_t watch = open_watch(c.config);
  ASSERT_NE(watch, 0u);
  EXPECT_EQ(events_until(watch, c.until_ms), c.events);
  EXPECT_EQ(zem_watch_close(watch), ZEM_OK);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, WatchScenarioTest, ::testing::ValuesIn(kScenarioCases), testing_names::case_name);

// The wall clock of an event is the platform's, at the same moment as its ticks.
TEST_F(WatchTest, EventsCarryWallClockAndTicks) {
  use(1356, 3);
  play(R"({"transponders": [{"family": "iso15693", "id": "4D3C2B1A100104E0", "present": [[0, null]]}]})");
  const uint32_t watch = open_watch({sizeof(zem_watch_config), 1, {1356}, 100});
  ASSERT_NE(watch, 0u);
  zem_watch_event e = {sizeof e};
  ASSERT_EQ(zem_watch_next(watch, 1000, &e), ZEM_OK);
  EXPECT_EQ(e.size, 120u);
  EXPECT_EQ(e.kind, ZEM_EVENT_ARRIVED);
  EXPECT_EQ(e.first_seen_ticks - start_, 15u);
  // The scripted wall clock is 2026-12-24 10:00:00.000 UTC at tick 1000.
  EXPECT_EQ(e.first_seen_ms - 1798106400000ull, e.first_seen_ticks - 1000u);
  EXPECT_EQ(e.last_seen_ms, e.first_seen_ms);
  EXPECT_EQ(e.result, 0u);
  zem_watch_close(watch);
}

// Ending a watch reports the transponders still present as departed only when asked.
TEST_F(WatchTest, EndingReportsDeparturesWhenAsked) {
  use(1356, 3);
  play(R"({"transponders": [{"family": "iso15693", "id": "4D3C2B1A100104E0", "present": [[0, null]]}]})");
  for (const uint32_t report : {1u, 0u}) {
    const uint32_t watch = open_watch({sizeof(zem_watch_config), 1, {1356}, 100});
    ASSERT_NE(watch, 0u);
    zem_watch_event e = {sizeof e};
    ASSERT_EQ(zem_watch_next(watch, 1000, &e), ZEM_OK);
    EXPECT_EQ(e.kind, ZEM_EVENT_ARRIVED);
    EXPECT_EQ(zem_watch_next(watch, 350, &e), ZEM_WATCH_TIMEOUT);  // seen three more times
    ASSERT_EQ(zem_watch_end(watch, report), ZEM_OK);
    if (report != 0) {
      ASSERT_EQ(zem_watch_next(watch, 1000, &e), ZEM_OK);
      EXPECT_EQ(line(e).substr(line(e).find(':')), ": departed 1356 4D3C2B1A100104E0 type 4 n=4 first 15 last 315")
          << line(e);
    }
    const uint32_t before = platform.now();
    EXPECT_EQ(zem_watch_next(watch, 1000, &e), ZEM_WATCH_ENDED);
    EXPECT_EQ(platform.now(), before);  // no more rounds
    EXPECT_EQ(zem_watch_close(watch), ZEM_OK);
    start_ = platform.now() - 15;  // the second watch's rounds on the same footing
  }
}

// Between rounds the watch sleeps (through the platform) until the next round is due,
// and a call ends when its time-out has passed.
TEST_F(WatchTest, SleepsBetweenRoundsAndKeepsItsTimeout) {
  use(1356, 3);
  play(R"({"transponders": []})");
  const uint32_t watch = open_watch({sizeof(zem_watch_config), 1, {1356}, 100});
  ASSERT_NE(watch, 0u);
  const size_t sleeps_before = platform.sleeps().size();
  const uint32_t before = platform.now();
  zem_watch_event e = {sizeof e};
  EXPECT_EQ(zem_watch_next(watch, 250, &e), ZEM_WATCH_TIMEOUT);
  EXPECT_EQ(platform.now() - before, 250u);
  // Rounds at 0, 100, 200 of 15 ms each; sleeps of 85, 85 and the last 35 to the time-out.
  std::vector<uint32_t> sleeps(platform.sleeps().begin() + long(sleeps_before), platform.sleeps().end());
  EXPECT_EQ(sleeps, (std::vector<uint32_t>{85, 85, 35}));
  zem_watch_close(watch);
}

// Without a port every round fails: the reader is lost from the first round on.
TEST_F(WatchTest, NoPortIsAReaderLost) {
  c_set_handle(-1);
  const uint32_t watch = open_watch({sizeof(zem_watch_config), 1, {1356}, 100});
  ASSERT_NE(watch, 0u);
  zem_watch_event e = {sizeof e};
  ASSERT_EQ(zem_watch_next(watch, 1000, &e), ZEM_OK);
  EXPECT_EQ(e.kind, ZEM_EVENT_READER_LOST);
  EXPECT_EQ(e.result, ZEM_FAILURE);
  EXPECT_EQ(zem_watch_next(watch, 1000, &e), ZEM_WATCH_TIMEOUT);  // reported once
  zem_watch_close(watch);
}

// Refused configurations and handles.
TEST_F(WatchTest, BadConfigurationsAndHandles) {
  struct Case {
    const char* name;
    zem_watch_config config;
  };
  const Case cases[] = {
      {"no band", {sizeof(zem_watch_config), 0, {1356}}},
      {"four bands", {sizeof(zem_watch_config), 4, {1356, 125, 868}}},
      {"unknown band", {sizeof(zem_watch_config), 1, {900}}},
      {"a band twice", {sizeof(zem_watch_config), 2, {868, 868}}},
      {"size below the bands", {16, 1, {1356}}},
      {"period above an hour", {sizeof(zem_watch_config), 1, {1356}, 3600001}},
      {"hold-off above an hour", {sizeof(zem_watch_config), 1, {1356}, 100, 3600001}},
      {"queue above 65536", {sizeof(zem_watch_config), 1, {1356}, 100, 0, 65537}},
      {"unknown flag", {sizeof(zem_watch_config), 1, {1356}, 100, 0, 0, 0x4}},
  };
  for (const Case& c : cases) {
    uint32_t watch = 77;
    EXPECT_EQ(zem_watch_open(&c.config, &watch), ZEM_NOT_SUPPORTED) << c.name;
    EXPECT_EQ(watch, 0u) << c.name;
  }
  uint32_t watch = 0;
  EXPECT_EQ(zem_watch_open(nullptr, &watch), ZEM_NOT_SUPPORTED);
  // A band without identification under the protocol type its rounds would run with:
  // every round would fail as if the reader were gone.
  const zem_watch_config both = {sizeof both, 2, {1356, 868}};
  ASSERT_EQ(c_set_protocol_type(4), ZEM_OK);
  EXPECT_EQ(zem_watch_open(&both, &watch), ZEM_NOT_SUPPORTED);
  ASSERT_EQ(c_set_protocol_type(-1), ZEM_OK);  // automatic: 3 at 13.56 MHz, 4 at 868 MHz
  ASSERT_EQ(zem_watch_open(&both, &watch), ZEM_OK);
  ASSERT_EQ(zem_watch_close(watch), ZEM_OK);
  // An older, shorter config: the fields it lacks take their defaults.
  const zem_watch_config shortest = {20, 1, {1356}};
  ASSERT_EQ(zem_watch_open(&shortest, nullptr), ZEM_NOT_SUPPORTED);
  ASSERT_EQ(zem_watch_open(&shortest, &watch), ZEM_OK);
  zem_watch_event small = {119};
  EXPECT_EQ(zem_watch_next(watch, 0, &small), ZEM_NOT_SUPPORTED);
  EXPECT_EQ(zem_watch_next(watch, 0, nullptr), ZEM_NOT_SUPPORTED);
  ASSERT_EQ(zem_watch_close(watch), ZEM_OK);
  zem_watch_event e = {sizeof e};
  EXPECT_EQ(zem_watch_next(watch, 0, &e), ZEM_NO_WATCH);  // closed
  EXPECT_EQ(zem_watch_close(watch), ZEM_NO_WATCH);
  EXPECT_EQ(zem_watch_end(watch, 1), ZEM_NO_WATCH);
  EXPECT_EQ(zem_watch_next(0, 0, &e), ZEM_NO_WATCH);
  uint32_t second = 0;
  ASSERT_EQ(zem_watch_open(&shortest, &second), ZEM_OK);
  EXPECT_NE(second, watch);  // never given out twice
  zem_watch_close(second);
  EXPECT_STREQ(zem_watch_event_name(ZEM_EVENT_READER_BACK), "reader_back");
  EXPECT_STREQ(zem_watch_event_name(99), "unknown");
  EXPECT_STREQ(zem_result_meaning(ZEM_WATCH_TIMEOUT), "no event within the time-out");
}

// A scenario that cannot be played is refused when it is read, with the reason.
TEST(Scenario, BadFilesAreRefusedWithTheReason) {
  struct Case {
    const char* json;
    const char* reason;
  };
  const Case cases[] = {
      {R"({"transponders": [{"family": "badge", "id": "01"}]})", "unknown family \"badge\""},
      {R"({"transponders": [{"family": "epc", "band": 1356, "id": "0102"}]})", "epc transponders are on band 868"},
      {R"({"transponders": [{"family": "iso15693", "id": "0102"}]})", "an iso15693 UID has 8 bytes"},
      {R"({"transponders": [{"family": "epc", "id": "010", "present": [[0, null]]}]})", ""},  // odd hex digits
      {R"({"transponders": [{"family": "epc", "id": "0102", "present": [[500, 100]]}]})",
       "present: an interval ends after it begins"},
      {R"({"transponders": [{"family": "epc", "id": "0102", "rssi": [[0, 300]]}]})",
       "rssi is a list of [time, 0..255] pairs"},
      {R"({"offline": [[-5, 10]]})", "offline: a time is a number of milliseconds from 0"},
      {R"({"readers": []})", "a scenario has at least one reader"},
      {R"({"readers": [)", ""},  // not JSON
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(sim::parse_scenario(c.json, &error)) << c.json;
    EXPECT_FALSE(error.empty()) << c.json;
    if (*c.reason != '\0') {
      EXPECT_EQ(error, c.reason) << c.json;
    }
  }
  std::string error;
  const auto two = sim::parse_scenario(R"({"readers": [{}, {"offline": [[0, null]]}]})", &error);
  ASSERT_TRUE(two) << error;
  EXPECT_TRUE(two->reader(0).offline.empty());
  EXPECT_EQ(two->reader(5).offline.size(), 1u);  // readers beyond the file play the last timeline
}

TEST(TransponderTypeName, NamesByBand) {
  struct Case {
    uint32_t type;
    int32_t band;
    const char* name;
  };
  const Case cases[] = {
      {131, 868, "EPC Gen 2"}, {224, 125, "Unique"},  {225, 125, "FDX-B"},    {4, 1356, "ISO 15693 NXP"},
      {177, 1356, "NTAG213"},  {247, 1356, "ISO 14443A"}, {131, 1356, "unknown"}, {224, 868, "unknown"},
      {4, 16, "ISO 15693 NXP"},  // the line modes identify as 13.56 MHz does
  };
  for (const Case& c : cases) EXPECT_STREQ(zem_transponder_type_name(c.type, c.band), c.name) << c.type << "/" << c.band;
}

// A watch belongs to the driver context that opened it; closing it restores the
// interface type of its opening.
TEST_F(WatchTest, BelongsToItsContextAndRestoresTheBand) {
  use(1356, 3);
  c_set_protocol_type(-1);  // each band its own
  play(R"({"transponders": []})");
  const uint32_t watch = open_watch({sizeof(zem_watch_config), 2, {1356, 868}, 100});
  ASSERT_NE(watch, 0u);
  zem_watch_event e = {sizeof e};
  EXPECT_EQ(zem_watch_next(watch, 50, &e), ZEM_WATCH_TIMEOUT);
  EXPECT_EQ(c_get_interface_type(), 868);  // the band of the last round
  zem_context* other = zem_context_create();
  ASSERT_EQ(zem_context_use(other), ZEM_OK);
  EXPECT_EQ(zem_watch_next(watch, 0, &e), ZEM_NO_WATCH);
  EXPECT_EQ(zem_watch_close(watch), ZEM_NO_WATCH);
  ASSERT_EQ(zem_context_use(nullptr), ZEM_OK);
  zem_context_destroy(other);
  EXPECT_EQ(zem_watch_close(watch), ZEM_OK);
  EXPECT_EQ(c_get_interface_type(), 1356);
}

// Through the reader module (protocol type 4098) the identification finds the medium;
// the ISO 15693 inventory, a command of the reader's own, is not sent.
TEST_F(WatchTest, ReaderModuleMediaAreWatched) {
  use(1356, 4098);
  ASSERT_TRUE(sim::place_demo(reader, "legic"));
  const uint32_t watch = open_watch({sizeof(zem_watch_config), 1, {1356}, 100});
  ASSERT_NE(watch, 0u);
  start_ = platform.now();
  const std::vector<std::string> lines = events_until(watch, 1000);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, lines[0].find(" type")).substr(lines[0].find(": ") + 2).substr(0, 13), "arrived 1356 ");
  EXPECT_NE(lines[0].find("type 244"), std::string::npos) << lines[0];  // LEGIC
  zem_watch_close(watch);
}

// Emulation mode: the emulated transponder comes and goes with c_tag_appeared and
// c_tag_disappeared, without a reader.
TEST_F(WatchTest, EmulatedTransponder) {
  c_emul_on();
  c_tag_appeared();
  const uint32_t watch = open_watch({sizeof(zem_watch_config), 1, {1356}, 100, 300});
  ASSERT_NE(watch, 0u);
  start_ = platform.now();
  EXPECT_EQ(events_until(watch, 500), (std::vector<std::string>{"at 0: arrived 1356 0001020304050607 type 1 n=1 first 0 last 0"}));
  c_tag_disappeared();  // after the round at 500, the sixth sighting
  EXPECT_EQ(events_until(watch, 1500),
            (std::vector<std::string>{"at 800: departed 1356 0001020304050607 type 1 n=6 first 0 last 500"}));
  zem_watch_close(watch);
  c_emul_off();
}

std::vector<std::string> kinds_and_ids(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    const std::string rest = l.substr(l.find(": ") + 2);
    out.push_back(rest.substr(0, rest.find(" type")));
  }
  return out;
}

TEST_F(WatchTest, DoorScenarioInProcess) {
  use(1356, 3);
  std::string error;
  auto s = sim::load_scenario(std::string(ZEM_SCENARIO_DIR) + "/door.json", &error);
  ASSERT_TRUE(s) << error;
  start_ = platform.now();
  player_ = std::make_unique<sim::ScenarioPlayer>(reader, s->reader(0), [this] { return platform.now() - start_; });
  const uint32_t watch = open_watch({sizeof(zem_watch_config), 1, {1356}, 100, 500});
  ASSERT_NE(watch, 0u);
  const std::vector<std::string> lines = events_until(watch, 6000);
  EXPECT_EQ(kinds_and_ids(lines), testing_watch::kDoorSequence);
  // The times and counts that the scenario implies (rounds every 100 ms, 15 ms each).
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "at 215: arrived 1356 4D3C2B1A100104E0 type 4 n=1 first 215 last 215",
                       "at 1615: departed 1356 4D3C2B1A100104E0 type 4 n=10 first 215 last 1115",
                       "at 1915: arrived 1356 046A2B11935C80 type 247 n=1 first 1915 last 1915",
                       "at 2915: departed 1356 046A2B11935C80 type 247 n=6 first 1915 last 2415",
                       // the round at 3400 waits 160 ms in vain for the inventory's answer,
                       // and so do the rounds that follow at once (3560, ..., 4360); the
                       // one at 4520 is answered, and rounds go on every 100 ms from there
                       "at 3560: reader_lost 1356  type 0 n=0 first 3560 last 3560 result 63",
                       "at 4535: reader_back 1356  type 0 n=0 first 3560 last 4535",
                       "at 4835: arrived 1356 4D3C2B1A100104E0 type 4 n=1 first 4835 last 4835",
                   }));
  zem_watch_close(watch);
}

}  // namespace
}  // namespace zem
