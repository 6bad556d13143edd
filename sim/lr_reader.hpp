// SPDX-License-Identifier: Apache-2.0
// The long-range UHF reader's settings, as the virtual reader keeps them.
//
// The reader takes its settings requests in intprotv4 frames, command 0x10 (0xF0 for
// the carrier frequency). The data after the command are
//   sub-command, FF, access (01 read, 00 write; some settings differ), value bytes
// and the answer carries the status (00 done) and, for a read, the setting's bytes.
// The store is the reader-side state of a sim::Reader (reader.state<LrSettings>()):
// tests preset what the reader reports (battery, trigger inputs, hardware
// information) and check what a host wrote.
//
// Statuses: 01 unknown sub-command or access, 02 a value of the wrong size or a bad
// frequency word, 03 a data-memory range outside the memory.
#pragma once

#include <array>
#include <cstdint>

#include "sim/frames.hpp"

namespace zem::sim {

inline constexpr uint8_t kLrStatusUnknown = 0x01;
inline constexpr uint8_t kLrStatusBadValue = 0x02;
inline constexpr uint8_t kLrStatusRange = 0x03;

struct LrSettings {
  // Power and RF field.
  std::array<uint8_t, 2> power = {0x1E, 0x00};
  uint8_t rf_access = 0x00;  // the access byte of the last RF state request
  uint8_t rf_state = 0x01;

  // Carrier: the synthesiser word as received and the frequency it makes.
  uint16_t synth_a = 0;
  uint16_t synth_b = 0;
  uint8_t synth_step_code = 0;  // 4..7: 125, 100, 50, 25 kHz
  uint8_t channel = 0;
  uint32_t frequency_khz = 0;   // step × (33 × A + 32 × B); 0 until set

  uint8_t q = 4;
  uint8_t auto_hop = 1;
  uint8_t hopping_step = 0;
  uint8_t filter_profile = 0;

  // Antenna: the selected one (bit 7 marks the second set, which also sends 01), and
  // the 16-bit value the reader reports with it.
  uint8_t antenna = 0x01;
  bool antenna_extra = false;
  uint16_t antenna_value = 0x0100;

  uint32_t soft_resets = 0;

  // Hardware information as the reader answers it: two 2-byte fields, a 3-byte
  // field, two bytes, then a length-prefixed text.
  Bytes hardware_info = {0x4C, 0x52, 0x02, 0x10, 0x01, 0x07, 0x03, 0x02, 0x01,
                         0x06, 'L',  'R',  '-',  'U',  'H',  'F'};

  Bytes data_memory = Bytes(4096, 0xFF);

  std::array<uint8_t, 2> output = {0, 0};
  std::array<uint8_t, 2> buzzer = {0, 0};
  std::array<uint8_t, 2> led = {0, 0};

  // Display: mode, parameter and the text as shown (mode 4 sends a length first;
  // other text modes send the text alone; the rest send one byte 00).
  uint8_t display_mode = 0;
  uint8_t display_parameter = 0;
  Bytes display_text;

  // Clock: seven bytes in the reader's order and an offset in minutes.
  std::array<uint8_t, 7> date_time = {0x26, 0x12, 0x22, 0x02, 0x17, 0x10, 0x00};
  int32_t offset_minutes = 0;
  // The clock read answers without the offset bytes (an older reader).
  bool date_time_without_offset = false;

  bool script_running = true;
  uint8_t bluetooth = 0;

  uint8_t battery_state = 0x01;
  uint16_t battery_value1 = 3900;
  uint16_t battery_value2 = 85;

  // Trigger inputs by selector: true = pressed (the reader answers 00 for it).
  std::array<bool, 256> trigger_pressed = {};

  uint8_t auto_off_access = 0x00;
  uint8_t auto_off = 0;
};

}  // namespace zem::sim
