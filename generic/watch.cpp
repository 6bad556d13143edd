// SPDX-License-Identifier: Apache-2.0
#include "generic/watch.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/frames.hpp"
#include "core/link.hpp"
#include "core/results.hpp"
#include "core/settings.hpp"
#include "families/hf/iso15693.hpp"
#include "families/uhf/epc_custom.hpp"
#include "generic/hf_band.hpp"
#include "generic/lf_band.hpp"
#include "generic/uhf_band.hpp"

namespace zem::watch {
namespace {

constexpr int32_t kBands[] = {125, 1356, 868};

// A failure of the link or the reader, not an empty field: 63 and above, except an
// operation that the protocol type lacks (79), which no later round changes.
bool is_link_failure(uint32_t result) { return is_driver_failure(result) && result != kNotSupported; }

// The emulated transponder of emulation mode, seen on every band while present.
constexpr uint8_t kEmulatedId[8] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};

// The protocol type a band's rounds run under: the stored one, or the automatic one
// of the band.
int32_t protocol_for(const Driver& d, int32_t band) {
  // The automatic type is derived from the band passed in, not from the current interface type,
  // because open() asks before any round has switched to that band.
  if (d.settings.protocol_type != kProtocolAuto) return d.settings.protocol_type;
  return band == 868 ? kProtocolIntprotV4 : kProtocolClassic;
}

// Whether the band has an identification or inventory under that protocol type (one
// without would fail every round as if the reader were gone).
bool scannable(int32_t band, int32_t protocol) {
  // check() has already refused unknown band numbers, so the default case stands for 125 kHz,
  // which is accepted under any protocol type.
  switch (band) {
    case 1356:
      return protocol == kProtocolClassic || protocol == kProtocolLen || protocol == kProtocolTunnel;
    case 868:
      return protocol == kProtocolIntprotV4 || protocol == kProtocolCn;
    default:
      return true;
  }
}

}  // namespace

uint32_t check(const Config& config) {
  if (config.bands.empty() || config.bands.size() > kMaxBands) return kNotSupported;
  for (size_t i = 0; i < config.bands.size(); ++i) {
    const int32_t band = config.bands[i];
    if (std::find(std::begin(kBands), std::end(kBands), band) == std::end(kBands)) return kNotSupported;
    // Searches only the entries before i: with {125, 868, 125} the prefix at i = 2 already holds
    // 125, so the list is refused.
    if (std::find(config.bands.begin(), config.bands.begin() + long(i), band) != config.bands.begin() + long(i)) {
      return kNotSupported;
    }
  }
  // A period of 0 is valid and means back-to-back rounds, whereas a hold-off of 0 is refused here,
  // not replaced by the default.
  if (config.period_ms > kMaxPeriodMs || config.hold_off_ms == 0 || config.hold_off_ms > kMaxHoldOffMs) {
    return kNotSupported;
  }
  if (config.queue_size == 0 || config.queue_size > kMaxQueue) return kNotSupported;
  // Any bit outside the known ones refuses the config: flags 0x5 leave 0x4 after masking.
  if ((config.flags & ~kKnownFlags) != 0) return kNotSupported;
  return kOk;
}

// The interface type is captured here, before the first round can switch it, so that
// restore_band() has the value to go back to.
Watch::Watch(Driver& d, Config config)
    : d_(d), config_(std::move(config)), band_at_open_(d.settings.interface_type) {}

bool Watch::round_due(uint32_t now) const {
  if (!started_) return true;
  // Unsigned subtraction stays right when the tick count wraps: a start at 0xFFFFFFF0 and now at
  // 0x10 give 32 ms.
  const uint32_t since = now - last_round_start_;
  // With period 0 the comparison alone would be true on each call, and a full scan would precede
  // the delivery of every waiting event. Back-to-back rounds therefore run only once nothing
  // waits.
  if (!queue_.empty() || dropped_ > 0) return config_.period_ms > 0 && since >= config_.period_ms;
  return since >= config_.period_ms;
}

// Each pass runs a round if one is due, then tries the queue, then the ended state, then the
// time-out. A time-out of 0 thus still runs a due round and can hand out its event.
uint32_t Watch::next(uint32_t timeout_ms, Event* out) {
  std::unique_lock<std::mutex> hold(lock_);
  platform::Platform& p = d_.platform();
  const uint32_t start = p.ticks_ms();
  for (;;) {
    uint32_t now = p.ticks_ms();
    if (!ended_ && round_due(now)) {
      round();
      now = p.ticks_ms();
    }
    if (pop(out)) return kOk;
    // Tested after pop(), so the departures that end() queued are delivered before the watch
    // reports its end.
    if (ended_) return kWatchEnded;
    const uint32_t elapsed = now - start;
    if (elapsed >= timeout_ms) return kWatchTimeout;
    const uint32_t since = now - last_round_start_;
    uint32_t wait = since >= config_.period_ms ? 0 : config_.period_ms - since;
    // A round that took no time at all (no port) is not repeated within the same
    // millisecond.
    if (wait == 0 && since == 0) wait = 1;
    if (wait > 0) {
      // Not held while sleeping: end() and close() from another thread come in between
      // rounds.
      hold.unlock();
      // The sleep is cut to what is left of the call: a wait of 70 ms with 950 of 1000 ms elapsed
      // becomes 50. The subtraction cannot go below zero, since elapsed >= timeout_ms has already
      // returned.
      p.sleep_ms(std::min(wait, timeout_ms - elapsed));
      hold.lock();
    }
  }
}

