// SPDX-License-Identifier: Apache-2.0
// ISO 15693 inventory, block and system commands against the scripted device: a table
// of byte-exact cases under protocol types 3, 4098 and 4100 (request frames, reply
// frames, result, outputs and the transponder type left behind), the read-all series
// with its bound of 31 UIDs, and the UID-to-type rule for every ISO 15693 code.
// Frames are written out literally; their CRC-16/MCRF4XX bytes were worked out by hand
// from the checksum's definition (check value 0x6F91).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/driver.hpp"
#include "core/settings.hpp"
#include "platform/scripted.hpp"
#include "sim/iso15693.hpp"
#include "sim/lf.hpp"
#include "sim/reader.hpp"
#include "tests/iso15693_fixture.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using testing_reader::Call;
using testing_reader::WireExpectation;
using platform::hex;
using platform::to_hex;

// Stored in the order the reader sends it, so the same eight bytes appear unreversed in the
// scripted replies and in the addressed request frames.
const uint8_t kUid1[8] = {0x11, 0x22, 0x33, 0x44, 0x00, 0x01, 0x04, 0xE0};
// Eight bytes serve both block sizes. Type 4 sends only A0 to A3, while types 5, 8 and 22 send all
// eight, so the request frame shows which size was chosen.
const uint8_t kData8[8] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};

// Byte 0 holds the payload length, so the dump covers that byte plus the payload. The sum is done
// in unsigned int: a length of 255 gives 256 bytes, which just fills the callers' 256-byte
// buffers, and does not wrap to 0.
std::string block_string(const uint8_t* out) { return to_hex(out, out[0] + 1u); }

// The UID is reported whenever its length byte was filled in, even when the call returns an error.
// The case with a failing option flag depends on this: the read returns 63, yet the UID is present
// and the type is already 4, because both are settled before the option flag is sent.
uint32_t read_uid(int32_t h, std::string* out) {
  uint8_t uid[9] = {};
  uint32_t r = iso15693_read_uid(h, uid);
  if (uid[0] != 0) *out = to_hex(uid, 9);
  return r;
}
uint32_t read_uid_2(int32_t h, std::string* out) { return read_uid(h, out); }
// An explicit flag also changes the transponder type. 0x81 turns type 8 into 22, 0x02 turns type 4
// into 216 and 0x01 turns it into 7.
uint32_t option_81(int32_t h, std::string*) { return iso15693_set_optionflag(h, 0x81); }
uint32_t option_02(int32_t h, std::string*) { return iso15693_set_optionflag(h, 0x02); }
uint32_t option_01(int32_t h, std::string*) { return iso15693_set_optionflag(h, 0x01); }
// 255 is not sent as a flag. It asks for the flag belonging to the current type and leaves that
// type alone: type 245 sends 0x10 and type 8 sends 0x81.
uint32_t option_auto(int32_t h, std::string*) { return iso15693_set_optionflag(h, 255); }
// The output is filled in for every result, because a series that fails part way still hands over
// the UIDs collected so far. The start value seeds the list's length byte, to which the library
// adds 8 for each UID: from 5, one UID gives 13, shown as 0D.
uint32_t read_all_into(int32_t h, std::string* out, uint8_t start) {
  // Starting at 0xEE shows that the library writes the count itself, including the 0 of an empty
  // field.
  uint8_t count = 0xEE;
  // One length byte and 31 UIDs of 8 bytes make 249, the largest list the call can produce.
  uint8_t list[249] = {start};
  uint32_t r = iso15693_read_uid_all(h, &count, list);
  *out = to_hex(&count, 1) + " | " + to_hex(list, 1u + 8u * count);
  return r;
}
uint32_t read_all(int32_t h, std::string* out) { return read_all_into(h, out, 0); }
uint32_t read_all_from_5(int32_t h, std::string* out) { return read_all_into(h, out, 5); }
uint32_t stop(int32_t h, std::string*) { return iso15693_stop_read_uid_all(h); }
// The output stays untouched on failure, so rows that expect an error leave their output column
// blank.
uint32_t read_block_n(int32_t h, std::string* out, uint32_t block) {
  uint8_t data[256] = {};
  uint32_t r = iso15693_read_block(h, block, data);
  if (r == 0) *out = block_string(data);
  return r;
}
uint32_t read_block_3(int32_t h, std::string* out) { return read_block_n(h, out, 3); }
// Type 5 adds 3 to the host's block number, and the sum is sent as one byte: 254 + 3 = 257 goes
// out as 1.
uint32_t read_block_254(int32_t h, std::string* out) { return read_block_n(h, out, 254); }
uint32_t write_block_3(int32_t h, std::string*) { return iso15693_write_block(h, 3, kData8); }
// With type 5 this shows the same offset without wrapping: host block 0 is sent as block 3.
uint32_t write_block_0(int32_t h, std::string*) { return iso15693_write_block(h, 0, kData8); }
// The block number precedes the UID in the request. For protocol 3 the data length is therefore 9,
// one block byte and eight UID bytes.
uint32_t read_addressed_2(int32_t h, std::string* out) {
  uint8_t data[256] = {};
  uint32_t r = iso15693_read_block_addressed(h, kUid1, 2, data);
  if (r == 0) *out = block_string(data);
  return r;
}
// The data length shows the block size: type 4 sends 1 + 8 + 4 = 13 (0D), type 22 sends 1 + 8 + 8
// = 17 (11). Type 22 also moves host block 2 to 15, an offset of 13.
uint32_t write_addressed_2(int32_t h, std::string*) {
  return iso15693_write_block_addressed(h, kUid1, 2, kData8);
}
// Most types send command 62 with the block number, which for type 22 is 2 + 13 = 15. Type 5 has
// no such command in its row: it sends command 63 for byte 9 of block 2 + 3 = 5 instead.
uint32_t lock_2(int32_t h, std::string*) { return iso15693_lock_block(h, 2); }
// Both getters send the ISO 15693 system information request 2B and differ in the field they pick
// from the answer. The info flags say which fields are present: bit 0 is the DSFID, bit 1 the AFI,
// in that order after the UID. With flags 0F the AFI is the second byte after the UID, with flags
// 02 the first, and with flags 01 it is absent and the call returns 79. A null UID sends request
// flags 02, a given one sends 22 followed by the UID.
uint32_t get_field(int32_t h, std::string* out, bool afi, const uint8_t* uid) {
  // If a successful call left the value unwritten, EE would show up in the output and fail the
  // comparison.
  uint8_t value = 0xEE;
  uint8_t reply[256] = {};
  uint32_t r = afi ? iso15693_get_AFI(h, uid, &value, reply) : iso15693_get_DSFID(h, uid, &value, reply);
  if (r == 0) *out = to_hex(&value, 1) + " | " + block_string(reply);
  return r;
}
uint32_t get_afi(int32_t h, std::string* out) { return get_field(h, out, true, nullptr); }
uint32_t get_afi_uid(int32_t h, std::string* out) { return get_field(h, out, true, kUid1); }
uint32_t get_dsfid(int32_t h, std::string* out) { return get_field(h, out, false, nullptr); }
// The new value follows the UID in the request, as 22 29, the UID, then 07. On success the reply
// holds one byte, the transponder's response flags.
uint32_t write_dsfid_uid_7(int32_t h, std::string* out) {
  uint8_t reply[256] = {};
  uint32_t r = iso15693_write_DSFID(h, kUid1, 7, reply);
  if (r == 0) *out = block_string(reply);
  return r;
}
// Without a UID the request shrinks to flags 02, command 27 and the value 09. Writing the AFI and
// the DSFID thus covers both address modes between the two helpers.
uint32_t write_afi_9(int32_t h, std::string* out) {
  uint8_t reply[256] = {};
  uint32_t r = iso15693_write_AFI(h, nullptr, 9, reply);
  if (r == 0) *out = block_string(reply);
  return r;
}
// The count goes to the transponder unchanged, and ISO 15693 defines that field as the number of
// blocks less one. The byte after the data length in the request is count + 1: 2 gives 03, 63
// gives 40. Option and flags are passed through as given, so a caller that supplies a UID also
// sets the address bit 0x20 in the flags.
uint32_t security(int32_t h, std::string* out, const uint8_t* uid, uint8_t option, uint8_t flags,
                  uint8_t first, uint8_t count) {
  uint8_t reply[256] = {};
  uint32_t r = iso15693_get_multiple_block_security_information(h, uid, option, flags, first,
                                                                count, reply);
  if (r == 0) *out = block_string(reply);
  return r;
}
// 63 is the last count accepted. The scripted answer has 64 bytes (40), the response flags and 63
// status bytes.
uint32_t security_63(int32_t h, std::string* out) {
  return security(h, out, nullptr, 0x05, 0x02, 0, 63);
}
// One more than the limit returns 79 before anything is sent, which is why its row has neither a
// reply nor a request.
uint32_t security_64(int32_t h, std::string* out) {
  return security(h, out, nullptr, 0x05, 0x02, 0, 64);
}
// Flags 0x22 carry the address bit that goes with the UID. First block 4 and count 2 become the
// last two data bytes, 04 02.
uint32_t security_uid(int32_t h, std::string* out) {
  return security(h, out, kUid1, 0x00, 0x22, 4, 2);
}

