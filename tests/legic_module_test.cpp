// SPDX-License-Identifier: Apache-2.0
// The LEGIC reader module's command set against the scripted device: byte-exact
// requests and replies of every command on a direct link (LEN frame) and tunnelled
// through a forwarding reader, the decoding of each reply and its bounds (a reply
// that stops short of what a command decodes gives 63 and writes nothing), the
// requests that cannot be encoded, and the waits. Frames are written out literally;
// their CRC-16/MCRF4XX was worked out by hand from its definition (check value 0x6F91).
#include "families/hf/legic_module.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/driver.hpp"
#include "core/results.hpp"
#include "core/settings.hpp"
#include "platform/scripted.hpp"
#include "tests/flush_wait_cases.hpp"
#include "tests/reader_fixture.hpp"
#include "tests/rest_wait_cases.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::to_hex;

// Outputs start filled with this byte, so that an untouched one shows as "-".
constexpr uint8_t kFill = 0xEE;
// The same marker for 32-bit outputs. A real result equal to either marker would be shown as
// untouched, so expected data in the cases must avoid 0xEE and 0xEEEEEEEE.
constexpr uint32_t kFillValue = 0xEEEEEEEE;

// Output area for counted strings. The longest such string is a count byte and 255 bytes, 256 in
// all, so 300 bytes leave room for a test to see writes past the expected end.
struct Buffer {
  uint8_t bytes[300];
  Buffer() { std::memset(bytes, kFill, sizeof bytes); }
  // Lets a Buffer be passed where a command takes an output pointer, and be indexed like an array.
  operator uint8_t*() { return bytes; }
};

std::string byte(uint8_t b) { return b == kFill ? "-" : to_hex(&b, 1); }
// Shows a counted string with its count: 02 90 00 takes 2 + 1 = 3 bytes. Only the first byte
// decides whether the string was touched, and a count of zero shows as "00", not as "-".
std::string str(const uint8_t* s) { return s[0] == kFill ? "-" : to_hex(s, s[0] + 1u); }
// Hexadecimal without leading zeros, so 0x010203 appears as "10203". Eight digits and the
// terminator fit well within the 16 characters.
std::string value(uint32_t v) {
  if (v == kFillValue) return "untouched";
  char text[16];
  std::snprintf(text, sizeof text, "%X", v);
  return text;
}

using Call = std::function<uint32_t(Driver&, int32_t, std::string&)>;

// All 32 bytes differ, so a key that is shifted, cut short or reordered does not match the
// expected request.
const uint8_t kKey[32] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                          0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                          0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};

// A command whose only output is one string.
Call string_call(std::function<uint32_t(Driver&, int32_t, uint8_t*)> f) {
  // The command is captured by value, because the returned Call lives on after the parameter f is
  // gone.
  return [f](Driver& d, int32_t h, std::string& out) {
    Buffer s;
    uint32_t r = f(d, h, s);
    out = str(s);
    return r;
  };
}

// A command without outputs.
Call status_call(std::function<uint32_t(Driver&, int32_t)> f) {
  // The text is left as the caller passed it, so the expected output of such a case is the empty
  // string.
  return [f](Driver& d, int32_t h, std::string&) { return f(d, h); };
}

// A command with two byte outputs and a string.
Call bytes_and_string(std::function<uint32_t(Driver&, int32_t, uint8_t*, uint8_t*, uint8_t*)> f) {
  return [f](Driver& d, int32_t h, std::string& out) {
    uint8_t a = kFill, b = kFill;
    Buffer s;
    uint32_t r = f(d, h, &a, &b, s);
    // Both bytes start as the marker, so a failed command gives "- - | -" and a partial write
    // would show up as a mixed result.
    out = byte(a) + " " + byte(b) + " | " + str(s);
    return r;
  };
}

const Call appl_state_2 = [](Driver& d, int32_t h, std::string& out) {
  uint8_t b = kFill;
  uint32_t r = legic::appl_state(d, h, 2, &b);
  out = byte(b);
  return r;
};
// A null output pointer does not relax the decoding: a reply without the data byte still gives 63.
const Call appl_state_null =
    status_call([](Driver& d, int32_t h) { return legic::appl_state(d, h, 2, nullptr); });
