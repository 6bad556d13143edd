// SPDX-License-Identifier: Apache-2.0
// The long-range reader settings against the scripted device (byte-exact requests and
// replies through the exported functions, sequence value fixed at 07), the frequency
// synthesiser search, and the same exports end to end on the virtual reader.
// Expected frames are written out literally; their CRCs were computed by hand from the
// CRC-16/MCRF4XX definition (check value 0x6F91).
#include "families/uhf/lr_settings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <cstdio>
#include <string>

#include "core/driver.hpp"
#include "families/uhf/synth.hpp"
#include "platform/scripted.hpp"
#include "sim/lr_reader.hpp"
#include "sim/reader.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::hex;
using platform::to_hex;

// "%02X" sets a minimum width, not a maximum, so the same helper also prints 16-bit values: 2
// gives "02", 0x12C gives "12C" and 0xEEEE gives "EEEE".
std::string byte_text(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02X", v);
  return buf;
}

// Prints a length-prefixed output together with its length byte: s[0] = 2 followed by 4C 52 gives
// "02 4C 52". The buffer must hold s[0] + 1 readable bytes; a length of 0 prints just "00".
std::string string_text(const uint8_t* s) { return to_hex(s, s[0] + 1u); }

// Runs the exports on one scripted device. Nothing interprets the requests here: a test scripts
// the reply in advance, makes the call and compares the bytes recorded by the device.
class LrSettingsTest : public ::testing::Test {
 protected:
  // The driver is reset onto the scripted platform first, and the sequence source is set on the
  // driver that results. With the value fixed at 7, the second byte of a request is 07 and whole
  // frames can be compared. The handle comes straight from the platform, so no open call is
  // involved.
  LrSettingsTest() : device(platform.add_device(L"COM2:")) {
    reset_default_driver(&platform);
    default_driver().set_sequence_source([] { return uint8_t{7}; });
    handle = platform.attach(device);
  }
  // The default driver outlives the fixture, so it has to let go of the platform here. The
  // destructor body runs before the members are destroyed, which makes this the last point where
  // the platform still exists.
  ~LrSettingsTest() override { reset_default_driver(nullptr); }

  // Must stay declared ahead of the device: members are initialised in declaration order, and the
  // device reference is obtained from this object.
  platform::ScriptedPlatform platform;
  platform::ScriptedDevice& device;
  int32_t handle = -1;
};

// One call through an export; it describes its outputs in `out` (hex text).
using Call = uint32_t (*)(int32_t handle, std::string& out);

// One row of the byte-exact table. A row holds no state of its own, so the rows can be reordered
// or extended freely.
struct Case {
  const char* name;
  Call call;
  const char* request;  // what the driver writes; "" = nothing
  const char* reply;    // the device's answer; "" = silence
  // 0 for success. A nonzero status byte from the reader comes back unchanged, such as the 5 of
  // the refused power setting. 63 stands for an exchange without a usable reply, including the
  // missing handle, and 79 for arguments refused before a frame is written.
  uint32_t result;
  const char* out;  // the outputs as the call describes them
};

// Calls of the one-byte getters: the output is the byte (EE when left unwritten).
using ByteGetter = uint32_t (*)(int32_t, uint32_t, uint32_t, uint8_t*);
// The export is a template argument rather than a captured value, so each instantiation is a plain
// function that fits the Call pointer type.
template <ByteGetter get>
uint32_t get_byte(int32_t h, std::string& o) {
  // EE differs from the replies in the table, so an "EE" in the output shows that the getter left
  // its output alone on failure.
  uint8_t v = 0xEE;
  const uint32_t r = get(h, 0, 0, &v);
  o = byte_text(v);
  return r;
}

// For rows where the result code is the whole point. The output text stays empty, so their
// expected output is "".
uint32_t get_q_silently(int32_t h, std::string&) {
  uint8_t q = 0;
  return c_get_Q_intprotv4(h, 0, 0, &q);
}

// The clock read: seven bytes and the offset (EE and 99 when left unwritten).
uint32_t get_date_time(int32_t h, std::string& o) {
  // The sentinels tell three outcomes apart: a refused reply leaves EE and 99, a reply of seven
  // bytes writes them and sets the offset to 0, and a reply of ten bytes sets the offset from its
  // last three.
  uint8_t t[7] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  int32_t offset = 99;
  const uint32_t r =
      c_get_DateTime_intprotv4(h, 0, 0, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6], &offset);
  o = to_hex(t, 7) + " " + std::to_string(offset);
  return r;
}

// The output is not the raw reply byte. A reply of 00 is reported as 01 (pressed) and a reply of
// 05 as 00 (released), so the test value is inverted and reduced to 0 or 1.
uint32_t get_trigger_2(int32_t h, std::string& o) {
  uint8_t v = 0xEE;
  const uint32_t r = c_get_trigger(h, 0, 0, 2, &v);
  o = byte_text(v);
  return r;
}

