// SPDX-License-Identifier: Apache-2.0
#include "families/sensors/zemlog.hpp"

#include <cstring>

#include "core/command_names.hpp"
#include "core/exchange.hpp"
#include "reader/reader_control.hpp"

namespace zem::zemlog {

namespace {

#define ZEMLOG_COMMANDS(X) \
  X(kCmdSetClock, 0xE0)    \
  X(kCmdWriteEe, 0xE2)     \
  X(kCmdReadClock, 0xE1)   \
  X(kCmdReadState, 0xE5)   \
  X(kCmdReadEe, 0xE3)
ZEM_COMMAND_TABLE(ZEMLOG_COMMANDS, "zemlog", kOnEveryBand, CommandFrames::classic)

// The device's commands. Those without reply data answer 01 status 00 CRC; the others
// answer their data after that header, and a refusal is the header alone.
constexpr ClassicCommand kSetClock{.command = kCmdSetClock, .flush = false, .wait_ms = 50};
constexpr ClassicCommand kWriteEe{.command = kCmdWriteEe, .flush = false, .wait_ms = 120};

constexpr ClassicCommand data_command(uint8_t command, bool flush, uint32_t wait_ms, int32_t count) {
  return {.command = command,
          .flush = flush,
          .wait_ms = wait_ms,
          .shape = ReplyShape::header_then,
          .rest_size = count,
          .status = StatusCheck::before_rest,
          .length_must_equal = count};
}
constexpr ClassicCommand kReadClock = data_command(kCmdReadClock, false, 100, 6);
constexpr ClassicCommand kReadState = data_command(kCmdReadState, false, 40, 4);
// Only the EEPROM read discards waiting input first; its count is set per call.
constexpr ClassicCommand kReadEe = data_command(kCmdReadEe, true, 100, 0);

// The 32 is the decimal value of code 0x20 (kLayout16Top), not kLayout32. Records of that layout
// start at 0, so numbers 0..2045 lie below this block (2046 x 16 = 0x7FE0).
constexpr uint32_t kCounterTop = 0x7FE0;  // layout 32's counter block
constexpr uint32_t kFirstRecord = 64;     // where records start in the other layouts
// The seventh byte of a counter block at 0, after the two 3-byte pointers at 0..2 and 3..5.
constexpr uint32_t kRolloverAddress = 6;
constexpr uint32_t kParameterByte14 = 14;
constexpr uint32_t kParameterByte15 = 15;
constexpr int kTries = 5;
constexpr uint32_t kStampOffset = 8;  // bytes 8..13 of a record are its time stamp
constexpr uint32_t kStampSize = 6;
constexpr size_t kReaderIdMarker = 6;  // reader identification data byte that marks a zemlog

// Reader EEPROM addresses of the logging parameters.
constexpr uint8_t kDeviceValueAddress = 208;
constexpr uint8_t kParameterAddress = 224;
constexpr size_t kParameterBytes = 16;

// Ordered from bit 6 down to bit 0, hence the index 6 - bit in both conversions.
constexpr uint8_t kWeights[7] = {40, 20, 10, 8, 4, 2, 1};

// Runs f until it gives 0, at most `tries` times; the last result.
template <class F>
uint32_t retry(int tries, F f) {
  uint32_t result = kFailure;
  for (int i = 0; i < tries; ++i) {
    result = f();
    if (result == kOk) break;
  }
  return result;
}

// Runs f once per byte i in [0, n), trying a failed byte again; the fifth failure in
// all ends it with that failure's result.
template <class F>
uint32_t each_byte(size_t n, F f) {
  // The count is shared by all bytes and a success does not reset it: four failures at byte 2 and
  // one at byte 9 end the run. Bytes before the failing one stay done, so an abandoned write
  // leaves them changed.
  int failures = 0;
  for (size_t i = 0; i < n;) {
    const uint32_t result = f(i);
    if (result == kOk) {
      ++i;
    } else if (++failures == kTries) {
      return result;
    }
  }
  return kOk;
}

void put_be24(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value >> 16);
  out[1] = static_cast<uint8_t>(value >> 8);
  out[2] = static_cast<uint8_t>(value);
}
uint32_t be24(const uint8_t* b) { return uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2]; }
uint32_t le(const uint8_t* b, size_t n) {
  uint32_t v = 0;
  // Starts at the last byte, the highest one: 34 12 gives 0x12, then 0x1234.
  for (size_t i = n; i > 0; --i) v = v << 8 | b[i - 1];
  return v;
}
// Bits beyond n bytes are dropped without notice. n must not exceed 4, since a shift by 32 or more
// is undefined for this type.
void put_le(uint8_t* out, uint32_t value, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Where a layout keeps its counter block, and how large its records are.
struct Layout {
  // Also tells the layouts apart: 0 means that records start at 64 and a rollover flag follows the
  // pointers, anything else that records start at 0 and there is no flag. A new layout has to fit
  // this rule.
  uint32_t counter_address;
  uint32_t counter_size;
  uint32_t record_size;
};
bool layout_of(uint32_t code, Layout* out) {
  switch (code) {
    case kLayout16Top: *out = {kCounterTop, 6, 16}; return true;
    case kLayout16: *out = {0, 7, 16}; return true;
    case kLayout128: *out = {0, 7, 128}; return true;
    case kLayout32: *out = {0, 7, 32}; return true;
    default: return false;
  }
}

// T is deduced from both arguments, so the value must have exactly the pointer's type; this is why
// callers write 0u or cast.
template <class T>
void set(T* out, T value) {
  if (out != nullptr) *out = value;
}

}  // namespace

