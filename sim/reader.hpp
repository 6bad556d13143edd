// SPDX-License-Identifier: Apache-2.0
// The virtual reader: the device side of the serial line, with its command table,
// its field of transponder models, per-family state and fault injection.
//
// Bytes that a host writes go through the frame layer (sim/frames.hpp): every frame
// kind the reader knows is tried, the kind of the reader's protocol setting first, so
// that the classic frames that many family commands build directly are understood
// under every protocol type. A whole request is looked up in the command table by
// (frame kind, command); the handler's answer is wrapped in the frame kind of the
// request (on a sequenced port preceded by the request's link sequence byte), the
// next queued fault is applied, and the bytes are delivered.
//
// Several families of the reader use the same command byte and tell their requests
// apart by the data (classic 0x12 is the Titan block write with 5 data bytes and the
// zemd temperature read with none). So a key may have several handlers: each takes
// only its own requests and passes the rest on (see "Sharing a command" below).
//
// Family files add their commands and models in sim/<family>.cpp without touching
// this file, in an install function that sim/install.cpp calls:
//
//   // sim/zemd.cpp
//   #include "sim/reader.hpp"
//   namespace zem::sim {
//   namespace {
//   class ZemdTag : public Transponder {
//    public:
//     explicit ZemdTag(Bytes id) : Transponder(std::move(id), 64, 4) {}
//     std::string name() const override { return "zemd"; }
//   };
//   struct ZemdState { uint8_t selected_block = 0; };  // the reader's own memory
//
//   Answer read_block(Reader& reader, const Request& request) {
//     auto* tag = reader.field().find<ZemdTag>();
//     if (tag == nullptr) return status_only(0x01);         // nobody in the field
//     if (request.data.size() != 1) return status_only(0x02);
//     reader.state<ZemdState>().selected_block = request.data[0];
//     auto block = tag->read_block(request.data[0]);
//     if (!block) return status_only(0x11);
//     return ok(*block);
//   }
//   }  // namespace
//   void install_zemd(Registry& r) {            // declared in sim/install.hpp
//     r.handler(FrameKind::classic, 0x82, read_block);
//     r.demo("zemd", [](Reader& r) { r.field().place<ZemdTag>(from_hex("01 02 03 04")); });
//   }
//   }  // namespace zem::sim
//
// and one line in install_all (sim/install.cpp): install_zemd(registry);
//
// A test on the scripted device:
//
//   platform::ScriptedPlatform platform;
//   auto& device = platform.add_device(L"COM2:");
//   sim::Reader reader;                       // declare after the platform
//   reader.attach(device);                    // answers in-process, on the virtual clock
//   reader.field().place<ZemdTag>(sim::from_hex("01 02 03 04"));
//   reader.truncate_next(2);                  // the next answer loses its last 2 bytes
//   ... run the driver against "COM2:" ...
//
// zemsim and `zemctl --simulate` serve the same reader on a pseudo-terminal (PtyServer).
//
// Sim files must not call library-internal functions (core/, families/): zemctl links
// the virtual reader against the shared library, which exports only the C functions.
#pragma once

#include <any>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/state_slots.hpp"
#include "sim/frames.hpp"

namespace zem::platform {
class ScriptedDevice;
}

namespace zem::sim {

class Reader;

// ---------------------------------------------------------------------------------
// Transponder models

// Result of a memory access on a model.
enum class Access : uint8_t { ok, out_of_range, locked };

// The common part of every transponder model: identifier, memory in blocks, and a
// lock flag per block. Family files derive their models and add what their commands
// need (passwords, sensors, modes).
class Transponder {
 public:
  explicit Transponder(Bytes id = {}, size_t memory_size = 0, size_t block_size = 4);
  virtual ~Transponder() = default;
  // A short name for listings ("iso15693", "zemd").
  virtual std::string name() const { return "transponder"; }

  const Bytes& id() const { return id_; }
  void set_id(Bytes id) { id_ = std::move(id); }

  Bytes& memory() { return memory_; }
  const Bytes& memory() const { return memory_; }
  size_t block_size() const { return block_size_; }
  size_t block_count() const { return block_size_ == 0 ? 0 : memory_.size() / block_size_; }

  // Byte access; a range that does not fit gives out_of_range (nothing read or
  // written), a write touching a locked block gives locked (nothing written).
  Access read(size_t offset, size_t n, Bytes* out) const;
  Access write(size_t offset, const Bytes& data);
  // Block access (block_size bytes each).
  std::optional<Bytes> read_block(size_t block) const;
  Access write_block(size_t block, const Bytes& data);

