// SPDX-License-Identifier: Apache-2.0
// zemctl run as a user runs it, against the virtual reader (--simulate): its output,
// its JSON, its trace and its exit codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/zemsim_child.hpp"
#include "tests/zemctl_run.hpp"

namespace {

using zem::testing_tool::contains;
using zem::testing_tool::run;
using zem::testing_tool::ToolRun;
using zem::testing_tool::zemctl;

// Runs zemctl with environment settings in front ("NAME=value ").
ToolRun zemctl_with(const std::string& environment, const std::string& args) {
  // The assignments stand in front of the program name, so the shell sets them for this one
  // command and the test process keeps its own environment. The text must end in a blank; without
  // it the value would run on into the path of zemctl.
  return run(environment + std::string(ZEM_BINARY_DIR) + "/zemctl " + args);
}

// Settings are compared with their line end, so a longer value such as 13560 would not pass for
// 1356. The text is searched in pieces because the sections also hold values that differ from run
// to run.
TEST(Zemctl, DemoShowsVersionSettingsAndTheReader) {
  ToolRun r = zemctl("--simulate demo");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "== version ==\ndriver_version: 16.85\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "== settings ==")) << r.output;
  EXPECT_TRUE(contains(r.output, "interface_type: 1356\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "protocol_type: 3\n")) << r.output;
  // The virtual reader sits behind a pseudo-terminal whose number the system picks at each run, so
  // only the directory is compared.
  EXPECT_TRUE(contains(r.output, "port: /dev/pts/")) << r.output;
  // 0xF6 data 34 12 ... 40: a 16-bit identifier 0x1234.
  EXPECT_TRUE(contains(r.output, "== reader-id ==\nreader_id: 4660\nreader_id_data: 34 12 00 00 00 00 00 40\n"))
      << r.output;
}

// The same command is run in three forms, as JSON, traced and plain, so that the decoded fields
// can be checked against the bytes on the line.
TEST(Zemctl, JsonAndTrace) {
  ToolRun r = zemctl("--simulate --json reader-id");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // The object is matched from brace to brace, which fixes the order of the fields too. Byte
  // strings appear in JSON without blanks. The version 4181 is 0x1055, the same as the first two
  // bytes of device_data, 55 10, read with the low byte first.
  EXPECT_TRUE(contains(r.output,
                       "{\"command\": \"reader-id\", \"reader_id\": 4660, \"reader_id_data\": \"3412000000000040\", "
                       "\"version\": 4181, \"device_data\": \"55105A454D520001\", "
                       "\"result\": 0, \"meaning\": \"success\"}"))
      << r.output;

  r = zemctl("--simulate --trace reader-id");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // The match begins at "ms" because the time in front of it varies. The third byte is the number
  // of data bytes, here 00, and the last two are the CRC.
  EXPECT_TRUE(contains(r.output, "ms write 01 F6 00 37 4B\n")) << r.output;
  // The answer is traced in the two pieces in which it is read. Its third byte, 08, announces
  // eight data bytes, so the frame has 3 + 8 + 2 = 13 bytes: the first read takes 5, including the
  // data bytes 34 12, and 8 remain, the six other data bytes and the CRC 50 E1.
  EXPECT_TRUE(contains(r.output, "ms read  01 00 08 34 12")) << r.output;  // the 5-byte header first
  EXPECT_TRUE(contains(r.output, "00 40 50 E1\n")) << r.output;           // then the rest with its CRC
  // Without --trace nothing is traced.
  EXPECT_FALSE(contains(zemctl("--simulate reader-id").output, "write"));
}

TEST(Zemctl, SearchDeviceInformationAndKeyLoading) {
  // A pseudo-terminal has no DSR: the tool asks the reader at once, which reports the
  // first demo transponder of the mask's families.
  ToolRun r = zemctl("--simulate search 0x0100 1");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "dsr: not readable\ntype_bits: 256\nid: ")) << r.output;
  EXPECT_TRUE(contains(r.output, "transponder_type: ")) << r.output;

  r = zemctl("--simulate device-info");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "version: 4181\ndevice_data: 55 10 5A 45 4D 52 00 01\n")) << r.output;

  // The key comes from a file or standard input; only scrambled frames show.
  const std::string file = testing::TempDir() + "zemctl_key.txt";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("00 11 22 33\n44 55\n", f);
  std::fclose(f);
  r = zemctl("--simulate --trace load-key 3 " + file);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "key_number: 3\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "write 01 D8 04 ")) << r.output;
  EXPECT_TRUE(contains(r.output, "write 01 18 07 03 ")) << r.output;
  r = zemctl("--simulate load-key 4 < " + file);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  r = zemctl("--simulate load-key 4 - < /dev/null");
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_TRUE(contains(r.output, "1 to 249 hex bytes")) << r.output;
  r = zemctl("--simulate load-key 4 /nonexistent/key");
  EXPECT_EQ(r.exit_code, 2) << r.output;
  std::remove(file.c_str());
}