// The three outputs depend on each other: the count says how many lengths are valid, and their sum
// says how many identifier bytes are. They can be shown in full only once the count has been
// written.
const Call search_0 = [](Driver& d, int32_t h, std::string& out) {
  uint8_t count = kFill;
  Buffer lengths, ids;
  uint32_t r = legic::search_txp(d, h, 0, &count, lengths, ids);
  // Nothing was decoded, so the count must not be used as a loop limit. The other two outputs are
  // shown as well, to prove that they were left alone too.
  if (count == kFill) {
    out = "- | " + str(lengths) + " | " + str(ids);
    return r;
  }
  size_t total = 0;
  // Identifiers lie one after another without gaps: lengths 04 and 07 give 11 bytes, the second
  // identifier starting at index 4.
  for (uint8_t i = 0; i < count; ++i) total += lengths[i];
  out = byte(count) + " | " + to_hex(lengths, count) + " | " + to_hex(ids, total);
  EXPECT_EQ(ids[total], kFill);  // nothing beyond the identifiers
  return r;
};
// Four different arguments, so that the request 02 01 02 03 04 proves their order.
const Call select_1234 = [](Driver& d, int32_t h, std::string& out) {
  uint8_t b = kFill;
  uint32_t r = legic::select_txp(d, h, 1, 2, 3, 4, &b);
  out = byte(b);
  return r;
};
// A stamp length of zero goes with a null stamp pointer; the request then ends with the zero
// length.
const Call segment_1 = string_call([](Driver& d, int32_t h, uint8_t* s) {
  return legic::search_segment(d, h, 1, 0, 0, nullptr, s);
});
// With a stamp the length 02 is followed by its two bytes, AA BB.
const Call segment_stamp = string_call([](Driver& d, int32_t h, uint8_t* s) {
  const uint8_t stamp[] = {0xAA, 0xBB};
  return legic::search_segment(d, h, 1, 0, 2, stamp, s);
});
// The address goes out high byte first, then the count, then the data: 00 10, 03, AA BB CC.
const Call write_3 = status_call([](Driver& d, int32_t h) {
  const uint8_t data[] = {0xAA, 0xBB, 0xCC};
  return legic::write(d, h, 0x0010, 3, data);
});
// The address 0x0123 is sent as 01 23 and the count 16 as 10. The reply carries its own count,
// which may be smaller than the one asked for: three bytes are accepted here.
const Call read_0123 =
    string_call([](Driver& d, int32_t h, uint8_t* s) { return legic::read(d, h, 0x0123, 16, s); });
// The raw bytes follow the command code directly, with no count in front: 08 26 01 02.
const Call envelope_3 = string_call([](Driver& d, int32_t h, uint8_t* s) {
  const uint8_t raw[] = {0x26, 0x01, 0x02};
  return legic::envelope(d, h, {raw, 3}, s);
});
// Here the block number is followed by a count: 05, 02, AB CD.
const Call set_idb_5 = status_call([](Driver& d, int32_t h) {
  const uint8_t data[] = {0xAB, 0xCD};
  return legic::set_idb(d, h, 5, {data, 2});
});
// The reply has one byte between the status and the count. In 00 00 02 AB CD the first 00 is the
// status, the second is skipped, and 02 is the count of the string handed back.
const Call get_idb_7 =
    string_call([](Driver& d, int32_t h, uint8_t* s) { return legic::get_idb(d, h, 7, s); });
const Call set_port =
    status_call([](Driver& d, int32_t h) { return legic::set_port(d, h, 1, 0x80); });
// Both port bytes have to be in the reply before either output is written: a reply with just 05
// gives "- -", not "05 -".
const Call get_port = [](Driver& d, int32_t h, std::string& out) {
  uint8_t a = kFill, b = kFill;
  uint32_t r = legic::get_port(d, h, &a, &b);
  out = byte(a) + " " + byte(b);
  return r;
};
// As with the application state, null outputs are accepted, but a reply without data still gives
// 63.
const Call get_port_null =
    status_call([](Driver& d, int32_t h) { return legic::get_port(d, h, nullptr, nullptr); });
const Call master_timeout =
    status_call([](Driver& d, int32_t h) { return legic::set_master_data_timeout(d, h, 9); });
// Kind 1 sends the value as three bytes behind their count, high byte first: 258 is 0x000102, sent
// as 03 00 01 02.
const Call add_master_1 =
    status_call([](Driver& d, int32_t h) { return legic::add_master_data(d, h, 1, 258); });
// The value is wider than three bytes: 0x01020304 goes out as 02 03 04, its top byte dropped
// without an error.
const Call add_master_1_wide =
    status_call([](Driver& d, int32_t h) { return legic::add_master_data(d, h, 1, 0x01020304); });
// Kind 2 sends the kind alone; the 258 does not appear in the request.
const Call add_master_2 =
    status_call([](Driver& d, int32_t h) { return legic::add_master_data(d, h, 2, 258); });
// Shows the seven single bytes, the identifier, one more byte and the value. Without a value the
// reply needs 21 data bytes, with one 24, so the cases with 20 and 23 must leave all of these at
// the marker. The sixth byte announces the value; when it is 0 the command still succeeds and the
// value stays untouched.
const Call master_data = [](Driver& d, int32_t h, std::string& out) {
  uint8_t o[7];
  std::memset(o, kFill, sizeof o);
  uint8_t o9 = kFill;
  Buffer identifier;
  uint32_t v = kFillValue;
  uint32_t r = legic::get_master_data(
      d, h, 1, 2, {&o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], identifier, &o9, &v});
  out.clear();
  for (uint8_t b : o) out += byte(b) + " ";
  // Drops the space that the loop put after the last byte.
  out.pop_back();
  out += " | " + str(identifier) + " | " + byte(o9) + " | " + value(v);
  // The identifier takes a count byte and twelve bytes, indexes 0 to 12. Callers may pass exactly
  // 13 bytes, as the simulator test does, so index 13 must stay untouched.
  EXPECT_EQ(identifier[13], kFill);
  return r;
};
const Call clear_master =
    status_call([](Driver& d, int32_t h) { return legic::clear_master_data(d, h, 3); });