// One row is one library call with everything that goes over the wire. The wrappers above share
// one signature, handle in and text out, so that calls with quite different parameters fit the
// same table.
struct WireCase {
  const char* name;
  // Type 3 frames are 01, command or status, data length, data and checksum. In type 4098 the
  // first byte counts all that follow it: 0C covers command, status, eight UID bytes and two
  // checksum bytes. Type 4100 wraps the 4098 frame after 02 07 and a two-byte length, which also
  // counts the outer checksum: in a request 00 0A is four address bytes, the four-byte inner frame
  // and two checksum bytes. Its replies carry the status in place of the address bytes.
  int32_t protocol;
  // The type matters as input because it selects block offsets, write sizes and the automatic
  // option flag.
  uint8_t type;  // current transponder type before the call
  Call call;
  // The parts are, in order, the scripted replies, the result code, the expected requests and the
  // output text. One reply string answers one request, and may hold several frames, as in a
  // read-all series. A suffix such as @150 delays the reply by that many milliseconds.
  WireExpectation expect;
  // Wider than the type itself, so that -1 can stand beside the values 0 to 255.
  int type_after;  // -1 = not checked
};

// The first scenarios repeat under protocols 3, 4098 and 4100 with equal results and outputs, so
// the framing must not show through to the caller. Result 63 covers silence, a bad checksum and a
// status 0 that lacks its data; 36 means no transponder; 79 means the transponder's answer carried
// the error flag or lacked the wanted field. Other reader statuses are usually returned as they
// are, for example 0x12 as 18. In a series, 0x35 is the normal end: it gives 0 after at least one
// UID and 36 after none.
const WireCase kWireCases[] = {
    {"read uid sets type 4 and sends flag 00 (3)", 3, 1, read_uid, {{"01 00 08 11 22 33 44 00 01 04 E0 A2 A9", "01 00 00 EF 63"}, 0, {"01 20 00 DC 40", "01 21 01 00 A5 5F"}, "08 11 22 33 44 00 01 04 E0"}, 4},
    {"read uid reader status (3)", 3, 1, read_uid, {{"01 0F 00 27 E0"}, 15, {"01 20 00 DC 40"}, ""}, 1},
    {"set option flag 81 sets 22 (3)", 3, 8, option_81, {{"01 00 00 EF 63"}, 0, {"01 21 01 81 24 CA"}, ""}, 22},
    {"read all: two UIDs, then 0x35 (3)", 3, 1, read_all, {{"01 00 08 11 22 33 44 00 01 04 E0 A2 A9 01 00 08 A1 B2 C3 D4 08 02 04 E0 16 48 01 35 00 F5 AB"}, 0, {"01 22 00 6C 73"}, "02 | 10 11 22 33 44 00 01 04 E0 A1 B2 C3 D4 08 02 04 E0"}, -1},
    {"read all: none (3)", 3, 1, read_all, {{"01 35 00 F5 AB"}, 36, {"01 22 00 6C 73"}, "00 | 00"}, -1},
    {"read all: bad checksum breaks, stop answers 0 (3)", 3, 1, read_all, {{"01 00 08 11 22 33 44 00 01 04 E0 A2 A9 01 00 08 A1 B2 C3 D4 08 02 04 E0 16 B7", "01 00 00 EF 63"}, 0, {"01 22 00 6C 73", "01 28 00 1C 8E"}, "01 | 08 11 22 33 44 00 01 04 E0"}, -1},
    {"read all: silence after one UID (3)", 3, 1, read_all, {{"01 00 08 11 22 33 44 00 01 04 E0 A2 A9"}, 63, {"01 22 00 6C 73"}, "01 | 08 11 22 33 44 00 01 04 E0"}, -1},
    {"read block of type 22 goes to block 16 (3)", 3, 22, read_block_3, {{"01 00 08 01 02 03 04 05 06 07 08 D7 34"}, 0, {"01 41 01 10 69 4A"}, "08 01 02 03 04 05 06 07 08"}, -1},
    {"write block of type 22: block 16, 8 bytes (3)", 3, 22, write_block_3, {{"01 00 00 EF 63"}, 0, {"01 61 09 10 A0 A1 A2 A3 A4 A5 A6 A7 14 6E"}, ""}, -1},
    {"addressed read (3)", 3, 4, read_addressed_2, {{"01 00 04 09 08 07 06 D5 D6"}, 0, {"01 43 09 02 11 22 33 44 00 01 04 E0 E4 84"}, "04 09 08 07 06"}, -1},
    {"addressed write (3)", 3, 4, write_addressed_2, {{"01 00 00 EF 63"}, 0, {"01 65 0D 02 11 22 33 44 00 01 04 E0 A0 A1 A2 A3 8E 53"}, ""}, -1},
    {"lock block (3)", 3, 4, lock_2, {{"01 00 00 EF 63"}, 0, {"01 62 01 02 A5 95"}, ""}, -1},
    {"lock block of type 5 writes my-d byte 9 (3)", 3, 5, lock_2, {{"01 00 00 EF 63"}, 0, {"01 63 03 05 09 66 7C 7D"}, ""}, -1},
    {"stop (3)", 3, 1, stop, {{"01 00 00 EF 63"}, 0, {"01 28 00 1C 8E"}, ""}, -1},
    {"read uid sets type 4 and sends flag 00 (4098)", 4098, 1, read_uid, {{"0C 20 00 11 22 33 44 00 01 04 E0 CD B3", "04 21 00 60 B9"}, 0, {"03 20 FB D2", "04 21 00 60 B9"}, "08 11 22 33 44 00 01 04 E0"}, 4},
    {"read uid reader status (4098)", 4098, 1, read_uid, {{"04 20 0F 81 96"}, 15, {"03 20 FB D2"}, ""}, 1},
    {"set option flag 81 sets 22 (4098)", 4098, 8, option_81, {{"04 21 00 60 B9"}, 0, {"04 21 81 F5 38"}, ""}, 22},
    {"read all: two UIDs, then 0x35 (4098)", 4098, 1, read_all, {{"0C 22 00 11 22 33 44 00 01 04 E0 95 FD 0C 22 00 A1 B2 C3 D4 08 02 04 E0 74 49 04 22 35 2C FF"}, 0, {"03 22 D8 C0"}, "02 | 10 11 22 33 44 00 01 04 E0 A1 B2 C3 D4 08 02 04 E0"}, -1},
    {"read all: none (4098)", 4098, 1, read_all, {{"04 22 35 2C FF"}, 36, {"03 22 D8 C0"}, "00 | 00"}, -1},
    {"read all: bad checksum breaks, stop answers 0 (4098)", 4098, 1, read_all, {{"0C 22 00 11 22 33 44 00 01 04 E0 95 FD 0C 22 00 A1 B2 C3 D4 08 02 04 E0 74 B6", "04 28 00 B7 A1"}, 0, {"03 22 D8 C0", "03 28 77 9A"}, "01 | 08 11 22 33 44 00 01 04 E0"}, -1},
    {"read all: silence after one UID (4098)", 4098, 1, read_all, {{"0C 22 00 11 22 33 44 00 01 04 E0 95 FD"}, 63, {"03 22 D8 C0"}, "01 | 08 11 22 33 44 00 01 04 E0"}, -1},
    {"read block of type 22 goes to block 16 (4098)", 4098, 22, read_block_3, {{"0C 41 00 01 02 03 04 05 06 07 08 81 2F"}, 0, {"04 41 10 15 6D"}, "08 01 02 03 04 05 06 07 08"}, -1},
    {"write block of type 22: block 16, 8 bytes (4098)", 4098, 22, write_block_3, {{"04 61 00 26 DF"}, 0, {"0C 61 10 A0 A1 A2 A3 A4 A5 A6 A7 88 4D"}, ""}, -1},
    {"addressed read (4098)", 4098, 4, read_addressed_2, {{"08 43 00 09 08 07 06 B4 50"}, 0, {"0C 43 02 11 22 33 44 00 01 04 E0 DF EE"}, "04 09 08 07 06"}, -1},
    {"addressed write (4098)", 4098, 4, write_addressed_2, {{"04 65 00 41 BF"}, 0, {"10 65 02 11 22 33 44 00 01 04 E0 A0 A1 A2 A3 53 15"}, ""}, -1},
    {"lock block (4098)", 4098, 4, lock_2, {{"04 62 00 0C B7"}, 0, {"04 62 02 2F A5"}, ""}, -1},
    {"lock block of type 5 writes my-d byte 9 (4098)", 4098, 5, lock_2, {{"04 63 00 15 6F"}, 0, {"06 63 05 09 66 5F AC"}, ""}, -1},
    {"stop (4098)", 4098, 1, stop, {{"04 28 00 B7 A1"}, 0, {"03 28 77 9A"}, ""}, -1},
    {"read uid sets type 4 and sends flag 00 (4100)", 4100, 1, read_uid, {{"02 07 00 10 00 0C 20 00 11 22 33 44 00 01 04 E0 CD B3 8D 3E", "02 07 00 08 00 04 21 00 60 B9 20 00"}, 0, {"02 07 00 0A 70 D0 FF 01 03 20 FB D2 40 18", "02 07 00 0B 70 D0 FF 01 04 21 00 60 B9 5A C6"}, "08 11 22 33 44 00 01 04 E0"}, 4},
    {"read uid reader status (4100)", 4100, 1, read_uid, {{"02 07 00 08 0F 04 20 0F 81 96 61 42"}, 15, {"02 07 00 0A 70 D0 FF 01 03 20 FB D2 40 18"}, ""}, 1},
    {"set option flag 81 sets 22 (4100)", 4100, 8, option_81, {{"02 07 00 08 00 04 21 00 60 B9 20 00"}, 0, {"02 07 00 0B 70 D0 FF 01 04 21 81 F5 38 0E 62"}, ""}, 22},
    {"read all: two UIDs, then 0x35 (4100)", 4100, 1, read_all, {{"02 07 00 10 00 0C 22 00 11 22 33 44 00 01 04 E0 95 FD 7B 8A 02 07 00 10 00 0C 22 00 A1 B2 C3 D4 08 02 04 E0 74 49 1C 22 02 07 00 08 35 04 22 35 2C FF 5D 81"}, 0, {"02 07 00 0A 70 D0 FF 01 03 22 D8 C0 30 97"}, "02 | 10 11 22 33 44 00 01 04 E0 A1 B2 C3 D4 08 02 04 E0"}, -1},
    {"read all: none (4100)", 4100, 1, read_all, {{"02 07 00 08 35 04 22 35 2C FF 5D 81"}, 36, {"02 07 00 0A 70 D0 FF 01 03 22 D8 C0 30 97"}, "00 | 00"}, -1},
    {"read all: bad checksum breaks, stop answers 0 (4100)", 4100, 1, read_all, {{"02 07 00 10 00 0C 22 00 11 22 33 44 00 01 04 E0 95 FD 7B 8A 02 07 00 10 00 0C 22 00 A1 B2 C3 D4 08 02 04 E0 74 49 1C DD", "02 07 00 08 00 04 28 00 B7 A1 B9 77"}, 0, {"02 07 00 0A 70 D0 FF 01 03 22 D8 C0 30 97", "02 07 00 0A 70 D0 FF 01 03 28 77 9A A2 35"}, "01 | 08 11 22 33 44 00 01 04 E0"}, -1},
    {"read all: silence after one UID (4100)", 4100, 1, read_all, {{"02 07 00 10 00 0C 22 00 11 22 33 44 00 01 04 E0 95 FD 7B 8A"}, 63, {"02 07 00 0A 70 D0 FF 01 03 22 D8 C0 30 97"}, "01 | 08 11 22 33 44 00 01 04 E0"}, -1},
    {"read block of type 22 goes to block 16 (4100)", 4100, 22, read_block_3, {{"02 07 00 10 00 0C 41 00 01 02 03 04 05 06 07 08 81 2F 3B B7"}, 0, {"02 07 00 0B 70 D0 FF 01 04 41 10 15 6D FE C4"}, "08 01 02 03 04 05 06 07 08"}, -1},
    {"write block of type 22: block 16, 8 bytes (4100)", 4100, 22, write_block_3, {{"02 07 00 08 00 04 61 00 26 DF 11 02"}, 0, {"02 07 00 13 70 D0 FF 01 0C 61 10 A0 A1 A2 A3 A4 A5 A6 A7 88 4D 39 A6"}, ""}, -1},
    {"addressed read (4100)", 4100, 4, read_addressed_2, {{"02 07 00 0C 00 08 43 00 09 08 07 06 B4 50 36 30"}, 0, {"02 07 00 13 70 D0 FF 01 0C 43 02 11 22 33 44 00 01 04 E0 DF EE FA 0C"}, "04 09 08 07 06"}, -1},
    {"addressed write (4100)", 4100, 4, write_addressed_2, {{"02 07 00 08 00 04 65 00 41 BF A6 3B"}, 0, {"02 07 00 17 70 D0 FF 01 10 65 02 11 22 33 44 00 01 04 E0 A0 A1 A2 A3 53 15 9A 92"}, ""}, -1},
    {"lock block (4100)", 4100, 4, lock_2, {{"02 07 00 08 00 04 62 00 0C B7 D1 16"}, 0, {"02 07 00 0B 70 D0 FF 01 04 62 02 2F A5 DB 5F"}, ""}, -1},
    {"lock block of type 5 writes my-d byte 9 (4100)", 4100, 5, lock_2, {{"02 07 00 08 00 04 63 00 15 6F 26 12"}, 0, {"02 07 00 0D 70 D0 FF 01 06 63 05 09 66 5F AC 0E 0B"}, ""}, -1},
    {"stop (4100)", 4100, 1, stop, {{"02 07 00 08 00 04 28 00 B7 A1 B9 77"}, 0, {"02 07 00 0A 70 D0 FF 01 03 28 77 9A A2 35"}, ""}, -1},
    {"read uid of a 0x04 chip with u[4] set: 216 and flag 02", 3, 1, read_uid_2, {{"01 00 08 11 22 33 44 05 01 04 E0 F5 C7", "01 00 00 EF 63"}, 0, {"01 20 00 DC 40", "01 21 01 02 B7 7C"}, "08 11 22 33 44 05 01 04 E0"}, 216},
    {"read uid of manufacturer 0x02: 7 and flag 01", 3, 1, read_uid, {{"01 00 08 11 22 33 44 05 01 02 E0 25 93", "01 00 00 EF 63"}, 0, {"01 20 00 DC 40", "01 21 01 01 2C 4E"}, "08 11 22 33 44 05 01 02 E0"}, 7},
    {"read uid of manufacturer 0x16 variant 252: flag 01", 3, 1, read_uid, {{"01 00 08 11 22 33 44 00 24 16 E0 05 35", "01 00 00 EF 63"}, 0, {"01 20 00 DC 40", "01 21 01 01 2C 4E"}, "08 11 22 33 44 00 24 16 E0"}, 252},
    {"read uid without data", 3, 1, read_uid, {{"01 00 00 EF 63"}, 63, {"01 20 00 DC 40"}, ""}, 1},
    {"read uid with 7 bytes is not a UID", 3, 1, read_uid, {{"01 00 07 11 22 33 44 00 01 04 3E 79"}, 63, {"01 20 00 DC 40"}, ""}, 1},
    {"read uid whose option flag fails keeps UID and type", 3, 1, read_uid, {{"01 00 08 11 22 33 44 00 01 04 E0 A2 A9", "01 02 00 5F 50"}, 63, {"01 20 00 DC 40", "01 21 01 00 A5 5F"}, "08 11 22 33 44 00 01 04 E0"}, 4},
    {"read uid bad checksum", 3, 1, read_uid, {{"01 00 08 11 22 33 44 00 01 04 E0 A2 56"}, 63, {"01 20 00 DC 40"}, ""}, 1},
    {"len status 5 is no transponder", 4098, 1, read_uid, {{"04 20 05 2E CC"}, 36, {"03 20 FB D2"}, ""}, 1},
    {"automatic option flag of type 245 is 10", 3, 245, option_auto, {{"01 00 00 EF 63"}, 0, {"01 21 01 10 24 4F"}, ""}, 245},
    {"automatic option flag of type 8 is 81", 3, 8, option_auto, {{"01 00 00 EF 63"}, 0, {"01 21 01 81 24 CA"}, ""}, 8},
    {"explicit option flag 02 sets 216", 3, 4, option_02, {{"01 00 00 EF 63"}, 0, {"01 21 01 02 B7 7C"}, ""}, 216},
    {"explicit option flag 01 sets 7", 3, 4, option_01, {{"01 00 00 EF 63"}, 0, {"01 21 01 01 2C 4E"}, ""}, 7},
    {"read all skips another status", 3, 1, read_all, {{"01 00 08 11 22 33 44 00 01 04 E0 A2 A9 01 0A 00 9F 9E 01 00 08 A1 B2 C3 D4 08 02 04 E0 16 48 01 35 00 F5 AB"}, 0, {"01 22 00 6C 73"}, "02 | 10 11 22 33 44 00 01 04 E0 A1 B2 C3 D4 08 02 04 E0"}, -1},
    {"read all: status 0 without data breaks", 3, 1, read_all, {{"01 00 08 11 22 33 44 00 01 04 E0 A2 A9 01 00 00 EF 63", "01 00 00 EF 63"}, 0, {"01 22 00 6C 73", "01 28 00 1C 8E"}, "01 | 08 11 22 33 44 00 01 04 E0"}, -1},
    {"read all: broken without UIDs, stop answers 0", 3, 1, read_all, {{"01 00 08 11 22 33 44 00 01 04 E0 A2 56", "01 00 00 EF 63"}, 36, {"01 22 00 6C 73", "01 28 00 1C 8E"}, "00 | 00"}, -1},
    {"read all: broken, stop answers 4", 3, 1, read_all, {{"01 00 08 11 22 33 44 00 01 04 E0 A2 A9 01 00 08 A1 B2 C3 D4 08 02 04 E0 16 B7", "01 04 00 8F 04"}, 4, {"01 22 00 6C 73", "01 28 00 1C 8E"}, "01 | 08 11 22 33 44 00 01 04 E0"}, -1},
    {"read all: silence", 3, 1, read_all, {{""}, 63, {"01 22 00 6C 73"}, "00 | 00"}, -1},
    {"read all: the list length grows from the caller value", 3, 1, read_all_from_5, {{"01 00 08 11 22 33 44 00 01 04 E0 A2 A9 01 35 00 F5 AB"}, 0, {"01 22 00 6C 73"}, "01 | 0D 11 22 33 44 00 01 04 E0"}, -1},
    {"read block of type 5: block 254 is sent as 1", 3, 5, read_block_254, {{"01 00 08 00 01 02 03 04 05 06 07 01 3B"}, 0, {"01 41 01 01 61 4B"}, "08 00 01 02 03 04 05 06 07"}, -1},
    {"read block without data", 3, 4, read_block_3, {{"01 00 00 EF 63"}, 63, {"01 41 01 03 73 68"}, ""}, -1},
    {"read block status", 3, 4, read_block_3, {{"01 12 00 CE C5"}, 18, {"01 41 01 03 73 68"}, ""}, -1},
    {"write block of type 5: block 3, 8 bytes", 3, 5, write_block_0, {{"01 00 00 EF 63"}, 0, {"01 61 09 03 A0 A1 A2 A3 A4 A5 A6 A7 87 47"}, ""}, -1},
    {"write block of type 8: block unchanged, 8 bytes", 3, 8, write_block_3, {{"01 00 00 EF 63"}, 0, {"01 61 09 03 A0 A1 A2 A3 A4 A5 A6 A7 87 47"}, ""}, -1},
    {"write block of type 4: 4 bytes", 3, 4, write_block_3, {{"01 00 00 EF 63"}, 0, {"01 61 05 03 A0 A1 A2 A3 C0 33"}, ""}, -1},
    {"write block answered after 150 ms", 3, 4, write_block_3, {{"01 00 00 EF 63 @150"}, 0, {"01 61 05 03 A0 A1 A2 A3 C0 33"}, ""}, -1},
    {"read block answered after 190 ms is too late", 3, 4, read_block_3, {{"01 00 04 01 02 03 04 05 04 @190"}, 63, {"01 41 01 03 73 68"}, ""}, -1},
    {"addressed write of type 22: block 15, 8 bytes", 3, 22, write_addressed_2, {{"01 00 00 EF 63"}, 0, {"01 65 11 0F 11 22 33 44 00 01 04 E0 A0 A1 A2 A3 A4 A5 A6 A7 AE 01"}, ""}, -1},
    {"lock of type 22: block 15", 3, 22, lock_2, {{"01 00 00 EF 63"}, 0, {"01 62 01 0F 40 4E"}, ""}, -1},
    {"get AFI without UID, info flags 0F: AFI after the DSFID", 3, 1, get_afi, {{"01 00 0F 00 0F 11 22 33 44 00 01 04 E0 33 44 3F 03 01 DF 9C"}, 0, {"01 7C 05 00 00 00 02 2B 03 E5"}, "44 | 0F 00 0F 11 22 33 44 00 01 04 E0 33 44 3F 03 01"}, -1},
    {"get DSFID with info flags 0F", 3, 1, get_dsfid, {{"01 00 0F 00 0F 11 22 33 44 00 01 04 E0 33 44 3F 03 01 DF 9C"}, 0, {"01 7C 05 00 00 00 02 2B 03 E5"}, "33 | 0F 00 0F 11 22 33 44 00 01 04 E0 33 44 3F 03 01"}, -1},
    {"get AFI with info flags 02", 3, 1, get_afi_uid, {{"01 00 0B 00 02 11 22 33 44 00 01 04 E0 44 FF 0C"}, 0, {"01 7C 0D 00 00 00 22 2B 11 22 33 44 00 01 04 E0 EF 68"}, "44 | 0B 00 02 11 22 33 44 00 01 04 E0 44"}, -1},
    {"get AFI with info flags 01 is not reported", 3, 1, get_afi, {{"01 00 0B 00 01 11 22 33 44 00 01 04 E0 33 AE 7F"}, 79, {"01 7C 05 00 00 00 02 2B 03 E5"}, ""}, -1},
    {"get DSFID with info flags 01", 3, 1, get_dsfid, {{"01 00 0B 00 01 11 22 33 44 00 01 04 E0 33 AE 7F"}, 0, {"01 7C 05 00 00 00 02 2B 03 E5"}, "33 | 0B 00 01 11 22 33 44 00 01 04 E0 33"}, -1},
    {"get AFI with the error flag", 3, 1, get_afi, {{"01 00 02 01 0F 5B 6F"}, 79, {"01 7C 05 00 00 00 02 2B 03 E5"}, ""}, -1},
    {"get AFI whose answer ends before the field", 3, 1, get_afi, {{"01 00 0B 00 03 11 22 33 44 00 01 04 E0 33 E0 27"}, 79, {"01 7C 05 00 00 00 02 2B 03 E5"}, ""}, -1},
    {"get AFI pass-through status", 3, 1, get_afi, {{"01 0B 00 47 87"}, 11, {"01 7C 05 00 00 00 02 2B 03 E5"}, ""}, -1},
    {"write DSFID with UID", 3, 1, write_dsfid_uid_7, {{"01 00 01 00 42 06"}, 0, {"01 7C 0E 00 00 00 22 29 11 22 33 44 00 01 04 E0 07 1E EB"}, "01 00"}, -1},
    {"write DSFID with the error flag", 3, 1, write_dsfid_uid_7, {{"01 00 02 01 0F 5B 6F"}, 79, {"01 7C 0E 00 00 00 22 29 11 22 33 44 00 01 04 E0 07 1E EB"}, ""}, -1},
    {"write AFI without UID", 3, 1, write_afi_9, {{"01 00 01 00 42 06"}, 0, {"01 7C 06 00 00 00 02 27 09 71 AE"}, "01 00"}, -1},
    {"block security, 63 blocks", 3, 1, security_63, {{"01 00 40 00 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 8E"}, 0, {"01 7E 06 40 05 02 2C 00 3F 43 91"}, "40 00 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01"}, -1},
    {"block security with UID", 3, 1, security_uid, {{"01 00 03 00 00 01 1F 38"}, 0, {"01 7E 0E 03 00 22 2C 11 22 33 44 00 01 04 E0 04 02 CA 1D"}, "03 00 00 01"}, -1},
    {"block security, 64 blocks is refused", 3, 1, security_64, {{}, 79, {}, ""}, -1},
    {"block security, reader status B0", 3, 1, security_uid, {{"01 B0 00 81 59"}, 36, {"01 7E 0E 03 00 22 2C 11 22 33 44 00 01 04 E0 04 02 CA 1D"}, ""}, -1},
};

