// SPDX-License-Identifier: Apache-2.0
#include "platform/scripted.hpp"

#include <algorithm>
#include <stdexcept>

namespace zem::platform {

namespace {

// True when virtual time a is not later than b, also across the wrap at 2^32.
bool not_later(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) <= 0; }

// Returns 0 to 15, or -1 for anything else, so that the valid digit '0' stays distinct from a bad
// character.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Counts itself in a counter shared with the platform: up on construction, down on destruction.
// The shared_ptr keeps the counter valid even when a library outlives the platform that loaded it.
class ScriptedLibrary final : public Library {
 public:
  ScriptedLibrary(std::map<std::string, void*> symbols, std::shared_ptr<int32_t> alive)
      : symbols_(std::move(symbols)), alive_(std::move(alive)) {
    ++*alive_;
  }
  ~ScriptedLibrary() override { --*alive_; }
  void* symbol(const char* name) override {
    // The map's keys are std::string, which must not be built from a null pointer.
    if (name == nullptr) return nullptr;
    auto it = symbols_.find(name);
    return it == symbols_.end() ? nullptr : it->second;
  }

 private:
  std::map<std::string, void*> symbols_;
  std::shared_ptr<int32_t> alive_;
};

}  // namespace

// `high` holds the first digit of a byte until its partner comes, and is -1 between bytes. "1A"
// stores high = 1, then pushes 1 << 4 | 10 = 26.
Bytes hex(const std::string& text) {
  Bytes out;
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ':' || c == ',') {
      // A separator may stand only between whole bytes: "0 1" throws instead of being read as 01.
      if (high >= 0) throw std::invalid_argument("hex: odd digit count in \"" + text + "\"");
      continue;
    }
    int v = hex_digit(c);
    if (v < 0) throw std::invalid_argument("hex: bad character in \"" + text + "\"");
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("hex: odd digit count in \"" + text + "\"");
  return out;
}

std::string to_hex(const uint8_t* data, size_t n) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  // Two digits and a space for each byte, one character more than the result needs.
  s.reserve(n * 3);
  for (size_t i = 0; i < n; ++i) {
    if (i) s.push_back(' ');
    s.push_back(kDigits[data[i] >> 4]);
    s.push_back(kDigits[data[i] & 0x0F]);
  }
  return s;
}

// The text is parsed here, so a typing error throws while the script is being built and not at the
// later write.
Step reply(const std::string& hex_text, uint32_t delay_ms) {
  return Step{{Piece{delay_ms, hex(hex_text)}}};
}
// A step without pieces still takes its place in the script: it uses up one write, and the next
// write gets the step after it.
Step silence() { return Step{}; }
Step pieces(std::vector<Piece> parts) { return Step{std::move(parts)}; }

// --- ScriptedDevice ------------------------------------------------------------

ScriptedDevice::ScriptedDevice(ScriptedPlatform& platform, std::wstring name)
    : platform_(platform), name_(std::move(name)) {}

uint32_t ScriptedDevice::now() const { return platform_.now(); }

// on_write() asks the responder first, so one left in place would hide the new steps. Bytes
// already queued for arrival stay queued.
void ScriptedDevice::script(std::vector<Step> steps) {
  responder_ = nullptr;
  steps_.assign(std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()));
}

void ScriptedDevice::set_responder(Responder responder) {
  steps_.clear();
  responder_ = std::move(responder);
}

// Inserts before the first entry that is due later, which keeps pending_ sorted by arrival time.
// waiting(), next_arrival(), read() and wait_input() all rely on that order.
void ScriptedDevice::deliver(const Bytes& bytes, uint32_t delay_ms) {
  const uint32_t at = now() + delay_ms;
  // Bytes come out in the order they arrive; bytes due at the same time keep the
  // order in which they were queued.
  auto pos = std::find_if(pending_.begin(), pending_.end(),
                          [&](const Pending& p) { return !not_later(p.at_ms, at); });
  // The bytes go in as one block because an insertion into a deque invalidates `pos`.
  std::vector<Pending> add;
  add.reserve(bytes.size());
  for (uint8_t b : bytes) add.push_back(Pending{at, b});
  pending_.insert(pos, add.begin(), add.end());
}