// The value is built from the second and third data bytes: 01 34 12 gives 0x123412, with 12 at
// both ends and 34 in the middle. A zero in either of the first two bytes gives 36, even if the
// third is missing; otherwise a missing third byte gives 63.
const Call amp = [](Driver& d, int32_t h, std::string& out) {
  uint32_t v = kFillValue;
  uint32_t r = legic::read_amp_data(d, h, &v);
  out = value(v);
  return r;
};
// With the third argument zero the request ends in a zero count and the 258 is not sent.
const Call amp_write_0 =
    status_call([](Driver& d, int32_t h) { return legic::write_amp_data(d, h, 5, 6, 0, 258); });
// A non-zero third argument is only a switch: the 7 itself is not sent, but the count 03 and then
// 258 as 00 01 02.
const Call amp_write_258 =
    status_call([](Driver& d, int32_t h) { return legic::write_amp_data(d, h, 5, 6, 7, 258); });
// All three outputs depend on the whole reply: if the string is missing or its count runs past the
// data, the two bytes before it are withheld as well.
const Call info = bytes_and_string([](Driver& d, int32_t h, uint8_t* a, uint8_t* b, uint8_t* s) {
  return legic::get_info(d, h, 1, 2, a, b, s);
});
// The segment number is followed by the data without a count, so the frame's LEN alone tells how
// long the data is.
const Call add_segment = status_call([](Driver& d, int32_t h) {
  const uint8_t data[] = {0x01, 0x02, 0x03};
  return legic::add_segment(d, h, 4, {data, 3});
});
const Call remove_segment =
    status_call([](Driver& d, int32_t h) { return legic::remove_segment(d, h, 4); });
// The three arguments come before the 32 key bytes. LEN is 0x26 = 38: the command, 3 arguments, 32
// key bytes and 2 bytes of CRC.
const Call set_key =
    status_call([](Driver& d, int32_t h) { return legic::set_user_key(d, h, 1, 2, 3, kKey); });
// The reply gives the four bytes after the two flags without a count. The 04 in the output is
// added while decoding, so that the result is a counted string like the others.
const Call get_key = bytes_and_string([](Driver& d, int32_t h, uint8_t* a, uint8_t* b, uint8_t* s) {
  return legic::get_user_key(d, h, 1, a, b, s);
});
const Call select_key =
    status_call([](Driver& d, int32_t h) { return legic::select_user_key(d, h, 1); });
// The command takes no arguments, yet its request carries two zero bytes.
const Call config = status_call([](Driver& d, int32_t h) { return legic::config_txp(d, h); });
const Call authenticate = status_call([](Driver& d, int32_t h) {
  const uint8_t data[] = {0x11, 0x22};
  return legic::authenticate_txp(d, h, {data, 2});
});
const Call envelope2 = string_call([](Driver& d, int32_t h, uint8_t* s) {
  const uint8_t raw[] = {0x30, 0x04};
  return legic::envelope2(d, h, {raw, 2}, s);
});
const Call switch_fs = status_call([](Driver& d, int32_t h) { return legic::switch_fs(d, h, 1); });
const Call mifare = string_call([](Driver& d, int32_t h, uint8_t* s) {
  const uint8_t raw[] = {0x60, 0x04};
  return legic::mifare(d, h, {raw, 2}, s);
});
// The reply is 16 bytes without a count, and the output gets the count 10 in front. With 15 bytes
// nothing is written.
const Call auth_a =
    string_call([](Driver& d, int32_t h, uint8_t* s) { return legic::auth_a(d, h, s); });
// The reply has to hold 112 bytes; the output puts their count, 70, in front. LEN is 0x74 = 116:
// command, status, 112 bytes and the CRC.
const Call auth_b =
    string_call([](Driver& d, int32_t h, uint8_t* s) { return legic::auth_b(d, h, kKey, s); });
// Unlike the envelope commands, this one sends the length of the data in front of it: 02 AA BB.
const Call encrypted = string_call([](Driver& d, int32_t h, uint8_t* s) {
  const uint8_t data[] = {0xAA, 0xBB};
  return legic::encrypted(d, h, 2, data, s);
});
// Reads information block 2 and derives the number from it. The last byte of the block chooses the
// width: for 78 56 34, 80 gives 0x345678, while 40 and C0 give 0x5678. A block of any size but
// eight bytes is not decoded, as the case with seven shows.
const Call reader_id = [](Driver& d, int32_t h, std::string& out) {
  uint32_t id = kFillValue;
  Buffer s;
  uint32_t r = legic::reader_id(d, h, &id, s);
  out = value(id) + " | " + str(s);
  // A count byte and eight bytes fill indexes 0 to 8; index 9 must stay untouched.
  EXPECT_EQ(s[9], kFill);
  return r;
};
// Without a place for the number the result is 79, and the string is withheld too, although the
// request went out and the reply was good.
const Call reader_id_null = string_call(
    [](Driver& d, int32_t h, uint8_t* s) { return legic::reader_id(d, h, nullptr, s); });

