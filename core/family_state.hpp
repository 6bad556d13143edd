// Process-wide values of the transponder families. They live in the driver-state
// object with the settings (core/driver.hpp); each family keeps its own struct here.
#pragma once

#include <array>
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

// (variosens)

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

  // variosens

  // zema
};

}  // namespace zem
