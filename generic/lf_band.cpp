// SPDX-License-Identifier: Apache-2.0
#include "generic/lf_band.hpp"

#include <cstring>
#include <vector>

#include "core/settings.hpp"
#include "families/classic/lf_identifiers.hpp"
#include "generic/band.hpp"
#include "reader/reader_control.hpp"

namespace zem::lf_band {
namespace {

using band::Deadline;

// One identification attempt: the mask bit that enables it, the function to call and the type
// recorded when it answers. Two rows may share a bit, as the PSK rows do, and are then tried in
// turn.
struct Probe {
  uint32_t mask_bit;
  uint32_t (*read)(Driver&, int32_t, uint8_t*);
  uint8_t type;
};

// The order in which the families are asked.
constexpr Probe kProbes[] = {
    {kMaskUnique, lf::unique_read_identifier, kTypeUnique},
    {kMaskTitan, lf::titan_read_identifier, kTypeTitan},
    {kMaskFdxb, lf::fdxb_read_identifier, kTypeFdxb},
    {kMaskPsk, lf::psk_1_read_identifier, kTypePsk1},
    {kMaskPsk, lf::psk_2_read_identifier, kTypePsk2},
};

// Transponder types whose memory the library reads and writes in blocks.
struct BlockFamily {
  uint8_t type;
  uint32_t block_size;
  uint32_t (*read)(Driver&, int32_t, uint32_t, uint8_t*);
  uint32_t (*write)(Driver&, int32_t, uint32_t, const uint8_t*);
};

constexpr BlockFamily kBlockFamilies[] = {
    {kTypeTitan, 4, lf::titan_read_block, lf::titan_write_block},
};

// Null means the type has no block commands; callers answer kNotSupported.
const BlockFamily* block_family(uint8_t type) {
  return band::find_row(kBlockFamilies, &BlockFamily::type, type);
}

constexpr uint8_t kMaxIdentifier = 32;

// Identifies again and compares (unless the host identified all transponders).
uint32_t confirm_transponder(Driver& d, const uint8_t* expected) {
  // With all transponders identified there is no single identifier to compare, so the type
  // recorded earlier stays in force.
  if (drv_is_identify_all(d)) return kOk;
  uint8_t found[kMaxIdentifier + 1] = {};
  const uint32_t result = identify(d, found);
  if (result != kOk) return result;
  return band::same_identifier(expected, found) ? kOk : kWrongTransponder;
}

}  // namespace

uint32_t identify(Driver& d, uint8_t* identifier) {
  int32_t handle = kNoHandle;
  if (uint32_t taken = band::take_handle(d, &handle); taken != kOk) return taken;
  // Stands as the result when the mask enables none of the families.
  uint32_t result = kFailure;
  const uint32_t mask = d.settings.system_mask;
  for (const Probe& probe : kProbes) {
    if ((mask & probe.mask_bit) == 0) continue;
    uint8_t found[lf::kIdentifierSize] = {};
    result = probe.read(d, handle, found);
    if (result == kOk) {
      drv_set_transponder_type(d, probe.type);
      band::copy_identifier(found, kMaxIdentifier, identifier);
      return kOk;
    }
    // A driver failure would hit the remaining probes as well, so it ends the loop; other results
    // just move on to the next probe.
    if (is_driver_failure(result)) return result;
  }
  return result;
}

uint32_t read_reader_id(Driver& d, uint32_t* reader_id, uint8_t* data) {
  int32_t handle = kNoHandle;
  if (uint32_t taken = band::take_handle(d, &handle); taken != kOk) return taken;
  return reader::zemr_read_reader_id(d, handle, reader_id, data);
}

uint32_t read_bytes(Driver& d, const uint8_t* expected, int32_t start, int32_t count,
                    uint8_t* out) {
  const int32_t handle = get_handle(d);
  if (handle == kNoHandle) return kFailure;
  if (uint32_t range = band::check_range(start, count); range != kOk) return range;
  // Must come before the family lookup, because identifying again also sets the transponder type
  // used there.
  if (uint32_t confirmed = confirm_transponder(d, expected); confirmed != kOk) return confirmed;
  const BlockFamily* family = block_family(drv_get_transponder_type(d));
  if (family == nullptr) return kNotSupported;
  const uint32_t b = family->block_size;
  // Start 6 and count 5 with 4-byte blocks give first 1, offset 2 and last 10 / 4 = 2: two blocks
  // are read, and bytes 2 to 6 of work are the answer.
  const uint32_t first = static_cast<uint32_t>(start) / b;
  const uint32_t offset = static_cast<uint32_t>(start) % b;
  const uint32_t last = (static_cast<uint32_t>(start) + static_cast<uint32_t>(count) - 1) / b;
  std::vector<uint8_t> work((last - first + 1) * b);
  // One deadline serves all blocks together, and starts only after the identification.
  const Deadline deadline = Deadline::from_now(d, d.settings.timeout_ms);
  for (uint32_t block = first; block <= last; ++block) {
    uint8_t reply[lf::kBlockResultSize] = {};
    const uint32_t result =
        band::retry_until(d, deadline, [&] { return family->read(d, handle, block, reply); },
                            band::unchangeable);
    if (result != kOk) return result;
    // Skips the length byte in front of the block data.
    std::memcpy(work.data() + (block - first) * b, reply + 1, b);
  }
  if (out == nullptr) return kNotSupported;
  out[0] = static_cast<uint8_t>(count);
  std::memcpy(out + 1, work.data() + offset, static_cast<size_t>(count));
  return kOk;
}

uint32_t write_bytes(Driver& d, const uint8_t* expected, int32_t start, int32_t count,
                     const uint8_t* data) {
  const int32_t handle = get_handle(d);
  if (handle == kNoHandle) return kFailure;
  if (uint32_t range = band::check_range(start, count); range != kOk) return range;
  if (data == nullptr) return kNotSupported;
  if (uint32_t confirmed = confirm_transponder(d, expected); confirmed != kOk) return confirmed;
  const BlockFamily* family = block_family(drv_get_transponder_type(d));
  if (family == nullptr) return kNotSupported;
  const uint32_t b = family->block_size;
  // The span is widened to whole blocks: start 6 and count 5 give a = 4, r = 2 and span = 10 / 4 *
  // 4 = 8, which is blocks 1 and 2.
  const uint32_t a = static_cast<uint32_t>(start) / b * b;
  const uint32_t r = static_cast<uint32_t>(start) % b;
  const uint32_t span = (r + static_cast<uint32_t>(count) + b - 1) / b * b;
  std::vector<uint8_t> work(span);
  // One byte more than a block, for the count that read_bytes puts first.
  std::vector<uint8_t> edge(b + 1);
  // The partial blocks at both ends keep their other bytes.
  if (r != 0 || span < b) {
    const uint32_t result = read_bytes(d, expected, static_cast<int32_t>(a), static_cast<int32_t>(b),
                                       edge.data());
    if (result != kOk) return result;
    std::memcpy(work.data(), edge.data() + 1, b);
  }
  // The last block is read even when the new data will cover it fully. With a span of one block it
  // is the same block as the first.
  const uint32_t result = read_bytes(d, expected, static_cast<int32_t>(a + span - b),
                                     static_cast<int32_t>(b), edge.data());
  if (result != kOk) return result;
  std::memcpy(work.data() + span - b, edge.data() + 1, b);
  // Comes after both edge copies, which would otherwise overwrite the caller's bytes with old
  // ones.
  std::memcpy(work.data() + r, data, static_cast<size_t>(count));

  const Deadline deadline = Deadline::from_now(d, d.settings.timeout_ms);
  for (uint32_t block = a / b; block <= (a + span - 1) / b; ++block) {
    const uint8_t* bytes = work.data() + (block - a / b) * b;
    const uint32_t written =
        band::retry_until(d, deadline, [&] { return family->write(d, handle, block, bytes); },
                            band::unchangeable);
    // Stops at the first block that fails; blocks before it have already been written.
    if (written != kOk) return written;
  }
  return kOk;
}

}  // namespace zem::lf_band
