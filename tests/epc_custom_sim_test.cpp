// SPDX-License-Identifier: Apache-2.0
// The EPC dialogues, the signal strength and the UHF sensor temperature through the
// exports against the virtual long-range reader: handles travel from the open into
// the commands, every dialogue that was opened is closed, and the temperature comes
// out of both kinds of reader.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/scripted.hpp"
#include "reader_fixture.hpp"
#include "sim/epc.hpp"
#include "sim/epc_custom.hpp"
#include "sim/lr_reader.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::Bytes;
using platform::hex;
using platform::to_hex;

const Bytes kPlain = hex("E2 80 11 60 60 00 02 04 AA BB CC DD");
const Bytes kSensor = hex("E2 00 34 12 01 23 45 67 89 AB 00 01");

// A transponder whose one custom command (C1 n) answers n bytes counting down.
class CountdownTag : public sim::EpcTag {
 public:
  using EpcTag::EpcTag;
  uint8_t custom_command(const Bytes& command, Bytes* answer) override {
    if (command.size() != 2 || command[0] != 0xC1) return sim::kEpcStatusNoAnswer;
    for (uint8_t i = command[1]; i > 0; --i) answer->push_back(i);
    return 0;
  }
};

class EpcCustomSimTest : public testing_reader::SimTest {
 protected:
  EpcCustomSimTest() {
    reader.settings().protocol = 4;
    c_set_interface_type(868);
    c_set_protocol_type(4);
    std::memset(reply, 0xEE, sizeof reply);
  }

  sim::EpcDialogues& dialogues() { return reader.state<sim::EpcDialogues>(); }
  // The 0x30 sub-commands the reader was sent, in order.
  std::vector<uint8_t> subcommands() const {
    std::vector<uint8_t> out;
    for (const auto& h : reader.handled())
      if (h.request.command == 0x30 && !h.request.data.empty()) out.push_back(h.request.data[0]);
    return out;
  }
  void newer_reader() {
    Bytes& info = reader.state<sim::LrSettings>().hardware_info;
    info[4] = 0x98;
    info[5] = 0x02;
    info[6] = 0x06;
  }
  std::string reply_hex() const { return to_hex(reply, reply[0] + 1u); }

  uint8_t reply[256];
};

TEST_F(EpcCustomSimTest, CustomCommandReachesTheTransponderNamed) {
  reader.field().place<sim::EpcTag>(kPlain);
  reader.field().place<CountdownTag>(kSensor);
  const uint8_t command[] = {2, 0xC1, 0x03};
  ASSERT_EQ(epc_c_custom(handle, 0, 128, kSensor.data(), 12, command, reply), 0u);
  EXPECT_EQ(reply_hex(), "03 03 02 01");
  EXPECT_EQ(dialogues().opens, 1u);
  EXPECT_EQ(dialogues().closes, 1u);
  EXPECT_FALSE(dialogues().custom.open);
  // The plain chip knows no custom command; the dialogue is closed all the same.
  EXPECT_EQ(epc_c_custom(handle, 0, 128, kPlain.data(), 12, command, reply), sim::kEpcStatusNoAnswer);
  EXPECT_EQ(dialogues().closes, 2u);
}

TEST_F(EpcCustomSimTest, CustomCommandWithoutTransponderSendsNothingMore) {
  const uint8_t command[] = {2, 0xC1, 0x03};
  EXPECT_EQ(epc_c_custom(handle, 0, 128, kSensor.data(), 12, command, reply), sim::kEpcStatusNoTransponder);
  EXPECT_EQ(subcommands(), std::vector<uint8_t>{0xD0});
  EXPECT_EQ(dialogues().closes, 0u);
}

