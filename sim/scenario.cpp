// SPDX-License-Identifier: Apache-2.0
#include "sim/scenario.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "sim/epc.hpp"
#include "sim/iso14443a.hpp"
#include "sim/iso15693.hpp"
#include "sim/lf.hpp"

namespace zem::sim {
namespace {

using nlohmann::json;

// Parses scenario JSON into per-reader timelines and plays one of them against a virtual reader.
// Parsing checks each transponder against the family table and reports failures as exceptions,
// which parse_scenario turns into an error text. The player then flattens presence, rssi and
// offline entries into one sorted list of steps and applies those that are due before each
// request. An index ties together a timeline transponder, its model and its placed flag, so these
// lists must keep the same order.
struct Family {
  const char* name;
  int32_t band;
  std::shared_ptr<Transponder> (*make)(const Bytes& id);
};

// The serial is the first four UID bytes, low byte first: 4D 3C 2B 1A gives 0x1A2B3C4D. set_id
// then puts the complete scenario UID in place, so the other four bytes count as well.
std::shared_ptr<Transponder> make_iso15693(const Bytes& id) {
  if (id.size() != 8) throw std::invalid_argument("an iso15693 UID has 8 bytes");
  const uint32_t serial = id[0] | id[1] << 8 | id[2] << 16 | uint32_t(id[3]) << 24;
  auto tag = std::make_shared<Iso15693Tag>(Iso15693Chip::icode_slix, serial);
  tag->set_id(id);
  return tag;
}

// The chip kind is a template argument so that each instantiation is a plain function taking only
// the id, which is what the table's make pointer needs.
template <Iso14443aKind K>
std::shared_ptr<Transponder> make_iso14443a(const Bytes& id) {
  if (id.size() != 4 && id.size() != 7 && id.size() != 10)
    throw std::invalid_argument("an ISO 14443A UID has 4, 7 or 10 bytes");
  return std::make_shared<Iso14443aTag>(K, id);
}

// An EPC is made of 16-bit words, hence the even length; 62 bytes are 31 words.
std::shared_ptr<Transponder> make_epc(const Bytes& id) {
  if (id.empty() || id.size() % 2 != 0 || id.size() > 62)
    throw std::invalid_argument("an EPC has an even number of bytes, 2 to 62");
  return std::make_shared<EpcTag>(id);
}

template <class T>
std::shared_ptr<Transponder> make_lf(const Bytes& id) {
  if (id.size() != 8) throw std::invalid_argument("a 125 kHz identifier has 8 bytes");
  return std::make_shared<T>(id);
}

template <int Variant>
std::shared_ptr<Transponder> make_psk(const Bytes& id) {
  if (id.size() != 8) throw std::invalid_argument("a 125 kHz identifier has 8 bytes");
  return std::make_shared<PskTag>(Variant, id);
}

constexpr Family kFamilies[] = {
    {"iso15693", 1356, make_iso15693},
    {"iso14443a", 1356, make_iso14443a<Iso14443aKind::ntag213>},
    {"ntag213", 1356, make_iso14443a<Iso14443aKind::ntag213>},
    {"ntag215", 1356, make_iso14443a<Iso14443aKind::ntag215>},
    {"ntag216", 1356, make_iso14443a<Iso14443aKind::ntag216>},
    {"ultralight", 1356, make_iso14443a<Iso14443aKind::ultralight>},
    {"epc", 868, make_epc},
    {"unique", 125, make_lf<UniqueTag>},
    {"fdxb", 125, make_lf<FdxbTag>},
    {"psk-1", 125, make_psk<1>},
    {"psk-2", 125, make_psk<2>},
};

// The reference points into the static table and stays valid. An unknown name throws:
// parse_scenario catches that, but the ScenarioPlayer constructor does not, so a timeline built by
// hand needs valid family names too.
const Family& family_of(const std::string& name) {
  for (const Family& f : kFamilies)
    if (name == f.name) return f;
  throw std::invalid_argument("unknown family \"" + name + "\"");
}

uint32_t time_of(const json& v, const std::string& what) {
  // Negative numbers, fractions and strings are refused; 2.0 is refused too, because JSON parsing
  // makes it a floating-point value.
  if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<long long>() >= 0))
    throw std::invalid_argument(what + ": a time is a number of milliseconds from 0");
  return v.get<uint32_t>();
}