// A frame is 02, the sequence value, a two-byte length with the high byte first, and then that
// many bytes, the last two being the CRC. In the first request 00 08 counts 10 16 FF 00 1E 01 75
// E5. A reply has its status byte straight after the length, so 00 03 means a status and a CRC
// without data. Wide arguments go out as their low byte: power 0x11E is sent as 1E. The lambdas
// capture nothing, because they must convert to plain function pointers.
const Case kCases[] = {
    // Power, RF state, one-byte settings.
    {"power 30 1", [](int32_t h, std::string&) { return c_set_power_intprotv4(h, 9, 9, 0x11E, 1); },
     "02 07 00 08 10 16 FF 00 1E 01 75 E5", "02 07 00 03 00 49 5B", 0, ""},
    {"power refused by the reader",
     [](int32_t h, std::string&) { return c_set_power_intprotv4(h, 0, 0, 30, 1); },
     "02 07 00 08 10 16 FF 00 1E 01 75 E5", "02 07 00 03 05 E4 0C", 5, ""},
    {"rf state, access from the caller",
     [](int32_t h, std::string&) { return c_set_RF_state_intprotv4(h, 0x101, 0, 0x100); },
     "02 07 00 07 10 14 FF 01 00 1B 8F", "02 07 00 03 00 49 5B", 0, ""},
    {"get Q", get_byte<c_get_Q_intprotv4>, "02 07 00 06 10 1A FF 01 64 50",
     "02 07 00 04 00 04 BF 15", 0, "04"},
    {"get Q, reply without data", get_byte<c_get_Q_intprotv4>, "02 07 00 06 10 1A FF 01 64 50",
     "02 07 00 03 00 49 5B", 63, "EE"},
    {"get Q, wrong sequence value", get_byte<c_get_Q_intprotv4>, "02 07 00 06 10 1A FF 01 64 50",
     "02 08 00 04 00 04 43 7F", 63, "EE"},
    {"get Q, bad CRC", get_q_silently, "02 07 00 06 10 1A FF 01 64 50", "02 07 00 04 00 04 BF 16",
     63, ""},
    {"get Q, short header", get_q_silently, "02 07 00 06 10 1A FF 01 64 50", "02 07 00 04 00", 63,
     ""},
    {"get Q, silence", get_q_silently, "02 07 00 06 10 1A FF 01 64 50", "", 63, ""},
    {"set Q, low byte", [](int32_t h, std::string&) { return c_set_Q_intprotv4(h, 0, 0, 0x105); },
     "02 07 00 07 10 1A FF 00 05 2C 6F", "02 07 00 03 00 49 5B", 0, ""},
    {"get auto hop", get_byte<c_get_AutoHop_intprotv4>, "02 07 00 06 10 1C FF 01 BD 86",
     "02 07 00 04 00 01 12 42", 0, "01"},
    {"set auto hop", [](int32_t h, std::string&) { return c_set_AutoHop_intprotv4(h, 0, 0, 0); },
     "02 07 00 07 10 1C FF 00 00 1B 73", "02 07 00 03 00 49 5B", 0, ""},
    {"get hopping step", get_byte<c_get_HoppingStep_intprotv4>, "02 07 00 06 10 1D FF 01 61 DC",
     "02 07 00 04 00 03 00 61", 0, "03"},
    {"set hopping step",
     [](int32_t h, std::string&) { return c_set_HoppingStep_intprotv4(h, 0, 0, 2); },
     "02 07 00 07 10 1D FF 00 02 B2 4C", "02 07 00 03 00 49 5B", 0, ""},
    {"get filter profile", get_byte<c_get_FilterProfile_intprotv4>, "02 07 00 06 10 1E FF 01 05 33",
     "02 07 00 04 00 02 89 70", 0, "02"},
    {"set filter profile",
     [](int32_t h, std::string&) { return c_set_FilterProfile_intprotv4(h, 0, 0, 1); },
     "02 07 00 07 10 1E FF 00 01 E4 5B", "02 07 00 03 00 49 5B", 0, ""},
    {"set bluetooth", [](int32_t h, std::string&) { return c_set_bluetooth_intprotv4(h, 0, 0, 1); },
     "02 07 00 07 10 3A FF 00 01 5B A6", "02 07 00 03 00 49 5B", 0, ""},

    // Antenna.
    {"get antenna",
     [](int32_t h, std::string& o) {
       // The reply data 02 01 2C is the antenna byte followed by a 16-bit value with the high byte
       // first, hence 02 and 0x12C.
       uint8_t a = 0;
       uint16_t v = 0;
       uint32_t r = c_get_selected_antenna_intprotv4(h, 0, 0, &a, &v);
       o = byte_text(a) + " " + byte_text(v);
       return r;
     },
     "02 07 00 06 10 22 FF 01 08 10", "02 07 00 06 00 02 01 2C 6D CC", 0, "02 12C"},
    {"get antenna, reply too short for the 16-bit value",
     [](int32_t h, std::string& o) {
       // The short reply does contain an antenna byte, yet both outputs must keep their sentinels:
       // the length is checked for the whole answer before the first output is written.
       uint8_t a = 0xEE;
       uint16_t v = 0xEEEE;
       uint32_t r = c_get_selected_antenna_intprotv4(h, 0, 0, &a, &v);
       o = byte_text(a) + " " + byte_text(v);
       return r;
     },
     "02 07 00 06 10 22 FF 01 08 10", "02 07 00 04 00 02 89 70", 63, "EE EEEE"},
    {"set antenna of the second set",
     [](int32_t h, std::string&) { return c_set_selected_antenna_intprotv4(h, 0, 0, 0x81); },
     "02 07 00 08 10 22 FF 00 81 01 21 86", "02 07 00 03 00 49 5B", 0, ""},
    {"set antenna 1",
     [](int32_t h, std::string&) { return c_set_selected_antenna_intprotv4(h, 0, 0, 0x01); },
     "02 07 00 07 10 22 FF 00 01 22 80", "02 07 00 03 00 49 5B", 0, ""},

    // Reset, script.
    {"soft reset", [](int32_t h, std::string&) { return c_soft_reset_intprotv4(h); },
     "02 07 00 06 10 26 FF 00 E0 62", "02 07 00 03 00 49 5B", 0, ""},
    {"stop script", [](int32_t h, std::string&) { return c_stop_script_intprotv4(h); },
     "02 07 00 06 10 38 FF 00 6E F7", "02 07 00 03 00 49 5B", 0, ""},

    // Hardware information.
    {"hardware information",
     [](int32_t h, std::string& o) {
       // The first three outputs carry a length byte in front, so two data bytes need an array of
       // 3 and three need 4. The 13 data bytes split as 4C 52, 02 10, 01 07 03, 02, 01 and 03 41
       // 42 43. The last part brings its own count, while the raw copy gets 0D put in front.
       uint8_t i1[3], i2[3], i3[4], i4 = 0, i5 = 0, i6[256], reply[256];
       uint32_t r = c_get_hardware_information_intprotv4(h, 0, 0, i1, i2, i3, &i4, &i5, i6, reply);
       o = string_text(i1) + "|" + string_text(i2) + "|" + string_text(i3) + "|" + byte_text(i4) +
           "|" + byte_text(i5) + "|" + string_text(i6) + "|" + string_text(reply);
       return r;
     },
     "02 07 00 07 10 28 FF 01 00 DD 54",
     "02 07 00 10 00 4C 52 02 10 01 07 03 02 01 03 41 42 43 EB 99", 0,
     "02 4C 52|02 02 10|03 01 07 03|02|01|03 41 42 43|"
     "0D 4C 52 02 10 01 07 03 02 01 03 41 42 43"},
    {"hardware information, text longer than the reply",
     [](int32_t h, std::string& o) {
       // The reply announces five text bytes but holds two, 41 42. The call fails with 63 and
       // leaves the text output at EE, while the raw copy of the 12 data bytes is still delivered.
       // The five outputs passed as null are skipped.
       uint8_t i6[256] = {0xEE}, reply[256] = {};
       uint32_t r = c_get_hardware_information_intprotv4(h, 0, 0, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr, i6, reply);
       o = byte_text(i6[0]) + "|" + string_text(reply);
       return r;
     },
     "02 07 00 07 10 28 FF 01 00 DD 54", "02 07 00 0F 00 4C 52 02 10 01 07 03 02 01 05 41 42 E4 95",
     63, "EE|0C 4C 52 02 10 01 07 03 02 01 05 41 42"},

    // Data memory.
    {"read data memory",
     [](int32_t h, std::string& o) {
       // The address is cut to its low 24 bits and sent high byte first: 0x12012345 goes out as 01
       // 23 45, followed by the count 04. The output gets the number of bytes read in front of
       // them.
       uint8_t data[256] = {};
       uint32_t r = c_read_DataMemory_intprotv4(h, 0, 0, 0x12012345, 4, data);
       o = string_text(data);
       return r;
     },
     "02 07 00 0A 10 2C FF 01 01 23 45 04 5D 28", "02 07 00 07 00 AA BB CC DD 28 E6", 0,
     "04 AA BB CC DD"},
    {"erase data memory",
     [](int32_t h, std::string&) { return c_erase_DataMemory_intprotv4(h, 0, 0, 0x10, 8); },
     "02 07 00 0A 10 2C FF 00 00 00 10 08 DE B4", "02 07 00 03 00 49 5B", 0, ""},
    {"update data memory",
     [](int32_t h, std::string&) {
       // An update sends the address and then the data with no count in between. The number of
       // bytes follows from the frame length alone: 0C is 12, made of 4 bytes of header, 3 of
       // address, 3 of data and 2 of CRC.
       const uint8_t data[] = {0x11, 0x22, 0x33};
       return c_update_DataMemory_intprotv4(h, 0, 0, 0x20, 3, data);
     },
     "02 07 00 0C 10 2C FF 00 00 00 20 11 22 33 11 85", "02 07 00 03 00 49 5B", 0, ""},
    {"update data memory, 33 bytes",
     [](int32_t h, std::string&) {
       // The pointer is valid, so the count of 33 is the reason for the refusal. The empty request
       // column also checks that no part of a frame was sent.
       const uint8_t data[33] = {};
       return c_update_DataMemory_intprotv4(h, 0, 0, 0x20, 33, data);
     },
     "", "", 79, ""},
    {"update data memory, no data",
     [](int32_t h, std::string&) {
       // A count of 3 with no data is refused up front with 79 instead of being read through the
       // null pointer.
       return c_update_DataMemory_intprotv4(h, 0, 0, 0x20, 3, nullptr);
     },
     "", "", 79, ""},

    // Outputs, buzzer, LED.
    {"set output",
     [](int32_t h, std::string&) { return c_set_output_intprotv4(h, 0, 0, 0x102, 3); },
     "02 07 00 08 10 2E FF 00 02 03 A7 74", "02 07 00 03 00 49 5B", 0, ""},
    {"set buzzer", [](int32_t h, std::string&) { return c_set_buzzer_intprotv4(h, 0, 0, 1, 2); },
     "02 07 00 08 10 30 FF 00 01 02 BE 9A", "02 07 00 03 00 49 5B", 0, ""},
    {"set led", [](int32_t h, std::string&) { return c_set_led_intprotv4(h, 0, 0, 3, 0); },
     "02 07 00 08 10 32 FF 00 03 00 94 9C", "02 07 00 03 00 49 5B", 0, ""},

    // Display.
    {"display mode 4 sends the length",
     [](int32_t h, std::string&) {
       // Mode 0x104 is reduced to 04. This mode puts the text length between the parameter and the
       // text: 04, 01, 02, 48 49.
       return c_set_display_intprotv4(h, 0, 0, 0x104, 1, 2, reinterpret_cast<const uint8_t*>("HI"));
     },
     "02 07 00 0B 10 34 FF 00 04 01 02 48 49 81 FD", "02 07 00 03 00 49 5B", 0, ""},
    {"display mode 1 sends the text alone",
     [](int32_t h, std::string&) {
       // Same parameter and text as in mode 4 but without the length byte, so the frame length
       // drops from 0B to 0A.
       return c_set_display_intprotv4(h, 0, 0, 1, 1, 2, reinterpret_cast<const uint8_t*>("HI"));
     },
     "02 07 00 0A 10 34 FF 00 01 01 48 49 26 D7", "02 07 00 03 00 49 5B", 0, ""},
    {"display mode 2 sends 00",
     [](int32_t h, std::string&) {
       // The text passed in is dropped in this mode and a single 00 takes its place after the
       // parameter 07.
       return c_set_display_intprotv4(h, 0, 0, 2, 7, 2, reinterpret_cast<const uint8_t*>("HI"));
     },
     "02 07 00 09 10 34 FF 00 02 07 00 A0 5C", "02 07 00 03 00 49 5B", 0, ""},
    {"display mode 4, 29 bytes",
     [](int32_t h, std::string&) {
       // The array is real, so the refusal comes from the length and not from a missing text. The
       // frame of mode 4 has to carry a length byte besides the text.
       const uint8_t text[29] = {};
       return c_set_display_intprotv4(h, 0, 0, 4, 0, 29, text);
     },
     "", "", 79, ""},
    {"display mode 5, 30 bytes",
     [](int32_t h, std::string&) {
       const uint8_t text[30] = {};
       return c_set_display_intprotv4(h, 0, 0, 5, 0, 30, text);
     },
     "", "", 79, ""},
    {"display mode 1, null text",
     [](int32_t h, std::string&) { return c_set_display_intprotv4(h, 0, 0, 1, 0, 3, nullptr); }, "",
     "", 79, ""},

    // Clock.
    {"get date and time without offset", get_date_time, "02 07 00 07 10 36 FF 01 00 3E 39",
     "02 07 00 0A 00 26 12 22 02 17 10 00 8A 7B", 0, "26 12 22 02 17 10 00 0"},
    {"get date and time, offset -90", get_date_time, "02 07 00 07 10 36 FF 01 00 3E 39",
     "02 07 00 0D 00 26 12 22 02 17 10 00 FF 01 1E B6 CF", 0, "26 12 22 02 17 10 00 -90"},
    {"get date and time, offset +120",
     [](int32_t h, std::string& o) {
       // The seven clock outputs may be null while the offset is still worked out. Its three reply
       // bytes are a sign, hours and minutes: 00 02 00 gives 2 * 60 + 0 = 120, and FF 01 1E in the
       // row above gives -(60 + 30) = -90.
       int32_t offset = 0;
       uint32_t r = c_get_DateTime_intprotv4(h, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, &offset);
       o = std::to_string(offset);
       return r;
     },
     "02 07 00 07 10 36 FF 01 00 3E 39", "02 07 00 0D 00 26 12 22 02 17 10 00 00 02 00 D2 DA", 0,
     "120"},
    {"get date and time, six bytes", get_date_time, "02 07 00 07 10 36 FF 01 00 3E 39",
     "02 07 00 09 00 26 12 22 02 17 10 28 C7", 63, "EE EE EE EE EE EE EE 99"},
    {"set date and time, offset -90",
     [](int32_t h, std::string&) {
       // The clock bytes pass through unchanged. The offset is split by magnitude, with the sign
       // in a byte of its own: -90 becomes FF, 01 hour and 1E (30) minutes.
       return c_set_DateTime_intprotv4(h, 0, 0, 0x26, 0x12, 0x22, 0x02, 0x17, 0x10, 0x00, -90);
     },
     "02 07 00 10 10 36 FF 00 26 12 22 02 17 10 00 FF 01 1E 99 F3", "02 07 00 03 00 49 5B", 0, ""},
    {"set date and time, offset 0",
     [](int32_t h, std::string&) {
       // A zero offset is left out altogether, not sent as 00 00 00, which shortens the frame
       // length from 10 to 0D.
       return c_set_DateTime_intprotv4(h, 0, 0, 0x26, 0x12, 0x22, 0x02, 0x17, 0x10, 0x00, 0);
     },
     "02 07 00 0D 10 36 FF 00 26 12 22 02 17 10 00 E9 50", "02 07 00 03 00 49 5B", 0, ""},
    {"set date and time, offset +75",
     [](int32_t h, std::string&) {
       // 75 minutes are 1 hour and 15 minutes, sent as 00 01 0F; the leading 00 marks a positive
       // offset.
       return c_set_DateTime_intprotv4(h, 0, 0, 0x26, 0x12, 0x22, 0x02, 0x17, 0x10, 0x00, 75);
     },
     "02 07 00 10 10 36 FF 00 26 12 22 02 17 10 00 00 01 0F 62 34", "02 07 00 03 00 49 5B", 0, ""},
    {"set date and time, offset beyond 255 hours",
     [](int32_t h, std::string&) {
       // The hours have to fit one byte. INT_MIN is the hardest input for that check, because its
       // magnitude does not fit in an int32_t and a plain negation would overflow.
       return c_set_DateTime_intprotv4(h, 0, 0, 0x26, 0x12, 0x22, 0x02, 0x17, 0x10, 0x00, INT_MIN);
     },
     "", "", 79, ""},

    // Battery, trigger, automatic power-off.
    {"battery",
     [](int32_t h, std::string& o) {
       // The data 01 0F 3C 00 55 is a state byte and two 16-bit values with the high byte first:
       // 0x0F3C is 3900 and 0x0055 is 85. The raw copy holds the same five bytes behind the length
       // 05.
       uint8_t state = 0, reply[256] = {};
       uint32_t v1 = 0, v2 = 0;
       uint32_t r = c_get_batstate_intprotv4(h, 0, 0, &state, &v1, &v2, reply);
       o = byte_text(state) + " " + std::to_string(v1) + " " + std::to_string(v2) + " " +
           string_text(reply);
       return r;
     },
     "02 07 00 07 10 3C FF 01 10 11 F5", "02 07 00 08 00 01 0F 3C 00 55 5F 6C", 0,
     "01 3900 85 05 01 0F 3C 00 55"},
    {"trigger pressed", get_trigger_2, "02 07 00 07 10 3E FF 01 02 F4 FF",
     "02 07 00 04 00 00 9B 53", 0, "01"},
    {"trigger released", get_trigger_2, "02 07 00 07 10 3E FF 01 02 F4 FF",
     "02 07 00 04 00 05 36 04", 0, "00"},
    {"auto off, flag 0",
     [](int32_t h, std::string&) { return c_set_AutoOffUhf_intprotv4(h, 0, 0, 5); },
     "02 07 00 07 10 40 FF 10 05 05 F3", "02 07 00 03 00 49 5B", 0, ""},
    {"auto off, flag 1",
     [](int32_t h, std::string&) { return c_set_AutoOffUhf_intprotv4(h, 1, 0, 5); },
     "02 07 00 07 10 40 FF 00 05 94 66", "02 07 00 03 00 49 5B", 0, ""},

    // Carrier frequency.
    {"frequency 0 kHz",
     [](int32_t h, std::string&) { return c_set_RF_frequency_intprotv4(h, 0, 0, 0); },
     "02 07 00 0D F0 30 FF 00 03 00 01 04 00 04 00 CF 11", "02 07 00 03 00 49 5B", 0, ""},
    {"frequency of channel 0",
     [](int32_t h, std::string&) { return c_set_RF_frequency_intprotv4(h, 0, 0, 902700); },
     "02 07 00 0D F0 30 FF 00 03 00 63 00 B4 05 00 E3 24", "02 07 00 03 00 49 5B", 0, ""},
    {"frequency 915 MHz",
     [](int32_t h, std::string&) { return c_set_RF_frequency_intprotv4(h, 0, 0, 915000); },
     "02 07 00 0D F0 30 FF 00 03 00 58 00 8A 04 18 7A A4", "02 07 00 03 00 49 5B", 0, ""},
    {"frequency without a solution",
     [](int32_t h, std::string&) { return c_set_RF_frequency_intprotv4(h, 0, 0, 902710); }, "", "",
     79, ""},

    // No port.
    {"no handle",
     [](int32_t, std::string&) {
       // Ignores the fixture's handle and passes -1, so the call has to fail with 63 before
       // writing.
       uint8_t q = 0;
       return c_get_Q_intprotv4(-1, 0, 0, &q);
     },
     "", "", 63, ""},
};

