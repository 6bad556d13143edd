// SPDX-License-Identifier: Apache-2.0
// The zema data logger: configuration, logging, password, battery, state and log
// readout on 13.56 MHz and 868 MHz, and its calibration and single temperature.
//
// The reader knows no zema command by name: every command is a transponder request
// that it passes on. The interface type decides the path:
//   1356: ISO 15693 pass-through 0x7C (option bytes 0, 0 and the command's own), request
//         flags, command, [8 UID bytes], data. Start log, year 9 .. second 58, no UID:
//           01 7C 09 00 00 12 02 A7 FA 7E 3F 27 lo hi
//         The answer: response flags, response data, two trailing check bytes.
//   868:  the EPC custom-command dialogue (open, send, close) with the length-prefixed
//         request L, command, parameter byte, data count, data; the same start time:
//           07 A7 04 04 27 3F 7E FA
//   any other type: 79 (the decoders of the start time answer 0 and write nothing,
//   the temperature log answers 0 and does nothing).
// Calibration and single temperature always go as HF requests through the
// pass-through 0x7E, whatever the interface type.
//
// Identifiers: HF 8 UID bytes or null (the caller's request flags are sent unchanged
// either way); UHF a length-prefixed EPC or null (no target). The logging state on UHF
// takes a plain EPC and looks up its length in an inventory.
//
// Results: 0; HF transponder outcomes as result codes (a write's response flags or
// error code, a read's flags or error code); the pass-through's or dialogue's own
// results unchanged; 36 (the EPC of the logging state is not in the field); 63 (an
// answer too short for what the command reads, a read that succeeds without data);
// 79 (interface type, selector, count or a missing argument). Outputs are written only
// on success; null outputs are skipped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/driver.hpp"

