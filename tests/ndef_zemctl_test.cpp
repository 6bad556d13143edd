// SPDX-License-Identifier: Apache-2.0
// zemctl ndef against a virtual reader on a pseudo-terminal that keeps its transponders
// between runs: an NTAG216 and an ICODE SLIX.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/scripted.hpp"
#include "sim/iso14443a.hpp"
#include "sim/iso15693.hpp"
#include "sim/ndef_tags.hpp"
#include "sim/reader.hpp"
#include "tests/zemctl_run.hpp"

namespace zem {
namespace {

using testing_tool::contains;
using testing_tool::ToolRun;

// Runs the command-line tool and checks its exit code, its output and the bytes it leaves in
// simulated tags. The fixture puts one tag of each kind in a reader's field and serves the reader
// on a pseudo-terminal, whose path zemctl() puts in front of the arguments. A tag keeps what one
// run wrote, so a later run can read it back and the order of calls within a test matters. Through
// ntag and slix a test reaches the tags without the tool.
class NdefZemctl : public ::testing::Test {
 protected:
  NdefZemctl() {
    reader.settings().protocol = 3;
    ntag = &reader.field().place<sim::Iso14443aTag>(sim::Iso14443aKind::ntag216,
                                                    sim::from_hex("04 21 6E DE F0 5C 80"));
    slix = &reader.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::icode_slix, 0x0BADCAFEu);
    std::string error;
    EXPECT_TRUE(server.open(&error)) << error;
    server.start();
  }
  ~NdefZemctl() override { server.stop(); }

  ToolRun zemctl(const std::string& args) { return testing_tool::zemctl("--port " + server.path() + " " + args); }
  std::string slix_uid() const { return platform::to_hex(slix->id()); }
  static std::string temp(const std::string& name) { return ::testing::TempDir() + "ndef_" + name; }
  // A file that can't be opened gives an empty string, so a missing output shows up as a failed
  // comparison.
  static std::string file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  sim::Reader reader;
  // Built from reader, so it must stay declared after it; it is then also destroyed first.
  sim::PtyServer server{reader};
  sim::Iso14443aTag* ntag = nullptr;
  sim::Iso15693Tag* slix = nullptr;
};

TEST_F(NdefZemctl, UriWrittenReadsBackOnBothTypesAndAsRawBytes) {
  ToolRun r = zemctl("ndef write --uri https://example.com/a");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "tag_type: 2\n")) << r.output;
  r = zemctl("--json ndef read --raw " + temp("t2.bin"));
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "\"records\": [{\"tnf\": 1, \"type\": \"U\", \"uri\": \"https://example.com/a\", "
                                 "\"payload\": \"046578616D706C652E636F6D2F61\"}]"))
      << r.output;
  EXPECT_EQ(file(temp("t2.bin")), std::string("\xD1\x01\x0E\x55\x04" "example.com/a", 18));
  // On the NTAG216 itself: the TLV from page 4.
  EXPECT_EQ(platform::to_hex(ntag->memory().data() + 16, 4), "03 12 D1 01");

  const std::string uid = "--uid \"" + slix_uid() + "\"";
  r = zemctl("ndef write --text Hallo --lang de " + uid);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  r = zemctl("--json ndef read " + uid);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "\"text\": \"Hallo\", \"lang\": \"de\"")) << r.output;
  r = zemctl("ndef write --uri tel:+4930123 --type 5");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  r = zemctl("ndef read --type 5");
  EXPECT_TRUE(contains(r.output, "tel:+4930123")) << r.output;
}