TEST_F(LrSettingsTest, ByteExactTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Without this the written bytes of earlier rows would still be on record and the comparison
    // with a single request would fail.
    device.clear_records();
    device.script({*c.reply ? platform::reply(c.reply) : platform::silence()});
    // Starts empty for each row, so a call that describes no output matches the expected "".
    std::string out;
    EXPECT_EQ(c.call(handle, out), c.result);
    EXPECT_EQ(to_hex(device.written_bytes()), c.request);
    EXPECT_EQ(out, c.out);
  }
}

// The eight data bytes carry the identification in the first three, low byte first: 34 12 56. The
// last data byte decides the width. With 80 the third byte counts and the result is 0x561234; with
// 40 it is ignored and the result is 0x1234.
TEST_F(LrSettingsTest, ReaderIdentification) {
  struct IdCase {
    const char* reply;
    uint32_t id;
  } cases[] = {
      {"02 07 00 0B 00 34 12 56 00 00 00 00 80 21 01", 0x561234},  // 24 bits
      {"02 07 00 0B 00 34 12 56 00 00 00 00 40 2D C7", 0x1234},    // 16 bits
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.reply);
    device.clear_records();
    device.script({platform::reply(c.reply)});
    uint32_t id = 0;
    uint8_t data[256] = {};
    EXPECT_EQ(uhf::read_reader_id_intprotv4(default_driver(), handle, &id, data), 0u);
    EXPECT_EQ(to_hex(device.written_bytes()), "02 07 00 06 10 10 FF 01 1E 23");
    EXPECT_EQ(id, c.id);
    // A byte takes three characters in the hex text, so position 14 is the space after the status
    // byte, and the 24 characters from there are the eight data bytes. The 08 in front is the
    // length the driver adds.
    EXPECT_EQ(to_hex(data, data[0] + 1u), "08" + std::string(c.reply).substr(14, 24));
  }
  // A good status without data is still a failure here, and the caller's identification must keep
  // its old value.
  device.script({platform::reply("02 07 00 03 00 49 5B")});
  uint32_t id = 0xEEEE;
  EXPECT_EQ(uhf::read_reader_id_intprotv4(default_driver(), handle, &id, nullptr), 63u);
  EXPECT_EQ(id, 0xEEEEu);
}

