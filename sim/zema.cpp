// SPDX-License-Identifier: Apache-2.0
// zema temperature loggers of the virtual reader on 13.56 MHz and 868 MHz.
#include "sim/zema.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "sim/hf_passthrough.hpp"
#include "sim/install.hpp"
#include "sim/iso15693.hpp"

namespace zem::sim {

namespace {

// Models two temperature loggers, one for each frequency, that store no samples as time passes.
// ZemaLogger keeps the start, delay, interval and password state, and works out from the clock how
// many samples exist and what each one measured. ZemaHfTag::air() and ZemaUhfTag::custom_command()
// decode requests, drive that shared logger and pack its results in each chip's own bit layout.
// refresh() rebuilds the readable memory from the same calculation, so it has to run before the
// memory is read. hf_pass_through() and the handler set by place_zema_uhf() connect the tags to
// the reader.
constexpr uint8_t kFlagAddressed = 0x20;
constexpr uint8_t kFlagError = 0x01;
constexpr uint8_t kErrorLayout = 0x02;
constexpr uint8_t kErrorRefused = 0x0F;
constexpr uint8_t kErrorBlock = 0x10;
constexpr size_t kHfBlocks = 64;
constexpr size_t kHfFirstLogBlock = 1;
constexpr size_t kUhfUserBytes = 160;
constexpr uint8_t kUhfPasswordSelector = 0x03;

// These values go into both state words as they are. The 13.56 MHz word leaves three bits for
// them, so none may exceed 7.
enum Phase : uint32_t { kIdle = 0, kWaiting = 1, kLogging = 2, kFull = 3, kPassive = 4 };

uint64_t steady_ms() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// Both ends are included: bits(v, 10, 24) takes 15 bits. The span must stay below 64 bits, and the
// result is cut to 32.
uint32_t bits(uint64_t v, unsigned first, unsigned last) {
  return static_cast<uint32_t>((v >> first) & ((uint64_t{1} << (last - first + 1)) - 1));
}

uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void put_le32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Reads the array as one big-endian number; beyond 8 bytes the first ones would be shifted out.
template <size_t N>
uint64_t be(const std::array<uint8_t, N>& a) {
  uint64_t v = 0;
  for (uint8_t b : a) v = v << 8 | b;
  return v;
}
void put_be(Bytes& out, uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * (n - 1 - i))));
}

// The chips' own conversions: degrees to a 10-bit code, rounded down, kept in range.
uint32_t to_code(double t, double offset, double step) {
  const double c = std::floor((t + offset) / step);
  // Written as a negation so that a NaN also ends as 0 and never reaches the cast.
  if (!(c >= 0.0)) return 0;
  return c > 1023.0 ? 1023 : static_cast<uint32_t>(c);
}
// 4.0 degrees gives 102.1 / 0.169 = 604.1, so code 604.
uint32_t hf_code(double t) { return to_code(t, 98.1, 0.169); }
// 6.0 degrees gives 95.3 / 0.18 = 529.4, so code 529.
uint32_t uhf_code(double t) { return to_code(t, 89.3, 0.18); }

// Counts of samples above the first three limits and below the fourth.
struct LimitCounts {
  uint32_t above[3] = {};
  uint32_t below4 = 0;
};
template <class Code>
LimitCounts count_limits(size_t n, const uint32_t (&limits)[4], Code code) {
  LimitCounts c;
  for (size_t k = 0; k < n; ++k) {
    const uint32_t v = code(k);
    // The comparisons are strict: a sample equal to a limit counts neither as above nor as below.
    for (int i = 0; i < 3; ++i) c.above[i] += v > limits[i] ? 1 : 0;
    c.below4 += v < limits[3] ? 1 : 0;
  }
  // Capped after counting, since each count gets a single byte in the state words.
  for (uint32_t& a : c.above) a = std::min<uint32_t>(a, 255);
  c.below4 = std::min<uint32_t>(c.below4, 255);
  return c;
}

}  // namespace

// --- the shared logger ------------------------------------------------------------

ZemaLogger::ZemaLogger() : clock_ms(steady_ms) {}

// Falls back to the steady clock when clock_ms has been emptied.
uint64_t ZemaLogger::now() const { return clock_ms ? clock_ms() : steady_ms(); }

double ZemaLogger::temperature_now() const {
  if (!profile) return celsius;
  // Profile time runs in seconds from the start command; before a start and after a stop the
  // profile is asked for second 0.
  return profile(started_ ? double(now() - started_ms_) / 1000.0 : 0.0);
}

