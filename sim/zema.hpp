// SPDX-License-Identifier: Apache-2.0
// zema temperature loggers in the virtual reader: the 13.56 MHz variant, spoken to
// through the ISO 15693 pass-through, and the 868 MHz variant, spoken to in a custom
// dialogue of the long-range reader. Both keep their configuration, take a sample on
// their clock once logging has started, and refuse configuration while a password is
// set and has not been given.
//
// 13.56 MHz requests (flags, command, [UID when flag 0x20 is set], data):
//   A0 sel pw(4) password | A1 word 10 | A2 word 9 | A3 setup | A6 passive | A7 word 8
//   start | A8 state | AA battery | AB sel verify | AC word 11 init | 23 first count
//   read blocks | A9 calibration | A5 cal(4) write calibration | AD temperature
// Words are 4 bytes, least significant first. Answers: flags 00 and the data, or
// flags 01 and an error code (0F refused, 10 block outside the memory, 02 a request of
// the wrong layout); on the pass-through 0x7C with the two CRC bytes of the air, on
// 0x7E the data alone (cut to the expected length when one is given; flags alone and
// errors as they are).
// Memory: 64 blocks of 4 bytes; block 0 holds word 8, the log begins at block 1 with
// three 10-bit samples a block (bits 0-9, 10-19, 20-29), or, when word 10 bit 28 asks
// for the battery, one sample, the battery code (bits 10-19) and the sample's number
// (bits 20-31) a block.
//
// 868 MHz commands (the bytes after the transponder handle: command, parameter, n,
// n data bytes), strings most significant byte first:
//   A0 04 05 03 pw(4) | A1 04 03 mode(3) | A2 04 05 limits(5) | A3 14 00 setup (16 bytes)
//   A6 04 00 passive | A7 04 04 start(4) | A8 0D 00 state (8 bytes) | AA 06 01 00 battery
//   AC 04 04 first delay(2) second delay(2)
// A refused command answers the reader's status 04; a malformed one 02. The log lies
// in the user bank: 10-bit samples one after another from the first byte's top bit.
//
// What the configuration means to the models: the log interval in seconds is word 10
// bits 10-24 (868: mode bits 1-15), at least 1; the delay before the first sample in
// seconds is word 11 bits 8-19 (868: first delay string bits 4-15).
// State: word 12 / string Y: bit 0 logging, the sample count (HF bits 1-10, 868 bits
// 1-15), the phase (HF bits 11-13, 868 bits 16-21: 0 idle, 1 waiting, 2 logging,
// 3 full, 4 passive) and the last sample's code (HF bits 14-23, 868 bits 22-31).
// Word 24 / string X: samples above limits 1, 2, 3 and below limit 4, one byte each
// (HF from the least significant byte on, 868 from the most significant byte on).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sim/epc.hpp"
#include "sim/reader.hpp"

namespace zem::sim {

// What both variants share: the clock, the temperature, the samples and the password.
class ZemaLogger {
 public:
  ZemaLogger();

  // Milliseconds on the model's clock (default: the steady clock). Tests hand in the
  // scripted device's virtual clock.
  std::function<uint64_t()> clock_ms;
  // The temperature at a time in seconds since logging started; unset: `celsius`.
  std::function<double(double seconds)> profile;
  double celsius = 21.5;
  double battery_volts = 3.0;
  std::array<uint8_t, 4> calibration = {0x5A, 0x01, 0x7F, 0x80};

  // Logging: started by the start command, stopped by passive mode.
  bool logging() const { return started_; }
  // Samples taken by now (at most `capacity`), as 10-bit codes of the variant.
  size_t sample_count() const;
  double temperature_now() const;
  uint64_t now() const;

  // Password: set (all zero removes it), given, forgotten (as when the transponder
  // leaves the field).
  bool protected_now() const { return password_.has_value() && !unlocked_; }
  void forget_password() { unlocked_ = false; }
  const std::optional<std::array<uint8_t, 4>>& password() const { return password_; }

 protected:
  // The selector 3 sets the password when none is set or it has been given, and gives
  // it otherwise; other selectors give it. False: refused.
  bool password_command(uint8_t selector, const uint8_t* four);
  bool verify() const { return !protected_now(); }
  void start(uint32_t interval_s, uint32_t delay_s);
  void stop();
  // The temperature of sample k.
  double sample_temperature(size_t k) const;
  uint32_t phase() const;

  size_t capacity = 0;

 private:
  bool started_ = false;
  bool stopped_ = false;
  size_t frozen_count_ = 0;
  uint64_t started_ms_ = 0;
  uint32_t interval_s_ = 1;
  uint32_t delay_s_ = 0;
  std::optional<std::array<uint8_t, 4>> password_;
  bool unlocked_ = false;
};

class ZemaHfTag : public Transponder, public ZemaLogger {
 public:
  // uid: 8 bytes in air order (byte 7 = 0xE0).
  explicit ZemaHfTag(Bytes uid);
  std::string name() const override { return "zema-hf"; }

  // The answer to an ISO 15693 request (flags, command, [UID], data), flags first and
  // without CRC; nullopt when the request is not this model's.
  std::optional<Bytes> air(const Bytes& request);

  uint32_t word8 = 0, word9 = 0, word10 = 0, word11 = 0;
  uint32_t state_word12() const;
  uint32_t state_word24() const;
  uint32_t sample_code(size_t k) const;
  // Brings the log blocks up to the samples taken by now.
  void refresh();
};

class ZemaUhfTag : public EpcTag, public ZemaLogger {
 public:
  explicit ZemaUhfTag(Bytes epc);
  std::string name() const override { return "zema-uhf"; }

  uint8_t custom_command(const Bytes& command, Bytes* answer) override;

  std::array<uint8_t, 4> start_string{};
  std::array<uint8_t, 5> limits_string{};
  std::array<uint8_t, 3> mode_string{};
  std::array<uint8_t, 2> first_delay{}, second_delay{};
  uint32_t sample_code(size_t k) const;
  // Writes the samples taken by now into the user bank.
  void refresh();
};

// Places a 868 MHz logger and makes the reader bring every such logger's user bank up
// to date before its EPC commands (so that a byte read sees the samples taken by then).
ZemaUhfTag& place_zema_uhf(Reader& reader, Bytes epc);

}  // namespace zem::sim
