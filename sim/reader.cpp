// SPDX-License-Identifier: Apache-2.0
// The virtual reader: command dispatch, faults and the in-process attachment.
#include "sim/reader.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "platform/scripted.hpp"

namespace zem::sim {

// ---------------------------------------------------------------------------------
// Transponder models

Transponder::Transponder(Bytes id, size_t memory_size, size_t block_size)
    : id_(std::move(id)), memory_(memory_size, 0), block_size_(block_size) {}

// Reads ignore locks. A null out makes this a pure range check.
Access Transponder::read(size_t offset, size_t n, Bytes* out) const {
  // Comparing n with the space left avoids offset + n, which could wrap around. With 64 bytes,
  // offset 60 allows n = 4 but not 5, and offset 64 allows only n = 0.
  if (offset > memory_.size() || n > memory_.size() - offset) return Access::out_of_range;
  if (out) out->assign(memory_.begin() + long(offset), memory_.begin() + long(offset + n));
  return Access::ok;
}

// All or nothing: range and locks are checked over the whole span before the first byte is copied,
// so a refused write leaves the memory as it was.
Access Transponder::write(size_t offset, const Bytes& data) {
  if (offset > memory_.size() || data.size() > memory_.size() - offset) return Access::out_of_range;
  if (any_locked(offset, data.size())) return Access::locked;
  std::copy(data.begin(), data.end(), memory_.begin() + long(offset));
  return Access::ok;
}

std::optional<Bytes> Transponder::read_block(size_t block) const {
  Bytes out;
  if (block_size_ == 0 || block >= block_count()) return std::nullopt;
  read(block * block_size_, block_size_, &out);
  return out;
}

Access Transponder::write_block(size_t block, const Bytes& data) {
  // Only a whole block is accepted; shorter data is refused rather than padded.
  if (block_size_ == 0 || block >= block_count() || data.size() != block_size_) return Access::out_of_range;
  return write(block * block_size_, data);
}

void Transponder::lock_block(size_t block) {
  // The lock list grows on demand, and blocks beyond its end count as unlocked in is_locked().
  if (locked_.size() <= block) locked_.resize(block + 1, false);
  locked_[block] = true;
}

bool Transponder::is_locked(size_t block) const { return block < locked_.size() && locked_[block]; }

bool Transponder::any_locked(size_t offset, size_t n) const {
  // The n == 0 test also protects the loop bound, where offset + n - 1 would wrap at offset 0.
  if (block_size_ == 0 || n == 0) return false;
  // Checks each block the span touches, even partly: with 4-byte blocks, offset 6 and n = 4 cover
  // bytes 6 to 9, so blocks 1 and 2.
  for (size_t b = offset / block_size_; b <= (offset + n - 1) / block_size_; ++b)
    if (is_locked(b)) return true;
  return false;
}

// The reference is to the object the shared pointer owns, not to the list's element, so it
// survives later changes of the list while that object is alive.
Transponder& Field::place(std::shared_ptr<Transponder> t) {
  items_.push_back(std::move(t));
  return *items_.back();
}

bool Field::remove(const Transponder& t) {
  // Matches by address, so another transponder with the same ID stays. If the field was the last
  // owner, the caller's reference is dead after the erase.
  auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == &t; });
  if (it == items_.end()) return false;
  items_.erase(it);
  return true;
}

// ---------------------------------------------------------------------------------
// The registry

Handler only_if(RequestTest test, Handler handler) {
  // When the test fails the handler is not run at all, and pass() lets dispatch() go on to the
  // next candidate.
  return [test = std::move(test), handler = std::move(handler)](Reader& reader, const Request& request) {
    return test(request) ? handler(reader, request) : pass();
  };
}

RequestTest data_size_is(size_t n) {
  return [n](const Request& request) { return request.data.size() == n; };
}

// Handlers of one key add up instead of replacing each other, and are tried in the order they were
// registered.
void Registry::handler(FrameKind kind, uint16_t command, Handler handler) {
  handlers_[{kind, command}].push_back(std::move(handler));
}