  void lock_block(size_t block);
  bool is_locked(size_t block) const;
  bool any_locked(size_t offset, size_t n) const;

  // Flags many air protocols know; models use them as they see fit.
  bool selected = false;
  bool quiet = false;

 private:
  Bytes id_;
  Bytes memory_;
  size_t block_size_;
  std::vector<bool> locked_;
};

// The transponders in the reader's field, in the order they were placed.
class Field {
 public:
  // Places a new model of type T built from args; returns it.
  template <class T, class... Args>
  T& place(Args&&... args) {
    auto p = std::make_shared<T>(std::forward<Args>(args)...);
    T& ref = *p;
    items_.push_back(std::move(p));
    return ref;
  }
  Transponder& place(std::shared_ptr<Transponder> t);
  // Removes one model; false when it is not in the field.
  bool remove(const Transponder& t);
  // Removes every model of type T (or derived); returns how many.
  template <class T>
  size_t remove_all() {
    size_t before = items_.size();
    std::erase_if(items_, [](const auto& p) { return dynamic_cast<T*>(p.get()) != nullptr; });
    return before - items_.size();
  }
  void clear() { items_.clear(); }

  // The first model of type T (or derived), or nullptr.
  template <class T = Transponder>
  T* find() const {
    for (const auto& p : items_)
      if (auto* t = dynamic_cast<T*>(p.get())) return t;
    return nullptr;
  }
  // The first model of type T whose identifier is id, or nullptr.
  template <class T = Transponder>
  T* find(const Bytes& id) const {
    for (const auto& p : items_)
      if (auto* t = dynamic_cast<T*>(p.get()); t != nullptr && t->id() == id) return t;
    return nullptr;
  }
  // The first model of type T for which pred(T&) is true, or nullptr.
  template <class T = Transponder, class Pred>
  T* find_if(Pred pred) const {
    for (const auto& p : items_)
      if (auto* t = dynamic_cast<T*>(p.get()); t != nullptr && pred(*t)) return t;
    return nullptr;
  }
  // Every model of type T, in placing order.
  template <class T = Transponder>
  std::vector<T*> all() const {
    std::vector<T*> out;
    for (const auto& p : items_)
      if (auto* t = dynamic_cast<T*>(p.get())) out.push_back(t);
    return out;
  }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

 private:
  std::vector<std::shared_ptr<Transponder>> items_;
};

// ---------------------------------------------------------------------------------
// Commands

// What a handler answers: no frame (silence), one frame, or a series of frames (a
// command that streams one answer per transponder). Each frame's delay_ms counts from
// the previous frame (the first: from the request, after the reader's turnaround).
struct Answer {
  std::vector<Reply> frames;
  bool passed = false;  // the handler declined the request (pass())
  bool failed = false;  // the handler failed: the request is taken, nothing is sent
  Answer() = default;
  Answer(Reply reply) { frames.push_back(std::move(reply)); }  // NOLINT: implicit on purpose
  Answer(std::vector<Reply> replies) : frames(std::move(replies)) {}  // NOLINT
};
// The request is taken and nothing is sent.
inline Answer no_answer() { return {}; }
// The request is not this handler's: the next handler of its key is tried.
inline Answer pass() {
  Answer a;
  a.passed = true;
  return a;
}

using Handler = std::function<Answer(Reader&, const Request&)>;
using RequestTest = std::function<bool(const Request&)>;

// Sharing a command. A handler declines a request that is not its own by answering
// pass(), or is installed through only_if() with a test on the request. Dispatch
// tries, in this order, until one takes the request:
//   1. the reader's own handler for the key (Reader::set_handler), if any; an empty
//      one makes the reader lack the command, and nothing else is tried;
//   2. the registry's handlers for the key, in the order they were installed;
//   3. the kind's default handler (Registry::default_handler).
// A request that none of them takes gets the unknown-command behaviour
// (ReaderSettings::unknown_command_status, else no answer). The registry's handlers of
// one key take disjoint sets of requests: in builds with assertions (the tests' and
// every debug build) the reader asks the others after the one that took a request,
// and stops the process, naming the key, when a second one takes it too.
//
//   // sim/lf.cpp: 01 12 05 block d0 d1 d2 d3
//   r.handler(FrameKind::classic, 0x12, only_if(data_size_is(5), titan_write));
//   // sim/classic_tags.cpp: 01 12 00
//   r.handler(FrameKind::classic, 0x12, only_if(data_size_is(0), zemd_temperature));
//
// A handler that answers the requests that test true and passes the others.
Handler only_if(RequestTest test, Handler handler);
// True for requests that carry exactly n data bytes.
RequestTest data_size_is(size_t n);

// Every built-in kind (sum, classic, intprotv4, len, tunnel): for commands that a
// reader answers under any frame.
inline constexpr std::initializer_list<FrameKind> kAnyBuiltinKind = {
    FrameKind::sum, FrameKind::classic, FrameKind::intprotv4, FrameKind::len, FrameKind::tunnel};

// What the families install into the virtual reader: command handlers, default
// handlers, codecs, demo set-ups, idle hooks, and tables of a family's own (the
// ISO 15693 responders of sim/hf_passthrough.hpp, the EPC sub-commands of
// sim/epc.hpp). Each family fills it in its install function, and install_all calls
// them in the order written in sim/install.cpp; nothing registers itself. A reader
// uses the process-wide registry (installed()) unless given another, so that a test
// can build one of its own.
class Registry {
 public:
  // Adds a handler for (kind, command), tried after those of the key installed before.
  void handler(FrameKind kind, uint16_t command, Handler handler);
  void handler(std::initializer_list<FrameKind> kinds, uint16_t command, Handler handler);
  // A family's command table: a handler for each (command, handler) row, in order.
  void commands(FrameKind kind, std::initializer_list<std::pair<uint16_t, Handler>> rows);
  // A handler for every command of a kind that no handler of its own takes (a codec of
  // its own, such as the cn module's, may dispatch everything itself).
  void default_handler(FrameKind kind, Handler handler);
  // A codec for a frame kind without a built-in one (the cn module's messages). Its
  // parse() fills Request.command with what its handlers are installed under.
  void codec(std::shared_ptr<const Codec> codec);
  // A demo set-up: a family puts its demo transponders into a reader (zemsim --demo,
  // zemctl --simulate). "all" places every demo in the order of installation.
  void demo(const std::string& name, std::function<void(Reader&)> setup);
  // Work that a device behind the reader does on its own (a GPS receiver streaming
  // its sentences): the pseudo-terminal server calls run_idle about every 50 ms, with
  // the reader locked; hooks send with Reader::send_unasked. Run in the order of
  // installation.
  void idle(std::function<void(Reader&)> hook);
  // A family's own table of type T, default-built on first use.
  template <class T>
  T& table() {
    return tables_.get<T>();
  }
  template <class T>
  const T& table() const {
    return tables_.get<T>();
  }

