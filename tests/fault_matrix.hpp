// SPDX-License-Identifier: Apache-2.0
// The fault matrix: every export against every fault that the virtual reader can
// inject, each with the result code that export must give.
//
// A row names an export, the band and protocol it runs under, how to call it (with
// outputs of exactly the sizes that the header states, each followed by guard bytes
// that must stay untouched), and what it must return: a profile that many exports
// share ("one exchange: every fault 63, late bytes within the wait still 0"), with
// the few values that differ changed in the row.
//
// A run builds a fresh scripted device, the virtual reader with every family's demo
// transponders, and the process default driver on the virtual clock, opens COM2: by
// name (so the port has the read time-outs of a real open) and calls the export once.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/driver.hpp"
#include "platform/scripted.hpp"
#include "sim/reader.hpp"

namespace zem::matrix {

// Outputs and inputs of one call. Every output comes with guard bytes after it; a
// write past the stated size changes them.
class Buffers {
 public:
  // input_room: zero bytes behind every input (see Disturbance::input_room).
  explicit Buffers(size_t input_room = 0) : input_room_(input_room) {}
  // An output of n bytes (filled with fill).
  uint8_t* out(size_t n, uint8_t fill = 0);
  // An output of one value of T (an in-out value starts as init).
  template <class T>
  T* var(T init = T{}) {
    T* p = reinterpret_cast<T*>(out(sizeof(T)));
    *p = init;
    return p;
  }
  // An output of exactly the size that exports/exports.txt states for it: Size is
  // zem::export_size::EXPORT::PARAMETER, args the arguments its size depends on.
  template <class Size, class... Args>
  typename Size::element* out_for(Args... args) {
    size_t elements = 0;
    if constexpr (sizeof...(Args) == 0) {
      elements = Size::elements;
    } else {
      elements = Size::elements(args...);
    }
    return reinterpret_cast<typename Size::element*>(out(elements * sizeof(typename Size::element)));
  }
  // An output of one element of exactly the type exports/exports.txt states for it (an
  // in-out value starts as init).
  template <class Size>
  typename Size::element* var_for(typename Size::element init = {}) {
    static_assert(Size::elements == 1, "an output of one element");
    return var<typename Size::element>(init);
  }
  // 32-bit input words.
  const uint32_t* words(std::initializer_list<uint32_t> values);
  // Input bytes from hex text ("01 02 03"); stays valid for the call.
  const uint8_t* in(const std::string& hex_text);
  // n input bytes of value fill.
  const uint8_t* in(size_t n, uint8_t fill);
  // The first output whose guard bytes changed, as "output k of n bytes"; empty if none.
  std::string overrun() const;

 private:
  static constexpr size_t kGuard = 32;
  struct Block {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size;
  };
  size_t input_room_;
  std::vector<Block> outs_;
  std::vector<std::vector<uint8_t>> ins_;
  std::vector<std::vector<uint32_t>> words_;
};

using Call = uint32_t (*)(Buffers&, int32_t handle);

// Where the export runs: band, protocol type, and what the row sets up beyond the
// demo transponders just before the call (after the faults are queued): bytes that
// the reader sends unasked, which prepare returns.
struct Setup {
  int32_t band = 1356;
  int32_t protocol = 3;
  sim::Bytes (*prepare)(sim::Reader&, platform::ScriptedDevice&) = nullptr;
};

inline constexpr uint32_t kSkip = 0xFFFFFFFF;  // the fault does not apply to this row
inline constexpr uint32_t kSame = 0xFFFFFFFE;  // the clean run's result

// What a fault on one answer frame gives, where a frame differs from the row's own
// values (kSame: the clean result).
struct FrameFaults {
  uint32_t truncated = 63;
  uint32_t checksum = 63;
  uint32_t start = 63;
  uint32_t echo = 63;
};

// What an export returns under each fault. Faults other than silence, late and split
// hit one answer frame of the clean run at a time (and each in turn).
struct Expect {
  bool traffic = true;      // false: the export writes nothing to the port
  bool listens = false;     // it writes nothing but reads what the reader sends unasked
  uint32_t clean = 0;       // the reader answers as it should
  uint32_t silence = 63;    // the reader answers nothing at all
  uint32_t truncated = 63;  // an answer frame loses its last k bytes, for every k
  uint32_t checksum = 63;   // an answer frame's last byte is inverted
  uint32_t start = 63;      // an answer frame's start byte is wrong
  uint32_t echo = 63;       // the link echo or intprotv4 sequence is off by one
  uint32_t oversize = 63;   // an answer announces the largest length its kind can state,
                            // with a correct checksum
  uint32_t late = kSame;    // every answer comes late_ms late
  uint32_t split = kSame;   // every answer comes byte by byte, 2 ms apart
  uint32_t late_ms = 40;
  // Time bound: the waits that the export's description states, in all, beyond the
  // port's own waits per read (tests/time_bounds_test.cpp).
  uint32_t waits_ms = 0;
  // Frames (of the clean run, in order) whose faults give other results.
  const FrameFaults* frames = nullptr;
  size_t frame_count = 0;
  // The oversized answer, request by request, where they differ.
  const uint32_t* oversizes = nullptr;
  size_t oversize_count = 0;

