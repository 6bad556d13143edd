// SPDX-License-Identifier: Apache-2.0
// The zemr reader's own commands: RF field settings, automatic field-off, LED, test
// signal, sleep and service modes, the 125 kHz mode, configuration EEPROM bytes, the
// operation mode (EEPROM address 30), the reader identification, and a frame that the
// reader sends unasked.
//
// Every function returns the result of its export: 0 done, the reader's non-zero
// status byte, 63 (no handle, failed write, short or corrupt reply), 79 (not supported
// here), 255 where a command says so. None keeps state in the driver: the reader keeps
// its settings itself. Sensor and logger families call these directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::reader {

// EEPROM address of the operation mode byte.
inline constexpr uint8_t kOperationModeAddress = 30;
// Bytes an output data string needs (length byte and up to 255 data bytes).
inline constexpr size_t kDataStringSize = 256;
// Bytes the device data output needs (length byte 8 and 8 bytes).
inline constexpr size_t kDeviceDataSize = 9;

// LED on (0xF4, 01) and off (0xF4, 00). Under 868 and under 1356 with a protocol
// type other than 3 nothing is sent and the result is 0; other bands give 79.
uint32_t led_on(Driver& d, int32_t handle);
uint32_t led_off(Driver& d, int32_t handle);

// RF field settings (0xFB): the 4 setting bytes unchanged; null gives 63. Waiting
// input is not discarded first.
uint32_t set_rfid(Driver& d, int32_t handle, const uint8_t* settings4);

// Test signal (0xF0, value).
uint32_t send_test(Driver& d, int32_t handle, uint8_t value);

// One configuration EEPROM byte (0xFA, address). *out is written when the reader
// answers 01 00 01 byte CRC; a bare 5-byte refusal returns its status (unchecked) and
// leaves it unchanged; a bare header with status 0 carries no byte and gives 63.
uint32_t read_e2prom(Driver& d, int32_t handle, uint8_t address, uint8_t* out);
// Writes one configuration EEPROM byte (0xF9, address, value).
uint32_t write_e2prom(Driver& d, int32_t handle, uint8_t address, uint8_t value);

// Service mode (0xF3, 00); any mode other than 0 gives 79 before anything is sent.
uint32_t set_service(Driver& d, int32_t handle, uint32_t mode);

// 125 kHz mode (0x7B, mode). Handle 0 and a failed write give 255.
uint32_t set_mode_125(Driver& d, int32_t handle, uint8_t mode);

// Automatic field-off (0xF5, value) under the current protocol type: 868 gives 0
// without traffic, bands other than 1356 give 79.
uint32_t set_auto_off(Driver& d, int32_t handle, uint8_t value);

// Sleep (0xF3) in a classic frame: data [value], or no data when mode is 1.
uint32_t set_sleep(Driver& d, int32_t handle, uint32_t mode, uint8_t value);
// Sleep without data: set_sleep(handle, 1, 0).
uint32_t sleep_on_zemr(Driver& d, int32_t handle);
// Sleep by band: 868 gives 0 without traffic, 1356 sleep_on_zemr (low 8 bits), others 79.
uint32_t sleep_on(Driver& d, int32_t handle);

// Reader identification (0xF6) in a classic frame. *reader_id: data 0 + data 1 * 256,
// plus data 2 * 65536 when data 7 & 0xC0 is 0x80; bytes the reply does not hold count
// as 0. data (kDataStringSize bytes, may be null) receives the reply data as a
// length-prefixed string. A reply without data gives 63.
uint32_t read_reader_id(Driver& d, int32_t handle, uint32_t* reader_id, uint8_t* data);
// The same, low 8 bits of the result.
uint32_t zemr_read_reader_id(Driver& d, int32_t handle, uint32_t* reader_id, uint8_t* data);

// Operation mode: the EEPROM byte at address 30. With apply set the reader is told to
// take it over (sleep command with mode 0, value 1) once the byte is written; a failed
// write is returned as it is and nothing is applied.
uint32_t set_operation_mode(Driver& d, int32_t handle, uint32_t ignored, uint8_t mode,
                            uint32_t apply);
uint32_t get_operation_mode(Driver& d, int32_t handle, uint32_t ignored, uint8_t* mode);

// Collects one frame that the reader sends on its own (nothing is sent), relying on
// link_read's own wait for its header. Under intprotv4 and the tunnelled frame any
// sequence value is accepted. data (kDataStringSize bytes, may be null) receives its
// data as a length-prefixed string; with data given, a frame without data gives 63.
uint32_t get_in_data(Driver& d, int32_t handle, uint8_t* data);

// Reads the device information (0x17): *version = data 0 + data 1 * 256 and
// device_data (kDeviceDataSize bytes) = 08 and the 8 data bytes; either may be null.
// 0 or 63.
uint32_t get_device_information(Driver& d, int32_t handle, uint32_t* version,
                                uint8_t* device_data);

// The reader's own commands, each code beside its name: those in classic frames, and
// those in the frames of the protocol type in use.
const CommandTable& command_table();
const CommandTable& frame_command_table();

}  // namespace zem::reader
