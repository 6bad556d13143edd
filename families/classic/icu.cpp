// SPDX-License-Identifier: Apache-2.0
#include "families/classic/icu.hpp"

#include <cstring>

#include "core/command_names.hpp"
#include "core/exchange.hpp"
#include "core/settings.hpp"
#include "families/classic/tag_commands.hpp"
#include "families/classic/tag_reply.hpp"

namespace zem::icu {
namespace {

#define ICU_COMMANDS(X)  \
  X(kCmdReadImage, 0x31) \
  X(kCmdWriteByte, 0x30)
ZEM_COMMAND_TABLE(ICU_COMMANDS, "ICU", kOn1356MHz, CommandFrames::classic)

// 01 31 00 CRC: the answer 01 00 13, the 19-byte image and the CRC; the wait ends as
// soon as 2 bytes are in.
constexpr ClassicCommand kReadImage = tag::header_then_read(kCmdReadImage, 25, 2, kImageSize);
// 01 30 02 address value CRC: the 5-byte answer, read without a wait of its own, is
// judged by its CRC alone.
constexpr ClassicCommand kWriteByte = tag::status_reply(kCmdWriteByte, true, 0, false);

// Offset and count must stay within the 12 user bytes; negative ones never do.
bool in_user_area(int32_t offset, int32_t count) {
  // The sum is taken in 64 bits, so offset 1 with count 2147483647 is refused instead of
  // overflowing. Offset 12 with count 0 passes.
  return offset >= 0 && count >= 0 && int64_t{offset} + count <= int64_t{kUserSize};
}

}  // namespace

const CommandTable& command_table() { return kCommandTable; }

uint16_t crc16_ccitt_false(const uint8_t* data, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    // The next byte enters at the top of the register, because bits are taken from the high end: a
    // single 0x00 ends as 0xE1F0.
    crc ^= static_cast<uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) != 0 ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

uint8_t icu_crc_hi(const uint8_t* data, size_t n) { return crc16_ccitt_false(data, n) >> 8; }

uint8_t icu_crc_lo(const uint8_t* data, size_t n) { return crc16_ccitt_false(data, n) & 0xFF; }

uint32_t read_image(Driver& d, int32_t handle, uint8_t* image) {
  return tag::exchange_data(d, handle, kReadImage, {}, image, kImageSize);
}

uint32_t read_uid(Driver& d, int32_t handle, uint8_t* out) {
  if (out == nullptr) return kFailure;
  uint8_t image[kImageSize];
  const uint32_t result = read_image(d, handle, image);
  if (result != kOk) return result;
  out[0] = kUidSize;
  std::memcpy(out + 1, image + kUidOffset, kUidSize);
  drv_set_transponder_type(d, kType);
  return kOk;
}

uint32_t read_data(Driver& d, int32_t handle, int32_t offset, int32_t count, uint8_t* out,
                   uint32_t check) {
  // The order of the tests decides the result: a missing handle wins over a bad range, and a bad
  // range over a null out.
  if (handle == kNoHandle) return kFailure;
  if (!in_user_area(offset, count)) return kOutOfRange;
  if (out == nullptr) return kFailure;
  uint8_t image[kImageSize];
  const uint32_t result = read_image(d, handle, image);
  if (result != kOk) return result;
  // Only the value 1 asks for the test; it covers all user bytes, even when fewer are requested.
  if (check == 1 && (icu_crc_hi(image, kUserSize) != image[kChecksumHighAddress] ||
                     icu_crc_lo(image, kUserSize) != image[kChecksumLowAddress])) {
    return kChecksumMismatch;
  }
  out[0] = static_cast<uint8_t>(count);
  std::memcpy(out + 1, image + offset, static_cast<size_t>(count));
  return kOk;
}

uint32_t write_byte(Driver& d, int32_t handle, uint32_t address, const uint8_t* value) {
  if (value == nullptr) return kFailure;
  return tag::exchange_status(d, handle, kWriteByte,
                              {static_cast<uint8_t>(address & 0xFF), *value});
}

uint32_t write_data(Driver& d, int32_t handle, int32_t offset, int32_t count, const uint8_t* data,
                    uint32_t checksum) {
  if (handle == kNoHandle) return kFailure;
  if (!in_user_area(offset, count)) return kOutOfRange;
  if (data == nullptr && count > 0) return kFailure;
  // The checksum covers all 12 user bytes: the ones not written come from the
  // transponder, read with their checksum tested.
  uint8_t user[kUserSize + 1] = {};
  // A partial write is refused before anything is sent to memory when the stored checksum does not
  // match. A full write skips this read, so it also works on a transponder whose checksum is
  // wrong.
  if (offset != 0 || count != static_cast<int32_t>(kUserSize)) {
    const uint32_t result = read_data(d, handle, 0, kUserSize, user, 1);
    if (result != kOk) return result & 0xFF;
  }
  // read_data puts its length byte in user[0], so the user bytes start one further on and image
  // can be indexed by address.
  uint8_t* image = user + 1;
  if (count > 0) std::memcpy(image + offset, data, static_cast<size_t>(count));
  for (int32_t address = offset; address < offset + count; ++address) {
    const uint32_t result = write_byte(d, handle, static_cast<uint32_t>(address), image + address);
    // Stops at the first failure; bytes already written stay, and the checksum bytes are not
    // touched.
    if (result != kOk) return result;
  }
  // With any other value addresses 12 and 13 keep their old contents, and a later partial write
  // succeeds only if they still match the user bytes.
  if (checksum == 1) {
    const uint8_t crc[2] = {icu_crc_hi(image, kUserSize), icu_crc_lo(image, kUserSize)};
    uint32_t result = write_byte(d, handle, kChecksumHighAddress, &crc[0]);
    if (result == kOk) result = write_byte(d, handle, kChecksumLowAddress, &crc[1]);
    if (result != kOk) return result;
  }
  return kOk;
}

}  // namespace zem::icu
