// SPDX-License-Identifier: Apache-2.0
// zemctl dump and restore against the virtual reader: the table and its addresses, the
// dump file, every refusal of a file, the blocks restore must not or cannot write, a
// failure half-way, and Ctrl-C between blocks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/zemsim_child.hpp"
#include "tests/zemctl_run.hpp"

namespace {

using nlohmann::json;
using zem::bench::ZemsimChild;
using zem::testing_tool::contains;
using zem::testing_tool::run;
using zem::testing_tool::ToolRun;
using zem::testing_tool::zemctl;

// The process number keeps test programs running at the same time apart. Within one process two
// tests may use the same name, so each has to remove its files at the end.
std::string temp_path(const std::string& name) {
  return testing::TempDir() + "zemctl-dump-" + std::to_string(::getpid()) + "-" + name;
}

// Reads in binary, so raw dumps come back unchanged. A file that cannot be opened gives an empty
// string and no error of its own.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces what the file held. The stream is a temporary and closes at the end of the statement,
// so the content is complete before the next zemctl starts.
void write_file(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A dump file of the transponder in the field (--simulate, or the port given), with the
// dump's options.
json dump_of(const std::string& where, const std::string& path, const std::string& options = "") {
  // The options for the reader go before the command, those of the dump after it. If no file was
  // written, the parse below throws and the test fails there.
  const ToolRun r = zemctl(where + " dump --out " + path + " " + options);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  return json::parse(read_file(path));
}

// The dump with block `number` changed.
std::string edited(json dump, uint32_t number, const std::function<void(json&)>& change) {
  // Looks for the block's own number and not its place in the list. The dump is a copy, so the
  // caller's stays unchanged; the result is text, and a second edit has to parse it first.
  for (json& b : dump["blocks"])
    if (b["block"] == number) change(b);
  return dump.dump(2);
}

// Runs zemctl (arguments split at spaces), sends it SIGINT once its output (standard
// output and error together) holds `when`, and returns what it printed and its exit
// code.
ToolRun interrupted(const std::string& args, const std::string& when) {
  std::vector<std::string> words = {std::string(ZEM_BINARY_DIR) + "/zemctl"};
  // Splitting at white space knows no quotes, so an argument with a space in it, such as a path,
  // cannot be passed.
  std::istringstream split(args);
  for (std::string w; split >> w;) words.push_back(w);
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // Both streams go into the one pipe, because the text waited for may come on either of them.
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv failed. _exit leaves without running the exit handlers and buffers
    // copied from the test program.
    _exit(127);
  }
  // The parent has to give up its copy of the write end, or the read below would never see the end
  // of the output after the child is gone.
  close(out[1]);
  ToolRun r;
  bool sent = false;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
    r.output.append(buf, static_cast<size_t>(n));
    // Searches all output so far, as the text may be split between two reads. The flag makes sure
    // that the signal is sent once.
    if (!sent && contains(r.output, when)) {
      kill(pid, SIGINT);
      sent = true;
    }
  }
  close(out[0]);
  int status = 0;
  // Waits only after the output has ended. Waiting first could block for good with a child that is
  // stuck on a full pipe.
  waitpid(pid, &status, 0);
  // A child killed by the signal gives -1. An exit code of 130 in the tests therefore means that
  // zemctl caught the signal and ended by itself.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  EXPECT_TRUE(sent) << "never saw \"" << when << "\" in\n" << r.output;
  return r;
}

const std::string kSimulate = "--simulate";
// The reader answers each request after 40 ms: a dump takes over a second.
const std::string kSlow = "--simulate --sim-option --turnaround-ms --sim-option 40";

// --- the table -------------------------------------------------------------------------