// The first sample falls at the end of the delay and not one interval later. With a delay of 60 s
// and an interval of 300 s, 660 s after the start gives 600 / 300 + 1 = 3 samples.
size_t ZemaLogger::sample_count() const {
  if (stopped_ || !started_) return frozen_count_;
  const uint64_t first = started_ms_ + uint64_t{delay_s_} * 1000;
  const uint64_t t = now();
  // Without this the unsigned difference below would wrap during the delay and report a full log.
  if (t < first) return 0;
  const uint64_t n = (t - first) / (uint64_t{interval_s_} * 1000) + 1;
  return static_cast<size_t>(std::min<uint64_t>(n, capacity));
}

// Works from the delay and interval alone, which stop() leaves in place, so a stopped log can
// still be read. Without a profile, a change of celsius changes the past samples too.
double ZemaLogger::sample_temperature(size_t k) const {
  if (!profile) return celsius;
  return profile(double(delay_s_) + double(k) * interval_s_);
}

uint32_t ZemaLogger::phase() const {
  // Tested first because stop() also clears started_, and a stopped logger would otherwise be
  // reported as idle.
  if (stopped_) return kPassive;
  if (!started_) return kIdle;
  const size_t n = sample_count();
  if (n == 0) return kWaiting;
  return n >= capacity ? kFull : kLogging;
}

void ZemaLogger::start(uint32_t interval_s, uint32_t delay_s) {
  started_ = true;
  stopped_ = false;
  frozen_count_ = 0;
  started_ms_ = now();
  // At least one second, because sample_count() divides by the interval.
  interval_s_ = std::max<uint32_t>(interval_s, 1);
  delay_s_ = delay_s;
}

void ZemaLogger::stop() {
  // Has to come before the flags change: from then on sample_count() just returns frozen_count_. A
  // second stop() therefore keeps the same count.
  frozen_count_ = sample_count();
  stopped_ = true;
  started_ = false;
}

// While the logger is not protected, selector 0x03 sets a new password, or removes it when the
// four bytes are zero. In other cases the bytes are compared with the password, and a wrong one
// also takes back an earlier unlock. Without a password the comparison accepts anything.
bool ZemaLogger::password_command(uint8_t selector, const uint8_t* four) {
  std::array<uint8_t, 4> given{};
  std::copy(four, four + 4, given.begin());
  const bool matches = password_ && *password_ == given;
  if (selector == kUhfPasswordSelector && !protected_now()) {
    if (given == std::array<uint8_t, 4>{}) {
      password_.reset();
    } else {
      password_ = given;
    }
    unlocked_ = true;
    return true;
  }
  if (!password_) return true;
  unlocked_ = matches;
  return matches;
}

// --- 13.56 MHz --------------------------------------------------------------------

ZemaHfTag::ZemaHfTag(Bytes uid) : Transponder(std::move(uid), kHfBlocks * 4, 4) {
  // Three samples to a block in 63 blocks make 189.
  capacity = (kHfBlocks - kHfFirstLogBlock) * 3;
}

uint32_t ZemaHfTag::sample_code(size_t k) const { return hf_code(sample_temperature(k)); }

// Bit 0 is logging, bits 1-10 the number of samples, 11-13 the phase and 14-23 the last code.
// Three samples while logging, the last with code 604, give 0x971006 plus bit 0.
uint32_t ZemaHfTag::state_word12() const {
  const size_t n = sample_count();
  const uint32_t last = n > 0 ? sample_code(n - 1) : 0;
  return (logging() ? 1u : 0u) | static_cast<uint32_t>(std::min<size_t>(n, 1023)) << 1 |
         phase() << 11 | last << 14;
}

// Counts over all samples anew on each call, so new limits in word9 or word10 also apply to
// samples from before the change.
uint32_t ZemaHfTag::state_word24() const {
  const uint32_t limits[4] = {bits(word9, 0, 9), bits(word9, 10, 19), bits(word9, 20, 29),
                              bits(word10, 0, 9)};
  const LimitCounts c = count_limits(sample_count(), limits, [this](size_t k) { return sample_code(k); });
  return c.above[0] | c.above[1] << 8 | c.above[2] << 16 | c.below4 << 24;
}