const CommandTable& command_table() { return kCommandTable; }

// Takes each weight that still fits, from 40 down. 59 takes 40, 10, 8 and 1, which are bits 6, 4,
// 3 and 0, giving 0x59. From 80 on the units exceed 9 (80 gives 0x7A), yet values up to 85, the
// sum of all weights, still decode to themselves.
uint8_t make_nibble(uint32_t value) {
  // Signed and wider than the input, so that a weight too large gives a negative difference; in
  // unsigned arithmetic the test below would always hold.
  int64_t remaining = value;
  uint8_t bcd = 0;
  for (int bit = 6; bit >= 0; --bit) {
    const uint8_t weight = kWeights[6 - bit];
    if (remaining - weight >= 0) {
      remaining = (remaining - weight) & 0xFF;
      bcd = static_cast<uint8_t>(bcd | 1u << bit);
    }
  }
  return bcd;
}

uint8_t make_from_nibble(uint8_t bcd) {
  uint32_t sum = 0;
  for (int bit = 6; bit >= 0; --bit) {
    if (bcd & (1u << bit)) sum += kWeights[6 - bit];
  }
  return static_cast<uint8_t>(sum);
}

// The exchange accepts only a reply of six data bytes, so b[0] to b[5] exist once it succeeds. No
// output is written before that.
uint32_t get_time(Driver& d, int32_t handle, uint32_t* year, uint32_t* f1, uint32_t* f2,
                  uint32_t* f3, uint32_t* f4, uint32_t* f5, uint32_t* spare) {
  ClassicReply reply;
  const uint32_t result = classic_exchange(d, handle, kReadClock, nullptr, 0, &reply);
  if (result != kOk) return result;
  const uint8_t* b = reply.data();
  set(year, make_from_nibble(b[0]) + 2000u);
  uint32_t* fields[5] = {f1, f2, f3, f4, f5};
  for (size_t i = 0; i < 5; ++i) set(fields[i], uint32_t{make_from_nibble(b[i + 1])});
  set(spare, 0u);
  return kOk;
}

