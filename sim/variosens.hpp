// SPDX-License-Identifier: Apache-2.0
// The virtual reader's variosens data-logging label: an ISO 15693 label (IC
// manufacturer 0x17) with a temperature sensor and a logger, reached through the
// pass-through 0x7E (and 0x7C).
//
// Memory: 128 blocks of 4 bytes. Blocks 0 to 7 are the logger's state, which the
// state read 0xB5 answers as 32 bytes (d0..d31):
//   block 0  T1 (bits 0-10), T2 (11-21), C1 (22-31): the factory calibration, locked;
//            T1 and T2 in tenths of a degree with bit 10 the sign
//   block 1  C2 in bits 20-29, locked
//   block 2  d8 the custom value, d9 d10 the custom word, d11 the init value
//   block 3  the start time (the host writes it, e.g. in Unix seconds)
//   block 4  the log timer word: bits 0-17 the interval between samples in seconds
//            (0: no samples), bits 18-31 the number of samples to take (0: until the
//            memory is full)
//   block 5  the log mode word: bits 0-1 the mode (1: keep only samples outside the
//            limits, else every sample), 2-9 a parameter, 10-19 limit 2 (upper) and
//            20-29 limit 1 (lower) as counter values, bits 30 and 31 flags; only the
//            mode and the limits change what the label does
//   block 6  d24 samples above limit 2, d25 bits 0-6 samples below limit 1 (both
//            saturating), d25 bit 7 logging, d26 bit 1 memory full, (d26 >> 2) |
//            (d27 << 6) the number of samples kept
//   block 7  zero
// From block 8 on the kept samples, each a 10-bit counter value in 2 bytes (low byte
// first), two to a block: 240 samples.
//
// Custom commands (flags, command, 0x17, [UID], parameters): 0xB0 init (value: stops
// the logger, clears the samples, the counters and the start time), 0xB1 log mode and
// 0xB2 log timer (4 bytes each, little-endian), 0xB3 custom (value, word), 0xB5 state
// (blocks 0-7), 0xB6 start logging now, 0xB7 timer state (seconds since the start in
// 25 bits, seconds to the next sample capped at 63 in the next 6, logging in bit 31),
// 0xB8 state (d0: 0 idle, 1 logging, 2 finished; d4 the battery in percent; 8 bytes).
// Standard commands: 0x23 read multiple blocks (first, count - 1), 0x21 write single
// block (block, 4 bytes). Errors: 0x01 0x0F bad request, 0x10 no such block, 0x12
// block locked.
//
// The label measures on its clock: sample k (k = 1, 2, ...) is taken at the start
// plus k intervals, and catching up happens whenever it is asked. In-process, give it
// the scripted platform's virtual clock; by default it runs on the steady clock.
//
// Through 0x7E the reader is told an expected answer length E: when E is not 0 it
// hands back the E data bytes after the response flags of a good answer; otherwise
// (E = 0, or an error answer) the whole answer with its two CRC bytes. Through 0x7C
// the whole answer, without CRC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sim/reader.hpp"

namespace zem::sim {

// The factory calibration: counter c1 at t1 degrees, c2 at t2 (tenths of a degree
// are kept).
struct VariosensCalibrationPoints {
  double t1 = -20.0;
  double t2 = 60.0;
  uint16_t c1 = 150;
  uint16_t c2 = 950;
};

class VariosensLabel : public Transponder {
 public:
  static constexpr size_t kBlocks = 128;
  static constexpr size_t kFirstSampleBlock = 8;
  static constexpr size_t kMaxSamples = (kBlocks - kFirstSampleBlock) * 2;

  explicit VariosensLabel(uint32_t serial = 0x5A000001, VariosensCalibrationPoints cal = {});
  std::string name() const override { return "variosens"; }

  // Milliseconds on the label's clock (default: the steady clock).
  std::function<uint64_t()> clock;
  // The temperature in degrees at a clock time (default: 21.5).
  std::function<double(uint64_t)> temperature;
  uint8_t battery_percent = 97;

  // One ISO 15693 request (flags, command, [0x17], [UID], parameters); the answer
  // (flags first, no CRC), or nullopt when the label does not answer it.
  std::optional<Bytes> air(const Bytes& request);

  // The counter value the sensor gives at a temperature (rounded, 0 to 1023).
  uint16_t counter_at(double temperature) const;
  bool logging() const { return logging_; }
  // Samples taken since the start (kept or not).
  uint32_t samples_taken() const { return taken_; }

 private:
  void catch_up();
  void take_sample(uint64_t at_ms);
  uint32_t word(size_t block) const;
  void set_word(size_t block, uint32_t value);

  VariosensCalibrationPoints cal_;
  bool logging_ = false;
  bool finished_ = false;
  uint64_t start_ms_ = 0;
  uint32_t taken_ = 0;
};

}  // namespace zem::sim
