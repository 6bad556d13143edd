// SPDX-License-Identifier: Apache-2.0
// Frame formats and checksums. Pure functions: no I/O, no clock.
//
// Classic frame (protocol type 3), request for command 0x99 without data:
//   01 99 00 lo hi          start, command, length n, n data bytes, crc16 low, high
// Reply: 01 status n data... lo hi; crc16 over the whole reply is 0.
// Protocol-2 frame: 01 cmd n data... sum8 (sum of all bytes before it).
// LEN frame (4098): LEN cmd data... hi lo; LEN = n + 3 counts the bytes after it,
//   the crc16 over LEN..data is sent high byte first. Reply: LEN x status data... hi lo.
// intprotv4 frame (4): 02 seq LENhi LENlo cmd data... lo hi; LEN counts the command,
//   data and CRC bytes. The reply echoes seq and carries the status at offset 4.
// Tunnelled frame (4100): intprotv4 command 0x70 with data D0 FF 01 and a whole LEN
//   frame; the reply's data are a LEN reply (inner LEN at 5, data from 8).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zem {

inline constexpr int32_t kProtocolSum = 2;
inline constexpr int32_t kProtocolClassic = 3;
inline constexpr int32_t kProtocolIntprotV4 = 4;
inline constexpr int32_t kProtocolCn = 4097;
inline constexpr int32_t kProtocolLen = 4098;
inline constexpr int32_t kProtocolMode4099 = 4099;
inline constexpr int32_t kProtocolTunnel = 4100;

inline constexpr uint8_t kTunnelCommand = 0x70;

// CRC-16/MCRF4XX: reflected polynomial 0x8408, initial 0xFFFF, no final XOR.
uint16_t crc16(const uint8_t* data, size_t n, uint16_t crc = 0xFFFF);
// Sum of the bytes modulo 256.
uint8_t sum8(const uint8_t* data, size_t n);

// Checksums over a classic frame's start, command, length and data bytes.
uint8_t crc16_frame_lo(const uint8_t* frame);
uint8_t crc16_frame_hi(const uint8_t* frame);
uint8_t sum8_frame(const uint8_t* frame);
// CRC of a LEN frame over frame[0]-1 bytes; 255 when that is below 1.
uint8_t len_frame_crc_lo(const uint8_t* frame);
uint8_t len_frame_crc_hi(const uint8_t* frame);

// How a frame kind checks its bytes: the check bytes follow the bytes they cover.
enum class Checksum : uint8_t {
  sum8,              // one byte, the sum of the covered bytes
  crc16_low_first,   // CRC-16/MCRF4XX, low byte first
  crc16_high_first,  // CRC-16/MCRF4XX, high byte first
};

// Where a length field stands: offset, width (2: high byte first), and what is added
// to its value for the count it gives.
struct LengthField {
  uint8_t at = 0;
  uint8_t width = 1;
  int16_t adds = 0;
};

// One frame kind: every fact the frame encoder and the exchange engine know about it.
// A new frame kind is one row of the table in core/frames.cpp.
struct FrameKind {
  int32_t protocol;  // the protocol type that selects it
  const char* name;
  // Request: its check bytes (covering the frame up to the end of the data), start
  // byte at offset 0 (-1: none), sequence byte (-1: none), length field (counting the
  // data bytes plus `adds`), command and data offsets, and whether the first of the
  // three data strings of an exchange travels in it (else only the other two).
  Checksum checksum = Checksum::crc16_low_first;
  int16_t start = -1;
  int8_t sequence_at = -1;
  LengthField request_length;
  uint8_t command_at = 0;
  uint8_t data_at = 0;
  bool sends_string_a = false;
  // A carried kind: the request is this kind's frame behind `carrier_lead` as the data
  // of a `carrier` frame with command `carrier_command` (0: not carried).
  int32_t carrier = 0;
  uint8_t carrier_command = 0;
  uint8_t carrier_lead[3] = {};
  // Reply: header bytes read first, its check bytes (covering all bytes before them),
  // start byte (-1: none), whether the sequence byte
  // echoes the request's, the whole frame's size (length field plus `adds`, at least
  // `min_size`), the status byte, and the data and their count.
  uint8_t header_size = 0;
  Checksum reply_checksum = Checksum::crc16_low_first;
  int16_t reply_start = -1;
  bool echoes_sequence = false;
  LengthField reply_size;
  uint8_t min_size = 0;
  uint8_t status_at = 0;
  // A reply status that means "no transponder" in this kind (-1: none); it is
  // reported as 36.
  int16_t status_no_transponder = -1;
  uint8_t reply_data_at = 0;
  LengthField data_count;  // adds is negative: the frame's own bytes it also counts
  // A sequenced port adds its link sequence byte to these frames.
  bool link_sequence = false;
};