// One exchange: the link, the call, the exact request, the scripted reply and what must come back.
// Names and texts are literals and the calls are constants of this file, so pointers and a
// reference are enough.
struct ModuleCase {
  const char* name;
  int32_t protocol;
  const Call& call;
  const char* request;  // what the driver writes
  const char* reply;    // "" = silence
  uint32_t result;
  const char* out;  // the outputs as the call shows them
};

// A direct frame is LEN, command, arguments and CRC, with LEN counting everything after itself; a
// reply has a status after the command. Tunnelled, that whole frame, its CRC included, sits inside
// an outer one: 02, sequence, a two-byte length, a prefix (70 D0 FF 01 in requests, one status
// byte in replies), the inner frame and the outer CRC. In the first tunnelled case the length 00
// 0B covers 4 + 5 + 2 = 11 bytes. Many limits come in pairs: a reply that just suffices and one
// that is a byte short.
const ModuleCase kCases[] = {
    {"appl state 2", 4098, appl_state_2, "04 00 02 79 40", "05 00 00 07 19 C9", 0, "07"},
    {"appl state without out still needs data", 4098, appl_state_null, "04 00 02 79 40",
     "04 00 00 5A 52", 63, ""},
    {"appl state tunnelled", 4100, appl_state_2, "02 07 00 0B 70 D0 FF 01 04 00 02 79 40 CD C8",
     "02 07 00 09 00 05 00 00 07 19 C9 39 B2", 0, "07"},
    {"search: two transponders", 4098, search_0, "04 01 00 43 8A",
     "12 01 00 02 04 11 22 33 44 07 01 02 03 04 05 06 07 0D 3E", 0,
     "02 | 04 07 | 11 22 33 44 01 02 03 04 05 06 07"},
    {"search tunnelled", 4100, search_0, "02 07 00 0B 70 D0 FF 01 04 01 00 43 8A 4A 43",
     "02 07 00 0E 00 0A 01 00 01 04 11 22 33 44 F3 DF F0 15", 0, "01 | 04 | 11 22 33 44"},
    {"search: none", 4098, search_0, "04 01 00 43 8A", "05 01 00 00 37 AA", 0, "00 |  | "},
    {"search: nine is more than the outputs hold", 4098, search_0, "04 01 00 43 8A",
     "17 01 00 09 01 AA 01 AA 01 AA 01 AA 01 AA 01 AA 01 AA 01 AA 01 AA ED 1B", 63, "- | - | -"},
    {"search: eight fill the outputs", 4098, search_0, "04 01 00 43 8A",
     "15 01 00 08 01 AA 01 AA 01 AA 01 AA 01 AA 01 AA 01 AA 01 AA 7A 84", 0,
     "08 | 01 01 01 01 01 01 01 01 | AA AA AA AA AA AA AA AA"},
    {"search: identifier runs past the reply", 4098, search_0, "04 01 00 43 8A",
     "0D 01 00 02 04 11 22 33 44 07 01 02 71 F8", 63, "- | - | -"},
    {"search: length byte missing", 4098, search_0, "04 01 00 43 8A",
     "0A 01 00 02 04 11 22 33 44 FF A2", 63, "- | - | -"},
    {"search: no data", 4098, search_0, "04 01 00 43 8A", "04 01 00 43 8A", 63, "- | - | -"},
    {"search: status 5 is no transponder", 4098, search_0, "04 01 00 43 8A", "04 01 05 14 27", 36,
     "- | - | -"},
    {"search tunnelled: status 5 passes", 4100, search_0,
     "02 07 00 0B 70 D0 FF 01 04 01 00 43 8A 4A 43", "02 07 00 08 05 04 01 05 14 27 1A 48", 5,
     "- | - | -"},
    {"select", 4098, select_1234, "07 02 01 02 03 04 C7 66", "05 02 00 02 FB DC", 0, "02"},
    {"search segment without stamp", 4098, segment_1, "06 03 01 00 00 74 01",
     "07 03 00 01 00 40 11 B5", 0, "03 01 00 40"},
    {"search segment with a stamp", 4098, segment_stamp, "08 03 01 00 02 AA BB 46 35",
     "07 03 00 01 00 40 11 B5", 0, "03 01 00 40"},
    {"search segment: module status", 4098, segment_1, "06 03 01 00 00 74 01", "04 03 0A DF 60", 10,
     "-"},
    {"write", 4098, write_3, "09 04 00 10 03 AA BB CC 80 7F", "04 04 00 3D 32", 0, ""},
    {"write tunnelled", 4100, write_3,
     "02 07 00 10 70 D0 FF 01 09 04 00 10 03 AA BB CC 80 7F 82 47",
     "02 07 00 08 00 04 04 00 3D 32 70 B8", 0, ""},
    {"read 16 at 0123", 4098, read_0123, "06 05 01 23 10 26 41", "08 05 00 03 AA BB CC 32 22", 0,
     "03 AA BB CC"},
    {"read tunnelled", 4100, read_0123, "02 07 00 0D 70 D0 FF 01 06 05 01 23 10 26 41 9E A7",
     "02 07 00 0C 00 08 05 00 03 AA BB CC 32 22 F5 9A", 0, "03 AA BB CC"},
    {"read: count past the data", 4098, read_0123, "06 05 01 23 10 26 41",
     "08 05 00 04 AA BB CC 65 03", 63, "-"},
    {"read: no data", 4098, read_0123, "06 05 01 23 10 26 41", "04 05 00 24 EA", 63, "-"},
    {"envelope", 4098, envelope_3, "06 08 26 01 02 01 E0", "07 08 00 02 90 00 E2 64", 0,
     "02 90 00"},
    {"set idb", 4098, set_idb_5, "07 09 05 02 AB CD C8 94", "04 09 00 8D 4A", 0, ""},
    {"get idb skips the first byte", 4098, get_idb_7, "04 0A 07 D3 9D",
     "08 0A 00 00 02 AB CD 67 6B", 0, "02 AB CD"},
    {"get idb: count past the data", 4098, get_idb_7, "04 0A 07 D3 9D",
     "08 0A 00 00 03 AB CD 3D B7", 63, "-"},
    {"get idb: only the skipped byte", 4098, get_idb_7, "04 0A 07 D3 9D", "05 0A 00 00 1E 0C", 63,
     "-"},
    {"set port", 4098, set_port, "05 0B 01 80 D9 00", "04 0B 00 BE FA", 0, ""},
    {"get port", 4098, get_port, "03 0C 10 BC", "06 0C 00 05 06 87 AA", 0, "05 06"},
    {"get port: one byte is too few", 4098, get_port, "03 0C 10 BC", "05 0C 00 05 9F 78", 63,
     "- -"},
    {"get port without outputs still needs data", 4098, get_port_null, "03 0C 10 BC",
     "04 0C 00 F3 F2", 63, ""},
    {"get port without outputs", 4098, get_port_null, "03 0C 10 BC", "06 0C 00 05 06 87 AA", 0, ""},
    {"master data time-out", 4098, master_timeout, "04 0E 09 5D 83", "04 0E 00 C0 42", 0, ""},
    {"add master data kind 1", 4098, add_master_1, "08 0F 01 03 00 01 02 84 A9", "04 0F 00 D9 9A",
     0, ""},
    {"add master data kind 1 keeps 24 bits", 4098, add_master_1_wide, "08 0F 01 03 02 03 04 67 97",
     "04 0F 00 D9 9A", 0, ""},
    {"add master data kind 2", 4098, add_master_2, "05 0F 02 00 14 01", "04 0F 00 D9 9A", 0, ""},
    {"get master data with a value", 4098, master_data, "05 10 01 02 D2 29",
     "1C 10 00 10 11 12 13 14 01 0C A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB 19 03 01 02 03 C3 A0", 0,
     "10 11 12 13 14 01 0C | 0C A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB | 19 | 10203"},
    {"get master data without a value", 4098, master_data, "05 10 01 02 D2 29",
     "19 10 00 10 11 12 13 14 00 0C A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB 19 00 D9 F5", 0,
     "10 11 12 13 14 00 0C | 0C A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB | 19 | untouched"},
    {"get master data: 20 bytes", 4098, master_data, "05 10 01 02 D2 29",
     "18 10 00 10 11 12 13 14 01 0C A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB 19 C1 CC", 63,
     "- - - - - - - | - | - | untouched"},
    {"get master data: value announced, 23 bytes", 4098, master_data, "05 10 01 02 D2 29",
     "1B 10 00 10 11 12 13 14 01 0C A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB 19 03 01 02 F6 04", 63,
     "- - - - - - - | - | - | untouched"},
    {"clear master data", 4098, clear_master, "04 11 03 E4 80", "04 11 00 D6 1B", 0, ""},
    {"read amp data", 4098, amp, "04 12 01 ED FA", "07 12 00 01 34 12 0E E4", 0, "123412"},
    {"read amp data: d0 zero", 4098, amp, "04 12 01 ED FA", "07 12 00 00 34 12 54 38", 36,
     "untouched"},
    {"read amp data: d1 zero", 4098, amp, "04 12 01 ED FA", "07 12 00 01 00 12 DF 26", 36,
     "untouched"},
    {"read amp data: d1 zero, two bytes", 4098, amp, "04 12 01 ED FA", "06 12 00 01 00 E8 1F", 36,
     "untouched"},
    {"read amp data: two bytes", 4098, amp, "04 12 01 ED FA", "06 12 00 01 34 9F B8", 63,
     "untouched"},
    {"read amp data: one byte", 4098, amp, "04 12 01 ED FA", "05 12 00 01 4C D2", 63, "untouched"},
    {"write amp data flag 0", 4098, amp_write_0, "06 13 05 06 00 80 11", "04 13 00 E5 AB", 0, ""},
    {"write amp data 258", 4098, amp_write_258, "09 13 05 06 03 00 01 02 FD 30", "04 13 00 E5 AB",
     0, ""},
    {"get info", 4098, info, "05 14 01 02 B1 48", "0A 14 00 02 11 03 41 42 43 2C F2", 0,
     "02 11 | 03 41 42 43"},
    {"get info: no string", 4098, info, "05 14 01 02 B1 48", "06 14 00 02 11 88 E5", 63, "- - | -"},
    {"get info: count past the data", 4098, info, "05 14 01 02 B1 48",
     "0A 14 00 02 11 04 41 42 43 7B D3", 63, "- - | -"},
    {"add segment", 4098, add_segment, "07 15 04 01 02 03 AF AE", "04 15 00 B1 7B", 0, ""},
    {"remove segment", 4098, remove_segment, "04 16 04 DD 37", "04 16 00 9B 13", 0, ""},
    {"set user key", 4098, set_key,
     "26 1A 01 02 03 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 "
     "1A 1B 1C 1D 1E 1F 9C 11",
     "04 1A 00 32 B3", 0, ""},
    {"get user key", 4098, get_key, "04 1B 01 3A E2", "0A 1B 00 01 01 A1 A2 A3 A4 3B 03", 0,
     "01 01 | 04 A1 A2 A3 A4"},
    {"get user key: five bytes", 4098, get_key, "04 1B 01 3A E2", "09 1B 00 01 01 A1 A2 A3 5A EE",
     63, "- - | -"},
    {"select user key", 4098, select_key, "04 1C 01 77 EA", "04 1C 00 66 63", 0, ""},
    {"config txp", 4098, config, "05 1D 00 00 17 9C", "04 1D 00 7F BB", 0, ""},
    {"authenticate txp", 4098, authenticate, "05 20 11 22 E0 14", "04 20 00 79 61", 0, ""},
    {"envelope2", 4098, envelope2, "05 21 30 04 C4 17", "07 21 00 02 01 02 F0 06", 0, "02 01 02"},
    {"switch fs", 4098, switch_fs, "04 22 01 5B 58", "04 22 00 4A D1", 0, ""},
    {"mifare", 4098, mifare, "05 23 60 04 A2 58", "06 23 00 01 AA B2 06", 0, "01 AA"},
    {"auth a", 4098, auth_a, "03 F0 2D 5F",
     "14 F0 00 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F 61 FD", 0,
     "10 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F"},
    {"auth a: 15 bytes", 4098, auth_a, "03 F0 2D 5F",
     "13 F0 00 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 11 EA", 63, "-"},
    {"auth b", 4098, auth_b,
     "23 F1 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C "
     "1D 1E 1F 92 F2",
     "74 F1 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B "
     "1C 1D 1E 1F 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30 31 32 33 34 35 36 37 38 39 3A "
     "3B 3C 3D 3E 3F 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 "
     "5A 5B 5C 5D 5E 5F 60 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 17 54",
     0,
     "70 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D "
     "1E 1F 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30 31 32 33 34 35 36 37 38 39 3A 3B 3C "
     "3D 3E 3F 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B "
     "5C 5D 5E 5F 60 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F"},
    {"auth b: 111 bytes", 4098, auth_b,
     "23 F1 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C "
     "1D 1E 1F 92 F2",
     "73 F1 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B "
     "1C 1D 1E 1F 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30 31 32 33 34 35 36 37 38 39 3A "
     "3B 3C 3D 3E 3F 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 "
     "5A 5B 5C 5D 5E 5F 60 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 83 3D",
     63, "-"},
    {"encrypted", 4098, encrypted, "06 F2 02 AA BB A9 22", "06 F2 00 01 CC 50 F5", 0, "01 CC"},
    {"reader id of 24 bits", 4098, reader_id, "04 0A 02 84 30",
     "0E 0A 00 02 08 78 56 34 00 00 00 00 80 F3 F2", 0, "345678 | 08 78 56 34 00 00 00 00 80"},
    {"reader id of 16 bits", 4098, reader_id, "04 0A 02 84 30",
     "0E 0A 00 02 08 78 56 34 00 00 00 00 40 35 FE", 0, "5678 | 08 78 56 34 00 00 00 00 40"},
    {"reader id tunnelled", 4100, reader_id, "02 07 00 0B 70 D0 FF 01 04 0A 02 84 30 94 AB",
     "02 07 00 12 00 0E 0A 00 02 08 78 56 34 00 00 00 00 C0 B1 F6 46 9D", 0,
     "5678 | 08 78 56 34 00 00 00 00 C0"},
    {"reader id: block of 7 bytes", 4098, reader_id, "04 0A 02 84 30",
     "0D 0A 00 02 07 78 56 34 00 00 00 00 6B 68", 63, "untouched | -"},
    {"reader id without identifier pointer", 4098, reader_id_null, "04 0A 02 84 30",
     "0E 0A 00 02 08 78 56 34 00 00 00 00 80 F3 F2", 79, "-"},
    {"reader id: module status", 4098, reader_id, "04 0A 02 84 30", "04 0A 0C 6D 4E", 12,
     "untouched | -"},
    {"module status passes unchanged", 4098, read_0123, "06 05 01 23 10 26 41", "04 05 0B 9A 39",
     11, "-"},
    {"get idb tunnelled", 4100, get_idb_7, "02 07 00 0B 70 D0 FF 01 04 0A 07 D3 9D 39 72",
     "02 07 00 0C 00 08 0A 00 00 02 AB CD 67 6B 29 7C", 0, "02 AB CD"},
    {"add master data kind 1 tunnelled", 4100, add_master_1,
     "02 07 00 0F 70 D0 FF 01 08 0F 01 03 00 01 02 84 A9 0D 81",
     "02 07 00 08 00 04 0F 00 D9 9A DE DF", 0, ""},
    {"write amp data 258 tunnelled", 4100, amp_write_258,
     "02 07 00 10 70 D0 FF 01 09 13 05 06 03 00 01 02 FD 30 01 D0",
     "02 07 00 08 00 04 13 00 E5 AB 43 B4", 0, ""},
    {"search segment tunnelled", 4100, segment_1,
     "02 07 00 0D 70 D0 FF 01 06 03 01 00 00 74 01 2C 32",
     "02 07 00 0B 00 07 03 00 01 00 40 11 B5 AB F3", 0, "03 01 00 40"},
    {"auth a tunnelled", 4100, auth_a, "02 07 00 0A 70 D0 FF 01 03 F0 2D 5F 49 C3",
     "02 07 00 18 00 14 F0 00 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F 61 FD 3C 3A", 0,
     "10 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F"},
    {"silence", 4098, read_0123, "06 05 01 23 10 26 41", "", 63, "-"},
};

