// SPDX-License-Identifier: Apache-2.0
// The variosens data-logging label of the virtual reader (see sim/variosens.hpp).
#include "sim/variosens.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "sim/hf_passthrough.hpp"
#include "sim/install.hpp"
#include "sim/iso15693.hpp"

namespace zem::sim {

namespace {

// Models a logging label with no timer of its own: air() takes one request, brings the log up to
// the present with catch_up(), then acts on the command. catch_up() calls take_sample() for the
// sample times that have passed, and take_sample() writes counters and samples into the label's
// memory, so the read commands just copy blocks. Settings, counters and samples live in that
// memory; the running state, the start time on the clock and the number of samples taken live in
// members. pass_through() fits the answers to the carrier command, and install_variosens()
// registers it with a demo label.
constexpr uint8_t kManufacturer = 0x17;
constexpr uint8_t kFlagAddressed = 0x20;
constexpr uint8_t kErrorFlag = 0x01;
constexpr uint8_t kErrorBadRequest = 0x0F;
constexpr uint8_t kErrorNoBlock = 0x10;
constexpr uint8_t kErrorLocked = 0x12;
constexpr size_t kBlockSize = 4;

constexpr size_t kCustomBlock = 2;
constexpr size_t kStartTimeBlock = 3;
constexpr size_t kTimerBlock = 4;
constexpr size_t kModeBlock = 5;
constexpr size_t kCounterBlock = 6;
constexpr size_t kStateBlocks = 8;

Bytes error_answer(uint8_t code) { return {kErrorFlag, code}; }

uint64_t steady_ms() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// 11 bits: tenths of a degree in bits 0-9, the sign in bit 10.
uint32_t tenths_field(double degrees) {
  // The cap at 1023 keeps a large magnitude out of the sign bit. -20.0 gives 200 | 0x400 = 0x4C8.
  const long tenths = std::lround(std::fabs(degrees) * 10.0);
  return uint32_t(std::min(tenths, 1023L)) | (degrees < 0 ? 0x400u : 0u);
}

// count must be below 32, since a shift of a 32-bit value by 32 is undefined.
uint32_t field(uint32_t word, unsigned low, unsigned count) {
  return (word >> low) & ((1u << count) - 1);
}

}  // namespace

// The UID is stored low byte first with 0xE0 last, the order in which air() compares it with a
// request. cal_ keeps the points unrounded for counter_at(), while blocks 0 and 1 hold them in
// tenths of a degree.
VariosensLabel::VariosensLabel(uint32_t serial, VariosensCalibrationPoints cal)
    : Transponder(Bytes{uint8_t(serial), uint8_t(serial >> 8), uint8_t(serial >> 16),
                        uint8_t(serial >> 24), 0x00, 0x01, kManufacturer, 0xE0},
                  kBlocks * kBlockSize, kBlockSize),
      clock(steady_ms),
      temperature([](uint64_t) { return 21.5; }),
      cal_(cal) {
  set_word(0, tenths_field(cal.t1) | tenths_field(cal.t2) << 11 | uint32_t(cal.c1 & 0x3FF) << 22);
  set_word(1, uint32_t(cal.c2 & 0x3FF) << 20);
  lock_block(0);
  lock_block(1);
}

uint32_t VariosensLabel::word(size_t block) const {
  const Bytes& m = memory();
  const size_t at = block * kBlockSize;
  return uint32_t(m[at]) | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 |
         uint32_t(m[at + 3]) << 24;
}

void VariosensLabel::set_word(size_t block, uint32_t value) {
  for (size_t i = 0; i < kBlockSize; ++i) memory()[block * kBlockSize + i] = uint8_t(value >> (8 * i));
}

uint16_t VariosensLabel::counter_at(double t) const {
  // A straight line through the two calibration points, so t1 and t2 must differ. With the
  // defaults the slope is 800 / 80 = 10 counts a degree, and 21.5 degrees gives 150 + 41.5 * 10 =
  // 565.
  const double slope = (double(cal_.c2) - double(cal_.c1)) / (cal_.t2 - cal_.t1);
  const double counter = std::round(cal_.c1 + (t - cal_.t1) * slope);
  return uint16_t(std::clamp(counter, 0.0, 1023.0));
}

void VariosensLabel::take_sample(uint64_t at_ms) {
  // Counts the sample before deciding whether to keep it: catch_up() derives the next sample time
  // from taken_, so a skipped sample must still move it on.
  ++taken_;
  const uint32_t mode_word = word(kModeBlock);
  const uint32_t lower = field(mode_word, 20, 10);
  const uint32_t upper = field(mode_word, 10, 10);
  const uint16_t counter = counter_at(temperature(at_ms));
  Bytes& m = memory();
  const size_t c = kCounterBlock * kBlockSize;  // d24 .. d27
  const bool above = counter > upper;
  const bool below = counter < lower;
  if (above && m[c] < 0xFF) ++m[c];
  // The low seven bits saturate at 0x7F, because one more increment would carry into bit 7, the
  // logging flag.
  if (below && (m[c + 1] & 0x7F) < 0x7F) ++m[c + 1];
  if (field(mode_word, 0, 2) == 1 && !above && !below) return;
  // The number kept is split over two bytes: 240 (0xF0) is stored as 0xC0 in d26, above its two
  // flag bits, and 3 in d27.
  uint32_t kept = (uint32_t(m[c + 2]) >> 2) | (uint32_t(m[c + 3]) << 6);
  // Stops the write below from running past the end of memory; the limit counters above have been
  // updated by then.
  if (kept >= kMaxSamples) {
    m[c + 2] |= 0x02;  // memory full
    return;
  }
  // The last sample, with kept = 239, lands at 32 + 478 = 510 and fills the last two of the 512
  // bytes.
  const size_t at = kFirstSampleBlock * kBlockSize + 2 * kept;
  m[at] = uint8_t(counter);
  m[at + 1] = uint8_t(counter >> 8);
  ++kept;
  m[c + 2] = uint8_t((m[c + 2] & 0x03) | (kept << 2));
  m[c + 3] = uint8_t(kept >> 6);
  // Sets the full flag along with the last sample, so that catch_up() ends the log at once and
  // does not wait for one more.
  if (kept == kMaxSamples) m[c + 2] |= 0x02;
}

// Runs only from air(), so logging() and samples_taken() tell the state as of the last request
// that the label accepted.
void VariosensLabel::catch_up() {
  if (!logging_) return;
  const uint32_t timer = word(kTimerBlock);
  const uint64_t interval_ms = uint64_t(field(timer, 0, 18)) * 1000;
  const uint32_t wanted = field(timer, 18, 14);
  // With a zero interval the next sample time would never move past now, and the loop below could
  // run on until the memory is full.
  if (interval_ms == 0) return;
  // Read once, so that the loop works towards a fixed time even on a running clock.
  const uint64_t now = clock();
  auto complete = [&] {
    const bool full = (memory()[kCounterBlock * kBlockSize + 2] & 0x02) != 0;
    return full || (wanted != 0 && taken_ >= wanted);
  };
  // With a 60 s interval and 150 s gone, samples are taken for 60 s and 120 s, and the one for 180
  // s waits. Each gets its own due time, so the temperature is that of the sample time and not of
  // the request.
  while (!complete() && start_ms_ + (taken_ + 1) * interval_ms <= now) {
    take_sample(start_ms_ + (taken_ + 1) * interval_ms);
  }
  if (complete()) {
    logging_ = false;
    finished_ = true;
    memory()[kCounterBlock * kBlockSize + 1] &= 0x7F;
  }
}

std::optional<Bytes> VariosensLabel::air(const Bytes& q) {
  if (q.size() < 2) return std::nullopt;
  const uint8_t command = q[1];
  const bool custom = command >= 0xA0 && command <= 0xDF;
  size_t at = 2;
  if (custom) {
    // A custom command without this manufacturer code gets silence and not an error.
    if (q.size() < 3 || q[2] != kManufacturer) return std::nullopt;
    at = 3;
  }
  if ((q[0] & kFlagAddressed) != 0) {
    if (q.size() < at + 8 || !std::equal(id().begin(), id().end(), q.begin() + long(at))) {
      return std::nullopt;
    }
    at += 8;
  }
  const Bytes p(q.begin() + long(at), q.end());
  // Comes before the command, so that samples already due are taken with the old timer and mode
  // words, and reads see them.
  catch_up();
  Bytes& m = memory();
  auto four_bytes = [&](size_t block) -> Bytes {
    if (p.size() != 4) return error_answer(kErrorBadRequest);
    std::copy(p.begin(), p.end(), m.begin() + long(block * kBlockSize));
    return Bytes{0x00};
  };
  switch (command) {
    case 0xB0: {  // init
      if (p.size() != 1) return error_answer(kErrorBadRequest);
      logging_ = finished_ = false;
      taken_ = 0;
      std::fill(m.begin() + long(kStartTimeBlock * kBlockSize), m.begin() + long(kStartTimeBlock * kBlockSize + 4), 0);
      // Clears from block 6 to the end, samples included; the timer and mode words in blocks 4 and
      // 5 stay.
      std::fill(m.begin() + long(kCounterBlock * kBlockSize), m.end(), 0);
      m[kCustomBlock * kBlockSize + 3] = p[0];
      return Bytes{0x00};
    }
    case 0xB1:
      return four_bytes(kModeBlock);
    case 0xB2:
      return four_bytes(kTimerBlock);
    case 0xB3:
      if (p.size() != 3) return error_answer(kErrorBadRequest);
      std::copy(p.begin(), p.end(), m.begin() + long(kCustomBlock * kBlockSize));
      return Bytes{0x00};
    case 0xB5: {  // the state blocks
      if (!p.empty()) return error_answer(kErrorBadRequest);
      Bytes out{0x00};
      out.insert(out.end(), m.begin(), m.begin() + long(kStateBlocks * kBlockSize));
      return out;
    }
    case 0xB6:  // start logging now
      if (!p.empty()) return error_answer(kErrorBadRequest);
      logging_ = true;
      finished_ = false;
      // Sample times count from here. The start time in block 3 is plain data for the host and
      // plays no part in them.
      start_ms_ = clock();
      taken_ = 0;
      std::fill(m.begin() + long(kCounterBlock * kBlockSize), m.end(), 0);
      m[kCounterBlock * kBlockSize + 1] = 0x80;
      return Bytes{0x00};
    case 0xB7: {  // timer state
      if (!p.empty()) return error_answer(kErrorBadRequest);
      uint32_t seconds = 0, to_next = 0;
      if (logging_) {
        const uint64_t elapsed = clock() - start_ms_;
        const uint64_t interval_ms = uint64_t(field(word(kTimerBlock), 0, 18)) * 1000;
        seconds = uint32_t(std::min<uint64_t>(elapsed / 1000, 0x1FFFFFF));
        const uint64_t due = (taken_ + 1) * interval_ms;
        // The clock has been read again since catch_up(), so the next sample may just have fallen
        // due; the difference would then wrap, and 0 is given instead.
        if (interval_ms != 0 && due > elapsed) {
          // Rounded up to whole seconds. At 150.5 s with a 60 s interval and two samples taken,
          // 29500 ms remain and give 30, so the word is 0xBC000096.
          to_next = uint32_t(std::min<uint64_t>((due - elapsed + 999) / 1000, 63));
        }
      }
      const uint32_t value = seconds | to_next << 25 | (logging_ ? 1u << 31 : 0u);
      return Bytes{0x00, uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    }
    case 0xB8:  // state
      if (!p.empty()) return error_answer(kErrorBadRequest);
      return Bytes{0x00, uint8_t(logging_ ? 1 : finished_ ? 2 : 0), 0, 0, 0, battery_percent, 0, 0, 0};
    case 0x23: {  // read multiple blocks
      if (p.size() != 2) return error_answer(kErrorBadRequest);
      const size_t first = p[0];
      const size_t count = p[1] + 1u;
      if (first + count > kBlocks) return error_answer(kErrorNoBlock);
      Bytes out{0x00};
      out.insert(out.end(), m.begin() + long(first * kBlockSize),
                 m.begin() + long((first + count) * kBlockSize));
      return out;
    }
    case 0x21: {  // write single block
      if (p.size() != 1 + kBlockSize) return error_answer(kErrorBadRequest);
      // write_block() decides what may be written; the constructor locked blocks 0 and 1, the
      // calibration.
      Access a = write_block(p[0], Bytes(p.begin() + 1, p.end()));
      if (a == Access::locked) return error_answer(kErrorLocked);
      if (a != Access::ok) return error_answer(kErrorNoBlock);
      return Bytes{0x00};
    }
    default:
      // An unknown custom command with the right manufacturer code gets an error, an unknown
      // standard one gets silence.
      return custom ? std::optional<Bytes>(error_answer(kErrorBadRequest)) : std::nullopt;
  }
}

namespace {

// A label's answer (it hears requests addressed to it and unaddressed ones).
std::optional<Bytes> pass_through(Reader&, Transponder& transponder, const Bytes& request,
                                  const Iso15693Carrier& carrier) {
  auto* label = dynamic_cast<VariosensLabel*>(&transponder);
  if (label == nullptr || label->quiet || request.size() < 2) return std::nullopt;
  std::optional<Bytes> answer = label->air(request);
  if (!answer) return std::nullopt;
  if (carrier.command != 0x7E) return answer;
  const size_t expected = carrier.leading.empty() ? 0 : carrier.leading[0];
  const bool good = !answer->empty() && ((*answer)[0] & kErrorFlag) == 0;
  if (expected != 0 && good) {
    // The flags byte is dropped and a short answer is not padded: with 8 expected, the 0xB8 answer
    // of 9 bytes gives its 8 data bytes.
    const size_t n = std::min(expected, answer->size() - 1);
    return Bytes(answer->begin() + 1, answer->begin() + 1 + long(n));
  }
  const uint16_t crc = iso15693_crc(answer->data(), answer->size());
  answer->push_back(uint8_t(crc & 0xFF));
  answer->push_back(uint8_t(crc >> 8));
  return answer;
}

}  // namespace

void install_variosens(Registry& registry) {
  add_iso15693_responder(registry, pass_through);

  // A label in a room that warms and cools by 4 degrees over ten minutes. It has been
  // logging for an hour, a sample a minute, with limits of 18 and 24 degrees.
  registry.demo("variosens", [](Reader& r) {
    auto& label = r.field().place<VariosensLabel>(0x5A000001u);
    label.temperature = [](uint64_t ms) {
      return 21.0 + 4.0 * std::sin(double(ms % 600000) / 600000.0 * 6.283185307179586);
    };
    // With the default calibration the limits are 530 and 590. The temperature runs from 17 to 25
    // degrees, so both are crossed, and mode 0 keeps every sample.
    const uint32_t limits = uint32_t(label.counter_at(18.0)) << 20 | uint32_t(label.counter_at(24.0)) << 10;
    label.air({0x02, 0xB2, kManufacturer, 60, 0, 0, 0});
    label.air({0x02, 0xB1, kManufacturer, uint8_t(limits), uint8_t(limits >> 8), uint8_t(limits >> 16),
               uint8_t(limits >> 24)});
    label.air({0x02, 0xB6, kManufacturer});
    const uint32_t started = uint32_t(std::time(nullptr)) - 3600;
    label.air({0x02, 0x21, 3, uint8_t(started), uint8_t(started >> 8), uint8_t(started >> 16),
               uint8_t(started >> 24)});
    // Moved on only after the start command, so that an hour seems to have passed since. The first
    // request then takes the 60 samples due.
    label.clock = [] { return steady_ms() + 3600000; };
  });
}

}  // namespace zem::sim
