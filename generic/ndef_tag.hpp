// SPDX-License-Identifier: Apache-2.0
// NDEF messages on transponders: the capability container, the TLV area, and reads,
// writes, formatting and locking that keep a readable message on the transponder.
//
// Type 2 (MIFARE Ultralight, NTAG21x), through the reader's page commands 0xC9 (four
// pages) and 0xCA (one page), numbered as on the transponder:
//   page 3      capability container: E1, version 1x, data area size / 8, access
//               (00 read and write, 0F read-only)
//   page 4 on   the TLV area: 00 NULL, 01 Lock Control, 02 Memory Control, 03 NDEF
//               message, FD proprietary, FE terminator; a length of one byte, or FF and
//               two bytes (most significant first). The areas that Lock and Memory
//               Control TLVs describe (position = page * 2^bytes-per-page + offset)
//               hold no TLV bytes and are skipped.
// Example, the URI "http://www.nfc.com" from page 4: 03 0C D1 01 08 55 01 6E 66 63 2E 63
//   6F 6D FE.
//
// Type 5 (ISO 15693), addressed by UID through the reader's block commands 0x43 and
// 0x65, with the block size of the system information:
//   block 0     capability container: E1 or E2, version and access (bits 7-6 version
//               1, bits 3-2 read access 0, bits 1-0 write access: 0 free, 3 never),
//               the data area size / 8 (0 in a container of eight bytes, whose bytes
//               6 and 7 hold it), features (bit 0: multiple-block read)
//   after it    the TLV area (NDEF message, proprietary, terminator).
//
// A write keeps a message readable whenever it stops: the page or block holding the
// NDEF TLV's length is written first with length 0 (an empty message), then the
// message bytes and the terminator, and the length last. A stop in between leaves the
// empty message; before the first write the old one, after the last the new one.
//
// Reads fetch only the container, the TLV headers and the message, four pages (Type
// 2) or one block (Type 5) a command, each command starting at the first byte not
// yet read.
#pragma once

#include <cstdint>
#include <vector>

#include "core/driver.hpp"

namespace zem::ndef_tag {

inline constexpr uint32_t kType2 = 2;
inline constexpr uint32_t kType5 = 5;

// Format flags: the one-way container write on Type 2 is wanted; a transponder
// formatted otherwise is formatted anew (as far as its one-time bits allow).
inline constexpr uint32_t kFormatOneTime = 1;
inline constexpr uint32_t kFormatForce = 2;

// What the container and the TLV area say.
struct Info {
  uint32_t version = 0;       // the container's version byte (Type 5: with the access bits)
  uint32_t data_size = 0;     // bytes of the data area (the container excluded)
  bool read_only = false;
  bool multiple_block_read = false;
  bool has_message = false;   // an NDEF message TLV was found
  uint32_t message_length = 0;
  uint32_t room = 0;          // the longest message a write can place
  uint32_t block_size = 0;    // bytes per page or block
  uint32_t container_size = 0;
  uint32_t reads = 0;         // commands sent for this
};

// tag_type kType2 or kType5 (others: 79); uid: 8 bytes for Type 5 (null: 79), not
// used for Type 2. Results: 0; 50 not formatted; 53 no readable message TLV; 63, 79,
// or the first failing command's result.
uint32_t info(Driver& d, uint32_t tag_type, const uint8_t* uid, Info* out);
// The message's bytes (without the TLV header). 52 when it is longer than
// `capacity` (*length still says how long).
uint32_t read(Driver& d, uint32_t tag_type, const uint8_t* uid, uint8_t* message, uint32_t capacity,
              uint32_t* length, Info* stats = nullptr);
// Writes a message; 52 before any write when it does not fit (*room: the room), 51 for
// a read-only container, 53 when the TLV area is broken (format first).
uint32_t write(Driver& d, uint32_t tag_type, const uint8_t* uid, const uint8_t* message, uint32_t length,
               uint32_t* room);
// Writes a container and an empty NDEF message TLV (03 00 FE). A blank Type 2
// transponder needs kFormatOneTime (else 55); one whose container differs needs
// kFormatForce (else 54); 51 read-only.
uint32_t format(Driver& d, uint32_t tag_type, const uint8_t* uid, uint32_t flags);
// Sets the container's access to read-only and the lock bits (Type 2: the static lock
// bytes and the dynamic ones that a Lock Control TLV or the NTAG21x layout places;
// Type 5: every block of the container and the data area, locked by UID). 50 not
// formatted.
uint32_t lock(Driver& d, uint32_t tag_type, const uint8_t* uid);

}  // namespace zem::ndef_tag
