// SPDX-License-Identifier: Apache-2.0
// The LEGIC record read: the record from the reader's 8-byte reads or through the
// reader module, and its two output forms.
#include "families/hf/legic_record.hpp"

#include <cstring>

#include "core/frames.hpp"
#include "core/results.hpp"
#include "core/settings.hpp"
#include "families/hf/legic_reads.hpp"

namespace zem::legic {

namespace {

// 8 bytes at an address: 63 unless the read delivered exactly 8.
uint32_t read_8(Driver& d, int32_t handle, uint16_t address, uint8_t* bytes) {
  uint8_t out[kBlockStringSize] = {};
  const uint32_t result = read_block_8(d, handle, address, out);
  if (result != kOk) return result;
  if (out[0] != kRecordSize) return kFailure;
  std::memcpy(bytes, out + 1, kRecordSize);
  return kOk;
}

}  // namespace

uint32_t read_record_classic(Driver& d, int32_t handle, uint8_t* record) {
  uint8_t head[kRecordSize] = {};
  if (uint32_t r = read_8(d, handle, kRecordMaskAddress, head); r != kOk) return r;
  // The same 8 bytes supply the mask in head[0] and the marker in head[1..4], which is compared as
  // stored, without the mask. A mismatch returns before the second read, so record stays
  // untouched.
  if (std::memcmp(head + 1, kRecordMarker, sizeof kRecordMarker) != 0) return kNotSupported;
  if (uint32_t r = read_8(d, handle, kRecordAddress, record); r != kOk) return r;
  for (size_t i = 0; i < kRecordSize; ++i) record[i] ^= head[0];
  return kOk;
}

// Every kind but 32 takes the decimal form, so the caller filters the kind first, as read_data
// does. Neither form carries r[7].
void format_record(uint32_t kind, const uint8_t* r, uint8_t* out) {
  if (kind == kRecordShort) {
    out[0] = 4;
    std::memcpy(out + 1, r + 3, 4);
    return;
  }
  uint32_t number = uint32_t{r[0]} << 24 | uint32_t{r[1]} << 16 | uint32_t{r[2]} << 8 | r[3];
  out[0] = 8;
  // Fills from the last byte backwards, two digits a round: 4294967295 yields 95, 72, 96, 94, 42,
  // so out[1..5] is 42 94 96 72 95. Five rounds hold the ten digits of the largest 32-bit value;
  // smaller numbers get leading zeros.
  for (int i = 5; i >= 1; --i) {
    const uint32_t two = number % 100;
    out[i] = static_cast<uint8_t>((two / 10) << 4 | two % 10);
    number /= 100;
  }
  std::memcpy(out + 6, r + 4, 3);
}

uint32_t read_data(Driver& d, int32_t handle, uint32_t kind, uint8_t* kind_out, uint8_t* out,
                   ModuleRecordRead module_read) {
  if (handle == kNoHandle) return kFailure;
  if (kind != kRecordShort && kind != kRecordBcd) return kNotSupported;
  uint8_t record[kRecordSize] = {};
  // module_read is called under type 4098 alone, so the other types never touch the pointer. Both
  // routes fill the same 8 bytes, which lets one formatter serve them.
  const uint32_t result = effective_protocol_type(d) == kProtocolLen
                              ? module_read(d, handle, record)
                              : read_record_classic(d, handle, record);
  if (result != kOk) return result;
  if (out != nullptr) format_record(kind, record, out);
  if (kind_out != nullptr) *kind_out = kKindModule;
  return kOk;
}

}  // namespace zem::legic
