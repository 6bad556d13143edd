// SPDX-License-Identifier: Apache-2.0
// One reader's thread: its watch, its requests, its reopening.
#include "tools/zemgate/reader_worker.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "tools/watch_json.hpp"
#include "tools/zemgate/requests.hpp"
#include "zemdrv.hpp"

namespace zemgate {

namespace {

// How long one zem_watch_next may run: requests and a stop wait at most this long
// (plus the round under way).
constexpr uint32_t kSliceMs = 100;
constexpr uint32_t kFirstBackoffMs = 500;
constexpr uint32_t kLastBackoffMs = 10000;
// A reader lost this long without coming back is closed and opened again; at once when
// the operating system reported the port failing (a device that hung up or vanished).
constexpr uint64_t kReopenAfterMs = 5000;

// Sleeps up to ms, less when the gateway stops.
void pause(Gateway& g, uint32_t ms) {
  std::unique_lock<std::mutex> hold(g.mutex);
  g.changed.wait_for(hold, std::chrono::milliseconds(ms), [&] { return g.stopping.load(); });
}

struct OsReason {
  int number = 0;
  std::string text;
};

OsReason os_reason(zem::Reader& reader) {
  OsReason r;
  char text[256] = {};
  int32_t number = 0;
  reader.call([&] { return zem_last_os_error(&number, text, sizeof text); });
  r.number = number;
  r.text = text;
  return r;
}

// An event of the gateway's own about the reader: reader_lost when it cannot even be
// opened, reader_back when it came back through a reopening (a new watch, which knows
// nothing of the loss).
zem_watch_event reader_event(uint32_t kind, int32_t band, uint32_t result, uint64_t since_ms) {
  zem_watch_event e = {sizeof e};
  e.kind = kind;
  e.band = band;
  e.rssi = -1;
  e.result = result;
  e.first_seen_ms = since_ms;
  e.last_seen_ms = wall_ms();
  return e;
}

}  // namespace

void run_reader(Gateway& g, size_t index, const ReplySender& reply) {
  const ReaderConfig& rc = g.config().readers[index];
  zem_watch_config wc = {sizeof wc, static_cast<uint32_t>(rc.bands.size()), {0, 0, 0}};
  for (size_t i = 0; i < rc.bands.size(); ++i) wc.bands[i] = rc.bands[i];
  wc.period_ms = rc.period_ms;
  wc.hold_off_ms = rc.hold_off_ms;
  wc.queue_size = 4096;
  wc.flags = rc.seen ? ZEM_WATCH_REPORT_SEEN : 0;

  uint32_t backoff = kFirstBackoffMs;
  bool lost = false;       // a reader_lost event was emitted and no reader_back since
  uint64_t lost_ms = 0;
  uint64_t reopen_at_ms = 0;
  while (!g.stopping) {
    zem::Reader reader;
    std::error_code ec;
    reader.open(rc.port, static_cast<zem::band>(rc.bands.front()), rc.protocol,
                static_cast<zem::port_type>(rc.port_type), ec);
    uint32_t watch = 0;
    if (!ec) {
      const uint32_t r = reader.call([&] { return zem_watch_open(&wc, &watch); });
      if (r != ZEM_OK) ec = std::error_code(static_cast<int>(r), zem::category("zem_watch_open"));
    }
    if (ec) {
      const zem::OsError& os = reader.os_error();
      std::string reason = os.number != 0 ? "cannot open " + rc.port + ": " + os.text : ec.message();
      if (!lost) {
        g.emit(index, zemtools::event_json(reader_event(ZEM_EVENT_READER_LOST, rc.bands.front(),
                                                          static_cast<uint32_t>(ec.value()), wall_ms())));
        lost = true;
        lost_ms = wall_ms();
      }
      g.count(index, &ReaderState::errors);
      g.set_state(index, "lost", reason, os.number, os.text);
      pause(g, backoff);
      backoff = std::min(backoff * 2, kLastBackoffMs);
      continue;
    }
    // Open: online once the watch's first call did not report the reader lost.
    bool confirmed = false;
    const auto opened = std::chrono::steady_clock::now();
    uint64_t scheduled_rounds = 0;
    while (!g.stopping) {
      Request request;
      while (g.take_request(index, request)) {
        const std::string answer = answer_request(reader, rc, request.payload);
        g.count(index, &ReaderState::requests);
        if (reply) reply(request.reply_topic, answer, request.correlation);
      }
      zem_watch_event e = {sizeof e};
      const uint32_t r = reader.call([&] { return zem_watch_next(watch, kSliceMs, &e); });
      // Rounds scheduled so far: the watch starts one every period (the library does
      // not count them itself).
      if (rc.period_ms > 0) {
        const uint64_t elapsed = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - opened).count());
        const uint64_t due = elapsed / rc.period_ms + 1;
        if (due > scheduled_rounds) {
          g.count(index, &ReaderState::rounds, due - scheduled_rounds);
          scheduled_rounds = due;
        }
      }
      if (r != ZEM_OK && r != ZEM_WATCH_TIMEOUT) {
        log_line(rc.name + ": the watch ended with " + std::to_string(r) + " (" + zem_result_meaning(r) + ")");
        break;
      }
      const bool event = r == ZEM_OK;
      if (event && e.kind == ZEM_EVENT_READER_LOST) {
        g.count(index, &ReaderState::errors);
        const OsReason os = os_reason(reader);
        std::string reason = std::string(zem_result_meaning(e.result)) + " (" + std::to_string(e.result) + ")";
        if (os.number != 0) reason += ": " + os.text;
        g.set_state(index, "lost", reason, os.number, os.text);
        if (!lost) {
          g.emit(index, zemtools::event_json(e));
          lost = true;
          lost_ms = wall_ms();
        }
        reopen_at_ms = os.number != 0 ? wall_ms() : lost_ms + kReopenAfterMs;
        confirmed = true;
        if (wall_ms() >= reopen_at_ms) break;
        continue;
      }
      if (!confirmed || (event && e.kind == ZEM_EVENT_READER_BACK)) {
        confirmed = true;
        backoff = kFirstBackoffMs;
        if (lost && !(event && e.kind == ZEM_EVENT_READER_BACK))
          g.emit(index, zemtools::event_json(reader_event(ZEM_EVENT_READER_BACK, rc.bands.front(), 0, lost_ms)));
        lost = false;
        g.set_state(index, "online");
      }
      if (event) g.emit(index, zemtools::event_json(e));
      if (lost && wall_ms() >= reopen_at_ms) break;
    }
    // The transponders still present are reported departed before the watch goes: a
    // reopened reader's new watch reports them as arrivals.
    reader.call([&] { return zem_watch_end(watch, g.stopping ? 0 : 1); });
    for (;;) {
      zem_watch_event e = {sizeof e};
      if (reader.call([&] { return zem_watch_next(watch, 0, &e); }) != ZEM_OK) break;
      if (e.kind != ZEM_EVENT_READER_LOST && e.kind != ZEM_EVENT_READER_BACK) g.emit(index, zemtools::event_json(e));
    }
    reader.call([&] { return zem_watch_close(watch); });
    if (!g.stopping) pause(g, backoff);
  }
  g.set_state(index, "stopped");
}

}  // namespace zemgate