// Step by step, the handle of the open travels in the send.
TEST_F(EpcCustomSimTest, DirectStepsCarryTheHandle) {
  reader.field().place<CountdownTag>(kSensor);
  ASSERT_EQ(epc_c_direct_custom_command(handle, 0, 0, nullptr, 0, 0, nullptr, reply), 0u);
  ASSERT_EQ(reply[0], 2);
  const uint8_t data[] = {4, reply[1], reply[2], 0xC1, 0x02};
  ASSERT_EQ(epc_c_direct_custom_command(handle, 0, 0, nullptr, 0, 2, data, reply), 0u);
  EXPECT_EQ(to_hex(reply + 3, 2), "02 01");
  const uint8_t wrong[] = {4, static_cast<uint8_t>(data[1] ^ 1), data[2], 0xC1, 0x02};
  EXPECT_EQ(epc_c_direct_custom_command(handle, 0, 0, nullptr, 0, 2, wrong, reply),
            sim::kEpcStatusNoDialogue);
  EXPECT_EQ(epc_c_direct_custom_command(handle, 0, 0, nullptr, 0, 1, nullptr, nullptr), 0u);
  EXPECT_EQ(epc_c_direct_custom_command(handle, 0, 0, nullptr, 0, 2, data, reply),
            sim::kEpcStatusNoDialogue);
}

TEST_F(EpcCustomSimTest, SensorCommandInATransparentDialogue) {
  auto& sensor = reader.field().place<sim::UhfSensorTag>(kSensor, -1.0);
  const uint8_t command[] = {0xE0, 0x01, 0x40};
  ASSERT_EQ(epc_c_custom_ext(handle, 0, 128, kSensor.data(), 12, 3, command, 2, 97, 1, reply), 0u);
  EXPECT_EQ(reply_hex(), "02 01 FC");
  EXPECT_EQ(sensor.sensor_reads, 1u);
  EXPECT_FALSE(dialogues().transparent.open);
  EXPECT_EQ(dialogues().closes, 1u);
}

// The reader checks the handle bits where the command ends.
TEST_F(EpcCustomSimTest, TransparentExecuteWithAWrongHandle) {
  reader.field().place<sim::UhfSensorTag>(kSensor);
  ASSERT_EQ(c_transparent_UHF_open(handle, 0, 0, 12, kSensor.data(), reply), 0u);
  uint8_t h[2] = {reply[1], reply[2]};
  const uint8_t command[] = {0xE0, 0x01, 0x40};
  EXPECT_EQ(c_transparent_UHF_execute(handle, 0, 0, 2, 97, 2, 3, command, 1, h, reply), 0u);
  EXPECT_EQ(reply[0], 2);
  h[1] ^= 0x01;
  EXPECT_EQ(c_transparent_UHF_execute(handle, 0, 0, 2, 97, 2, 3, command, 1, h, reply),
            sim::kEpcStatusNoDialogue);
  EXPECT_EQ(c_transparent_UHF_close(handle, 0, 0), 0u);
  EXPECT_EQ(c_transparent_UHF_close(handle, 0, 0), sim::kEpcStatusNoDialogue);
}

// The transparent open takes its identifier length as an integer: 31 bytes at most go out.
TEST_F(EpcCustomSimTest, TransparentOpenCutsALongIdentifier) {
  Bytes long_epc(40, 0x11);
  reader.field().place<sim::EpcTag>(Bytes(32, 0x11));
  ASSERT_EQ(c_transparent_UHF_open(handle, 0, 0, 1000, long_epc.data(), reply), 0u);
  ASSERT_FALSE(reader.handled().empty());
  // D2 FF 01 00 and the identifier.
  EXPECT_EQ(reader.handled().back().request.data.size(), 4u + 31u);
  EXPECT_EQ(c_transparent_UHF_close(handle, 0, 0), 0u);
}

TEST_F(EpcCustomSimTest, DamagedExecuteReplyStillCloses) {
  reader.field().place<sim::UhfSensorTag>(kSensor);
  const uint8_t command[] = {0xE0, 0x01, 0x40};
  // Faults take the answers in order: the open's goes out unchanged (a delay of 0),
  // the execute's loses its CRC.
  reader.delay_next(0);
  reader.truncate_next(2);
  EXPECT_EQ(epc_c_custom_ext(handle, 0, 128, nullptr, 0, 3, command, 2, 97, 1, reply), 63u);
  EXPECT_EQ(subcommands(), (std::vector<uint8_t>{0xD2, 0xD2, 0xD2}));
  EXPECT_FALSE(dialogues().transparent.open);
}