void ZemaHfTag::refresh() {
  // Bit 28 of word10 selects the layout: one sample to a block with battery code and sample
  // number, or three samples to a block.
  const bool with_battery = bits(word10, 28, 28) != 0;
  const size_t n = sample_count();
  // 3.0 volts gives 1380 / 6.32 = 218.4, so 218.
  const uint32_t battery = static_cast<uint32_t>(std::max(0.0, (battery_volts * 1000.0 - 1620.0) / 6.32));
  Bytes& m = memory();
  // Zeroed first, because the packed layout ORs samples into what is there. Anything else written
  // to this memory is lost.
  std::fill(m.begin(), m.end(), 0);
  for (int i = 0; i < 4; ++i) m[i] = static_cast<uint8_t>(word8 >> (8 * i));
  const size_t per_block = with_battery ? 1 : 3;
  for (size_t k = 0; k < n; ++k) {
    const size_t block = kHfFirstLogBlock + k / per_block;
    // With one sample to a block the memory ends after 63 samples, while the count can go on to
    // 189.
    if (block >= kHfBlocks) break;
    uint32_t w = le32(&m[block * 4]);
    if (with_battery) {
      w = sample_code(k) | (battery & 0x3FF) << 10 | static_cast<uint32_t>(k & 0xFFF) << 20;
    } else {
      // Sample 4 goes into block 2, bits 10-19, next to sample 3 in the low bits.
      w |= sample_code(k) << (10 * (k % 3));
    }
    for (int i = 0; i < 4; ++i) m[block * 4 + i] = static_cast<uint8_t>(w >> (8 * i));
  }
}