void Watch::round() {
  platform::Platform& p = d_.platform();
  // Stamped before scanning, so periods run from start to start. The round number is also raised
  // first, because sighted() stores it and depart_stale() compares against it.
  last_round_start_ = p.ticks_ms();
  started_ = true;
  ++rounds_;
  // Held across all bands, so another thread's exchange cannot fall between a band switch and its
  // scan. The order is lock_ first, then the port lock, as in restore_band(); reversing it in one
  // place could deadlock.
  std::lock_guard<std::recursive_mutex> port(d_.port_lock);
  std::vector<Sighting> found;
  for (const int32_t band : config_.bands) {
    if (d_.settings.interface_type != band) set_interface_type(d_, band);
    found.clear();
    const uint32_t result = scan(band, found);
    const uint32_t ticks = p.ticks_ms();
    const uint64_t wall = p.wall_ms();
    // Sightings are recorded before the result is judged, so transponders listed before a scan
    // failed still count, as when only the signal strength request fails.
    for (const Sighting& s : found) sighted(band, s, ticks, wall);
    if (is_link_failure(result)) {
      if (!lost_) {
        lost_ = true;
        lost_event_ = Event{};
        lost_event_.kind = Kind::reader_lost;
        lost_event_.band = band;
        lost_event_.result = result;
        lost_event_.first_wall_ms = lost_event_.last_wall_ms = wall;
        lost_event_.first_ticks = lost_event_.last_ticks = ticks;
        push(lost_event_);
      }
      // Leaves out the remaining bands and depart_stale(): a transponder not seen in a failed
      // round has not been shown to be gone.
      return;
    }
  }
  const uint32_t now = p.ticks_ms();
  if (lost_) {
    lost_ = false;
    // Starts from the stored loss, so the event keeps the failed band and the time of the loss as
    // its first time.
    Event back = lost_event_;
    back.kind = Kind::reader_back;
    back.result = 0;
    back.last_wall_ms = p.wall_ms();
    back.last_ticks = now;
    push(back);
    // Without this, a 5 s outage would exceed a 1 s hold-off and transponders missed by the first
    // good round would depart at once.
    for (auto& [key, present] : present_) present.since_ticks = now;
  }
  depart_stale(now);
}

