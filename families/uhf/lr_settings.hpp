// SPDX-License-Identifier: Apache-2.0
// The long-range UHF reader's settings: power, RF state and frequency, Q, hopping,
// filter profile, antenna, soft reset, hardware information, data memory, outputs,
// buzzer, LED, display, clock, script, Bluetooth, battery, trigger, automatic
// power-off, and the reader identification.
//
// Every request is one intprotv4 frame whatever the current protocol type, with the
// command 0x10 (0xF0 for the frequency) and three strings after it:
//   02 seq 00 LEN 10 | sub FF | access | value... | crc-lo crc-hi
// e.g. power 30, 1:  02 seq 00 08 10 16 FF 00 1E 01 lo hi
// The access byte is 01 to read a setting and 00 to write or trigger one. On a
// sequenced port under protocol types 2 and 3 the protocol type is switched to 4 for
// the exchange and set back afterwards, so that no link sequence byte is appended.
//
// Results: 0 done, the reader's non-zero status, 63 (no handle, failed write, short or
// corrupt reply, a getter's reply without the data it decodes), 79 (a request that
// cannot be built). Every out pointer may be null: it is then not written. Nothing is
// kept in the driver: the reader keeps its settings itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/driver.hpp"
#include "families/uhf/lr_commands.hpp"