// The request is the same in each case; what differs is how the virtual reader is started and
// whether the port adds its sequence byte. The decoded reader identifier must not depend on
// either.
TEST(Zemctl, EveryFramingThroughTheVirtualReader) {
  struct Case {
    const char* options;
    const char* written;  // the request as traced
  };
  // The expected text includes the line end. That is what tells the framings apart: the plain
  // frame must stop after the CRC 37 4B, the sequenced one must carry exactly one more byte, 01.
  const Case cases[] = {
      {"--simulate --port-type 2", "write 01 F6 00 37 4B 01\n"},   // sequenced port: link sequence byte 1
      {"--simulate=child", "write 01 F6 00 37 4B\n"},               // zemsim as a child process
      {"--simulate=child --port-type 2", "write 01 F6 00 37 4B 01\n"},
  };
  for (const auto& c : cases) {
    // Adds the options to the message of a failed check inside this pass, since the checks
    // themselves are the same lines for each case.
    SCOPED_TRACE(c.options);
    ToolRun r = zemctl(std::string(c.options) + " --trace reader-id");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(contains(r.output, c.written)) << r.output;
    EXPECT_TRUE(contains(r.output, "reader_id: 4660\n")) << r.output;
  }
}

TEST(Zemctl, ExitCodesAndErrorMessages) {
  struct Case {
    const char* args;
    int exit_code;
    const char* message;
  };
  const Case cases[] = {
      {"", 2, "no command given"},
      {"frobnicate", 2, "unknown command frobnicate"},
      {"--timeout x version", 2, "timeout must be 1..4999 ms, not \"x\""},
      {"--bogus version", 2, "unknown option --bogus"},
      {"--protocol 5 version", 2, "--protocol takes 2, 3, 4, 4097, 4098, 4099, 4100, or -1 automatic, not \"5\""},
      {"--simulate --sim-option --nonsense reader-id", 2, "unknown option --nonsense"},
      {"--simulate --port /dev/ttyS0 reader-id", 2, "exclude each other"},
      {"--port /nonexistent/zem reader-id", 3, "cannot open /nonexistent/zem: No such file or directory"},
      // The reader answers 0xF6 with status 10: a transponder-level result.
      {"--simulate --sim-option --answer-status=0xF6=10 reader-id", 1,
       "reader-id: the reader's status for its identification (c_read_reader_id result 10)"},
      {"version", 0, "driver_version: 16.85"},
      // Emulation mode opens no port.
      {"--emul settings", 0, "handle: -1\n"},
      // Settings are refused with what is allowed, never with a link failure's text.
      {"--timeout 5000 version", 2, "timeout must be 1..4999 ms, not \"5000\""},
      {"--timeout 0 version", 2, "timeout must be 1..4999 ms, not \"0\""},
      {"--timeout 4999 version", 0, "driver_version"},
      {"--interface-type 900 version", 2,
       "--interface-type takes a band: 125 (125 kHz), 1356 (13.56 MHz), 868 (868 MHz), or a line mode 5, 16, not \"900\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ToolRun r = zemctl(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
    EXPECT_TRUE(contains(r.output, c.message)) << r.output;
  }
}

TEST(Zemctl, JsonDemoIsOneArrayOfCommandObjects) {
  ToolRun r = zemctl("--simulate --json demo");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // The test has to stop here on empty output: front() may not be called on an empty string, and
  // size() - 2 would wrap round.
  ASSERT_FALSE(r.output.empty());
  EXPECT_EQ(r.output.front(), '[') << r.output;
  // run() merges standard error into the output, so this check and the one before it also fail if
  // a message is printed in front of the array or after it.
  EXPECT_EQ(r.output.substr(r.output.size() - 2), "]\n") << r.output;
  EXPECT_TRUE(contains(r.output, "{\"command\": \"version\", \"driver_version\": \"16.85\"")) << r.output;
  EXPECT_TRUE(contains(r.output, "{\"command\": \"settings\", \"port\": \"/dev/pts/")) << r.output;
}

TEST(Zemctl, HelpListsTheCommands) {
  ToolRun r = zemctl("--help");
  EXPECT_EQ(r.exit_code, 0);
  // A sample of commands and options, not the complete list; a new command does not have to be
  // added here.
  for (const char* name : {"version", "settings", "identify", "demo", "--simulate", "--trace", "--json"})
    EXPECT_TRUE(contains(r.output, name)) << name;
}

TEST(Zemctl, ZemaLogOfALoggerNeverStartedSaysSoInsteadOfShowingEmptyMemory) {
  // Addressed: the demo field holds other transponders that answer unaddressed requests.
  ToolRun r = zemctl("--simulate zema-log 4 --id E01A000087654321");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "started: no\nsamples: 0\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "never started")) << r.output;
  // The code of an empty memory is no temperature.
  EXPECT_FALSE(contains(r.output, "-98.10")) << r.output;
  r = zemctl("--simulate --json zema-log --id E01A000087654321");
  EXPECT_TRUE(contains(r.output, "\"started\": false, \"samples\": 0")) << r.output;
  EXPECT_EQ(zemctl("--simulate zema-log --svg").exit_code, 2);
}

TEST(Zemctl, ZemaLogWithIsoTimesDegreesAndAnSvgChart) {
  // One virtual reader for both commands, so that the log started by the first is read
  // by the second.
  zem::bench::ZemsimChild sim({"--demo", "zema"});
  ASSERT_FALSE(sim.path().empty());
  const std::string port = "--port " + sim.path() + " ";
  ToolRun r = zemctl(port + "zema-start 1 0 --id E01A000087654321");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string svg = std::string(ZEM_BINARY_DIR) + "/zema_log_test.svg";
  std::remove(svg.c_str());
  // More samples asked for than a just-started logger has taken: only those taken.
  r = zemctl(port + "zema-log 60 --id E01A000087654321 --svg " + svg);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "started: yes\n")) << r.output;
  // ISO 8601 with a four-digit year, the logger's local time.
  EXPECT_TRUE(std::regex_search(r.output, std::regex("\nstart: 20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\n")))
      << r.output;
  EXPECT_TRUE(std::regex_search(r.output, std::regex("only [0-9]+ samples taken so far"))) << r.output;
  EXPECT_FALSE(contains(r.output, "-98.10")) << r.output;
  EXPECT_TRUE(contains(r.output, "svg: " + svg)) << r.output;
  FILE* f = std::fopen(svg.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char head[5] = {};
  EXPECT_EQ(std::fread(head, 1, 4, f), 4u);
  std::fclose(f);
  EXPECT_EQ(std::string(head), "<svg");
}