// On a sequenced port under protocol type 3 the request still goes out as a bare
// intprotv4 frame (no link sequence byte), and the protocol type is 3 again afterwards,
// also when the reader does not answer.
TEST_F(LrSettingsTest, SequencedPortSwitchesToIntprotForTheExchange) {
  c_set_port_type(2, L"COM2:");
  ASSERT_EQ(c_set_protocol_type(3), 0u);
  // The silent pass matters most: the protocol type is changed for the exchange, so it has to be
  // put back on the failing path as well as on the successful one.
  for (const char* reply : {"02 07 00 04 00 04 BF 15", ""}) {
    SCOPED_TRACE(reply);
    device.clear_records();
    device.script({*reply ? platform::reply(reply) : platform::silence()});
    uint8_t q = 0;
    EXPECT_EQ(c_get_Q_intprotv4(handle, 0, 0, &q), *reply ? 0u : 63u);
    EXPECT_EQ(to_hex(device.written_bytes()), "02 07 00 06 10 1A FF 01 64 50");
    EXPECT_EQ(c_get_protocol_type(), 3);
  }
  // An automatic protocol type stays automatic.
  ASSERT_EQ(c_set_protocol_type(-1), 0u);
  device.script({platform::reply("02 07 00 04 00 04 BF 15")});
  uint8_t q = 0;
  EXPECT_EQ(c_get_Q_intprotv4(handle, 0, 0, &q), 0u);
  // Compares the stored setting itself, because restoring a concrete type in place of -1 would end
  // the automatic choice for later calls.
  EXPECT_EQ(default_driver().settings.protocol_type, -1);
}