  // A copy with one value changed.
  constexpr Expect with(uint32_t Expect::*field, uint32_t v) const {
    Expect e = *this;
    e.*field = v;
    return e;
  }
  constexpr Expect with_clean(uint32_t v) const { return with(&Expect::clean, v); }
  constexpr Expect with_silence(uint32_t v) const { return with(&Expect::silence, v); }
  constexpr Expect with_truncated(uint32_t v) const { return with(&Expect::truncated, v); }
  constexpr Expect with_checksum(uint32_t v) const { return with(&Expect::checksum, v); }
  constexpr Expect with_start(uint32_t v) const { return with(&Expect::start, v); }
  constexpr Expect with_oversize(uint32_t v) const { return with(&Expect::oversize, v); }
  constexpr Expect with_split(uint32_t v) const { return with(&Expect::split, v); }
  constexpr Expect with_waits(uint32_t ms) const { return with(&Expect::waits_ms, ms); }
  template <size_t N>
  constexpr Expect with_frames(const FrameFaults (&f)[N]) const {
    Expect e = *this;
    e.frames = f;
    e.frame_count = N;
    return e;
  }
  template <size_t N>
  constexpr Expect with_oversizes(const uint32_t (&v)[N]) const {
    Expect e = *this;
    e.oversizes = v;
    e.oversize_count = N;
    return e;
  }
  // The faults on answer frame f.
  constexpr FrameFaults on_frame(size_t f) const {
    if (f < frame_count) return frames[f];
    return FrameFaults{truncated, checksum, start, echo};
  }
  constexpr uint32_t oversize_of(size_t request) const {
    return request < oversize_count ? oversizes[request] : oversize;
  }
  // Every fault that breaks the answer gives v.
  constexpr Expect failing_with(uint32_t v) const {
    Expect e = *this;
    e.silence = e.truncated = e.checksum = e.start = e.echo = e.oversize = v;
    return e;
  }
};

// The shared profiles.
// One exchange (or a fixed series) that gives 63 for every broken answer.
inline constexpr Expect kExchange{};
// No traffic: the export works on stored settings or its arguments alone; every
// fault leaves its result as it is, and the device sees no write.
inline constexpr Expect kNoTraffic{.traffic = false,
                                   .silence = kSkip,
                                   .truncated = kSkip,
                                   .checksum = kSkip,
                                   .start = kSkip,
                                   .echo = kSkip,
                                   .oversize = kSkip,
                                   .late = kSkip,
                                   .split = kSkip};

// Listening: the export writes nothing and collects what the reader sends on its own.
inline constexpr Expect kListen{.traffic = false, .listens = true, .echo = kSkip, .oversize = kSkip};

struct Row {
  const char* name;
  Setup setup;
  Expect expect;
  Call call;
};

// gtest names a row by its export.
inline void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Every row of the matrix (tests/fault_matrix_rows.cpp).
const std::vector<Row>& rows();
const Row* find_row(const std::string& name);

// The names of the exports, in the order of their description.
std::vector<std::string> exported_names();

// What one call did.
struct Observation {
  uint32_t result = 0;
  size_t writes = 0;                   // write calls that reached the device
  std::vector<sim::Bytes> frames;      // answer pieces the reader delivered, in order
  std::vector<sim::Request> requests;  // requests the reader took
  uint32_t elapsed_ms = 0;             // virtual time of the call
  std::string overrun;                 // an output written past its size
  size_t faults_left = 0;              // queued faults that no answer took
};

// How one run disturbs the reader.
struct Disturbance {
  std::vector<sim::Fault> faults;  // queued before the call, in order
  // Requests numbered from 0: the answer to request `oversize_request` announces the
  // largest length of its frame kind (complete with a correct checksum, or only its
  // header when header_only).
  std::optional<size_t> oversize_request;
  bool header_only = false;
  bool sequenced = false;  // a sequenced port (port type 2) with the reader's link echo
  // Zero bytes behind every input. A row's inputs are sized for its own band; on
  // another an identifier is read as that band's (an 8-byte UID as a 12-byte EPC at
  // 868 MHz), and the header states no size for it.
  size_t input_room = 0;
};

Observation run(const Row& row, const Disturbance& disturbance = {});

// A fault that leaves a frame as it is (to reach the frame after it).
sim::Fault untouched();

// The longest answer of a frame kind: the bytes that a host reads before it knows the
// length (the start, sequence, length and status fields and the first data bytes),
// which the virtual reader sends when the answer stops after its header, and the
// bytes the length announces beyond them, as far as the 1024-byte reply buffer goes.
struct LongFrame {
  const char* kind;
  uint32_t header;
  uint32_t rest;
};
LongFrame long_frame(sim::FrameKind kind);

// The port read time-out for n bytes as the driver sets it on open.
uint32_t read_timeout_ms(uint32_t n);

}  // namespace zem::matrix
