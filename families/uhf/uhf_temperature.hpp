// SPDX-License-Identifier: Apache-2.0
// The temperature of a UHF sensor transponder through the long-range reader.
//
// The reader's hardware information (its 3-byte field, h0 h1 h2) tells which way:
//   - newer readers (98 02 06 and above, 98 03 00, F1 00 06 to F1 00 0B) pass the
//     transponder's sensor command through a transparent dialogue: the 18 command bits
//     1110 0000 0000 0001 01 with the handle joined after them, reply length value 97,
//     transparent mode 2; the answer is decoded in format 1;
//   - every other reader (also one whose hardware information cannot be read) runs
//     its own temperature command in one of four sensor data formats:
//       02 seq LEN LEN 30 | B0 FF | 01 | mode [parameter] [target] | lo hi
//     with a wait of 450 ms for each half of the reply. Modes 2 and 4 carry the
//     parameter byte; modes 1 and 3 carry a 00 in its place when a target follows.
// Mode 0 asks for the automatic mode: the driver's current format (starting at 1),
// which moves on 1, 2, 3, 4, 1 ... whenever an older reader refuses a read.
//
// The raw value r is the first two reply data bytes, first byte high. Formats:
//   1  low 9 bits, two's complement, x 0.25 (0x0100 or bit 15 set: invalid)
//   2  (r & 0x3FF) x 0.18 - 89.3
//   3  bits 4-15, 12-bit two's complement, x 0.0625 (bit 0 set: invalid)
//   4  bits 3-15, 13-bit two's complement, x 0.0625 (bit 0 clear: invalid)
// An invalid value reads as 999.0 with result 0.
//
// Results: 0, the reader's (or the dialogue's) non-zero status, 63 (no handle, failed
// exchange, a reply without two data bytes or longer than 8 bytes from an older
// reader, 10 from a newer one), 79 (a mode above 4 on an older reader).
#pragma once

#include <cstdint>

#include "core/driver.hpp"
#include "families/uhf/epc.hpp"

namespace zem::uhf {

// The sensor data format tried when a temperature read names none (mode 0): 1 to 4,
// advanced each time an older long-range reader refuses the read. Kept in the driver
// state.
struct UhfTemperatureState {
  uint8_t mode = 1;
};

inline constexpr uint8_t kSubTemperature = 0xB0;
inline constexpr double kNoTemperature = 999.0;
// The caller's reply buffer of the older reader's command: a length byte and 8 bytes.
inline constexpr size_t kTemperatureReplySize = 9;

// The temperature of raw value r in a format (1 to 4); 999.0 when r is invalid in it
// or the format is unknown.
double decode_temperature(uint8_t mode, uint16_t raw);

// True for the hardware-information field h0 h1 h2 of a reader that passes the
// sensor command through a transparent dialogue.
bool passes_sensor_command(const uint8_t* field);

// mode 0 to 4 (0: automatic, parameter then 0); target up to 31 bytes. temperature
// is written on success; reply (kTemperatureReplySize bytes, length-prefixed)
// receives an older reader's reply data and is not written on a newer reader.
uint32_t get_temperature_intprotv4(Driver& d, int32_t handle, uint8_t mode, uint8_t parameter,
                                   const Target& target, double* temperature, uint8_t* reply);

}  // namespace zem::uhf
