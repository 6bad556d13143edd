// SPDX-License-Identifier: Apache-2.0
// The virtual reader's search mode and reader key.
//
// Search mode (0xF1 interval mask-lo mask-hi): the reader looks for a transponder of
// the families in the mask on its own, and when it finds one it keeps it and raises
// DSR. 0xF2 ends the mode and answers the find: status 0 with the family bit (2
// bytes, low first) and the identifier, or status kNothingFound without data. The
// reader looks when the mode starts and again whenever search_look() is called (what
// it does every interval; the pseudo-terminal server's idle work calls it).
//
// Reader key: 0xD8 with a 4-byte random value agrees the scrambling word (the CRC-16
// register started at the reader's version, fed the value's low byte and 0x00); 0xD8
// and 0x18 (key number, key XORed with the word: low byte on even positions, high
// byte on odd ones) store the key unscrambled in keys, where tests check it.
#pragma once

#include <cstdint>
#include <map>

#include "sim/reader.hpp"

namespace zem::sim {

inline constexpr uint8_t kNothingFound = 0x01;     // 0xF2: no transponder was found
inline constexpr uint8_t kSearchBadRequest = 0x02;  // the request's data have the wrong size

struct SearchKeyReaderState {
  bool searching = false;
  uint16_t mask = 0;
  uint8_t interval = 0;  // the interval byte of the last 0xF1
  bool found = false;
  uint16_t found_bits = 0;
  Bytes found_id;

  bool agreed = false;  // a random value arrived
  uint32_t random_value = 0;
  uint16_t scrambling_word = 0;
  std::map<uint8_t, Bytes> keys;  // key number -> key as the host meant it
};

// The family bit under which the reader reports a model (0: it finds none such).
uint16_t family_bit_of(const Transponder& transponder);

// In search mode without a find yet: takes the first transponder of the mask's
// families in the field and raises DSR.
void search_look(Reader& reader);

}  // namespace zem::sim
