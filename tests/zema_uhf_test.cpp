// SPDX-License-Identifier: Apache-2.0
// The zema logger on 868 MHz against the scripted device: every command as a custom
// dialogue (open, send behind the transponder handle, close) byte by byte, the replies
// decoded from the big-endian strings, the logging state's EPC look-up, and the
// temperature log over a byte read. The band-independent inventory, identification
// and byte read are stand-ins here that report what they were asked. Frames are
// written out literally (intprotv4, CRC-16/MCRF4XX worked out independently).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "core/driver.hpp"
#include "families/zema/zema.hpp"
#include "platform/scripted.hpp"
#include "tests/reader_fixture.hpp"

namespace zem {
namespace {

using platform::Bytes;
using platform::hex;
using platform::to_hex;
using zema::Address;

// The dialogue around every command (sequence value 7; transponder handle 12 34).
const char* const kOpenEpc = "02 07 00 13 30 D0 FF 01 00 E2 80 11 60 60 00 02 04 AA BB CC DD D7 78";
// Without an identifier the header is followed at once by the CRC. The length 00 07 counts what
// comes after it: five bytes of header and two of CRC. With the twelve EPC bytes it becomes 00 13,
// that is 19.
const char* const kOpenAny = "02 07 00 07 30 D0 FF 01 00 BF A6";
// Differs from the open in the byte after FF 01: 00 opens, 01 closes, and the sends below have 02
// there.
const char* const kClose = "02 07 00 07 30 D0 FF 01 01 36 B7";
// Status 00, then the handle 12 34. The send frames repeat these two bytes after FF 01 02, so
// another handle here would mean new literals and a new CRC in each of them.
const char* const kHandle = "02 07 00 05 00 12 34 34 E7";
const char* const kDone = "02 07 00 03 00 49 5B";
const char* const kStatus3 = "02 07 00 03 03 D2 69";

// A length-prefixed EPC as the exports take it.
const Bytes kEpc = hex("0C E2 80 11 60 60 00 02 04 AA BB CC DD");

// The stand-ins for the band-independent operations.
struct Generic {
  // Left empty, it makes fake_identify_all answer 36, which the tests use as an empty field.
  Bytes inventory;  // count, then length-prefixed identifiers
  uint32_t identify_result = 0;
  Bytes identified = hex("0C E2 80 11 60 60 00 02 04 AA BB CC DD");
  uint32_t read_result = 0;
  Bytes data;  // length-prefixed
  int inventories = 0, identifications = 0;
  // Filled in before read_result is looked at, so a test can tell a read that failed from one that
  // was never asked for.
  std::string read_request;
};
Generic* g_generic = nullptr;

// Splits the scripted bytes: the first goes to count, the rest to ids as they are. The count is
// not compared with the identifiers that follow, which lets FindEpcLength announce nine and supply
// one.
uint32_t fake_identify_all(Driver&, uint8_t* count, uint8_t* ids, size_t capacity) {
  ++g_generic->inventories;
  if (g_generic->inventory.empty()) return 36;
  *count = g_generic->inventory[0];
  // The copy is cut to the caller's capacity, so a long scripted list cannot overrun ids. The
  // subtraction cannot wrap, as an empty inventory has returned above.
  std::memcpy(ids, g_generic->inventory.data() + 1, std::min(capacity, g_generic->inventory.size() - 1));
  return 0;
}
// Hands over the identifier with its length byte, 13 bytes for the default, so the caller's buffer
// must have room for both. On a scripted error the buffer stays as it was.
uint32_t fake_identify(Driver&, uint8_t* identifier) {
  ++g_generic->identifications;
  if (g_generic->identify_result != 0) return g_generic->identify_result;
  std::memcpy(identifier, g_generic->identified.data(), g_generic->identified.size());
  return 0;
}
// Records the first two identifier bytes with start and count. The tests expect E2 80 there, so
// the identifier has to arrive without its length byte 0C.
uint32_t fake_read_bytes(Driver&, const uint8_t* id, int32_t start, int32_t count, uint8_t* out) {
  char text[64];
  std::snprintf(text, sizeof text, "%02X %02X .. @%d x%d", id[0], id[1], start, count);
  g_generic->read_request = text;
  if (g_generic->read_result != 0) return g_generic->read_result;
  // Copies all scripted bytes, length byte included, whatever count was asked for. The test has to
  // keep data within the buffer the library passes.
  std::memcpy(out, g_generic->data.data(), g_generic->data.size());
  return 0;
}

class ZemaUhfTest : public testing_reader::ScriptedTest {
 protected:
  ZemaUhfTest() {
    // The expected frames are literals and their CRC covers the sequence byte, so it is fixed at
    // 7. The scripted replies carry the same 07.
    driver.set_sequence_source([] { return uint8_t{7}; });
    driver.settings.interface_type = 868;
    driver.settings.protocol_type = 4;
    g_generic = &generic;
    access.identify_all = fake_identify_all;
    access.identify = fake_identify;
    access.read_bytes = fake_read_bytes;
  }
  // Clears the pointer, so that it does not outlive the member it points to.
  ~ZemaUhfTest() override { g_generic = nullptr; }