using Iso15693Test = testing_reader::ExportScriptedTest;

// Runs the rows in sequence on the shared default driver, so each row has to set up the driver
// state it relies on.
TEST_F(Iso15693Test, WireTable) {
  for (const WireCase& c : kWireCases) {
    // Names the row in a failure message, since all rows fail on the same source lines.
    SCOPED_TRACE(c.name);
    // A preceding row may have changed the type, as a UID read does, and the block rows would then
    // send other block numbers or sizes.
    drv_set_transponder_type(default_driver(), c.type);
    run(c.protocol, c.call, c.expect);
    if (c.type_after >= 0) {
      EXPECT_EQ(drv_get_transponder_type(default_driver()), c.type_after);
    }
  }
}

// Both calls get the same good reply after the same delay, so only the waiting time of the command
// can make the results differ.
TEST_F(Iso15693Test, WritesWaitLongerThanReads) {
  // A write reply 190 ms late still counts; a read reply as late does not (100 ms and the read's own wait).
  device.script({platform::reply("01 00 00 EF 63", 190)});
  // Accepted at 190 ms because a block write allows the transponder more time to answer.
  EXPECT_EQ(iso15693_write_block(handle, 1, kData8), 0u);
  device.script({platform::reply("01 00 00 EF 63", 190)});
  // Locking uses the shorter wait, although it also changes the transponder, so the caller sees 63
  // even though a reply with status 0 arrives later.
  EXPECT_EQ(iso15693_lock_block(handle, 1), 63u);
}

