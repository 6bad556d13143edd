// SPDX-License-Identifier: Apache-2.0
// The transparent pass-through commands against the scripted device: byte-exact
// requests under every frame protocol, the reply strings handed back, the statuses
// with a meaning of their own, the limits of a request and of a reply, and the waits
// of the secure access module. Frames are written out literally (CRC-16/MCRF4XX
// worked out by hand from its definition, check value 0x6F91).
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/driver.hpp"
#include "core/results.hpp"
#include "core/settings.hpp"
#include "families/hf/passthrough.hpp"
#include "zemdrv.h"
#include "platform/scripted.hpp"
#include "tests/reader_fixture.hpp"
#include "sim/hf_passthrough.hpp"
#include "sim/iso14443a.hpp"
#include "sim/reader.hpp"

namespace zem {
namespace {

using platform::hex;
using platform::to_hex;

class PassthroughTest : public testing_reader::ScriptedTest {
 protected:
  PassthroughTest() { driver.set_sequence_source([] { return uint8_t{7}; }); }

  void use_protocol(int32_t protocol) {
    ASSERT_EQ(set_protocol_type(driver, protocol), kOk);
    device.clear_records();
  }
};

// c_send_transparent_data with expected length 4, option 0 and the request 02 B7 17,
// under each frame protocol.
struct DataCase {
  const char* name;
  int32_t protocol;
  const char* reply;  // "" = silence
  uint32_t result;
  const char* request;  // the frame the driver writes
  const char* out;      // the reply string; "" = untouched
};

const DataCase kDataCases[] = {
    {"classic", 3, "01 00 03 AA BB CC 9D 87", 0, "01 7E 05 04 00 02 B7 17 29 F5", "03 AA BB CC"},
    {"classic no answer", 3, "01 B0 00 81 59", 36, "01 7E 05 04 00 02 B7 17 29 F5", ""},
    {"classic bad crc of the answer", 3, "01 B1 00 59 40", 48, "01 7E 05 04 00 02 B7 17 29 F5",
     ""},
    {"classic other status", 3, "01 0A 00 9F 9E", 10, "01 7E 05 04 00 02 B7 17 29 F5", ""},
    {"classic without data", 3, "01 00 00 EF 63", 63, "01 7E 05 04 00 02 B7 17 29 F5", ""},
    {"classic corrupt", 3, "01 00 03 AA BB CC 9D 88", 63, "01 7E 05 04 00 02 B7 17 29 F5", ""},
    {"classic silence", 3, "", 63, "01 7E 05 04 00 02 B7 17 29 F5", ""},
    {"sum", 2, "01 00 03 AA BB CC 35", 0, "01 7E 05 04 00 02 B7 17 58", "03 AA BB CC"},
    {"len", 4098, "07 7E 00 AA BB CC CE E1", 0, "08 7E 04 00 02 B7 17 DA 30", "03 AA BB CC"},
    {"len no answer", 4098, "04 7E B0 85 0D", 36, "08 7E 04 00 02 B7 17 DA 30", ""},
    {"len status 5", 4098, "04 7E 05 67 2B", 36, "08 7E 04 00 02 B7 17 DA 30", ""},
    {"intprotv4", 4, "02 07 00 06 00 AA BB CC 68 25", 0, "02 07 00 08 7E 04 00 02 B7 17 94 84",
     "03 AA BB CC"},
    {"tunnel: inner status not consulted", 4100, "02 07 00 0B 00 07 7E 99 AA BB CC D9 4D 8A 74", 0,
     "02 07 00 0F 70 D0 FF 01 08 7E 04 00 02 B7 17 DA 30 1C B4", "03 AA BB CC"},
    {"tunnel: inner length beyond the frame", 4100, "02 07 00 09 00 40 7E 00 AA BB CC 6E EB", 63,
     "02 07 00 0F 70 D0 FF 01 08 7E 04 00 02 B7 17 DA 30 1C B4", ""},
};

TEST_F(PassthroughTest, SendTransparentDataTable) {
  const uint8_t request[] = {0x02, 0xB7, 0x17};
  for (const DataCase& c : kDataCases) {
    SCOPED_TRACE(c.name);
    use_protocol(c.protocol);
    device.script({*c.reply ? platform::reply(c.reply) : platform::silence()});
    uint32_t length = 4;
    std::vector<uint8_t> reply(300, 0xEE);
    EXPECT_EQ(hf::send_transparent_data(driver, handle, 3, 0, request, &length, reply.data()),
              c.result);
    EXPECT_EQ(written(), c.request);
    if (*c.out) {
      EXPECT_EQ(to_hex(reply.data(), reply[0] + 1u), c.out);
      EXPECT_EQ(length, reply[0]);
      EXPECT_EQ(reply[reply[0] + 1u], 0xEE);
    } else {
      EXPECT_EQ(length, 4u);  // outputs untouched
      EXPECT_EQ(reply[0], 0xEE);
    }
  }
}

TEST_F(PassthroughTest, Iso15693VariantSendsFFAndReportsAnEmptyReply) {
  const uint8_t request[] = {0x02, 0xB7, 0x17};
  uint32_t length = 4;
  uint8_t reply[256] = {};
  device.script({platform::reply("01 00 00 EF 63"),
                 platform::reply("01 00 03 AA BB CC 9D 87")});
  EXPECT_EQ(hf::send_transparent_data_iso15693(driver, handle, 3, 0, request, &length, reply), 63u);
  EXPECT_EQ(written(), "01 7E 05 FF 00 02 B7 17 63 2D");
  EXPECT_EQ(length, 0u);  // written also for the empty reply
  length = 99;
  EXPECT_EQ(hf::send_transparent_data_iso15693(driver, handle, 3, 0, request, &length, reply), 0u);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(to_hex(reply, 4), "03 AA BB CC");
}

TEST_F(PassthroughTest, Iso15693OptionBytes) {
  const uint8_t request[] = {0x02, 0x2B};
  uint32_t length = 0;
  uint8_t reply[256] = {};
  device.script({platform::reply("01 00 03 00 11 22 CF A7"), platform::reply("01 B0 00 81 59")});
  EXPECT_EQ(hf::send_transparent_iso15693(driver, handle, 2, 0, 0, 8, request, &length, reply), 0u);
  EXPECT_EQ(written(), "01 7C 05 00 00 08 02 2B C1 23");
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(to_hex(reply, 4), "03 00 11 22");
  // 0x7C passes every status unchanged.
  EXPECT_EQ(hf::send_transparent_iso15693(driver, handle, 2, 0, 0, 8, request, &length, reply),
            0xB0u);
}

TEST_F(PassthroughTest, TransparentHfIsAlwaysAClassicFrame) {
  const hf::HfParams reqa{{2, 2, 0, 0, 0, 10, 7, 0}};
  const uint8_t request[] = {0x26};
  for (int32_t protocol : {3, 2, 4, 4098, 4100}) {
    SCOPED_TRACE(protocol);
    use_protocol(protocol);
    device.script({platform::reply("01 00 02 44 00 72 AF")});
    uint8_t reply[256] = {};
    EXPECT_EQ(hf::transparent_hf(driver, handle, reqa, 1, request, reply), 0u);
    EXPECT_EQ(written(), "01 7D 09 02 02 00 00 00 0A 07 00 26 D4 32");
    EXPECT_EQ(to_hex(reply, 3), "02 44 00");
    EXPECT_EQ(driver.settings.protocol_type, protocol);  // the setting stays
  }
}

TEST_F(PassthroughTest, TransparentHfWithoutReplyStringIgnoresTheData) {
  const hf::HfParams reqa{{2, 2, 0, 0, 0, 10, 7, 0}};
  const uint8_t request[] = {0x26};
  uint8_t reply[256] = {};
  device.script({platform::reply("01 00 00 EF 63"), platform::reply("01 00 00 EF 63"),
                 platform::reply("01 0A 00 9F 9E")});
  EXPECT_EQ(hf::transparent_hf(driver, handle, reqa, 1, request, nullptr), 0u);
  EXPECT_EQ(hf::transparent_hf(driver, handle, reqa, 1, request, reply), 63u);
  EXPECT_EQ(hf::transparent_hf(driver, handle, reqa, 1, request, nullptr), 10u);
}

TEST_F(PassthroughTest, RequestLimitsOfTheClassicFrame) {
  std::vector<uint8_t> request(249, 0x5A);
  uint32_t length = 0;
  uint8_t reply[256] = {};
  // 0x7E: 2 leading bytes + 248 = 250 data bytes fit, 249 do not.
  EXPECT_EQ(hf::send_transparent_data(driver, handle, 249, 0, request.data(), &length, reply), 79u);
  EXPECT_TRUE(device.writes().empty());
  device.script({platform::silence()});
  EXPECT_EQ(hf::send_transparent_data(driver, handle, 248, 0, request.data(), &length, reply), 63u);
  EXPECT_EQ(device.written_bytes().size(), 255u);
  // 0x7D: 8 parameter bytes + 242 fit, 243 do not.
  device.clear_records();
  const hf::HfParams params{};
  EXPECT_EQ(hf::transparent_hf(driver, handle, params, 243, request.data(), reply), 79u);
  EXPECT_TRUE(device.writes().empty());
  device.script({platform::silence()});
  EXPECT_EQ(hf::transparent_hf(driver, handle, params, 242, request.data(), reply), 63u);
  EXPECT_EQ(device.written_bytes().size(), 255u);
  // A request longer than a length-prefixed string, and a missing request.
  device.clear_records();
  std::vector<uint8_t> huge(300, 0);
  EXPECT_EQ(hf::communicate_sam_data(driver, handle, 300, huge.data(), nullptr, nullptr), 79u);
  EXPECT_EQ(hf::send_transparent_data(driver, handle, 3, 0, nullptr, &length, reply), 79u);
  EXPECT_TRUE(device.writes().empty());
}

TEST_F(PassthroughTest, NoHandleGives63WithoutTraffic) {
  const uint8_t request[] = {0x26};
  uint32_t length = 0;
  uint8_t reply[256] = {};
  uint8_t count = 0;
  EXPECT_EQ(hf::send_transparent_data(driver, -1, 1, 0, request, &length, reply), 63u);
  EXPECT_EQ(hf::send_transparent_data_iso15693(driver, -1, 1, 0, request, &length, reply), 63u);
  EXPECT_EQ(hf::send_transparent_iso15693(driver, -1, 1, 0, 0, 0, request, &length, reply), 63u);
  EXPECT_EQ(hf::transparent_hf(driver, -1, hf::HfParams{}, 1, request, reply), 63u);
  EXPECT_EQ(hf::communicate_sam_data(driver, -1, 1, request, &count, reply), 63u);
  EXPECT_TRUE(device.writes().empty());
}

// An intprotv4 reply of 300 data bytes (its 16-bit length allows it) does not fit a
// reply string: refused, and nothing is written to the caller's buffer.
TEST_F(PassthroughTest, ReplyLongerThanAReplyStringIsRefused) {
  use_protocol(4);
  platform::Bytes big = hex("02 07 01 2F 00");
  for (int i = 0; i < 300; ++i) big.push_back(static_cast<uint8_t>(i));
  big.push_back(0x73);  // CRC low, high
  big.push_back(0xBF);
  const uint8_t request[] = {0x02, 0xB7, 0x17};
  std::vector<uint8_t> reply(400, 0xEE);
  uint32_t length = 4;
  uint8_t count = 0xEE;
  device.script({platform::Step{{platform::Piece{0, big}}}, platform::Step{{platform::Piece{0, big}}},
                 platform::Step{{platform::Piece{0, big}}}});
  EXPECT_EQ(hf::send_transparent_data(driver, handle, 3, 0, request, &length, reply.data()), 63u);
  EXPECT_EQ(hf::send_transparent_iso15693(driver, handle, 3, 0, 0, 0, request, &length,
                                          reply.data()),
            63u);
  EXPECT_EQ(hf::communicate_sam_data(driver, handle, 3, request, &count, reply.data()), 63u);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(count, 0xEE);
  for (uint8_t b : reply) ASSERT_EQ(b, 0xEE);
}

// A caller of the library API that states a smaller buffer never gets more.
TEST_F(PassthroughTest, ReplyBeyondTheStatedCapacityIsRefused) {
  const uint8_t request[] = {0x30, 0x04};
  std::vector<uint8_t> reply(16, 0xEE);
  device.script({platform::reply("01 00 05 01 02 03 04 05 2F 04"),
                 platform::reply("01 00 05 01 02 03 04 05 2F 04")});
  EXPECT_EQ(hf::transparent_hf(driver, handle, hf::HfParams{}, 2, request, reply.data(), 5), 63u);
  for (uint8_t b : reply) ASSERT_EQ(b, 0xEE);
  EXPECT_EQ(hf::transparent_hf(driver, handle, hf::HfParams{}, 2, request, reply.data(), 6), 0u);
  EXPECT_EQ(to_hex(reply.data(), 7), "05 01 02 03 04 05 EE");
}

TEST_F(PassthroughTest, SamDataWithoutLengthPrefix) {
  const uint8_t request[] = {0x00, 0x52, 0x01};
  uint8_t count = 0;
  uint8_t data[255] = {};
  device.script({platform::reply("01 00 03 11 22 33 44 E5"), platform::reply("01 00 00 EF 63")});
  EXPECT_EQ(hf::communicate_sam_data(driver, handle, 3, request, &count, data), 0u);
  EXPECT_EQ(written(), "01 E7 03 00 52 01 62 C3");
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(to_hex(data, 3), "11 22 33");
  EXPECT_EQ(hf::communicate_sam_data(driver, handle, 3, request, &count, data), 63u);
}

// The module's long commands get 1600 ms for the answer header, the others 800 ms: an
// answer 1200 ms late arrives in time only for the long ones.
TEST_F(PassthroughTest, SamDataHeaderWait) {
  struct WaitCase {
    const char* request;
    const char* frame;
    uint32_t result;
  };
  const WaitCase cases[] = {
      {"00 52 01", "01 E7 03 00 52 01 62 C3", 0},
      {"00 9A 14", "01 E7 03 00 9A 14 24 80", 0},
      {"00 9A 15", "01 E7 03 00 9A 15 AD 91", 63},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.request);
    device.clear_records();
    device.script({platform::reply("01 00 03 11 22 33 44 E5", 1200)});
    platform::Bytes request = hex(c.request);
    uint8_t count = 0;
    uint8_t data[255] = {};
    EXPECT_EQ(hf::communicate_sam_data(driver, handle, 3, request.data(), &count, data), c.result);
    EXPECT_EQ(written(), c.frame);
    platform.advance(2000);  // the late answer is stale for the next case
  }
  // A one-byte request cannot be a long command; it is not read beyond.
  device.clear_records();
  device.script({platform::reply("01 00 03 11 22 33 44 E5", 1200)});
  const uint8_t one[] = {0x00};
  uint8_t count = 0;
  uint8_t data[255] = {};
  EXPECT_EQ(hf::communicate_sam_data(driver, handle, 1, one, &count, data), 63u);
}

// The exported wrappers: the 32-bit arguments of c_transparent_HF count with their
// low 8 bits only.
TEST(PassthroughExports, TransparentHfTakesLow8Bits) {
  platform::ScriptedPlatform platform;
  platform::ScriptedDevice& device = platform.add_device(L"COM2:");
  reset_default_driver(&platform);
  int32_t handle = platform.attach(device);
  device.script({platform::reply("01 00 02 44 00 72 AF"), platform::reply("01 B0 00 81 59")});
  const uint8_t request[] = {0x26};
  uint8_t reply[256] = {};
  EXPECT_EQ(c_transparent_HF(handle, 0x102, 2, 0, 0, 0, 0x30A, 7, 0, 0x101, request, reply), 0u);
  EXPECT_EQ(to_hex(device.written_bytes()), "01 7D 09 02 02 00 00 00 0A 07 00 26 D4 32");
  EXPECT_EQ(to_hex(reply, 3), "02 44 00");
  uint32_t length = 4;
  EXPECT_EQ(c_send_transparent_data(handle, 1, 0, 0, request, &length, reply), 36u);
  EXPECT_EQ(length, 4u);
  reset_default_driver(nullptr);
}

// End to end on the virtual reader: an ISO 15693 stand-in that answers its flags
// byte 00 and the request's bytes after flags and command, the secure access module,
// and an ISO 14443A frame under a protocol type whose frames differ.
class EchoTag : public sim::Transponder {
 public:
  std::string name() const override { return "echo"; }
  sim::Bytes last_leading;
};

// Every family, and the stand-in's responder.
const sim::Registry& echo_registry() {
  static sim::Registry registry;
  static std::once_flag once;
  std::call_once(once, [] {
    sim::install_all(registry);
    sim::add_iso15693_responder(
        registry, [](sim::Reader&, sim::Transponder& transponder, const sim::Bytes& request,
                     const sim::Iso15693Carrier& carrier) -> std::optional<sim::Bytes> {
          auto* tag = dynamic_cast<EchoTag*>(&transponder);
          if (tag == nullptr || request.size() < 2) return std::nullopt;
          tag->last_leading = carrier.leading;
          sim::Bytes answer = {0x00};
          answer.insert(answer.end(), request.begin() + 2, request.end());
          return answer;
        });
  });
  return registry;
}

class PassthroughSimTest : public testing_reader::SimTest {
 protected:
  PassthroughSimTest() { reader.use_registry(echo_registry()); }
  void use_protocol(int32_t protocol) {
    ASSERT_EQ(c_set_protocol_type(protocol), 0u);
    reader.settings().protocol = protocol;
  }
};

TEST_F(PassthroughSimTest, Iso15693RequestsUnderEveryFrame) {
  EchoTag& tag = reader.field().place<EchoTag>();
  const uint8_t request[] = {0x02, 0x20, 0x05, 0x06};
  for (int32_t protocol : {3, 2, 4, 4098, 4100}) {
    SCOPED_TRACE(protocol);
    use_protocol(protocol);
    uint32_t length = 4;
    uint8_t reply[256] = {};
    ASSERT_EQ(c_send_transparent_data(handle, 4, 0x10, 0, request, &length, reply), 0u);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(to_hex(reply, 4), "03 00 05 06");
    EXPECT_EQ(to_hex(tag.last_leading), "04 10");
    ASSERT_EQ(c_send_transparent_data_iso15693(handle, 4, 0, 0, request, &length, reply), 0u);
    EXPECT_EQ(to_hex(tag.last_leading), "FF 00");
    ASSERT_EQ(c_send_transparent_iso15693(handle, 4, 1, 2, 3, request, &length, reply), 0u);
    EXPECT_EQ(to_hex(tag.last_leading), "01 02 03");
    EXPECT_EQ(to_hex(reply, 4), "03 00 05 06");
  }
  // Nobody answers: the reader's 0xB0 becomes 36 for 0x7E and stays for 0x7C.
  use_protocol(3);
  reader.field().clear();
  uint32_t length = 4;
  uint8_t reply[256] = {};
  EXPECT_EQ(c_send_transparent_data(handle, 4, 0, 0, request, &length, reply), 36u);
  EXPECT_EQ(c_send_transparent_iso15693(handle, 4, 0, 0, 0, request, &length, reply), 0xB0u);
}

TEST_F(PassthroughSimTest, Iso14443aFrameUnderLenFrameProtocol) {
  reader.field().place<sim::Iso14443aTag>(sim::Iso14443aKind::ntag213,
                                          sim::from_hex("04 61 22 33 44 55 66"));
  use_protocol(4098);
  const uint8_t reqa[] = {0x26};
  uint8_t reply[256] = {};
  ASSERT_EQ(c_transparent_HF(handle, 2, 2, 0, 0, 0, 10, 7, 0, 1, reqa, reply), 0u);
  EXPECT_EQ(to_hex(reply, 3), "02 44 00");  // ATQA of a double-size UID
  ASSERT_FALSE(reader.handled().empty());
  EXPECT_EQ(reader.handled().back().request.kind, sim::FrameKind::classic);
}

TEST_F(PassthroughSimTest, SecureAccessModule) {
  reader.state<sim::SamModel>().answer = [](const sim::Bytes& q) {
    sim::Bytes a(q.rbegin(), q.rend());
    return a;
  };
  const uint8_t apdu[] = {0x80, 0x52, 0x00, 0x00};
  uint8_t count = 0;
  uint8_t data[255] = {};
  uint32_t before = platform.now();
  ASSERT_EQ(c_communicate_sam_data(handle, 4, apdu, &count, data), 0u);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(to_hex(data, 4), "00 00 52 80");
  EXPECT_GE(platform.now() - before, 1200u);  // the module's long command
  // A module slower than the short wait is not waited for.
  reader.state<sim::SamModel>().delay_ms = 900;
  const uint8_t other[] = {0x80, 0x60, 0x00};
  EXPECT_EQ(c_communicate_sam_data(handle, 3, other, &count, data), 63u);
}

}  // namespace
}  // namespace zem
