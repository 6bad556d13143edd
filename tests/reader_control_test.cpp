// SPDX-License-Identifier: Apache-2.0
// The reader's own commands against the scripted device: the exact request bytes,
// the waits on the virtual clock, the band gating and each reply's result and outputs.
// Frames are written out literally (CRC-16/MCRF4XX, low byte first; the LEN frame
// carries it high byte first).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/driver.hpp"
#include "platform/scripted.hpp"
#include "reader/reader_control.hpp"
#include "sim/lf.hpp"
#include "sim/reader.hpp"
#include "sim/reader_control.hpp"
#include "tests/reader_fixture.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::to_hex;

using ReaderControlTest = testing_reader::ScriptedTest;

using Call = std::function<uint32_t(Driver&, int32_t)>;

// Fields from elapsed_ms on have defaults, so a row that stops at result runs as interface type
// 1356 and protocol type 3 with its time unchecked. To set a later field, a row must spell out the
// ones before it, hence the -1 in the rows that only want protocol type 4098.
struct Case {
  const char* name;
  Call call;
  const char* reply;    // "" = silence
  const char* request;  // every byte the driver writes ("" = nothing)
  uint32_t result;
  int32_t elapsed_ms = -1;  // virtual time the call takes; -1 = not checked
  // Decides whether a gated command is sent at all: under 868 the LED, field-off and sleep_on rows
  // return 0 with nothing written, under 125 they return 79, also with nothing written.
  int32_t interface_type = 1356;
  int32_t protocol_type = 3;
};

// Start byte 01, status 0, data length 0, then the CRC. Rows damage single bytes of it: a last
// byte of 64 breaks the CRC, a first byte of 02 breaks the start.
constexpr const char* kDone = "01 00 00 EF 63";
// The same empty frame with status 0x0A. Its CRC is valid, so the commands must hand the 10
// through as their result instead of turning it into 63.
constexpr const char* kStatus10 = "01 0A 00 9F 9E";

// At namespace scope so that the captureless lambdas in the table can pass it on.
uint8_t g_rfid[4] = {0x11, 0x22, 0x33, 0x44};