class LegicModuleTest : public testing_reader::ScriptedTest {
 protected:
  LegicModuleTest() {
    // The tunnel's frames carry a sequence number. Fixing it at 7 lets them be written out
    // literally, with 07 as their second byte.
    driver.set_sequence_source([] { return uint8_t{7}; });
  }

  // Clears the device's records after the switch, so that written() starts empty for the next
  // command; every request has to be read before this is called again. ASSERT_EQ leaves only this
  // helper on failure, and the calling test goes on.
  void use_protocol(int32_t protocol) {
    ASSERT_EQ(set_protocol_type(driver, protocol), kOk);
    device.clear_records();
  }
};

// All rows run in one test on the same driver and device, so each round sets the protocol, scripts
// its reply and drains before the next.
TEST_F(LegicModuleTest, CommandTable) {
  for (const ModuleCase& c : kCases) {
    // Adds the row's name to a failure message, which would otherwise point at the same lines for
    // all rows.
    SCOPED_TRACE(c.name);
    use_protocol(c.protocol);
    // An empty reply text stands for a device that does not answer; it is scripted as silence, not
    // as a reply of zero bytes.
    device.script({*c.reply ? platform::reply(c.reply) : platform::silence()});
    std::string out;
    EXPECT_EQ(c.call(driver, handle, out), c.result);
    // The request is compared even where the result is an error, since in these rows the command
    // is sent and only the reply fails.
    EXPECT_EQ(written(), c.request);
    EXPECT_EQ(out, c.out);
    drain();
  }
}