// An empty write is recorded but uses up no step and does not reach the responder, so a write that
// short_write_by cuts down to nothing leaves the script where it was.
void ScriptedDevice::on_write(const Bytes& bytes) {
  writes_.push_back(WriteRecord{now(), bytes});
  if (bytes.empty()) return;
  if (responder_) {
    // The responder may replace itself; keep the running one alive meanwhile.
    Responder running = responder_;
    running(*this, bytes);
    return;
  }
  if (steps_.empty()) return;
  // Moved out before the pop, which destroys the front element.
  Step step = std::move(steps_.front());
  steps_.pop_front();
  // Delays add up from piece to piece: for a write at 1000, pieces with delays of 10 and 5 ms
  // arrive at 1010 and 1015.
  uint32_t delay = 0;
  for (const Piece& piece : step.reply) {
    delay += piece.delay_ms;
    deliver(piece.bytes, delay);
  }
}

Bytes ScriptedDevice::written_bytes() const {
  Bytes all;
  for (const WriteRecord& w : writes_) all.insert(all.end(), w.bytes.begin(), w.bytes.end());
  return all;
}

// Only records go. The script, the bytes on their way, the current settings and the public fault
// fields stay.
void ScriptedDevice::clear_records() {
  writes_.clear();
  line_calls_.clear();
  baud_changes_.clear();
  timeout_calls_.clear();
  bytes_read_ = 0;
}

uint32_t ScriptedDevice::waiting() const {
  const uint32_t t = now();
  uint32_t count = 0;
  for (const Pending& p : pending_) {
    // The queue is sorted, so nothing behind the first future byte can have arrived.
    if (!not_later(p.at_ms, t)) break;
    ++count;
  }
  return count;
}

std::optional<uint32_t> ScriptedDevice::next_arrival() const {
  const uint32_t t = now();
  for (const Pending& p : pending_) {
    if (!not_later(p.at_ms, t)) return p.at_ms;
  }
  return std::nullopt;
}

// --- ScriptedPlatform ----------------------------------------------------------

ScriptedPlatform::ScriptedPlatform() = default;
ScriptedPlatform::~ScriptedPlatform() = default;

// Each device lives in its own allocation, so the returned reference stays valid when devices_
// grows.
ScriptedDevice& ScriptedPlatform::add_device(const std::wstring& name) {
  devices_.push_back(std::make_unique<ScriptedDevice>(*this, name));
  return *devices_.back();
}

// An attached handle is not counted in opened_, so it neither blocks an exclusive open() nor marks
// the device as open.
int32_t ScriptedPlatform::attach(ScriptedDevice& device) {
  const int32_t h = next_handle_++;
  handles_[h] = &device;
  opened_by_name_[h] = false;
  return h;
}

ScriptedDevice* ScriptedPlatform::device(int32_t handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : it->second;
}

// With duplicate names the device added first is found.
ScriptedDevice* ScriptedPlatform::device(const std::wstring& name) {
  for (auto& d : devices_) {
    if (d->name_ == name) return d.get();
  }
  return nullptr;
}

// The gate for calls that need a working device: nullptr for an unknown handle, a vanished device
// or a hung-up one. close() and hung_up() use device() instead, because they must still reach a
// hung-up device.
ScriptedDevice* ScriptedPlatform::live(int32_t handle) {
  ScriptedDevice* d = device(handle);
  return d != nullptr && !d->vanished && !d->hung_up ? d : nullptr;
}

bool ScriptedPlatform::hung_up(int32_t handle) {
  ScriptedDevice* d = device(handle);
  return d != nullptr && d->hung_up;
}

bool ScriptedPlatform::set_low_latency(int32_t handle) {
  ScriptedDevice* d = live(handle);
  if (d == nullptr) return false;
  // Counted before the ability is checked, so refused requests show up too.
  ++d->low_latency_requests;
  if (!d->has_low_latency) return false;
  d->low_latency = true;
  return true;
}

void ScriptedPlatform::add_library(const std::string& name, std::map<std::string, void*> symbols) {
  libraries_[name] = std::move(symbols);
}

int32_t ScriptedPlatform::open(const std::wstring& name, bool exclusive) {
  ScriptedDevice* d = device(name);
  if (d == nullptr || d->vanished || d->hung_up) return -1;
  // Sharing needs the consent of both sides: the new opener must not ask for exclusive use, and
  // the first one must not have asked for it.
  if (d->opened_ > 0 && (exclusive || d->exclusive_)) return -1;
  const int32_t h = next_handle_++;
  handles_[h] = d;
  opened_by_name_[h] = true;
  if (d->opened_ == 0) d->exclusive_ = exclusive;
  ++d->opened_;
  d->open_ = true;
  return h;
}