void Registry::handler(std::initializer_list<FrameKind> kinds, uint16_t command, Handler handler) {
  // this-> is needed because the parameter named handler hides the method. Each kind gets its own
  // copy of the handler.
  for (FrameKind k : kinds) this->handler(k, command, handler);
}

void Registry::commands(FrameKind kind, std::initializer_list<std::pair<uint16_t, Handler>> rows) {
  for (const auto& [command, h] : rows) handler(kind, command, h);
}

// Unlike handler(), a second call for the same kind replaces the first.
void Registry::default_handler(FrameKind kind, Handler handler) { defaults_[kind] = std::move(handler); }

// std::move is only a cast here; the pointer is moved from in the assignment, after codec->kind()
// has been read. A registered codec takes precedence over the built-in one in codec_for().
void Registry::codec(std::shared_ptr<const Codec> codec) { codecs_[codec->kind()] = std::move(codec); }

void Registry::demo(const std::string& name, std::function<void(Reader&)> setup) {
  demos_.emplace_back(name, std::move(setup));
}

void Registry::idle(std::function<void(Reader&)> hook) { idle_.push_back(std::move(hook)); }

const std::vector<Handler>* Registry::handlers(FrameKind kind, uint16_t command) const {
  auto it = handlers_.find({kind, command});
  return it != handlers_.end() ? &it->second : nullptr;
}

const Handler* Registry::default_for(FrameKind kind) const {
  auto it = defaults_.find(kind);
  return it != defaults_.end() ? &it->second : nullptr;
}

const Codec* Registry::codec_for(FrameKind kind) const {
  auto it = codecs_.find(kind);
  if (it != codecs_.end()) return it->second.get();
  return builtin_codec(kind);
}