// The expected records follow a pattern that helps when reading the values: record n is stamped n
// times ten minutes after 12:00, and its ten data bytes count up from n times 0x10. Record 4
// therefore has 12:40 and 40 to 49.
TEST(Zemctl, ZemlogClockCountersAndDatasets) {
  ToolRun r = zemctl("--simulate zemlog-clock");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "clock: 2026-12-24 13:05:00\n")) << r.output;
  r = zemctl("--simulate zemlog-counters 33");
  // The records are numbered from 0, so a count of six means that record 5 is the last one.
  EXPECT_TRUE(contains(r.output, "dataset_count: 6\ndataset_number: 6\n")) << r.output;
  // With a start and no further number, the listing runs to the last record: from 4 that is 4 and
  // 5.
  r = zemctl("--simulate zemlog-datasets 33 4");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "record  time                 data\n"
                                 "4       2026-12-24 12:40:00  40 41 42 43 44 45 46 47 48 49\n"
                                 "5       2026-12-24 12:50:00  50 51 52 53 54 55 56 57 58 59\n"))
      << r.output;
  // The further number bounds the listing, so it stops at record 2 although more follow. In CSV
  // form the data bytes are joined without blanks, which keeps them one field.
  r = zemctl("--simulate zemlog-datasets 33 1 2 --csv");
  EXPECT_TRUE(contains(r.output, "record,time,data\n1,2026-12-24 12:10:00,10111213141516171819\n"
                                 "2,2026-12-24 12:20:00,20212223242526272829\n"))
      << r.output;
  // The device type 31 is turned down as a wrong argument, exit code 2, where 33 is accepted.
  r = zemctl("--simulate zemlog-counters 31");
  EXPECT_EQ(r.exit_code, 2) << r.output;
  // The device's own parameter bytes come only from a reader that marks a zemlog device.
  r = zemctl("--simulate --sim-option --reader-id --sim-option \"34 12 00 00 00 00 01 40\" zemlog-params");
  // The identifier bytes passed in above differ from the usual 34 12 00 00 00 00 00 40 in the
  // seventh byte alone, 01 instead of 00. That is enough for the device to be reported as a zemlog
  // one.
  EXPECT_TRUE(contains(r.output, "zemlog_device: yes\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "parameter_2: 86400\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "ee_bytes_14_15: 05 3C\n")) << r.output;
}

