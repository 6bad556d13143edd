// SPDX-License-Identifier: Apache-2.0
// Dialogues with one EPC transponder on the virtual long-range reader, the signal
// strength of the last reply, the older readers' temperature command, and a model of
// a temperature sensor transponder.
//
// The reader's requests (data after command 0x30; access byte 01):
//   D0 FF 01 00 target            custom open: answers the transponder handle H0 H1
//   D0 FF 01 02 H0 H1 command...  custom send: answers H0 H1, then the transponder's answer
//   D0 FF 01 01                   custom close
//   D2 FF 01 00 target            transparent open: answers H0 H1
//   D2 FF 01 02 mode RLhi RLlo N bits command(N)
//                                 transparent execute: the N bytes carry (N-1) x 8 + bits
//                                 command bits (bits 0 = 8), the last 16 of them the
//                                 handle; answers the transponder's answer
//   D2 FF 01 01                   transparent close
//   B0 FF 01 mode [parameter [target]]
//                                 temperature of a sensor transponder in one of the four
//                                 sensor data formats (older readers)
// and, under command 0xF0: 30 FF 01 02 00, the signal strength of the last reply.
// The target names the transponder as for the memory commands (sim/epc.hpp). One
// dialogue of each kind is open at a time: an open replaces it, a close ends it. The
// transponder handle changes with every open.
//
// Statuses: 02 a request of the wrong layout, 05 a sensor format the transponder does
// not give, 24 no such transponder, 26 no dialogue open or a wrong handle, 27 the
// transponder does not answer the command.
#pragma once

#include <cstdint>
#include <string>

#include "sim/epc.hpp"

namespace zem::sim {

inline constexpr uint8_t kEpcStatusSensorFormat = 0x05;
inline constexpr uint8_t kEpcStatusNoDialogue = 0x26;

// The dialogues the reader keeps open (reader.state<EpcDialogues>()).
struct EpcDialogue {
  bool open = false;
  uint16_t handle = 0;
  Bytes epc;  // the transponder it was opened with
};
struct EpcDialogues {
  EpcDialogue custom;
  EpcDialogue transparent;
  uint16_t next_handle = 0x5A01;
  uint32_t opens = 0;
  uint32_t closes = 0;
};

// A Gen 2 transponder with a temperature sensor. In a transparent dialogue it answers
// the 18-bit sensor command 1110 0000 0000 0001 01 with two bytes in format 1; in a
// custom dialogue the command E0 01 likewise. The older readers' own temperature
// command reads it in the formats of `formats` (bit 1 << mode).
class UhfSensorTag : public EpcTag {
 public:
  explicit UhfSensorTag(Bytes epc, double celsius = 25.0) : EpcTag(std::move(epc)), celsius(celsius) {}
  std::string name() const override { return "uhf-sensor"; }

  uint8_t custom_command(const Bytes& command, Bytes* answer) override;
  uint8_t transparent_command(const Bytes& bits, size_t bit_count, Bytes* answer) override;

  // The raw value in a sensor data format (1 to 4).
  uint16_t raw(uint8_t format) const;

  double celsius;
  uint8_t formats = 0x1E;  // modes 1 to 4
  uint32_t sensor_reads = 0;
};

}  // namespace zem::sim