  // Scripts the dialogue's replies; returns the frames written by the call.
  template <class F>
  std::vector<std::string> dialogue(std::vector<const char*> replies, uint32_t expected, F call) {
    // Earlier frames are dropped first, so the list returned holds this call's writes alone. With
    // no replies given, an empty result shows that the call was refused before it wrote anything.
    device.clear_records();
    std::vector<platform::Step> steps;
    for (const char* r : replies) steps.push_back(*r ? platform::reply(r) : platform::silence());
    device.script(steps);
    // A wrong result is recorded without leaving the function, so the caller's comparison of the
    // frames still runs and shows how far the dialogue got.
    EXPECT_EQ(call(), expected);
    std::vector<std::string> out;
    for (const auto& w : device.writes()) out.push_back(to_hex(w.bytes));
    drain();
    return out;
  }
  // The frames of a dialogue that got its handle. The close belongs to it even when the send was
  // answered with an error status.
  static std::vector<std::string> frames(const char* open, const char* send) {
    return {open, send, kClose};
  }

  Address any() const { return Address{nullptr, 0x02}; }
  // kEpc begins with its length byte 0C. The open frame carries the twelve bytes after it and not
  // the length.
  Address epc() const { return Address{kEpc.data(), 0x02}; }

  Generic generic;
  zema::GenericAccess access;
};

TEST_F(ZemaUhfTest, Writes) {
  struct Case {
    const char* name;
    // The zema calls differ in their parameters; each lambda fixes the values and leaves one
    // common signature for the loop.
    std::function<uint32_t(Driver&, int32_t, const Address&)> call;
    const char* send;
  };
  const Case cases[] = {
      {"init: the d1 string, then the d0 string; d3 is not sent",
       [](Driver& d, int32_t h, const Address& a) { return zema::init(d, h, a, 0x1AB, 0xABC, 1); },
       "02 07 00 10 30 D0 FF 01 02 12 34 AC 04 04 AB C0 D5 80 25 0B"},
      {"limits: 384, 496, 662 and 940 for limit 4",
       [](Driver& d, int32_t h, const Address& a) {
         // The codes are the inverse of code x 0.18 - 89.3 with the fraction cut: 0 gives 496.1
         // and 30 gives 662.8, sent as 496 and 662. On paper -20 is 385, but 384 is sent, which
         // reads back as -20.18. The four codes of ten bits are packed without gaps, most
         // significant bit first, into the five bytes 60 1F 0A 5B AC.
         const double l1 = -20.0, l2 = 0.0, l3 = 30.0;
         return zema::set_log_limits(d, h, a, &l1, &l2, &l3, 3);
       },
       "02 07 00 11 30 D0 FF 01 02 12 34 A2 04 05 60 1F 0A 5B AC B5 9B"},
      {"mode, all 0: bit 17 is set",
       [](Driver& d, int32_t h, const Address& a) {
         // The three bytes sent are 02 00 00. get_log_mode reports that set bit as its last value,
         // see LogModeReadsBackTheMarkAsM6.
         return zema::set_log_mode(d, h, a, nullptr, zema::LogMode{});
       },
       "02 07 00 0F 30 D0 FF 01 02 12 34 A1 04 03 02 00 00 B5 8E"},
      {"mode: m0, m3, m4, m5; m1, m2, m6 and limit 4 not sent",
       [](Driver& d, int32_t h, const Address& a) {
         // B3 24 68 is made up as follows: 5 in the top three bits, m3 in bit 20, the mark in bit
         // 17, m4 in bit 16, and 0x1234 shifted left by one, which is 24 68.
         const double limit4 = 50.0;
         return zema::set_log_mode(d, h, a, &limit4,
                                   zema::LogMode{{0x1234, 1, 1, 1, 1, 5, 0}});
       },
       "02 07 00 0F 30 D0 FF 01 02 12 34 A1 04 03 B3 24 68 36 F5"},
      {"passive", [](Driver& d, int32_t h, const Address& a) { return zema::set_passive(d, h, a); },
       "02 07 00 0C 30 D0 FF 01 02 12 34 A6 04 00 28 B5"},
      {"start log: 27 3F 7E FA",
       [](Driver& d, int32_t h, const Address& a) {
         // The six values are packed in 6, 4, 5, 5, 6 and 6 bits: 001001 1100 11111 10111 111011
         // 111010 is 27 3F 7E FA. get_start_time takes the same layout apart.
         return zema::start_log(d, h, a, nullptr, {9, 12, 31, 23, 59, 58});
       },
       "02 07 00 10 30 D0 FF 01 02 12 34 A7 04 04 27 3F 7E FA 84 96"},
      {"password: 03 and the four bytes, whatever the selector",
       [](Driver& d, int32_t h, const Address& a) {
         const uint8_t pw[4] = {0xAA, 0xBB, 0xCC, 0xDD};
         return zema::set_password(d, h, a, 7, pw);
       },
       "02 07 00 11 30 D0 FF 01 02 12 34 A0 04 05 03 AA BB CC DD AB C5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reply to a write is not looked at.
    EXPECT_EQ(dialogue({kHandle, "02 07 00 06 00 12 34 99 C4 63", kDone}, 0, [&] { return c.call(driver, handle, epc()); }),
              frames(kOpenEpc, c.send));
  }
}

TEST_F(ZemaUhfTest, WriteFailuresAndRefusals) {
  auto passive = [&] { return zema::set_passive(driver, handle, any()); };
  const char* send = "02 07 00 0C 30 D0 FF 01 02 12 34 A6 04 00 28 B5";
  // The status of the send is the result: the close that follows succeeds and must not replace the
  // 3 by 0.
  EXPECT_EQ(dialogue({kHandle, kStatus3, kDone}, 3, passive), frames(kOpenAny, send));
  // The open itself is refused here, so there is no handle, and neither a send nor a close may
  // follow.
  EXPECT_EQ(dialogue({"02 07 00 03 24 6F 3C"}, 0x24, passive), std::vector<std::string>{kOpenAny});
  // Password verification exists on 13.56 MHz only.
  EXPECT_TRUE(dialogue({}, 79, [&] { return zema::verify_password(driver, handle, any(), 1); }).empty());
  // A null password is turned down with 79 before the dialogue is opened.
  EXPECT_TRUE(dialogue({}, 79, [&] { return zema::set_password(driver, handle, any(), 1, nullptr); }).empty());
}

TEST_F(ZemaUhfTest, BatteryLevel) {
  const char* send = "02 07 00 0D 30 D0 FF 01 02 12 34 AA 06 01 00 FE 13";
  // A value that no reply here decodes to; it shows below whether the output was written.
  double v = -1.0;
  EXPECT_EQ(dialogue({kHandle, "02 07 00 07 00 12 34 41 00 9B 15", kDone}, 0,
                     [&] { return zema::get_battery_level(driver, handle, any(), 9, &v); }),
            frames(kOpenAny, send));
  EXPECT_NEAR(v, 2.1124, 1e-12);  // code 256, bit 0x40 set; the range selector is not used
  v = -1.0;
  // One data byte after the handle is too short for the two-byte code. The result is 63 and the
  // caller's value stays, though the dialogue is still closed.
  dialogue({kHandle, "02 07 00 06 00 12 34 41 01 39", kDone}, 63,
           [&] { return zema::get_battery_level(driver, handle, any(), 0, &v); });
  EXPECT_EQ(v, -1.0);
}

// X = 11 22 33 44, Y = AA D5 24 69.
const char* const kStateReply = "02 07 00 0D 00 12 34 11 22 33 44 AA D5 24 69 EF CF";
const char* const kStateSend = "02 07 00 0C 30 D0 FF 01 02 12 34 A8 0D 00 2B 72";

// Puts the nine values into one line of hex, so that a single comparison shows them all when it
// fails.
std::string state_text(const uint32_t* s) {
  char text[96];
  std::snprintf(text, sizeof text, "%X %X %X %X %X %X %X %X %X", s[0], s[1], s[2], s[3], s[4], s[5],
                s[6], s[7], s[8]);
  return text;
}

TEST_F(ZemaUhfTest, LogStateWithoutIdentifier) {
  uint32_t s[9] = {};
  uint32_t* const out[9] = {&s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7], &s[8]};
  uint8_t raw[256] = {};
  EXPECT_EQ(dialogue({kHandle, kStateReply, kDone}, 0,
                     [&] { return zema::get_log_state(driver, handle, any(), access, out, raw); }),
            frames(kOpenAny, kStateSend));
  // Y is split into 10, 6, 15 and 1 bits: 2AB, 15, 1234 and 1. The first value, 69, is the last
  // byte of Y once more as a whole. X comes out byte by byte with its last two exchanged: 11 22 44
  // 33.
  EXPECT_EQ(state_text(s), "69 1 15 1234 2AB 11 22 44 33");
  // The raw buffer gets a count and the eight bytes behind the handle; status and handle are left
  // out.
  EXPECT_EQ(to_hex(raw, raw[0] + 1u), "08 11 22 33 44 AA D5 24 69");
  EXPECT_EQ(generic.inventories, 0);
  // Seven bytes: byte 7 is missing.
  uint32_t untouched[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
  uint32_t* const out2[9] = {&untouched[0], &untouched[1], &untouched[2], &untouched[3], &untouched[4],
                             &untouched[5], &untouched[6], &untouched[7], &untouched[8]};
  // A mark to show that a reply cut short leaves the raw buffer alone as well as the nine values.
  raw[0] = 0xEE;
  dialogue({kHandle, "02 07 00 0C 00 12 34 11 22 33 44 AA D5 24 A1 FE", kDone}, 63,
           [&] { return zema::get_log_state(driver, handle, any(), access, out2, raw); });
  EXPECT_EQ(state_text(untouched), "5 5 5 5 5 5 5 5 5");
  EXPECT_EQ(raw[0], 0xEE);
}

// This address comes without a length, so the length is taken from the inventory. The second
// identifier matches, and its twelve bytes go into the open frame without the trailing 99 99. The
// third, E2 80, would match the start too but comes later.
TEST_F(ZemaUhfTest, LogStateLooksTheEpcUpInTheInventory) {
  // Three identifiers: 4 bytes, 12 bytes (ours), 2 bytes.
  generic.inventory = hex("03 04 AA BB CC DD 0C E2 80 11 60 60 00 02 04 AA BB CC DD 02 E2 80");
  // The caller's EPC is plain: a longer buffer whose first 12 bytes are the EPC.
  const Bytes plain = hex("E2 80 11 60 60 00 02 04 AA BB CC DD 99 99");
  uint32_t s[9] = {};
  uint32_t* const out[9] = {&s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7], &s[8]};
  EXPECT_EQ(dialogue({kHandle, kStateReply, kDone}, 0,
                     [&] {
                       return zema::get_log_state(driver, handle, Address{plain.data(), 0}, access,
                                                  out, nullptr);
                     }),
            frames(kOpenEpc, kStateSend));
  EXPECT_EQ(generic.inventories, 1);
  EXPECT_EQ(s[0], 0x69u);
}

TEST_F(ZemaUhfTest, LogStateOfAnEpcNotInTheField) {
  generic.inventory = hex("02 04 AA BB CC DD 0C E2 80 11 60 60 00 02 04 AA BB CC DD");
  uint32_t s[9] = {};
  uint32_t* const out[9] = {&s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7], &s[8]};
  // A caller's EPC of 3 bytes on the heap: compared byte by byte up to the first
  // difference (the third byte), never beyond its end.
  std::vector<uint8_t> short_epc = {0xE2, 0x80, 0x12};
  // With no identifier matched the call ends with 36 before the open, so no frame is written.
  EXPECT_TRUE(dialogue({}, 36, [&] {
                return zema::get_log_state(driver, handle, Address{short_epc.data(), 0}, access,
                                           out, nullptr);
              }).empty());
  generic.inventory.clear();  // an empty field
  EXPECT_TRUE(dialogue({}, 36, [&] {
                return zema::get_log_state(driver, handle, Address{short_epc.data(), 0}, access,
                                           out, nullptr);
              }).empty());
}

TEST_F(ZemaUhfTest, FindEpcLength) {
  // Four identifiers, the first of length 0. An empty one would equal the start of anything and
  // has to be passed over; then the 3-byte one comes before the 12-byte one.
  generic.inventory = hex("04 00 03 E2 80 11 0C E2 80 11 60 60 00 02 04 AA BB CC DD 02 E2 80");
  const Bytes epc = hex("E2 80 11 60 60 00 02 04 AA BB CC DD");
  // The first identifier that equals the start of the bytes wins: E2 80 11 (3).
  EXPECT_EQ(zema::find_epc_length(driver, access, epc.data()), 3);
  // Identifiers longer than 20 bytes are never compared.
  Bytes long_list = hex("01 16");
  // 22 bytes, the 16 hex of the list's length byte. The bytes looked up are the same 22, so the
  // result 0 can only come from the limit on the length.
  for (int i = 0; i < 22; ++i) long_list.push_back(0x11);
  generic.inventory = long_list;
  const Bytes ones(22, 0x11);
  EXPECT_EQ(zema::find_epc_length(driver, access, ones.data()), 0);
  // A count beyond the identifiers present stops at the end of the list.
  generic.inventory = hex("09 02 E2 81");
  EXPECT_EQ(zema::find_epc_length(driver, access, epc.data()), 0);
}

// One readout from the device feeds four decoders, which work on the raw buffer alone. They count
// their offsets from its length byte, so it must be handed on as get_measurement_setup left it.
TEST_F(ZemaUhfTest, MeasurementSetupAndDecoders) {
  uint8_t raw[256] = {};
  EXPECT_EQ(dialogue({kHandle, "02 07 00 15 00 12 34 82 B7 0E EE 7F 1A 50 39 BE F0 7E C2 34 7F 06 6E 3E A3", kDone},
                     0, [&] { return zema::get_measurement_setup(driver, handle, any(), raw); }),
            frames(kOpenAny, "02 07 00 0C 30 D0 FF 01 02 12 34 A3 14 00 04 19"));
  EXPECT_EQ(to_hex(raw, raw[0] + 1u), "10 82 B7 0E EE 7F 1A 50 39 BE F0 7E C2 34 7F 06 6E");

  uint32_t t[7] = {};
  uint32_t* const time_out[7] = {&t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6]};
  EXPECT_EQ(zema::get_start_time(driver, time_out, raw), 0u);
  // The first value is the whole 32-bit word, the others are its fields of 6, 4, 5, 5, 6 and 6
  // bits: 82 B7 0E EE starts with 100000 1010 11011, which is 20, A, 1B in hex.
  EXPECT_EQ(std::vector<uint32_t>(t, t + 7),
            (std::vector<uint32_t>{0x82B70EEE, 0x20, 0xA, 0x1B, 0x10, 0x3B, 0x2E}));
  double l[4] = {};
  double* const limit_out[4] = {&l[0], &l[1], &l[2], &l[3]};
  EXPECT_EQ(zema::get_log_limits(driver, limit_out, raw), 0u);
  EXPECT_NEAR(l[0], 2.14, 1e-9);  // codes 508, 421, 14, 446 x 0.18 - 89.3
  EXPECT_NEAR(l[1], -13.52, 1e-9);
  EXPECT_NEAR(l[2], -86.78, 1e-9);
  EXPECT_NEAR(l[3], -9.02, 1e-9);
  // Filled with 9 to show which outputs are written: the second and third keep it, as the mode
  // string has no bits for them.
  uint32_t m[7] = {9, 9, 9, 9, 9, 9, 9};
  uint32_t* const mode_out[7] = {&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6]};
  EXPECT_EQ(zema::get_log_mode(driver, mode_out, raw), 0u);
  // From F0 7E C2: the top three bits give 7, bit 20 gives 1, bits 16 and 17 give 0, and 7E C2
  // shifted right by one is 3F61.
  EXPECT_EQ(std::vector<uint32_t>(m, m + 7), (std::vector<uint32_t>{0x3F61, 9, 9, 1, 0, 7, 0}));
  uint32_t dl[4] = {9, 9, 9, 9};
  uint32_t* const delay_out[4] = {&dl[0], &dl[1], &dl[2], &dl[3]};
  EXPECT_EQ(zema::get_delay_time(driver, delay_out, raw), 0u);
  EXPECT_EQ(std::vector<uint32_t>(dl, dl + 4), (std::vector<uint32_t>{0xC, 0x347, 9, 9}));
}