TEST(Zemctl, ZemlSensorValuesWithUnits) {
  ToolRun r = zemctl("--simulate zeml-sensor-read");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "sensor_id: 0x240001\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "pressure: 1000.09 mbar\ntemperature: 20.07 °C\n")) << r.output;
  r = zemctl("--simulate --json zeml-sensor-info");
  EXPECT_TRUE(contains(r.output, "\"channel_codes\": \"0401\"")) << r.output;
}

// Every line of the text, in order.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the line ends. An empty line in the middle gives an empty entry, while a line
  // end at the very end of the text gives none.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search resumes one character after the last hit, so overlapping hits count: "aa" occurs
  // twice in "aaa". The part must not be empty, as an empty one matches at each position.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// --- discovery -----------------------------------------------------------------------

TEST(Zemctl, ScanListsEveryTransponderOnEveryBand) {
  ToolRun r = zemctl("--simulate scan");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // ISO 15693 UIDs most significant byte first, the other identifiers as they come.
  for (const char* line : {"1356  ISO 15693  E0 04 01 10 1A 2B 3C 4D\n", "1356  ISO 15693  E0 05 00 00 00 C0 FF EE\n",
                           "1356  ISO 14443A NTAG213  04 6A 2B 11 93 5C 80\n", "1356  zemd  5A 45 4D 44 00 00 00 01\n",
                           "1356  I-CODE1  49 43 31 00 00 00 00 03\n", "125  Unique  00 00 00 1F 2E 3D 4C 5B\n",
                           "868  EPC Gen 2  E2 80 11 60 60 00 02 04 AA BB CC DD\n",
                           "1356  zemg/PicoTag  5A 47 00 00 00 00 00 02\n", "\ncount: "})
    EXPECT_TRUE(contains(r.output, line)) << line << r.output;

  // One band, as JSON: the list is an array of objects with the band as a number.
  r = zemctl("--simulate --json scan 868");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output.rfind("{\"command\": \"scan\", \"transponders\": [{\"band\": 868, \"type_name\": \"EPC Gen 2\", \"id\": "
                           "\"E280116060000204AABBCCDD\"}, {\"band\": 868, \"type_name\": \"EPC Gen 2\", \"id\": "
                           "\"300833B2DDD901400000000000001234\"}",
                           0),
            0u)
      << r.output;
  EXPECT_TRUE(contains(r.output, "], \"count\": ")) << r.output;
  EXPECT_EQ(r.output.substr(r.output.size() - 37), ", \"result\": 0, \"meaning\": \"success\"}\n") << r.output;
  // --interface-type chooses the band when none is given.
  r = zemctl("--simulate --interface-type 125 scan");
  EXPECT_TRUE(contains(r.output, "125  FDX-B  ")) << r.output;
  EXPECT_FALSE(contains(r.output, "1356  ")) << r.output;
}

TEST(Zemctl, PortsListsDevicesAndProbesForAReader) {
  ToolRun r = zemctl("--simulate ports --probe /nonexistent/zem");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // A path named on the command line is listed even if it does not exist, and the command still
  // succeeds.
  EXPECT_TRUE(contains(r.output, "/nonexistent/zem  given  no such device\n")) << r.output;
  // With --probe the reader's identifier follows the port, here 4660, so the port has really been
  // asked.
  EXPECT_TRUE(contains(r.output, "  virtual reader  reader  4660\n")) << r.output;
  r = zemctl("--simulate --json ports");
  EXPECT_TRUE(contains(r.output, "{\"path\": \"/dev/pts/")) << r.output;
  // The closing brace directly after the kind shows that without --probe an entry carries no probe
  // result.
  EXPECT_TRUE(contains(r.output, "\"kind\": \"virtual reader\"}")) << r.output;
}

