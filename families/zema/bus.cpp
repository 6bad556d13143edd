// SPDX-License-Identifier: Apache-2.0
#include "families/zema/bus.hpp"

#include <cstring>

#include "core/command_names.hpp"
#include "core/exchange.hpp"
#include "core/link.hpp"

namespace zem::bus {

namespace {

#define BUS_COMMANDS(X) \
  X(kCmdI2cRead, 0xAB)  \
  X(kCmdI2cWrite, 0xAC) \
  X(kCmdGetSpi, 0xAD)   \
  X(kCmdI2cTiming, 0xEF)
ZEM_COMMAND_TABLE(BUS_COMMANDS, "bus", kOnEveryBand, CommandFrames::classic)

constexpr uint32_t kI2cMaxData = 250;

constexpr ClassicCommand kI2cTiming{.command = kCmdI2cTiming, .wait_ms = 30};
constexpr ClassicCommand kI2cWrite{.command = kCmdI2cWrite, .wait_ms = 100};
// rest_limit holds the reply to the 250 data bytes that fit behind the length byte of read_i2c's
// output.
constexpr ClassicCommand kI2cRead{.command = kCmdI2cRead,
                                  .wait_ms = 250,
                                  .shape = ReplyShape::header_then,
                                  .status = StatusCheck::header_crc,
                                  .rest_limit = kI2cMaxData};

// One byte of the GPS stream; false when the read fails. Reads that bring nothing
// are repeated by the caller; got tells.
bool read_byte(Driver& d, int32_t handle, uint8_t* byte, bool* got) {
  uint32_t n = 0;
  // A return of 0 means the read itself failed. A read that worked but brought no byte leaves n at
  // 0, which the caller sees as got == false.
  if (link_read(d, handle, byte, 1, &n, false) == 0) return false;
  *got = n == 1;
  return true;
}

}  // namespace

const CommandTable& command_table() { return kCommandTable; }

// Reads byte by byte, collects one sentence at a time and drops those of the wrong kind, until one
// matches or the window closes. out must hold kGpsSentenceSize bytes and is written only on
// success.
uint32_t gps_read(Driver& d, int32_t handle, uint32_t selector, uint8_t* out) {
  if (handle == -1) return kFailure;
  if (out == nullptr) return kNotSupported;
  auto& p = d.platform();
  link_flush_input(d, handle);
  // The clock starts before the 100 ms pause, so the pause uses up part of the 1250 ms window.
  const uint32_t start = p.ticks_ms();
  p.sleep_ms(100);
  // The unsigned difference stays right when the tick counter wraps past zero between the two
  // readings.
  auto expired = [&] { return p.ticks_ms() - start > kGpsWindowMs; };
  // Waits for the next byte; 0 with a byte, 63 on a failed read, 36 when the window closed.
  auto next = [&](uint8_t* byte) -> uint32_t {
    for (;;) {
      if (expired()) return kNoTransponder;
      bool got = false;
      uint32_t before = p.ticks_ms();
      if (!read_byte(d, handle, byte, &got)) return kFailure;
      if (got) return kOk;
      // A port whose reads return at once: do not spin the processor.
      if (p.ticks_ms() == before) p.sleep_ms(1);
    }
  };
  for (;;) {
    uint8_t byte = 0;
    // Reading may begin in the middle of a sentence, so everything up to the next "$" is thrown
    // away.
    do {
      if (uint32_t r = next(&byte); r != kOk) return r;
    } while (byte != '$');
    uint8_t sentence[kGpsSentenceSize] = {0, '$'};
    uint32_t stored = 0;  // bytes stored after the "$"
    uint32_t count = 0;   // characters before the line feed
    bool line_feed = false;
    // Count and "$" take two of the 84 bytes, so at most 82 are stored and the last lands at index
    // 83. A longer sentence is cut there and still goes through the match below.
    while (!line_feed && stored < kGpsSentenceSize - 2) {
      if (uint32_t r = next(&byte); r != kOk) return r;
      sentence[2 + stored++] = byte;
      if (byte == '\n') {
        line_feed = true;
      } else {
        // The line feed is stored but not counted; a carriage return before it is counted.
        ++count;
      }
    }
    sentence[0] = static_cast<uint8_t>(count);
    const char wanted = selector == 0 ? 'G' : selector == 1 ? 'T' : 0;
    // The "$" is at index 1, so index 5 is the fourth character after it: "$GPGGA" has 'G' there
    // and "$GPVTG" has 'T'. With a selector above 1 nothing matches, and the loop runs on until
    // the window closes or a read fails.
    if (wanted != 0 && stored >= 4 && sentence[5] == wanted) {
      std::memcpy(out, sentence, 2 + stored);
      return kOk;
    }
  }
}

uint32_t set_i2c_timing(Driver& d, int32_t handle, uint8_t first, uint8_t second) {
  const uint8_t data[2] = {first, second};
  return classic_exchange(d, handle, kI2cTiming, data, 2, nullptr);
}

uint32_t write_i2c(Driver& d, int32_t handle, uint8_t n, const uint8_t* data) {
  if (handle == -1) return kFailure;
  if (n > kI2cMaxData || (n > 0 && data == nullptr)) return kNotSupported;
  return classic_exchange(d, handle, kI2cWrite, data, n, nullptr);
}

uint32_t read_i2c(Driver& d, int32_t handle, uint8_t n, const uint8_t* data, uint8_t* reply) {
  if (handle == -1) return kFailure;
  if (n > kI2cMaxData || (n > 0 && data == nullptr)) return kNotSupported;
  ClassicReply r;
  uint32_t result = classic_exchange(d, handle, kI2cRead, data, n, &r);
  if (result != kOk) return result;
  if (reply != nullptr) {
    reply[0] = r.length();
    std::memcpy(reply + 1, r.data(), r.length());
  }
  return kOk;
}

uint32_t get_spi(Driver& d, int32_t handle, uint8_t mode, uint8_t count, uint8_t* result) {
  if (handle == -1 || result == nullptr) return kFailure;
  // Mode 0x81 brings two bytes per count, kept to one byte's range: a count of 100 gives 200, a
  // count of 200 gives 400 mod 256 = 144. result needs room for m + 1 bytes, at most 256.
  const uint32_t m = mode == 0x81 ? (2u * count) % 256u : count;
  const ClassicCommand command{.command = kCmdGetSpi,
                               .flush = false,
                               .wait_ms = 100,
                               .wait_count = 5,
                               .reply_size = m + 5,
                               .header_only_status = true};
  const uint8_t data[2] = {mode, count};
  ClassicReply r;
  uint32_t status = classic_exchange(d, handle, command, data, 2, &r);
  if (status != kOk) return status;
  result[0] = r.length();
  std::memcpy(result + 1, r.data(), m);
  return kOk;
}

}  // namespace zem::bus