// Damages the good reply to one read in different places. The command must fail without handing
// out the data bytes, which are intact in each case.
TEST_F(LegicModuleTest, BrokenRepliesGive63) {
  struct Broken {
    const char* name;
    int32_t protocol;
    const char* reply;
  };
  // The good frame is 08 05 00 03 AA BB CC 32 22. The first case changes its last CRC byte, the
  // second announces nine bytes where eight follow. In the tunnel the sequence is 08 where 07 was
  // sent, and in the last case the inner LEN of 0A reaches two bytes too far, across the outer
  // CRC.
  const Broken broken[] = {
      {"bad CRC", 4098, "08 05 00 03 AA BB CC 32 23"},
      {"LEN announces more than comes", 4098, "09 05 00 03 AA BB CC 32 22"},
      {"tunnel: wrong sequence", 4100, "02 08 00 0C 00 08 05 00 03 AA BB CC 32 22 DE AF"},
      {"tunnel: inner length beyond the frame", 4100,
       "02 07 00 0C 00 0A 05 00 03 AA BB CC 32 22 0F 01"},
  };
  for (const Broken& c : broken) {
    SCOPED_TRACE(c.name);
    use_protocol(c.protocol);
    device.script({platform::reply(c.reply)});
    Buffer s;
    EXPECT_EQ(legic::read(driver, handle, 0x0123, 16, s), kFailure);
    // The count byte is the first that a read would write, so the marker here means that no string
    // was started.
    EXPECT_EQ(s[0], kFill);
    drain();
  }
}