  // The handlers of a key in the order they are tried (null when it has none), and the
  // kind's default (null when it has none).
  const std::vector<Handler>* handlers(FrameKind kind, uint16_t command) const;
  const Handler* default_for(FrameKind kind) const;
  // The codec of a kind: an installed one, else the built-in one, else nullptr.
  const Codec* codec_for(FrameKind kind) const;
  // The demo names, sorted, without repeats.
  std::vector<std::string> demo_names() const;
  // Runs the set-ups of that name (false when there is none), or every one ("all"),
  // in the order of installation.
  bool place_demo(Reader& reader, const std::string& name) const;
  void run_idle(Reader& reader) const;

 private:
  std::map<std::pair<FrameKind, uint16_t>, std::vector<Handler>> handlers_;
  std::map<FrameKind, Handler> defaults_;
  std::map<FrameKind, std::shared_ptr<const Codec>> codecs_;
  std::vector<std::pair<std::string, std::function<void(Reader&)>>> demos_;
  std::vector<std::function<void(Reader&)>> idle_;
  mutable StateSlots tables_;
};

// Installs every family of the virtual reader into the registry, in the order written
// in sim/install.cpp.
void install_all(Registry& registry);
// The process-wide registry: install_all, done once on first use; not changed after.
const Registry& installed();

// The process-wide registry's, for callers without a reader at hand.
const Codec* codec_for(FrameKind kind);
std::vector<std::string> demo_names();
// The reader's registry's.
bool place_demo(Reader& reader, const std::string& name);
void run_idle(Reader& reader);

// ---------------------------------------------------------------------------------
// The reader

// What 0xF6 (reader identification) and 0x17 (device information) answer.
struct Identity {
  // 0xF6 data: bytes 0..2 the identifier (low byte first); data byte 7 with bits
  // 0xC0 = 0x80 marks a 24-bit identifier, otherwise it has 16 bits.
  Bytes reader_id = {0x34, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40};
  // 0x17 data: exactly 8 bytes; bytes 0 and 1 are the version (low byte first).
  Bytes device_data = {0x55, 0x10, 0x5A, 0x45, 0x4D, 0x52, 0x00, 0x01};