// [[from, to|null], ...]
std::vector<std::pair<uint32_t, std::optional<uint32_t>>> intervals(const json& v, const std::string& what) {
  std::vector<std::pair<uint32_t, std::optional<uint32_t>>> out;
  if (!v.is_array()) throw std::invalid_argument(what + " is a list of [from, to] pairs");
  for (const json& pair : v) {
    if (!pair.is_array() || pair.size() != 2) throw std::invalid_argument(what + " is a list of [from, to] pairs");
    const uint32_t from = time_of(pair[0], what);
    std::optional<uint32_t> to;
    if (!pair[1].is_null()) {
      to = time_of(pair[1], what);
      // Equal bounds are refused as well: the interval excludes its end, so [3000, 3000] would be
      // empty.
      if (*to <= from) throw std::invalid_argument(what + ": an interval ends after it begins");
    }
    out.emplace_back(from, to);
  }
  return out;
}

ReaderTimeline parse_reader(const json& r) {
  if (!r.is_object()) throw std::invalid_argument("a reader is an object");
  ReaderTimeline t;
  // A missing list counts as an empty one, so a reader with no transponders is valid; a missing
  // "family" or "id" makes at() throw.
  for (const json& j : r.value("transponders", json::array())) {
    ScenarioTransponder s;
    s.name = j.value("name", "");
    s.family = j.at("family").get<std::string>();
    const Family& f = family_of(s.family);
    s.band = j.value("band", f.band);
    if (s.band != f.band) {
      throw std::invalid_argument(s.family + " transponders are on band " + std::to_string(f.band));
    }
    s.id = from_hex(j.at("id").get<std::string>());
    f.make(s.id);  // refuses a bad identifier here, not while playing
    if (j.contains("memory")) s.memory = from_hex(j.at("memory").get<std::string>());
    if (j.contains("present")) s.present = intervals(j.at("present"), "present");
    for (const json& pair : j.value("rssi", json::array())) {
      // The shape is tested first, because the later conditions index into the pair. The value is
      // checked as an int before it is narrowed to a byte, so 256 is refused rather than becoming
      // 0.
      if (!pair.is_array() || pair.size() != 2 || !pair[1].is_number_integer() || pair[1].get<int>() < 0 ||
          pair[1].get<int>() > 255)
        throw std::invalid_argument("rssi is a list of [time, 0..255] pairs");
      s.rssi.emplace_back(time_of(pair[0], "rssi"), pair[1].get<uint8_t>());
    }
    t.transponders.push_back(std::move(s));
  }
  if (r.contains("offline")) t.offline = intervals(r.at("offline"), "offline");
  return t;
}

}  // namespace

// All exceptions from the JSON library and the checks above end here, so callers only see nullopt
// and the message. error may be null.
std::optional<Scenario> parse_scenario(const std::string& json_text, std::string* error) {
  try {
    const json doc = json::parse(json_text);
    Scenario s;
    if (doc.contains("readers")) {
      for (const json& r : doc.at("readers")) s.readers.push_back(parse_reader(r));
    } else {
      s.readers.push_back(parse_reader(doc));
    }
    // Scenario::reader() falls back to the index size() - 1, which needs at least one timeline.
    if (s.readers.empty()) throw std::invalid_argument("a scenario has at least one reader");
    return s;
  } catch (const std::exception& e) {
    if (error != nullptr) *error = e.what();
    return std::nullopt;
  }
}

std::optional<Scenario> load_scenario(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error != nullptr) *error = "cannot read " + path;
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  auto s = parse_scenario(text.str(), error);
  // parse_scenario has already filled *error at this point, so the path can be put in front of it.
  if (!s && error != nullptr) *error = path + ": " + *error;
  return s;
}

