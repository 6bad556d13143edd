// SPDX-License-Identifier: Apache-2.0
// Tag events (generic/watch.hpp): the C structs of the header and the watch engine's
// own types, converted field by field, so that the structs can grow by their size.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/driver.hpp"
#include "core/results.hpp"
#include "reader/transponder_types.hpp"
#include "generic/watch.hpp"
#include "zemdrv.h"

namespace zem::exports {
namespace {

// The fields of the first version of each struct.
constexpr uint32_t kConfigMinSize = offsetof(zem_watch_config, period_ms);
constexpr uint32_t kEventMinSize = sizeof(zem_watch_event);
static_assert(kEventMinSize == 120, "the event struct's first version is 120 bytes");

// A field of the caller's config when its stated size covers it, else fallback; 0 is
// the default too where the header says so.
template <class T>
T field_or(const zem_watch_config& c, T zem_watch_config::*field, size_t offset, T fallback) {
  if (c.size < offset + sizeof(T)) return fallback;
  const T v = c.*field;
  return v == 0 ? fallback : v;
}

uint32_t to_config(const zem_watch_config* c, zem::watch::Config* out) {
  if (c == nullptr || c->size < kConfigMinSize) return zem::kNotSupported;
  if (c->band_count == 0 || c->band_count > zem::watch::kMaxBands) return zem::kNotSupported;
  out->bands.assign(c->bands, c->bands + c->band_count);
  out->period_ms = c->size >= offsetof(zem_watch_config, period_ms) + sizeof(uint32_t) ? c->period_ms : 0;
  out->hold_off_ms = field_or(*c, &zem_watch_config::hold_off_ms, offsetof(zem_watch_config, hold_off_ms),
                              zem::watch::kDefaultHoldOffMs);
  out->queue_size = field_or(*c, &zem_watch_config::queue_size, offsetof(zem_watch_config, queue_size),
                             zem::watch::kDefaultQueue);
  out->flags = field_or(*c, &zem_watch_config::flags, offsetof(zem_watch_config, flags), 0u);
  return zem::kOk;
}

void to_c(const zem::watch::Event& e, zem_watch_event* out) {
  zem_watch_event c{};
  c.size = kEventMinSize;
  c.kind = static_cast<uint32_t>(e.kind);
  c.band = e.band;
  c.type = e.type;
  c.id_length = e.id_length;
  std::memcpy(c.id, e.id.data(), sizeof c.id);
  c.count = e.count;
  c.rssi = e.rssi;
  c.result = e.result;
  c.first_seen_ms = e.first_wall_ms;
  c.last_seen_ms = e.last_wall_ms;
  c.first_seen_ticks = e.first_ticks;
  c.last_seen_ticks = e.last_ticks;
  std::memcpy(out, &c, sizeof c);  // the caller's struct holds at least these bytes
}

}  // namespace

uint32_t watch_open(const zem_watch_config* config, uint32_t* watch) {
  if (watch != nullptr) *watch = 0;
  zem::watch::Config c;
  if (const uint32_t r = to_config(config, &c); r != zem::kOk) return r;
  return zem::watch::open(default_driver(), c, watch);
}

// The port lock is taken per round inside, not for the whole call (the description's
// "lock none"), so that the other threads of the context are not kept out while the
// watch sleeps between rounds.
uint32_t watch_next(uint32_t watch, uint32_t timeout_ms, zem_watch_event* event) {
  if (event == nullptr || event->size < kEventMinSize) return zem::kNotSupported;
  zem::watch::Event e;
  const uint32_t r = zem::watch::next(default_driver(), watch, timeout_ms, &e);
  if (r == zem::kOk) to_c(e, event);
  return r;
}

}  // namespace zem::exports
