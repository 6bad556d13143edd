// SPDX-License-Identifier: Apache-2.0
// Transparent pass-through: requests built byte by byte by the caller (or another
// family) that the reader hands on to the transponder or to its secure access
// module, with the raw answer handed back.
//
// Each command puts a few leading bytes before the caller's request and sends the
// whole as one reader command:
//   0x7E  expected reply length, option byte, request...   (current protocol type)
//   0x7C  option bytes a, b, c, request...                  (current protocol type)
//   0x7D  eight parameter bytes p1..p8, request...          (always the classic frame)
//   0xE7  request...                                        (current protocol type)
// Example, classic frame: expected length 4, option 0, request 02 B7 17:
//   01 7E 05 04 00 02 B7 17 lo hi
//
// Reply strings: first byte n = number of reply data bytes, then the n bytes as the
// reader returned them; n is at most 255, so a string needs at most 256 bytes.
// `reply_capacity` is the room at `reply` in bytes (the length byte included); a
// reply whose string would not fit is refused with 63 and nothing is written.
// A reply that announces more data than it carries is refused with 63 as well.
// Outputs are written only on success; a null output pointer is skipped (the result
// is the same as with one). A request of request_length > 0 needs a non-null
// `request` (null gives 79, nothing is sent).
//
// Every command is one protocol-aware exchange (core/exchange.hpp): 0x7E, 0x7C and
// 0xE7 are framed for the current protocol type (2, 3, 4, 4098, 4100), 0x7D always as
// a classic frame. Waits: 100 ms for the header and 100 ms for the rest, except 0xE7.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::hf {

// The reader's statuses for the 0x7E variants: no answer from the transponder, and a
// transponder answer with a bad checksum.
inline constexpr uint8_t kStatusTransparentNoAnswer = 0xB0;
inline constexpr uint8_t kStatusTransparentBadCrc = 0xB1;

inline constexpr size_t kReplyStringSize = 256;  // 1 + up to 255 data bytes

// 0x7E with the expected reply length (low 8 bits of *in_out_length on entry) and
// the option byte. On success *in_out_length receives the number of reply data bytes
// and reply the reply string. 0; 36 for status 0xB0; 48 for 0xB1; another non-zero
// status unchanged; 63; 79 (request too long for the frame, or a null request).
uint32_t send_transparent_data(Driver& d, int32_t handle, uint32_t request_length, uint8_t option,
                               const uint8_t* request, uint32_t* in_out_length, uint8_t* reply,
                               size_t reply_capacity = kReplyStringSize);

// 0x7E with the expected length 0xFF; *out_length is only written (also with 0 when
// the reply carries no data, which gives 63). Results as send_transparent_data.
uint32_t send_transparent_data_iso15693(Driver& d, int32_t handle, uint32_t request_length,
                                        uint8_t option, const uint8_t* request,
                                        uint32_t* out_length, uint8_t* reply,
                                        size_t reply_capacity = kReplyStringSize);

// 0x7C with the option bytes a, b, c. 0; a non-zero status unchanged; 63; 79.
uint32_t send_transparent_iso15693(Driver& d, int32_t handle, uint32_t request_length, uint8_t a,
                                   uint8_t b, uint8_t c, const uint8_t* request,
                                   uint32_t* out_length, uint8_t* reply,
                                   size_t reply_capacity = kReplyStringSize);

// The eight parameter bytes of 0x7D (the reader's ISO 14443A frame options).
struct HfParams {
  uint8_t p[8] = {};
};

// 0x7D, always framed as a classic frame whatever the protocol type; the setting is
// not changed. request_length up to 242 bytes (more gives 79). A null reply skips
// the data: a status-0 reply then gives 0 even without data. 0; a non-zero status
// unchanged; 63; 79.
uint32_t transparent_hf(Driver& d, int32_t handle, const HfParams& params, uint8_t request_length,
                        const uint8_t* request, uint8_t* reply,
                        size_t reply_capacity = kReplyStringSize);

// 0xE7 to the secure access module. out_data receives the reply data without a
// length prefix (room: out_capacity bytes, at most 255 are ever written), out_length
// their number. The header wait is 1600 ms for the module's long commands (request
// byte 1 0x52, or bytes 1 and 2 0x9A 0x14), else 800 ms. 0; status; 63; 79.
uint32_t communicate_sam_data(Driver& d, int32_t handle, uint32_t request_length,
                              const uint8_t* request, uint8_t* out_length, uint8_t* out_data,
                              size_t out_capacity = 255);

// The pass-through commands, each code beside its name: those in the frames of the
// protocol type in use, and the one in classic frames.
const CommandTable& passthrough_command_table();
const CommandTable& passthrough_classic_command_table();

}  // namespace zem::hf