// Result 63 is also what a silent reader gives, so the return codes alone can't tell a refused
// handle from a timeout. The check for an empty write record at the end makes that difference.
TEST_F(Iso15693Test, NoHandleSendsNothing) {
  uint8_t buffer[256] = {};
  uint8_t count = 0;
  uint8_t value = 0;
  EXPECT_EQ(iso15693_read_uid(-1, buffer), 63u);
  EXPECT_EQ(iso15693_read_uid_all(-1, &count, buffer), 63u);
  EXPECT_EQ(iso15693_stop_read_uid_all(-1), 63u);
  EXPECT_EQ(iso15693_set_optionflag(-1, 0), 63u);
  EXPECT_EQ(iso15693_read_block(-1, 0, buffer), 63u);
  EXPECT_EQ(iso15693_write_block(-1, 0, kData8), 63u);
  EXPECT_EQ(iso15693_read_block_addressed(-1, kUid1, 0, buffer), 63u);
  EXPECT_EQ(iso15693_write_block_addressed(-1, kUid1, 0, kData8), 63u);
  EXPECT_EQ(iso15693_lock_block(-1, 0), 63u);
  // The count of 1 is within the limit, so the handle is the reason for the failure. A count of 64
  // would return 79 instead.
  EXPECT_EQ(iso15693_get_multiple_block_security_information(-1, nullptr, 0, 2, 0, 1, buffer), 63u);
  EXPECT_EQ(iso15693_get_AFI(-1, nullptr, &value, buffer), 63u);
  EXPECT_EQ(iso15693_get_DSFID(-1, nullptr, &value, buffer), 63u);
  EXPECT_EQ(iso15693_write_AFI(-1, nullptr, 1, buffer), 63u);
  EXPECT_EQ(iso15693_write_DSFID(-1, nullptr, 1, buffer), 63u);
  // This covers all the calls above at once: none of them may have put a frame on the wire.
  EXPECT_TRUE(device.writes().empty());
}