TEST(ZemctlDump, ShowsBlockNumbersAndTheAddressesThatReadAndWriteTake) {
  ToolRun r = zemctl("--simulate dump");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "family: iso15693\nid: E0 04 01 10 1A 2B 3C 4D\ntransponder_type: 216\n"
                                 "type_name: ISO 15693 NXP\nbytes: 112\n"))
      << r.output;
  // 112 bytes in blocks of four make 28 blocks; the last one, 27, is at 27 x 4 = 108, hex 6C.
  EXPECT_TRUE(contains(r.output, "block   0 0x0000   | E1 40 0D 01 | .@.. | unlocked\n")) << r.output;
  EXPECT_TRUE(contains(r.output, "block  27 0x006C   | 00 00 00 00 | .... | unlocked\n")) << r.output;

  // EPC banks: word numbers, bank:byte address, the TID to its last word.
  r = zemctl("--simulate dump --family epc");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "word   0 2:0x0000 | E2 80 11 05 20 00 DD CC | .... ... | TID\n")) << r.output;
  // Words are two bytes, so word 5 is at byte 0x000A of bank 2.
  EXPECT_TRUE(contains(r.output, "word   5 2:0x000A | 04 02                   | ..       | TID\n")) << r.output;

  // An NTAG213: its pages, the header pages 0 to 3 without a byte address; byte 0 of
  // read and write is page 4, as dump shows it.
  ZemsimChild reader({"--demo", "iso14443a"});
  ASSERT_FALSE(reader.path().empty());
  // This reader is a process of its own and keeps its memory between zemctl runs, so the write
  // below shows in the next dump. With --simulate every run starts from the same memory again.
  const std::string port = "--port " + reader.path();
  r = zemctl(port + " dump");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "type: 177\ntype_name: NTAG213\nbytes: 160\n"
                                 "page   0 header   | 04 6A 2B CD | .j+. | UID\n"
                                 "page   1 header   | 11 93 5C 80 | ..\\. | UID\n"
                                 "page   2 header   | 5E 48 00 00 | ^H.. | lock bytes (one-way)\n"
                                 "page   3 header   | E1 10 12 00 | .... | capability container (one-way)\n"
                                 "page   4 0x0000   | 03 17 D1 01 | ....\n"
                                 "page   5 0x0004   | 13 55 04 65 | .U.e\n"))
      << r.output;
  // Byte 4 of the user memory is page 5, since byte 0 is page 4: 4 + 4 / 4.
  r = zemctl(port + " read 4 4");
  EXPECT_TRUE(contains(r.output, "data: 13 55 04 65\n")) << r.output;
  r = zemctl(port + " write 8 CAFEBABE");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(zemctl(port + " dump").output, "page   6 0x0008   | CA FE BA BE | ....\n"));

  r = zemctl(port + " --json dump");
  const json j = json::parse(r.output);
  // A header page has no "address" member, as read and write cannot reach it by one. Page 6 below
  // has 8, which is (6 - 4) x 4.
  EXPECT_EQ(j["blocks"][3], json::parse(R"({"block": 3, "data": "E1101200", "access": "one-way",
                                             "holds": "capability container"})"));
  EXPECT_EQ(j["blocks"][6], json::parse(R"({"block": 6, "address": 8, "data": "CAFEBABE", "access": "writable"})"));
  // A family that dump does not know is a mistake in the command line, exit code 2.
  EXPECT_EQ(zemctl("--simulate dump --family mifare").exit_code, 2);
}

// --- the file --------------------------------------------------------------------------

