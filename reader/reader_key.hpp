// SPDX-License-Identifier: Apache-2.0
// The reader key and the scrambling word.
//
// Keys loaded into the reader, and the secret data of the zemk family, do not travel
// in the clear: host and reader XOR them with a 16-bit scrambling word that both sides
// derive from a random value the host sends (set_random) and the reader's version.
// The word lives in the driver state (ReaderKeyState); it is 0
// until the first agreement, so that data then travel unchanged.
//
// Family code scrambles a secret with scramble_data(d, secret, scrambled) just before
// it builds its request. The word is never printed or logged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::reader {

// Bytes a scrambled output string needs (length byte and up to 255 data bytes).
inline constexpr size_t kScrambledSize = 256;
// The longest key that fits a classic frame with its key number (255 - 6 bytes of
// frame around it).
inline constexpr size_t kMaxKeyLength = 249;

// The scrambling word agreed with the reader (16 bits used; 0 until the first
// agreement), kept in the driver state.
struct ReaderKeyState {
  uint32_t scrambling_word = 0;
};

// The scrambling word agreed with the reader (16 bits used).
uint32_t scrambling_word(const Driver& d);

// Scrambles a length-prefixed string: output[0] = input[0], and data byte i (from 0)
// is XORed with the word's low byte when i is even, its high byte when i is odd.
// Applying it twice gives the input back. output needs input[0] + 1 bytes (at most
// kScrambledSize) and may be the input itself. 0, or 79 for a missing string or a
// length of 0 (nothing is written then).
uint32_t scramble_data(const Driver& d, const uint8_t* input, uint8_t* output);

// The scrambling word both sides derive: the crc16 register started at the reader's
// version instead of 0xFFFF and fed the value's low byte and 0x00.
uint16_t derive_scrambling_word(uint16_t version, uint32_t value);

// Agrees a new scrambling word (0xD8 with the 4 value bytes, low byte first). With
// use_given 0 the value is a fresh random 16-bit value from the platform. Then the
// reader's version is read with the device information; the word is replaced only
// when both succeeded. 0, the reader's status, or 63.
uint32_t set_random(Driver& d, int32_t handle, uint32_t use_given, uint32_t value);

// Loads a key (length-prefixed, 1..249 bytes) scrambled into the reader's key slot
// key_number (0x18, key number, scrambled key). 0 loaded, the reader's status, 63, or
// 79 for a missing, empty or too long key (nothing is sent then).
uint32_t load_key(Driver& d, int32_t handle, uint8_t key_number, const uint8_t* key);

// The reader key commands, each code beside its name.
const CommandTable& key_command_table();

}  // namespace zem::reader