std::vector<std::string> Registry::demo_names() const {
  // Several setups may share a demo name. They are sorted first because unique() drops only
  // neighbouring duplicates.
  std::vector<std::string> names;
  for (const auto& [name, setup] : demos_) names.push_back(name);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Runs every setup registered under the name, not just the first, all under one lock so that no
// request sees a half-filled field. "all" succeeds even when no demo is registered.
bool Registry::place_demo(Reader& reader, const std::string& name) const {
  auto guard = reader.lock();
  bool any = false;
  for (const auto& [demo, setup] : demos_) {
    if (name != "all" && demo != name) continue;
    setup(reader);
    any = true;
  }
  return name == "all" || any;
}

void Registry::run_idle(Reader& reader) const {
  auto guard = reader.lock();
  for (const auto& hook : idle_) hook(reader);
}

// Filled once on first use, also when several threads arrive together; callers then share it as
// const.
const Registry& installed() {
  static Registry registry;
  static std::once_flag once;
  std::call_once(once, [] { install_all(registry); });
  return registry;
}

const Codec* codec_for(FrameKind kind) { return installed().codec_for(kind); }
std::vector<std::string> demo_names() { return installed().demo_names(); }
bool place_demo(Reader& reader, const std::string& name) { return reader.registry().place_demo(reader, name); }
void run_idle(Reader& reader) { reader.registry().run_idle(reader); }

// ---------------------------------------------------------------------------------
// Identity

void Identity::set_reader_id(uint32_t id, bool wide) {
  // Grows a short identification so that bytes 0 to 7 exist; a longer one keeps its tail.
  if (reader_id.size() < 8) reader_id.resize(8, 0);
  reader_id[0] = uint8_t(id);
  reader_id[1] = uint8_t(id >> 8);
  // The low bytes come first: 0x123456 with wide set gives 56 34 12. Without wide the third byte
  // is zeroed, so an earlier wide ID leaves nothing behind.
  reader_id[2] = wide ? uint8_t(id >> 16) : 0;
  // The top two bits record the width (10 wide, 01 not) and the low six are kept: 0x05 becomes
  // 0x85 or 0x45.
  reader_id[7] = uint8_t((reader_id[7] & 0x3F) | (wide ? 0x80 : 0x40));
}

void Identity::set_version(uint16_t version) {
  if (device_data.size() < 8) device_data.resize(8, 0);
  // Low byte first: version 0x0102 is stored as 02 01, and the other bytes stay as they are.
  device_data[0] = uint8_t(version);
  device_data[1] = uint8_t(version >> 8);
}

// ---------------------------------------------------------------------------------
// The reader

struct Reader::Parsed {
  ParseStatus status = ParseStatus::not_mine;
  size_t consumed = 0;
  Request request;
};

Reader::Reader() = default;
Reader::Reader(Identity identity, ReaderSettings settings)
    : identity_(std::move(identity)), settings_(std::move(settings)) {}

// A device may still hold the responder that attach() gave it; the cleared flag makes that
// responder return before it touches the reader.
Reader::~Reader() { *alive_ = false; }

void Reader::set_handler(FrameKind kind, uint16_t command, Handler handler) {
  auto guard = lock();
  // Replaces an earlier handler of this reader for the key. An empty Handler is meaningful:
  // candidates() then offers nothing, hiding the registry's handlers as well.
  local_handlers_[{kind, command}] = std::move(handler);
}

void Reader::inject(Fault fault) {
  auto guard = lock();
  // Queued faults are used up one per frame in emit(), not one per request, so an answer of two
  // frames takes two.
  faults_.push_back(std::move(fault));
}
void Reader::silence_next() { inject(Fault{.type = Fault::Type::silence}); }
void Reader::truncate_next(size_t bytes) { inject(Fault{.type = Fault::Type::truncate, .count = bytes}); }
void Reader::corrupt_checksum_next() { inject(Fault{.type = Fault::Type::bad_checksum}); }
void Reader::wrong_start_next(uint8_t start) { inject(Fault{.type = Fault::Type::wrong_start, .value = start}); }
void Reader::wrong_sequence_next() { inject(Fault{.type = Fault::Type::wrong_sequence}); }
void Reader::split_next(std::vector<Fault::Piece> pieces) {
  inject(Fault{.type = Fault::Type::split, .pieces = std::move(pieces)});
}
void Reader::delay_next(uint32_t delay_ms) { inject(Fault{.type = Fault::Type::delay, .delay_ms = delay_ms}); }
void Reader::inject_from(uint64_t first_request, Fault fault) {
  auto guard = lock();
  // Not used up: applies to each frame once the request count reaches first_request, except where
  // a queued fault takes its place.
  lasting_fault_.emplace(first_request, std::move(fault));
}

// Tries every frame kind the reader knows on the bytes at the front of its input:
// the protocol setting's kind first. A whole frame of any kind wins; otherwise, while
// some kind still waits for more bytes, the reader waits too.
Reader::Parsed Reader::parse_any(const uint8_t* bytes, size_t n) const {
  // The order matters when the same bytes form a whole frame in more than one kind: the first
  // match wins.
  std::vector<FrameKind> order;
  auto preferred = kind_of_protocol(settings_.protocol).value_or(FrameKind::classic);
  if (preferred == FrameKind::tunnel) preferred = FrameKind::intprotv4;  // one parser for both
  order.push_back(preferred);
  for (FrameKind k : {FrameKind::classic, FrameKind::sum, FrameKind::len, FrameKind::intprotv4, FrameKind::cn})
    if (k != preferred) order.push_back(k);

  ParseContext context{.sequenced = settings_.sequenced_port};
  Parsed incomplete, bad;
  bool any_incomplete = false, any_bad = false;
  for (FrameKind k : order) {
    const Codec* codec = registry_->codec_for(k);
    if (codec == nullptr) continue;
    ParseResult r = codec->parse(bytes, n, context);
    // A codec's result counts only if it consumed between 1 and n bytes, since receive() erases
    // that many from its input.
    if (r.status == ParseStatus::frame && r.consumed > 0 && r.consumed <= n)
      return Parsed{ParseStatus::frame, r.consumed, std::move(r.request)};
    if (r.status == ParseStatus::incomplete) any_incomplete = true;
    // Keeps the first bad result, so the preferred kind decides how many bytes are dropped.
    if (r.status == ParseStatus::bad && !any_bad && r.consumed > 0) {
      any_bad = true;
      bad = Parsed{ParseStatus::bad, std::min(r.consumed, n), {}};
    }
  }
  // Waiting comes before bad, because dropping bytes now could destroy a frame that another kind
  // is still collecting.
  if (any_incomplete) return Parsed{ParseStatus::incomplete, 0, {}};
  if (any_bad) return bad;
  // No kind recognises the start: giving up a single byte lets the search resume at the next one.
  return Parsed{ParseStatus::not_mine, 1, {}};
}

std::vector<Delivery> Reader::receive(const uint8_t* bytes, size_t n, bool new_write) {
  auto guard = lock();
  std::vector<Delivery> out;
  if (n == 0) return out;
  // A frame left unfinished by an earlier write is given up when the host starts
  // over with a frame of its own (a real reader times out between bytes).
  if (new_write && !input_.empty() && parse_any(bytes, n).status == ParseStatus::frame) input_.clear();
  input_.insert(input_.end(), bytes, bytes + n);
  while (!input_.empty()) {
    Parsed p = parse_any(input_.data(), input_.size());
    // The unfinished bytes stay in input_ for the next call.
    if (p.status == ParseStatus::incomplete) break;
    // Removes at least one byte, so the loop always ends.
    input_.erase(input_.begin(), input_.begin() + long(std::max<size_t>(p.consumed, 1)));
    if (p.status == ParseStatus::frame) dispatch(p.request, out);
  }
  // Each request's times start from zero, and faults can delay a frame past later ones: with the
  // first answer delayed to 500 ms and the second due at 0, the second goes first. The stable sort
  // keeps the order of equal times.
  std::stable_sort(out.begin(), out.end(), [](const Delivery& a, const Delivery& b) { return a.at_us < b.at_us; });
  return out;
}

// Joins the deliveries in time order and drops their times, so delays are not visible to the
// caller.
Bytes Reader::answer(const Bytes& request) {
  Bytes all;
  for (const Delivery& d : receive(request)) all.insert(all.end(), d.bytes.begin(), d.bytes.end());
  return all;
}

// The handlers that may take a request, in the order they are tried (see "Sharing a
// command" in reader.hpp).
std::vector<Reader::Candidate> Reader::candidates(const Request& request) const {
  std::vector<Candidate> out;
  auto local = local_handlers_.find({request.kind, request.command});
  // Local handlers come first, then the registry's shared ones, then the default for the frame
  // kind. A local handler that passes therefore falls through to the installed behaviour.
  if (local != local_handlers_.end()) {
    if (!local->second) return out;  // this reader lacks the command
    out.push_back({local->second, false});
  }
  // The shared mark limits the overlap check in dispatch() to these; a local handler or the
  // default may cover the same requests.
  if (const std::vector<Handler>* shared = registry_->handlers(request.kind, request.command))
    for (const Handler& h : *shared) out.push_back({h, true});
  if (const Handler* d = registry_->default_for(request.kind)) out.push_back({*d, false});
  return out;
}

namespace {

// Builds with assertions check that no two of the registry's handlers of a key take
// one request.
#ifdef NDEBUG
constexpr bool kCheckSharedKeys = false;
#else
constexpr bool kCheckSharedKeys = true;
#endif

}  // namespace

// Whether the handler takes the request (a handler that fails takes it too).
bool Reader::try_handler(const Handler& handler, const Request& request, Answer& answer) {
  // Catching here keeps a failing handler from ending the thread that serves the reader. It counts
  // as taken, so no later handler answers in its place.
  try {
    answer = handler(*this, request);
  } catch (const std::exception& e) {
    // Taken, but nothing is sent.
    std::fprintf(stderr, "zemsim: handler for %s command 0x%02X failed: %s\n", kind_name(request.kind),
                 unsigned(request.command), e.what());
    answer = no_answer();
    answer.failed = true;
    return true;
  }
  return !answer.passed;
}

void Reader::dispatch(const Request& request, std::vector<Delivery>& out) {
  Answer answer;
  bool taken = false, answered = false;
  // Counted before the hook runs, so requests lost to an absent reader also move the count that
  // inject_from() compares with. The first request is number 1.
  ++requests_;
  if (request_hook_ && !request_hook_(*this)) {
    // The reader is not there: the request goes unanswered.
    if (handled_.size() >= log_limit_) handled_.erase(handled_.begin());
    handled_.push_back(Handled{request, false});
    return;
  }
  const std::vector<Candidate> list = candidates(request);
  for (size_t i = 0; i < list.size() && !taken; ++i) {
    if (!try_handler(list[i].handler, request, answer)) continue;
    taken = true;
    // Records that a handler took the request without failing; a fault that later swallows the
    // frame does not change it.
    answered = !answer.failed;
    if (!kCheckSharedKeys || !list[i].shared) break;
    // The check really calls the remaining shared handlers, so a handler must pass before it
    // changes anything.
    for (size_t j = i + 1; j < list.size(); ++j) {
      Answer other;
      if (!list[j].shared || !try_handler(list[j].handler, request, other)) continue;
      std::fprintf(stderr,
                   "zemsim: two handlers take %s command 0x%02X (the %zu. and the %zu. installed "
                   "for it); each must pass the other's requests\n",
                   kind_name(request.kind), unsigned(request.command), i + 1, j + 1);
      std::abort();
    }
  }
  if (!taken) {
    answer = no_answer();
    // Without this setting an unknown command stays silent and is logged as unanswered.
    if (settings_.unknown_command_status) {
      answer = status_only(*settings_.unknown_command_status);
      answered = true;
    }
  }
  if (handled_.size() >= log_limit_) handled_.erase(handled_.begin());
  handled_.push_back(Handled{request, answered});

  // Delays add up from frame to frame: a turnaround of 5 ms and delays of 0 and 20 ms give 5000
  // and 25000 us.
  uint64_t at_us = uint64_t(settings_.turnaround_ms) * 1000;
  for (const Reply& reply : answer.frames) {
    at_us += uint64_t(reply.delay_ms) * 1000;
    emit(request, reply, at_us, out);
  }
}

void Reader::emit(const Request& request, const Reply& reply_in, uint64_t at_us, std::vector<Delivery>& out) {
  std::optional<Fault> fault;
  // A queued fault goes before the lasting one and is removed even if it has no effect on this
  // frame.
  if (!faults_.empty()) {
    fault = std::move(faults_.front());
    faults_.erase(faults_.begin());
  } else if (lasting_fault_ && requests_ >= lasting_fault_->first) {
    fault = lasting_fault_->second;
  }
  using T = Fault::Type;
  if (fault && fault->type == T::silence) return;

  Reply reply = reply_in;
  // Only these two kinds get the host's link byte back; for them a wrong sequence alters that byte
  // further down instead of the reply.
  const bool echoed = request.link_sequence.has_value() &&
                      (request.kind == FrameKind::classic || request.kind == FrameKind::sum);
  const bool sequenced_kind = request.kind == FrameKind::intprotv4 || request.kind == FrameKind::tunnel;
  // Faults that the checksum covers shape the reply before it is framed.
  if (fault && fault->type == T::wrong_start) reply.start = fault->value;
  if (fault && fault->type == T::wrong_sequence && !echoed && sequenced_kind)
    reply.sequence = uint8_t(reply.sequence.value_or(request.sequence) + 1);

  Bytes frame;
  // Raw bytes bypass the codec, so the start and sequence set on the reply above do not reach
  // them.
  if (!reply.raw.empty()) {
    frame = reply.raw;
  } else if (const Codec* codec = registry_->codec_for(request.kind)) {
    frame = codec->build(request, reply);
  }
  if (echoed && !frame.empty()) {
    // Must come before the link byte is inserted, while frame[0] is still the start byte. It is
    // set after the codec has run, so the checksum stays as built, and it is skipped for
    // wrong_start so that the injected value goes out unchanged.
    if (settings_.link_flag && !(fault && fault->type == T::wrong_start)) frame[0] |= kLinkFlag;
    uint8_t echo = *request.link_sequence;
    if (fault && fault->type == T::wrong_sequence) echo = uint8_t(echo + 1);
    frame.insert(frame.begin(), echo);
  }
  // Cuts from the end, with the link byte already counted in; min() keeps a count larger than the
  // frame from wrapping around.
  if (fault && fault->type == T::truncate) frame.resize(frame.size() - std::min(frame.size(), fault->count));
  if (fault && fault->type == T::bad_checksum && !frame.empty()) frame.back() ^= 0xFF;
  if (fault && fault->type == T::delay) at_us += uint64_t(fault->delay_ms) * 1000;
  // Nothing to send: the frame was cut away entirely, or no codec exists for the kind.
  if (frame.empty()) return;

  if (fault && fault->type == T::split && !fault->pieces.empty()) {
    size_t pos = 0;
    uint64_t t = at_us;
    for (size_t i = 0; i < fault->pieces.size() && pos < frame.size(); ++i) {
      const auto& piece = fault->pieces[i];
      t += uint64_t(piece.delay_ms) * 1000;
      // The final piece, or one with a size of 0, takes all that is left, so no byte is lost. Ten
      // bytes split as 3 and then 0 go out as 3 and 7.
      const bool last = i + 1 == fault->pieces.size() || piece.bytes == 0;
      const size_t take = last ? frame.size() - pos : std::min(piece.bytes, frame.size() - pos);
      out.push_back(Delivery{t, Bytes(frame.begin() + long(pos), frame.begin() + long(pos + take))});
      pos += take;
      if (last) break;
    }
    return;
  }
  out.push_back(Delivery{at_us, std::move(frame)});
}

// Goes through emit() like an answer, so it also uses up a queued fault, but it does not raise the
// request count. The bytes are returned even when no outlet is set.
Bytes Reader::send_unasked(const Reply& reply, std::optional<FrameKind> kind) {
  auto guard = lock();
  Request request;
  request.kind = kind.value_or(kind_of_protocol(settings_.protocol).value_or(FrameKind::classic));
  std::vector<Delivery> out;
  emit(request, reply, 0, out);
  Bytes all;
  for (const Delivery& d : out) {
    if (outlet_) outlet_(d);
    all.insert(all.end(), d.bytes.begin(), d.bytes.end());
  }
  return all;
}

namespace {
// Rounds up so that a short delay does not turn into none: 1 us gives 1 ms, 1000 gives 1, 1001
// gives 2.
uint32_t to_ms(uint64_t us) { return uint32_t((us + 999) / 1000); }
}  // namespace

// The outlet keeps a plain pointer to the device, so the device must outlive the attachment or
// detach() must come first. set_dsr() takes the lock again while it is held here, which requires a
// lock the same thread can take twice.
void Reader::attach(platform::ScriptedDevice& device) {
  auto guard = lock();
  attached_ = &device;
  std::weak_ptr<bool> alive = alive_;
  device.set_responder([this, alive](platform::ScriptedDevice& dev, const platform::Bytes& written) {
    // expired() covers a reader whose members are gone, the flag one whose destructor has begun.
    if (alive.expired() || !*alive.lock()) return;
    // Each write of the device counts as a new host write, so a whole frame in it replaces an
    // unfinished one.
    for (const Delivery& d : receive(written.data(), written.size(), true)) dev.deliver(d.bytes, to_ms(d.at_us));
  });
  platform::ScriptedDevice* dev = &device;
  set_outlet([dev](const Delivery& d) { dev->deliver(d.bytes, to_ms(d.at_us)); });
  // Passes on a line state that was set before any device was attached.
  set_dsr(dsr_);
}

void Reader::set_dsr(bool on) {
  auto guard = lock();
  // Remembered even without a device, for attach() to apply.
  dsr_ = on;
  if (attached_ == nullptr) return;
  if (on) {
    attached_->modem_bits |= platform::kModemDsr;
  } else {
    attached_->modem_bits &= ~platform::kModemDsr;
  }
}

void Reader::detach() {
  auto guard = lock();
  if (attached_) attached_->set_responder(nullptr);
  attached_ = nullptr;
  // From here on send_unasked() only returns its bytes.
  outlet_ = nullptr;
}

}  // namespace zem::sim