TEST_F(ZemaUhfTest, LogModeReadsBackTheMarkAsM6) {
  // The string 02 00 00 that set_log_mode sends for all zeros, at offsets 10-12.
  const Bytes readout = hex("10 00 00 00 00 00 00 00 00 00 02 00 00 00 00 00 00");
  uint32_t m[7] = {};
  uint32_t* const out[7] = {&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6]};
  EXPECT_EQ(zema::get_log_mode(driver, out, readout.data()), 0u);
  EXPECT_EQ(m[6], 1u);
  EXPECT_EQ(m[0], 0u);
}

// 16 samples: 607 0 1023 496 384 662 940 1 | 100 200 300 400 500 600 700 800.
const char* const kLogBytes = "97 C0 0F FD F0 60 29 6E B0 01 19 0C 84 B1 90 7D 25 8A F3 20";

// Two decimals hide the rounding of the floating-point decoding, and samples not decoded stand out
// as -1.00.
std::string temperatures(const double* t, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%.2f", i ? " " : "", t[i]);
    s += text;
  }
  return s;
}

TEST_F(ZemaUhfTest, TemperatureLogOfTwentyBytes) {
  Bytes data = hex(kLogBytes);
  // The byte read delivers its data behind a length byte, so the count goes in front.
  data.insert(data.begin(), 20);
  generic.data = data;
  double temp[64];
  for (double& v : temp) v = -1;
  uint8_t raw[256] = {};
  zema::LogRequest q;
  q.start = 4;
  q.offset = 3;
  q.count = 20;
  EXPECT_EQ(zema::get_temperature_log(driver, handle, Address{kEpc.data(), 0}, access, q,
                                      zema::LogOut{nullptr, nullptr, temp, raw}),
            0u);
  EXPECT_EQ(generic.read_request, "E2 80 .. @10 x20");  // start + 2 x offset
  EXPECT_EQ(generic.identifications, 0);
  // 20 bytes are 160 bits, hence 16 samples of ten bits. The first, 97 C0, starts with 1001011111,
  // which is 607 and gives 19.96. The seventeenth entry must still hold the -1.
  EXPECT_EQ(temperatures(temp, 17),
            "19.96 -89.30 94.84 -0.02 -20.18 29.86 79.90 -89.12 -71.30 -53.30 -35.30 -17.30 0.70 "
            "18.70 36.70 54.70 -1.00");
  EXPECT_EQ(to_hex(raw, raw[0] + 1u), std::string("14 ") + kLogBytes);
  // Everything went through the byte read in access; this call opens no dialogue of its own.
  EXPECT_TRUE(device.writes().empty());
}