namespace zem::zema {

// Command codes of the logger (the same on both bands).
inline constexpr uint8_t kCmdSetPassword = 0xA0;
inline constexpr uint8_t kCmdSetLogMode = 0xA1;
inline constexpr uint8_t kCmdSetLogLimits = 0xA2;
inline constexpr uint8_t kCmdMeasurementSetup = 0xA3;
inline constexpr uint8_t kCmdSetCalibration = 0xA5;
inline constexpr uint8_t kCmdSetPassive = 0xA6;
inline constexpr uint8_t kCmdStartLog = 0xA7;
inline constexpr uint8_t kCmdLogState = 0xA8;
inline constexpr uint8_t kCmdGetCalibration = 0xA9;
inline constexpr uint8_t kCmdBattery = 0xAA;
inline constexpr uint8_t kCmdVerifyPassword = 0xAB;
inline constexpr uint8_t kCmdInit = 0xAC;
inline constexpr uint8_t kCmdTemperature = 0xAD;
inline constexpr uint8_t kIsoReadMultipleBlocks = 0x23;

// The password selector that every UHF password request carries.
inline constexpr uint8_t kUhfPasswordSelector = 0x03;
// The most HF log blocks one read asks for, and the most UHF log bytes.
inline constexpr uint32_t kMaxHfLogBlocks = 8;
inline constexpr uint32_t kMaxUhfLogBytes = 80;
// Bytes of a length-prefixed raw output (length byte and up to 255 bytes).
inline constexpr size_t kRawSize = 256;
// Power-off values of the reader around a single temperature reading.
inline constexpr uint8_t kAutoOffRaised = 250;
inline constexpr uint8_t kAutoOffNormal = 80;
// The most EPC bytes the logging state compares.
inline constexpr size_t kMaxStateEpc = 20;

// Who a command is for: the identifier (see above) and the HF request flags.
struct Address {
  const uint8_t* identifier = nullptr;
  uint8_t flags = 0;
};

struct LogMode {
  uint32_t m[7] = {};  // m0 .. m6
};
struct StartTime {
  uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// What the UHF readers need from the band-independent operations that sit above the
// families: the inventory of every transponder in the field (count, then the
// identifiers as consecutive length-prefixed strings into `capacity` bytes), one
// identification (a length-prefixed identifier, 256 bytes), and a byte read of an
// identified transponder (length-prefixed data, 256 bytes). The exports supply them.
struct GenericAccess {
  uint32_t (*identify_all)(Driver& d, uint8_t* count, uint8_t* identifiers,
                           size_t capacity) = nullptr;
  uint32_t (*identify)(Driver& d, uint8_t* identifier) = nullptr;
  uint32_t (*read_bytes)(Driver& d, const uint8_t* identifier, int32_t start, int32_t count,
                         uint8_t* out) = nullptr;
};

// --- configuration and logging (writes) ---------------------------------------

// Word 11: d0, d1, d3 (d2 written as 0). UHF: the d1 string, then the d0 string.
uint32_t init(Driver& d, int32_t handle, const Address& a, uint32_t d0, uint32_t d1, uint32_t d3);
// Word 10: limit 4 (HF; the temperature is needed there) and m0 .. m6. UHF: m0, m3,
// m4, m5 and the mode mark; the caller's m6, m1, m2 and limit 4 are not sent.
uint32_t set_log_mode(Driver& d, int32_t handle, const Address& a, const double* limit4,
                      const LogMode& mode);
// Word 9: limits 1 to 3 and the 2-bit field L. UHF: limits 1 to 3 and limit 4 always
// as the code of 80.0 degrees; L is not sent. The three temperatures are needed.
uint32_t set_log_limits(Driver& d, int32_t handle, const Address& a, const double* limit1,
                        const double* limit2, const double* limit3, uint32_t limit_l);
uint32_t set_passive(Driver& d, int32_t handle, const Address& a);
// Word 8 from the raw start time when given (the date fields are then ignored).
uint32_t start_log(Driver& d, int32_t handle, const Address& a, const uint32_t* raw,
                   const StartTime& time);
// HF: the selector's low byte and the 4 password bytes; UHF: 03 and the 4 bytes.
uint32_t set_password(Driver& d, int32_t handle, const Address& a, uint32_t selector,
                      const uint8_t* password);
// HF only (79 on 868): the selector's low byte.
uint32_t verify_password(Driver& d, int32_t handle, const Address& a, uint32_t selector);

// --- reads -------------------------------------------------------------------

// HF: millivolts (range selector 0 or 1; another gives 79 after the exchange); UHF:
// volts (the range selector is not used).
uint32_t get_battery_level(Driver& d, int32_t handle, const Address& a, uint32_t range,
                           double* voltage);
// state[0..8] receive s0 .. s8 (null entries skipped); raw the length-prefixed
// response (256 bytes). UHF: a.identifier is a plain EPC, at most 20 bytes compared.
uint32_t get_log_state(Driver& d, int32_t handle, const Address& a, const GenericAccess& generic,
                       uint32_t* const state[9], uint8_t* raw);
// raw: the measurement setup readout (256 bytes), for the decoders below.
uint32_t get_measurement_setup(Driver& d, int32_t handle, const Address& a, uint8_t* raw);

// --- decoders of a measurement setup readout (no exchange) -------------------------
// A readout that ends before a field's word gives 63 and nothing is written.

// raw start time, year, month, day, hour, minute, second (7 outputs). Interface types
// other than 868 and 1356: 0, nothing written.
uint32_t get_start_time(const Driver& d, uint32_t* const out[7], const uint8_t* readout);
// limits 1 to 4 as temperatures (range selector 0).
uint32_t get_log_limits(const Driver& d, double* const out[4], const uint8_t* readout);
// m0 .. m6; UHF leaves m1 and m2 unwritten.
uint32_t get_log_mode(const Driver& d, uint32_t* const out[7], const uint8_t* readout);
// d0 .. d3; UHF leaves d2 and d3 unwritten.
uint32_t get_delay_time(const Driver& d, uint32_t* const out[4], const uint8_t* readout);

// --- temperature log -----------------------------------------------------------

struct LogRequest {
  uint32_t start = 0;
  uint8_t count = 0;          // HF: blocks - 1 (0..7); UHF: bytes (1..80)
  uint8_t battery_range = 0;
  uint32_t offset = 0;
  uint32_t battery_mode = 0;
  uint32_t absolute_a = 0;
  uint32_t absolute_b = 0;
  uint32_t range = 0;         // temperature range selector
};
// Arrays: HF battery mode 0 fills 3 x (count + 1) temperatures; HF battery mode not 0
// count + 1 entries of each array; UHF (battery mode 0) one temperature per whole 10
// bits read (at most 64). raw: the length-prefixed data read (256 bytes).
struct LogOut {
  uint32_t* extra = nullptr;
  double* battery = nullptr;
  double* temperature = nullptr;
  uint8_t* raw = nullptr;
};
uint32_t get_temperature_log(Driver& d, int32_t handle, const Address& a,
                             const GenericAccess& generic, const LogRequest& request,
                             const LogOut& out);

// The length of the first identifier in the field whose bytes equal the start of
// epc (compared byte by byte, never beyond the first difference; identifiers longer
// than 20 bytes are not compared); 0 when none does.
uint8_t find_epc_length(Driver& d, const GenericAccess& generic, const uint8_t* epc);

// --- calibration and single temperature (HF requests, pass-through 0x7E) ------------

// reply: the reply string (256 bytes). Expected reply length 4 with a UID, 8 without.
uint32_t get_internal_calibration(Driver& d, int32_t handle, const Address& a, uint8_t* reply);
// The 4 calibration bytes, option byte 16; the reply is dropped.
uint32_t set_internal_calibration(Driver& d, int32_t handle, const Address& a,
                                  const uint8_t* calibration);
// options bit 0: raise the reader's power-off time (250) first; bit 1: read the
// calibration and write it back first; any option: power-off time 80 after a
// successful reading. raw: the reply string (256 bytes); temperature: code x 0.169 -
// 92.7 - 5.4 from the first two reply bytes (low byte first).
uint32_t get_temperature(Driver& d, int32_t handle, const Address& a, uint32_t options,
                         uint8_t* raw, double* temperature);

}  // namespace zem::zema