namespace zem::uhf {

// Sub-commands of the settings requests.
inline constexpr uint8_t kSubReaderId = 0x10;
inline constexpr uint8_t kSubRfState = 0x14;
inline constexpr uint8_t kSubPower = 0x16;
inline constexpr uint8_t kSubQ = 0x1A;
inline constexpr uint8_t kSubAutoHop = 0x1C;
inline constexpr uint8_t kSubHoppingStep = 0x1D;
inline constexpr uint8_t kSubFilterProfile = 0x1E;
inline constexpr uint8_t kSubAntenna = 0x22;
inline constexpr uint8_t kSubSoftReset = 0x26;
inline constexpr uint8_t kSubHardwareInfo = 0x28;
inline constexpr uint8_t kSubDataMemory = 0x2C;
inline constexpr uint8_t kSubOutput = 0x2E;
inline constexpr uint8_t kSubBuzzer = 0x30;
inline constexpr uint8_t kSubFrequency = 0x30;  // under command 0xF0
inline constexpr uint8_t kSubLed = 0x32;
inline constexpr uint8_t kSubDisplay = 0x34;
inline constexpr uint8_t kSubDateTime = 0x36;
inline constexpr uint8_t kSubScript = 0x38;
inline constexpr uint8_t kSubBluetooth = 0x3A;
inline constexpr uint8_t kSubBattery = 0x3C;
inline constexpr uint8_t kSubTrigger = 0x3E;
inline constexpr uint8_t kSubAutoOff = 0x40;

inline constexpr uint8_t kAccessRead = 0x01;
inline constexpr uint8_t kAccessWrite = 0x00;

// Bytes a length-prefixed output needs (length byte and up to 255 bytes).
inline constexpr size_t kStringSize = 256;
// The most data bytes one data-memory update carries.
inline constexpr uint8_t kMaxUpdateCount = 32;
// The longest display text: 28 bytes with its length byte (mode 4), 29 without
// (modes 1, 3, 5, 6); the value string, its own length byte included, holds 32.
inline constexpr uint8_t kMaxDisplayTextCounted = 28;
inline constexpr uint8_t kMaxDisplayText = 29;

// Power: value 1 (low byte) and value 2.
uint32_t set_power(Driver& d, int32_t handle, uint32_t value1, uint8_t value2);
// RF state: the access byte is the caller's (low byte), then the state's low byte.
uint32_t set_rf_state(Driver& d, int32_t handle, uint32_t access, uint32_t state);
// Carrier frequency in kHz through the synthesiser search; 79 without traffic when
// the frequency cannot be set. Value bytes 03, A (2), B (2), step index + 4, channel.
uint32_t set_rf_frequency(Driver& d, int32_t handle, uint32_t khz);

// One-byte settings (kSubQ, kSubAutoHop, kSubHoppingStep, kSubFilterProfile,
// kSubBluetooth): the getter writes the first reply data byte, the setter sends the
// value's low byte.
uint32_t get_byte_setting(Driver& d, int32_t handle, uint8_t sub, uint8_t* out);
uint32_t set_byte_setting(Driver& d, int32_t handle, uint8_t sub, uint32_t value);

// Antenna: the reply carries the antenna byte and a 16-bit value (high byte first).
uint32_t get_selected_antenna(Driver& d, int32_t handle, uint8_t* antenna, uint16_t* value);
// Sends the antenna's low byte, and a second byte 01 when its bit 7 is set.
uint32_t set_selected_antenna(Driver& d, int32_t handle, uint32_t antenna);

uint32_t soft_reset(Driver& d, int32_t handle);
uint32_t stop_script(Driver& d, int32_t handle);

// Hardware information. reply (kStringSize bytes) receives all reply data; from the
// data d0, d1, ...: out1 = [2 d0 d1] (3 bytes), out2 = [2 d2 d3] (3 bytes),
// out3 = [3 d4 d5 d6] (4 bytes), *out4 = d7, *out5 = d8, out6 = [d9 d10 ...] (d9 + 1
// bytes, at most kStringSize). A reply shorter than d9 says gives 63 (reply is
// still written).
uint32_t get_hardware_information(Driver& d, int32_t handle, uint8_t* out1, uint8_t* out2,
                                  uint8_t* out3, uint8_t* out4, uint8_t* out5, uint8_t* out6,
                                  uint8_t* reply);

// Data memory at a 24-bit address (sent high byte first) and a byte count. The read
// writes the reply data to out (kStringSize bytes, length-prefixed). The update
// sends count data bytes, at most 32 (more, or null data, gives 79 without traffic).
uint32_t read_data_memory(Driver& d, int32_t handle, uint32_t address, uint8_t count,
                          uint8_t* out);
uint32_t erase_data_memory(Driver& d, int32_t handle, uint32_t address, uint8_t count);
uint32_t update_data_memory(Driver& d, int32_t handle, uint32_t address, uint8_t count,
                            const uint8_t* data);

// Two-byte outputs: value 1 (low byte) and value 2.
uint32_t set_output(Driver& d, int32_t handle, uint32_t value1, uint8_t value2);
uint32_t set_buzzer(Driver& d, int32_t handle, uint32_t value1, uint8_t value2);
uint32_t set_led(Driver& d, int32_t handle, uint32_t value1, uint8_t value2);

// Display: mode (low byte), parameter, then by mode: 4 the length and the text,
// 1, 3, 5 and 6 the text alone, any other a single 00. A text longer than 28 (mode 4)
// or 29 (modes 1, 3, 5, 6) bytes, or a null text with a length, gives 79 without traffic.
uint32_t set_display(Driver& d, int32_t handle, uint32_t mode, uint8_t parameter, uint8_t length,
                     const uint8_t* text);

// Clock: seven date and time bytes in the reader's order, and an offset in minutes.
struct DateTime {
  uint8_t bytes[7] = {};
};
// The offset is data 8 × 60 + data 9, negative when data 7 is FF, when the reply has at
// least 10 data bytes, else 0. A reply of fewer than 7 data bytes gives 63.
uint32_t get_date_time(Driver& d, int32_t handle, DateTime* out, int32_t* offset_minutes);
// An offset other than 0 adds 00 (positive) or FF (negative), hours and minutes of its
// absolute value; an offset of 256 hours or more gives 79 without traffic.
uint32_t set_date_time(Driver& d, int32_t handle, const DateTime& value, int32_t offset_minutes);

// Battery: *state = data 0, *value1 = data 1 × 256 + data 2, *value2 = data 3 × 256 +
// data 4; reply (kStringSize bytes) receives all reply data.
uint32_t get_battery_state(Driver& d, int32_t handle, uint8_t* state, uint32_t* value1,
                           uint32_t* value2, uint8_t* reply);

// Trigger input chosen by selector: *active = 1 when the reader answers 0, else 0.
uint32_t get_trigger(Driver& d, int32_t handle, uint8_t selector, uint8_t* active);

// Automatic power-off: access 10 when flag is 0, else 00; then the value's low byte.
uint32_t set_auto_off(Driver& d, int32_t handle, uint32_t flag, uint32_t value);

// Reader identification, for the generic reader-identification operations under
// protocol types 4 and 4100. reply (kStringSize bytes) receives the reply data;
// *reader_id = data 0 + data 1 × 256, plus data 2 × 65536 when data 7 & C0 is 80.
uint32_t read_reader_id_intprotv4(Driver& d, int32_t handle, uint32_t* reader_id, uint8_t* reply);

}  // namespace zem::uhf