TEST_F(ZemaUhfTest, TemperatureLogOfFifteenBytesDecodesTheWholeSamplesOnly) {
  Bytes data = hex(kLogBytes);
  data.resize(15);
  data.insert(data.begin(), 15);
  generic.data = data;
  double temp[64];
  for (double& v : temp) v = -1;
  zema::LogRequest q;
  q.start = 40;
  q.count = 15;
  q.absolute_a = 1;
  q.absolute_b = 1;
  EXPECT_EQ(zema::get_temperature_log(driver, handle, any(), access, q,
                                      zema::LogOut{nullptr, nullptr, temp, nullptr}),
            0u);
  // No identifier: the transponder is identified first; absolute: the start itself.
  EXPECT_EQ(generic.identifications, 1);
  EXPECT_EQ(generic.read_request, "E2 80 .. @40 x15");
  // 120 bits: twelve samples; the four after them are not in the bytes read.
  EXPECT_EQ(temperatures(temp, 16),
            "19.96 -89.30 94.84 -0.02 -20.18 29.86 79.90 -89.12 -71.30 -53.30 -35.30 -17.30 "
            "-1.00 -1.00 -1.00 -1.00");
}

TEST_F(ZemaUhfTest, TemperatureLogFailuresAndBatteryMode) {
  double temp[64];
  for (double& v : temp) v = -1;
  uint8_t raw[256] = {};
  zema::LogRequest q;
  // 81 bytes are refused with 79 before the transponder is even identified.
  q.count = 81;
  const zema::LogOut out{nullptr, nullptr, temp, raw};
  EXPECT_EQ(zema::get_temperature_log(driver, handle, any(), access, q, out), 79u);
  EXPECT_EQ(generic.identifications, 0);
  q.count = 10;
  // A failed identification is passed on as it is, and no read may follow it.
  generic.identify_result = 36;
  EXPECT_EQ(zema::get_temperature_log(driver, handle, any(), access, q, out), 36u);
  EXPECT_TRUE(generic.read_request.empty());
  generic.identify_result = 0;
  // The result of the read is passed on too, and the raw buffer keeps its zero count.
  generic.read_result = 17;
  EXPECT_EQ(zema::get_temperature_log(driver, handle, any(), access, q, out), 17u);
  EXPECT_EQ(raw[0], 0u);
  // Battery mode: the bytes are handed back, nothing is decoded.
  generic.read_result = 0;
  generic.data = hex("02 97 C0");
  q.battery_mode = 1;
  EXPECT_EQ(zema::get_temperature_log(driver, handle, any(), access, q, out), 0u);
  EXPECT_EQ(to_hex(raw, 3), "02 97 C0");
  EXPECT_EQ(temp[0], -1.0);
}

}  // namespace
}  // namespace zem