// A silent row's time is the command's own wait plus the port's 60 ms read wait: led_off 10 + 60 =
// 70, write_e2prom 30 + 60 = 90, set_service 50 + 60 = 110. Many rows that expect no request still
// script kDone, so a command that wrongly went out would be answered and show up in the request
// check. Such a reply stays unused, and the table depends on it being gone by the next row: a
// leftover kDone would turn "led off silence" into a success.
const Case kCases[] = {
    // LED: command 0xF4 with 1 or 0; gated by band and protocol type.
    {"led on", reader::led_on, kDone, "01 F4 01 01 9E F8", 0},
    {"led on status", reader::led_on, kStatus10, "01 F4 01 01 9E F8", 10},
    // 30 ms for the answer, then the COM port's own 60 ms read wait.
    {"led on silence", reader::led_on, "", "01 F4 01 01 9E F8", 63, 90},
    {"led on bad crc", reader::led_on, "01 00 00 EF 64", "01 F4 01 01 9E F8", 63},
    {"led on wrong start", reader::led_on, "02 00 00 EF 63", "01 F4 01 01 9E F8", 63},
    {"led on 868", reader::led_on, kDone, "", 0, 0, 868},
    {"led on 1356 under 4098", reader::led_on, kDone, "", 0, 0, 1356, 4098},
    {"led on 125", reader::led_on, kDone, "", 79, 0, 125},
    {"led off", reader::led_off, kDone, "01 F4 01 00 17 E9", 0},
    {"led off silence", reader::led_off, "", "01 F4 01 00 17 E9", 63, 70},
    {"led off 868", reader::led_off, kDone, "", 0, 0, 868},
    {"led off 125", reader::led_off, kDone, "", 79, 0, 125},
    // RF settings 0xFB: the four bytes unchanged, no wait of its own.
    {"rfid", [](Driver& d, int32_t h) { return reader::set_rfid(d, h, g_rfid); }, kDone,
     "01 FB 04 11 22 33 44 BF DD", 0},
    {"rfid silence", [](Driver& d, int32_t h) { return reader::set_rfid(d, h, g_rfid); }, "",
     "01 FB 04 11 22 33 44 BF DD", 63, 60},
    {"rfid null", [](Driver& d, int32_t h) { return reader::set_rfid(d, h, nullptr); }, kDone, "",
     63, 0},
    {"test signal", [](Driver& d, int32_t h) { return reader::send_test(d, h, 5); }, kStatus10,
     "01 F0 01 05 DB DD", 10},
    {"write eeprom", [](Driver& d, int32_t h) { return reader::write_e2prom(d, h, 30, 3); }, kDone,
     "01 F9 02 1E 03 26 3D", 0},
    {"write eeprom silence",
     [](Driver& d, int32_t h) { return reader::write_e2prom(d, h, 30, 3); }, "",
     "01 F9 02 1E 03 26 3D", 63, 90},
    // Service mode: only mode 0 exists.
    {"service", [](Driver& d, int32_t h) { return reader::set_service(d, h, 0); }, kDone,
     "01 F3 01 00 12 65", 0},
    {"service silence", [](Driver& d, int32_t h) { return reader::set_service(d, h, 0); }, "",
     "01 F3 01 00 12 65", 63, 110},
    {"service mode 1", [](Driver& d, int32_t h) { return reader::set_service(d, h, 1); }, kDone, "",
     79, 0},
    // 125 kHz mode 0x7B: 300 ms for the answer; handle 0 is 255.
    {"mode 125", [](Driver& d, int32_t h) { return reader::set_mode_125(d, h, 2); }, kDone,
     "01 7B 01 02 2E 8C", 0},
    {"mode 125 silence", [](Driver& d, int32_t h) { return reader::set_mode_125(d, h, 2); }, "",
     "01 7B 01 02 2E 8C", 63, 360},
    {"mode 125 handle 0", [](Driver& d, int32_t) { return reader::set_mode_125(d, 0, 2); }, kDone,
     "", 255, 0},
    {"mode 125 handle -1", [](Driver& d, int32_t) { return reader::set_mode_125(d, -1, 2); },
     kDone, "", 63, 0},
    // Automatic field-off 0xF5 under the current protocol type.
    {"auto off classic", [](Driver& d, int32_t h) { return reader::set_auto_off(d, h, 10); }, kDone,
     "01 F5 01 0A 91 1C", 0},
    {"auto off len frame", [](Driver& d, int32_t h) { return reader::set_auto_off(d, h, 10); },
     "04 F5 00 58 E2", "04 F5 0A F7 B8", 0, -1, 1356, 4098},
    {"auto off status", [](Driver& d, int32_t h) { return reader::set_auto_off(d, h, 10); },
     kStatus10, "01 F5 01 0A 91 1C", 10},
    {"auto off 868", [](Driver& d, int32_t h) { return reader::set_auto_off(d, h, 10); }, kDone, "",
     0, 0, 868},
    {"auto off 125", [](Driver& d, int32_t h) { return reader::set_auto_off(d, h, 10); }, kDone, "",
     79, 0, 125},
    {"auto off handle -1", [](Driver& d, int32_t) { return reader::set_auto_off(d, -1, 10); },
     kDone, "", 63, 0},
    // Sleep 0xF3 always in the classic frame; mode 1 sends no data.
    {"sleep with value", [](Driver& d, int32_t h) { return reader::set_sleep(d, h, 0, 5); }, kDone,
     "01 F3 01 05 BF 32", 0},
    {"sleep mode 1", [](Driver& d, int32_t h) { return reader::set_sleep(d, h, 1, 5); }, kDone,
     "01 F3 00 8F 35", 0},
    {"sleep classic under 4098", [](Driver& d, int32_t h) { return reader::set_sleep(d, h, 0, 5); },
     kDone, "01 F3 01 05 BF 32", 0, -1, 1356, 4098},
    {"sleep status", reader::sleep_on_zemr, kStatus10, "01 F3 00 8F 35", 10},
    {"sleep handle -1", [](Driver& d, int32_t) { return reader::set_sleep(d, -1, 0, 5); }, kDone,
     "", 63, 0},
    {"sleep on 1356", reader::sleep_on, kDone, "01 F3 00 8F 35", 0},
    {"sleep on 868", reader::sleep_on, kDone, "", 0, 0, 868},
    {"sleep on 125", reader::sleep_on, kDone, "", 79, 0, 125},
};

