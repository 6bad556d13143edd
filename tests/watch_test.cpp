// Tag events on the virtual clock: scenarios played by the virtual reader in-process,
// watched through the exports as a C host does, with the exact event sequence that
// each scenario implies.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/scripted.hpp"
#include "sim/scenario.hpp"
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

  uint32_t start_ = 0;
  std::unique_ptr<sim::ScenarioPlayer> player_;
};

// A round at 13.56 MHz (the ISO 15693 inventory, then the other families' probes) takes
// 15 ms here (types: 4 the ISO 15693 maker's code, 247 an NTAG); rounds start every 100 ms, so a transponder is seen at 15, 115, ... A
// departure is decided at the end of the first round 1000 ms or more after the last
// sighting.
TEST_F(WatchTest, ArrivalsAndDeparturesFollowTheScenario) {
  use(1356, 3);
  play(R"({"transponders": [
      {"family": "iso15693", "id": "4D3C2B1A100104E0", "present": [[0, 3000]]},
      {"family": "ntag213", "id": "046A2B11935C80", "present": [[1000, 2000], [4050, null]]}]})");
  zem_watch_config config = {sizeof config, 1, {1356}, 100};
  uint32_t watch = 0;
  ASSERT_EQ(zem_watch_open(&config, &watch), ZEM_OK);
  EXPECT_EQ(events_until(watch, 6000), (std::vector<std::string>{
                                           "at 15: arrived 1356 4D3C2B1A100104E0 type 4 n=1 first 15 last 15",
                                           "at 1015: arrived 1356 046A2B11935C80 type 247 n=1 first 1015 last 1015",
                                           // last seen in the round of 1900
                                           "at 2915: departed 1356 046A2B11935C80 type 247 n=10 first 1015 last 1915",
                                           "at 3915: departed 1356 4D3C2B1A100104E0 type 4 n=30 first 15 last 2915",
                                           // back in the round of 4100 (4050 is between rounds)
                                           "at 4115: arrived 1356 046A2B11935C80 type 247 n=1 first 4115 last 4115",
                                       }));
  EXPECT_EQ(zem_watch_close(watch), ZEM_OK);
}

// The wall clock of an event is the platform's, at the same moment as its ticks.
TEST_F(WatchTest, EventsCarryWallClockAndTicks) {
  use(1356, 3);
  play(R"({"transponders": [{"family": "iso15693", "id": "4D3C2B1A100104E0", "present": [[0, null]]}]})");
  zem_watch_config config = {sizeof config, 1, {1356}, 100};
  uint32_t watch = 0;
  ASSERT_EQ(zem_watch_open(&config, &watch), ZEM_OK);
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

// At 868 MHz the signal strength of the inventory's last reply belongs to the last
// transponder it lists (type 131: EPC class 3); every sighting is reported with ZEM_WATCH_REPORT_SEEN. An EPC
// round (inventory and signal strength) takes 0 ms here.
TEST_F(WatchTest, SignalStrengthAndSightingsAt868) {
  use(868, 4);
  play(R"({"transponders": [
      {"family": "epc", "id": "E28011606000020400000001", "present": [[0, 650]], "rssi": [[0, 80], [250, 141]]}]})");
  zem_watch_config config = {sizeof config, 1, {868}, 200, 500, 0, ZEM_WATCH_REPORT_SEEN};
  uint32_t watch = 0;
  ASSERT_EQ(zem_watch_open(&config, &watch), ZEM_OK);
  EXPECT_EQ(events_until(watch, 2000), (std::vector<std::string>{
                                           "at 0: arrived 868 E28011606000020400000001 type 131 n=1 first 0 last 0 rssi 80",
                                           "at 200: seen 868 E28011606000020400000001 type 131 n=2 first 0 last 200 rssi 80",
                                           "at 400: seen 868 E28011606000020400000001 type 131 n=3 first 0 last 400 rssi 141",
                                           "at 600: seen 868 E28011606000020400000001 type 131 n=4 first 0 last 600 rssi 141",
                                           "at 1200: departed 868 E28011606000020400000001 type 131 n=4 first 0 last 600 rssi 141",
                                       }));
  zem_watch_close(watch);
}

// Several transponders in one inventory: only the last listed has a signal strength.
// The same identifier on two bands is two transponders.
TEST_F(WatchTest, OneKeyPerBandAndIdentifier) {
  use(125, 3);
  c_set_protocol_type(-1);
  play(R"({"transponders": [
      {"family": "unique", "id": "0000001F2E3D4C5B", "present": [[0, null]]},
      {"family": "epc", "id": "0000001F2E3D4C5B", "present": [[0, null]], "rssi": [[0, 90]]},
      {"family": "epc", "id": "E28011606000020400000002", "present": [[0, null]], "rssi": [[0, 77]]}]})");
  zem_watch_config config = {sizeof config, 2, {125, 868}, 1000};
  uint32_t watch = 0;
  ASSERT_EQ(zem_watch_open(&config, &watch), ZEM_OK);
  // The round at 0 reads 125 kHz at once, then switches to 868 MHz (the reader's 200 ms
  // wake-up) and inventories there.
  EXPECT_EQ(events_until(watch, 2500), (std::vector<std::string>{
                                           "at 200: arrived 125 0000001F2E3D4C5B type 224 n=1 first 0 last 0",
                                           "at 200: arrived 868 0000001F2E3D4C5B type 131 n=1 first 200 last 200",
                                           "at 200: arrived 868 E28011606000020400000002 type 131 n=1 first 200 last 200 rssi 77",
                                       }));
  zem_watch_close(watch);
}

}  // namespace
}  // namespace zem