// ---------------------------------------------------------------------------------
// The synthesiser search. Expected values worked out by hand: for 902700 kHz no
// 125 kHz word exists (902700 / 125 is not whole); at 100 kHz 33A + 32B = 9027 has
// the solutions A = 3 + 32k, and A = 99, B = 180 is the first with B <= 3A.

struct SynthCase {
  // The carrier is step * (33A + 32B) kHz, where step index 0 stands for 125 kHz and 1 for 100
  // kHz. For 915000 that is 125 * (33 * 88 + 32 * 138) = 125 * 7320. In the frequency request A
  // and B go out as two bytes each, followed by 04 plus the step index and then the channel: 00 58
  // 00 8A 04 18.
  uint32_t khz;
  uint16_t a, b;
  uint8_t step_index, channel;
};

// The 125 kHz step has priority over the 100 kHz one: 868000 divides by both and must come out
// with index 0. The channel is the highest table entry strictly below the carrier, or 0 if there
// is none, so 915200, which is channel 25 itself, gives 24. The row for 0 is a fixed word that
// does not follow the formula.
TEST(SynthSearch, ChannelFrequencies) {
  const SynthCase cases[] = {
      {902700, 99, 180, 1, 0},       // channel 0
      {903200, 72, 208, 1, 0},       // channel 1: the channel below it is 0
      {915000, 88, 138, 0, 24},      // a 125 kHz multiple between channels 24 and 25
      {915200, 96, 187, 1, 24},      // channel 25
      {927200, 88, 199, 1, 48},      // channel 49
      {868000, 64, 151, 0, 0},       // below the table
      {8320000, 1024, 1024, 0, 49},  // the highest carrier the synthesiser makes
      {0, 1, 1024, 0, 0},
  };
  for (const SynthCase& c : cases) {
    SCOPED_TRACE(c.khz);
    const auto s = uhf::synth_search(c.khz);
    // Has to be an ASSERT: reading through an empty optional in the lines below would be undefined
    // behaviour.
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->a, c.a);
    EXPECT_EQ(s->b, c.b);
    EXPECT_EQ(s->step_index, c.step_index);
    EXPECT_EQ(s->channel, c.channel);
  }
}