// One driver and one device serve all rows, so each pass sets both settings again and clears the
// record; otherwise a row's protocol type 4098 or its bytes would carry over into the next one.
TEST_F(ReaderControlTest, CommandTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    device.clear_records();
    driver.settings.interface_type = c.interface_type;
    driver.settings.protocol_type = c.protocol_type;
    // The answer is queued before the call because the call writes its request and waits for the
    // reply in one go.
    device.script({*c.reply ? platform::reply(c.reply) : platform::silence()});
    // The virtual clock runs on from row to row, so only the difference counts.
    const uint32_t start = platform.now();
    EXPECT_EQ(c.call(driver, handle), c.result);
    EXPECT_EQ(written(), c.request);
    // The sign test comes first: cast to unsigned, the default -1 would become a huge expected
    // time.
    if (c.elapsed_ms >= 0) {
      EXPECT_EQ(platform.now() - start, static_cast<uint32_t>(c.elapsed_ms));
    }
  }
}

struct EepromCase {
  const char* name;
  const char* reply;
  // A refusal's own status or 63 for a reply that cannot be used; the two are kept apart so that a
  // caller can tell a reader that said no from a broken answer.
  uint32_t result;
  uint8_t out;  // the output byte afterwards (prefilled with 0xEE)
};

// The good reply is six bytes: start 01, status 00, length 01, the byte 07 and the CRC. A refusal
// is only five, 01 04 00 and two more, and its status 4 comes back whether those two are 00 00 or
// the right 8F 04. The five-byte form is accepted for a nonzero status only, and a six-byte reply
// needs length 1 even when the rest looks plausible.
const EepromCase kEepromCases[] = {
    {"byte", "01 00 01 07 FD 72", 0, 0x07},
    {"bare refusal returns its status unchecked", "01 04 00 00 00", 4, 0xEE},
    {"refusal with crc", "01 04 00 8F 04", 4, 0xEE},
    // A bare header with status 0 carries no byte: it is no success.
    {"bare header without status", kDone, 63, 0xEE},
    {"bad crc", "01 00 01 07 FD 73", 63, 0xEE},
    {"wrong start", "02 00 01 07 FD 72", 63, 0xEE},
    {"length byte not 1", "01 00 00 07 EF 63", 63, 0xEE},
    {"silence", "", 63, 0xEE},
};

TEST_F(ReaderControlTest, EepromReadTable) {
  for (const EepromCase& c : kEepromCases) {
    SCOPED_TRACE(c.name);
    device.clear_records();
    device.script({*c.reply ? platform::reply(c.reply) : platform::silence()});
    // 0xEE differs from the 0x07 of the good reply, so a failed read that still stored something
    // would be seen.
    uint8_t out = 0xEE;
    EXPECT_EQ(reader::read_e2prom(driver, handle, 30, &out), c.result);
    // Address 30 goes out as 1E. The request is the same for all rows, as they differ only in what
    // comes back.
    EXPECT_EQ(written(), "01 FA 01 1E F3 00");
    EXPECT_EQ(out, c.out);
  }
}

