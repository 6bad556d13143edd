// SPDX-License-Identifier: Apache-2.0
// zemctl finding readers by what they are, against fake sysfs trees: ports with the USB
// attributes, usb: port names, doctor's findings for each failure, the configuration
// file, and watch --reconnect with a re-plugged virtual reader (a new pseudo-terminal
// behind the same stable link).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "bench/zemsim_child.hpp"
#include "tests/zemctl_run.hpp"

namespace {

namespace fs = std::filesystem;
using zem::bench::ZemsimChild;
using zem::testing_tool::contains;
using zem::testing_tool::run;
using zem::testing_tool::ToolRun;

// Creates the parent directories first, so a caller can name a path deep in a tree that does not
// exist yet. An existing file is truncated, and the temporary stream closes at the end of the
// statement, so the text is there before a command starts. The added newline ends the value as
// sysfs attributes end.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text << "\n";
}

// A machine's / in a temporary directory: sys/ with the devices as sysfs shows them,
// dev/ with their nodes (links to real devices, such as a virtual reader's terminal)
// and dev/serial/by-id.
class FakeRoot {
 public:
  FakeRoot() {
    // mkdtemp replaces the XXXXXX in place, so the template has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/zemctl-root-XXXXXX";
    root_ = mkdtemp(name) != nullptr ? name : "";
  }
  ~FakeRoot() {
    // The overload with an error_code keeps the destructor from throwing. remove_all takes away
    // symbolic links themselves and does not follow them, so /dev/null or a reader's terminal
    // behind a node stays.
    std::error_code e;
    fs::remove_all(root_, e);
  }
  const std::string& path() const { return root_; }

  // Two adapters in one root need different tty names and different usb_port numbers: add() makes
  // symbolic links in directories named after them, and making a link that exists throws.
  struct Adapter {
    std::string tty;  // "ttyUSB0"
    std::string vendor, product_id, serial, manufacturer, product;
    std::string driver;      // "ftdi_sio", "cdc_acm"
    int latency_timer = -1;  // -1: the driver has none
    std::string node;        // what dev/<tty> leads to
    int usb_port = 1;
  };

  // A USB serial port (ttyUSB: port device below the interface) or an ACM device
  // (ttyACM: the interface is the tty's device).
  void add(const Adapter& a) {
    // The directory is named bus-port as in sysfs: usb_port 2 gives 1-2, and its first interface
    // below it is 1-2:1.0.
    const fs::path usb = fs::path(root_) / "sys/devices/pci0000:00/0000:00:14.0/usb1" / ("1-" + std::to_string(a.usb_port));
    write_file(usb / "idVendor", a.vendor);
    write_file(usb / "idProduct", a.product_id);
    write_file(usb / "serial", a.serial);
    write_file(usb / "manufacturer", a.manufacturer);
    write_file(usb / "product", a.product);
    const fs::path interface = usb / (usb.filename().string() + ":1.0");
    const fs::path drivers = fs::path(root_) / "sys/bus/usb/drivers" / a.driver;
    fs::create_directories(drivers);
    fs::create_directories(interface);
    // The driver's name is not written to a file. It is the last part of the path this link leads
    // to, such as ftdi_sio.
    fs::create_directory_symlink(drivers, interface / "driver");
    fs::path port = interface;
    // rfind with position 0 can match at the start alone, so this asks whether the name begins
    // with ttyUSB. Such a port gets a directory of its own below the interface, with its own
    // driver link and the latency timer. For ttyACM0 the port stays the interface itself.
    if (a.tty.rfind("ttyUSB", 0) == 0) {
      port = interface / a.tty;
      fs::create_directories(port);
      const fs::path serial_drivers = fs::path(root_) / "sys/bus/usb-serial/drivers" / a.driver;
      fs::create_directories(serial_drivers);
      fs::create_directory_symlink(serial_drivers, port / "driver");
      if (a.latency_timer >= 0) write_file(port / "latency_timer", std::to_string(a.latency_timer));
    }
    const fs::path cls = fs::path(root_) / "sys/class/tty" / a.tty;
    fs::create_directories(cls);
    // From this link a lookup by tty name climbs to the USB attributes. They are two levels above
    // the target for ttyUSB0 (1-2/1-2:1.0/ttyUSB0) and one level above it for ttyACM0
    // (1-3/1-3:1.0).
    fs::create_directory_symlink(port, cls / "device");
    link(a.tty, a.node);
    // For ftdi() this gives usb-FTDI_FT232R USB UART_A10K5B2C-if00-port0, and the loop below turns
    // the spaces into underscores, which yields kFtdiById. An ACM device has no -port0 at the end.
    const std::string id = "usb-" + a.manufacturer + "_" + a.product + "_" + a.serial + "-if00" +
                           (a.tty.rfind("ttyUSB", 0) == 0 ? "-port0" : "");
    std::string by_id = id;
    for (char& ch : by_id)
      if (ch == ' ') ch = '_';
    fs::create_directories(fs::path(root_) / "dev/serial/by-id");
    // The link is relative, so it goes from dev/serial/by-id up to dev/<tty> inside the fake root.
    // It names the tty and not the node behind it, so the stable name follows when link() later
    // points the tty elsewhere.
    fs::create_symlink("../../" + a.tty, fs::path(root_) / "dev/serial/by-id" / by_id);
  }
  // dev/<tty> leads to node (made again when it was there).
  void link(const std::string& tty, const std::string& node) {
    fs::create_directories(fs::path(root_) / "dev");
    // The error_code lets the first call pass when there is nothing to remove. The removal has to
    // come first, since create_symlink throws when the name exists.
    std::error_code e;
    fs::remove(fs::path(root_) / "dev" / tty, e);
    fs::create_symlink(node, fs::path(root_) / "dev" / tty);
  }
  std::string by_id(const std::string& name) const { return root_ + "/dev/serial/by-id/" + name; }