TEST(Zemctl, WatchPrintsArrivalsAndDepartures) {
  // The transponders leave the field 600 ms after the first request; rounds every
  // 300 ms and a hold-off of 500 ms see them come and go within 2500 ms.
  ToolRun r = zemctl(
      "--simulate --sim-option --leave-after-ms --sim-option 600 watch --bands 868 --period 300 --hold-off 500 "
      "--duration 2500");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::vector<std::string> lines = lines_of(r.output);
  std::vector<std::string> arrived, departed;
  // "2026-12-24T10:00:00.015Z  arrived  868  EPC Gen 2  E2 80 ...  seen 1[  rssi 80]"
  const auto transponder = [](const std::string& rest) { return rest.substr(0, rest.find("  seen ")); };
  for (const std::string& l : lines) {
    if (l.size() > 26 && l.compare(24, 11, "  arrived  ") == 0) arrived.push_back(transponder(l.substr(35)));
    if (l.size() > 26 && l.compare(24, 12, "  departed  ") == 0) {
      EXPECT_FALSE(arrived.empty()) << "a departure before any arrival\n" << r.output;
      departed.push_back(transponder(l.substr(36)));
    }
  }
  // Every transponder arrived once and departed once (departures of one round in the
  // order of their identifiers).
  std::sort(departed.begin(), departed.end());
  std::vector<std::string> arrived_sorted = arrived;
  std::sort(arrived_sorted.begin(), arrived_sorted.end());
  EXPECT_EQ(arrived_sorted, departed) << r.output;
  EXPECT_NE(std::find(arrived.begin(), arrived.end(), "868  EPC Gen 2  E2 80 11 60 60 00 02 04 AA BB CC DD"),
            arrived.end())
      << r.output;
  EXPECT_NE(std::find(arrived.begin(), arrived.end(),
                      "868  EPC Gen 2  30 08 33 B2 DD D9 01 40 00 00 00 00 00 00 12 34"),
            arrived.end())
      << r.output;
  const std::string n = std::to_string(arrived.size());
  EXPECT_TRUE(contains(r.output, "events: " + std::to_string(2 * arrived.size()) + "\narrived: " + n +
                                     "\ndeparted: " + n + "\n"))
      << r.output;
  // ISO 8601 time stamps in front of each event.
  EXPECT_EQ(lines.at(1).size() > 24 ? lines[1].substr(4, 1) + lines[1].substr(10, 1) + lines[1].substr(23, 1) : "",
            "-TZ")
      << r.output;

  // JSON: one object a line and event, then the command's object.
  r = zemctl("--simulate --json watch --count 2 --bands 868");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(count_of(r.output, "{\"event\":\"arrived\",\"band\":868,\"type\":131,\"type_name\":\"EPC Gen 2\",\"id\":\""), 2u)
      << r.output;
  EXPECT_TRUE(contains(r.output, "{\"command\": \"watch\", \"events\": 2, \"arrived\": 2, ")) << r.output;
  EXPECT_EQ(zemctl("--simulate watch --period x").exit_code, 2);

  // CSV: a header line and the same columns.
  r = zemctl("--simulate watch --csv --count 1 --bands 868");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "event,band,type,type_name,id,first_seen,last_seen,count,rssi\narrived,868,131,EPC Gen 2,"))
      << r.output;
}

// --- whole memories ------------------------------------------------------------------

// An operation of more than a second shows a progress bar on a terminal's standard
// error, and none when standard error is not a terminal or under --json.
TEST(Zemctl, ProgressBarOnlyOnATerminal) {
  // Without script there is no way here to give zemctl a terminal, so the test is skipped and does
  // not fail on such a machine.
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) for a terminal";
  // The delay makes the dump slow enough for the bar: 28 blocks at one request each already take
  // 28 x 40 = 1120 ms.
  const std::string slow = "--simulate --sim-option --turnaround-ms --sim-option 40 ";
  auto on_terminal = [&](const std::string& args) {
    // script runs the command on a pseudo-terminal and copies what appears there to its own
    // output, where run() collects it. -e passes on the exit code of zemctl, and the recording
    // goes to /dev/null. The arguments end up inside double quotes, so they must not contain any.
    return run("script -qec \"" + std::string(ZEM_BINARY_DIR) + "/zemctl " + slow + args + "\" /dev/null");
  };
  ToolRun r = on_terminal("dump");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "/28 blocks")) << r.output;
  EXPECT_TRUE(contains(r.output, "] 28/28 blocks")) << r.output;
  r = on_terminal("--json dump");
  EXPECT_FALSE(contains(r.output, "/28 blocks")) << r.output;
  // In a direct run standard error goes into the pipe that run() reads, so it is no terminal and
  // the same slow dump must stay without a bar.
  r = zemctl(slow + "dump");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_FALSE(contains(r.output, "/28 blocks")) << r.output;
}

// --- writes --------------------------------------------------------------------------

