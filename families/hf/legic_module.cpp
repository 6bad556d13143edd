// SPDX-License-Identifier: Apache-2.0
// The LEGIC reader module's commands: a table of descriptions on the protocol-aware
// exchange, request builders and bounded reply decoders.
#include "families/hf/legic_module.hpp"

#include <cstring>

#include "core/command_names.hpp"
#include "core/exchange.hpp"
#include "core/frames.hpp"
#include "core/request_bytes.hpp"
#include "core/results.hpp"
#include "core/settings.hpp"

namespace zem::legic {

namespace {

#define LEGIC_MODULE_COMMANDS(X)    \
  X(kCmdApplState, 0x00)            \
  X(kCmdSearchTxp, 0x01)            \
  X(kCmdSelectTxp, 0x02)            \
  X(kCmdSearchSegment, 0x03)        \
  X(kCmdWrite, 0x04)                \
  X(kCmdRead, 0x05)                 \
  X(kCmdEnvelope, 0x08)             \
  X(kCmdSetIdb, 0x09)               \
  X(kCmdGetIdb, 0x0A)               \
  X(kCmdSetPort, 0x0B)              \
  X(kCmdGetPort, 0x0C)              \
  X(kCmdSetMasterDataTimeout, 0x0E) \
  X(kCmdAddMasterData, 0x0F)        \
  X(kCmdGetMasterData, 0x10)        \
  X(kCmdClearMasterData, 0x11)      \
  X(kCmdReadAmpData, 0x12)          \
  X(kCmdWriteAmpData, 0x13)         \
  X(kCmdGetInfo, 0x14)              \
  X(kCmdAddSegment, 0x15)           \
  X(kCmdRemoveSegment, 0x16)        \
  X(kCmdSetUserKey, 0x1A)           \
  X(kCmdGetUserKey, 0x1B)           \
  X(kCmdSelectUserKey, 0x1C)        \
  X(kCmdConfigTxp, 0x1D)            \
  X(kCmdAuthenticateTxp, 0x20)      \
  X(kCmdEnvelope2, 0x21)            \
  X(kCmdSwitchFs, 0x22)             \
  X(kCmdMifare, 0x23)               \
  X(kCmdAuthA, 0xF0)                \
  X(kCmdAuthB, 0xF1)                \
  X(kCmdEncrypted, 0xF2)
ZEM_COMMAND_TABLE(LEGIC_MODULE_COMMANDS, "LEGIC module", kOn1356MHz, CommandFrames::len)

constexpr FrameCommand module_command(uint8_t code, uint32_t wait_ms = 100) {
  return FrameCommand{.command = code, .header_wait_ms = wait_ms, .rest_wait_ms = wait_ms};
}

constexpr FrameCommand kApplState = module_command(kCmdApplState);
constexpr FrameCommand kSearchTxp = module_command(kCmdSearchTxp);
constexpr FrameCommand kSelectTxp = module_command(kCmdSelectTxp);
constexpr FrameCommand kSearchSegment = module_command(kCmdSearchSegment);
constexpr FrameCommand kWrite = module_command(kCmdWrite);
constexpr FrameCommand kRead = module_command(kCmdRead);
constexpr FrameCommand kEnvelope = module_command(kCmdEnvelope);
constexpr FrameCommand kSetIdb = module_command(kCmdSetIdb);
// The module answers its information blocks quickly.
constexpr FrameCommand kGetIdb = module_command(kCmdGetIdb, 50);
constexpr FrameCommand kSetPort = module_command(kCmdSetPort);
constexpr FrameCommand kGetPort = module_command(kCmdGetPort);
constexpr FrameCommand kSetMasterDataTimeout = module_command(kCmdSetMasterDataTimeout);
constexpr FrameCommand kAddMasterData = module_command(kCmdAddMasterData);
constexpr FrameCommand kGetMasterData = module_command(kCmdGetMasterData);
constexpr FrameCommand kClearMasterData = module_command(kCmdClearMasterData);
constexpr FrameCommand kReadAmpData = module_command(kCmdReadAmpData);
constexpr FrameCommand kWriteAmpData = module_command(kCmdWriteAmpData);
constexpr FrameCommand kGetInfo = module_command(kCmdGetInfo);
constexpr FrameCommand kAddSegment = module_command(kCmdAddSegment);
constexpr FrameCommand kRemoveSegment = module_command(kCmdRemoveSegment);
constexpr FrameCommand kSetUserKey = module_command(kCmdSetUserKey);
constexpr FrameCommand kGetUserKey = module_command(kCmdGetUserKey);
constexpr FrameCommand kSelectUserKey = module_command(kCmdSelectUserKey);
constexpr FrameCommand kConfigTxp = module_command(kCmdConfigTxp);
constexpr FrameCommand kAuthenticateTxp = module_command(kCmdAuthenticateTxp);
constexpr FrameCommand kEnvelope2 = module_command(kCmdEnvelope2);
constexpr FrameCommand kSwitchFs = module_command(kCmdSwitchFs);
constexpr FrameCommand kMifare = module_command(kCmdMifare);
constexpr FrameCommand kAuthA = module_command(kCmdAuthA);
constexpr FrameCommand kAuthB = module_command(kCmdAuthB);
constexpr FrameCommand kEncrypted = module_command(kCmdEncrypted);

// The kind of master data that carries a 24-bit value, and the length byte before it.
constexpr uint8_t kMasterValueKind = 1;
// This is also the mark that get_master_data looks for and the count that write_amp_data sends.
// add24 writes exactly three bytes, so changing this number alone would make the announced length
// disagree with the data.
constexpr uint8_t kValueLength = 3;
// Reply positions of the master data.
constexpr uint32_t kMasterValueMark = 20;  // d20 = 3: d21..d23 hold a value
// The position counts in the string from get_idb, whose byte 0 is the count, so s8 is the eighth
// data byte of the block.
constexpr uint32_t kReaderIdWideMark = 8;  // s8 & 0xC0 = 0x80: a 24-bit identifier

// The request data of one command. Data that do not fit, or missing data bytes, make
// the request one that cannot be encoded.
using Request = RequestBytes;

// The reply data of a checked reply: what its length announces, all of it received.
struct Reply {
  // Points into the ExchangeFrame that exchange filled and owns nothing, so the frame must outlive
  // the Reply. That is why the callers of exchange declare the frame themselves.
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  // There is no range check here; call holds first, or rely on the minimum size given to decoded.
  uint8_t operator[](uint32_t i) const { return data[i]; }
  // True when positions 0 .. n-1 are in the reply.
  bool holds(uint32_t n) const { return n <= size; }
};

// One exchange. 0 with the reply data in *reply, the module's status, 63 or 79.
uint32_t exchange(Driver& d, int32_t handle, const FrameCommand& command, const Request& request,
                  ExchangeFrame& frame, Reply* reply) {
  if (request.too_long()) return handle == kNoHandle ? kFailure : kNotSupported;
  const uint32_t result =
      frame_exchange(d, handle, command, nullptr, request.prefixed(), nullptr, frame);
  if (result != kOk) return result;
  const uint32_t announced = frame.data_length();
  if (frame.data_received() < announced) return kFailure;
  // The inner frame of a tunnelled reply ends with its own CRC before the outer CRC; a
  // longer inner length would take those CRC bytes for data.
  constexpr uint32_t kTunnelTrailer = 4;
  if (frame.protocol == kProtocolTunnel &&
      frame.data_offset() + announced + kTunnelTrailer > frame.reply_length) {
    return kFailure;
  }
  reply->data = frame.data();
  reply->size = announced;
  return kOk;
}

// The reply still passes the length checks of exchange, but any data in it are ignored.
uint32_t status_only(Driver& d, int32_t handle, const FrameCommand& command,
                     const Request& request) {
  ExchangeFrame frame;
  Reply reply;
  return exchange(d, handle, command, request, frame, &reply);
}

// A command that decodes its reply: the reply must hold at least `needed` data bytes
// (and one at the least), then decode(reply) gives the result.
template <class Decode>
uint32_t decoded(Driver& d, int32_t handle, const FrameCommand& command, const Request& request,
                 uint32_t needed, Decode decode) {
  // The frame lives until decode returns, so decode must copy what it needs and not keep pointers
  // into the reply.
  ExchangeFrame frame;
  Reply reply;
  const uint32_t result = exchange(d, handle, command, request, frame, &reply);
  if (result != kOk) return result;
  // The separate test for zero makes an empty reply fail even if a caller passes needed = 0. Bytes
  // beyond needed are accepted, and decode has to check them itself before reading them.
  if (reply.size == 0 || !reply.holds(needed)) return kFailure;
  return decode(reply);
}

// Outputs are optional throughout: a null pointer means that the caller does not want the value.
void put(uint8_t* out, uint8_t value) {
  if (out != nullptr) *out = value;
}

// Writes n bytes from position `from` as a length-prefixed string with the count byte `count`.
void put_string(uint8_t* out, uint8_t count, const Reply& reply, uint32_t from, uint32_t n) {
  // The target needs n + 1 bytes. The reply range is not checked here, so callers must have
  // established that from + n lies within the data.
  if (out == nullptr) return;
  out[0] = count;
  if (n > 0) std::memcpy(out + 1, reply.data + from, n);
}

// The counted string at position `at`: false when its count runs past the data.
bool holds_counted(const Reply& reply, uint32_t at) {
  // The order matters: the count byte may only be read once it is known to be present. For 03 a b
  // c at position 0 the tests are 1 and then 4 bytes; a count of 0 passes and stands for an empty
  // string.
  return reply.holds(at + 1) && reply.holds(at + 1 + reply[at]);
}

// A command whose reply is one counted string from position `at`.
uint32_t counted_string(Driver& d, int32_t handle, const FrameCommand& command,
                        const Request& request, uint32_t at, uint8_t* out) {
  // The reply's own count decides how much is copied, so out must have room for up to 256 bytes.
  // With at = 1, the reply 05 02 AA BB gives the string 02 AA BB; bytes after the counted string
  // are ignored.
  return decoded(d, handle, command, request, at + 1, [&](const Reply& reply) {
    if (!holds_counted(reply, at)) return kFailure;
    put_string(out, reply[at], reply, at + 1, reply[at]);
    return kOk;
  });
}

// A command whose reply is a fixed number of bytes handed back as a string of that count.
uint32_t fixed_string(Driver& d, int32_t handle, const FrameCommand& command,
                      const Request& request, uint32_t n, uint8_t* out) {
  // These replies carry no count of their own, so n becomes the prefix and must fit in a byte. A
  // shorter reply fails in decoded, and extra bytes are left out.
  return decoded(d, handle, command, request, n, [&](const Reply& reply) {
    put_string(out, static_cast<uint8_t>(n), reply, 0, n);
    return kOk;
  });
}

Request with(uint8_t b) {
  Request r;
  r.add(b);
  return r;
}

Request with(uint8_t b1, uint8_t b2) {
  Request r;
  r.add(b1).add(b2);
  return r;
}

Request with(Bytes bytes) {
  Request r;
  r.add(bytes.data, bytes.size);
  return r;
}

}  // namespace

const CommandTable& module_command_table() { return kCommandTable; }

uint32_t appl_state(Driver& d, int32_t handle, uint8_t state, uint8_t* out) {
  return decoded(d, handle, kApplState, with(state), 1, [&](const Reply& reply) {
    put(out, reply[0]);
    return kOk;
  });
}

// The reply is a number of entries followed by that many counted strings. For 02 04 a b c d 02 e
// f, count becomes 2, lengths 4 and 2, and identifiers the six bytes a to f without separators;
// the caller splits them by the lengths.
uint32_t search_txp(Driver& d, int32_t handle, uint8_t technology, uint8_t* count, uint8_t* lengths,
                    uint8_t* identifiers) {
  return decoded(d, handle, kSearchTxp, with(technology), 1, [&](const Reply& reply) {
    const uint8_t found = reply[0];
    // The bound protects the caller's arrays, which have no size argument; they must be sized for
    // kMaxSearchCount entries.
    if (found > kMaxSearchCount) return kFailure;
    // The whole walk is checked before anything is written.
    uint32_t at = 1;
    for (uint8_t i = 0; i < found; ++i) {
      if (!holds_counted(reply, at)) return kFailure;
      // Steps over the count byte and its string: in the example above, at goes from 1 to 6 and
      // then to 9, the end of the data.
      at += 1 + reply[at];
    }
    put(count, found);
    at = 1;
    size_t written = 0;
    for (uint8_t i = 0; i < found; ++i) {
      const uint8_t length = reply[at];
      // The null test has to come before the addition, since lengths + i on a null pointer would
      // not reliably be null and put would then write through it.
      put(lengths != nullptr ? lengths + i : nullptr, length);
      if (identifiers != nullptr && length > 0) {
        std::memcpy(identifiers + written, reply.data + at + 1, length);
      }
      // Advances even when identifiers is null or the entry is empty; written counts identifier
      // bytes only, while at also counts the length bytes.
      written += length;
      at += 1 + length;
    }
    return kOk;
  });
}

uint32_t select_txp(Driver& d, int32_t handle, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4,
                    uint8_t* out) {
  Request request;
  request.add(b1).add(b2).add(b3).add(b4);
  return decoded(d, handle, kSelectTxp, request, 1, [&](const Reply& reply) {
    put(out, reply[0]);
    return kOk;
  });
}

uint32_t search_segment(Driver& d, int32_t handle, uint8_t b1, uint8_t b2, uint8_t n,
                        const uint8_t* bytes, uint8_t* out) {
  Request request;
  request.add(b1).add(b2).add(n).add(bytes, n);
  return decoded(d, handle, kSearchSegment, request, 1, [&](const Reply& reply) {
    // This reply has no inner count, so all of its data are handed back with the reply size as the
    // prefix.
    put_string(out, static_cast<uint8_t>(reply.size), reply, 0, reply.size);
    return kOk;
  });
}

uint32_t write(Driver& d, int32_t handle, uint16_t address, uint8_t n, const uint8_t* bytes) {
  Request request;
  // Address and count take three of the 255 request bytes, so n can be at most 252; a larger n is
  // refused without sending. Address 0x0102 with two bytes goes out as 01 02 02 and then the
  // bytes.
  request.add16(address).add(n).add(bytes, n);
  return status_only(d, handle, kWrite, request);
}

uint32_t read(Driver& d, int32_t handle, uint16_t address, uint8_t n, uint8_t* out) {
  Request request;
  request.add16(address).add(n);
  // The count in the reply is not compared with n, so out must be sized for a full string and not
  // just for n bytes.
  return counted_string(d, handle, kRead, request, 0, out);
}

uint32_t envelope(Driver& d, int32_t handle, Bytes bytes, uint8_t* out) {
  return counted_string(d, handle, kEnvelope, with(bytes), 0, out);
}

uint32_t set_idb(Driver& d, int32_t handle, uint8_t block, Bytes bytes) {
  Request request;
  // More than 255 bytes do not fit the request (nor its count byte).
  request.add(block).add(static_cast<uint8_t>(bytes.size)).add(bytes.data, bytes.size);
  return status_only(d, handle, kSetIdb, request);
}

uint32_t get_idb(Driver& d, int32_t handle, uint8_t block, uint8_t* out) {
  // d0 (the block the module answers for) is skipped.
  return counted_string(d, handle, kGetIdb, with(block), 1, out);
}

uint32_t set_port(Driver& d, int32_t handle, uint8_t b1, uint8_t b2) {
  return status_only(d, handle, kSetPort, with(b1, b2));
}

uint32_t get_port(Driver& d, int32_t handle, uint8_t* out1, uint8_t* out2) {
  return decoded(d, handle, kGetPort, Request{}, 2, [&](const Reply& reply) {
    put(out1, reply[0]);
    put(out2, reply[1]);
    return kOk;
  });
}

uint32_t set_master_data_timeout(Driver& d, int32_t handle, uint8_t b) {
  return status_only(d, handle, kSetMasterDataTimeout, with(b));
}

uint32_t add_master_data(Driver& d, int32_t handle, uint8_t kind, uint32_t value) {
  Request request;
  // Value 0x012345 is sent as 01 03 01 23 45. For other kinds the value is ignored and a length of
  // 0 follows the kind.
  if (kind == kMasterValueKind) {
    request.add(kMasterValueKind).add(kValueLength).add24(value);
  } else {
    request.add(kind).add(0);
  }
  return status_only(d, handle, kAddMasterData, request);
}

uint32_t get_master_data(Driver& d, int32_t handle, uint8_t b1, uint8_t b2, const MasterData& out) {
  // The minimum of 21 bytes reaches up to the mark at position 20, so the reads before it need no
  // checks of their own.
  return decoded(
      d, handle, kGetMasterData, with(b1, b2), kMasterValueMark + 1, [&](const Reply& reply) {
        const bool has_value = reply[kMasterValueMark] == kValueLength;
        // A marked value needs 24 bytes. This is tested before the first output is written, so a
        // truncated reply leaves them all untouched.
        if (has_value && !reply.holds(kMasterValueMark + 1 + kValueLength)) {
          return kFailure;
        }
        put(out.o1, reply[0]);
        put(out.o2, reply[1]);
        put(out.o3, reply[2]);
        put(out.o4, reply[3]);
        put(out.o5, reply[4]);
        // Any non-zero byte is reported as 1.
        put(out.o6, reply[5] != 0 ? 1 : 0);
        put(out.o7, reply[6]);
        put_string(out.identifier, kMasterIdentifierSize, reply, 7, kMasterIdentifierSize);
        put(out.o9, reply[19]);
        // Without the mark the caller's value is left as it was, so preset it if absence has to be
        // noticed. The bytes 01 23 45 give 65536 + 8960 + 69 = 74565.
        if (has_value && out.value != nullptr) {
          *out.value = reply[21] * 65536u + reply[22] * 256u + reply[23];
        }
        return kOk;
      });
}

uint32_t clear_master_data(Driver& d, int32_t handle, uint8_t b) {
  return status_only(d, handle, kClearMasterData, with(b));
}

uint32_t read_amp_data(Driver& d, int32_t handle, uint32_t* value) {
  return decoded(d, handle, kReadAmpData, with(1), 2, [&](const Reply& reply) {
    // Tested before the third byte is required, so a reply of only two bytes can still report that
    // there is no transponder.
    if (reply[0] == 0 || reply[1] == 0) return kNoTransponder;
    if (!reply.holds(3)) return kFailure;
    if (value != nullptr) *value = reply[2] * 65537u + reply[1] * 256u;
    return kOk;
  });
}

uint32_t write_amp_data(Driver& d, int32_t handle, uint8_t b1, uint8_t b2, uint32_t flag,
                        uint32_t value) {
  Request request = with(b1, b2);
  // A zero flag sends a length of 0 in place of the value, which is then ignored.
  if (flag != 0) {
    request.add(kValueLength).add24(value);
  } else {
    request.add(0);
  }
  return status_only(d, handle, kWriteAmpData, request);
}

uint32_t get_info(Driver& d, int32_t handle, uint8_t b1, uint8_t b2, uint8_t* out1, uint8_t* out2,
                  uint8_t* out) {
  return decoded(d, handle, kGetInfo, with(b1, b2), 3, [&](const Reply& reply) {
    // Position 2 holds the count, and the minimum of 3 bytes ensures only that it is present; the
    // string behind it is checked here, before any output is written.
    if (!holds_counted(reply, 2)) return kFailure;
    put(out1, reply[0]);
    put(out2, reply[1]);
    put_string(out, reply[2], reply, 3, reply[2]);
    return kOk;
  });
}

uint32_t add_segment(Driver& d, int32_t handle, uint8_t b, Bytes bytes) {
  Request request = with(b);
  request.add(bytes.data, bytes.size);
  return status_only(d, handle, kAddSegment, request);
}

uint32_t remove_segment(Driver& d, int32_t handle, uint8_t b) {
  return status_only(d, handle, kRemoveSegment, with(b));
}

uint32_t set_user_key(Driver& d, int32_t handle, uint8_t b1, uint8_t b2, uint8_t b3,
                      const uint8_t* key) {
  Request request = with(b1, b2);
  // The key has no length argument: kUserKeySize bytes are read from it, and a null key makes the
  // request bad, so nothing is sent.
  request.add(b3).add(key, kUserKeySize);
  return status_only(d, handle, kSetUserKey, request);
}

uint32_t get_user_key(Driver& d, int32_t handle, uint8_t b, uint8_t* out1, uint8_t* out2,
                      uint8_t* out) {
  return decoded(d, handle, kGetUserKey, with(b), 2 + kUserKeyCheckSize, [&](const Reply& reply) {
    put(out1, reply[0]);
    put(out2, reply[1]);
    // The prefix is the fixed size and does not come from the reply, whose bytes follow the first
    // two directly.
    put_string(out, kUserKeyCheckSize, reply, 2, kUserKeyCheckSize);
    return kOk;
  });
}

uint32_t select_user_key(Driver& d, int32_t handle, uint8_t b) {
  return status_only(d, handle, kSelectUserKey, with(b));
}

uint32_t config_txp(Driver& d, int32_t handle) {
  return status_only(d, handle, kConfigTxp, with(0, 0));
}

uint32_t authenticate_txp(Driver& d, int32_t handle, Bytes bytes) {
  return status_only(d, handle, kAuthenticateTxp, with(bytes));
}

uint32_t envelope2(Driver& d, int32_t handle, Bytes bytes, uint8_t* out) {
  return counted_string(d, handle, kEnvelope2, with(bytes), 0, out);
}

uint32_t switch_fs(Driver& d, int32_t handle, uint8_t b) {
  return status_only(d, handle, kSwitchFs, with(b));
}

uint32_t mifare(Driver& d, int32_t handle, Bytes bytes, uint8_t* out) {
  return counted_string(d, handle, kMifare, with(bytes), 0, out);
}

uint32_t auth_a(Driver& d, int32_t handle, uint8_t* out) {
  return fixed_string(d, handle, kAuthA, Request{}, kAuthASize, out);
}

uint32_t auth_b(Driver& d, int32_t handle, const uint8_t* request, uint8_t* out) {
  Request data;
  // Exactly kAuthBRequestSize bytes are read from the caller's buffer; a null pointer is refused
  // in exchange.
  data.add(request, kAuthBRequestSize);
  return fixed_string(d, handle, kAuthB, data, kAuthBSize, out);
}

uint32_t encrypted(Driver& d, int32_t handle, uint8_t n, const uint8_t* bytes, uint8_t* out) {
  Request request = with(n);
  // n is sent as the first data byte and so limits the data to 254 bytes; with n = 0, bytes may be
  // null.
  request.add(bytes, n);
  return counted_string(d, handle, kEncrypted, request, 0, out);
}

uint32_t reader_id(Driver& d, int32_t handle, uint32_t* identifier, uint8_t* out) {
  // get_idb may fill a count and up to 255 bytes, so this buffer must not be cut down to the nine
  // bytes used below.
  uint8_t s[kStringSize] = {};
  const uint32_t result = get_idb(d, handle, kReaderIdBlock, s);
  if (result != kOk) return result;
  if (identifier == nullptr) return kNotSupported;
  // Eight data bytes are required even for a narrow identifier, because the mark that tells the
  // widths apart is the last of them, and out copies all eight.
  if (s[0] < kReaderIdWideMark) return kFailure;
  uint32_t id = s[1] + s[2] * 256u;
  // The identifier is stored low byte first. With s1 = 0x34, s2 = 0x12 and s3 = 0x56, a mark of
  // 0x80 gives 0x561234, and a mark of 0xC0 or 0x00 gives 0x1234.
  if ((s[kReaderIdWideMark] & 0xC0) == 0x80) id += s[3] * 65536u;
  *identifier = id;
  if (out != nullptr) {
    out[0] = 8;
    std::memcpy(out + 1, s + 1, 8);
  }
  return kOk;
}

}  // namespace zem::legic
