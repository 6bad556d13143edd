// SPDX-License-Identifier: Apache-2.0
// Commands that several families of the virtual reader share: each handler of a key
// takes its own requests and passes the rest on. Expected frames are written out by
// hand (CRC-16/MCRF4XX, low byte first).
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/scripted.hpp"
#include "sim/classic_tags.hpp"
#include "sim/iso15693.hpp"
#include "sim/lf.hpp"
#include "sim/reader.hpp"
#include "tests/reader_fixture.hpp"
#include "zemdrv.h"

namespace zem::sim {
namespace {

// Classic 0x9D, which no family uses: one handler for requests with one data byte,
// one for requests with two; every other request is nobody's.
// Classic 0xC1: handlers that note the order in which they are asked.
// Classic 0xC2: a handler that fails takes the request.
struct Trail {
  std::string visited;
};

const Registry& shared_registry() {
  static Registry registry;
  static std::once_flag once;
  std::call_once(once, [] {
    registry.handler(FrameKind::classic, 0x9D, only_if(data_size_is(1), [](Reader&, const Request&) {
                       return ok({0xA1});
                     }));
    registry.handler(FrameKind::classic, 0x9D, [](Reader&, const Request& q) -> Answer {
      if (q.data.size() != 2) return pass();
      return ok({0xB2});
    });
    registry.handler(FrameKind::classic, 0xC1, [](Reader& r, const Request&) {
      r.state<Trail>().visited += "first ";
      return pass();
    });
    registry.handler(FrameKind::classic, 0xC1, [](Reader& r, const Request&) {
      r.state<Trail>().visited += "second";
      return ok();
    });
    registry.handler(FrameKind::classic, 0xC2, [](Reader&, const Request&) -> Answer {
      throw std::runtime_error("model failure (expected by the test)");
    });
  });
  return registry;
}

// A reader on the registry above.
class SharedReader : public Reader {
 public:
  SharedReader() { use_registry(shared_registry()); }
};

std::string answer(Reader& reader, uint8_t command, const Bytes& data) {
  return hex_string(reader.answer(build_classic_request(command, data)));
}

TEST(SimSharedCommands, EachRequestReachesTheHandlerThatTakesIt) {
  SharedReader reader;
  EXPECT_EQ(answer(reader, 0x9D, {0x07}), "01 00 01 A1 C1 B2");
  EXPECT_EQ(answer(reader, 0x9D, {0x07, 0x08}), "01 00 01 B2 DB 90");
  ASSERT_EQ(reader.handled().size(), 2u);
  EXPECT_TRUE(reader.handled().back().answered);
}

TEST(SimSharedCommands, ARequestThatEveryHandlerPassesIsAnUnknownCommand) {
  SharedReader reader;
  EXPECT_EQ(answer(reader, 0x9D, {}), "");
  EXPECT_EQ(answer(reader, 0x9D, {1, 2, 3}), "");
  ASSERT_EQ(reader.handled().size(), 2u);
  EXPECT_FALSE(reader.handled().back().answered);
  reader.settings().unknown_command_status = 0x01;
  EXPECT_EQ(answer(reader, 0x9D, {}), "01 01 00 37 7A");
  EXPECT_TRUE(reader.handled().back().answered);
}

TEST(SimSharedCommands, TheReadersOwnHandlerComesFirstAndPassesOnToTheTable) {
  SharedReader reader;
  reader.set_handler(FrameKind::classic, 0x9D, only_if(data_size_is(3), [](Reader&, const Request&) {
                       return ok({0xC3});
                     }));
  EXPECT_EQ(answer(reader, 0x9D, {1, 2, 3}), "01 00 01 C3 D5 F2");
  EXPECT_EQ(answer(reader, 0x9D, {0x07}), "01 00 01 A1 C1 B2");
  // An own handler that takes everything hides the table's.
  reader.set_handler(FrameKind::classic, 0x9D, [](Reader&, const Request&) { return ok({0xC3}); });
  EXPECT_EQ(answer(reader, 0x9D, {0x07}), "01 00 01 C3 D5 F2");
  // An empty one makes the reader lack the command.
  reader.set_handler(FrameKind::classic, 0x9D, nullptr);
  reader.settings().unknown_command_status = 0x01;
  EXPECT_EQ(answer(reader, 0x9D, {0x07}), "01 01 00 37 7A");
  // Another reader keeps the shared table.
  SharedReader other;
  EXPECT_EQ(answer(other, 0x9D, {0x07}), "01 00 01 A1 C1 B2");
}

TEST(SimSharedCommands, HandlersAreAskedInOrderOfInstallationAfterTheReadersOwn) {
  SharedReader reader;
  EXPECT_EQ(answer(reader, 0xC1, {}), "01 00 00 EF 63");
  EXPECT_EQ(reader.state<Trail>().visited, "first second");
  reader.state<Trail>().visited.clear();
  reader.set_handler(FrameKind::classic, 0xC1, [](Reader& r, const Request&) {
    r.state<Trail>().visited += "own ";
    return pass();
  });
  EXPECT_EQ(answer(reader, 0xC1, {}), "01 00 00 EF 63");
  EXPECT_EQ(reader.state<Trail>().visited, "own first second");
}

TEST(SimSharedCommands, AFailingHandlerTakesTheRequestWithoutAnAnswer) {
  SharedReader reader;
  reader.settings().unknown_command_status = 0x01;
  EXPECT_EQ(answer(reader, 0xC2, {}), "");
  ASSERT_EQ(reader.handled().size(), 1u);
  EXPECT_FALSE(reader.handled().back().answered);
}

// Two handlers of one key that both take a request are a fault of the registry: builds
// with assertions stop on the first such request and name the key.
TEST(SimSharedCommandsDeathTest, TwoHandlersThatTakeOneRequestStopTheReader) {
  Registry registry;
  registry.handler(FrameKind::classic, 0x9E, only_if(data_size_is(1), [](Reader&, const Request&) {
                     return ok({0xA1});
                   }));
  registry.handler(FrameKind::classic, 0x9E, [](Reader&, const Request&) { return ok({0xB2}); });
  Reader reader;
  reader.use_registry(registry);
  // Requests that only the second takes are fine.
  EXPECT_EQ(answer(reader, 0x9E, {}), "01 00 01 B2 DB 90");
  EXPECT_DEBUG_DEATH(answer(reader, 0x9E, {0x07}), "two handlers take classic command 0x9E");
}

}  // namespace
}  // namespace zem::sim