uint32_t set_time(Driver& d, int32_t handle, uint32_t year, uint32_t f1, uint32_t f2, uint32_t f3,
                  uint32_t f4, uint32_t f5) {
  // 2000 + 48 is 2048, a multiple of 256, so the mask leaves the years since 2000: 2024 gives
  // 2072, then 24, sent as 0x24. get_time adds the 2000 back.
  const uint8_t data[6] = {make_nibble((year + 48) & 0xFF), make_nibble(f1 & 0xFF),
                           make_nibble(f2 & 0xFF),          make_nibble(f3 & 0xFF),
                           make_nibble(f4 & 0xFF),          make_nibble(f5 & 0xFF)};
  return classic_exchange(d, handle, kSetClock, data, sizeof data, nullptr);
}

uint32_t read_block_ee(Driver& d, int32_t handle, uint32_t address, uint32_t count, uint8_t* out) {
  if (handle == -1) return kFailure;
  if (count > kMaxBlock) return kNotSupported;
  uint8_t request[4];
  put_be24(request, address);
  request[3] = static_cast<uint8_t>(count);
  // The constant describes a read of 0 bytes, so a copy takes this call's count in both length
  // fields.
  ClassicCommand command = kReadEe;
  command.rest_size = static_cast<int32_t>(count);
  command.length_must_equal = static_cast<int32_t>(count);
  ClassicReply reply;
  const uint32_t result = classic_exchange(d, handle, command, request, sizeof request, &reply);
  if (result != kOk) return result;
  if (out != nullptr) {
    out[0] = static_cast<uint8_t>(count);
    std::memcpy(out + 1, reply.data(), count);
  }
  return kOk;
}

// Unlike a read, the request carries no count byte; the length follows from the data sent. The
// count test has to come before the copy, because the request buffer holds just the address and 64
// bytes.
uint32_t write_block_ee(Driver& d, int32_t handle, uint32_t address, uint32_t count,
                        const uint8_t* data) {
  if (handle == -1 || data == nullptr) return kFailure;
  if (count > kMaxBlock) return kNotSupported;
  uint8_t request[3 + kMaxBlock];
  put_be24(request, address);
  std::memcpy(request + 3, data, count);
  return classic_exchange(d, handle, kWriteEe, request, 3 + count, nullptr);
}

// Only the counter block is written; the stored records stay in the EEPROM. For code 0x21 the
// block is 00 00 40 00 00 40 00. For the top layout the size 6 leaves the seventh byte unsent.
uint32_t reset_datasetcount(Driver& d, int32_t handle, uint32_t layout) {
  Layout l;
  if (!layout_of(layout, &l)) return kNotSupported;
  // Both pointers at the first record; the rollover flag (layouts at 0) cleared.
  uint8_t block[7] = {};
  const uint32_t first = l.counter_address == 0 ? kFirstRecord : 0;
  put_be24(block, first);
  put_be24(block + 3, first);
  return write_block_ee(d, handle, l.counter_address, l.counter_size, block);
}

uint32_t set_datasetnumber(Driver& d, int32_t handle, uint32_t layout, uint32_t number) {
  Layout l;
  if (!layout_of(layout, &l)) return kNotSupported;
  // P2 points at the record with that number.
  const uint32_t first = l.counter_address == 0 ? kFirstRecord : 0;
  uint8_t p2[3];
  // Number 10 with 128-byte records gives 10 x 128 + 64 = 1344, sent as 00 05 40. The result must
  // fit 24 bits, as put_be24 drops the rest.
  put_be24(p2, number * l.record_size + first);
  // The offset 3 skips P1, so the dataset count is left alone.
  return write_block_ee(d, handle, l.counter_address + 3, sizeof p2, p2);
}