TEST_F(LegicModuleTest, RequestsThatCannotBeEncodedSendNothing) {
  // Longer than the largest length passed below, so each non-null pointer refers to enough real
  // memory.
  std::vector<uint8_t> data(300, 0x5A);
  Buffer s;
  use_protocol(4098);
  // 248 bytes after address and count fill a LEN frame; one more does not fit.
  EXPECT_EQ(legic::write(driver, handle, 0, 249, data.data()), kNotSupported);
  // LEN, the command and the CRC take four bytes, so 252 raw bytes would make a frame of 256, one
  // more than the limit of 255.
  EXPECT_EQ(legic::envelope(driver, handle, {data.data(), 252}, s), kNotSupported);
  EXPECT_EQ(legic::envelope(driver, handle, {data.data(), 300}, s), kNotSupported);
  // The count is a single byte and cannot express 256, apart from the frame being too long.
  EXPECT_EQ(legic::set_idb(driver, handle, 1, {data.data(), 256}), kNotSupported);
  // The length would fit; it is the null pointer together with a non-zero count that cannot be
  // encoded.
  EXPECT_EQ(legic::write(driver, handle, 0, 3, nullptr), kNotSupported);
  EXPECT_EQ(legic::set_user_key(driver, handle, 1, 2, 3, nullptr), kNotSupported);
  EXPECT_EQ(legic::auth_b(driver, handle, nullptr, s), kNotSupported);
  EXPECT_EQ(legic::authenticate_txp(driver, handle, {nullptr, 2}), kNotSupported);
  use_protocol(4100);
  // The tunnel adds ten bytes around the inner frame, which lowers the limit for a write from 248
  // data bytes to 238.
  EXPECT_EQ(legic::write(driver, handle, 0, 239, data.data()), kNotSupported);
  EXPECT_EQ(written(), "");
  EXPECT_EQ(s[0], kFill);

  // The largest requests go out whole.
  use_protocol(4098);
  device.script({platform::reply("04 04 00 3D 32")});
  EXPECT_EQ(legic::write(driver, handle, 0, 248, data.data()), kOk);
  // 248 data bytes and seven others: LEN, command, two of address, count and two of CRC.
  EXPECT_EQ(device.written_bytes().size(), 255u);
  use_protocol(4100);
  device.script({platform::reply("02 07 00 08 00 04 04 00 3D 32 70 B8")});
  EXPECT_EQ(legic::write(driver, handle, 0, 238, data.data()), kOk);
  // The inner frame is 238 + 7 = 245 bytes, and the outer one adds ten.
  EXPECT_EQ(device.written_bytes().size(), 255u);
}

