// SPDX-License-Identifier: Apache-2.0
// LEGIC records on the models (see sim/legic_record.hpp).
#include "sim/legic_record.hpp"

#include <algorithm>

namespace zem::sim {

namespace {
constexpr uint8_t kMarker[4] = {0x60, 0xEA, 0x9F, 0xFF};
// The mask and record addresses must match those in LegicMemoryTag::set_segment(), or a marked
// segment no longer reads as a record.
constexpr size_t kMaskAddress = 4;
constexpr size_t kRecordAddress = 27;
constexpr size_t kRecordSize = 8;
}  // namespace

void mark_legic_record(LegicMemoryTag& tag) {
  std::copy(std::begin(kMarker), std::end(kMarker), tag.memory().begin() + kMaskAddress + 1);
}

void set_legic_record(LegicMemoryTag& tag, uint8_t mask, const Bytes& record) {
  Bytes& m = tag.memory();
  m[kMaskAddress] = mask;
  mark_legic_record(tag);
  // A record of fewer than 8 bytes leaves the remaining addresses as they were.
  for (size_t i = 0; i < kRecordSize && i < record.size(); ++i) {
    m[kRecordAddress + i] = static_cast<uint8_t>(record[i] ^ mask);
  }
}

void set_legic_record(LegicTag& tag, const Bytes& record) {
  // The index operator creates segment 0 when the medium has none; a longer segment keeps its
  // bytes after the eighth.
  Bytes& segment = tag.segments[0];
  if (segment.size() < kRecordSize) segment.resize(kRecordSize, 0x00);
  std::copy(record.begin(), record.begin() + long(std::min(record.size(), kRecordSize)),
            segment.begin());
}

}  // namespace zem::sim