TEST_F(EpcCustomSimTest, LastRssiIsTheLastTransponderHeard) {
  reader.field().place<sim::EpcTag>(kPlain).rssi = 0x61;
  reader.field().place<sim::UhfSensorTag>(kSensor).rssi = 0x3A;
  uint8_t out[256];
  uint8_t rssi = 0;
  ASSERT_EQ(iso18000_6_c_read_words(handle, 0, 128, 2, 0, 4, kPlain.data(), 12, out), 0u);
  ASSERT_EQ(c_get_last_RSSI(handle, &rssi), 0u);
  EXPECT_EQ(rssi, 0x61);
  double t = 0;
  ASSERT_EQ(c_get_temperature_intprotv4(handle, 0, 128, 1, 0, kSensor.data(), 12, &t, out), 0u);
  ASSERT_EQ(c_get_last_RSSI(handle, &rssi), 0u);
  EXPECT_EQ(rssi, 0x3A);
}

// The older reader answers in the format asked for.
TEST_F(EpcCustomSimTest, TemperatureOnAnOlderReaderInEachFormat) {
  reader.field().place<sim::EpcTag>(kPlain);
  reader.field().place<sim::UhfSensorTag>(kSensor, 23.5);
  for (uint8_t mode = 1; mode <= 4; ++mode) {
    SCOPED_TRACE(int{mode});
    double t = 0;
    ASSERT_EQ(c_get_temperature_intprotv4(handle, 0, 128, mode, 0, kSensor.data(), 12, &t, reply), 0u);
    EXPECT_NEAR(t, 23.5, mode == 2 ? 0.09 : 1e-9);
    EXPECT_EQ(reply[0], 2);
  }
  EXPECT_EQ(dialogues().opens, 0u);
}

// A sensor that gives format 3 only: automatic mode tries 1 and 2 first, and then
// stays at 3 for the next calls.
TEST_F(EpcCustomSimTest, AutomaticModeFindsTheSensorsFormat) {
  auto& sensor = reader.field().place<sim::UhfSensorTag>(kSensor, -4.25);
  sensor.formats = 1u << 3;
  double t = 0;
  EXPECT_EQ(c_get_temperature_intprotv4(handle, 0, 128, 0, 0, nullptr, 0, &t, reply),
            sim::kEpcStatusSensorFormat);
  EXPECT_EQ(c_get_temperature_intprotv4(handle, 0, 128, 0, 0, nullptr, 0, &t, reply),
            sim::kEpcStatusSensorFormat);
  ASSERT_EQ(c_get_temperature_intprotv4(handle, 0, 128, 0, 0, nullptr, 0, &t, reply), 0u);
  EXPECT_DOUBLE_EQ(t, -4.25);
  ASSERT_EQ(c_get_temperature_intprotv4(handle, 0, 128, 0, 0, nullptr, 0, &t, reply), 0u);
  EXPECT_EQ(sensor.sensor_reads, 2u);
}

TEST_F(EpcCustomSimTest, TemperatureOnANewerReader) {
  newer_reader();
  auto& sensor = reader.field().place<sim::UhfSensorTag>(kSensor, -12.75);
  double t = 0;
  ASSERT_EQ(c_get_temperature_intprotv4(handle, 0, 128, 3, 0, kSensor.data(), 12, &t, reply), 0u);
  EXPECT_DOUBLE_EQ(t, -12.75);
  EXPECT_EQ(reply[0], 0xEE);
  EXPECT_EQ(sensor.sensor_reads, 1u);
  EXPECT_EQ(subcommands(), (std::vector<uint8_t>{0xD2, 0xD2, 0xD2}));
  EXPECT_FALSE(dialogues().transparent.open);
  // Nobody in the field: the open's status.
  reader.field().clear();
  EXPECT_EQ(c_get_temperature_intprotv4(handle, 0, 128, 0, 0, nullptr, 0, &t, reply),
            sim::kEpcStatusNoTransponder);
}

}  // namespace
}  // namespace zem