 private:
  std::string root_;
};

// Has to equal what add() builds from the strings in ftdi(); a change to the manufacturer, product
// or serial there needs the same change here.
const char* kFtdiById = "usb-FTDI_FT232R_USB_UART_A10K5B2C-if00-port0";

// The caller picks the node: /dev/null where the adapter is merely listed, a virtual reader's
// terminal where zemctl has to talk through it.
FakeRoot::Adapter ftdi(const std::string& node) {
  return {.tty = "ttyUSB0", .vendor = "0403", .product_id = "6001", .serial = "A10K5B2C", .manufacturer = "FTDI",
          .product = "FT232R USB UART", .driver = "ftdi_sio", .latency_timer = 16, .node = node, .usb_port = 2};
}
// The contrast to ftdi(): no latency timer file, no port directory below the interface, and
// another usb_port so that both fit in one root.
FakeRoot::Adapter acm() {
  return {.tty = "ttyACM0", .vendor = "2341", .product_id = "0043", .serial = "75830", .manufacturer = "Arduino",
          .product = "Uno", .driver = "cdc_acm", .latency_timer = -1, .node = "/dev/null", .usb_port = 3};
}

// A command that runs on while the test changes the machine under it: its output is
// read line by line, so that each change waits for what the command said before.
class Running {
 public:
  // Standard error is joined to standard output, so messages and results arrive through the one
  // pipe that wait_for() reads.
  explicit Running(const std::string& command_line) : pipe_(popen((command_line + " 2>&1").c_str(), "r")) {}
  ~Running() {
    // pclose waits for the command to end, also when an ASSERT leaves the test early. The commands
    // run here therefore carry a limit of their own, --count or --duration.
    if (pipe_ != nullptr) pclose(pipe_);
  }
  bool started() const { return pipe_ != nullptr; }
  // Reads until a line holds `part` (true), or the output ends (false).
  bool wait_for(const std::string& part) {
    // A line of more than 4095 characters comes in pieces, and each piece is searched by itself.
    char line[4096];
    // Lines read here are gone from the pipe, and a later call goes on after them. Waits have to
    // follow the order in which the command prints; text that has already gone by is found in
    // output().
    while (pipe_ != nullptr && std::fgets(line, sizeof line, pipe_) != nullptr) {
      output_ += line;
      if (std::string(line).find(part) != std::string::npos) return true;
    }
    return false;
  }
  // The rest of the output and the exit code.
  int finish() {
    // A marker that the output does not hold makes wait_for() read to the end, which collects the
    // rest in output_. Without this the command could block on a full pipe, or be cut off when the
    // pipe closes.
    wait_for("\x01never");
    const int status = pclose(pipe_);
    // Keeps the destructor from closing the same pipe a second time.
    pipe_ = nullptr;
    // A command ended by a signal has no exit code and gives -1, which no expected code equals.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& output() const { return output_; }

 private:
  FILE* pipe_;
  std::string output_;
};

// env drops the ZEMCTL_PORT of whoever runs the tests, so it cannot decide which port is opened.
// The extra environment comes after that, so a test can still set ZEMCTL_PORT itself.
ToolRun zemctl_in(const FakeRoot& root, const std::string& args, const std::string& environment = "") {
  return run("env -u ZEMCTL_PORT ZEMCTL_SYSFS_ROOT=" + root.path() + " " + environment + " " +
             std::string(ZEM_BINARY_DIR) + "/zemctl " + args);
}

// --- ports ------------------------------------------------------------------------

TEST(ZemctlPorts, EachAdapterWithItsIdsNamesDriverStableNameAndLatencyTimer) {
  FakeRoot root;
  root.add(ftdi("/dev/null"));
  root.add(acm());
  const std::string r = root.path();
  ToolRun t = zemctl_in(root, "ports");
  EXPECT_EQ(t.exit_code, 0) << t.output;
  // ttyACM0 is expected first although it was added second, so the listing does not follow the
  // order of add(). Its line ends at the stable name, as it has no latency timer.
  EXPECT_EQ(t.output, r + "/dev/ttyACM0  usb-acm  2341:0043 Arduino Uno, serial 75830, driver cdc_acm  " + r +
                          "/dev/serial/by-id/usb-Arduino_Uno_75830-if00\n" + r +
                          "/dev/ttyUSB0  usb  0403:6001 FTDI FT232R USB UART, serial A10K5B2C, driver ftdi_sio  " + r +
                          "/dev/serial/by-id/" + kFtdiById + "  latency timer 16 ms\n");
  t = zemctl_in(root, "--json ports");
  EXPECT_TRUE(contains(t.output, "{\"path\": \"" + r + "/dev/ttyUSB0\", \"kind\": \"usb\", \"vendor_id\": \"0403\", "
                                 "\"product_id\": \"6001\", \"serial\": \"A10K5B2C\", \"manufacturer\": \"FTDI\", "
                                 "\"product\": \"FT232R USB UART\", \"driver\": \"ftdi_sio\", \"by_id\": \"" + r +
                                 "/dev/serial/by-id/" + kFtdiById + "\", \"latency_timer\": 16, \"latency_timer_unit\": \"ms\"}"))
      << t.output;
}

TEST(ZemctlPorts, WatchReportsAdaptersThatAppearAndDisappear) {
  FakeRoot root;
  root.add(acm());
  const std::string r = root.path();
  Running watch("env -u ZEMCTL_PORT ZEMCTL_SYSFS_ROOT=" + r + " " + ZEM_BINARY_DIR +
                "/zemctl ports --watch --interval 100 --count 15");
  ASSERT_TRUE(watch.started());
  // The first change waits for the opening line. An adapter added earlier could already belong to
  // the starting state, and then no appearance would be reported.
  ASSERT_TRUE(watch.wait_for("watching the serial devices")) << watch.output();
  root.add(ftdi("/dev/null"));  // plugged in
  EXPECT_TRUE(watch.wait_for("  appeared  " + r + "/dev/ttyUSB0  usb  0403:6001 FTDI FT232R USB UART")) << watch.output();
  // Just the node in dev/ goes and the sysfs entries stay, so the disappearance has to be noticed
  // from the missing node.
  fs::remove(r + "/dev/ttyACM0");  // unplugged
  EXPECT_TRUE(watch.wait_for("  disappeared  " + r + "/dev/ttyACM0\n")) << watch.output();
  EXPECT_EQ(watch.finish(), 0) << watch.output();
  // One adapter at the start, one more plugged in and one taken away leave 1.
  EXPECT_TRUE(contains(watch.output(), "present: 1\n")) << watch.output();
}

// --- usb: names --------------------------------------------------------------------

TEST(ZemctlPorts, AUsbNameOpensTheAdapterWithThoseIds) {
  ZemsimChild reader({"--demo", "all"});
  ASSERT_FALSE(reader.path().empty());
  FakeRoot root;
  root.add(ftdi(reader.path()));
  root.add(acm());
  // The serial number may be left out while one adapter has these ids, and 403 has to match the
  // 0403 in sysfs, so a leading zero does not count.
  for (const char* name : {"usb:0403:6001", "usb:403:6001:A10K5B2C", "usb:0403:6001:A10K5B2C"}) {
    ToolRun t = zemctl_in(root, std::string("--port ") + name + " reader-id");
    EXPECT_EQ(t.exit_code, 0) << name << "\n" << t.output;
    EXPECT_TRUE(contains(t.output, "reader_id: 4660\n")) << t.output;
  }
  // A by-id name as it stands.
  ToolRun t = zemctl_in(root, "--port " + root.by_id(kFtdiById) + " reader-id");
  EXPECT_EQ(t.exit_code, 0) << t.output;

  // The ids match an adapter here but the serial number does not, and that must not fall back to
  // the adapter with the same ids. The exit code is 3, as for a port that cannot be opened.
  t = zemctl_in(root, "--port usb:0403:6001:OTHER reader-id");
  EXPECT_EQ(t.exit_code, 3) << t.output;
  EXPECT_EQ(t.output, "zemctl: cannot open usb:0403:6001:OTHER: no serial device is usb:0403:6001:OTHER (zemctl ports "
                      "lists them, zemctl doctor checks one)\n");
  t = zemctl_in(root, "--port usb:0403 reader-id");
  EXPECT_EQ(t.exit_code, 3) << t.output;
  EXPECT_TRUE(contains(t.output, "a USB port name is usb:VID:PID or usb:VID:PID:SERIAL (ids in hex), not \"usb:0403\""))
      << t.output;

  // The same vendor and product ids as the first adapter. The tty, the serial number and the USB
  // port differ, so that add() does not meet its own links and the two can be told apart.
  FakeRoot::Adapter second = ftdi("/dev/null");
  second.tty = "ttyUSB1";
  second.serial = "B20X";
  second.usb_port = 4;
  root.add(second);
  // This name opened the reader above. With two matches it is refused rather than settled by
  // taking the first, and the message lists both serial numbers to choose from.
  t = zemctl_in(root, "--port usb:0403:6001 reader-id");
  EXPECT_EQ(t.exit_code, 3) << t.output;
  EXPECT_TRUE(contains(t.output, "2 serial devices are usb:0403:6001: " + root.path() + "/dev/ttyUSB0 (serial A10K5B2C), " +
                                     root.path() + "/dev/ttyUSB1 (serial B20X); name one with usb:VID:PID:SERIAL"))
      << t.output;
  // The other one by its serial number (behind it /dev/null, which is no terminal).
  t = zemctl_in(root, "--port usb:0403:6001:B20X reader-id");
  EXPECT_EQ(t.exit_code, 3) << t.output;
  // The message gives the by-id path and not the usb: name, which shows that the name was resolved
  // to the second adapter before the open failed.
  EXPECT_TRUE(contains(t.output, "cannot open " + root.by_id("usb-FTDI_FT232R_USB_UART_B20X-if00-port0") +
                                     ": Not a serial device"))
      << t.output;
}

// --- doctor --------------------------------------------------------------------------

TEST(ZemctlDoctor, AMissingDeviceNamesTheDevicesThereAreAndANonTerminalIsNoSerialPort) {
  FakeRoot root;
  root.add(acm());
  // The path is missing on the real machine, while the devices offered instead come from the fake
  // root, which holds just the ACM adapter.
  ToolRun t = zemctl_in(root, "doctor /nonexistent/zem");
  EXPECT_EQ(t.exit_code, 3) << t.output;
  EXPECT_TRUE(contains(t.output, "FAIL  device: /nonexistent/zem does not exist\n      fix: plug the reader in (zemctl "
                                 "ports --watch shows it appear) or name another port; the serial devices now: " +
                                     root.path() + "/dev/ttyACM0 (2341:0043 Arduino Uno, serial 75830, driver cdc_acm)\n"))
      << t.output;
  t = zemctl_in(root, "doctor /dev/null");
  EXPECT_EQ(t.exit_code, 3) << t.output;
  EXPECT_TRUE(contains(t.output, "FAIL  serial device: /dev/null is no serial device (not a terminal)\n")) << t.output;
  EXPECT_TRUE(contains(t.output, "verdict: no reader answered\n")) << t.output;
  // The port may be given as doctor's argument or with the global option; both have to lead to the
  // same finding.
  for (const char* args : {"doctor usb:1234:5678", "--port usb:1234:5678 doctor"}) {
    t = zemctl_in(root, args);
    EXPECT_EQ(t.exit_code, 3) << t.output;
    EXPECT_TRUE(contains(t.output, "FAIL  device: no serial device is usb:1234:5678")) << t.output;
  }
}

TEST(ZemctlDoctor, AUserOutsideTheDevicesGroupIsToldHowToJoinIt) {
  // Changing to another user needs root, and a missing setpriv would look like a failure of
  // zemctl, so either one skips the test.
  if (geteuid() != 0 || std::system("command -v setpriv >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs root and setpriv to run as another user";
  // Clearing the supplementary groups matters: a group kept from root could still give access to
  // the terminal and hide the finding.
  const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  // The other user must be able to reach and run the binary at all; a run of --version that needs
  // no reader tells this apart from the permission under test.
  if (run(as_nobody + ZEM_BINARY_DIR + "/zemctl --version").exit_code != 0)
    GTEST_SKIP() << "the build tree cannot be reached by another user";
  ZemsimChild reader({"--demo", "all"});
  ASSERT_FALSE(reader.path().empty());
  // The terminal as a serial device: root's, group dialout-like, no access for others.
  ASSERT_EQ(chmod(reader.path().c_str(), 0660), 0);
  ToolRun t = run(as_nobody + ZEM_BINARY_DIR + "/zemctl doctor " + reader.path());
  EXPECT_EQ(t.exit_code, 3) << t.output;
  EXPECT_TRUE(contains(t.output, "FAIL  permission: nobody may not read and write " + reader.path() + " (owner root, group ")) << t.output;
  EXPECT_TRUE(contains(t.output, "      fix: sudo usermod -aG ")) << t.output;
  EXPECT_TRUE(contains(t.output, " nobody, then log out and in again\n")) << t.output;
}

TEST(ZemctlDoctor, AnotherProcessThatHoldsThePortIsNamed) {
  ZemsimChild reader({"--demo", "all"});
  ASSERT_FALSE(reader.path().empty());
  // The child becomes a shell that opens the terminal as its standard input, and exec then puts
  // sleep in the shell's place. The process id stays the same, so the finding must name this id
  // together with the program name sleep.
  const pid_t holder = fork();
  if (holder == 0) {
    // A terminal program that has the port open.
    execl("/bin/sh", "sh", "-c", ("exec sleep 30 <" + reader.path()).c_str(), static_cast<char*>(nullptr));
    // Reached when execl fails. _exit leaves at once, without running the exit handlers or
    // flushing the buffers copied from the test process.
    _exit(127);
  }
  // Gives the child time to open the terminal and become sleep. Too early, doctor would find no
  // holder, or one that is still called sh.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ToolRun t = run(std::string(ZEM_BINARY_DIR) + "/zemctl doctor " + reader.path());
  // The holder is ended and reaped before the checks, so it does not sleep out its 30 seconds
  // whatever they find.
  kill(holder, SIGTERM);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(t.exit_code, 3) << t.output;
  EXPECT_TRUE(contains(t.output, "FAIL  in use: held open by process " + std::to_string(holder) + " (sleep)\n      fix: end "
                                 "that program or let it close the port (kill " + std::to_string(holder) + ")\n"))
      << t.output;
}

TEST(ZemctlDoctor, FindsTheRateAndFrameProtocolTheReaderAnswersAt) {
  ZemsimChild reader({"--demo", "all", "--line-baud", "115200"});
  ASSERT_FALSE(reader.path().empty());
  ToolRun t = run(std::string(ZEM_BINARY_DIR) + "/zemctl doctor " + reader.path());
  EXPECT_EQ(t.exit_code, 0) << t.output;
  // The virtual reader holds the other side of the terminal: named, but no fault.
  EXPECT_TRUE(contains(t.output, "ok    in use: no other process")) << t.output;
  EXPECT_TRUE(contains(t.output, " has it open (the other side of the pseudo-terminal: process ")) << t.output;
  // At this rate the reader answers two frame protocols. Both are listed, and the fix names the
  // first of them.
  EXPECT_TRUE(contains(t.output, "ok    answer: the reader answers at 115200 baud, LEN frames (--interface-type 1356 "
                                 "--protocol 4098); 115200 baud, cn messages (--interface-type 868 --protocol 4097)\n"
                                 "      fix: use --interface-type 1356 --protocol 4098 (or band and protocol in zemctl.toml)\n"))
      << t.output;
  // 4660 is 0x1234, which shows in the data as 34 12, low byte first.
  EXPECT_TRUE(contains(t.output, "ok    identification: reader 4660, data 08 34 12 00 00 00 00 00\n")) << t.output;
  EXPECT_TRUE(contains(t.output, "verdict: a reader answered\n")) << t.output;

  ZemsimChild deaf({"--demo", "all", "--line-baud", "9600"});  // a rate the library does not speak
  ASSERT_FALSE(deaf.path().empty());
  t = run(std::string(ZEM_BINARY_DIR) + "/zemctl --json doctor " + deaf.path());
  EXPECT_EQ(t.exit_code, 3) << t.output;
  EXPECT_TRUE(contains(t.output, "{\"check\": \"answer\", \"status\": \"FAIL\", \"finding\": \"no reader answered at any rate "
                                 "and frame protocol the library speaks (57600 baud, classic frames"))
      << t.output;
}

TEST(ZemctlDoctor, ReportsTheAdaptersLatencyTimerAndLowLatencyMode) {
  ZemsimChild reader({"--demo", "all"});
  ASSERT_FALSE(reader.path().empty());
  FakeRoot root;
  root.add(ftdi(reader.path()));
  ToolRun t = zemctl_in(root, "doctor usb:0403:6001");
  // A latency warning alone leaves the exit code at 0, since the reader answers.
  EXPECT_EQ(t.exit_code, 0) << t.output;
  // The port was given by its ids; the finding shows the stable by-id path it was resolved to,
  // with the given name in brackets.
  EXPECT_TRUE(contains(t.output, "ok    device: " + root.by_id(kFtdiById) + " (usb:0403:6001) exists: 0403:6001 FTDI "
                                 "FT232R USB UART, serial A10K5B2C, driver ftdi_sio\n"))
      << t.output;
  // Behind the fake adapter is a pseudo-terminal, whose driver has no low-latency mode.
  EXPECT_TRUE(contains(t.output, "warn  latency: latency timer 16 ms, low-latency mode not available (its driver has "
                                 "none): a short reply can wait up to 16 ms in the adapter\n      fix: set the timer: "
                                 "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer\n"))
      << t.output;
  // With low-latency mode turned off by the variable, the advice changes from setting the timer to
  // leaving the variable unset.
  t = zemctl_in(root, "doctor usb:0403:6001", "ZEMDRV_LOW_LATENCY=0");
  EXPECT_TRUE(contains(t.output, "low-latency mode off (ZEMDRV_LOW_LATENCY=0 or zem_set_low_latency(0))")) << t.output;
  EXPECT_TRUE(contains(t.output, "fix: leave ZEMDRV_LOW_LATENCY unset")) << t.output;
}

// --- the configuration file ------------------------------------------------------------

TEST(ZemctlConfig, ANamedReaderGivesPortBandAndProtocolAndOptionsComeFirst) {
  ZemsimChild reader({"--demo", "all"});
  ASSERT_FALSE(reader.path().empty());
  FakeRoot root;
  root.add(ftdi(reader.path()));
  const std::string xdg = root.path() + "/config";
  // Three entries for three cases: bench names its port directly, adapter is found by its USB ids,
  // and broken has a band that is no number.
  write_file(xdg + "/zemdrv/zemctl.toml",
             "[reader.bench]\nport = \"" + reader.path() + "\"\nband = 868\ntimeout = 700\n\n"
             "[reader.adapter]\nvendor_id = \"0403\"\nproduct_id = \"6001\"\nserial = \"A10K5B2C\"\n\n"
             "[reader.broken]\nband = \"high\"\n");
  const std::string env = "XDG_CONFIG_HOME=" + xdg;
  ToolRun t = zemctl_in(root, "--reader bench --json settings", env);
  EXPECT_EQ(t.exit_code, 0) << t.output;
  EXPECT_TRUE(contains(t.output, "\"interface_type\": 868")) << t.output;
  EXPECT_TRUE(contains(t.output, "\"timeout\": 700, \"timeout_unit\": \"ms\"")) << t.output;
  // The file says 868 for bench and the option says 1356; the option wins.
  t = zemctl_in(root, "--reader bench --interface-type 1356 --json settings", env);
  EXPECT_TRUE(contains(t.output, "\"interface_type\": 1356")) << t.output;
  // This entry has no port, so the ids have to lead through the fake sysfs tree to the adapter and
  // on to the virtual reader.
  t = zemctl_in(root, "--reader adapter reader-id", env);
  EXPECT_EQ(t.exit_code, 0) << t.output;
  EXPECT_TRUE(contains(t.output, "reader_id: 4660\n")) << t.output;
  // ZEMCTL_PORT comes before the file's port.
  t = zemctl_in(root, "--reader bench reader-id", env + " ZEMCTL_PORT=/nonexistent/zem");
  EXPECT_EQ(t.exit_code, 3) << t.output;
  EXPECT_TRUE(contains(t.output, "cannot open /nonexistent/zem: No such file or directory")) << t.output;

  // An unknown name is an error in what was asked for and exits with 2, not with the 3 of a port
  // that does not open. The message lists the files searched, the user's before the one in /etc.
  t = zemctl_in(root, "--reader nobody reader-id", env);
  EXPECT_EQ(t.exit_code, 2) << t.output;
  EXPECT_TRUE(contains(t.output, "no reader \"nobody\" in the configuration files (" + xdg + "/zemdrv/zemctl.toml, "
                                 "/etc/zemdrv/zemctl.toml)"))
      << t.output;
  // The calls above used the same file without complaint, so a bad entry stops the command when
  // that entry is chosen.
  t = zemctl_in(root, "--reader broken reader-id", env);
  EXPECT_EQ(t.exit_code, 2) << t.output;
  EXPECT_TRUE(contains(t.output, "[reader.broken]: band must be a whole number from 0 to 100000")) << t.output;
  // Replaces the whole file. The port lacks its quotes, which is a syntax error on the second
  // line, hence the :2: expected after the file name.
  write_file(xdg + "/zemdrv/zemctl.toml", "[reader.bench]\nport = /dev/ttyUSB0\n");
  t = zemctl_in(root, "--reader bench reader-id", env);
  EXPECT_EQ(t.exit_code, 2) << t.output;
  EXPECT_TRUE(contains(t.output, xdg + "/zemdrv/zemctl.toml:2: ")) << t.output;
}

TEST(ZemctlConfig, WithNoPortAtAllTheMessageSuggestsPortsAndDoctor) {
  FakeRoot root;
  ToolRun t = zemctl_in(root, "reader-id");
  EXPECT_EQ(t.exit_code, 3) << t.output;
  // With no port from an option, the environment or a file, the name tried is COM2:, colon
  // included; the second colon belongs to the message.
  EXPECT_TRUE(contains(t.output, "cannot open COM2:: ")) << t.output;
  EXPECT_TRUE(contains(t.output, "; no port was given (--port NAME, ZEMCTL_PORT or --reader NAME): zemctl ports lists the "
                                 "serial devices, zemctl doctor PORT tells why one does not answer\n"))
      << t.output;
}

// --- reconnect ---------------------------------------------------------------------------

TEST(ZemctlReconnect, AReplugedReaderIsFoundAgainBehindItsStableName) {
  FakeRoot root;
  // Optional, so that reset() can end the virtual reader in the middle of the test while the watch
  // goes on.
  std::optional<ZemsimChild> reader;
  reader.emplace(std::vector<std::string>{"--demo", "all"});
  ASSERT_FALSE(reader->path().empty());
  root.add(ftdi(reader->path()));
  const std::string stable = root.by_id(kFtdiById);
  Running watch(std::string(ZEM_BINARY_DIR) + "/zemctl --port " + stable +
                " watch --reconnect --period 100 --duration 4000 --bands 1356");
  ASSERT_TRUE(watch.started());
  // The reader has to be seen working, with its transponders reported, before it is taken away;
  // otherwise there would be no earlier state to compare with after the gap.
  ASSERT_TRUE(watch.wait_for("  arrived  ")) << watch.output();
  reader.reset();  // unplugged: the terminal hangs up, the node goes
  // Without the node the by-id link leads nowhere, so attempts to open the stable name fail until
  // link() makes the node again.
  fs::remove(root.path() + "/dev/ttyUSB0");
  ASSERT_TRUE(watch.wait_for("  reader_lost  ")) << watch.output();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  ZemsimChild again({"--demo", "all"});  // plugged in again, on another terminal
  ASSERT_FALSE(again.path().empty());
  // Only dev/ttyUSB0 is made anew. The by-id link was not touched and now leads to the new
  // terminal, so the watch can find the reader under the name it was started with.
  root.link("ttyUSB0", again.path());
  // Nothing stops the watch from outside: it ends by its own --duration, and the checks below use
  // its complete output.
  EXPECT_EQ(watch.finish(), 0) << watch.output();
  const std::string& out = watch.output();
  const size_t lost = out.find("  reader_lost  1356  ");
  const size_t back = out.find("  reconnected  " + stable + "  after ");
  // Both positions must be valid before they are used: back feeds the substr below, and lost is
  // where the last search starts.
  ASSERT_NE(lost, std::string::npos) << out;
  ASSERT_NE(back, std::string::npos) << out;
  EXPECT_LT(lost, back) << out;
  // The gap covers the 600 ms the reader was away.
  const long gap = std::stol(out.substr(back + std::string("  reconnected  " + stable + "  after ").size()));
  // The lower bound leaves 100 ms below the pause of 600 ms, because the loss is noticed somewhat
  // after the reader went.
  EXPECT_GE(gap, 500) << out;
  EXPECT_LT(gap, 5000) << out;
  // The reader is back; the transponders seen before the gap are still there after it:
  // no departure, and the arrivals were reported once.
  EXPECT_LT(back, out.find("  reader_back  1356  ")) << out;
  EXPECT_TRUE(contains(out, "reader_lost_at_end: no\n")) << out;
  EXPECT_FALSE(contains(out, "departed  ")) << out;
  // The search starts at the loss, so the arrivals reported before it do not count; npos means
  // that none was reported again.
  EXPECT_EQ(out.find("  arrived  ", lost), std::string::npos) << out;
}

}  // namespace
