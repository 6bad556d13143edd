// SPDX-License-Identifier: Apache-2.0
// The exchange engine: the two request/reply patterns that every command uses.
//
// A family command is a description (ClassicCommand or FrameCommand) plus its
// argument encoding and reply decoding; the engine builds the frame, writes, waits,
// reads, checks and maps the status to a result. No retry happens inside an
// exchange; the callers that need it retry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/driver.hpp"
#include "core/frames.hpp"
#include "core/results.hpp"

namespace zem {

// ---------------------------------------------------------------------------
// Classic exchange: a classic frame 01 cmd n data lo hi, and a classic reply.

enum class ReplyShape : uint8_t {
  fixed,        // one read of `reply_size` bytes
  header_then,  // a header of `reply_size` bytes, then `rest_size` bytes (or reply[2])
};

enum class StatusCheck : uint8_t {
  after_crc,    // the whole reply is read and checked, then a non-zero status is returned
  before_rest,  // a non-zero status in the header is returned before the rest is read
  header_crc,   // a non-zero status is returned when the header alone passes the CRC
};

struct ClassicCommand {
  uint8_t command = 0;
  bool flush = true;                 // discard waiting input before sending
  uint32_t wait_ms = 0;              // link_wait_for before the first read; 0: none
  uint32_t wait_count = 0;           // bytes that wait asks for; 0: the first read's count
  ReplyShape shape = ReplyShape::fixed;
  uint32_t reply_size = 5;           // fixed: the whole reply; header_then: the header
  int32_t rest_size = -1;            // header_then: bytes after the header; -1: reply[2]
  uint32_t rest_wait_ms = 0;         // link_wait_for before the rest; 0: none
  StatusCheck status = StatusCheck::after_crc;
  int32_t length_must_equal = -1;    // the reply's length byte must be this, else 63
  uint32_t rest_limit = 255;         // header_then: a longer rest is refused, result 79
  // header_then with a fixed rest_size: the rest read may bring as few as this many
  // bytes (the reply's data count is then what came); -1: exactly rest_size.
  int32_t rest_at_least = -1;
  // fixed: a reply that stops after its 5-byte header returns the header's non-zero
  // status unchecked (a reader that refuses answers with the header alone).
  bool header_only_status = false;
  uint32_t write_failure = kFailure; // result when the request cannot be written
  // false: the reply's start byte is not tested; its CRC alone decides (the reader of
  // some write commands is trusted on the CRC only).
  bool check_start = true;
  // A pause before the request: link_wait_for(settle_ms, settle_count) ahead of the
  // flush, for transponders that need a moment after the previous command. 0: none.
  uint32_t settle_ms = 0;
  uint32_t settle_count = 0;
  // header_then: false takes a status-0 header whose length byte is 0 as the whole
  // answer without its CRC test (a reader with nothing to report).
  bool check_empty = true;
};

inline constexpr size_t kClassicMaxData = 250;
inline constexpr size_t kClassicMaxFrame = 256;

// A classic reply as received. data() points at reply offset 3.
struct ClassicReply {
  uint8_t frame[kClassicMaxFrame + 4] = {};
  uint32_t size = 0;  // bytes received
  uint8_t status() const { return frame[1]; }
  uint8_t length() const { return frame[2]; }
  const uint8_t* data() const { return frame + 3; }
};

// One classic exchange: handle -1 gives 63; data longer than 250 bytes gives 79.
// Result 0 with a checked reply, the reader's non-zero status, or 63.
uint32_t classic_exchange(Driver& d, int32_t handle, const ClassicCommand& command,
                          const uint8_t* data, size_t n, ClassicReply* reply);

// The two halves, for commands that send twice or read a reply that may be short.
// classic_send: flush (when asked), build and write. 0, 63 (or write_failure), 79.
uint32_t classic_send(Driver& d, int32_t handle, const ClassicCommand& command, const uint8_t* data,
                      size_t n);
// classic_receive: waits and reads as the command describes and checks the reply.
uint32_t classic_receive(Driver& d, int32_t handle, const ClassicCommand& command,
                         ClassicReply* reply);

// ---------------------------------------------------------------------------
// Protocol-aware exchange: the request is encoded for a protocol type into an
// ExchangeFrame and the reply is read as a header and the rest it announces.

inline constexpr int32_t kCurrentProtocol = 0;  // FrameCommand::protocol: use the setting

struct FrameCommand {
  uint8_t command = 0;
  int32_t protocol = kCurrentProtocol;  // an explicit protocol type, or the current one
  uint32_t header_wait_ms = 100;
  uint32_t rest_wait_ms = 100;
  bool flush = true;
  // Result when the request does not fit one frame (nothing is sent).
  uint32_t encode_failure = kNotSupported;
};

inline constexpr size_t kReplyCapacity = 1024;

// The per-exchange frame object. It may live in the caller's stack frame; its life
// is one exchange.
struct ExchangeFrame {
  int32_t protocol = kProtocolClassic;
  uint8_t reply[kReplyCapacity] = {};
  uint8_t request_length = 0;  // 0: encoding failed
  uint8_t request[257] = {};   // one spare byte for the link sequence byte
  uint32_t sequence = 0;
  // A frame the reader sends unasked answers no request: its sequence value is not
  // compared (protocol types 4 and 4100).
  bool any_sequence = false;
  bool valid = false;
  uint32_t reply_length = 0;

  // Encodes the request; data strings are length-prefixed (nullptr = none).
  void build(Driver& d, int32_t protocol_type, uint8_t command, const uint8_t* a,
             const uint8_t* b, const uint8_t* c);
  uint32_t header_size() const;
  uint32_t total_size(const uint8_t* header) const;
  void store_reply(const uint8_t* bytes, uint32_t count);
  bool check_reply() const;
  uint32_t status() const;
  // The data length by the reply's own length fields (low 8 bits of it are what
  // copy_data writes as the first byte); 63 when not valid.
  uint32_t data_length() const;
  // Offset of the data in the reply for this protocol type.
  uint32_t data_offset() const;
  // The data bytes that were really received: min(data_length, reply_length - offset).
  uint32_t data_received() const;
  const uint8_t* data() const { return reply + data_offset(); }
  // Writes the data length (low 8 bits) and the data bytes into out, at most
  // out_capacity bytes in all (the length byte included). Nothing when not valid.
  void copy_data(uint8_t* out, size_t out_capacity = 256) const;
};

// One protocol-aware exchange; result 0 with a checked reply in frame, the reply
// status (36 for status 5 under 4098), 63 or 79.
uint32_t frame_exchange(Driver& d, int32_t handle, const FrameCommand& command, const uint8_t* a,
                        const uint8_t* b, const uint8_t* c, ExchangeFrame& frame);

// The two halves, for streamed replies and frames the reader sends unasked.
uint32_t frame_send(Driver& d, int32_t handle, const FrameCommand& command, const uint8_t* a,
                    const uint8_t* b, const uint8_t* c, ExchangeFrame& frame);
// Reads one reply into the frame (header wait, rest wait), checks it and returns
// its status as frame_exchange does. header_wait_ms 0 relies on link_read's own wait.
uint32_t frame_receive(Driver& d, int32_t handle, uint32_t header_wait_ms, uint32_t rest_wait_ms,
                       ExchangeFrame& frame);

}  // namespace zem