TEST(ZemctlDump, TheFileNamesFormatToolDateAndTypeAndHoldsToItsSchema) {
  const std::string iso = temp_path("iso.json"), epc = temp_path("epc.json"), ntag = temp_path("ntag.json");
  const json d = dump_of(kSimulate, iso);
  EXPECT_EQ(d["format"], "zemctl-dump");
  EXPECT_EQ(d["version"], 2);
  EXPECT_EQ(d["tool"], "zemctl 16.85");
  EXPECT_TRUE(std::regex_match(d["date"].get<std::string>(), std::regex(R"(20\d\d-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
      << d["date"];
  EXPECT_EQ(d["family"], "iso15693");
  EXPECT_EQ(d["type"], 216);
  EXPECT_EQ(d["type_name"], "ISO 15693 NXP");
  EXPECT_EQ(d["id"], "E00401101A2B3C4D");  // most significant byte first
  EXPECT_EQ(d["block_size"], 4);
  EXPECT_EQ(d["block_count"], 28);
  // The address of an ISO 15693 block is its number times the block size, here 1 x 4.
  EXPECT_EQ(d["blocks"][1], json::parse(R"({"block": 1, "address": 4, "data": "0300FE00", "locked": false})"));
  // One block a line.
  EXPECT_TRUE(contains(read_file(iso), "\n    {\"block\":1,\"address\":4,\"data\":\"0300FE00\",\"locked\":false},\n"));

  // Dumps the EPC transponder for the schema check below; the parsed copy is not needed.
  dump_of(kSimulate, epc, "--family epc");
  ZemsimChild reader({"--demo", "iso14443a"});
  ASSERT_FALSE(reader.path().empty());
  const json n = dump_of("--port " + reader.path(), ntag);
  // The dump file follows the table: page 0 has no address, and addresses start with 0 at page 4.
  EXPECT_EQ(n["blocks"][0], json::parse(R"({"block": 0, "data": "046A2BCD"})"));
  EXPECT_EQ(n["blocks"][4], json::parse(R"({"block": 4, "address": 0, "data": "0317D101"})"));

  // One file of each kind goes through the schema, as their blocks have different members: locked
  // or not, with and without an address.
  const ToolRun check = run("python3 " ZEM_SOURCE_DIR "/tests/dump_schema_check.py " ZEM_SOURCE_DIR
                            "/tools/schemas/dump-file.json " + iso + " " + epc + " " + ntag);
  EXPECT_EQ(check.exit_code, 0) << check.output;
  // The schema is no formality: it refuses a file without its version.
  json bad = d;
  // The rest of the file stays as it was, so the refusal can only be due to the missing version.
  bad.erase("version");
  write_file(epc, bad.dump());
  EXPECT_EQ(run("python3 " ZEM_SOURCE_DIR "/tests/dump_schema_check.py " ZEM_SOURCE_DIR
                "/tools/schemas/dump-file.json " + epc).exit_code, 1);
  for (const auto& p : {iso, epc, ntag}) std::remove(p.c_str());
}

// Every file that is not a complete dump is refused before a single request goes to
// the reader.
TEST(ZemctlDump, RestoreRefusesAMalformedOrTruncatedFileBeforeAnyTraffic) {
  const std::string path = temp_path("good.json"), bad = temp_path("bad.json");
  const json d = dump_of(kSimulate, path);
  const std::string text = read_file(path);
  // Makes sure that the cut at 600 bytes in the first case falls well inside the file.
  ASSERT_GT(text.size(), 1500u);
  json no_block = d;
  // Only the list gets shorter; "block_count" still says 28, and the contradiction between the two
  // is what must be noticed.
  no_block["blocks"].erase(no_block["blocks"].begin() + 5);
  json twice = d;
  twice["blocks"][5]["block"] = 4;
  // Block 4 belongs at 4 x 4 = 16. With the address made to fit, the repeated number is the one
  // thing wrong.
  twice["blocks"][5]["address"] = 16;
  json newer = d;
  newer["version"] = 3;
  // Each case spoils one thing in a good dump, and the message must name it. A block 3 with the
  // address 4, for instance, is measured against 3 x 4 = 12.
  struct Case {
    const char* what;
    std::string content;
    std::string message;
  } cases[] = {
      {"cut to 600 bytes", text.substr(0, 600), "the JSON ends early, after 600 bytes (cut off?)"},
      {"without its closing brace", text.substr(0, text.rfind('}')), "the JSON ends early"},
      {"a block fewer", no_block.dump(), "\"blocks\" holds 27 blocks, \"block_count\" says 28"},
      {"a block twice", twice.dump(), "block 4 is listed twice"},
      {"another address", edited(d, 3, [](json& b) { b["address"] = 4; }),
       "block 3 of \"blocks\" (block 3) has the address 4, not 12"},
      {"bytes that are no hex", edited(d, 3, [](json& b) { b["data"] = "00GG0000"; }),
       "block 3 of \"blocks\": \"data\" is not bytes in hex"},
      {"an unknown member", edited(d, 3, [](json& b) { b["lokced"] = true; }),
       "block 3 of \"blocks\" has an unknown member \"lokced\""},
      {"a newer format", newer.dump(), "format version 3: this zemctl reads versions 1 and 2 (the file is of a newer"},
      {"a date that is none", [&] { json x = d; x["date"] = "3.1.27"; return x.dump(); }(),
       "\"date\" is not an ISO 8601 time"},
      {"no JSON at all", "family: iso15693\n", "malformed JSON at byte 3 of 17"},
  };
  for (const Case& c : cases) {
    write_file(bad, c.content);
    // With -v every request shows as "-> command", so the output proves below that none was sent.
    const ToolRun r = zemctl("--simulate -v restore " + bad + " --verify");
    EXPECT_EQ(r.exit_code, 2) << c.what << "\n" << r.output;
    EXPECT_TRUE(contains(r.output, "restore: " + bad + " is not a dump of zemctl dump --out: " + c.message))
        << c.what << "\n" << r.output;
    EXPECT_FALSE(contains(r.output, "-> command")) << c.what << "\n" << r.output;
    // Even with --verify asked for, a refused file must not produce any line about verification.
    EXPECT_FALSE(contains(r.output, "verified")) << c.what << "\n" << r.output;
  }
  std::remove(path.c_str());
  std::remove(bad.c_str());
}

TEST(ZemctlDump, RestoreWritesWhatDiffersAndVerifiesEveryBlock) {
  const std::string path = temp_path("restore.json");
  const json d = dump_of(kSimulate, path);
  // Block 3 is the one difference from the memory, so one block and four bytes are all that may be
  // written.
  write_file(path, edited(d, 3, [](json& b) { b["data"] = "DEADBEEF"; }));
  ToolRun r = zemctl("--simulate restore " + path + " --verify");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "blocks_written: 1\nbytes_written: 4\nwritten: block 3\nverified: yes\n")) << r.output;
  // The same file again: block 3 is written once more, because this run has a fresh virtual reader
  // and not the one changed above.
  r = zemctl("--simulate --json restore " + path + " --verify");
  const json j = json::parse(r.output);
  EXPECT_EQ(j["written_blocks"], json::parse(R"([{"block": 3}])"));
  EXPECT_EQ(j["verified"], true);

  // Raw bytes: the whole memory or nothing.
  const std::string raw = temp_path("restore.bin");
  r = zemctl("--simulate dump --out " + raw);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  std::string bytes = read_file(raw);
  // The file holds the bare memory here, 28 x 4 bytes without any description. It must be complete
  // before its first byte is changed.
  ASSERT_EQ(bytes.size(), 112u);
  bytes[0] = 'Z';
  write_file(raw, bytes);
  r = zemctl("--simulate restore " + raw + " --verify");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "blocks_written: 1\nbytes_written: 4\nwritten: block 0\nverified: yes\n")) << r.output;
  write_file(raw, bytes.substr(0, 100));
  r = zemctl("--simulate -v restore " + raw);
  // The size can be compared only after the transponder has been read, so unlike a malformed JSON
  // file this one is refused after some traffic. What must be absent is the write command.
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_TRUE(contains(r.output, "restore: " + raw + " has 100 bytes, the memory of this transponder 112")) << r.output;
  EXPECT_FALSE(contains(r.output, "command 0x65")) << r.output;  // no block was written
  // A file that cannot be opened ends with 2, as a malformed one does.
  EXPECT_EQ(zemctl("--simulate restore /nonexistent/dump.json").exit_code, 2);
  std::remove(path.c_str());
  std::remove(raw.c_str());
}