bool ScriptedPlatform::close(int32_t handle) {
  ScriptedDevice* d = device(handle);  // a hung-up device still closes
  // A failed close leaves the handle registered, so it can be used or closed again.
  if (d == nullptr || d->vanished || d->refuse_close) return false;
  // Only handles from open() count here; closing an attached one leaves the device's open state
  // alone. The state is reset when the last counted handle goes.
  if (opened_by_name_[handle] && d->opened_ > 0) {
    if (--d->opened_ == 0) {
      d->open_ = false;
      d->exclusive_ = false;
      d->low_latency = false;  // the mode the port had before comes back
    }
  }
  handles_.erase(handle);
  opened_by_name_.erase(handle);
  return true;
}

bool ScriptedPlatform::write(int32_t handle, const uint8_t* data, uint32_t n, uint32_t* written) {
  if (written != nullptr) *written = 0;
  ScriptedDevice* d = live(handle);
  if (d == nullptr || d->refuse_write || (data == nullptr && n > 0)) return false;
  // The comparison keeps the unsigned subtraction from wrapping: n = 5 with short_write_by = 2
  // takes 3, and n = 2 takes 0. The call still succeeds, so a caller sees the shortfall only in
  // *written.
  const uint32_t taken = n > d->short_write_by ? n - d->short_write_by : 0;
  d->on_write(Bytes(data, data + taken));
  if (written != nullptr) *written = taken;
  return true;
}

// Works in two passes: the first walks the queue without changing it, to find how many bytes the
// read gets and when it returns; the second sets the clock and removes those bytes.
bool ScriptedPlatform::read(int32_t handle, uint8_t* data, uint32_t n, uint32_t* got) {
  if (got != nullptr) *got = 0;
  ScriptedDevice* d = live(handle);
  if (d == nullptr || (data == nullptr && n > 0)) return false;

  const Timeouts& t = d->timeouts_;
  const bool at_once = (t.read_interval_ms == 0 && t.read_total_multiplier_ms == 0 &&
                        t.read_total_constant_ms == 0) ||
                       (t.read_interval_ms == 0xFFFFFFFFu && t.read_total_multiplier_ms == 0 &&
                        t.read_total_constant_ms == 0);
  // Computed in 64 bits because the product can exceed 32. A total of 0 means that there is no
  // total limit.
  const uint64_t total = uint64_t{t.read_total_constant_ms} + uint64_t{t.read_total_multiplier_ms} * n;
  const uint32_t start = now_ms_;

  // Walk the queue as the bytes would come in while the read is outstanding.
  uint32_t count = 0;
  uint32_t clock = start;   // when the read returns
  uint32_t last = start;    // when the last byte taken came in
  for (const ScriptedDevice::Pending& p : d->pending_) {
    if (count == n) break;
    if (not_later(p.at_ms, start)) {  // already there
      ++count;
      continue;
    }
    if (at_once) break;
    const uint64_t wait = p.at_ms - start;
    // With a constant of 100, a multiplier of 2 and n = 10 the total is 120, so a byte due 130 ms
    // after the start comes too late and the read ends at start + 120.
    const bool past_total = total > 0 && wait > total;
    // The interval applies only once a byte has been taken. For bytes that were already there it
    // runs from the start of the read, since `last` still equals `start`.
    const bool past_gap = count > 0 && t.read_interval_ms > 0 &&
                          uint64_t{p.at_ms - last} > t.read_interval_ms;
    if (past_total || past_gap) {
      // The earlier limit wins: with a total of 120, an interval of 20 and the last byte at start
      // + 50, the read ends at start + 70. Whichever limit was passed lies before this byte's
      // arrival, so `end` fits in 32 bits for the cast.
      uint64_t end = total > 0 ? total : UINT64_MAX;
      if (count > 0 && t.read_interval_ms > 0) {
        end = std::min<uint64_t>(end, uint64_t{last - start} + t.read_interval_ms);
      }
      clock = start + static_cast<uint32_t>(end);
      break;
    }
    ++count;
    last = p.at_ms;
    // If the loop ends without meeting a limit, the read returns at the arrival of the last byte
    // taken.
    clock = p.at_ms;
  }
  now_ms_ = clock;

  for (uint32_t i = 0; i < count; ++i) {
    data[i] = d->pending_.front().byte;
    d->pending_.pop_front();
  }
  d->bytes_read_ += count;
  if (got != nullptr) *got = count;
  return true;
}

bool ScriptedPlatform::comm_status(int32_t handle, uint32_t* in_queue) {
  ScriptedDevice* d = live(handle);
  if (d == nullptr) return false;
  if (in_queue != nullptr) *in_queue = d->waiting();
  return true;
}