TEST_F(ReaderControlTest, EepromReadWaitsThirtyMsForSixBytes) {
  device.script({platform::silence()});
  uint8_t out = 0xEE;
  const uint32_t start = platform.now();
  EXPECT_EQ(reader::read_e2prom(driver, handle, 30, &out), 63u);
  // 30 ms for the six bytes to arrive plus the port's 60 ms read wait, the longest this call takes
  // when nothing comes.
  EXPECT_EQ(platform.now() - start, 90u);
  // The byte arrives late but within the read's own wait.
  device.script({platform::reply("01 00 01 07 FD 72", 80)});
  // 80 ms is past the first 30 ms but short of the 90 ms at which the call gives up, so running
  // out of the first wait must not end the read.
  EXPECT_EQ(reader::read_e2prom(driver, handle, 30, &out), 0u);
  EXPECT_EQ(out, 0x07);
}

// Getting and setting the mode are plain EEPROM accesses at address 30 (0x1E), so their requests
// equal those of read_e2prom and write_e2prom.
TEST_F(ReaderControlTest, OperationModeIsEepromByte30) {
  device.script({platform::reply("01 00 01 02 50 25")});
  uint8_t mode = 0;
  // The 12345 appears nowhere in the request: this argument has no effect on what is read.
  EXPECT_EQ(reader::get_operation_mode(driver, handle, 12345, &mode), 0u);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(written(), "01 FA 01 1E F3 00");

  device.clear_records();
  device.script({platform::reply(kDone)});
  // With the last argument 0 the mode is stored and nothing follows: one reply is scripted and one
  // request is expected.
  EXPECT_EQ(reader::set_operation_mode(driver, handle, 0, 3, 0), 0u);
  EXPECT_EQ(written(), "01 F9 02 1E 03 26 3D");

  // Applied: the reader is told to take the new mode over (sleep command, value 1).
  device.clear_records();
  device.script({platform::reply(kDone), platform::reply(kStatus10)});
  // The two replies differ so that the result shows its source: the write succeeded with 0, and
  // the 10 comes from the second command.
  EXPECT_EQ(reader::set_operation_mode(driver, handle, 0, 3, 1), 10u);
  EXPECT_EQ(written(), "01 F9 02 1E 03 26 3D 01 F3 01 01 9B 74");
}

// Order matters: the store must succeed before the reader is told to switch. The second scripted
// reply is a success, so going on after the refusal would give 0 and a second request instead of
// 10 and one request.
TEST_F(ReaderControlTest, OperationModeNotStoredIsNotApplied) {
  device.script({platform::reply(kStatus10), platform::reply(kDone)});
  EXPECT_EQ(reader::set_operation_mode(driver, handle, 0, 3, 1), 10u);
  EXPECT_EQ(written(), "01 F9 02 1E 03 26 3D");
}

struct IdCase {
  const char* name;
  const char* reply;
  uint32_t result;
  uint32_t id;       // *reader_id afterwards (prefilled with 0xDEADBEEF)
  const char* data;  // the data string afterwards, its length byte first
};

// The identifier is read low byte first, and the eighth data byte decides its width. From 34 12
// 56, a final 80 gives 0x561234, while a final 40 leaves out the 56 and gives 0x1234. With a reply
// of one data byte, 34, the rest count as 0 and the result is 0x34. Failures leave both outputs at
// their prefilled values.
const IdCase kIdCases[] = {
    {"24-bit identifier", "01 00 08 34 12 56 00 00 00 00 80 C7 7F", 0, 0x561234,
     "08 34 12 56 00 00 00 00 80"},
    {"16-bit identifier", "01 00 08 34 12 56 00 00 00 00 40 CB B9", 0, 0x1234,
     "08 34 12 56 00 00 00 00 40"},
    // Bytes the reader did not send count as 0: never read past the reply.
    {"one data byte", "01 00 01 34 E5 71", 0, 0x34, "01 34"},
    {"no data", kDone, 63, 0xDEADBEEF, "EE"},
    {"status", kStatus10, 10, 0xDEADBEEF, "EE"},
    {"bad crc", "01 00 08 34 12 56 00 00 00 00 80 C7 7E", 63, 0xDEADBEEF, "EE"},
};

