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

// (EPC custom commands and UHF temperature)
// The sensor data format tried when a UHF temperature read names none (mode 0):
// 1 to 4, advanced each time an older long-range reader refuses the read.
struct UhfTemperatureState {
  uint8_t mode = 1;
};

// (zemlog and zeml sensors)

// (zemk and LEGIC module)

// (identification queues)

// (variosens)

// (zema)

struct FamilyState {
  MydState myd;
  CnState cn;
  TarnState tarn;
  // search mode and reader key

  // EPC custom commands and UHF temperature
  UhfTemperatureState uhf_temperature;

  // zemlog and zeml sensors

  // zemk and LEGIC module

  // identification queues

  // variosens

  // zema
};

}  // namespace zem