bool ScriptedPlatform::get_line(int32_t handle, LineSettings* out) {
  ScriptedDevice* d = live(handle);
  if (d == nullptr || out == nullptr) return false;
  *out = d->line_;
  return true;
}

bool ScriptedPlatform::set_line(int32_t handle, const LineSettings& settings) {
  ScriptedDevice* d = live(handle);
  if (d == nullptr || d->refuse_line) return false;
  // Must come before line_ is overwritten, as it compares with the old rate.
  if (settings.baud != d->line_.baud) d->baud_changes_.push_back(BaudRecord{now_ms_, settings.baud});
  d->line_ = settings;
  return true;
}

bool ScriptedPlatform::get_timeouts(int32_t handle, Timeouts* out) {
  ScriptedDevice* d = live(handle);
  if (d == nullptr || out == nullptr) return false;
  *out = d->timeouts_;
  return true;
}

bool ScriptedPlatform::set_timeouts(int32_t handle, const Timeouts& timeouts) {
  ScriptedDevice* d = live(handle);
  if (d == nullptr || d->refuse_timeouts) return false;
  d->timeouts_ = timeouts;
  // Recorded even when the values are unchanged, unlike the baud rate in set_line().
  d->timeout_calls_.push_back(TimeoutRecord{now_ms_, timeouts});
  return true;
}

bool ScriptedPlatform::line_function(int32_t handle, LineFunction function) {
  ScriptedDevice* d = live(handle);
  if (d == nullptr || !d->has_modem_lines) return false;
  // Only the call is recorded; modem_bits does not follow it, so modem_status() keeps reporting
  // what the test has set.
  d->line_calls_.push_back(LineRecord{now_ms_, function});
  return true;
}

bool ScriptedPlatform::modem_status(int32_t handle, uint32_t* bits) {
  ScriptedDevice* d = live(handle);
  if (d == nullptr || !d->has_modem_lines || bits == nullptr) return false;
  *bits = d->modem_bits;
  return true;
}

bool ScriptedPlatform::device_control(int32_t handle, uint32_t code, const void* in, uint32_t in_size,
                                      void* /*out*/, uint32_t /*out_size*/, uint32_t* returned) {
  if (returned != nullptr) *returned = 0;
  ScriptedDevice* d = live(handle);
  if (d == nullptr || (in == nullptr && in_size > 0)) return false;
  // Each accepted request replaces the one before. *returned stays 0, also on success.
  d->device_control_code = code;
  const auto* p = static_cast<const uint8_t*>(in);
  d->device_control_input.assign(p, p + in_size);
  return true;
}

void ScriptedPlatform::sleep_ms(uint32_t ms) {
  sleeps_.push_back(ms);
  now_ms_ += ms;
}

void ScriptedPlatform::wait_input(int32_t handle, uint32_t count, uint32_t timeout_ms) {
  if (hung_up(handle)) return;  // nothing will come, and the caller is told so
  ScriptedDevice* d = live(handle);
  if (d == nullptr) {
    // Nothing will ever arrive: the wait lasts its whole time.
    now_ms_ += timeout_ms;
    return;
  }
  // Also ends a wait for 0 bytes, so count is at least 1 below and count - 1 is a valid index.
  if (d->waiting() >= count) return;
  // The pending queue is in arrival order, so the count-th entry completes the wait.
  if (count <= d->pending_.size()) {
    const uint32_t at = d->pending_[count - 1].at_ms;
    // At 1000 with the wanted byte due at 1040, a time-out of 50 moves the clock to 1040, while
    // one of 30 moves it to 1030. The bytes stay queued for read().
    if (uint64_t{at - now_ms_} <= timeout_ms) {
      now_ms_ = at;
      return;
    }
  }
  now_ms_ += timeout_ms;
}

std::unique_ptr<Library> ScriptedPlatform::load_library(const std::string& name) {
  // Logged before the lookup, so that failed loads are listed too.
  library_loads_.push_back(name);
  auto it = libraries_.find(name);
  if (it == libraries_.end()) return nullptr;
  // The library gets its own copy of the symbols, so a later add_library() under the same name
  // does not change it.
  return std::make_unique<ScriptedLibrary>(it->second, libraries_alive_);
}

uint32_t ScriptedPlatform::random() {
  // A 64-bit linear congruential generator; its high half is the value.
  random_state_ = random_state_ * 6364136223846793005u + 1442695040888963407u;
  // The low bits of such a generator repeat after short periods; the high ones are much better
  // mixed.
  return static_cast<uint32_t>(random_state_ >> 32);
}

}  // namespace zem::platform