TEST_F(ReaderControlTest, ReaderIdTable) {
  for (const IdCase& c : kIdCases) {
    SCOPED_TRACE(c.name);
    device.clear_records();
    driver.settings.protocol_type = 4098;  // the identification is always a classic frame
    device.script({platform::reply(c.reply)});
    uint32_t id = 0xDEADBEEF;
    uint8_t data[reader::kDataStringSize];
    std::memset(data, 0xEE, sizeof data);
    EXPECT_EQ(reader::read_reader_id(driver, handle, &id, data), c.result);
    EXPECT_EQ(written(), "01 F6 00 37 4B");
    EXPECT_EQ(id, c.id);
    // The string's first byte is its length, so length + 1 bytes are compared, 9 for a length of
    // 8. An untouched buffer would read as length 238, so there only the marker byte is printed,
    // to match "EE" in the table.
    EXPECT_EQ(to_hex(data, data[0] == 0xEE ? 1 : data[0] + 1u), c.data);
  }
}

// The data string is optional: with null the identifier is still decoded and returned. A handle of
// -1 fails with 63 before any reply matters.
TEST_F(ReaderControlTest, ReaderIdWithoutDataString) {
  device.script({platform::reply("01 00 08 34 12 56 00 00 00 00 80 C7 7F")});
  uint32_t id = 0;
  EXPECT_EQ(reader::read_reader_id(driver, handle, &id, nullptr), 0u);
  EXPECT_EQ(id, 0x561234u);
  EXPECT_EQ(reader::read_reader_id(driver, -1, &id, nullptr), 63u);
}

struct InDataCase {
  const char* name;
  int32_t protocol;
  const char* arrives;  // "" = nothing
  // False passes null for the data string, which changes the verdict on an empty frame: kDone is
  // 63 when a string is wanted and 0 when it is not.
  bool with_data;
  uint32_t result;
  const char* data;  // the data string afterwards ("EE" = untouched)
};

// The classic frame 01 00 02 AB CD plus CRC becomes 02 AB CD, the length followed by the data. In
// the intprotv4 frame 5A is the sequence and the fifth byte the status: 00 there yields 02 11 22,
// while 05 yields result 5 and leaves the string alone although 11 22 is still in the frame.
const InDataCase kInDataCases[] = {
    {"classic", 3, "01 00 02 AB CD CA D8", true, 0, "02 AB CD"},
    {"classic status", 3, kStatus10, true, 10, "EE"},
    {"classic without data", 3, kDone, true, 63, "EE"},
    {"classic without data, no string asked", 3, kDone, false, 0, "EE"},
    {"classic bad crc", 3, "01 00 02 AB CD CA D9", true, 63, "EE"},
    // Any sequence value is accepted under intprotv4: no request was made.
    {"intprotv4 any sequence", 4, "02 5A 00 05 00 11 22 55 CD", true, 0, "02 11 22"},
    {"intprotv4 status", 4, "02 5A 00 05 05 11 22 E8 F4", true, 5, "EE"},
    {"intprotv4 bad crc", 4, "02 5A 00 05 00 11 22 55 CE", true, 63, "EE"},
    {"nothing arrives", 3, "", true, 63, "EE"},
};