namespace zem {
namespace {

std::string to_hex(const uint8_t* p, size_t n) { return platform::to_hex(p, n); }

// The families that share a command byte, end to end through the exports on one
// virtual reader with nothing but the shared table.
using SharedCommandsSimTest = testing_reader::SimTest;

TEST_F(SharedCommandsSimTest, ZemdTemperatureAndTitanWriteShareClassic0x12) {
  // Neither model in the field: each request is answered by its own family.
  double celsius = 0;
  uint8_t raw[2] = {};
  const uint8_t data[4] = {0x10, 0x20, 0x30, 0x40};
  EXPECT_EQ(zemd_c_get_temperature(handle, &celsius, raw), sim::kTagNone);
  EXPECT_EQ(titan_c_write_block(handle, 7, data), sim::kLfNoTransponder);

  reader.field().place<sim::ZemdTag>(sim::from_hex("01 02 03 04 05 06 07 08")).temperature_raw = 0xB5;
  sim::TitanTag& titan = reader.field().place<sim::TitanTag>(sim::from_hex("A1 B2 C3 D4"));
  EXPECT_EQ(zemd_c_get_temperature(handle, &celsius, raw), 0u);
  EXPECT_EQ(celsius, -37.5);
  EXPECT_EQ(to_hex(raw, 2), "01 B5");
  EXPECT_EQ(titan_c_write_block(handle, 7, data), 0u);
  EXPECT_EQ(sim::hex_string(*titan.read_block(7)), "10 20 30 40");
  uint8_t block[5] = {};
  EXPECT_EQ(titan_c_read_block(handle, 7, block), 0u);
  EXPECT_EQ(to_hex(block, 5), "04 10 20 30 40");
  EXPECT_EQ(zemd_c_get_temperature(handle, &celsius, raw), 0u);
  EXPECT_EQ(celsius, -37.5);

  // 0x12 with three data bytes is neither family's.
  EXPECT_EQ(sim::hex_string(reader.answer(sim::build_classic_request(0x12, {1, 2, 3}))), "");
  EXPECT_FALSE(reader.handled().back().answered);
}

TEST_F(SharedCommandsSimTest, FdxbReadAndOptionFlagShareClassic0x21) {
  reader.field().place<sim::FdxbTag>(sim::from_hex("A5 3C 9E 01 00 F0 38 01"));
  EXPECT_EQ(iso15693_set_optionflag(handle, 0x81), 0u);
  EXPECT_EQ(reader.state<sim::Iso15693ReaderState>().option_flag, 0x81);
  uint8_t identifier[9] = {};
  EXPECT_EQ(fdxb_c_read_identifier(handle, identifier), 0u);
  EXPECT_EQ(to_hex(identifier, 9), "08 A5 3C 9E 01 00 F0 38 01");
  EXPECT_EQ(iso15693_set_optionflag(handle, 0x00), 0u);
  EXPECT_EQ(reader.state<sim::Iso15693ReaderState>().option_flag, 0x00);

  // 0x21 with two data bytes is neither family's.
  reader.settings().unknown_command_status = 0x01;
  EXPECT_EQ(sim::hex_string(reader.answer(sim::build_classic_request(0x21, {1, 2}))), "01 01 00 37 7A");
  EXPECT_EQ(reader.state<sim::Iso15693ReaderState>().option_flag, 0x00);
}

// A reader given the ISO 15693 commands as its own still reads FDX-B: its own
// option-flag handler passes the request without data on to the shared table.
TEST_F(SharedCommandsSimTest, OwnIso15693CommandsLeaveTheFdxbRead) {
  sim::install_iso15693_commands(reader);
  reader.field().place<sim::FdxbTag>(sim::from_hex("A5 3C 9E 01 00 F0 38 01"));
  uint8_t identifier[9] = {};
  EXPECT_EQ(fdxb_c_read_identifier(handle, identifier), 0u);
  EXPECT_EQ(to_hex(identifier, 9), "08 A5 3C 9E 01 00 F0 38 01");
  EXPECT_EQ(iso15693_set_optionflag(handle, 0x41), 0u);
  EXPECT_EQ(reader.state<sim::Iso15693ReaderState>().option_flag, 0x41);
}

}  // namespace
}  // namespace zem