// Checks what must hold for a word instead of listing the words: it reproduces the carrier
// exactly, keeps B <= 3A, and names the channel below.
TEST(SynthSearch, EveryTableChannelHasAWord) {
  for (uint32_t i = 0; i < uhf::kChannelCount; ++i) {
    // The table starts at 902700 kHz in steps of 500, so i = 25 is 915200 and i = 49 is 927200.
    const uint32_t khz = 902700 + 500 * i;
    SCOPED_TRACE(khz);
    const auto s = uhf::synth_search(khz);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(uhf::kReferenceStepsKhz[s->step_index] * (33u * s->a + 32u * s->b), khz);
    EXPECT_LE(s->b, 3 * s->a);
    EXPECT_EQ(s->channel, i == 0 ? 0 : i - 1);
  }
}

// 1600 is a multiple of 25 kHz but lies under the minimum of 1625, and 8320025 is one such step
// over the maximum. 0 is missing from the list on purpose, since it has a word of its own.
TEST(SynthSearch, NoSolution) {
  // Not a multiple of 25 kHz; below the lowest word (25 × 65 kHz); above the highest;
  // the largest unsigned value.
  for (uint32_t khz : {1u, 24u, 1600u, 902710u, 8320025u, 10000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(khz);
    EXPECT_FALSE(uhf::synth_search(khz).has_value());
  }
}

// ---------------------------------------------------------------------------------
// End to end on the virtual reader.

class LrReaderTest : public ::testing::Test {
 protected:
  // The virtual reader has to be on the device before the first exchange, or nobody would answer.
  // The sequence value is not fixed here, because the reader handles real requests and no frames
  // are compared.
  LrReaderTest() : device(platform.add_device(L"COM2:")) {
    reset_default_driver(&platform);
    reader.attach(device);
    handle = platform.attach(device);
  }
  // The reader is taken off while its device still exists, and then the driver is released from
  // the platform that is about to be destroyed.
  ~LrReaderTest() override {
    reader.detach();
    reset_default_driver(nullptr);
  }
  // Returns the reader's live settings by reference. Tests read them to see what a setter achieved
  // and write them to choose what the next getter will report.
  sim::LrSettings& store() { return reader.state<sim::LrSettings>(); }

  platform::ScriptedPlatform platform;
  platform::ScriptedDevice& device;
  sim::Reader reader;
  int32_t handle = -1;
};

// Settings that have a getter are checked through it; the others are looked up in the reader's
// store, which shows that the request was understood and not merely acknowledged.
TEST_F(LrReaderTest, OneByteSettingsRoundTrip) {
  uint8_t v = 0;
  ASSERT_EQ(c_set_Q_intprotv4(handle, 0, 0, 7), 0u);
  ASSERT_EQ(c_get_Q_intprotv4(handle, 0, 0, &v), 0u);
  EXPECT_EQ(v, 7);
  ASSERT_EQ(c_set_AutoHop_intprotv4(handle, 0, 0, 0), 0u);
  ASSERT_EQ(c_get_AutoHop_intprotv4(handle, 0, 0, &v), 0u);
  EXPECT_EQ(v, 0);
  ASSERT_EQ(c_set_HoppingStep_intprotv4(handle, 0, 0, 3), 0u);
  ASSERT_EQ(c_get_HoppingStep_intprotv4(handle, 0, 0, &v), 0u);
  EXPECT_EQ(v, 3);
  ASSERT_EQ(c_set_FilterProfile_intprotv4(handle, 0, 0, 2), 0u);
  ASSERT_EQ(c_get_FilterProfile_intprotv4(handle, 0, 0, &v), 0u);
  EXPECT_EQ(v, 2);
  ASSERT_EQ(c_set_bluetooth_intprotv4(handle, 0, 0, 1), 0u);
  EXPECT_EQ(store().bluetooth, 1);
  ASSERT_EQ(c_set_power_intprotv4(handle, 0, 0, 27, 1), 0u);
  EXPECT_EQ(store().power, (std::array<uint8_t, 2>{27, 1}));
  ASSERT_EQ(c_set_RF_state_intprotv4(handle, 0, 0, 0), 0u);
  EXPECT_EQ(store().rf_state, 0);
  ASSERT_EQ(c_set_output_intprotv4(handle, 0, 0, 1, 2), 0u);
  ASSERT_EQ(c_set_buzzer_intprotv4(handle, 0, 0, 3, 4), 0u);
  ASSERT_EQ(c_set_led_intprotv4(handle, 0, 0, 5, 6), 0u);
  EXPECT_EQ(store().output, (std::array<uint8_t, 2>{1, 2}));
  EXPECT_EQ(store().buzzer, (std::array<uint8_t, 2>{3, 4}));
  EXPECT_EQ(store().led, (std::array<uint8_t, 2>{5, 6}));
  ASSERT_EQ(c_set_AutoOffUhf_intprotv4(handle, 0, 0, 9), 0u);
  // The flag argument 0 is sent as 10, as in the byte-exact row for flag 0; a nonzero flag of 1
  // would send 00.
  EXPECT_EQ(store().auto_off_access, 0x10);
  EXPECT_EQ(store().auto_off, 9);
}

TEST_F(LrReaderTest, AntennaAndFrequency) {
  // Antennas with the high bit set get an extra 01 behind the antenna byte, as 0x81 does in the
  // table. The reader notes whether that byte arrived.
  ASSERT_EQ(c_set_selected_antenna_intprotv4(handle, 0, 0, 0x82), 0u);
  EXPECT_TRUE(store().antenna_extra);
  uint8_t antenna = 0;
  uint16_t value = 0;
  // The setter does not transmit this value, so it is planted in the store. Its two bytes differ,
  // which would expose a swapped byte order.
  store().antenna_value = 0x0203;
  ASSERT_EQ(c_get_selected_antenna_intprotv4(handle, 0, 0, &antenna, &value), 0u);
  EXPECT_EQ(antenna, 0x82);
  EXPECT_EQ(value, 0x0203);

  // The request holds A, B and the step but no kHz figure, so a matching frequency in the store
  // means the word leads back to the requested carrier.
  for (uint32_t khz : {902700u, 915000u, 927200u}) {
    SCOPED_TRACE(khz);
    ASSERT_EQ(c_set_RF_frequency_intprotv4(handle, 0, 0, khz), 0u);
    EXPECT_EQ(store().frequency_khz, khz);
  }
  // A marker value: if the unsolvable frequency still reached the reader, the 1 would be
  // overwritten.
  store().frequency_khz = 1;
  EXPECT_EQ(c_set_RF_frequency_intprotv4(handle, 0, 0, 902710), 79u);
  EXPECT_EQ(store().frequency_khz, 1u);
}

TEST_F(LrReaderTest, DataMemory) {
  const uint8_t data[] = {1, 2, 3, 4, 5};
  ASSERT_EQ(c_update_DataMemory_intprotv4(handle, 0, 0, 0x100, 5, data), 0u);
  uint8_t out[256] = {};
  // Reads one byte before and one after the five written at 0x100. The FF at both ends shows that
  // the update did not spill over its range.
  ASSERT_EQ(c_read_DataMemory_intprotv4(handle, 0, 0, 0xFF, 7, out), 0u);
  EXPECT_EQ(to_hex(out, out[0] + 1u), "07 FF 01 02 03 04 05 FF");
  // Clears 0x101 and 0x102, the second and third bytes, which read back as FF while 01, 04 and 05
  // stay.
  ASSERT_EQ(c_erase_DataMemory_intprotv4(handle, 0, 0, 0x101, 2), 0u);
  ASSERT_EQ(c_read_DataMemory_intprotv4(handle, 0, 0, 0x100, 5, out), 0u);
  EXPECT_EQ(to_hex(out, out[0] + 1u), "05 01 FF FF 04 05");
  // Outside the reader's memory: its status comes back.
  EXPECT_EQ(c_read_DataMemory_intprotv4(handle, 0, 0, 0xFFFFFF, 4, out), sim::kLrStatusRange);
}

TEST_F(LrReaderTest, ClockWithOffset) {
  // -150 minutes is 2 hours 30 minutes with the sign set, so both parts of the split are nonzero
  // and the trip there and back covers them together.
  ASSERT_EQ(c_set_DateTime_intprotv4(handle, 0, 0, 1, 2, 3, 4, 5, 6, 7, -150), 0u);
  EXPECT_EQ(store().offset_minutes, -150);
  uint8_t t[7] = {};
  int32_t offset = 0;
  ASSERT_EQ(c_get_DateTime_intprotv4(handle, 0, 0, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6],
                                     &offset),
            0u);
  EXPECT_EQ(to_hex(t, 7), "01 02 03 04 05 06 07");
  EXPECT_EQ(offset, -150);
  store().date_time_without_offset = true;
  // Set to a nonzero value first, so the 0 expected below must have been written by the call and
  // cannot be left over from before.
  offset = 5;
  ASSERT_EQ(c_get_DateTime_intprotv4(handle, 0, 0, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6],
                                     &offset),
            0u);
  EXPECT_EQ(offset, 0);
}