std::optional<Bytes> ZemaHfTag::air(const Bytes& q) {
  if (q.size() < 2) return std::nullopt;
  size_t at = 2;
  if ((q[0] & kFlagAddressed) != 0) {
    if (q.size() < 10 || !std::equal(id().begin(), id().end(), q.begin() + 2)) return std::nullopt;
    at = 10;
  }
  const uint8_t command = q[1];
  const Bytes p(q.begin() + at, q.end());
  const Bytes refused = {kFlagError, kErrorRefused};
  const Bytes layout = {kFlagError, kErrorLayout};
  const Bytes done = {0x00};
  // Checks the length before the protection, so a malformed request gets the layout error even on
  // a protected logger. The callers compare the result with done before they start or stop
  // anything.
  auto word_of = [&](uint32_t& word) -> Bytes {
    if (p.size() != 4) return layout;
    if (protected_now()) return refused;
    word = le32(p.data());
    return done;
  };
  switch (command) {
    case 0xA0:
      if (p.size() != 5) return layout;
      return password_command(p[0], p.data() + 1) ? done : refused;
    case 0xAB:
      if (p.size() != 1) return layout;
      return verify() ? done : refused;
    case 0xA1:
      return word_of(word10);
    case 0xA2:
      return word_of(word9);
    case 0xAC: {
      Bytes r = word_of(word11);
      // Storing the delay word stops a running log, so it has to be sent before the start command
      // 0xA7.
      if (r == done) stop();
      return r;
    }
    case 0xA7: {
      Bytes r = word_of(word8);
      // Takes the interval from word10 and the delay from word11 as they are now, so both must be
      // set first. start() copies them, and a later change of word10 does not alter the pace of a
      // running log.
      if (r == done) start(bits(word10, 10, 24), bits(word11, 8, 19));
      return r;
    }
    case 0xA6:
      if (!p.empty()) return layout;
      if (protected_now()) return refused;
      stop();
      return done;
    case 0xA3: {
      if (!p.empty()) return layout;
      Bytes out = done;
      for (uint32_t w : {word8, word9, word10, word11}) put_le32(out, w);
      return out;
    }
    case 0xA8: {
      if (!p.empty()) return layout;
      Bytes out = done;
      put_le32(out, state_word12());
      put_le32(out, state_word24());
      return out;
    }
    case 0xAA: {
      if (!p.empty()) return layout;
      const double code = std::clamp((battery_volts * 1000.0 - 1620.0) / 6.32, 0.0, 255.0);
      return Bytes{0x00, static_cast<uint8_t>(code)};
    }
    case 0x23: {  // read multiple blocks: first block, count - 1
      if (p.size() != 2) return layout;
      if (p[0] + p[1] + 1u > kHfBlocks) return Bytes{kFlagError, kErrorBlock};
      // The memory is up to date only after this; the block count has been checked by then, so the
      // copy stays inside the 64 blocks.
      refresh();
      Bytes out = done;
      out.insert(out.end(), memory().begin() + p[0] * 4, memory().begin() + (p[0] + p[1] + 1) * 4);
      return out;
    }
    case 0xA9: {
      if (!p.empty()) return layout;
      Bytes out = done;
      out.insert(out.end(), calibration.begin(), calibration.end());
      return out;
    }
    case 0xA5:
      if (p.size() != 4) return layout;
      if (protected_now()) return refused;
      std::copy(p.begin(), p.end(), calibration.begin());
      return done;
    case 0xAD: {
      if (!p.empty()) return layout;
      // The formula of hf_code(), but with a 16-bit ceiling instead of 10 bits. 4.0 degrees gives
      // 604 = 0x25C, sent as 5C 02.
      const uint32_t code = static_cast<uint32_t>(std::clamp(std::floor((temperature_now() + 98.1) / 0.169), 0.0, 65535.0));
      return Bytes{0x00, static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
    }
    default:
      return std::nullopt;
  }
}

namespace {

// The pass-through: a logger hears the requests addressed to it and the unaddressed ones.
std::optional<Bytes> hf_pass_through(Reader&, Transponder& transponder, const Bytes& request,
                                     const Iso15693Carrier& carrier) {
  auto* tag = dynamic_cast<ZemaHfTag*>(&transponder);
  if (tag == nullptr || request.size() < 2) return std::nullopt;
  if ((request[0] & kFlagAddressed) != 0) {
    if (request.size() < 10) return std::nullopt;
    if (tag->id() != Bytes(request.begin() + 2, request.begin() + 10)) return std::nullopt;
  }
  auto answer = tag->air(request);
  if (!answer) return std::nullopt;
  // The CRC covers the flags and the data, and goes out low byte first.
  if (carrier.command == 0x7C) {
    const uint16_t crc = iso15693_crc(answer->data(), answer->size());
    answer->push_back(static_cast<uint8_t>(crc & 0xFF));
    answer->push_back(static_cast<uint8_t>(crc >> 8));
    return answer;
  }
  // 0x7E: the data alone, at most the expected length when one is given; an answer of
  // nothing but its flags, or an error, as it came.
  if ((*answer)[0] != 0 || answer->size() == 1) return answer;
  Bytes data(answer->begin() + 1, answer->end());
  const size_t expected = carrier.leading.empty() ? 0 : carrier.leading[0];
  // An expected length of 0 or 0xFF sets no limit. With 4 expected, the 0xA8 answer is cut to its
  // first state word.
  if (expected > 0 && expected != 0xFF && data.size() > expected) data.resize(expected);
  return data;
}

}  // namespace

// --- 868 MHz ----------------------------------------------------------------------

ZemaUhfTag::ZemaUhfTag(Bytes epc) : EpcTag(std::move(epc), {}, kUhfUserBytes) {
  // 160 bytes hold 128 codes of 10 bits without a gap.
  capacity = kUhfUserBytes * 8 / 10;
}

uint32_t ZemaUhfTag::sample_code(size_t k) const { return uhf_code(sample_temperature(k)); }

void ZemaUhfTag::refresh() {
  Bytes log(kUhfUserBytes, 0);
  const size_t n = sample_count();
  for (size_t k = 0; k < n; ++k) {
    const uint32_t code = sample_code(k);
    for (size_t b = 0; b < 10; ++b) {
      const size_t bit = k * 10 + b;
      // Codes follow one another with the highest bit first, unlike the 13.56 MHz layout. A first
      // code of 529 (binary 1000010001) fills byte 0 with 0x84 and the top two bits of byte 1 with
      // 01.
      if ((code >> (9 - b)) & 1) log[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
    }
  }
  write_bytes(3, 0, log);
}

uint8_t ZemaUhfTag::custom_command(const Bytes& q, Bytes* answer) {
  // The third byte must give the exact number of bytes that follow it.
  if (q.size() < 3 || q[2] != q.size() - 3) return kEpcStatusLayout;
  const uint8_t command = q[0], parameter = q[1];
  const Bytes p(q.begin() + 3, q.end());
  // Stores a setting only when parameter and length fit and the logger is not protected, and
  // returns 0 only then, which 0xA7 relies on before it starts the log.
  auto store = [&](auto& target, uint8_t expected_parameter) -> uint8_t {
    if (parameter != expected_parameter || p.size() != target.size()) return kEpcStatusLayout;
    if (protected_now()) return kEpcStatusLocked;
    std::copy(p.begin(), p.end(), target.begin());
    return 0;
  };
  answer->clear();
  switch (command) {
    case 0xA0:
      if (parameter != 0x04 || p.size() != 5) return kEpcStatusLayout;
      return password_command(p[0], p.data() + 1) ? 0 : kEpcStatusLocked;
    case 0xA1:
      return store(mode_string, 0x04);
    case 0xA2:
      return store(limits_string, 0x04);
    case 0xA7: {
      const uint8_t s = store(start_string, 0x04);
      // The interval skips the lowest bit of mode_string: last bytes 02 58 (600) mean 300 s. The
      // delay skips the low four bits, so 03 C0 means 60 s.
      if (s == 0) start(bits(be(mode_string), 1, 15), bits(be(first_delay), 4, 15));
      return s;
    }
    case 0xAC: {
      if (parameter != 0x04 || p.size() != 4) return kEpcStatusLayout;
      if (protected_now()) return kEpcStatusLocked;
      std::copy(p.begin(), p.begin() + 2, first_delay.begin());
      std::copy(p.begin() + 2, p.end(), second_delay.begin());
      stop();
      return 0;
    }
    case 0xA6:
      if (parameter != 0x04 || !p.empty()) return kEpcStatusLayout;
      if (protected_now()) return kEpcStatusLocked;
      stop();
      return 0;
    case 0xA3:
      if (parameter != 0x14 || !p.empty()) return kEpcStatusLayout;
      answer->insert(answer->end(), start_string.begin(), start_string.end());
      answer->insert(answer->end(), limits_string.begin(), limits_string.end());
      answer->insert(answer->end(), mode_string.begin(), mode_string.end());
      answer->insert(answer->end(), first_delay.begin(), first_delay.end());
      answer->insert(answer->end(), second_delay.begin(), second_delay.end());
      return 0;
    case 0xA8: {
      if (parameter != 0x0D || !p.empty()) return kEpcStatusLayout;
      const size_t n = sample_count();
      const uint64_t l = be(limits_string);
      // The first limit sits in the top ten of the 40 bits, the fourth in the lowest ten.
      const uint32_t limits[4] = {bits(l, 30, 39), bits(l, 20, 29), bits(l, 10, 19), bits(l, 0, 9)};
      const LimitCounts c = count_limits(n, limits, [this](size_t k) { return sample_code(k); });
      const uint32_t x = c.above[0] << 24 | c.above[1] << 16 | c.above[2] << 8 | c.below4;
      const uint32_t last = n > 0 ? sample_code(n - 1) : 0;
      // The fields are wider than in the 13.56 MHz word: the number of samples in bits 1-15, the
      // phase from bit 16, the last code in bits 22-31.
      const uint32_t y = (logging() ? 1u : 0u) | static_cast<uint32_t>(std::min<size_t>(n, 0x7FFF)) << 1 |
                         phase() << 16 | last << 22;
      put_be(*answer, x, 4);
      put_be(*answer, y, 4);
      return 0;
    }
    case 0xAA: {
      if (parameter != 0x06 || p != Bytes{0x00}) return kEpcStatusLayout;
      // 3.0 volts gives 1.31 / 0.00165 = 793 = 0x319, sent as 43 19: the top two bits of the code
      // share the first byte with the fixed 0x40.
      const uint32_t code = static_cast<uint32_t>(std::clamp((battery_volts - 1.69) / 0.00165, 0.0, 1023.0));
      *answer = {static_cast<uint8_t>(0x40 | (code >> 8)), static_cast<uint8_t>(code)};
      return 0;
    }
    default:
      return kEpcStatusNoAnswer;
  }
}

ZemaUhfTag& place_zema_uhf(Reader& reader, Bytes epc) {
  ZemaUhfTag& tag = reader.field().place<ZemaUhfTag>(std::move(epc));
  // Rebuilds the user memory of all such tags in the field when this frame arrives, since nothing
  // else here keeps it current. The handler captures no tag, so it also serves those placed later.
  reader.set_handler(FrameKind::intprotv4, 0x30, [](Reader& r, const Request&) {
    for (ZemaUhfTag* t : r.field().all<ZemaUhfTag>()) t->refresh();
    return pass();
  });
  return tag;
}

void install_zema(Registry& registry) {
  add_iso15693_responder(registry, hf_pass_through);

  registry.demo("zema", [](Reader& reader) {
    auto& hf = reader.field().place<ZemaHfTag>(Bytes{0x21, 0x43, 0x65, 0x87, 0x00, 0x00, 0x1A, 0xE0});
    // Neither demo tag is started here, so both stay idle with no samples until a start command
    // arrives; until then temperature_now() gives 4.0 and 6.0 degrees.
    hf.profile = [](double s) { return 4.0 + 3.0 * std::sin(s / 600.0); };
    auto& uhf = place_zema_uhf(reader, Bytes{0xE2, 0x00, 0x5A, 0x4D, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01});
    uhf.profile = [](double s) { return 6.0 + 2.0 * std::sin(s / 900.0); };
  });
}

}  // namespace zem::sim