uint32_t get_datacount(Driver& d, int32_t handle, uint32_t layout, uint32_t* count, uint32_t* number) {
  Layout l;
  if (!layout_of(layout, &l)) return kNotSupported;
  uint8_t block[1 + 7] = {};
  const uint32_t result = read_block_ee(d, handle, l.counter_address, l.counter_size, block);
  if (result != kOk) return result;
  // Offsets 1 and 4 rather than 0 and 3, because read_block_ee puts the length byte first.
  const uint32_t p1 = be24(block + 1), p2 = be24(block + 4);
  // Records start at 0 and have 16 bytes here, so shifting by 4 is the whole conversion. In the
  // other layouts the 64 comes off first: 1344 with 128-byte records gives 1280 / 128 = 10.
  if (l.counter_address != 0) {
    set(count, p1 >> 4);
    set(number, p2 >> 4);
    return kOk;
  }
  // Pointers below the first record cannot come from the device's own counting; a
  // count made of them would wrap.
  if (p1 < kFirstRecord || p2 < kFirstRecord) return kFailure;
  set(count, (p1 - kFirstRecord) / l.record_size);
  set(number, (p2 - kFirstRecord) / l.record_size);
  return kOk;
}

uint32_t get_dataset(Driver& d, int32_t handle, uint32_t layout, uint32_t n, uint32_t k, uint8_t* out) {
  Layout l;
  if (!layout_of(layout, &l)) return kNotSupported;
  const bool small = l.record_size == 16;
  // Four 16-byte records are exactly the 64 bytes one EEPROM command can move.
  if (k < 1 || k > (small ? 4u : 1u)) return kNotSupported;
  const uint32_t first = l.counter_address == 0 ? kFirstRecord : 0;
  const uint32_t start = n * l.record_size + first;
  const uint32_t total = l.record_size * k;
  // Each read moves at most 64 bytes: 16 x k in one, the larger records in two halves.
  const uint32_t piece = small ? total : l.record_size / 2;
  // Collected here first, so a failure in the second half leaves the caller's buffer untouched.
  uint8_t bytes[kDatasetBufferSize] = {};
  for (uint32_t done = 0; done < total; done += piece) {
    uint8_t part[1 + kMaxBlock];
    const uint32_t result = read_block_ee(d, handle, start + done, piece, part);
    if (result != kOk) return result;
    std::memcpy(bytes + 1 + done, part + 1, piece);
  }
  bytes[0] = static_cast<uint8_t>(total);
  for (uint32_t r = 0; r < k; ++r) {
    // The 1 skips the length byte: the stamp of the second 16-byte record starts at 1 + 16 + 8 =
    // 25.
    uint8_t* stamp = bytes + 1 + r * l.record_size + kStampOffset;
    for (uint32_t i = 0; i < kStampSize; ++i) stamp[i] = make_from_nibble(stamp[i]);
  }
  if (out != nullptr) std::memcpy(out, bytes, 1 + total);
  return kOk;
}

// The fields fill offsets 0..14 without gaps and p6 takes 15. get_parameters reads the same order,
// so a change here must be made there too. Only the low 3 bytes of p1 and the low 2 of p3 and p4
// are kept.
uint32_t set_parameters(Driver& d, int32_t handle, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4,
                        uint32_t p5, uint8_t p6) {
  uint8_t bytes[kParameterBytes];
  put_le(bytes + 0, p1, 3);
  put_le(bytes + 3, p2, 4);
  put_le(bytes + 7, p3, 2);
  put_le(bytes + 9, p4, 2);
  put_le(bytes + 11, p5, 4);
  bytes[15] = p6;
  const uint32_t written = each_byte(kParameterBytes, [&](size_t i) {
    return reader::write_e2prom(d, handle, static_cast<uint8_t>(kParameterAddress + i), bytes[i]);
  });
  // After a failed write the reader is not told to take anything over, though its EEPROM may
  // already hold some of the new bytes.
  if (written != kOk) return written;
  // The reader takes the new parameters over in service mode, the mode it accepts.
  return reader::set_service(d, handle, 0);
}

