// SPDX-License-Identifier: Apache-2.0
// A queue of identifiers found by one search and handed out one per identification.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zem::generic {

// Identifiers found by one search and handed out one per identification: a kind
// byte (class byte or type code) and a length per entry, the identifiers back to back.
template <size_t Entries, size_t Bytes>
struct IdentifierQueue {
  static constexpr size_t kEntries = Entries;
  static constexpr size_t kBytes = Bytes;
  std::array<uint8_t, Entries> kinds{};
  std::array<uint8_t, Entries> lengths{};
  std::array<uint8_t, Bytes> bytes{};
  uint8_t count = 0;

  size_t used() const {
    size_t n = 0;
    for (uint8_t i = 0; i < count; ++i) n += lengths[i];
    return n;
  }
  // Adds an entry at the end; false (nothing added) when it does not fit.
  bool push(uint8_t kind, const uint8_t* id, uint8_t n) {
    const size_t at = used();
    if (count >= Entries || at + n > Bytes) return false;
    for (uint8_t i = 0; i < n; ++i) bytes[at + i] = id[i];
    kinds[count] = kind;
    lengths[count] = n;
    ++count;
    return true;
  }
  // Removes the first entry; the others move up.
  void pop() {
    if (count == 0) return;
    const size_t n = lengths[0];
    for (size_t i = 0; i + n < Bytes; ++i) bytes[i] = bytes[i + n];
    for (size_t i = 0; i + 1 < Entries; ++i) {
      kinds[i] = kinds[i + 1];
      lengths[i] = lengths[i + 1];
    }
    --count;
  }
};

}  // namespace zem::generic