uint32_t Watch::scan(int32_t band, std::vector<Sighting>& found) {
  auto add = [&](uint32_t type, const uint8_t* id, size_t n) {
    Sighting s;
    s.type = type;
    // Longer identifiers are cut to kMaxId bytes, which keeps the copy inside the fixed array.
    s.id_length = static_cast<uint32_t>(std::min(n, kMaxId));
    std::memcpy(s.id.data(), id, s.id_length);
    found.push_back(s);
  };
  // Handled before the handle is looked up, so emulation needs no open port.
  if (drv_is_emulation(d_)) {
    if (drv_is_tag_present(d_)) add(drv_get_transponder_type(d_), kEmulatedId, sizeof kEmulatedId);
    return kOk;
  }
  const int32_t handle = get_handle(d_);
  // A missing port is returned as a failure, so round() reports the reader as lost and does not
  // treat the field as empty.
  if (handle == kNoHandle || handle == 0) return kFailure;
  if (band == 125) {
    uint8_t id[hf_band::kIdentifierSize] = {};
    const uint32_t result = lf_band::identify(d_, id);
    if (result == kOk) add(drv_get_transponder_type(d_), id + 1, id[0]);
    return result;
  }
  if (band == 1356) {
    uint8_t id[hf_band::kIdentifierSize] = {};
    if (effective_protocol_type(d_) != kProtocolClassic) {
      // A reader module searches through the identification alone.
      const uint32_t result = hf_band::identify(d_, id);
      if (result == kOk) add(drv_get_transponder_type(d_), id + 1, id[0]);
      return is_driver_failure(result) ? result : kOk;
    }
    const uint32_t mask = d_.settings.system_mask;
    if ((mask & hf_band::kMaskIso15693) != 0) {
      uint8_t list[hf::kUidListSize] = {};
      uint8_t n = 0;
      const uint32_t result = hf::read_uid_all(d_, handle, &n, list);
      // Only a driver failure stops here. An ordinary status, such as no ISO 15693 answer, still
      // lets the other families be probed.
      if (is_driver_failure(result)) return result;
      for (uint8_t i = 0; result == kOk && i < n; ++i) {
        // The UIDs follow one leading byte without separators: with 8-byte UIDs, the third (i = 2)
        // starts at offset 17.
        const uint8_t* uid = list + 1 + hf::kUidSize * i;
        add(hf_band::inventory_type(d_, uid), uid, hf::kUidSize);
      }
    }
    // The other families, by the probe chain: one transponder a round.
    const uint32_t others = mask & ~(hf_band::kMaskIso15693 | hf_band::kMaskLegicSegment);
    if (others == 0) return kOk;
    const uint32_t result = hf_band::probe_chain(d_, handle, id, others);
    if (result == kOk) add(drv_get_transponder_type(d_), id + 1, id[0]);
    return is_driver_failure(result) ? result : kOk;
  }
  uint8_t count = 0;
  uint8_t records[uhf_band::kIdentifiersOutSize] = {};
  uint8_t types[uhf_band::kMaxTransponders] = {};
  const uint32_t result = uhf_band::inventory_once(d_, handle, &count, records, types);
  if (result != kOk) return result;
  size_t pos = 0;
  for (uint8_t i = 0; i < count && i < uhf_band::kMaxTransponders && pos < sizeof records; ++i) {
    const uint8_t n = records[pos];
    // Each record is a length byte and its identifier: a length of 12 at position 0 puts the next
    // record at 13. A length that would run past the buffer ends the walk.
    if (pos + 1 + n > sizeof records) break;
    add(types[i], records + pos + 1, n);
    pos += 1u + n;
  }
  if ((config_.flags & kFlagNoRssi) == 0 && !found.empty() &&
      effective_protocol_type(d_) == kProtocolIntprotV4) {
    uint8_t rssi = 0;
    const uint32_t r = uhf::get_last_rssi(d_, handle, &rssi);
    if (r == kOk) found.back().rssi = rssi;
    if (is_link_failure(r)) return r;
  }
  return kOk;
}

void Watch::sighted(int32_t band, const Sighting& s, uint32_t ticks, uint64_t wall) {
  // Only the used identifier bytes enter the key, together with the band, so the same identifier
  // on two bands is tracked as two transponders.
  Key key{band, std::vector<uint8_t>(s.id.begin(), s.id.begin() + s.id_length)};
  auto it = present_.find(key);
  if (it == present_.end()) {
    Event e;
    e.kind = Kind::arrived;
    e.band = band;
    e.type = s.type;
    e.id_length = s.id_length;
    e.id = s.id;
    e.count = 1;
    e.rssi = s.rssi;
    e.first_wall_ms = e.last_wall_ms = wall;
    e.first_ticks = e.last_ticks = ticks;
    // Presence is stored independently of push(), so a full queue loses the event but not the
    // tracking.
    present_.emplace(std::move(key), Present{e, ticks, rounds_});
    push(e);
    return;
  }
  Event& e = it->second.event;
  ++e.count;
  e.last_wall_ms = wall;
  e.last_ticks = ticks;
  // An unknown type (0) or signal strength (-1) does not overwrite a value learned from an earlier
  // sighting.
  if (s.type != 0) e.type = s.type;
  if (s.rssi >= 0) e.rssi = s.rssi;
  it->second.since_ticks = ticks;
  it->second.seen_round = rounds_;
  if ((config_.flags & kFlagSeen) != 0) {
    Event seen = e;
    seen.kind = Kind::seen;
    seen.rssi = s.rssi;  // this sighting's, not an older one
    push(seen);
  }
}

void Watch::depart_stale(uint32_t now) {
  for (auto it = present_.begin(); it != present_.end();) {
    // Both conditions are needed: the round number protects a transponder seen early in a long
    // round, and the hold-off tolerates a few missed rounds.
    if (it->second.seen_round != rounds_ && now - it->second.since_ticks >= config_.hold_off_ms) {
      Event e = it->second.event;
      e.kind = Kind::departed;
      push(e);
      it = present_.erase(it);
    } else {
      ++it;
    }
  }
}

void Watch::push(const Event& e) {
  const size_t capacity = config_.queue_size;
  // The overflow event takes a slot itself. With capacity 2, three drops and one event taken, it
  // fills the free slot with count 3, and the new event is dropped and starts a fresh count of 1.
  if (dropped_ > 0 && queue_.size() < capacity) {
    Event overflow;
    overflow.kind = Kind::overflow;
    overflow.count = dropped_;
    overflow.first_wall_ms = dropped_first_wall_;
    overflow.first_ticks = dropped_first_ticks_;
    overflow.last_wall_ms = d_.platform().wall_ms();
    overflow.last_ticks = d_.platform().ticks_ms();
    queue_.push_back(overflow);
    dropped_ = 0;
  }
  if (queue_.size() < capacity) {
    queue_.push_back(e);
    return;
  }
  if (dropped_ == 0) {
    dropped_first_wall_ = d_.platform().wall_ms();
    dropped_first_ticks_ = d_.platform().ticks_ms();
  }
  ++dropped_;
}

