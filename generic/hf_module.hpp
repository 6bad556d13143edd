// SPDX-License-Identifier: Apache-2.0
// The 13.56 MHz band through a LEGIC reader module (protocol types 4098 and 4100):
// the search of several media for the identification and its queue, the search and
// selection before a memory access, ISO 15693 block frames carried in the module's
// envelope, and the access to a LEGIC segment.
//
// ISO 15693 frames are closed by the ISO/IEC 13239 CRC (CRC-16/MCRF4XX inverted, low
// byte first), e.g. read single block 5: 03 20 05 and the CRC. The module answers
// with the transponder's reply as a counted string: length, flags byte, data, CRC.
#pragma once

#include <cstdint>

#include "core/driver.hpp"
#include "generic/identifier_queue.hpp"

namespace zem::hf_module {

// What one search of the reader module found (type codes; identifiers in the module's
// byte order), and the medium searched last; kept in the driver state.
struct ModuleQueue : generic::IdentifierQueue<8, 100> {
  uint8_t last_medium = 0;
};

// The ISO/IEC 13239 CRC of an ISO 15693 frame.
uint16_t iso15693_frame_crc(const uint8_t* frame, size_t n);

// The next queued identifier (searching first when the queue is empty): 0, 36 (none
// found), 79 (a search code below 16), or a search code of 16 and above.
uint32_t identify(Driver& d, int32_t handle, uint8_t* identifier);

// Searches ISO 15693 transponders (or the medium searched last, for a LEGIC segment
// access) and selects the only one: 79 (search failure), 36 (not exactly one, or the
// selection failed).
uint32_t select_single(Driver& d, int32_t handle);
// The module's application state 2 after an access.
void finish(Driver& d, int32_t handle);

// Block frames by transponder type: 79 for type 5 (and 249 for reading), 63 for an
// empty answer, 36 for an answer with error flags, 79 for a module code below 16.
// out: the block's bytes, length-prefixed (256 bytes).
uint32_t read_block(Driver& d, int32_t handle, uint8_t type, uint32_t block, const uint8_t* uid,
                    uint8_t* out);
uint32_t write_block(Driver& d, int32_t handle, uint8_t type, uint32_t block, const uint8_t* uid,
                     const uint8_t* data, uint32_t size);
uint32_t lock_block(Driver& d, int32_t handle, uint8_t type, uint32_t block);

// The LEGIC segment of the transponder page: count bytes (low 8 bits) at start.
// out: count + 1 bytes at most.
uint32_t segment_read(Driver& d, int32_t handle, int32_t start, int32_t count, uint8_t* out);
uint32_t segment_write(Driver& d, int32_t handle, int32_t start, int32_t count, const uint8_t* data);

}  // namespace zem::hf_module