  // Sets reader_id for an identifier of 16 or 24 bits.
  void set_reader_id(uint32_t id, bool wide);
  // Sets the version bytes of device_data.
  void set_version(uint16_t version);
};

struct ReaderSettings {
  // The host's protocol type: its frame kind is tried first when bytes fit several.
  int32_t protocol = 3;
  // The host writes on a sequenced port: classic and protocol-2 requests carry a
  // trailing link sequence byte, which the answer echoes in front of its frame.
  bool sequenced_port = false;
  // On a sequenced port, set bit 0x40 (the link flag) of the start byte after the echo.
  bool link_flag = false;
  // Time from a request to the first byte of its answer (virtual ms in-process).
  uint32_t turnaround_ms = 0;
  // The status answered to a command without a handler; nullopt: no answer at all.
  std::optional<uint8_t> unknown_command_status;
  // On a pseudo-terminal: after answering this many requests the reader hangs up (its
  // side of the terminal closes, as when a reader is unplugged); 0: never.
  uint32_t hang_up_after = 0;
};

// Faults, each applied to one frame that the reader sends (queued in order; each
// answer frame takes the next one).
struct Fault {
  enum class Type : uint8_t {
    silence,         // the frame is not sent
    truncate,        // the last `count` bytes are not sent
    bad_checksum,    // the last byte is inverted
    wrong_start,     // byte 0 of the frame (after any link echo) becomes `value`
    wrong_sequence,  // the link echo, or else the intprotv4 sequence byte, is off by one
    split,           // sent in `pieces`
    delay,           // sent `delay_ms` later than it would be
  };
  struct Piece {
    size_t bytes = 0;      // 0 on the last piece: the rest
    uint32_t delay_ms = 0;  // after the previous piece (the first: the frame's own time)
  };
  Type type = Type::silence;
  size_t count = 0;
  uint8_t value = 0xFF;
  uint32_t delay_ms = 0;
  std::vector<Piece> pieces;
};

// Bytes the reader sends, at_us after the request was complete (every delivery of
// one batch counts from the same moment).
struct Delivery {
  uint64_t at_us = 0;
  Bytes bytes;
};

// One request the reader handled, for tests that check what arrived.
struct Handled {
  Request request;
  bool answered = false;  // a handler took it (or the unknown-command status answered)
};

class Reader {
 public:
  Reader();
  explicit Reader(Identity identity, ReaderSettings settings = {});
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  Identity& identity() { return identity_; }
  ReaderSettings& settings() { return settings_; }
  Field& field() { return field_; }

  // The registry whose handlers, codecs, demos and tables this reader uses:
  // installed() unless another is given, which must outlive the reader.
  const Registry& registry() const { return *registry_; }
  void use_registry(const Registry& registry) { registry_ = &registry; }

  // Per-family reader-side state, one object per type T, default-built on first use.
  template <class T>
  T& state() {
    return state_.get<T>();
  }
  // Forgets every family's state.
  void reset_state() { state_.clear(); }

  // A handler for this reader only, tried before the process-wide table (a later
  // call for the same key replaces it); what it passes goes on to the table. An empty
  // handler (nullptr) makes this reader lack the command.
  void set_handler(FrameKind kind, uint16_t command, Handler handler);
  void clear_handlers() { local_handlers_.clear(); }

  // Fault injection (see Fault).
  void inject(Fault fault);
  void silence_next();
  void truncate_next(size_t bytes);
  void corrupt_checksum_next();
  void wrong_start_next(uint8_t start = 0xFF);
  void wrong_sequence_next();
  void split_next(std::vector<Fault::Piece> pieces);
  void delay_next(uint32_t delay_ms);
  // A lasting fault: every answer frame to the first_request-th request (1: the first)
  // and to every later one gets it, when no queued fault is due.
  void inject_from(uint64_t first_request, Fault fault);
  void clear_faults() {
    faults_.clear();
    lasting_fault_.reset();
  }
  size_t faults_pending() const { return faults_.size(); }

  // Sends a frame unasked, now, in the given kind (default: the protocol setting's
  // kind). Faults apply to it as to any frame. Needs an attached device or server;
  // returns the bytes (also when nothing is attached).
  Bytes send_unasked(const Reply& reply, std::optional<FrameKind> kind = std::nullopt);

  // The frame layer without a device: takes bytes that the host wrote, returns what
  // the reader sends (in order, with times). new_write marks the start of a host
  // write: an unfinished frame left from earlier writes is dropped when the new bytes
  // begin a frame of their own.
  std::vector<Delivery> receive(const uint8_t* bytes, size_t n, bool new_write = true);
  std::vector<Delivery> receive(const Bytes& bytes) { return receive(bytes.data(), bytes.size()); }
  // Concatenated answer bytes to a host write (for framing tests).
  Bytes answer(const Bytes& request);