// Builds each model once and reuses it for all its intervals, so its contents survive leaving and
// coming back. The timeline must name valid families and identifiers, as parse_reader ensures.
ScenarioPlayer::ScenarioPlayer(Reader& reader, ReaderTimeline timeline, Clock clock)
    : reader_(reader), timeline_(std::move(timeline)), clock_(std::move(clock)) {
  for (size_t i = 0; i < timeline_.transponders.size(); ++i) {
    const ScenarioTransponder& s = timeline_.transponders[i];
    models_.push_back(family_of(s.family).make(s.id));
    Transponder& model = *models_.back();
    // An EPC transponder takes the bytes in bank 3, the user bank. Other models get at most as
    // many bytes as their memory holds: of 200 bytes for a memory of 180, the first 180 are
    // written.
    if (auto* epc = dynamic_cast<EpcTag*>(&model)) {
      if (!s.memory.empty()) epc->write_bytes(3, 0, s.memory);
    } else if (!s.memory.empty()) {
      model.write(0, Bytes(s.memory.begin(), s.memory.begin() + long(std::min(s.memory.size(), model.memory().size()))));
    }
    for (const auto& [from, to] : s.present) {
      steps_.push_back({from, 0, i, 0});
      // An interval without an end gets no removal step, so the transponder stays.
      if (to) steps_.push_back({*to, 1, i, 0});
    }
    for (const auto& [at, value] : s.rssi) steps_.push_back({at, 2, i, value});
  }
  for (const auto& [from, to] : timeline_.offline) {
    steps_.push_back({from, 3, 0, 0});
    if (to) steps_.push_back({*to, 4, 0, 0});
  }
  // In time order; at the same time a departure before an arrival, and the rest in
  // the order written.
  std::stable_sort(steps_.begin(), steps_.end(), [](const Step& a, const Step& b) {
    if (a.at != b.at) return a.at < b.at;
    // Departures go first so that touching intervals join: with [0, 3000] and [3000, 5000] the
    // transponder is removed and placed again at 3000. The other way round, the placing would be
    // skipped as already done and the removal would leave the field empty until the end.
    return (a.what == 1) > (b.what == 1);
  });
  placed_.assign(models_.size(), false);
  {
    auto guard = reader_.lock();
    reader_.field().clear();  // the scenario's transponders, and no others
  }
  // The hook captures this, so the player must stay at its address while installed; copying is
  // deleted and the destructor clears the hook. Returning false leaves the request unanswered.
  reader_.set_request_hook([this](Reader&) {
    advance_to(clock_());
    return !offline_;
  });
  // advance_to takes the lock again while this guard holds it, so the reader's lock has to allow
  // nesting. Steps at time 0 are applied here, before the first request.
  auto guard = reader_.lock();
  advance_to(0);
}

ScenarioPlayer::~ScenarioPlayer() { reader_.set_request_hook(nullptr); }

// done_ only moves forward, so each step is applied once and an earlier t changes nothing. A late
// call catches up in order: going from 0 to 6000 with [0, 3000] and [5000, null] removes the
// transponder, then places it again.
void ScenarioPlayer::advance_to(uint32_t t) {
  auto guard = reader_.lock();
  for (; done_ < steps_.size() && steps_[done_].at <= t; ++done_) {
    const Step& s = steps_[done_];
    switch (s.what) {
      case 0:
        if (!placed_[s.index]) reader_.field().place(models_[s.index]);
        placed_[s.index] = true;
        break;
      case 1:
        if (placed_[s.index]) reader_.field().remove(*models_[s.index]);
        placed_[s.index] = false;
        break;
      case 2:
        // The value is set on the model whether or not it is in the field, so it already applies
        // when the transponder arrives. Models other than EpcTag ignore rssi steps.
        if (auto* epc = dynamic_cast<EpcTag*>(models_[s.index].get())) epc->rssi = s.value;
        break;
      case 3:
        offline_ = true;
        break;
      case 4:
        offline_ = false;
        break;
    }
  }
}

ScenarioPlayer::Clock steady_clock_from_now() {
  // The start is captured by value, so each returned clock counts from its own creation; a steady
  // clock is not moved by changes to the system time.
  const auto start = std::chrono::steady_clock::now();
  return [start] {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
}

}  // namespace zem::sim