TEST_F(NdefZemctl, WifiKeyComesFromAFileAndIsNeverShown) {
  const std::string key = temp("key.txt");
  // The temporary stream closes at the end of the statement, so the key is on disk before zemctl
  // runs. The file holds 14 bytes; the key_length of 13 expected below leaves out the line end.
  std::ofstream(key) << "correct horse\n";
  ToolRun r = zemctl("ndef write --wifi home --auth wpa2-personal --key-file " + key);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  r = zemctl("--json ndef read");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "\"ssid\": \"home\", \"authentication\": \"WPA2-Personal\", \"encryption\": \"AES\", "
                                 "\"key_length\": 13"))
      << r.output;
  EXPECT_FALSE(contains(r.output, "correct")) << r.output;
  EXPECT_FALSE(contains(r.output, "636F7272656374")) << r.output;  // nor as hex
  // From standard input, WPA/WPA2 with AES and TKIP.
  r = testing_tool::run("printf 'from stdin' | " + std::string(ZEM_BINARY_DIR) + "/zemctl --port " + server.path() +
                        " ndef write --wifi cafe --auth wpa/wpa2-personal --encryption aes/tkip --key-file -");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  r = zemctl("ndef read");
  // The 10 is the length of "from stdin".
  EXPECT_TRUE(contains(r.output, "cafe  WPA/WPA2-Personal  AES/TKIP  10\n")) << r.output;
  EXPECT_FALSE(contains(r.output, "stdin")) << r.output;
  // No key on the command line.
  EXPECT_EQ(zemctl("ndef write --wifi home --auth wpa2-personal --key secret").exit_code, 2);
  EXPECT_EQ(zemctl("ndef write --wifi home --auth wpa2-personal").exit_code, 2);
}

TEST_F(NdefZemctl, TooLargeFormatAndLock) {
  const std::string big = temp("big.bin");
  {
    std::string payload(900, 'x');
    // C5 is a lone record with a four-byte payload length: 00 00 03 84 is 900, so the message has
    // 906 bytes. The explicit 6 keeps the zero bytes, where a plain C string would stop.
    std::string m = std::string("\xC5\x00\x00\x00\x03\x84", 6) + payload;
    std::ofstream(big, std::ios::binary) << m;
  }
  ToolRun r = zemctl("ndef write --raw " + big);
  EXPECT_EQ(r.exit_code, 1) << r.output;
  // The data area has 0x6D * 8 = 872 bytes, and a message this long needs a four-byte TLV header,
  // which leaves 868.
  EXPECT_TRUE(contains(r.output, "room: 868\n")) << r.output;

  sim::make_blank(*ntag);
  r = zemctl("ndef read");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  r = zemctl("ndef format");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // Page 3 holds the capability container, then comes an empty message (03 00) and the terminator
  // FE.
  EXPECT_EQ(platform::to_hex(ntag->memory().data() + 12, 7), "E1 10 6D 00 03 00 FE");
  // The refusal has to be tested first, as the tag takes no more writes after the real lock.
  EXPECT_EQ(zemctl("ndef lock").exit_code, 2);
  ASSERT_EQ(zemctl("ndef lock --yes").exit_code, 0);
  r = zemctl("ndef write --uri https://example.com");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(contains(r.output, "read-only")) << r.output;
}

TEST(NdefZemctlOffline, EncodeAndDecodeFilesWithoutAReader) {
  const std::string out = ::testing::TempDir() + "ndef_card.bin";
  const std::string card = ::testing::TempDir() + "ndef_card.vcf";
  std::ofstream(card) << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nTEL:+1 555\r\nEND:VCARD\r\n";
  ToolRun r = testing_tool::zemctl("ndef encode --vcard " + card + " --out " + out);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  r = testing_tool::zemctl("--json ndef decode " + out);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "\"tnf\": 2, \"type\": \"text/vcard\", \"fn\": \"Ann Lee\", \"tel\": \"+1 555\"")) << r.output;
  // The header promises 8 payload bytes but the data ends after the type. Opening the stream
  // empties the file, so nothing of the vCard message is left behind these 4 bytes.
  std::ofstream(out, std::ios::binary) << std::string("\xD1\x01\x08\x55", 4);
  r = testing_tool::zemctl("ndef decode " + out);
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(contains(r.output, "a record runs past the end of the message at byte 0")) << r.output;
  EXPECT_EQ(testing_tool::zemctl("--simulate ndef write").exit_code, 2);
  EXPECT_EQ(testing_tool::zemctl("--simulate ndef erase").exit_code, 2);
}

}  // namespace
}  // namespace zem