  // Called before each whole request is handled (a scenario brings the field up to
  // date there); false: the reader does not answer it (switched off). nullptr: none.
  using RequestHook = std::function<bool(Reader&)>;
  void set_request_hook(RequestHook hook) {
    auto guard = lock();
    request_hook_ = std::move(hook);
  }

  // Requests handled so far, and a way to forget them.
  const std::vector<Handled>& handled() const { return handled_; }
  void clear_handled() { handled_.clear(); }
  // Bytes received that are not yet a whole frame.
  const Bytes& pending_input() const { return input_; }

  // The reader's DSR line, which it raises to signal a find in search mode. In-process
  // it is the DSR bit of the attached device's modem status (kept across attach());
  // a pseudo-terminal has no DSR, so there it is only remembered.
  void set_dsr(bool on);
  bool dsr() const { return dsr_; }

  // Answers every write to the device in-process, on its virtual clock. The reader
  // must outlive the use of the device; it never touches the device after its own
  // destruction. attach() replaces any earlier attachment.
  void attach(platform::ScriptedDevice& device);
  void detach();

  // Serialises the reader between a server thread and the test or tool that changes
  // the field or the settings while it runs.
  std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }

 private:
  friend class PtyServer;
  using Outlet = std::function<void(const Delivery&)>;
  void set_outlet(Outlet outlet) { outlet_ = std::move(outlet); }
  struct Parsed;
  Parsed parse_any(const uint8_t* bytes, size_t n) const;
  struct Candidate {
    Handler handler;
    bool shared = false;  // one of the registry's handlers of the key
  };
  std::vector<Candidate> candidates(const Request& request) const;
  bool try_handler(const Handler& handler, const Request& request, Answer& answer);
  void dispatch(const Request& request, std::vector<Delivery>& out);
  // Frames one reply (link echo, faults) and adds its pieces at time at_us.
  void emit(const Request& request, const Reply& reply, uint64_t at_us, std::vector<Delivery>& out);

  const Registry* registry_ = &installed();
  Identity identity_;
  ReaderSettings settings_;
  Field field_;
  StateSlots state_;
  std::map<std::pair<FrameKind, uint16_t>, Handler> local_handlers_;
  RequestHook request_hook_;
  std::vector<Fault> faults_;
  std::optional<std::pair<uint64_t, Fault>> lasting_fault_;  // (first request, fault)
  uint64_t requests_ = 0;  // every request so far (handled() keeps only the last ones)
  std::vector<Handled> handled_;
  Bytes input_;
  Outlet outlet_;
  platform::ScriptedDevice* attached_ = nullptr;
  bool dsr_ = false;
  uint32_t log_limit_ = 10000;  // handled() keeps at most this many requests
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::recursive_mutex mutex_;
};

// ---------------------------------------------------------------------------------
// The reader on a pseudo-terminal (zemsim, zemctl --simulate)

struct Pacing {
  uint32_t baud = 0;           // answer bytes are sent at this rate (10 bits a byte); 0: at once
  uint32_t turnaround_us = 0;  // from a complete request to the first answer byte
  // The one rate at which the reader hears the host (the terminal's rate as the host
  // set it); at any other the host's bytes are noise to it and get no answer. 0: any.
  uint32_t line_baud = 0;
  // A USB serial adapter's latency timer between the reader and the host: what reaches
  // the adapter is passed on at the next tick of a timer that runs on its own (every
  // latency_timer_ms), or at once when 62 bytes have gathered. 0: no adapter.
  uint32_t latency_timer_ms = 0;
};

class PtyServer {
 public:
  explicit PtyServer(Reader& reader, Pacing pacing = {});
  ~PtyServer();
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  // Creates the pseudo-terminal; false (with a message) when it cannot.
  bool open(std::string* error = nullptr);
  // The device path that a host opens ("/dev/pts/7"); empty before open().
  const std::string& path() const { return path_; }
  // Serves on a thread of its own until stop() or destruction.
  void start();
  // Serves on the calling thread until stop() is called (from another thread or a
  // signal handler through request_stop()).
  void serve();
  void stop();
  // Async-signal-safe: makes serve() return soon.
  void request_stop() { stop_ = true; }

 private:
  void send(const Delivery& d, uint64_t base_us);
  void send_through_adapter(const Delivery& d, uint64_t start_us);
  uint32_t line_baud() const;

  Reader& reader_;
  Pacing pacing_;
  int master_ = -1;
  int slave_ = -1;  // kept open, so the terminal lives between host sessions
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace zem::sim
