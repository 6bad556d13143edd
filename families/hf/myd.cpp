// SPDX-License-Identifier: Apache-2.0
#include "families/hf/myd.hpp"

#include <cstring>

#include "core/command_names.hpp"
#include "core/exchange.hpp"
#include "core/results.hpp"
#include "core/settings.hpp"
#include "families/hf/iso15693.hpp"
#include "families/hf/passthrough.hpp"

namespace zem::hf {

namespace {

#define MYD_COMMANDS(X)  \
  X(kCmdWriteByte, 0x63) \
  X(kCmdAuthenticate, 0xE8)
ZEM_COMMAND_TABLE(MYD_COMMANDS, "my-d", kOn1356MHz, CommandFrames::current)

constexpr FrameCommand kWriteByte{.command = kCmdWriteByte};
constexpr FrameCommand kAuthenticate{.command = kCmdAuthenticate};

constexpr uint8_t kIsoCustomCommand = 0xA0;
// A page answer: response flags, up to 17 page bytes, 2 trailing bytes.
constexpr uint32_t kMaxPageReply = 20;
// Response flags, error code and the 2 trailing bytes: the transponder refused.
constexpr uint32_t kErrorReply = 4;
constexpr uint32_t kTrailingBytes = 2;
constexpr size_t kAuthAnswer = 8;

// Expected reply lengths that the reader is told for the 0x7E variants.
constexpr uint32_t kNoExpectedLength = 0;
constexpr uint32_t kRereadLength = 10;

// A null uid leaves out the 8 UID bytes and moves the sub-command up. flags is sent as given, so
// the caller must set it to match the presence of the UID.
RequestBytes page_request(const uint8_t* uid, uint8_t flags, uint8_t sub_command, uint8_t page) {
  RequestBytes request;
  request.add(flags).add(kIsoCustomCommand).add(kMydManufacturer);
  if (uid != nullptr) request.add(uid, 8);
  request.add(sub_command).add(page).add(0x00);
  return request;
}

// The page string from a page answer of n bytes (n, then d0..d(n-1) in reply):
// d1..d(n-3), without the response flags and the 2 trailing bytes. The extra argument
// receives the page's last 4 bytes.
uint32_t decode_page(const uint8_t* reply, uint8_t* extra, uint8_t* page_out) {
  const uint32_t n = reply[0];
  if (n > kMaxPageReply) return kNotSupported;
  // A reply of exactly 4 bytes is taken as a refusal, never as a page of one byte; reply[2] is the
  // error code that follows the response flags.
  if (n == kErrorReply) return reply[2];
  // Shorter than an error answer: no page at all.
  if (n < kErrorReply) return kNotSupported;
  // With n = 13 the page has 10 bytes in reply[2..11], and extra gets reply[8..11]. The upper
  // limit of 20 keeps the page at 17 bytes, which fits page_out with its length byte.
  const uint32_t page_bytes = n - 1 - kTrailingBytes;
  if (page_out != nullptr) {
    page_out[0] = static_cast<uint8_t>(page_bytes);
    std::memcpy(page_out + 1, reply + 2, page_bytes);
  }
  // A page of 2 or 3 bytes is still a success, but extra then keeps its old content.
  if (extra != nullptr && page_bytes >= kMydExtra) {
    std::memcpy(extra, reply + 2 + page_bytes - kMydExtra, kMydExtra);
  }
  return kOk;
}

// A write answer: 0, or the transponder's error code when its response flags are set.
uint32_t decode_write(const uint8_t* reply) {
  if (reply[0] >= 1 && reply[1] == 0) return kOk;
  // The error code exists only from 2 reply bytes on; an empty reply, or set flags with nothing
  // after them, gives 79.
  return reply[0] >= 2 ? reply[2] : kNotSupported;
}

uint32_t send_0x7e(Driver& d, int32_t handle, const RequestBytes& request, uint32_t expected,
                   uint8_t* reply) {
  // Requests are assembled without checking their size, so an oversize one is stopped here, before
  // anything is sent.
  if (request.too_long()) return kNotSupported;
  return send_transparent_data(d, handle, request.size(), 0, request.raw(), &expected, reply);
}

uint32_t send_0x7e_iso15693(Driver& d, int32_t handle, const RequestBytes& request,
                            uint8_t* reply) {
  if (request.too_long()) return kNotSupported;
  uint32_t length = 0;
  return send_transparent_data_iso15693(d, handle, request.size(), 0, request.raw(), &length,
                                        reply);
}

uint32_t authenticate(Driver& d, int32_t handle, const RequestBytes& request, uint8_t* r1,
                      uint8_t* r2) {
  if (handle == kNoHandle) return kFailure;
  ExchangeFrame frame;
  uint32_t result = exchange_request(d, handle, kAuthenticate, request, frame);
  // R1 is d0..d7 and R2 d8..d15, so 16 bytes are required even when the caller passes null for one
  // of them.
  if (result != kOk) return result;
  // Both answers or none: never a half-filled R2 from a short reply.
  if (frame.data_received() < 2 * kAuthAnswer) return kFailure;
  if (r1 != nullptr) std::memcpy(r1, frame.data(), kAuthAnswer);
  if (r2 != nullptr) std::memcpy(r2, frame.data() + kAuthAnswer, kAuthAnswer);
  return kOk;
}

}  // namespace

const CommandTable& myd_command_table() { return kCommandTable; }

void set_myd_custom_mode(Driver& d, uint32_t mode) { d.state<MydState>().custom_mode = mode != 0; }

uint32_t get_myd_custom_mode(const Driver& d) { return d.state<MydState>().custom_mode ? 1 : 0; }

uint32_t myd_read_page(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags, uint8_t page,
                       uint8_t* extra, uint8_t* page_out) {
  RequestBytes request = page_request(uid, flags, kMydReadPage, page);
  // extra works in both directions: its 4 bytes go out with the request, and a successful read
  // overwrites them with the end of the page. A caller that needs the sent bytes again must keep a
  // copy.
  if (extra != nullptr) request.add(extra, kMydExtra);
  uint8_t reply[kReplyStringSize];
  uint32_t result = send_0x7e_iso15693(d, handle, request, reply);
  if (result != kOk) return result;
  return decode_page(reply, extra, page_out);
}

uint32_t myd_write_page(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags, uint8_t page,
                        const uint8_t* extra, const uint8_t* data) {
  if (data == nullptr) return kNotSupported;
  RequestBytes request = page_request(uid, flags, kMydWritePage, page);
  if (extra != nullptr) {
    // With extra the request carries 8 + 4 = 12 bytes instead of 10, and data[8] and data[9] are
    // not sent.
    request.add(data, kMydPageData - 2).add(extra, kMydExtra);
  } else {
    request.add(data, kMydPageData);
  }
  uint8_t reply[kReplyStringSize];
  uint32_t result = send_0x7e_iso15693(d, handle, request, reply);
  if (result != kOk) return result;
  return decode_write(reply);
}

uint32_t myd_restricted_write_page(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags,
                                   uint8_t page, const uint8_t* data) {
  if (data == nullptr) return kNotSupported;
  RequestBytes request = page_request(uid, flags, kMydRestrictedWritePage, page);
  request.add(data, kMydPageData);
  uint8_t reply[kReplyStringSize];
  // Takes the 0x7E variant without the ISO 15693 handling that the plain page write uses, and
  // tells the reader no expected length.
  uint32_t result = send_0x7e(d, handle, request, kNoExpectedLength, reply);
  if (result != kOk) return result;
  return decode_write(reply);
}

uint32_t myd_write_and_reread_page(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags,
                                   uint8_t page, uint8_t* extra, const uint8_t* data,
                                   uint8_t* page_out, bool restricted) {
  if (data == nullptr) return kNotSupported;
  RequestBytes request = page_request(
      uid, flags, restricted ? kMydRestrictedWriteAndRereadPage : kMydWriteAndRereadPage, page);
  request.add(data, kMydPageData);
  uint8_t reply[kReplyStringSize];
  // Unlike in myd_read_page, extra is output only and is not part of the request. The answer is
  // decoded as a page, so a refusal still arrives as the 4-byte error form.
  uint32_t result = send_0x7e(d, handle, request, kRereadLength, reply);
  if (result != kOk) return result;
  return decode_page(reply, extra, page_out);
}

uint32_t myd_write_byte(Driver& d, int32_t handle, uint8_t page, uint8_t index, uint8_t value) {
  return exchange_status(d, handle, kWriteByte, RequestBytes{}.add(page).add(index).add(value));
}

uint32_t myd_authenticate_a(Driver& d, int32_t handle, const uint8_t* uid, uint8_t a, uint8_t b,
                            uint8_t c, uint8_t* r1, uint8_t* r2) {
  RequestBytes request;
  request.add(kMydManufacturer);
  if (uid != nullptr) request.add(uid, 8);
  // The request is 5 bytes without a UID and 13 with one; the handle is checked later, in
  // authenticate.
  request.add(a).add(b).add(0x00).add(c);
  return authenticate(d, handle, request, r1, r2);
}

uint32_t myd_authenticate_b(Driver& d, int32_t handle, const uint8_t* uid, uint8_t p,
                            const uint8_t* x, const uint8_t* y, const uint8_t* z, uint8_t* r1,
                            uint8_t* r2) {
  // Tested ahead of the pointers, so a missing handle gives 63 even when x, y or z is null too.
  // All three are mandatory, unlike uid, and make a request of 18 bytes, or 26 with the UID.
  if (handle == kNoHandle) return kFailure;
  if (x == nullptr || y == nullptr || z == nullptr) return kNotSupported;
  RequestBytes request;
  request.add(p).add(kMydManufacturer);
  if (uid != nullptr) request.add(uid, 8);
  request.add(x, 4).add(y, 8).add(z, 4);
  return authenticate(d, handle, request, r1, r2);
}

}  // namespace zem::hf
