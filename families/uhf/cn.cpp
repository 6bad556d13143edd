// SPDX-License-Identifier: Apache-2.0
// The cn UHF module's messages on the link functions.
#include "families/uhf/cn.hpp"

#include <algorithm>
#include <cstring>

#include "core/link.hpp"
#include "core/results.hpp"

namespace zem::uhf::cn {

namespace {

// One command as the module answers it: the reply bytes of its first part and the
// wait for them. Replies whose first part ends with the result AVP have one longer
// than the 18 bytes of header and echoed command.
struct Command {
  uint16_t code = 0;
  uint32_t reply_size = 0;
  uint32_t wait_ms = 100;
};

constexpr size_t kEchoSize = kHeaderSize + 8;  // header and the echoed command AVP
constexpr size_t kResultSize = 8;

constexpr Command kIdentityCommand{kReadIdentity, 52, 100};
constexpr Command kGetQCommand{kGetQ, 34, 100};
constexpr Command kSetQCommand{kSetQ, 26, 300};
constexpr Command kGetPowerCommand{kGetPower, 36, 100};
constexpr Command kSetPowerCommand{kSetPower, 26, 300};
constexpr Command kRfCommand{kRfField, 26, 300};
constexpr Command kInventoryCommand{kInventory, kEchoSize, 300};
constexpr Command kReadCommand{kReadData, kEchoSize, 800};
constexpr Command kWriteCommand{kWriteData, 26, 800};

// Inventory records after the echoed command: a fixed part of five AVPs, then the
// identifier AVP. The module sends them back to back; each read waits this long.
constexpr uint32_t kRecordWaitMs = 100;
constexpr uint32_t kRecordSize = 56;
// A module that keeps sending records is cut off after this many.
constexpr uint32_t kMaxRecords = 1000;

constexpr uint8_t kSourceName[9] = {'S', 'o', 'u', 'r', 'c', 'e', '_', '0', 0x00};

// Advances the number and discards waiting input; returns the number to send.
uint16_t begin(Driver& d, int32_t handle) {
  uint16_t number = advance_message_number(d);
  link_flush_input(d, handle);
  return number;
}

uint32_t send(Driver& d, int32_t handle, Message& message, uint16_t number) {
  if (!message.fits()) return kNotSupported;
  // One byte more than the longest message: a sequenced port appends its sequence byte.
  uint8_t bytes[kMaxMessage + 1];
  uint32_t n = static_cast<uint32_t>(message.size());
  std::memcpy(bytes, message.finish(number), n);
  uint32_t written = 0;
  if (link_write(d, handle, bytes, n, &written) == 0 || written != n) return kFailure;
  return kOk;
}

// Waits up to wait_ms for n bytes and reads what came, at most n; returns the count.
uint32_t receive(Driver& d, int32_t handle, uint32_t wait_ms, uint8_t* buffer, uint32_t n,
                 bool first_piece) {
  link_wait_for(d, handle, wait_ms, n);
  uint32_t got = 0;
  if (link_read(d, handle, buffer, n, &got, first_piece) == 0) return 0;
  return std::min(got, n);
}

bool header_matches(const uint8_t* reply, uint16_t number, uint16_t code) {
  return reply[0] == 0x00 && reply[1] == 0x01 && reply[2] == (number >> 8) &&
         reply[3] == (number & 0xFF) && reply[17] == (code & 0xFF);
}

// The result of a result AVP (8 bytes), or 63 when they are none.
uint32_t result_of(const uint8_t* avp) { return avp[5] == 0x02 ? avp[7] : kFailure; }

// Sends the message and reads and checks the first part of the reply into reply
// (command.reply_size bytes). Returns 0, the module's result (when the first part
// ends with the result AVP), 63 or 79.
uint32_t transact(Driver& d, int32_t handle, const Command& command, Message& message,
                  uint16_t number, uint8_t* reply) {
  if (uint32_t sent = send(d, handle, message, number); sent != kOk) return sent;
  if (receive(d, handle, command.wait_ms, reply, command.reply_size, true) != command.reply_size) {
    return kFailure;
  }
  if (!header_matches(reply, number, command.code)) return kFailure;
  if (command.reply_size > kEchoSize) return result_of(reply + command.reply_size - kResultSize);
  return kOk;
}

// A whole exchange for the commands whose reply has a fixed length.
uint32_t exchange(Driver& d, int32_t handle, const Command& command, Message& message,
                  uint8_t* reply) {
  if (handle == kNoHandle) return kFailure;
  uint16_t number = begin(d, handle);
  return transact(d, handle, command, message, number, reply);
}

// The request of a memory access: source name, identifier length and identifier,
// bank, address and length.
Message memory_request(uint16_t command, const uint8_t* id, uint8_t id_length, uint8_t bank,
                       uint16_t address, uint8_t length) {
  if (id == nullptr) id_length = 0;
  Message m(command);
  m.source_name()
      .avp_u16(kAvpIdLength, id_length)
      .avp(kAvpIdentifier, id, id_length)
      .avp_u16(kAvpBank, bank)
      .avp_u16(kAvpAddress, address)
      .avp_u16(kAvpLength, length);
  return m;
}

// The fixed part of an inventory record, tested byte by byte.
bool record_matches(const uint8_t* r) {
  return r[3] == 15 && r[5] == (kAvpSourceName & 0xFF) && r[18] == 11 &&
         r[20] == (kAvpRecord5 & 0xFF) && r[29] == 14 && r[31] == (kAvpRecord8 & 0xFF) &&
         r[43] == 8 && r[45] == (kAvpClass & 0xFF) && r[51] == 8 &&
         r[53] == (kAvpIdLength & 0xFF);
}

}  // namespace

// ---------------------------------------------------------------------------
// Message

Message::Message(uint16_t command) {
  const uint8_t header[kHeaderSize] = {0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x53, 0x58, 0x00, 0x00};
  bytes_.add(header, kHeaderSize);
  avp_u16(kAvpCommand, command);
}

Message& Message::avp(uint16_t type, const uint8_t* value, size_t n) {
  if (n > bytes_.room() || (n > 0 && value == nullptr)) {
    bytes_.refuse();
    return *this;
  }
  const size_t length = kAvpHeaderSize + n;
  const uint8_t head[kAvpHeaderSize] = {0x00, 0x00, static_cast<uint8_t>(length >> 8),
                                        static_cast<uint8_t>(length), static_cast<uint8_t>(type >> 8),
                                        static_cast<uint8_t>(type)};
  if (length > bytes_.room()) {
    bytes_.refuse();
    return *this;
  }
  bytes_.add(head, kAvpHeaderSize).add(value, n);
  return *this;
}

Message& Message::avp_u16(uint16_t type, uint16_t value) {
  const uint8_t v[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return avp(type, v, 2);
}

Message& Message::source_name() { return avp(kAvpSourceName, kSourceName, sizeof kSourceName); }

const uint8_t* Message::finish(uint16_t number) {
  bytes_.put(2, static_cast<uint8_t>(number >> 8));
  bytes_.put(3, static_cast<uint8_t>(number));
  bytes_.put(8, static_cast<uint8_t>(bytes_.size() >> 8));
  bytes_.put(9, static_cast<uint8_t>(bytes_.size()));
  return bytes_.raw();
}

uint16_t message_number(const Driver& d) { return d.state<CnState>().number; }

uint16_t advance_message_number(Driver& d) { return ++d.state<CnState>().number; }

// ---------------------------------------------------------------------------
// Commands

uint32_t read_reader_id(Driver& d, int32_t handle, uint32_t* identity, uint8_t* text) {
  Message m(kReadIdentity);
  uint8_t reply[52];
  uint32_t result = exchange(d, handle, kIdentityCommand, m, reply);
  if (result != kOk) return result;
  if (identity != nullptr) *identity = (reply[41] * 256u + reply[42] - 0x3030u) & 0xFFFFu;
  if (text != nullptr) {
    text[0] = 8;
    std::memcpy(text + 1, reply + 35, 8);
  }
  return kOk;
}

uint32_t get_q(Driver& d, int32_t handle, uint32_t* q) {
  Message m(kGetQ);
  uint8_t reply[34];
  uint32_t result = exchange(d, handle, kGetQCommand, m, reply);
  if (result == kOk && q != nullptr) *q = reply[24] * 256u + reply[25];
  return result;
}

uint32_t set_q(Driver& d, int32_t handle, uint8_t q) {
  Message m(kSetQ);
  m.avp_u16(kAvpQ, q);
  uint8_t reply[26];
  return exchange(d, handle, kSetQCommand, m, reply);
}

uint32_t get_power(Driver& d, int32_t handle, uint32_t* power) {
  Message m(kGetPower);
  uint8_t reply[36];
  uint32_t result = exchange(d, handle, kGetPowerCommand, m, reply);
  if (result == kOk && power != nullptr) *power = (reply[24] * 256u + reply[27]) & 0xFFFFu;
  return result;
}

uint32_t set_power(Driver& d, int32_t handle, uint8_t power) {
  const uint8_t value[4] = {0x00, 0x00, 0x00, power};
  Message m(kSetPower);
  m.avp(kAvpPower, value, sizeof value);
  uint8_t reply[26];
  return exchange(d, handle, kSetPowerCommand, m, reply);
}

uint32_t rf_onoff(Driver& d, int32_t handle, uint32_t on) {
  Message m(kRfField);
  m.avp_u16(kAvpRfField, on != 0 ? 1 : 0);
  uint8_t reply[26];
  return exchange(d, handle, kRfCommand, m, reply);
}

uint32_t read_ids(Driver& d, int32_t handle, const InventoryOut& out) {
  Message m(kInventory);
  m.source_name();
  uint8_t first[kEchoSize];
  if (uint32_t result = exchange(d, handle, kInventoryCommand, m, first); result != kOk) {
    return result;
  }
  uint32_t stored = 0;
  size_t id_offset = 0;
  if (out.count != nullptr) *out.count = 0;
  for (uint32_t records = 0; records < kMaxRecords; ++records) {
    uint8_t record[kRecordSize];
    uint32_t got = receive(d, handle, kRecordWaitMs, record, kRecordSize, false);
    if (got == kResultSize) return result_of(record);
    if (got < kRecordSize || !record_matches(record)) return kFailure;
    const uint8_t length = record[55];
    if (length > kMaxIdentifier) return kFailure;
    uint8_t id[kMaxIdentifier + kAvpHeaderSize];
    const uint32_t id_avp = length + kAvpHeaderSize;
    if (receive(d, handle, kRecordWaitMs, id, id_avp, false) != id_avp) return kFailure;
    if (id[3] != id_avp || id[5] != (kAvpIdentifier & 0xFF)) return kFailure;
    if (stored >= kMaxStored) continue;  // read and dropped
    if (out.classes != nullptr) out.classes[stored] = record[47];
    if (out.lengths != nullptr) out.lengths[stored] = length;
    if (out.identifiers != nullptr) {
      std::memcpy(out.identifiers + id_offset, id + kAvpHeaderSize, length);
    }
    id_offset += length;
    ++stored;
    if (out.count != nullptr) *out.count = static_cast<uint8_t>(stored);
  }
  return kFailure;
}

uint32_t read_data(Driver& d, int32_t handle, const uint8_t* id, uint8_t id_length, uint8_t bank,
                   uint16_t address, uint8_t length, uint8_t* out) {
  if (handle == kNoHandle) return kFailure;
  uint16_t number = begin(d, handle);
  if (length > kMaxDataLength) return kOutOfRange;
  Message m = memory_request(kReadData, id, id_length, bank, address, length);
  uint8_t first[kEchoSize];
  if (uint32_t result = transact(d, handle, kReadCommand, m, number, first); result != kOk) {
    return result;
  }
  // The data AVP and the result AVP; a refusal is the result AVP alone.
  uint8_t rest[kMaxDataLength + kAvpHeaderSize + kResultSize];
  const uint32_t expected = length + kAvpHeaderSize + kResultSize;
  uint32_t got = receive(d, handle, kReadCommand.wait_ms, rest, expected, false);
  if (got == kResultSize && rest[5] == (kAvpResult & 0xFF)) return rest[7];
  if (got != expected) return kFailure;
  if (rest[expected - 3] != (kAvpResult & 0xFF)) return kFailure;
  if (rest[expected - 1] != 0) return rest[expected - 1];
  if (out != nullptr) {
    out[0] = length;
    std::memcpy(out + 1, rest + kAvpHeaderSize, length);
  }
  return kOk;
}

uint32_t write_data(Driver& d, int32_t handle, const uint8_t* id, uint8_t id_length, uint8_t bank,
                    uint16_t address, uint8_t length, const uint8_t* data) {
  if (length > kMaxDataLength) return kOutOfRange;
  if (handle == kNoHandle) return kFailure;
  if (data == nullptr && length > 0) return kNotSupported;
  Message m = memory_request(kWriteData, id, id_length, bank, address, length);
  m.avp(kAvpData, data, length);
  uint8_t reply[26];
  return exchange(d, handle, kWriteCommand, m, reply);
}

}  // namespace zem::uhf::cn
