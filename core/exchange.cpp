// SPDX-License-Identifier: Apache-2.0
// The exchange engine: the classic exchange and the protocol-aware exchange.
#include "core/exchange.hpp"

#include <algorithm>
#include <cstring>

#include "core/link.hpp"
#include "core/settings.hpp"

namespace zem {

namespace {

bool no_handle(int32_t handle) { return handle == -1; }

// Writes a whole request; a failed or short write is a failure.
bool write_all(Driver& d, int32_t handle, uint8_t* buffer, uint32_t n) {
  uint32_t written = 0;
  // A call that reports success but took only part of the request still counts as a failure.
  return link_write(d, handle, buffer, n, &written) != 0 && written == n;
}

// Waits (when asked) and reads exactly n bytes into buffer; false when fewer came.
bool read_exact(Driver& d, int32_t handle, uint32_t wait_ms, uint32_t wait_count, uint8_t* buffer,
                uint32_t n, bool first_piece) {
  // An empty rest succeeds at once, without waiting or touching the port.
  if (n == 0) return true;
  // The wait's own result is not used: whether enough bytes came is decided by the count that
  // link_read brings.
  if (wait_ms > 0) link_wait_for(d, handle, wait_ms, wait_count == 0 ? n : wait_count);
  uint32_t got = 0;
  if (link_read(d, handle, buffer, n, &got, first_piece) == 0) return false;
  return got == n;
}

// The reply check a command asks for: start byte and CRC, or the CRC alone.
bool reply_checks(const ClassicCommand& command, const uint8_t* reply, uint32_t n) {
  // Without the start byte test, the lines below apply the same CRC rule as classic_check: it
  // covers the first length + 3 bytes and is compared with the last two bytes received.
  if (command.check_start) return classic_check(reply, n);
  if (n < 5) return false;
  const uint32_t covered = reply[2] + 3u;
  if (covered > n - 2) return false;
  const uint16_t crc = crc16(reply, covered);
  return reply[n - 2] == (crc & 0xFF) && reply[n - 1] == (crc >> 8);
}

}  // namespace

// ---------------------------------------------------------------------------
// Classic exchange

uint32_t classic_send(Driver& d, int32_t handle, const ClassicCommand& command, const uint8_t* data,
                      size_t n) {
  if (no_handle(handle)) return kFailure;
  if (n > kClassicMaxData || (n > 0 && data == nullptr)) return kNotSupported;
  // The pause comes before the flush, so input that arrives while the transponder settles is
  // discarded too.
  if (command.settle_ms > 0) link_wait_for(d, handle, command.settle_ms, command.settle_count);
  if (command.flush) link_flush_input(d, handle);
  // One spare byte for the link sequence byte of a sequenced port.
  uint8_t request[kClassicMaxData + 5 + 1];
  size_t size = classic_encode(command.command, data, n, request);
  if (size == 0) return kNotSupported;
  // Only a failed write gives the command's own write_failure; refused arguments keep the general
  // results above.
  if (!write_all(d, handle, request, static_cast<uint32_t>(size))) return command.write_failure;
  return kOk;
}

uint32_t classic_receive(Driver& d, int32_t handle, const ClassicCommand& command,
                         ClassicReply* reply) {
  ClassicReply local;
  ClassicReply& r = reply != nullptr ? *reply : local;
  // Cleared before the first test, so a failure does not leave the size of an earlier reply. The
  // frame bytes are not cleared, so only the first size bytes belong to this reply.
  r.size = 0;
  if (no_handle(handle)) return kFailure;
  const uint32_t header = command.reply_size;
  // This bound also keeps the subtraction from the frame's size further down from wrapping below
  // zero.
  if (header == 0 || header > sizeof r.frame) return kFailure;
  if (command.wait_ms > 0) {
    link_wait_for(d, handle, command.wait_ms, command.wait_count == 0 ? header : command.wait_count);
  }
  uint32_t got = 0;
  if (link_read(d, handle, r.frame, header, &got, true) == 0) return kFailure;
  r.size = got;
  if (got != header) {
    // Only the 5-byte header came: a refusal whose status is all the reader says.
    if (command.header_only_status && got == 5 && r.status() != 0) return r.status();
    return kFailure;
  }
  // A header with a wrong start byte skips this block, so its length byte is never used to wait
  // for a rest; reply_checks then rejects it. When check_start is false the length byte is used
  // whatever the start byte is.
  if (command.shape == ReplyShape::header_then && (r.frame[0] == 0x01 || !command.check_start)) {
    // With after_crc neither case applies: the rest is read even for a refusal, and the status is
    // returned only once the CRC has passed.
    if (r.status() != 0) {
      if (command.status == StatusCheck::before_rest) return r.status();
      if (command.status == StatusCheck::header_crc) {
        // The header is checked as a whole reply. With a 5-byte header this can pass only if its
        // length byte is 0, because the CRC then covers bytes 0 to 2 and stands in bytes 3 and 4.
        return reply_checks(command, r.frame, header) ? r.status() : kFailure;
      }
    }
    if (!command.check_empty && r.length() == 0 && r.status() == 0) return kOk;
    // With a 5-byte header the length byte equals the bytes still to come. For length 4 the reply
    // has 9 bytes: 3 leading bytes, 4 of data and 2 of CRC, of which 5 are already here.
    uint32_t rest = command.rest_size >= 0 ? static_cast<uint32_t>(command.rest_size) : r.length();
    // A rest over the command's limit is refused before it is read, so its bytes are left for a
    // later read or flush.
    if (rest > command.rest_limit) return kNotSupported;
    if (rest > sizeof r.frame - header) return kFailure;
    if (command.rest_at_least >= 0 && command.rest_size >= 0) {
      // A rest of variable size: what one read brings, within the accepted range.
      if (command.rest_wait_ms > 0) link_wait_for(d, handle, command.rest_wait_ms, rest);
      uint32_t more = 0;
      if (link_read(d, handle, r.frame + header, rest, &more, false) == 0) return kFailure;
      // One read may stop short of rest. If 34 bytes are asked for, at least 2 are accepted and 18
      // come, the reply behind a 5-byte header has 23 bytes and its CRC is looked for in the last
      // two of them.
      if (more < static_cast<uint32_t>(command.rest_at_least)) return kFailure;
      rest = more;
    } else if (!read_exact(d, handle, command.rest_wait_ms, 0, r.frame + header, rest, false)) {
      return kFailure;
    }
    r.size = header + rest;
  }
  // A fixed reply comes straight here with the size of its single read; for header_then the size
  // now includes the rest.
  if (!reply_checks(command, r.frame, r.size)) return kFailure;
  if (r.status() != 0) return r.status();
  // Tested after the status, so a refusal returns the reader's own status even when its length
  // differs from the expected one.
  if (command.length_must_equal >= 0 && r.length() != command.length_must_equal) return kFailure;
  return kOk;
}

uint32_t classic_exchange(Driver& d, int32_t handle, const ClassicCommand& command,
                          const uint8_t* data, size_t n, ClassicReply* reply) {
  uint32_t sent = classic_send(d, handle, command, data, n);
  if (sent != kOk) {
    // classic_receive, which otherwise clears the size, is not reached on this path.
    if (reply != nullptr) reply->size = 0;
    return sent;
  }
  return classic_receive(d, handle, command, reply);
}

// ---------------------------------------------------------------------------
// ExchangeFrame

void ExchangeFrame::build(Driver& d, int32_t protocol_type, uint8_t command, const uint8_t* a,
                          const uint8_t* b, const uint8_t* c) {
  protocol = protocol_type == kCurrentProtocol ? effective_protocol_type(d) : protocol_type;
  valid = false;
  reply_length = 0;
  request_length = 0;
  uint8_t encoded[256] = {};
  uint32_t seq = 0;
  // Frames with a sequence byte (intprotv4, and the tunnel's carrier) take a fresh
  // sequence value; the others leave it unused.
  uint8_t drawn = frame_draws_sequence(protocol) ? d.next_frame_sequence() : 0;
  // A missing string is an empty one here; frame_encode itself refuses null strings.
  static const uint8_t kEmpty[1] = {0};
  if (frame_encode(protocol, &seq, drawn, command, a ? a : kEmpty, b ? b : kEmpty, c ? c : kEmpty,
                   encoded) != kOk) {
    return;
  }
  sequence = seq;
  request_length = encoded[0];
  std::memcpy(request, encoded + 1, request_length);
}

uint32_t ExchangeFrame::header_size() const {
  const FrameKind* k = frame_kind(protocol);
  return k != nullptr ? k->header_size : 3;
}

uint32_t ExchangeFrame::total_size(const uint8_t* h) const {
  const FrameKind* k = frame_kind(protocol);
  return k != nullptr ? length_value(h, k->reply_size) + k->reply_size.adds : 0;
}

void ExchangeFrame::store_reply(const uint8_t* bytes, uint32_t count) {
  // A count that does not fit changes nothing, so the frame stays invalid if it was reset before.
  if (count > kReplyCapacity || (count > 0 && bytes == nullptr)) return;
  if (count > 0) std::memcpy(reply, bytes, count);
  reply_length = count;
  // Valid says that bytes are stored, not that they passed check_reply. The accessors therefore
  // also work on a reply whose check failed.
  valid = true;
}

bool ExchangeFrame::check_reply() const {
  if (!valid || reply_length < 1 || reply_length > kReplyCapacity) return false;
  const FrameKind* k = frame_kind(protocol);
  if (k == nullptr) return false;
  if (k->echoes_sequence && reply_length < 2) return false;
  if (k->reply_start >= 0 && reply[0] != k->reply_start) return false;
  if (k->echoes_sequence && !any_sequence && reply[1] != sequence) return false;
  return frame_check(protocol, reply, reply_length) == 1;
}

uint32_t ExchangeFrame::status() const {
  if (!valid) return kFailure;
  const FrameKind* k = frame_kind(protocol);
  if (k == nullptr) return kFailure;
  const uint8_t s = reply[k->status_at];
  return s == k->status_no_transponder ? kNoTransponder : s;
}

uint32_t ExchangeFrame::data_length() const {
  if (!valid) return kFailure;
  const FrameKind* k = frame_kind(protocol);
  if (k == nullptr) return kFailure;
  // A length field too small for the frame's own bytes announces no data.
  const uint32_t value = length_value(reply, k->data_count);
  const uint32_t own = static_cast<uint32_t>(-std::min<int32_t>(k->data_count.adds, 0));
  return value > own ? value - own : 0u;
}

uint32_t ExchangeFrame::data_offset() const {
  const FrameKind* k = frame_kind(protocol);
  return k != nullptr ? k->reply_data_at : 3;
}

uint32_t ExchangeFrame::data_received() const {
  if (!valid) return 0;
  uint32_t offset = data_offset();
  // This count includes the CRC bytes, which the announced length then cuts off: of a 17-byte
  // intprotv4 reply 12 bytes follow offset 5, and 10 of them are data. For a short reply this
  // count is the smaller one.
  uint32_t present = reply_length > offset ? reply_length - offset : 0;
  return std::min({data_length(), present, static_cast<uint32_t>(kReplyCapacity)});
}

void ExchangeFrame::copy_data(uint8_t* out, size_t out_capacity) const {
  if (!valid || out == nullptr || out_capacity == 0) return;
  // The first byte is the announced length, not the number of bytes copied. For 300 announced
  // bytes it holds 44, and a capacity of 256 leaves room for 255 data bytes.
  out[0] = static_cast<uint8_t>(data_length());
  size_t n = std::min<size_t>(data_received(), out_capacity - 1);
  if (n > 0) std::memcpy(out + 1, reply + data_offset(), n);
}

// ---------------------------------------------------------------------------
// Protocol-aware exchange

uint32_t frame_send(Driver& d, int32_t handle, const FrameCommand& command, const uint8_t* a,
                    const uint8_t* b, const uint8_t* c, ExchangeFrame& frame) {
  if (no_handle(handle)) return kFailure;
  frame.build(d, command.protocol, command.command, a, b, c);
  // Encoding comes before the flush, so a request that cannot be built leaves waiting input and
  // the port untouched.
  if (frame.request_length == 0) return command.encode_failure;
  if (command.flush) link_flush_input(d, handle);
  if (!write_all(d, handle, frame.request, frame.request_length)) return kFailure;
  return kOk;
}

uint32_t frame_receive(Driver& d, int32_t handle, uint32_t header_wait_ms, uint32_t rest_wait_ms,
                       ExchangeFrame& frame) {
  if (no_handle(handle)) return kFailure;
  // Reset first, so a header that fails to arrive leaves no earlier reply looking valid.
  frame.valid = false;
  frame.reply_length = 0;
  uint8_t bytes[kReplyCapacity];
  const uint32_t h = frame.header_size();
  if (header_wait_ms > 0) link_wait_for(d, handle, header_wait_ms, h);
  uint32_t count = 0;
  if (link_read(d, handle, bytes, h, &count, true) == 0 || count < h) return kFailure;
  uint32_t total = frame.total_size(bytes);
  if (total > count) {
    // Never more than the reply buffer holds, whatever the length field claims; a
    // frame that does not fit fails its check below.
    uint32_t rest = std::min<uint32_t>(total, kReplyCapacity) - count;
    // A claimed total of 2000 bytes after a 7-byte header is cut to 1024 - 7 = 1017 more.
    if (rest > 0) {
      if (rest_wait_ms > 0) link_wait_for(d, handle, rest_wait_ms, rest);
      uint32_t got = 0;
      // A failed rest read is not returned at once: what came so far is stored, and check_reply
      // rejects the short frame.
      if (link_read(d, handle, bytes + count, rest, &got, false) == 0) got = 0;
      count += got;
    }
  }
  frame.store_reply(bytes, count);
  if (!frame.check_reply()) return kFailure;
  return frame.status();
}

uint32_t frame_exchange(Driver& d, int32_t handle, const FrameCommand& command, const uint8_t* a,
                        const uint8_t* b, const uint8_t* c, ExchangeFrame& frame) {
  uint32_t sent = frame_send(d, handle, command, a, b, c, frame);
  if (sent != kOk) return sent;
  return frame_receive(d, handle, command.header_wait_ms, command.rest_wait_ms, frame);
}

}  // namespace zem