// The length byte of the list sets the bound: 31 UIDs take 248, while 32 would take 256 and no
// longer fit in one byte.
TEST_F(Iso15693Test, ReadAllTakesAtMost31Uids) {
  // The reader reports 32 transponders: the 32nd breaks the series, which is stopped;
  // the list ends after the 31st UID and the byte behind it stays untouched.
  const std::string series =
      "01 00 08 00 00 00 00 00 01 04 E0 C2 00 01 00 08 01 00 00 00 00 01 04 E0 7D 81 01 00 08 02 00 00 00 00 01 04 E0 AD 0B 01 00 08 03 00 00 00 00 01 04 E0 12 8A 01 00 08 04 00 00 00 00 01 04 E0 1C 16 01 00 08 05 00 00 00 00 01 04 E0 A3 97 01 00 08 06 00 00 00 00 01 04 E0 73 1D 01 00 08 07 00 00 00 00 01 04 E0 CC 9C 01 00 08 08 00 00 00 00 01 04 E0 7E 2D 01 00 08 09 00 00 00 00 01 04 E0 C1 AC 01 00 08 0A 00 00 00 00 01 04 E0 11 26 01 00 08 0B 00 00 00 00 01 04 E0 AE A7 01 00 08 0C 00 00 00 00 01 04 E0 A0 3B 01 00 08 0D 00 00 00 00 01 04 E0 1F BA 01 00 08 0E 00 00 00 00 01 04 E0 CF 30 01 00 08 0F 00 00 00 00 01 04 E0 70 B1 01 00 08 10 00 00 00 00 01 04 E0 BA 5B 01 00 08 11 00 00 00 00 01 04 E0 05 DA 01 00 08 12 00 00 00 00 01 04 E0 D5 50 01 00 08 13 00 00 00 00 01 04 E0 6A D1 01 00 08 14 00 00 00 00 01 04 E0 64 4D 01 00 08 15 00 00 00 00 01 04 E0 DB CC 01 00 08 16 00 00 00 00 01 04 E0 0B 46 01 00 08 17 00 00 00 00 01 04 E0 B4 C7 01 00 08 18 00 00 00 00 01 04 E0 06 76 01 00 08 19 00 00 00 00 01 04 E0 B9 F7 01 00 08 1A 00 00 00 00 01 04 E0 69 7D 01 00 08 1B 00 00 00 00 01 04 E0 D6 FC 01 00 08 1C 00 00 00 00 01 04 E0 D8 60 01 00 08 1D 00 00 00 00 01 04 E0 67 E1 01 00 08 1E 00 00 00 00 01 04 E0 B7 6B 01 00 08 1F 00 00 00 00 01 04 E0 08 EA "
      "01 35 00 F5 AB";
  // The second reply answers the stop command. Its status 0 lets the broken series still end with
  // result 0.
  device.script({platform::reply(series), platform::reply("01 00 00 EF 63")});
  uint8_t count = 0;
  // The vector is larger than the 249 bytes the list may use. Even a 32nd UID, ending at byte 256,
  // would stay inside it and show up as a changed 0xCC rather than as a stray memory write.
  std::vector<uint8_t> list(300, 0xCC);
  // The library adds to this byte instead of setting it, so it must be cleared after the fill with
  // 0xCC.
  list[0] = 0;
  EXPECT_EQ(iso15693_read_uid_all(handle, &count, list.data()), 0u);
  EXPECT_EQ(count, 31);
  EXPECT_EQ(list[0], 248);
  // The scripted UIDs are numbered from 0 in their first byte, so the 31st starts with 30, at
  // index 1 + 30 * 8 = 241.
  EXPECT_EQ(list[1 + 30 * 8], 30);  // the 31st UID
  EXPECT_EQ(list[249], 0xCC);       // nothing past it
  // The two writes are the inventory request and the stop. The size is asserted first because the
  // next line indexes the second one.
  ASSERT_EQ(device.writes().size(), 2u);
  EXPECT_EQ(to_hex(device.writes()[1].bytes), "01 28 00 1C 8E");
}