uint32_t get_parameters(Driver& d, int32_t handle, zemlog_parameter_record* record, uint8_t* raw) {
  // raw 1..3: the device value; raw 4..19: the parameters.
  uint8_t bytes[kParameterRawSize] = {};
  // One index runs over two address ranges: i = 0..2 reads 208..210 and i = 3..18 reads 224..239.
  // For example, i = 5 reads 226 into bytes[6].
  const uint32_t read = each_byte(kParameterRawSize - 1, [&](size_t i) {
    const uint8_t address =
        static_cast<uint8_t>(i < 3 ? kDeviceValueAddress + i : kParameterAddress + (i - 3));
    return reader::read_e2prom(d, handle, address, &bytes[1 + i]);
  });
  if (read != kOk) return read;
  bytes[0] = static_cast<uint8_t>(kParameterRawSize - 1);
  if (raw != nullptr) std::memcpy(raw, bytes, sizeof bytes);
  if (record != nullptr) {
    record->device_value = le(bytes + 1, 3);
    record->parameter_1 = le(bytes + 4, 3);
    record->parameter_2 = le(bytes + 7, 4);
    record->parameter_3 = static_cast<uint16_t>(le(bytes + 11, 2));
    record->parameter_4 = le(bytes + 13, 2);
    record->parameter_5 = le(bytes + 15, 4);
    record->parameter_6 = bytes[19];
  }
  // raw and the first fields of the record are already filled by now, so an error returned from
  // here on does not mean that they are unchanged.
  const uint32_t check = device_check(d, handle);
  if (check == kNotSupported) return kOk;  // a plain reader: no device EEPROM to read
  if (check != kOk) return check;
  const uint32_t addresses[3] = {kParameterByte14, kParameterByte15, kRolloverAddress};
  uint8_t values[3] = {};
  for (size_t i = 0; i < 3; ++i) {
    uint8_t one[2] = {};
    // Each of these bytes has five tries of its own, unlike the shared count above. The values
    // wait in an array so that the record gets all three or none.
    const uint32_t result = retry(kTries, [&] { return read_block_ee(d, handle, addresses[i], 1, one); });
    if (result != kOk) return result;
    values[i] = one[1];
  }
  if (record != nullptr) {
    record->ee_byte_14 = values[0];
    record->ee_byte_15 = values[1];
    record->rollover_flag = values[2];
  }
  return kOk;
}

// The parameter is the request's single data byte. Of b[0] only the top bit is decoded; the other
// seven reach the caller through raw alone. A b[1] of 128 gives 128 x 19.53125 = 2500.
uint32_t get_state(Driver& d, int32_t handle, uint8_t parameter, double* v1, double* v2, double* v3,
                   uint8_t* flag, uint8_t* raw) {
  ClassicReply reply;
  const uint32_t result = classic_exchange(d, handle, kReadState, &parameter, 1, &reply);
  if (result != kOk) return result;
  const uint8_t* b = reply.data();
  set(flag, static_cast<uint8_t>(b[0] >> 7));
  set(v1, b[1] * 19.53125);
  set(v2, b[2] * 19.53125);
  set(v3, b[3] * 402.5);
  if (raw != nullptr) {
    raw[0] = 4;
    std::memcpy(raw + 1, b, 4);
  }
  return kOk;
}

uint32_t set_rollover_flag(Driver& d, int32_t handle, uint32_t flag) {
  if (flag > 1) return kNotSupported;
  // Any failed check becomes 79 here, including the 63 of a reader that did not answer.
  if (device_check(d, handle) != kOk) return kNotSupported;
  const uint8_t byte = static_cast<uint8_t>(flag);
  return retry(kTries, [&] { return write_block_ee(d, handle, kRolloverAddress, 1, &byte); });
}

uint32_t device_check(Driver& d, int32_t handle) {
  uint8_t data[reader::kDataStringSize] = {};
  uint32_t id = 0;
  // Success only means that some reader identified itself; whether it is the logger is decided by
  // the marker below. The individual error of the last try is not passed on.
  const uint32_t result = retry(kTries, [&] { return reader::read_reader_id(d, handle, &id, data); });
  if (result != kOk) return kFailure;
  // data[0] counts the data bytes; a reply too short for the marker marks no device.
  const bool marked = data[0] > kReaderIdMarker && data[1 + kReaderIdMarker] != 0;
  return marked ? kOk : kNotSupported;
}

}  // namespace zem::zemlog