// The files of zemctl before the format had a version: byte addresses from page 0 of
// an NTAG, the ISO 15693 UID least significant byte first.
TEST(ZemctlDump, RestoreReadsTheFilesOfFormatOne) {
  ZemsimChild reader({"--demo", "iso14443a"});
  ASSERT_FALSE(reader.path().empty());
  const std::string port = "--port " + reader.path();
  const std::string path = temp_path("v1.json");
  const json d = dump_of(port, path);
  // No format, version or block count: a file without a version is taken as format one.
  json old = {{"family", "hf14a"}, {"id", d["id"]}, {"block_size", 4}, {"blocks", json::array()}};
  for (const json& b : d["blocks"]) {
    // The old addresses count from page 0, so page 6 is at 24 here, while read takes it at 8
    // below. Page 6 alone gets new bytes, so it is the only page that may be written.
    const uint32_t page = b["block"];
    old["blocks"].push_back({{"address", page * 4}, {"data", page == 6 ? "C0FFEE00" : b["data"]}});
  }
  write_file(path, old.dump());
  ToolRun r = zemctl(port + " restore " + path + " --verify");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "written: page 6\nverified: yes\n")) << r.output;
  EXPECT_TRUE(contains(zemctl(port + " read 8 4").output, "data: C0 FF EE 00\n"));

  // Pages are four bytes and 25 is no multiple of four. The address is the only thing that names a
  // block in this format, so the file is refused.
  old["blocks"][6]["address"] = 25;  // not at a page
  write_file(path, old.dump());
  r = zemctl(port + " restore " + path);
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_TRUE(contains(r.output, "block 6 of \"blocks\": the address 25 is not at a block")) << r.output;
  std::remove(path.c_str());
}