// Ties one UID to all that the driver derives from it. Replies use the protocol 3 layout: status
// 00, length 08, the UID and the checksum.
struct UidTypeRow {
  // Serves as the trace label only. The driver sees the bytes in the reply field, so the two must
  // be changed together.
  const char* uid;    // the reader's byte order: byte 6 manufacturer, byte 7 0xE0
  const char* reply;  // the reader's answer carrying it
  // Decides how manufacturer 0x05 is typed. The same UID gives type 245 with 992 bytes when off,
  // and type 5 with 1000 bytes when on.
  bool custom_mode;
  uint8_t type;
  uint32_t memory;  // c_get_transponder_parameters
  // The flag the library sends on its own right after the UID read, as the single data byte of
  // command 21.
  uint8_t option_flag;
};

// One UID for every ISO 15693 row of the type table.
const UidTypeRow kUidTypes[] = {
    {"11 22 33 44 00 01 04 E0", "01 00 08 11 22 33 44 00 01 04 E0 A2 A9", false, 4, 112, 0x00},
    {"11 22 33 44 05 01 04 E0", "01 00 08 11 22 33 44 05 01 04 E0 F5 C7", false, 216, 112, 0x02},
    {"11 22 33 44 00 02 04 E0", "01 00 08 11 22 33 44 00 02 04 E0 C6 46", false, 212, 160, 0x00},
    {"11 22 33 44 10 02 04 E0", "01 00 08 11 22 33 44 10 02 04 E0 67 85", false, 214, 160, 0x02},
    {"11 22 33 44 00 03 04 E0", "01 00 08 11 22 33 44 00 03 04 E0 1A 1C", false, 213, 32, 0x00},
    {"11 22 33 44 10 03 04 E0", "01 00 08 11 22 33 44 10 03 04 E0 BB DF", false, 215, 32, 0x02},
    {"11 22 33 44 10 04 04 E0", "01 00 08 11 22 33 44 10 04 04 E0 BE 53", false, 4, 112, 0x00},
    {"11 22 33 44 00 00 05 E0", "01 00 08 11 22 33 44 00 00 05 E0 A6 EA", false, 245, 992, 0x10},
    {"11 22 33 44 00 01 05 E0", "01 00 08 11 22 33 44 00 01 05 E0 7A B0", false, 245, 224, 0x10},
    {"11 22 33 44 00 00 05 E0", "01 00 08 11 22 33 44 00 00 05 E0 A6 EA", true, 5, 1000, 0xA0},
    {"11 22 33 44 00 01 05 E0", "01 00 08 11 22 33 44 00 01 05 E0 7A B0", true, 5, 232, 0xA0},
    {"11 22 33 44 00 00 07 E0", "01 00 08 11 22 33 44 00 00 07 E0 16 D9", false, 7, 256, 0x01},
    {"11 22 33 44 00 00 08 E0", "01 00 08 11 22 33 44 00 00 08 E0 DE 5A", false, 8, 2000, 0x81},
    {"11 22 33 44 00 00 16 E0", "01 00 08 11 22 33 44 00 00 16 E0 5F 55", false, 22, 288, 0x81},
    {"11 22 33 44 00 24 16 E0", "01 00 08 11 22 33 44 00 24 16 E0 05 35", false, 252, 208, 0x01},
    {"11 22 33 44 00 A4 16 E0", "01 00 08 11 22 33 44 00 A4 16 E0 E9 39", false, 252, 208, 0x01},
    {"11 22 33 44 00 28 16 E0", "01 00 08 11 22 33 44 00 28 16 E0 A6 90", false, 251, 128, 0x01},
    {"11 22 33 44 00 00 36 E0", "01 00 08 11 22 33 44 00 00 36 E0 6C 76", false, 54, 1024, 0x41},
    {"11 22 33 44 00 00 02 E0", "01 00 08 11 22 33 44 00 00 02 E0 AE A7", false, 7, 256, 0x01},
};

// Each UID read triggers two exchanges, the inventory and the option flag, and the test checks the
// outcome of both: the parameters the driver now reports and the flag that went out.
TEST_F(Iso15693Test, TypeFromEveryUid) {
  for (const UidTypeRow& row : kUidTypes) {
    SCOPED_TRACE(row.uid);
    // Set before the read, because the type is decided while the UID is processed. Setting it in
    // every row also undoes the mode of the row before.
    iso15693_set_myd_custom_mode(row.custom_mode ? 1 : 0);
    // Gives every row the same starting size, so that a row can't pass or fail on what the one
    // before it left in the driver.
    drv_set_memory_size(default_driver(), 992);
    // Without this the write count below would include the requests of earlier rows, and index 1
    // would point at an old frame.
    device.clear_records();
    device.script({platform::reply(row.reply), platform::reply("01 00 00 EF 63")});
    uint8_t uid[9] = {};
    ASSERT_EQ(iso15693_read_uid(handle, uid), 0u);
    uint32_t type = 0, memory = 0, family = 0, reserved = 0;
    c_get_transponder_parameters(&type, &memory, &family, &reserved);
    EXPECT_EQ(type, row.type);
    EXPECT_EQ(memory, row.memory);
    // Every ISO 15693 type in the table reports the same family, 1, whatever the manufacturer.
    EXPECT_EQ(family, 1u);
    ASSERT_EQ(device.writes().size(), 2u);
    // In a protocol 3 request, bytes 0 to 2 are 01, the command and the data length, so the flag
    // is byte 3.
    EXPECT_EQ(device.writes()[1].bytes[3], row.option_flag);
  }
}

// The UID ends in 0x60 where the others end in 0xE0. Manufacturer 0x05 then gives type 5 and flag
// A0.
TEST_F(Iso15693Test, MydUidWithAllocationClass60KeepsTheMemoryWord) {
  // The size is set beforehand because the read is expected to leave it as it is.
  drv_set_memory_size(default_driver(), 224);
  device.script({platform::reply("01 00 08 11 22 33 44 00 01 05 60 72 34"),
                 platform::reply("01 00 00 EF 63")});
  uint8_t uid[9] = {};
  ASSERT_EQ(iso15693_read_uid(handle, uid), 0u);
  EXPECT_EQ(drv_get_transponder_type(default_driver()), 5);
  // Asks the driver for its stored size directly, instead of going through
  // c_get_transponder_parameters as the table test does.
  EXPECT_EQ(drv_get_memory_size(default_driver()), 224u);
  EXPECT_EQ(to_hex(device.writes()[1].bytes), "01 21 01 A0 AF FA");
}

// ---------------------------------------------------------------------------
// End to end on the virtual reader, with the chip models of the data sheets.

class Iso15693SimTest : public iso15693_testing::SimTest {
 protected:
  // The call reports four values at once, so the other three go into locals and are dropped. It
  // describes the transponder read last, so a UID read has to come first.
  uint32_t memory_size() {
    uint32_t type = 0, memory = 0, family = 0, reserved = 0;
    c_get_transponder_parameters(&type, &memory, &family, &reserved);
    return memory;
  }
};

