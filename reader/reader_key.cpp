// SPDX-License-Identifier: Apache-2.0
#include "reader/reader_key.hpp"

#include "core/command_names.hpp"
#include "core/exchange.hpp"
#include "core/frames.hpp"
#include "core/results.hpp"
#include "reader/reader_control.hpp"

namespace zem::reader {
namespace {

#define READER_KEY_COMMANDS(X) \
  X(kCmdLoadKey, 0x18)         \
  X(kCmdSetRandom, 0xD8)
ZEM_COMMAND_TABLE(READER_KEY_COMMANDS, "reader key", kOnEveryBand, CommandFrames::classic)

// 01 D8 04 v0 v1 v2 v3 (the random value, low byte first): the reader answers
// 01 status 00 CRC and derives the word on its side.
constexpr ClassicCommand kSetRandom{
    .command = kCmdSetRandom, .flush = true, .wait_ms = 20, .length_must_equal = 0};
// 01 18 n+1 key-number k0..kn-1 (scrambled): the reader answers 01 status 00 CRC.
constexpr ClassicCommand kLoadKey{
    .command = kCmdLoadKey, .flush = true, .wait_ms = 20, .length_must_equal = 0};

}  // namespace

const CommandTable& key_command_table() { return kCommandTable; }

uint32_t scrambling_word(const Driver& d) { return d.state<ReaderKeyState>().scrambling_word; }

uint32_t scramble_data(const Driver& d, const uint8_t* input, uint8_t* output) {
  if (input == nullptr || output == nullptr || input[0] == 0) return kNotSupported;
  const uint32_t word = scrambling_word(d);
  const uint8_t low = static_cast<uint8_t>(word);
  const uint8_t high = static_cast<uint8_t>(word >> 8);
  const uint8_t n = input[0];
  output[0] = n;
  for (uint32_t i = 0; i < n; ++i) {
    output[1 + i] = static_cast<uint8_t>(input[1 + i] ^ ((i % 2 == 0) ? low : high));
  }
  return kOk;
}

uint16_t derive_scrambling_word(uint16_t version, uint32_t value) {
  const uint8_t fed[2] = {static_cast<uint8_t>(value), 0x00};
  return crc16(fed, sizeof fed, version);
}

uint32_t set_random(Driver& d, int32_t handle, uint32_t use_given, uint32_t value) {
  if (handle == kNoHandle) return kFailure;
  if (use_given == 0) value = d.platform().random() & 0xFFFF;
  const uint8_t data[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                           static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  const uint32_t result = classic_exchange(d, handle, kSetRandom, data, sizeof data, nullptr);
  if (result != kOk) return result;
  uint32_t version = 0;
  const uint32_t info = get_device_information(d, handle, &version, nullptr);
  // Without the version the word cannot be derived; the old one stays.
  if (info != kOk) return info;
  d.state<ReaderKeyState>().scrambling_word =
      derive_scrambling_word(static_cast<uint16_t>(version), value);
  return kOk;
}

uint32_t load_key(Driver& d, int32_t handle, uint8_t key_number, const uint8_t* key) {
  if (handle == kNoHandle) return kFailure;
  if (key == nullptr || key[0] == 0) return kNotSupported;
  // The key number and the key share the frame's one length byte.
  if (key[0] > kMaxKeyLength) return kNotSupported;
  uint8_t scrambled[kScrambledSize];
  const uint32_t done = scramble_data(d, key, scrambled);
  if (done != kOk) return done;
  uint8_t data[1 + kMaxKeyLength];
  data[0] = key_number;
  for (uint32_t i = 0; i < scrambled[0]; ++i) data[1 + i] = scrambled[1 + i];
  return classic_exchange(d, handle, kLoadKey, data, 1u + scrambled[0], nullptr);
}

}  // namespace zem::reader