TEST_F(ReaderControlTest, InDataTable) {
  for (const InDataCase& c : kInDataCases) {
    SCOPED_TRACE(c.name);
    device.clear_records();
    driver.settings.protocol_type = c.protocol;
    // The bytes are delivered without a request, whereas a scripted reply answers one. They must
    // be waiting before the call, since get_in_data writes nothing that could bring them in.
    if (*c.arrives) device.deliver(platform::hex(c.arrives));
    uint8_t data[reader::kDataStringSize];
    std::memset(data, 0xEE, sizeof data);
    EXPECT_EQ(reader::get_in_data(driver, handle, c.with_data ? data : nullptr), c.result);
    EXPECT_TRUE(device.writes().empty());
    EXPECT_EQ(to_hex(data, data[0] == 0xEE ? 1 : data[0] + 1u), c.data);
    // A frame that was refused may leave bytes behind, and the next row would read them as the
    // start of its own frame.
    drain();
  }
}

TEST_F(ReaderControlTest, InDataWaitsOnlyForTheRead) {
  const uint32_t start = platform.now();
  EXPECT_EQ(reader::get_in_data(driver, handle, nullptr), 63u);
  // The COM port's own read wait; nothing else.
  EXPECT_EQ(platform.now() - start, 60u);
}

// The exports on the process default driver: same bytes, same gating, low 8 bits.
class ReaderControlExportTest : public ReaderControlTest {
 protected:
  // The base class is built first, so the platform exists and the handle is attached before the
  // default driver is pointed at it. The exports then use that driver, not the fixture's own
  // driver member.
  ReaderControlExportTest() { reset_default_driver(&platform); }
  // This body runs before the base destroys the platform, so the default driver never keeps a
  // pointer to a platform that is gone.
  ~ReaderControlExportTest() override { reset_default_driver(nullptr); }
};

TEST_F(ReaderControlExportTest, ExportsReachTheReader) {
  // An assertion that stops the test, because the LED and sleep exports send nothing under other
  // bands and the byte comparison below would then say little about them.
  ASSERT_EQ(c_set_interface_type(1356), 0u);
  device.clear_records();
  // Eight replies for the eight calls that follow, used up in order. A call added, removed or
  // moved needs its reply changed at the same place, or later calls get an answer of the wrong
  // shape.
  device.script({platform::reply(kDone), platform::reply(kDone), platform::reply(kDone),
                 platform::reply("01 00 01 07 FD 72"),
                 platform::reply("01 00 08 34 12 56 00 00 00 00 40 CB B9"), platform::reply(kDone),
                 platform::reply(kDone), platform::reply(kDone)});
  EXPECT_EQ(c_led_on_zemr(handle), 0u);
  EXPECT_EQ(c_led_off_zemr(handle), 0u);
  EXPECT_EQ(c_write_reader_e2prom_zemr(handle, 30, 3), 0u);
  uint8_t value = 0;
  EXPECT_EQ(c_read_reader_e2prom_zemr(handle, 30, &value), 0u);
  EXPECT_EQ(value, 7);
  uint32_t id = 0;
  EXPECT_EQ(zemr_c_read_reader_id(handle, &id, nullptr), 0u);
  EXPECT_EQ(id, 0x1234u);
  EXPECT_EQ(c_sleep_on(handle), 0u);
  EXPECT_EQ(c_reader_sleep_on_zemr(handle), 0u);
  // Mode 0 sends its value as a data byte, 01 F3 01 01, while the two sleep exports before it send
  // the command without data, 01 F3 00.
  EXPECT_EQ(c_reader_set_sleep(handle, 0, 1), 0u);
  EXPECT_EQ(written(),
            "01 F4 01 01 9E F8 01 F4 01 00 17 E9 01 F9 02 1E 03 26 3D 01 FA 01 1E F3 00 "
            "01 F6 00 37 4B 01 F3 00 8F 35 01 F3 00 8F 35 01 F3 01 01 9B 74");
  EXPECT_EQ(c_reader_set_service_zemr(handle, 1), 79u);
  EXPECT_EQ(c_set_mode_125(0, 1), 255u);
  EXPECT_EQ(c_get_in_data(-1, nullptr), 63u);
}