// --- what restore does not write, and says so -------------------------------------------

TEST(ZemctlDump, RestoreOfAnNtagNeverCallsAPartialRestoreSuccess) {
  ZemsimChild reader({"--demo", "iso14443a"});
  ASSERT_FALSE(reader.path().empty());
  const std::string port = "--port " + reader.path();
  const std::string path = temp_path("ntag.json");
  const json d = dump_of(port, path);

  // The UID page: never written; the user page next to it is.
  json header = json::parse(edited(d, 0, [](json& b) { b["data"] = "00000000"; }));
  // Two differences at once, one that cannot be written and one that can. edited returns text,
  // hence the parse between the two.
  write_file(path, edited(header, 6, [](json& b) { b["data"] = "CAFEBABE"; }));
  ToolRun r = zemctl(port + " restore " + path);
  // Page 6 was written, but the code is 1 all the same: a script must be able to see that the
  // transponder is not what the dump says.
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(contains(r.output, "blocks_written: 1\nbytes_written: 4\nwritten: page 6\n"
                                 "not_restored:\n  page 0: header: UID, never written\n"))
      << r.output;
  EXPECT_TRUE(contains(r.output, "zemctl: restore: 1 of 40 blocks are not restored: page 0\n")) << r.output;
  // The second run finds page 6 already as in the dump and writes nothing. What remains is page 0,
  // now reported as a difference by the verification.
  r = zemctl(port + " restore " + path + " --verify");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(contains(r.output, "blocks_written: 0\nbytes_written: 0\nverified: no\n"
                                 "differs:\n  page 0: header: UID, never written\n"))
      << r.output;
  EXPECT_TRUE(contains(r.output, "zemctl: restore: verify: 1 of 40 blocks differ from the dump: page 0\n")) << r.output;
  // --force opens the one-way pages but not the UID, so the result stays the same with it.
  r = zemctl(port + " --json restore " + path + " --verify --force");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  const json j = json::parse(r.output);
  EXPECT_EQ(j["differs"], json::parse(R"([{"block": 0, "reason": "header: UID, never written"}])"));
  EXPECT_EQ(j["error"]["kind"], "transponder");

  // The lock bytes: only with --force, and then they read back as the dump has them.
  write_file(path, edited(d, 2, [](json& b) { b["data"] = "5E480100"; }));
  // d still has the old bytes of page 6, so this run also puts that page back. Page 2 is then the
  // only difference left for the run with --force.
  r = zemctl(port + " restore " + path + " --verify");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(contains(r.output, "  page 2: one-way: lock bytes: writing it cannot be undone (--force writes it)\n"))
      << r.output;
  // Refusing is not enough; the transponder itself must still have the old lock bytes.
  EXPECT_TRUE(contains(zemctl(port + " dump").output, "page   2 header   | 5E 48 00 00 |"));
  r = zemctl(port + " restore " + path + " --verify --force");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "written: page 2\nverified: yes\n")) << r.output;

  // The capability container's bits cannot be cleared, not even with --force.
  write_file(path, edited(d, 3, [](json& b) { b["data"] = "E1100000"; }));
  // The transponder has E1 10 12 00 and the dump asks for 00 in the third byte, which would mean
  // clearing bits. The lock bit set just before is missing from this dump as well, so nothing at
  // all may be written.
  r = zemctl(port + " -v restore " + path + " --force");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(contains(r.output, "  page 3: one-way: capability container: the transponder has bits set that the "
                                 "dump has not, and they cannot be cleared\n"))
      << r.output;
  EXPECT_TRUE(contains(r.output, "blocks_written: 0\n")) << r.output;
  std::remove(path.c_str());
}