TEST(Zemctl, WritesSayWhatTheyWroteAndRefuseDataOfAnotherSize) {
  ToolRun r = zemctl("--simulate iso15693-write 3 01020304");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "wrote 4 bytes to block 3: 01 02 03 04\n")) << r.output;
  // 8 bytes for a 4-byte block: refused before anything is written.
  r = zemctl("--simulate -v iso15693-write 3 0102030405060708");
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_TRUE(contains(r.output, "DATA has 8 bytes, block 3 of this transponder has 4\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "usage: zemctl [options] iso15693-write BLOCK DATA [UID]\n")) << r.output;
  EXPECT_EQ(count_of(r.output, ": -> command"), 1u) << r.output;  // the block read alone
  r = zemctl("--simulate --json hf14a-write 6 CAFEBABE");
  EXPECT_TRUE(contains(r.output, "\"written_to\": \"page 6\", \"written_bytes\": 4, \"written\": \"CAFEBABE\"")) << r.output;
  r = zemctl("--simulate epc-write 3 0 CAFEBA");
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_TRUE(contains(r.output, "whole words")) << r.output;
  // A NAK of the transponder is a failure at transponder level.
  r = zemctl("--simulate hf14a-write 200 CAFEBABE");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(contains(r.output, "hf14a-write: the transponder refused the write (NAK) (iso14443a_write_transparent result 49)")) << r.output;
}

// --- errors and conventions ----------------------------------------------------------

TEST(Zemctl, UsageErrorsComeBeforeAnyTraffic) {
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"--simulate --trace reader-id extra", "reader-id: too many arguments (1)\nusage: zemctl [options] reader-id\n"},
      {"--simulate --trace iso15693-read", "iso15693-read: missing argument\nusage: zemctl [options] iso15693-read BLOCK [UID]\n"},
      {"--simulate --trace dump --bogus", "dump: unknown option --bogus\n"},
      {"--simulate --trace watch --count", "watch: --count needs a value\n"},
      {"--simulate --trace --interface-type 1356 epc-read 2 0 12",
       "epc-read works at 868 MHz (--interface-type 868), not at 13.56 MHz\n"},
      {"--simulate --trace --interface-type 868 hf14a-uid",
       "hf14a-uid works at 13.56 MHz (--interface-type 1356), not at 868 MHz\n"},
      {"--simulate --trace --interface-type 125 iso15693-read 0",
       "iso15693-read works at 13.56 MHz (--interface-type 1356), not at 125 kHz\n"},
      {"--simulate --trace --interface-type 1356 titan-read 32",
       "titan-read works at 125 kHz (--interface-type 125), not at 13.56 MHz\n"},
      {"--simulate --trace --interface-type 125 zema-state",
       "zema-state works at 13.56 MHz or 868 MHz (--interface-type 1356 or 868), not at 125 kHz\n"},
      {"--simulate --trace --protocol 3 cn-identity", "cn-identity needs --protocol 4097\n"},
      {"--emul --trace iso15693-uid", "iso15693-uid does not work in emulation mode (--emul): it needs a reader"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ToolRun r = zemctl(c.args);
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_TRUE(contains(r.output, c.message)) << r.output;
    EXPECT_FALSE(contains(r.output, "trace ")) << r.output;  // nothing went to the reader
  }
  // The band or protocol is chosen where only one fits.
  ToolRun r = zemctl("--simulate epc-read 2 0 12");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "data: E2 80 11 05 20 00 DD CC BB AA 04 02\n")) << r.output;
  r = zemctl("--simulate cn-identity");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "text: FW V1.23\n")) << r.output;
  // Emulation mode runs what needs no reader.
  EXPECT_EQ(zemctl("--emul version").exit_code, 0);
  // A refused band never reaches the port: a port that does not exist is not opened.
  r = zemctl("--port /dev/zemdrv-no-such-port --interface-type 868 hf14a-uid");
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_FALSE(contains(r.output, "cannot open")) << r.output;
}

// The bands a command's help declares ("band: --interface-type 1356 (...)", "bands:
// --interface-type 1356 or 868"), in order; none for a command of any band.
std::vector<std::string> declared_bands(const std::string& help) {
  std::vector<std::string> bands;
  for (const char* key : {"\n  band: --interface-type ", "\n  bands: --interface-type "}) {
    const size_t at = help.find(key);
    if (at == std::string::npos) continue;
    const size_t start = at + std::string(key).size();
    std::istringstream words(help.substr(start, help.find('\n', start) - start));
    std::string word;
    while (words >> word && word[0] != '(')
      if (word != "or") bands.push_back(word);
  }
  return bands;
}