// The expected memory size is not listed here; the test takes it from the simulated chip.
struct ChipRow {
  sim::Iso15693Chip chip;
  bool custom_mode;
  uint8_t type;
};

// The two my-d chips appear twice because their type depends on the driver's mode: 245 when custom
// mode is off, 5 when it is on.
const ChipRow kChipRows[] = {
    {sim::Iso15693Chip::icode_sli, false, 4},
    {sim::Iso15693Chip::icode_slix, false, 216},
    {sim::Iso15693Chip::icode_slix_s, false, 214},
    {sim::Iso15693Chip::icode_slix_l, false, 215},
    {sim::Iso15693Chip::tagit_hfi_plus, false, 7},
    {sim::Iso15693Chip::fujitsu_mb89r118, false, 8},
    {sim::Iso15693Chip::em4135, false, 22},
    {sim::Iso15693Chip::em4233, false, 252},
    {sim::Iso15693Chip::em4233slic, false, 251},
    {sim::Iso15693Chip::myd_srf55v10p, false, 245},
    {sim::Iso15693Chip::myd_srf55v02p, false, 245},
    {sim::Iso15693Chip::myd_srf55v10p, true, 5},
    {sim::Iso15693Chip::myd_srf55v02p, true, 5},
};

// Goes through the whole stack, from the host call through the framing to the simulated chip, so
// the driver's type table is compared with the chip models instead of with literal frames.
TEST_F(Iso15693SimTest, EveryChipIsTypedWithItsMemorySize) {
  // Protocol 2 has no rows in the wire table and is exercised here.
  for (int32_t protocol : {2, 3, 4098, 4100}) {
    use_protocol(protocol);
    for (const ChipRow& row : kChipRows) {
      SCOPED_TRACE(testing::Message() << sim::chip_name(row.chip) << " custom " << row.custom_mode
                                      << " protocol " << protocol);
      // Leaves this row's chip alone in the field. The UID read is not addressed, so a leftover
      // chip could answer in its place.
      reader.field().clear();
      sim::Iso15693Tag& tag = place(row.chip);
      iso15693_set_myd_custom_mode(row.custom_mode ? 1 : 0);
      uint8_t uid[9] = {};
      ASSERT_EQ(iso15693_read_uid(handle, uid), 0u);
      // The first byte of the buffer is the length, so the comparison starts one byte later.
      EXPECT_EQ(to_hex(uid + 1, 8), to_hex(tag.id()));
      EXPECT_EQ(drv_get_transponder_type(default_driver()), row.type);
      // In custom mode the my-d chips are measured by their page view, which gives a different
      // size from the plain block view.
      EXPECT_EQ(memory_size(), row.custom_mode ? tag.user_bytes_paged() : tag.user_bytes());
    }
  }
}

// Writes through the driver, reads back through the driver, then looks at the chip's raw memory. A
// block offset that is wrong in the same way for reading and writing would survive the first two
// steps and fail in the third.
TEST_F(Iso15693SimTest, FirstUserBlockOfEveryChip) {
  // Block 0 of the host is the chip's first user block: the my-d page view and the
  // EM4135 skip their system blocks; 8-byte chips take 8 bytes.
  for (const ChipRow& row : kChipRows) {
    SCOPED_TRACE(testing::Message() << sim::chip_name(row.chip) << " custom " << row.custom_mode);
    reader.field().clear();
    sim::Iso15693Tag& tag = place(row.chip);
    iso15693_set_myd_custom_mode(row.custom_mode ? 1 : 0);
    uint8_t uid[9] = {};
    // The block calls below depend on this read, since it sets the type that selects the block
    // offset and the write size.
    ASSERT_EQ(iso15693_read_uid(handle, uid), 0u);
    const uint8_t data[8] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7};
    ASSERT_EQ(iso15693_write_block(handle, 0, data), 0u);
    uint8_t out[256] = {};
    ASSERT_EQ(iso15693_read_block(handle, 0, out), 0u);
    // The size comes from the answer, so the comparisons cover 4 or 8 bytes to suit the chip. The
    // last check ties that size to the type.
    const size_t size = out[0];
    EXPECT_EQ(to_hex(out + 1, size), to_hex(data, size));
    size_t offset = tag.first_user_block() * tag.block_size();
    // Raw my-d memory is counted in pages of 10 bytes, so page 3 starts at byte 30. This holds for
    // both my-d views: host block 0 lands there under type 245 as well as under type 5.
    if (tag.is_myd()) offset = 3 * 10;  // page 3, the first page after UID and configuration
    EXPECT_EQ(to_hex(sim::Bytes(tag.memory().begin() + offset, tag.memory().begin() + offset + size)),
              to_hex(data, size));
    // Type 245 belongs to the 4-byte group although it is the same chip as type 5, which moves 8
    // bytes per block.
    EXPECT_EQ(size, row.type == 8 || row.type == 22 || row.type == 5 ? 8u : 4u);
  }
}

// Three chips from different manufacturers answer in the order they were placed. No type is
// checked here, since the series only collects UIDs.
TEST_F(Iso15693SimTest, ReadAllSeries) {
  for (int32_t protocol : {2, 3, 4098, 4100}) {
    SCOPED_TRACE(protocol);
    use_protocol(protocol);
    reader.field().clear();
    sim::Iso15693Tag& a = place(sim::Iso15693Chip::icode_slix, 0x11);
    sim::Iso15693Tag& b = place(sim::Iso15693Chip::tagit_hfi_plus, 0x22);
    sim::Iso15693Tag& c = place(sim::Iso15693Chip::myd_srf55v10p, 0x33);
    uint8_t count = 0;
    uint8_t list[249] = {};
    EXPECT_EQ(iso15693_read_uid_all(handle, &count, list), 0u);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(list[0], 24);
    EXPECT_EQ(to_hex(list + 1, 24), to_hex(a.id()) + " " + to_hex(b.id()) + " " + to_hex(c.id()));
    // The series ran to its own end, so the library had no reason to send a stop.
    EXPECT_EQ(reader.state<sim::Iso15693ReaderState>().series_stopped, 0u);
  }
  reader.field().clear();
  uint8_t count = 0xEE;
  uint8_t list[249] = {};
  // An empty field still ends the series properly, but with no UID collected the result is 36
  // instead of 0.
  EXPECT_EQ(iso15693_read_uid_all(handle, &count, list), 36u);
  // Started at 0xEE, so the 0 was written by the call.
  EXPECT_EQ(count, 0);
  // The stop command on its own.
  EXPECT_EQ(iso15693_stop_read_uid_all(handle), 0u);
  // Still 0 after the series above, so this 1 comes from the explicit stop.
  EXPECT_EQ(reader.state<sim::Iso15693ReaderState>().series_stopped, 1u);
}

// The simulated counterpart of the bad-checksum rows in the wire table. The first UID is kept, the
// damaged frame ends the collection, and the stop's good answer makes the result 0.
TEST_F(Iso15693SimTest, ReadAllBrokenByABadFrame) {
  use_protocol(4098);
  place(sim::Iso15693Chip::icode_sli, 0x11);
  place(sim::Iso15693Chip::icode_sli, 0x22);
  // The fault calls are used up one per answer. This harmless one takes the first answer, so that
  // the corruption hits the second.
  reader.delay_next(0);  // the first answer as it is
  reader.corrupt_checksum_next();
  uint8_t count = 0;
  uint8_t list[249] = {};
  EXPECT_EQ(iso15693_read_uid_all(handle, &count, list), 0u);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(list[0], 8);
  // After a bad frame the reader may still be sending, so the library has to stop the series.
  EXPECT_EQ(reader.state<sim::Iso15693ReaderState>().series_stopped, 1u);
}

