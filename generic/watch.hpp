// SPDX-License-Identifier: Apache-2.0
// Tag events: a watch scans the field in rounds and reports transponders that arrive
// and depart, every sighting when asked, and the reader being lost and back.
//
// A round asks each configured band in turn (switching the interface type before
// it): 125 kHz the identification (one transponder), 13.56 MHz the ISO 15693 inventory
// (several; under protocol type 3, a reader module has none) and then the
// identification of the other families that the system mask enables (one), 868 MHz
// the EPC inventory (several) and, under protocol type 4, the signal strength of the
// last reply, which belongs to the last transponder the inventory lists. A transponder is one key per band and identifier.
//
// The watch runs only inside next(): the library starts no thread. next() returns a
// waiting event at once, else runs rounds, one every period (start to start; a round
// that takes longer is followed at once), sleeping through the platform between them,
// until a round produces an event or the call's time-out has passed. While events
// wait, a round still runs when one is due, so that sightings keep their times.
//
// Departure: a transponder that no round has seen for the hold-off has departed; the
// check runs after every round that reached the reader on each band, and a transponder
// seen in that round stays (a round of several bands may last longer than the hold-off). A round that
// fails with a driver or link failure (63 and above, except 79) reports reader_lost
// once, with the failing result; no departures are decided while the reader is lost,
// and the first round that succeeds again reports reader_back. The hold-off then
// counts from the time the reader came back. A link failure is never an empty field.
//
// Events wait in a bounded queue. When it is full, further events are dropped and
// counted, and an overflow event with that count takes their place in the order as
// soon as there is room (or when the queue has run dry). The presence of transponders
// is still tracked while their events are dropped.
//
// Between calls the interface type is the band of the last round; close restores the
// one in force at open. Ending a watch (end()) queues a departed event for each
// transponder still present; next() then hands out what waits, then kWatchEnded.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/driver.hpp"

namespace zem::watch {

enum class Kind : uint32_t { arrived = 1, departed = 2, seen = 3, reader_lost = 4, reader_back = 5, overflow = 6 };

inline constexpr uint32_t kFlagSeen = 0x1;    // report every sighting after the arrival
inline constexpr uint32_t kFlagNoRssi = 0x2;  // do not ask the signal strength at 868 MHz
inline constexpr uint32_t kKnownFlags = kFlagSeen | kFlagNoRssi;

inline constexpr size_t kMaxBands = 3;
inline constexpr size_t kMaxId = 64;
inline constexpr uint32_t kDefaultHoldOffMs = 1000;
inline constexpr uint32_t kDefaultQueue = 256;
inline constexpr uint32_t kMaxQueue = 65536;
inline constexpr uint32_t kMaxPeriodMs = 3600000;
inline constexpr uint32_t kMaxHoldOffMs = 3600000;

struct Config {
  std::vector<int32_t> bands;  // 125, 1356, 868, each at most once, 1..3 of them
  uint32_t period_ms = 0;      // 0: rounds back to back
  uint32_t hold_off_ms = kDefaultHoldOffMs;
  uint32_t queue_size = kDefaultQueue;
  uint32_t flags = 0;
};

// kOk, or kNotSupported for a band list, hold-off, queue size or flag out of range.
uint32_t check(const Config& config);

struct Event {
  Kind kind = Kind::arrived;
  int32_t band = 0;
  uint32_t type = 0;  // transponder type code, 0 when unknown
  uint32_t id_length = 0;
  std::array<uint8_t, kMaxId> id{};
  uint32_t count = 0;    // sightings; overflow: events dropped
  int32_t rssi = -1;     // 0..255, -1 unknown
  uint32_t result = 0;   // reader_lost: the result that showed the loss
  uint64_t first_wall_ms = 0;
  uint64_t last_wall_ms = 0;
  uint32_t first_ticks = 0;
  uint32_t last_ticks = 0;
};

class Watch {
 public:
  Watch(Driver& d, Config config);
  // Hands out one event: kOk, kWatchTimeout when none came within timeout_ms,
  // kWatchEnded after end() when the queue is empty.
  uint32_t next(uint32_t timeout_ms, Event* out);
  // No more rounds; the transponders present are queued as departed when asked.
  void end(bool report_departures);
  // Restores the interface type of the time of opening.
  void restore_band();

 private:
  struct Sighting {
    uint32_t type = 0;
    uint32_t id_length = 0;
    std::array<uint8_t, kMaxId> id{};
    int32_t rssi = -1;
  };
  struct Present {
    Event event;            // the arrival's fields, kept up to date
    uint32_t since_ticks;   // the hold-off counts from here (last sighting, or the reader's return)
    uint64_t seen_round;    // the round of the last sighting
  };
  using Key = std::pair<int32_t, std::vector<uint8_t>>;

  bool round_due(uint32_t now) const;
  void round();
  uint32_t scan(int32_t band, std::vector<Sighting>& found);
  void sighted(int32_t band, const Sighting& s, uint32_t ticks, uint64_t wall);
  void depart_stale(uint32_t now);
  void push(const Event& e);
  bool pop(Event* out);

  Driver& d_;
  Config config_;
  int32_t band_at_open_;
  std::mutex lock_;  // the state; next() lets go of it while it sleeps between rounds
  std::map<Key, Present> present_;
  std::deque<Event> queue_;
  uint32_t dropped_ = 0;
  uint64_t dropped_first_wall_ = 0;
  uint32_t dropped_first_ticks_ = 0;
  bool started_ = false;
  uint64_t rounds_ = 0;
  uint32_t last_round_start_ = 0;
  bool lost_ = false;
  Event lost_event_;
  bool ended_ = false;
};

// The watches of a driver state (driver.state<WatchTable>()), by a number that is
// never given out twice in it (0 names none); they go with the state.
struct WatchTable {
  std::mutex lock;  // guards items and next_id, not the watches
  std::map<uint32_t, std::shared_ptr<Watch>> items;
  uint32_t next_id = 1;
};

// ids from 1, never given out twice.
// open refuses (kNotSupported) a band that has no identification under the protocol
// type its rounds would run with (13.56 MHz: 3, 4098, 4100; 868 MHz: 4, 4097; the
// automatic protocol type gives each band its own).
uint32_t open(Driver& d, const Config& config, uint32_t* id);
uint32_t next(Driver& d, uint32_t id, uint32_t timeout_ms, Event* out);
uint32_t end(Driver& d, uint32_t id, bool report_departures);
uint32_t close(Driver& d, uint32_t id);

const char* kind_name(uint32_t kind);

}  // namespace zem::watch