// Every command of a transponder family says the bands it works at (and is refused at
// any other): its family's bands in --help, or some of them; the commands of every band
// (the generic ones, the reader's own) and those that need no reader declare none.
TEST(Zemctl, EveryFamilyCommandDeclaresTheBandsOfItsFamily) {
  const ToolRun list = zemctl("--help");
  ASSERT_EQ(list.exit_code, 0);
  std::istringstream lines(list.output.substr(list.output.find("\ncommands, by band and family")));
  std::string line;
  std::vector<std::string> family;  // the bands of the group being read
  bool in_group = false;
  size_t checked = 0;
  while (std::getline(lines, line)) {
    if (line.size() > 1 && line[0] == ' ' && line[1] != ' ') {  // a group: " 13.56 MHz: ISO 15693"
      const std::string title = line.substr(1, line.find(':') - 1);
      family.clear();
      for (const auto& [name, number] : std::vector<std::pair<std::string, std::string>>{
               {"125 kHz", "125"}, {"13.56 MHz", "1356"}, {"868 MHz", "868"}})
        if (contains(title, name)) family.push_back(number);
      in_group = true;
      continue;
    }
    if (!in_group || line.size() < 3 || line.compare(0, 2, "  ") != 0 || line[2] == ' ') continue;
    const std::string name = line.substr(2, line.find(' ', 2) - 2);
    SCOPED_TRACE(name);
    const ToolRun help = zemctl("help " + name);
    const std::vector<std::string> declared = declared_bands(help.output);
    if (family.empty() || contains(help.output, "  needs no reader\n")) {
      EXPECT_TRUE(declared.empty()) << help.output;
    } else {
      EXPECT_FALSE(declared.empty()) << help.output;
      for (const std::string& band : declared)
        EXPECT_NE(std::find(family.begin(), family.end(), band), family.end()) << help.output;
    }
    ++checked;
  }
  EXPECT_GT(checked, 100u);  // the list was read
}

TEST(Zemctl, OpenFailuresGiveTheOperatingSystemsReason) {
  ToolRun r = zemctl("--port COM99 reader-id");
  EXPECT_EQ(r.exit_code, 3) << r.output;
  // COM ports count from 1 and the ttyS devices from 0, so COM99 becomes ttyS98. The message gives
  // both names, since the second is not what the user typed.
  EXPECT_TRUE(contains(r.output, "cannot open COM99: No such file or directory (COM99 is /dev/ttyS98)\n")) << r.output;
  r = zemctl_with("ZEMCTL_PORT=/nonexistent/zem ", "reader-id");
  EXPECT_EQ(r.exit_code, 3) << r.output;
  // The command line names no port here, so the message adds where the path came from.
  EXPECT_TRUE(contains(r.output, "cannot open /nonexistent/zem: No such file or directory (the port of ZEMCTL_PORT)"))
      << r.output;
  r = zemctl("--port /dev/null reader-id");
  EXPECT_EQ(r.exit_code, 3) << r.output;
  // /dev/null exists and can be opened, so the refusal must come from the check that the file is a
  // serial device.
  EXPECT_TRUE(contains(r.output, "cannot open /dev/null: Not a serial device")) << r.output;
  // A command that needs no port does not open the one of ZEMCTL_PORT.
  EXPECT_EQ(zemctl_with("ZEMCTL_PORT=/nonexistent/zem ", "version").exit_code, 0);
}

TEST(Zemctl, ErrorsAreJsonObjectsUnderJson) {
  ToolRun r = zemctl("--json --port /nonexistent/zem reader-id");
  EXPECT_EQ(r.exit_code, 3) << r.output;
  EXPECT_EQ(r.output,
            "{\"command\": \"reader-id\", \"error\": {\"kind\": \"link\", \"message\": \"cannot open /nonexistent/zem: No "
            "such file or directory\", \"os_error\": {\"number\": 2, \"text\": \"No such file or directory\"}}}\n");
  r = zemctl("--json --simulate --sim-option --answer-status=0xF6=10 reader-id");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_EQ(r.output,
            "{\"command\": \"reader-id\", \"result\": 10, \"meaning\": \"the reader's status for its identification\", "
            "\"error\": {\"kind\": \"transponder\", \"message\": \"reader-id: the reader's status for its identification "
            "(c_read_reader_id result 10)\"}}\n");
  r = zemctl("--json --simulate reader-id extra");
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_EQ(r.output,
            "{\"command\": \"reader-id\", \"error\": {\"kind\": \"usage\", \"message\": \"reader-id: too many arguments "
            "(1); usage: zemctl [options] reader-id\"}}\n");
}