// The row of a protocol type; nullptr for a type without a frame kind of its own.
const FrameKind* frame_kind(int32_t protocol);
// The frame kind a request of the protocol type is sent in: its own, else intprotv4
// (every protocol type without a frame kind of its own sends intprotv4 frames).
const FrameKind& request_frame_kind(int32_t protocol);
// The data bytes one request frame of the kind holds.
size_t frame_max_data(const FrameKind& kind);
// Whether a request of the protocol type carries a fresh intprotv4 sequence value.
bool frame_draws_sequence(int32_t protocol);
// The value of a length field of the frame (which must hold it).
uint32_t length_value(const uint8_t* frame, const LengthField& field);

// Encodes a request. data_a/b/c and frame_out are length-prefixed strings (first
// byte = count); frame_out needs 256 bytes. sequence_out receives the intprotv4
// sequence value (protocol types 4 and 4100), drawn from `sequence`. 0 or 79.
uint32_t frame_encode(int32_t protocol, uint32_t* sequence_out, uint8_t sequence, uint8_t command,
                      const uint8_t* data_a, const uint8_t* data_b, const uint8_t* data_c,
                      uint8_t* frame_out);
// 1 when the complete reply's checksum is right for its protocol type, else 0.
uint32_t frame_check(int32_t protocol, const uint8_t* reply, size_t n);

// What a traced frame shows: a request as written, or the first piece of a reply as
// read (both as the port carried them: on a sequenced port with the link sequence byte
// behind the request, and its echo before the reply). A field the bytes stop before is -1.
struct TracedFrame {
  int32_t kind = 0;            // the protocol type of the frame kind; 0: the bytes fit none
  int32_t code = -1;           // the command of a request (of a tunnelled one: the inner
                               // command), the status of a reply
  int32_t data = -1;           // the data bytes the frame announces
  int32_t size = -1;           // the frame's bytes, as its length field announces them
  int32_t checksum = -1;       // 1 right, 0 wrong, -1 the frame is not all here
  int32_t link_sequence = -1;  // the sequenced port's byte behind a request, or its echo
  int32_t sequence = -1;       // the intprotv4 sequence byte (or its echo)
};

// Decodes count bytes of a traced frame; never reads past them. link_sequenced: the port
// adds its link sequence byte to these frames. A request fits a kind when its start byte
// and the size its length field gives are those of the bytes; a reply piece fits a kind
// when its start byte does. A kind whose checksum holds goes before the others.
// The kind `first` (the request's, for its reply; 0: none) is tried before the others,
// which go in the table's order (for a request the carried kinds first, since their
// frames are frames of their carrier too).
TracedFrame decode_traced(bool reply, const uint8_t* bytes, size_t count, bool link_sequenced,
                          int32_t first);
// The name of a protocol type's frame kind ("classic", "intprotv4"); "unknown" for none.
const char* frame_kind_name(int32_t protocol);

// Builds a classic request 01 cmd n data lo hi into out (n + 5 bytes; out needs one
// spare byte for a sequenced port). Returns the frame length, or 0 when n > 250.
size_t classic_encode(uint8_t command, const uint8_t* data, size_t n, uint8_t* out);
// True when a classic reply of n bytes has start byte 0x01, a length byte that fits
// n, and a matching CRC at positions reply[2]+3 and reply[2]+4.
bool classic_check(const uint8_t* reply, size_t n);

}  // namespace zem