// The mode 125 command tells a failed write (255) from a missing answer (63, as in the command
// table); the LED command gives 63 for both.
TEST_F(ReaderControlExportTest, FailedWriteOfMode125Is255) {
  device.refuse_write = true;
  EXPECT_EQ(c_set_mode_125(handle, 1), 255u);
  EXPECT_EQ(c_led_on_zemr(handle), 63u);
}

// End to end: the exports against the virtual reader in-process.
class ReaderControlSimTest : public testing_reader::SimTest {
 protected:
  // A reference to the virtual reader's live state, so each check sees what the preceding command
  // changed. In these tests the name reader is the fixture's virtual reader and hides the
  // namespace of the same name.
  sim::ReaderControlState& state() { return reader.state<sim::ReaderControlState>(); }
};

// Checks effects instead of bytes: each export must return 0 and also leave its value in the
// virtual reader.
TEST_F(ReaderControlSimTest, LedRfTestAndModes) {
  EXPECT_EQ(c_led_on_zemr(handle), 0u);
  EXPECT_TRUE(state().led);
  EXPECT_EQ(c_led_off_zemr(handle), 0u);
  EXPECT_FALSE(state().led);
  const uint8_t rf[4] = {0x01, 0x80, 0x40, 0x0F};
  EXPECT_EQ(c_reader_set_rfid_zemr(handle, rf), 0u);
  // The extra parentheses keep the commas of the array type and its initializer from splitting the
  // macro's arguments.
  EXPECT_EQ(state().rf_settings, (std::array<uint8_t, 4>{0x01, 0x80, 0x40, 0x0F}));
  EXPECT_EQ(c_reader_send_test_zemr(handle, 7), 0u);
  // Compared as an optional, so a test signal that never arrived fails the check instead of
  // passing for some default number.
  EXPECT_EQ(state().test_signal, std::optional<uint8_t>(7));
  EXPECT_EQ(c_set_mode_125(handle, 2), 0u);
  EXPECT_EQ(state().mode_125, 2);
  EXPECT_EQ(c_reader_set_service_zemr(handle, 0), 0u);
  EXPECT_TRUE(state().service);
  EXPECT_EQ(c_sleep_on(handle), 0u);
  EXPECT_TRUE(state().asleep);
  // The field-off value under the LEN frame of a reader module.
  ASSERT_EQ(c_set_protocol_type(4098), 0u);
  // Driver and virtual reader hold separate protocol settings. Both must change, or the request
  // would arrive in a frame the other end does not expect.
  reader.settings().protocol = 4098;
  EXPECT_EQ(c_reader_set_auto_off_zemr(handle, 9), 0u);
  EXPECT_EQ(state().auto_off, 9);
}

TEST_F(ReaderControlSimTest, EepromAndOperationMode) {
  EXPECT_EQ(c_write_reader_e2prom_zemr(handle, 200, 0x5A), 0u);
  uint8_t value = 0;
  EXPECT_EQ(c_read_reader_e2prom_zemr(handle, 200, &value), 0u);
  EXPECT_EQ(value, 0x5A);
  EXPECT_EQ(c_reader_set_operation_mode(handle, 0, 3, 0), 0u);
  EXPECT_EQ(state().eeprom[30], 3);
  // Storing alone must not restart the reader; the count rises to 1 only after the later call
  // whose last argument is 1.
  EXPECT_EQ(state().restarts, 0u);
  uint8_t mode = 0;
  EXPECT_EQ(c_reader_get_operation_mode(handle, 0, &mode), 0u);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(c_reader_set_operation_mode(handle, 0, 0, 1), 0u);
  EXPECT_EQ(state().restarts, 1u);
  EXPECT_EQ(state().active_mode, 0);
}