TEST(Zemctl, AHangUpStopsTheDemoAtTheFirstLinkLoss) {
  // The reader answers three requests, then hangs up.
  ToolRun r = zemctl("--simulate --sim-option --hang-up-after --sim-option 3 demo");
  EXPECT_EQ(r.exit_code, 3) << r.output;
  EXPECT_TRUE(contains(r.output, "== reader-id ==\nreader_id: 4660\n")) << r.output;
  const std::string lost = "zemctl: the link to the reader was lost (Input/output error); stopping\n";
  ASSERT_TRUE(contains(r.output, lost)) << r.output;
  // The command that met the loss failed with 63, and nothing ran after it.
  const std::string before = r.output.substr(0, r.output.find(lost));
  const size_t last_header = before.rfind("\n== ");
  ASSERT_NE(last_header, std::string::npos) << r.output;
  EXPECT_TRUE(contains(before.substr(last_header), "the link to /dev/pts/")) << r.output;
  EXPECT_TRUE(contains(before.substr(last_header), " failed: Input/output error (result 63)")) << r.output;
  EXPECT_EQ(count_of(r.output.substr(r.output.find(lost)), "== "), 0u) << r.output;
}

TEST(Zemctl, HelpVersionAndDecodedTraces) {
  ToolRun r = zemctl("help epc-read");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output,
            "usage: zemctl [options] epc-read BANK START LENGTH [EPC]\n"
            "  read LENGTH bytes of a bank (0 reserved, 1 EPC, 2 TID, 3 user) from byte START\n"
            "  band: --interface-type 868 (chosen when --interface-type is absent)\n"
            "  example: zemctl epc-read 2 0 12\n");
  EXPECT_EQ(zemctl("epc-read --help").output, r.output);
  EXPECT_EQ(zemctl("help frobnicate").exit_code, 2);
  r = zemctl("--version");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "zemctl 16.85 (zemdrv 16.85)\n");

  r = zemctl("--simulate -v reader-id");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, " ms reader-id: -> command 0xF6 (reader: ReadReaderId), 0 data bytes, classic frame\n"))
      << r.output;
  EXPECT_TRUE(contains(r.output, " ms reader-id: <- status 0x00 (success), 8 data bytes, classic frame\n")) << r.output;
  EXPECT_FALSE(contains(r.output, "write 01 F6")) << r.output;
  r = zemctl("--simulate -vv --port-type 2 reader-id");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, " ms reader-id: -> command 0xF6 (reader: ReadReaderId), 0 data bytes, classic frame\n"))
      << r.output;
  EXPECT_TRUE(contains(r.output, " ms reader-id: <- status 0x00 (success), 8 data bytes, classic frame\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "ms write 01 F6 00 37 4B 01\n")) << r.output;
}

// -v names each command from the library's tables by the band and the frame kind it
// travels in: the same code is another family's command elsewhere.
TEST(Zemctl, DecodedTracesNameCommandsByBandAndFrameKind) {
  struct Case {
    const char* args;
    const char* line;  // the first decoded line
  };
  const Case cases[] = {
      {"--interface-type 125 identify",
       " ms identify: -> command 0x01 (125 kHz: UniqueIdentifier), 0 data bytes, classic frame\n"},
      {"--protocol 4098 identify", " ms identify: -> command 0x01 (LEGIC module: SearchTxp), 1 data byte, LEN frame\n"},
      {"--protocol 4100 identify",
       " ms identify: -> command 0x01 (LEGIC module: SearchTxp), 1 data byte, tunnelled frame\n"},
      {"--protocol 2 reader-id",
       " ms reader-id: -> command 0x99 (13.56 MHz reader: ReaderId), 0 data bytes, protocol 2 frame\n"},
      {"epc-read 2 0 4", " ms epc-read: -> command 0x30 (long-range reader: Epc), 8 data bytes, intprotv4 frame\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun r = zemctl(std::string("--simulate -v ") + c.args);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    const size_t first = r.output.find(" ms ");
    ASSERT_NE(first, std::string::npos) << r.output;
    EXPECT_EQ(r.output.substr(first, std::string(c.line).size()), c.line) << r.output;
  }
  // A tunnelled reply is read as its request's kind: the inner LEN reply's data count.
  const ToolRun r = zemctl("--simulate -v --protocol 4100 identify");
  EXPECT_TRUE(contains(r.output, " ms identify: <- status 0x00 (success), 7 data bytes, tunnelled frame\n")) << r.output;
}

}  // namespace
