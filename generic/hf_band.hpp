// SPDX-License-Identifier: Apache-2.0
// The 13.56 MHz band. Identification under protocol type 3 asks each family that the
// system mask enables, in a fixed order, whether one of its transponders is in the
// field (the probe chain); under the reader module's protocol types the module
// searches several media at once and what it found is handed out one per call (the
// module queue). Also the inventory of ISO 15693 transponders, the reader
// identification by protocol type and the temperature of a sensor or of the reader.
//
// Identifiers are length-prefixed, at most 32 bytes after the length byte (33 bytes;
// a longer length byte is handed out as 0).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::hf_band {

// System-mask bits of the 13.56 MHz families.
inline constexpr uint32_t kMaskIso15693 = 0x001;
inline constexpr uint32_t kMaskZeml = 0x002;
inline constexpr uint32_t kMaskZemdCode = 0x004;
inline constexpr uint32_t kMaskZemg = 0x008;
inline constexpr uint32_t kMaskZemdReadOnly = 0x010;
inline constexpr uint32_t kMaskIcu = 0x020;
inline constexpr uint32_t kMaskLegic = 0x040;
inline constexpr uint32_t kMaskIcode1 = 0x080;
inline constexpr uint32_t kMaskIso14443a = 0x100;
inline constexpr uint32_t kMaskPicoTag = 0x200;
inline constexpr uint32_t kMaskZemk = 0x800;
// LEGIC segment access through the reader module (set for the duration of a call).
inline constexpr uint32_t kMaskLegicSegment = 0x40000000;

inline constexpr uint8_t kMaxIdentifier = 32;
inline constexpr size_t kIdentifierSize = kMaxIdentifier + 1;
// One record per UID of the inventory: 08 and the 8 UID bytes; at most 31 of them.
inline constexpr size_t kInventoryRecordsSize = 31 * 9;

// 0 and the identifier, 63 (no port, a protocol type without identification), 79
// (protocol type 4099), or the failing probe's or search's code.
uint32_t identify(Driver& d, uint8_t* identifier);
// The probe chain on its own: 0, the last probe's result, 255 when the mask selects
// no family.
uint32_t probe_chain(Driver& d, int32_t handle, uint8_t* identifier);
// The same over the families of this mask instead of the system mask's.
uint32_t probe_chain(Driver& d, int32_t handle, uint8_t* identifier, uint32_t mask);
// count 1 byte, identifiers kInventoryRecordsSize bytes, types 31 bytes (written for
// two or more transponders). Retried until the timeout.
uint32_t identify_all(Driver& d, uint8_t* count, uint8_t* identifiers, uint8_t* types);
// data: 256 bytes (length-prefixed).
uint32_t read_reader_id(Driver& d, uint32_t* reader_id, uint8_t* data);
// data: 256 bytes (the sensor's or the reader's raw bytes).
uint32_t get_temperature(Driver& d, double* temperature, uint8_t* data);
// The reader's own sensor in its two ranges: data (2 bytes, plain) the raw value.
uint32_t reader_temperature(Driver& d, int32_t handle, double* temperature, uint8_t* data);

// The type of an ISO 15693 UID as the inventory reports it: its manufacturer byte,
// with my-d (5) as 245 when byte 7 is 0xE0 and my-d custom mode is off.
uint8_t inventory_type(const Driver& d, const uint8_t* uid);

// LEGIC UID, by the reader (protocol type 3 and others) or through the module's
// search (4098): uid 33 bytes, kind 1 byte.
uint32_t legic_read_uid(Driver& d, int32_t handle, uint8_t* kind, uint8_t* uid);

// The 13.56 MHz reader's own commands, each code beside its name: in classic frames,
// and in protocol-2 frames.
const CommandTable& command_table();
const CommandTable& sum_command_table();

}  // namespace zem::hf_band