TEST_F(ReaderControlSimTest, ReaderReportsUnaskedAfterRestartInReportMode) {
  // The tag has to be in the field before the mode is applied, since the report is produced by the
  // restart that the next call causes.
  reader.field().place<sim::UniqueTag>(sim::from_hex("01 02 03 04 05 06 07 08"));
  EXPECT_EQ(c_reader_set_operation_mode(handle, 0, sim::kModeReportUnasked, 1), 0u);
  uint8_t data[256] = {};
  EXPECT_EQ(c_get_in_data(handle, data), 0u);
  // Nine bytes are compared: the length 8 and the eight bytes of the tag.
  EXPECT_EQ(to_hex(data, 9), "08 01 02 03 04 05 06 07 08");
  // Nothing more comes.
  EXPECT_EQ(c_get_in_data(handle, data), 63u);
}

TEST_F(ReaderControlSimTest, UnaskedFrameUnderEveryProtocol) {
  // Pairs the protocol type set in the driver with the frame the reader sends. The kind is passed
  // to send_unasked directly, so the virtual reader's own protocol setting needs no change here.
  const struct {
    int32_t protocol;
    sim::FrameKind kind;
  } kinds[] = {{3, sim::FrameKind::classic},
               {2, sim::FrameKind::sum},
               {4, sim::FrameKind::intprotv4},
               {4098, sim::FrameKind::len},
               {4100, sim::FrameKind::tunnel}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.protocol);
    ASSERT_EQ(c_set_protocol_type(k.protocol), 0u);
    // A sequence value that answers no request of the host.
    sim::Reply frame = sim::ok(sim::from_hex("AA BB CC"));
    frame.sequence = 0x5A;
    reader.send_unasked(frame, k.kind);
    // Cleared on each pass: all frames carry the same AA BB CC, so an old buffer could hide a
    // protocol under which nothing was stored.
    uint8_t data[256] = {};
    EXPECT_EQ(c_get_in_data(handle, data), 0u);
    EXPECT_EQ(to_hex(data, 4), "03 AA BB CC");
  }
  // A corrupted frame is refused.
  ASSERT_EQ(c_set_protocol_type(3), 0u);
  // Affects the next frame only, so it has to be armed before the frame is sent.
  reader.corrupt_checksum_next();
  reader.send_unasked(sim::ok(sim::from_hex("AA BB CC")), sim::FrameKind::classic);
  uint8_t data[256] = {};
  EXPECT_EQ(c_get_in_data(handle, data), 63u);
}

TEST_F(ReaderControlSimTest, ReaderIdentification) {
  reader.identity().set_reader_id(0x561234, true);
  uint32_t id = 0;
  uint8_t data[256] = {};
  EXPECT_EQ(c_read_reader_id_zemr(handle, &id, data), 0u);
  EXPECT_EQ(id, 0x561234u);
  EXPECT_EQ(data[0], 8);
  // The flag goes with the identifier's width: true for the three-byte 0x561234, false for the
  // two-byte 0xBEEF. As id still holds the first value, the full comparison also shows that no 56
  // is left in the upper byte.
  reader.identity().set_reader_id(0xBEEF, false);
  EXPECT_EQ(zemr_c_read_reader_id(handle, &id, nullptr), 0u);
  EXPECT_EQ(id, 0xBEEFu);
}

// Each fault is good for one reply and is armed right before the call it should hit. A wrong
// checksum, silence and a reply one byte short all end in 63, and the EEPROM output keeps its
// 0xEE.
TEST_F(ReaderControlSimTest, FaultsGiveFailures) {
  reader.corrupt_checksum_next();
  EXPECT_EQ(c_led_on_zemr(handle), 63u);
  reader.silence_next();
  uint8_t value = 0xEE;
  EXPECT_EQ(c_read_reader_e2prom_zemr(handle, 30, &value), 63u);
  EXPECT_EQ(value, 0xEE);
  reader.truncate_next(1);
  uint32_t id = 0;
  EXPECT_EQ(c_read_reader_id_zemr(handle, &id, nullptr), 63u);
}

}  // namespace
}  // namespace zem
