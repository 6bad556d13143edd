// zemctl run as a user runs it, against the virtual reader (--simulate): its output,
// its JSON, its trace and its exit codes.
#include <gtest/gtest.h>

#include <string>

#include "tests/zemctl_run.hpp"

namespace {

using zem::testing_tool::contains;
using zem::testing_tool::ToolRun;
using zem::testing_tool::zemctl;

TEST(Zemctl, DemoShowsVersionSettingsAndTheReader) {
  ToolRun r = zemctl("--simulate demo");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "== version ==\ndriver_version: 16.85\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "== settings ==")) << r.output;
  EXPECT_TRUE(contains(r.output, "interface_type: 1356\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "protocol_type: 3\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "port: /dev/pts/")) << r.output;
  // 0xF6 data 34 12 ... 40: a 16-bit identifier 0x1234.
  EXPECT_TRUE(contains(r.output, "== identify ==\nreader_id: 4660\nreader_id_data: 34 12 00 00 00 00 00 40\n"))
      << r.output;
}

TEST(Zemctl, JsonAndTrace) {
  ToolRun r = zemctl("--simulate --json identify");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output,
                       "{\"command\": \"identify\", \"reader_id\": 4660, \"reader_id_data\": \"34 12 00 00 00 00 00 40\", "
                       "\"version\": 4181, \"device_data\": \"55 10 5A 45 4D 52 00 01\", "
                       "\"result\": 0, \"meaning\": \"success\"}"))
      << r.output;

  r = zemctl("--simulate --trace identify");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "ms write 01 F6 00 37 4B\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "ms read  01 00 08 34 12")) << r.output;  // the 5-byte header first
  EXPECT_TRUE(contains(r.output, "00 40 50 E1\n")) << r.output;           // then the rest with its CRC
  // Without --trace nothing is traced.
  EXPECT_FALSE(contains(zemctl("--simulate identify").output, "write"));
}

TEST(Zemctl, SearchDeviceInformationAndKeyLoading) {
  // A pseudo-terminal has no DSR: the tool asks the reader at once, which reports the
  // first demo transponder of the mask's families.
  ToolRun r = zemctl("--simulate search 0x0100 1");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "dsr: not readable\ntype_bits: 256\nidentifier: ")) << r.output;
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

TEST(Zemctl, EveryFramingThroughTheVirtualReader) {
  struct Case {
    const char* options;
    const char* written;  // the request as traced
  };
  const Case cases[] = {
      {"--simulate --port-type 2", "write 01 F6 00 37 4B 01\n"},   // sequenced port: link sequence byte 1
      {"--simulate=child", "write 01 F6 00 37 4B\n"},               // zemsim as a child process
      {"--simulate=child --port-type 2", "write 01 F6 00 37 4B 01\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    ToolRun r = zemctl(std::string(c.options) + " --trace identify");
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
      {"--timeout x version", 2, "--timeout needs a number"},
      {"--bogus version", 2, "unknown option --bogus"},
      {"--protocol 5 version", 2, "protocol type 5 refused: result 79 (parameter or operation not supported)"},
      {"--simulate --sim-option --nonsense identify", 2, "unknown option --nonsense"},
      {"--simulate --port /dev/ttyS0 identify", 2, "exclude each other"},
      {"--port /nonexistent/zem identify", 3,
       "cannot open port /nonexistent/zem: result 255 (no port: the port could not be opened or the setting was "
       "refused)"},
      // The reader answers 0xF6 with status 10: a transponder-level result.
      {"--simulate --sim-option --answer-status=0xF6=10 identify", 1,
       "identify: result 10 (status reported by the reader)"},
      {"version", 0, "driver_version: 16.85"},
      // Emulation mode opens no port.
      {"--emul settings", 0, "handle: -1\n"},
      {"--timeout 5000 version", 2, "timeout 5000 refused: result 63"},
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
  ASSERT_FALSE(r.output.empty());
  EXPECT_EQ(r.output.front(), '[') << r.output;
  EXPECT_EQ(r.output.substr(r.output.size() - 2), "]\n") << r.output;
  EXPECT_TRUE(contains(r.output, "{\"command\": \"version\", \"driver_version\": \"16.85\"")) << r.output;
  EXPECT_TRUE(contains(r.output, "{\"command\": \"settings\", \"port\": \"/dev/pts/")) << r.output;
}

TEST(Zemctl, HelpListsTheCommands) {
  ToolRun r = zemctl("--help");
  EXPECT_EQ(r.exit_code, 0);
  for (const char* name : {"version", "settings", "identify", "demo", "--simulate", "--trace", "--json"})
    EXPECT_TRUE(contains(r.output, name)) << name;
}

TEST(Zemctl, ZemaLogWithTimesDegreesAndAnSvgChart) {
  // A logger that was never started: four samples of code 0 (-98.1 degrees), one a second.
  const std::string svg = std::string(ZEM_BINARY_DIR) + "/zema_log_test.svg";
  std::remove(svg.c_str());
  ToolRun r = zemctl("--simulate zema-log 4 --svg " + svg);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "samples: 4\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "time: 00:00:00, 00:00:01, 00:00:02, 00:00:03\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "celsius: -98.10, -98.10, -98.10, -98.10\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "  -97.1 |")) << r.output;
  EXPECT_TRUE(contains(r.output, "svg: " + svg)) << r.output;
  FILE* f = std::fopen(svg.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char head[5] = {};
  EXPECT_EQ(std::fread(head, 1, 4, f), 4u);
  std::fclose(f);
  EXPECT_EQ(std::string(head), "<svg");
  EXPECT_EQ(zemctl("--simulate zema-log --svg").exit_code, 2);
}

TEST(Zemctl, ZemlogClockCountersAndDatasets) {
  ToolRun r = zemctl("--simulate zemlog-clock");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "clock: 2026-12-24 13:05:00\n")) << r.output;
  r = zemctl("--simulate zemlog-counters 33");
  EXPECT_TRUE(contains(r.output, "dataset_count: 6\ndataset_number: 6\n")) << r.output;
  r = zemctl("--simulate zemlog-datasets 33 4");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "record  time                 data\n"
                                 "4       2026-12-24 12:40:00  40 41 42 43 44 45 46 47 48 49\n"
                                 "5       2026-12-24 12:50:00  50 51 52 53 54 55 56 57 58 59\n"))
      << r.output;
  r = zemctl("--simulate zemlog-datasets 33 1 2 --csv");
  EXPECT_TRUE(contains(r.output, "record,time,data\n1,2026-12-24 12:10:00,10111213141516171819\n"
                                 "2,2026-12-24 12:20:00,20212223242526272829\n"))
      << r.output;
  r = zemctl("--simulate zemlog-counters 31");
  EXPECT_EQ(r.exit_code, 2) << r.output;
  // The device's own parameter bytes come only from a reader that marks a zemlog device.
  r = zemctl("--simulate --sim-option --reader-id --sim-option \"34 12 00 00 00 00 01 40\" zemlog-params");
  EXPECT_TRUE(contains(r.output, "zemlog_device: yes\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "parameter_2: 86400\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "ee_bytes_14_15: 05 3C\n")) << r.output;
}

TEST(Zemctl, ZemlSensorValuesWithUnits) {
  ToolRun r = zemctl("--simulate zeml-sensor-read");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "sensor_id: 0x240001\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "pressure_mbar: 1000.09\ntemperature_c: 20.07\n")) << r.output;
  r = zemctl("--simulate --json zeml-sensor-info");
  EXPECT_TRUE(contains(r.output, "\"channel_codes\": \"04 01\"")) << r.output;
}

}  // namespace