TEST(ZemctlDump, RestoreOfIso15693SkipsLockedBlocksAndLocksOnlyWithForce) {
  ZemsimChild reader({"--demo", "iso15693"});
  ASSERT_FALSE(reader.path().empty());
  const std::string port = "--port " + reader.path();
  const std::string path = temp_path("iso.json");
  const json d = dump_of(port, path);
  // Locked after the dump was taken: from here on the file and the transponder disagree about
  // block 5.
  ASSERT_EQ(zemctl(port + " iso15693-lock 5").exit_code, 0);

  // A locked block that differs; a block the dump has locked.
  json locked = json::parse(edited(d, 5, [](json& b) { b["data"] = "01020304"; }));
  // Block 3 now differs in two ways, in its bytes, which can be written freely, and in its lock,
  // which is for good.
  write_file(path, edited(locked, 3, [](json& b) {
               b["data"] = "DEADBEEF";
               b["locked"] = true;
             }));
  // The bytes of block 3 are written without --force, yet it stays in the list of differences
  // because it is not locked.
  ToolRun r = zemctl(port + " restore " + path + " --verify");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(contains(r.output, "written: block 3\nverified: no\ndiffers:\n"
                                 "  block 3: one-way: locking cannot be undone (--force locks it)\n"
                                 "  block 5: locked: the block is locked on the transponder and holds other bytes\n"))
      << r.output;
  // The bytes of block 3 are there already, so this run only locks it: one block written, but 0
  // bytes. Block 5 keeps the exit code at 1, as --force cannot undo a lock.
  r = zemctl(port + " restore " + path + " --verify --force");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(contains(r.output, "blocks_written: 1\nbytes_written: 0\nblocks_locked: 1\nwritten: block 3\n"
                                 "verified: no\ndiffers:\n"
                                 "  block 5: locked: the block is locked on the transponder and holds other bytes\n"))
      << r.output;
  EXPECT_TRUE(contains(zemctl(port + " dump").output, "block   3 0x000C   | DE AD BE EF | .... | locked\n"));

  // The dump of a block that was not locked, where the transponder's is.
  write_file(path, d.dump());
  // Both blocks fail for different reasons: block 3 holds DE AD BE EF in place of the dump's
  // bytes, while block 5 has the right bytes and only its lock is not in the dump.
  r = zemctl(port + " restore " + path);
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(contains(r.output, "  block 3: locked: the block is locked on the transponder and holds other bytes\n"
                                 "  block 5: locked: the block is locked on the transponder, not in the dump\n"))
      << r.output;
  std::remove(path.c_str());
}