// Silence is treated differently from a damaged frame: the call returns 63 and sends no stop, yet
// the UID received before it stays in the list and in the count.
TEST_F(Iso15693SimTest, ReadAllEndedBySilence) {
  use_protocol(4100);
  place(sim::Iso15693Chip::icode_sli, 0x11);
  // Takes up the answer with the UID, so that the silence falls on the end-of-series frame.
  reader.delay_next(0);
  reader.silence_next();  // the end of the series never comes
  uint8_t count = 0;
  uint8_t list[249] = {};
  EXPECT_EQ(iso15693_read_uid_all(handle, &count, list), 63u);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(reader.state<sim::Iso15693ReaderState>().series_stopped, 0u);
}

TEST_F(Iso15693SimTest, ReadAllOfMoreThan31) {
  // Well past the bound of 31, with a different serial number for each chip so that all UIDs
  // differ.
  for (uint32_t i = 0; i < 40; ++i) place(sim::Iso15693Chip::icode_slix_l, 0x100 + i);
  uint8_t count = 0;
  // Forty UIDs would need 1 + 40 * 8 = 321 bytes, so even an unbounded list would stay inside the
  // vector and be caught by the 0xCC check.
  std::vector<uint8_t> list(400, 0xCC);
  list[0] = 0;
  EXPECT_EQ(iso15693_read_uid_all(handle, &count, list.data()), 0u);
  EXPECT_EQ(count, 31);
  EXPECT_EQ(list[0], 248);
  EXPECT_EQ(list[249], 0xCC);
  EXPECT_EQ(reader.state<sim::Iso15693ReaderState>().series_stopped, 1u);
  // The stop left nothing behind: the next command is answered as usual.
  uint8_t uid[9] = {};
  // Frames of the interrupted series still waiting on the line would be taken for the answer to
  // this read.
  EXPECT_EQ(iso15693_read_uid(handle, uid), 0u);
}

// Two chips share the field, so the addressed calls must reach the second by its UID while the
// unaddressed ones reach the first.
TEST_F(Iso15693SimTest, AddressedBlocksAndLock) {
  use_protocol(4100);
  place(sim::Iso15693Chip::icode_sli, 0x11);
  sim::Iso15693Tag& second = place(sim::Iso15693Chip::icode_slix_s, 0x22);
  // No UID is read in this test, so the type has to be set by hand. 214 is the type of the second
  // chip, and makes the writes 4 bytes long.
  drv_set_transponder_type(default_driver(), 214);
  const uint8_t data[4] = {1, 2, 3, 4};
  // Type 214 has 160 bytes, which is 40 blocks of 4, so 39 is the last valid block.
  ASSERT_EQ(iso15693_write_block_addressed(handle, second.id().data(), 39, data), 0u);
  uint8_t out[256] = {};
  ASSERT_EQ(iso15693_read_block_addressed(handle, second.id().data(), 39, out), 0u);
  EXPECT_EQ(block_string(out), "04 01 02 03 04");
  // The first block past the end. The reader's status 0x11 reaches the caller unchanged.
  EXPECT_EQ(iso15693_read_block_addressed(handle, second.id().data(), 40, out), 0x11u);
  // Lock goes to the first transponder; its block then refuses writes.
  ASSERT_EQ(iso15693_lock_block(handle, 5), 0u);
  // The refusal also comes back as the plain reader status. It shows that the lock took effect in
  // the chip and was not merely acknowledged.
  EXPECT_EQ(iso15693_write_block(handle, 5, data), 0x0Bu);
  uint8_t security[256] = {};
  // First block 4 with count 2 puts the locked block 5 between two unlocked neighbours, so a shift
  // by one block would be noticed.
  ASSERT_EQ(iso15693_get_multiple_block_security_information(handle, nullptr, 0, 0x02, 4, 2,
                                                             security),
            0u);
  // Flags, blocks 4, 5 and 6, and the transponder's two CRC bytes.
  ASSERT_EQ(security[0], 6);
  // Response flags 00, then block 4 open, block 5 locked and block 6 open. The checksum bytes are
  // left out of the comparison.
  EXPECT_EQ(to_hex(security + 1, 4), "00 00 01 00");
}

// The values are written by address, checked in the chip itself and then read back, so an error
// shared by the write and read paths can't hide.
TEST_F(Iso15693SimTest, AfiAndDsfid) {
  for (int32_t protocol : {2, 3, 4098, 4100}) {
    SCOPED_TRACE(protocol);
    use_protocol(protocol);
    reader.field().clear();
    // Placed first so that it answers unaddressed requests. Its AFI must stay 0 while the second
    // chip is changed.
    place(sim::Iso15693Chip::tagit_hfi_plus, 0x11);
    sim::Iso15693Tag& tag = place(sim::Iso15693Chip::fujitsu_mb89r118, 0x22);
    uint8_t reply[256] = {};
    ASSERT_EQ(iso15693_write_AFI(handle, tag.id().data(), 0x42, reply), 0u);
    ASSERT_EQ(iso15693_write_DSFID(handle, tag.id().data(), 0x17, reply), 0u);
    // Reads the chip model directly, without the driver.
    EXPECT_EQ(tag.afi, 0x42);
    EXPECT_EQ(tag.dsfid, 0x17);
    uint8_t afi = 0, dsfid = 0;
    ASSERT_EQ(iso15693_get_AFI(handle, tag.id().data(), &afi, reply), 0u);
    // Must be the last call before the memory-size check, which reads the system information left
    // in the shared reply buffer. Byte 0 is the length, then come response flags, info flags,
    // eight UID bytes, DSFID and AFI, so the size field starts at byte 13. Both of its bytes are
    // stored less one: F9 is 249 for 250 blocks, 07 is 7 for 8 bytes.
    ASSERT_EQ(iso15693_get_DSFID(handle, tag.id().data(), &dsfid, reply), 0u);
    EXPECT_EQ(afi, 0x42);
    EXPECT_EQ(dsfid, 0x17);
    // The memory-size field: 250 blocks of 8 bytes.
    EXPECT_EQ(to_hex(reply + 13, 2), "F9 07");
    // Unaddressed: the first transponder, still at AFI 0.
    ASSERT_EQ(iso15693_get_AFI(handle, nullptr, &afi, reply), 0u);
    // The variable held 0x42 from the addressed read, so the 0 proves that the first chip's value
    // was fetched.
    EXPECT_EQ(afi, 0);
    // A UID that no transponder has: the reader reports no answer.
    const uint8_t nobody[8] = {9, 9, 9, 9, 9, 9, 9, 0xE0};
    // Here status 0xB0 is passed on as it is, whereas the block security call turns the same
    // status into 36.
    EXPECT_EQ(iso15693_get_AFI(handle, nobody, &afi, reply), 0xB0u);
  }
}

// A reader with nothing but the shared command table: classic 0x21 serves both the
// option flag and the 125 kHz FDX-B read.
using SharedTableTest = testing_reader::SimTest;

// The UID read sends 21 with the option flag, and the FDX-B read then uses the same code for a
// different purpose. Running both in one session shows that neither takes the other's meaning.
TEST_F(SharedTableTest, OptionFlagAndFdxbShareClassic0x21) {
  ASSERT_EQ(c_set_protocol_type(3), 0u);
  // Both transponders stay in the field throughout, so each command has to find its own kind.
  reader.field().place<sim::FdxbTag>(sim::from_hex("A5 3C 9E 01 00 F0 38 01"));
  sim::Iso15693Tag& tag = reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_sli, 7);
  uint8_t uid[9] = {};
  ASSERT_EQ(iso15693_read_uid(handle, uid), 0u);
  EXPECT_EQ(to_hex(uid + 1, 8), to_hex(tag.id()));
  // Type 4 calls for flag 00. Finding it in the ISO 15693 state shows that the first 21 was
  // handled as an option flag.
  EXPECT_EQ(reader.state<sim::Iso15693ReaderState>().option_flag, 0x00);
  uint8_t identifier[9] = {};
  // Follows the option flag on purpose: the same command code must now deliver the FDX-B
  // identifier, again with a length byte in front.
  ASSERT_EQ(fdxb_c_read_identifier(handle, identifier), 0u);
  EXPECT_EQ(to_hex(identifier + 1, 8), "A5 3C 9E 01 00 F0 38 01");
}

}  // namespace
}  // namespace zem