bool Watch::pop(Event* out) {
  if (!queue_.empty()) {
    *out = queue_.front();
    queue_.pop_front();
    return true;
  }
  // The queue has run dry with drops still uncounted for, so the overflow event is built here
  // instead of waiting for the next push().
  if (dropped_ == 0) return false;
  *out = Event{};
  out->kind = Kind::overflow;
  out->count = dropped_;
  out->first_wall_ms = dropped_first_wall_;
  out->first_ticks = dropped_first_ticks_;
  out->last_wall_ms = d_.platform().wall_ms();
  out->last_ticks = d_.platform().ticks_ms();
  dropped_ = 0;
  return true;
}

void Watch::end(bool report_departures) {
  std::lock_guard<std::mutex> hold(lock_);
  // Taking lock_ makes this wait for a running round. Because present_ is cleared below, a second
  // call queues no further departures.
  ended_ = true;
  if (report_departures) {
    for (const auto& [key, present] : present_) {
      Event e = present.event;
      e.kind = Kind::departed;
      push(e);
    }
  }
  present_.clear();
}

void Watch::restore_band() {
  std::lock_guard<std::mutex> hold(lock_);
  std::lock_guard<std::recursive_mutex> port(d_.port_lock);
  if (d_.settings.interface_type != band_at_open_) set_interface_type(d_, band_at_open_);
}

namespace {

// Returns a shared pointer, so a watch closed by another thread stays alive while next() or end()
// uses it. The table lock is released on return and does not block other watches during a long
// next().
std::shared_ptr<Watch> find(Driver& d, uint32_t id) {
  WatchTable& table = d.state<WatchTable>();
  std::lock_guard<std::mutex> hold(table.lock);
  auto it = table.items.find(id);
  return it == table.items.end() ? nullptr : it->second;
}

}  // namespace

uint32_t open(Driver& d, const Config& config, uint32_t* id) {
  if (id == nullptr) return kNotSupported;
  *id = 0;
  if (const uint32_t checked = check(config); checked != kOk) return checked;
  // Emulated scans answer on any band regardless of protocol type, so the check is skipped.
  if (!drv_is_emulation(d)) {
    for (const int32_t band : config.bands) {
      if (!scannable(band, protocol_for(d, band))) return kNotSupported;
    }
  }
  auto watch = std::make_shared<Watch>(d, config);
  WatchTable& table = d.state<WatchTable>();
  std::lock_guard<std::mutex> hold(table.lock);
  // After 4294967295 the counter wraps to 0 and stays there, so opening fails instead of reusing a
  // number.
  if (table.next_id == 0) return kFailure;  // every number has been given out
  *id = table.next_id++;
  table.items.emplace(*id, std::move(watch));
  return kOk;
}

uint32_t next(Driver& d, uint32_t id, uint32_t timeout_ms, Event* out) {
  const std::shared_ptr<Watch> watch = find(d, id);
  if (watch == nullptr) return kNoWatch;
  if (out == nullptr) return kNotSupported;
  return watch->next(timeout_ms, out);
}

uint32_t end(Driver& d, uint32_t id, bool report_departures) {
  const std::shared_ptr<Watch> watch = find(d, id);
  if (watch == nullptr) return kNoWatch;
  watch->end(report_departures);
  return kOk;
}

uint32_t close(Driver& d, uint32_t id) {
  std::shared_ptr<Watch> watch;
  {
    WatchTable& table = d.state<WatchTable>();
    std::lock_guard<std::mutex> hold(table.lock);
    auto it = table.items.find(id);
    if (it == table.items.end()) return kNoWatch;
    watch = std::move(it->second);
    table.items.erase(it);
  }
  // Called after the table lock is released, since it may wait for a round in progress, and other
  // watches must stay reachable meanwhile.
  watch->restore_band();
  return kOk;
}

const char* kind_name(uint32_t kind) {
  // The cast accepts any number because the enum has a fixed underlying type; values without a
  // case reach the final return.
  switch (static_cast<Kind>(kind)) {
    case Kind::arrived:
      return "arrived";
    case Kind::departed:
      return "departed";
    case Kind::seen:
      return "seen";
    case Kind::reader_lost:
      return "reader_lost";
    case Kind::reader_back:
      return "reader_back";
    case Kind::overflow:
      return "overflow";
  }
  return "unknown";
}

}  // namespace zem::watch
