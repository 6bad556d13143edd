// SPDX-License-Identifier: Apache-2.0
// Process-wide values of the transponder families. They live in the driver-state
// object with the settings (core/driver.hpp); each family keeps its own struct here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zem {

// my-d custom-mode flag (ISO 15693 my-d extensions).
struct MydState {
  bool custom_mode = false;
};

// The cn UHF module's running message number (16 bits in the message header).
struct CnState {
  uint16_t number = 0;
};

// The last tarnp sensor kind reported.
struct TarnState {
  uint8_t last_tarnp_kind = 0;
};

// (search mode and reader key)
// The reader's search interval in units of 20 ms (no export changes it), and the
// scrambling word agreed with the reader (16 bits used; 0 until the first agreement,
// so that data then travel unchanged).
struct SearchKeyState {
  uint32_t search_interval = 20;
  uint32_t scrambling_word = 0;
};

// (EPC custom commands and UHF temperature)
// The sensor data format tried when a UHF temperature read names none (mode 0):
// 1 to 4, advanced each time an older long-range reader refuses the read.
struct UhfTemperatureState {
  uint8_t mode = 1;
};

// (zemlog and zeml sensors)

// (zemk and LEGIC module)
// The zemk zone last made active (0xFF: none since load); a zone command tells the
// transponder through its mode byte whether the zone changed. The LEGIC module keeps
// its own state.
struct ZemkState {
  uint8_t active_zone = 0xFF;
};

// (identification queues)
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
// The EPCs (with their class bytes) of one UHF inventory beyond the one handed out.
using UhfQueue = IdentifierQueue<8, 1024>;
// What one search of the reader module found (type codes; identifiers in the module's
// byte order), and the medium searched last.
struct ModuleQueue : IdentifierQueue<8, 100> {
  uint8_t last_medium = 0;
};
struct IdentificationState {
  UhfQueue uhf;
  ModuleQueue module;
  // What emulated writes stored, for emulated reads.
  std::array<uint8_t, 4096> emulated_memory{};
};

// (variosens)
// The last logger state block read from a variosens label: its length byte and 32 data
// bytes, zeros until the first state read.
struct VariosensState {
  std::array<uint8_t, 33> state_block{};
};

// (zema)

struct FamilyState {
  MydState myd;
  CnState cn;
  TarnState tarn;
  // search mode and reader key
  SearchKeyState search_key;

  // EPC custom commands and UHF temperature
  UhfTemperatureState uhf_temperature;

  // zemlog and zeml sensors

  // zemk and LEGIC module
  ZemkState zemk;

  // identification queues
  IdentificationState identification;

  // variosens
  VariosensState variosens;

  // zema
};

}  // namespace zem
