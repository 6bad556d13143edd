// SPDX-License-Identifier: Apache-2.0
// Scenarios: timelines that say, per reader, when which transponders arrive and leave,
// how the signal strength of each 868 MHz transponder varies, and when the reader is
// switched off (it answers nothing) and back on. zemsim --scenario FILE plays one on
// the pseudo-terminal (reader i of --readers N plays timeline i, the last one when
// there are fewer); tests play the same files in-process on the virtual clock.
//
// The file (JSON); times are milliseconds from the start of playing, and a scenario of
// one reader may be that reader's object alone, without "readers":
//
//   {"readers": [{
//     "transponders": [
//       {"name": "badge", "band": 1356, "family": "iso15693", "id": "4D3C2B1A100104E0",
//        "present": [[0, 3000], [5000, null]]},           // arrives at 0, leaves at 3000, ...
//       {"name": "pallet", "band": 868, "family": "epc", "id": "E28011606000020400000001",
//        "memory": "00112233", "present": [[500, null]],  // null: stays
//        "rssi": [[500, 80], [2000, 140]]}                // from 500 ms on 80, from 2000 on 140
//     ],
//     "offline": [[4000, 6000]]                           // switched off from 4000 to 6000
//   }]}
//
// Families: iso15693 (8-byte UID as the inventory reports it, manufacturer byte last
// but one), iso14443a or ntag213/ntag215/ntag216/ultralight (4, 7 or 10-byte UID),
// epc (the EPC; "memory" is the user bank), unique, fdxb, psk-1, psk-2 (125 kHz, 8
// bytes). "band" may be left out; when given it must be the family's. "memory" bytes
// are written from the start of the model's memory (the EPC user bank).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/reader.hpp"

namespace zem::sim {

struct ScenarioTransponder {
  std::string name;
  int32_t band = 0;
  std::string family;
  Bytes id;
  Bytes memory;
  // [from, to) intervals of presence; to = nullopt: until the end.
  std::vector<std::pair<uint32_t, std::optional<uint32_t>>> present;
  // From each time on, this signal strength.
  std::vector<std::pair<uint32_t, uint8_t>> rssi;
};

struct ReaderTimeline {
  std::vector<ScenarioTransponder> transponders;
  std::vector<std::pair<uint32_t, std::optional<uint32_t>>> offline;
};

struct Scenario {
  std::vector<ReaderTimeline> readers;
  // The timeline of reader i (the last one for i beyond them).
  const ReaderTimeline& reader(size_t i) const { return readers[i < readers.size() ? i : readers.size() - 1]; }
};

// Parses a scenario; nullopt with *error set when the text is not a valid one.
std::optional<Scenario> parse_scenario(const std::string& json_text, std::string* error);
std::optional<Scenario> load_scenario(const std::string& path, std::string* error);

// Plays a timeline on a reader: before each request the reader handles, the field is
// brought to the timeline's state at clock() (ms since the player began); while the
// reader is off, requests go unanswered. The field is emptied first: it holds the
// scenario's transponders and no others. The player installs the reader's request
// hook and removes it when destroyed; it must outlive the reader's use.
class ScenarioPlayer {
 public:
  using Clock = std::function<uint32_t()>;
  ScenarioPlayer(Reader& reader, ReaderTimeline timeline, Clock clock);
  ~ScenarioPlayer();
  ScenarioPlayer(const ScenarioPlayer&) = delete;
  ScenarioPlayer& operator=(const ScenarioPlayer&) = delete;

  // Applies the timeline up to t (the request hook calls it with clock()).
  void advance_to(uint32_t t);
  bool offline() const { return offline_; }

 private:
  struct Step {
    uint32_t at;
    int what;  // 0 place, 1 remove, 2 rssi, 3 off, 4 on
    size_t index;
    uint8_t value;
  };
  Reader& reader_;
  ReaderTimeline timeline_;
  Clock clock_;
  std::vector<Step> steps_;
  size_t done_ = 0;
  std::vector<std::shared_ptr<Transponder>> models_;
  std::vector<bool> placed_;
  bool offline_ = false;
};

// A clock for a pseudo-terminal: real milliseconds since the call.
ScenarioPlayer::Clock steady_clock_from_now();

}  // namespace zem::sim
