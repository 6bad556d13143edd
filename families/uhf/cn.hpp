// SPDX-License-Identifier: Apache-2.0
// The cn UHF module (protocol type 4097): its identity, Q, transmit power, RF field,
// EPC inventory and transponder memory, spoken in the module's own messages.
//
// A message is a 10-byte header and attribute-value pairs (AVPs), without checksum:
//   80 01 | number hi lo | 00 00 53 58 | 00 total | AVP...
//   AVP:  00 00 | length hi lo (6 + value) | type hi lo | value
// e.g. set Q to 4, message number 1:
//   80 01 00 01 00 00 53 58 00 1A  00 00 00 08 00 01 00 9B  00 00 00 08 00 75 00 04
// The module answers 00 01, the same number, four bytes, the length, the command AVP
// echoed (its code at byte 17), the command's AVPs and a result AVP last
// (00 00 00 08 00 02 00 rr; rr 0 = done, any other value is handed to the caller).
//
// The message number is a 16-bit counter in the driver state, advanced before every
// request; the first request after loading carries 1, and it wraps after 65535.
//
// Results: 0, the module's non-zero result, 17 (a data length above 128), 63 (no
// handle, failed write, a reply that is short or does not match), 79 (a message that
// would exceed 255 bytes: nothing is sent). Out pointers may be null: they are then
// not written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/driver.hpp"
#include "core/request_bytes.hpp"

namespace zem::uhf {

// Where an EPC inventory puts what it finds: the count, one class byte and one length
// byte per transponder, and the identifiers back to back.
struct InventoryOut {
  uint8_t* count = nullptr;
  uint8_t* classes = nullptr;
  uint8_t* lengths = nullptr;
  uint8_t* identifiers = nullptr;
};

}  // namespace zem::uhf

namespace zem::uhf::cn {

// Command codes.
inline constexpr uint16_t kInventory = 0x13;
inline constexpr uint16_t kSetPower = 0x64;
inline constexpr uint16_t kGetPower = 0x73;
inline constexpr uint16_t kRfField = 0x80;
inline constexpr uint16_t kReadData = 0x96;
inline constexpr uint16_t kWriteData = 0x97;
inline constexpr uint16_t kSetQ = 0x9B;
inline constexpr uint16_t kGetQ = 0x9C;
inline constexpr uint16_t kReadIdentity = 0x9E;

// Attribute types.
inline constexpr uint16_t kAvpCommand = 0x0001;
inline constexpr uint16_t kAvpResult = 0x0002;
inline constexpr uint16_t kAvpIdLength = 0x000F;
inline constexpr uint16_t kAvpRecord8 = 0x0010;
inline constexpr uint16_t kAvpIdentifier = 0x0011;
inline constexpr uint16_t kAvpClass = 0x0012;
inline constexpr uint16_t kAvpRecord5 = 0x0022;
inline constexpr uint16_t kAvpData = 0x004D;
inline constexpr uint16_t kAvpAddress = 0x004E;
inline constexpr uint16_t kAvpLength = 0x0050;
inline constexpr uint16_t kAvpRfField = 0x005F;
inline constexpr uint16_t kAvpBank = 0x0071;
inline constexpr uint16_t kAvpQ = 0x0075;
inline constexpr uint16_t kAvpPower = 0x0096;
inline constexpr uint16_t kAvpSourceName = 0x00FB;

inline constexpr size_t kHeaderSize = 10;
inline constexpr size_t kAvpHeaderSize = 6;
// The header's length field is read as one byte by the module.
inline constexpr size_t kMaxMessage = 255;
inline constexpr uint8_t kMaxDataLength = 128;
// The longest identifier an inventory record may carry.
inline constexpr uint8_t kMaxIdentifier = 90;
// The most transponders one inventory stores; later records are read and dropped.
inline constexpr uint8_t kMaxStored = 16;
// Size of the identifiers output of an inventory: 16 identifiers of 90 bytes.
inline constexpr size_t kIdentifiersSize = kMaxStored * kMaxIdentifier;

// A request message being built. Appending beyond kMaxMessage marks it too long
// (fits() false); it is then never sent.
class Message {
 public:
  explicit Message(uint16_t command);
  Message& avp(uint16_t type, const uint8_t* value, size_t n);
  Message& avp_u16(uint16_t type, uint16_t value);
  Message& source_name();
  // Fills in the number and the total length; the bytes stay valid until the next change.
  const uint8_t* finish(uint16_t number);
  size_t size() const { return bytes_.size(); }
  bool fits() const { return !bytes_.too_long(); }

 private:
  RequestBytes bytes_{RequestBytes::Limit{kMaxMessage}};
};

// The module's running message number (16 bits in the message header), kept in the
// driver state.
struct CnState {
  uint16_t number = 0;
};

// The message number the next request carries, and the advance before a request.
uint16_t message_number(const Driver& d);
uint16_t advance_message_number(Driver& d);

// The module's identity: *identity = the two digit characters at reply bytes 41 and 42
// as a number (each less 0x30, the first in the high byte); text (9 bytes) = 8 and
// reply bytes 35 to 42.
uint32_t read_reader_id(Driver& d, int32_t handle, uint32_t* identity, uint8_t* text);
uint32_t get_q(Driver& d, int32_t handle, uint32_t* q);
uint32_t set_q(Driver& d, int32_t handle, uint8_t q);
// The first and last bytes of the module's 4-byte power value, as one 16-bit number.
uint32_t get_power(Driver& d, int32_t handle, uint32_t* power);
uint32_t set_power(Driver& d, int32_t handle, uint8_t power);
// Any non-zero on switches the field on.
uint32_t rf_onoff(Driver& d, int32_t handle, uint32_t on);
// EPC inventory: at most 16 transponders are stored (count, class bytes and lengths 16
// bytes each, identifiers kIdentifiersSize bytes); what was stored before a failure stays.
uint32_t read_ids(Driver& d, int32_t handle, const InventoryOut& out);
// Transponder memory at a word or byte address of a bank. length at most 128 (else 17);
// out receives length and the data (length + 1 bytes, at most 129). The write sends
// length data bytes. A null identifier sends an identifier of length 0; a null data
// pointer with a non-zero length gives 79 without traffic.
uint32_t read_data(Driver& d, int32_t handle, const uint8_t* id, uint8_t id_length, uint8_t bank,
                   uint16_t address, uint8_t length, uint8_t* out);
uint32_t write_data(Driver& d, int32_t handle, const uint8_t* id, uint8_t id_length, uint8_t bank,
                    uint16_t address, uint8_t length, const uint8_t* data);

}  // namespace zem::uhf::cn
