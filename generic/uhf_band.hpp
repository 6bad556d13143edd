// SPDX-License-Identifier: Apache-2.0
// The 868 MHz band: identification with the queue of further EPCs that one inventory
// found, the inventory of every transponder, the reader identification and
// temperature by protocol type, and byte ranges mapped onto the 16-bit words of the
// memory bank that the transponder page selects.
//
// Identifiers are length-prefixed EPCs (66 bytes: a length above 65 is handed out
// as 0). Byte-range outputs are the count's low 8 bits and the count bytes.
#pragma once

#include <cstdint>

#include "core/driver.hpp"
#include "generic/band.hpp"
#include "generic/identifier_queue.hpp"

namespace zem::uhf_band {

// The EPCs (with their class bytes) of one inventory beyond the one handed out, kept in
// the driver state.
using UhfQueue = generic::IdentifierQueue<8, 1024>;

inline constexpr uint8_t kMaxEpcOut = 65;
inline constexpr uint32_t kMaskEpc = 0x01;
// Bytes the identifiers output of identify_all needs: 32 EPCs with their length
// bytes, as many bytes as the largest inventory reply carries.
inline constexpr size_t kIdentifiersOutSize = 1472;
inline constexpr size_t kMaxTransponders = 32;

// The type code of an EPC class byte, or 0 when the class byte has none.
uint8_t type_for_class(uint8_t class_byte);

// identifier: 66 bytes. 0, 36 (nobody answered), 63, or the inventory's result.
uint32_t identify(Driver& d, uint8_t* identifier);
// count: 1 byte; identifiers: kIdentifiersOutSize bytes; classes: 32 bytes (class
// bytes from the inventory, replaced by their type codes). Retried until the timeout.
uint32_t identify_all(Driver& d, uint8_t* count, uint8_t* identifiers, uint8_t* classes);
// One inventory without retry, outputs as identify_all's: 0, 36 (nobody answered), or
// the inventory's result.
uint32_t inventory_once(Driver& d, int32_t handle, uint8_t* count, uint8_t* identifiers,
                        uint8_t* classes);
// The length of the EPC in the field that equals epc over that length, or 0.
uint32_t find_epc_length(Driver& d, const uint8_t* epc);
uint32_t read_reader_id(Driver& d, uint32_t* reader_id, uint8_t* data);
uint32_t get_temperature(Driver& d, double* temperature, uint8_t* data);
// 17 for a bad range or a transponder page above 3, 36 (identify-all: no such EPC),
// 8 (another transponder), 79 (more than 255 bytes after word alignment).
uint32_t read_bytes(Driver& d, const uint8_t* epc, int32_t start, int32_t count, uint8_t* out,
                    const band::Deadline& deadline);
uint32_t write_bytes(Driver& d, const uint8_t* epc, int32_t start, int32_t count,
                     const uint8_t* data, const band::Deadline& deadline);

}  // namespace zem::uhf_band