TEST_F(LrReaderTest, DisplayScriptResetBatteryTrigger) {
  const uint8_t text[] = {'R', 'E', 'A', 'D', 'Y'};
  ASSERT_EQ(c_set_display_intprotv4(handle, 0, 0, 4, 2, 5, text), 0u);
  EXPECT_EQ(store().display_mode, 4);
  EXPECT_EQ(store().display_parameter, 2);
  EXPECT_EQ(to_hex(store().display_text), "52 45 41 44 59");
  // The count decides where the text ends: with 3 out of five bytes the reader gets 52 45 41. The
  // shorter text also has to replace the longer one completely.
  ASSERT_EQ(c_set_display_intprotv4(handle, 0, 0, 3, 0, 3, text), 0u);
  EXPECT_EQ(to_hex(store().display_text), "52 45 41");

  ASSERT_EQ(c_stop_script_intprotv4(handle), 0u);
  EXPECT_FALSE(store().script_running);
  ASSERT_EQ(c_soft_reset_intprotv4(handle), 0u);
  EXPECT_EQ(store().soft_resets, 1u);

  // These readings have no setter among the exports, so they are placed in the store. The two
  // values are distinct to catch an exchange of the outputs.
  store().battery_state = 2;
  store().battery_value1 = 0x1234;
  store().battery_value2 = 0xABCD;
  uint8_t state = 0;
  uint32_t v1 = 0, v2 = 0;
  ASSERT_EQ(c_get_batstate_intprotv4(handle, 0, 0, &state, &v1, &v2, nullptr), 0u);
  EXPECT_EQ(state, 2);
  EXPECT_EQ(v1, 0x1234u);
  EXPECT_EQ(v2, 0xABCDu);

  store().trigger_pressed[3] = true;
  uint8_t active = 0xEE;
  ASSERT_EQ(c_get_trigger(handle, 0, 0, 3, &active), 0u);
  EXPECT_EQ(active, 1);
  // The output still holds 1 from trigger 3, so the 0 for trigger 4 proves both that the trigger
  // number is passed on and that a released trigger is written out.
  ASSERT_EQ(c_get_trigger(handle, 0, 0, 4, &active), 0u);
  EXPECT_EQ(active, 0);
}