TEST(ZemctlDump, RestoreRefusesAnotherFamilyNamingBoth) {
  const std::string path = temp_path("family.json");
  dump_of(kSimulate, path);
  // File and option contradict each other, which shows without asking the reader, so this ends
  // with 2 and no traffic.
  ToolRun r = zemctl("--simulate -v restore " + path + " --family hf14a");
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_TRUE(contains(r.output, "restore: --family hf14a contradicts " + path +
                                     ", a dump of an ISO 15693 transponder (iso15693)\n"))
      << r.output;
  EXPECT_FALSE(contains(r.output, "-> command")) << r.output;

  ZemsimChild reader({"--demo", "iso14443a"});
  ASSERT_FALSE(reader.path().empty());
  // This time only the transponder can show the mismatch. The code is therefore 1, and the message
  // has to say that nothing was written.
  r = zemctl("--port " + reader.path() + " -v restore " + path);
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(contains(r.output, "zemctl: restore: " + path +
                                     " is a dump of an ISO 15693 transponder (iso15693, ISO 15693 NXP); the "
                                     "transponder in the field is an ISO 14443A transponder (hf14a, NTAG213); "
                                     "nothing was written\n"))
      << r.output;
  EXPECT_FALSE(contains(r.output, "blocks_written")) << r.output;
  std::remove(path.c_str());
}

// Two ISO 15693 transponders in the field: restore writes the one of the dump, and
// another only when --uid names it.
TEST(ZemctlDump, RestoreWritesTheTransponderOfTheDump) {
  ZemsimChild reader({"--demo", "iso15693"});
  ASSERT_FALSE(reader.path().empty());
  const std::string port = "--port " + reader.path();
  const std::string path = temp_path("second.json");
  const std::string second = "E005000000C0FFEE", first = "E00401101A2B3C4D";
  // Without --uid the dump would have to choose between two transponders; the file takes over the
  // identifier of the one named.
  json d = dump_of(port, path, "--uid " + second);
  EXPECT_EQ(d["id"], second);
  write_file(path, edited(d, 2, [](json& b) { b["data"] = "11223344"; }));
  // No --uid is given: the "id" in the file picks the transponder. The two dumps after it check
  // that the second was written and the first left alone.
  ToolRun r = zemctl(port + " restore " + path + " --verify");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "id: E0 05 00 00 00 C0 FF EE\n")) << r.output;
  EXPECT_TRUE(contains(zemctl(port + " dump --uid " + second).output, "block   2 0x0008   | 11 22 33 44 |"));
  EXPECT_TRUE(contains(zemctl(port + " dump --uid " + first).output, "block   2 0x0008   | 00 00 00 00 |"));
  // The UID the other way round, as the library reports it, names the same transponder.
  EXPECT_TRUE(contains(zemctl(port + " dump --uid EEFFC000000005E0").output, "block   2 0x0008   | 11 22 33 44 |"));
  EXPECT_EQ(zemctl(port + " dump --uid 0102030405060708").exit_code, 2);

  // Onto the first: named by --uid.
  r = zemctl(port + " restore " + path + " --uid " + first + " --verify");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "note: the dump is of " + second + ", the transponder is " + first + "\n")) << r.output;
  EXPECT_TRUE(contains(zemctl(port + " dump --uid " + first).output, "block   2 0x0008   | 11 22 33 44 |"));

  // A dump of a transponder that is not there.
  d["id"] = "E0070000DEADBEEF";
  write_file(path, d.dump());
  r = zemctl(port + " restore " + path);
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(contains(r.output, "restore: the transponder of the dump, E0070000DEADBEEF, is not in the field; " + first +
                                     " (ISO 15693 NXP) is: --uid " + first + " writes the dump onto it; nothing was "
                                     "written\n"))
      << r.output;
  std::remove(path.c_str());
}

// A link lost half-way: how many blocks were written, which, and where it stopped.
TEST(ZemctlDump, RestoreThatFailsSaysWhatItWrote) {
  const std::string path = temp_path("fail.json");
  json d = dump_of(kSimulate, path);
  // Four blocks to write, so that the failure comes in the middle, with some blocks done and some
  // not.
  for (uint32_t b = 3; b <= 6; ++b) d = json::parse(edited(d, b, [](json& x) { x["data"] = "DEADBEEF"; }));
  write_file(path, d.dump());
  // The restore reads the memory with 30 requests, then writes: the reader goes away
  // after the second write.
  const ToolRun r = zemctl("--simulate --sim-option --hang-up-after --sim-option 34 restore " + path + " --verify");
  // 3 stands for the lost link, apart from 1 for a transponder that does not match and 2 for a bad
  // file or command line.
  EXPECT_EQ(r.exit_code, 3) << r.output;
  EXPECT_TRUE(contains(r.output, "blocks_written: 2\nbytes_written: 8\nwritten: block 3, block 4\nfailed_block: 5\n"))
      << r.output;
  // The comparison never took place, so neither yes nor no may be printed.
  EXPECT_FALSE(contains(r.output, "verified")) << r.output;
  std::remove(path.c_str());
}