TEST_F(LegicModuleTest, NoHandleGives63BeforeAnything) {
  use_protocol(4098);
  Buffer s;
  EXPECT_EQ(legic::read(driver, -1, 0, 1, s), kFailure);
  EXPECT_EQ(legic::config_txp(driver, -1), kFailure);
  // Even a request that could not be encoded.
  EXPECT_EQ(legic::write(driver, -1, 0, 3, nullptr), kFailure);
  // The handle is checked before the request is encoded: the write with a null pointer gives
  // kNotSupported on a valid handle but kFailure here, and the device sees no request at all.
  EXPECT_EQ(written(), "");
}

// The wait for the rest of a reply after its 4-byte header: 100 ms, 50 ms for the
// information blocks.
TEST_F(LegicModuleTest, WaitsForTheRestOfTheReply) {
  use_protocol(4098);
  Buffer s;
  // Each case pairs a command and its complete reply with the wait in milliseconds expected after
  // the header. The lambdas capture by reference, so the buffer has to outlive the check.
  const RestWaitCase cases[] = {
      {"read", [&] { return legic::read(driver, handle, 0x0123, 16, s); },
       "08 05 00 03 AA BB CC 32 22", 100},
      {"information block", [&] { return legic::get_idb(driver, handle, 7, s); },
       "07 0A 00 00 01 AB 5A 08", 50},
  };
  expect_rest_wait(
      platform, device, 4, [&] { drain(); }, cases);
}

// The exports forward their byte arguments' low 8 bits, each in its place.
class LegicModuleExportTest : public testing_reader::SimTest {};

TEST_F(LegicModuleExportTest, ByteArgumentsSendTheirLowByte) {
  ASSERT_EQ(c_set_protocol_type(4098), 0u);
  reader.detach();
  device.clear_records();
  device.script({platform::reply("04 0B 00 BE FA")});
  EXPECT_EQ(legic_direct_set_port(handle, 0x101, 0x280), 0u);
  EXPECT_EQ(to_hex(device.written_bytes()), "05 0B 01 80 D9 00");
  // The selection's four bytes in the order given.
  device.clear_records();
  device.script({platform::reply("05 02 00 02 FB DC")});
  uint8_t selected = kFill;
  EXPECT_EQ(legic_direct_select_txp(handle, 0x101, 0x202, 0x303, 0x404, &selected), 0u);
  EXPECT_EQ(to_hex(device.written_bytes()), "07 02 01 02 03 04 C7 66");
  EXPECT_EQ(byte(selected), "02");
}

TEST_F(LegicModuleExportTest, WaitsOfTheModuleCommands) {
  ASSERT_EQ(c_set_protocol_type(4098), 0u);
  reader.detach();
  // Room for the longest counted string, a count byte and 255 bytes.
  uint8_t s[256];
  // The same replies and waits as in the test on the driver's own functions, now through the
  // exports: 100 ms for a read and 50 ms for an information block.
  const FlushWaitCase cases[] = {
      {"read", [&] { return legic_direct_read(handle, 0x0123, 16, s); },
       "08 05 00 03 AA BB CC 32 22", true, 100},
      {"information block", [&] { return legic_direct_get_idb(handle, 7, s); },
       "07 0A 00 00 01 AB 5A 08", true, 50},
  };
  expect_flush_and_wait(platform, device, handle, cases);
}

}  // namespace
}  // namespace zem