TEST_F(LrReaderTest, HardwareInformationAndIdentity) {
  uint8_t i1[3], i2[3], i3[4], i4 = 0, i5 = 0, i6[256];
  ASSERT_EQ(c_get_hardware_information_intprotv4(handle, 0, 0, i1, i2, i3, &i4, &i5, i6, nullptr),
            0u);
  EXPECT_EQ(to_hex(i1, 3), "02 4C 52");
  EXPECT_EQ(to_hex(i3, 4), "03 01 07 03");
  EXPECT_EQ(i4, 0x02);
  EXPECT_EQ(i5, 0x01);
  EXPECT_EQ(to_hex(i6, i6[0] + 1u), "06 4C 52 2D 55 48 46");

  // The value needs 24 bits, so the third identification byte must be taken into account; a 16-bit
  // reading would give 0xB2C3.
  reader.identity().set_reader_id(0xA1B2C3, true);
  uint32_t id = 0;
  ASSERT_EQ(uhf::read_reader_id_intprotv4(default_driver(), handle, &id, nullptr), 0u);
  EXPECT_EQ(id, 0xA1B2C3u);
}

// A reply of 300 data bytes: the length-prefixed outputs take 255 bytes at the most
// and nothing is written past their 256 bytes.
TEST_F(LrReaderTest, LongReplyStaysInsideTheOutputs) {
  // Nine bytes of fixed fields and the text count 200, then filler up to 300 bytes, so the
  // announced text lies wholly inside the reply.
  sim::Bytes info = {0x4C, 0x52, 0x02, 0x10, 0x01, 0x07, 0x03, 0x02, 0x01, 200};
  info.resize(300, 0x5A);
  store().hardware_info = info;
  // Larger than the 256 bytes the outputs may use, so that an overrun would land in these arrays
  // and show up as a changed AA.
  uint8_t text[300], reply[300];
  std::fill(std::begin(text), std::end(text), 0xAA);
  std::fill(std::begin(reply), std::end(reply), 0xAA);
  ASSERT_EQ(c_get_hardware_information_intprotv4(handle, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, text, reply),
            0u);
  // The text takes its length from its own count, so the filler after 200 bytes is not copied. The
  // raw copy is cut to 255, the most a length byte can express, and the call still succeeds.
  EXPECT_EQ(text[0], 200);
  EXPECT_EQ(text[200], 0x5A);
  EXPECT_EQ(text[201], 0xAA);
  EXPECT_EQ(reply[0], 255);
  EXPECT_EQ(reply[255], 0x5A);
  EXPECT_EQ(reply[256], 0xAA);
}

TEST_F(LrReaderTest, FaultsOfTheReader) {
  uint8_t q = 0;
  // The fault applies to the next reply alone, so the calls below are independent of each other.
  reader.corrupt_checksum_next();
  EXPECT_EQ(c_get_Q_intprotv4(handle, 0, 0, &q), 63u);
  reader.wrong_sequence_next();
  EXPECT_EQ(c_get_Q_intprotv4(handle, 0, 0, &q), 63u);
  reader.truncate_next(3);
  EXPECT_EQ(c_get_Q_intprotv4(handle, 0, 0, &q), 63u);
  // Pieces of an intact reply must be joined before it is judged, so this call succeeds. It also
  // shows that the three failures before it left the port usable.
  reader.split_next({{4, 0}, {0, 30}});
  EXPECT_EQ(c_get_Q_intprotv4(handle, 0, 0, &q), 0u);
  EXPECT_EQ(q, 4);
}

}  // namespace
}  // namespace zem