// --- Ctrl-C --------------------------------------------------------------------------

TEST(ZemctlDump, CtrlCStopsADumpBetweenBlocksAndLeavesNoFile) {
  const std::string path = temp_path("int.json");
  // An earlier file under the same name, to show that an interrupted dump does not touch it.
  write_file(path, "what was there before\n");
  // The slow reader leaves time for the signal: it is sent when the first of these commands
  // appears, with most blocks still to come.
  const ToolRun r = interrupted(kSlow + " -v dump --out " + path, "-> command 0x43");
  // 130 is 128 plus 2, the number of SIGINT, as shells report it.
  EXPECT_EQ(r.exit_code, 130) << r.output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.output, m, std::regex(R"(zemctl: dump: interrupted after (\d+) of 28 blocks \(reading\)\n)")))
      << r.output;
  // A count of 28 would mean that the dump had finished before the signal had any effect.
  EXPECT_LT(std::stoi(m[1]), 28) << r.output;
  EXPECT_EQ(read_file(path), "what was there before\n");
  // Looks for leftovers next to the target, files whose names continue its path with a dot and
  // something more.
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
    EXPECT_EQ(e.path().string().find(path + "."), std::string::npos) << e.path();
  std::remove(path.c_str());

  // JSON: an error of the kind "interrupted".
  const ToolRun j = interrupted(kSlow + " -v --json dump", "-> command 0x43");
  // With --json the exit code is the same, and the interruption is reported as an error object.
  EXPECT_EQ(j.exit_code, 130) << j.output;
  EXPECT_TRUE(contains(j.output, "\"error\": {\"kind\": \"interrupted\", \"message\": \"dump: interrupted after ")) << j.output;
}

TEST(ZemctlDump, CtrlCStopsARestoreBetweenBlocksAndSaysWhatWasWritten) {
  const std::string path = temp_path("int-restore.json");
  json d = dump_of(kSimulate, path);
  // Every block is changed, so that restore has 28 writes to do and can be stopped between two of
  // them.
  for (uint32_t b = 0; b < 28; ++b) d = json::parse(edited(d, b, [](json& x) { x["data"] = "DEADBEEF"; }));
  write_file(path, d.dump());
  // Waits for a write command and not a read, since the interruption is to fall into the writing
  // phase.
  const ToolRun r = interrupted(kSlow + " -v restore " + path + " --verify", "-> command 0x65");
  EXPECT_EQ(r.exit_code, 130) << r.output;
  std::smatch m;
  // The pattern requires block 0 in the list: the write under way when the signal came is finished
  // and counted.
  ASSERT_TRUE(std::regex_search(
      r.output, m, std::regex(R"(zemctl: restore: interrupted after (\d+) of 28 blocks \(writing\); (\d+) blocks? written: block 0(, block \d+)*\n)")))
      << r.output;
  // As all blocks differ, none is passed over as equal, and the blocks dealt with are the blocks
  // written.
  EXPECT_EQ(m[1], m[2]);
  EXPECT_LT(std::stoi(m[1]), 28) << r.output;
  EXPECT_FALSE(contains(r.output, "verified")) << r.output;
  std::remove(path.c_str());
}

TEST(ZemctlDump, CtrlCEndsAWatchWithItsSummary) {
  const ToolRun r = interrupted("--simulate watch --bands 868", "arrived");
  // A watch has no end of its own, so Ctrl-C is the normal way to finish it: exit code 0 and a
  // summary, not the 130 of dump and restore.
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "\nevents: ")) << r.output;
  EXPECT_TRUE(contains(r.output, "\nreader_lost_at_end: no\n")) << r.output;
}

}  // namespace
