// SPDX-License-Identifier: Apache-2.0
#include "reader/reader_control.hpp"

#include <cstring>

#include "core/command_names.hpp"
#include "core/exchange.hpp"
#include "core/frames.hpp"
#include "core/results.hpp"
#include "core/settings.hpp"

namespace zem::reader {
namespace {

// The reader's own commands, in classic frames. The LED switch is one command with the
// state in its data byte; the sleep and service modes share 0xF3 too.
#define READER_COMMANDS(X)       \
  X(kCmdDeviceInformation, 0x17) \
  X(kCmdSetMode125, 0x7B)        \
  X(kCmdSendTest, 0xF0)          \
  X(kCmdSetServiceOrSleep, 0xF3) \
  X(kCmdLed, 0xF4)               \
  X(kCmdReadReaderId, 0xF6)      \
  X(kCmdWriteE2prom, 0xF9)       \
  X(kCmdReadE2prom, 0xFA)        \
  X(kCmdSetRfid, 0xFB)
ZEM_COMMAND_TABLE(READER_COMMANDS, "reader", kOnEveryBand, CommandFrames::classic)
// The automatic field-off goes in the frames of the protocol type in use.
#define READER_FRAME_COMMANDS(X) X(kCmdSetAutoOff, 0xF5)
ZEM_COMMAND_TABLE_AS(kFrameCommandTable, kFrameCommandNames, READER_FRAME_COMMANDS, "reader", kOnEveryBand,
                     CommandFrames::current)

constexpr int32_t kBand868 = 868;
constexpr int32_t kBand1356 = 1356;

// Most reader commands answer 01 status 00 CRC (5 bytes); `wait_ms` 0 relies on
// link_read's own wait.
constexpr ClassicCommand status_command(uint8_t command, uint32_t wait_ms, bool flush = true) {
  return ClassicCommand{.command = command, .flush = flush, .wait_ms = wait_ms};
}

constexpr ClassicCommand kLedOn = status_command(kCmdLed, 30);
constexpr ClassicCommand kLedOff = status_command(kCmdLed, 10);
// The RF settings go out without discarding what is waiting.
constexpr ClassicCommand kSetRfid = status_command(kCmdSetRfid, 0, false);
constexpr ClassicCommand kSendTest = status_command(kCmdSendTest, 0);
constexpr ClassicCommand kWriteE2prom = status_command(kCmdWriteE2prom, 30);
constexpr ClassicCommand kSetService = status_command(kCmdSetServiceOrSleep, 50);
// The 125 kHz mode switch takes the reader a while; a write that fails is reported
// as 255 here.
constexpr ClassicCommand kSetMode125{
    .command = kCmdSetMode125, .flush = true, .wait_ms = 300, .write_failure = kNoPort};
// 01 FA 01 address: the reader answers 01 status 01 byte CRC (6 bytes), or refuses
// with the bare 5-byte header.
constexpr ClassicCommand kReadE2prom{.command = kCmdReadE2prom,
                                     .flush = true,
                                     .wait_ms = 30,
                                     .reply_size = 6,
                                     .length_must_equal = 1,
                                     .header_only_status = true};

constexpr FrameCommand kSetAutoOff{.command = kCmdSetAutoOff};
constexpr FrameCommand kSetSleep{.command = kCmdSetServiceOrSleep, .protocol = kProtocolClassic};
constexpr FrameCommand kReadReaderId{.command = kCmdReadReaderId, .protocol = kProtocolClassic};

uint32_t status_exchange(Driver& d, int32_t handle, const ClassicCommand& command,
                         const uint8_t* data, size_t n) {
  return classic_exchange(d, handle, command, data, n, nullptr);
}

// The LED commands exist on the 13.56 MHz reader under the classic frame only; the
// other readers of the family have no LED to switch and report success.
uint32_t led(Driver& d, int32_t handle, const ClassicCommand& command, uint8_t on) {
  const int32_t band = d.settings.interface_type;
  if (band == kBand868) return kOk;
  if (band != kBand1356) return kNotSupported;
  if (effective_protocol_type(d) != kProtocolClassic) return kOk;
  const uint8_t data[1] = {on};
  return status_exchange(d, handle, command, data, sizeof data);
}

uint8_t low8(uint32_t result) { return static_cast<uint8_t>(result & 0xFF); }

// A data byte of a reply, 0 where the reply stopped before it.
uint32_t data_byte(const ExchangeFrame& frame, uint32_t index) {
  return index < frame.data_received() ? frame.data()[index] : 0u;
}

// 01 17 00: the reader answers 01 00 08, its version (2 bytes, low first) among its 8
// bytes of device data, and the CRC: 13 bytes.
constexpr ClassicCommand kDeviceInformation{
    .command = kCmdDeviceInformation, .flush = true, .wait_ms = 10, .reply_size = 13, .length_must_equal = 8};

}  // namespace

const CommandTable& command_table() { return kCommandTable; }
const CommandTable& frame_command_table() { return kFrameCommandTable; }

uint32_t led_on(Driver& d, int32_t handle) { return led(d, handle, kLedOn, 1); }

uint32_t led_off(Driver& d, int32_t handle) { return led(d, handle, kLedOff, 0); }

uint32_t set_rfid(Driver& d, int32_t handle, const uint8_t* settings4) {
  if (settings4 == nullptr) return kFailure;
  return status_exchange(d, handle, kSetRfid, settings4, 4);
}

uint32_t send_test(Driver& d, int32_t handle, uint8_t value) {
  const uint8_t data[1] = {value};
  return status_exchange(d, handle, kSendTest, data, sizeof data);
}

uint32_t read_e2prom(Driver& d, int32_t handle, uint8_t address, uint8_t* out) {
  const uint8_t data[1] = {address};
  ClassicReply reply;
  const uint32_t result = classic_exchange(d, handle, kReadE2prom, data, sizeof data, &reply);
  if (result == kOk && out != nullptr) *out = reply.data()[0];
  return result;
}

uint32_t write_e2prom(Driver& d, int32_t handle, uint8_t address, uint8_t value) {
  const uint8_t data[2] = {address, value};
  return status_exchange(d, handle, kWriteE2prom, data, sizeof data);
}

uint32_t set_service(Driver& d, int32_t handle, uint32_t mode) {
  if (mode != 0) return kNotSupported;
  const uint8_t data[1] = {0};
  return status_exchange(d, handle, kSetService, data, sizeof data);
}

uint32_t set_mode_125(Driver& d, int32_t handle, uint8_t mode) {
  if (handle == 0) return kNoPort;
  const uint8_t data[1] = {mode};
  return status_exchange(d, handle, kSetMode125, data, sizeof data);
}

uint32_t set_auto_off(Driver& d, int32_t handle, uint8_t value) {
  const int32_t band = d.settings.interface_type;
  if (band == kBand868) return kOk;
  if (band != kBand1356) return kNotSupported;
  const uint8_t data[2] = {1, value};
  ExchangeFrame frame;
  return frame_exchange(d, handle, kSetAutoOff, nullptr, data, nullptr, frame);
}

uint32_t set_sleep(Driver& d, int32_t handle, uint32_t mode, uint8_t value) {
  const uint8_t with_value[2] = {1, value};
  const uint8_t without[1] = {0};
  ExchangeFrame frame;
  return frame_exchange(d, handle, kSetSleep, nullptr, mode == 1 ? without : with_value, nullptr,
                        frame);
}

uint32_t sleep_on_zemr(Driver& d, int32_t handle) { return set_sleep(d, handle, 1, 0); }

uint32_t sleep_on(Driver& d, int32_t handle) {
  const int32_t band = d.settings.interface_type;
  if (band == kBand868) return kOk;
  if (band != kBand1356) return kNotSupported;
  return low8(sleep_on_zemr(d, handle));
}

uint32_t read_reader_id(Driver& d, int32_t handle, uint32_t* reader_id, uint8_t* data) {
  ExchangeFrame frame;
  const uint32_t result = frame_exchange(d, handle, kReadReaderId, nullptr, nullptr, nullptr, frame);
  if (result != kOk) return result;
  if (frame.data_received() == 0) return kFailure;
  uint8_t scratch[kDataStringSize];
  frame.copy_data(data != nullptr ? data : scratch, kDataStringSize);
  // Readers whose data byte 7 carries 10 in its top bits have a 24-bit identifier.
  uint32_t id = data_byte(frame, 0) + data_byte(frame, 1) * 256u;
  if ((data_byte(frame, 7) & 0xC0) == 0x80) id += data_byte(frame, 2) * 65536u;
  if (reader_id != nullptr) *reader_id = id;
  return kOk;
}

uint32_t zemr_read_reader_id(Driver& d, int32_t handle, uint32_t* reader_id, uint8_t* data) {
  return low8(read_reader_id(d, handle, reader_id, data));
}

uint32_t set_operation_mode(Driver& d, int32_t handle, uint32_t /*ignored*/, uint8_t mode,
                            uint32_t apply) {
  const uint32_t written = low8(write_e2prom(d, handle, kOperationModeAddress, mode));
  // A mode that was not stored is not applied: the reader would restart in its old mode
  // while the caller was told that all went well.
  if (apply == 0 || written != kOk) return written;
  return low8(set_sleep(d, handle, 0, 1));
}

uint32_t get_operation_mode(Driver& d, int32_t handle, uint32_t /*ignored*/, uint8_t* mode) {
  return low8(read_e2prom(d, handle, kOperationModeAddress, mode));
}

uint32_t get_in_data(Driver& d, int32_t handle, uint8_t* data) {
  // Nothing is sent: the frame only describes the protocol type of what comes in.
  ExchangeFrame frame;
  frame.protocol = effective_protocol_type(d);
  frame.any_sequence = true;  // it answers no request: any sequence value is accepted
  uint32_t result = frame_receive(d, handle, 0, 100, frame);
  if (result != kOk) return result;
  if (data == nullptr) return kOk;
  if (frame.data_received() == 0) return kFailure;
  frame.copy_data(data, kDataStringSize);
  return kOk;
}

uint32_t get_device_information(Driver& d, int32_t handle, uint32_t* version,
                                uint8_t* device_data) {
  ClassicReply reply;
  const uint32_t result = classic_exchange(d, handle, kDeviceInformation, nullptr, 0, &reply);
  // Only a complete answer counts: a refusal has no device data.
  if (result != kOk) return kFailure;
  const uint8_t* data = reply.data();
  if (version != nullptr) *version = data[0] + data[1] * 256u;
  if (device_data != nullptr) {
    device_data[0] = 8;
    std::memcpy(device_data + 1, data, 8);
  }
  return kOk;
}

}  // namespace zem::reader
