// SPDX-License-Identifier: Apache-2.0
#include "generic/hf_memory.hpp"

#include <array>
#include <cstring>

#include "core/frames.hpp"
#include "core/settings.hpp"
#include "families/classic/icode1.hpp"
#include "families/classic/icu.hpp"
#include "families/classic/zemd.hpp"
#include "families/classic/zemg.hpp"
#include "families/hf/iso14443a.hpp"
#include "families/hf/iso15693.hpp"
#include "families/hf/picotag.hpp"
#include "families/hf/zemk.hpp"
#include "families/zema/zeml.hpp"
#include "generic/hf_band.hpp"
#include "generic/hf_module.hpp"
#include "reader/transponder_types.hpp"

namespace zem::hf_memory {
namespace {

using band::Deadline;
using band::low8;

// The largest block is 64 bytes: a range with its two partial blocks fits here.
constexpr size_t kWorkSize = 4096 + 2 * 64;
using Work = std::array<uint8_t, kWorkSize>;

// What one block command needs besides the handle.
struct BlockCall {
  uint32_t block;
  const uint8_t* uid;
  uint8_t access;  // the access-state byte before the attempt
};

using ReadFn = uint32_t (*)(Driver&, int32_t, const BlockCall&, uint8_t* out);
using WriteFn = uint32_t (*)(Driver&, int32_t, const BlockCall&, const uint8_t* data);

// The option byte for the access-state byte: `open` while it is non-zero (the first
// access, or after a failure), `settled` once an access succeeded.
uint8_t option(const BlockCall& c, uint8_t open, uint8_t settled) { return c.access != 0 ? open : settled; }

// zemg transponders of the flagged kind keep blocks from 125 in an upper area, which
// the mode bit 0x40 selects; reads and writes address it alike.
constexpr uint32_t kZemgUpperArea = 125;
constexpr uint8_t kZemgUpperMode = 64;
// PicoTag transponders of the flagged kind count blocks from 3; block numbers that
// pass 255 continue in the upper area (option + 64) from 3.
constexpr uint32_t kPicoTagFirstBlock = 3;
constexpr uint32_t kPicoTagUpperShift = 250;
// zeml EEPROM blocks are 64 bytes: block n starts at byte address 64 n.
constexpr uint32_t kZemlBlockBytes = 64;

uint32_t iso_read(Driver& d, int32_t h, const BlockCall& c, uint8_t* out) {
  if (drv_is_identify_all(d)) return hf::read_block_addressed(d, h, c.uid, c.block, out);
  return hf::read_block(d, h, c.block, out);
}
uint32_t iso_write(Driver& d, int32_t h, const BlockCall& c, const uint8_t* data) {
  if (drv_is_identify_all(d)) return hf::write_block_addressed(d, h, c.uid, c.block, data);
  return hf::write_block(d, h, c.block, data);
}
uint32_t mifare_read(Driver& d, int32_t h, const BlockCall& c, uint8_t* out) {
  return hf::mifare_ul_c_read_block_16(d, h, static_cast<uint8_t>(c.block * 4), 0, out);
}
uint32_t mifare_write(Driver& d, int32_t h, const BlockCall& c, const uint8_t* data) {
  return hf::mifare_ul_c_write_block_4(d, h, static_cast<uint8_t>(c.block), 0, data);
}
uint32_t zemg_flagged_read(Driver& d, int32_t h, const BlockCall& c, uint8_t* out) {
  const uint8_t mode = option(c, 8, 24);
  if (c.block < kZemgUpperArea) return zemg::read_block_16(d, h, c.block, mode, out);
  return zemg::read_block_16(d, h, c.block - kZemgUpperArea, mode + kZemgUpperMode, out);
}
uint32_t zemg_flagged_write(Driver& d, int32_t h, const BlockCall& c, const uint8_t* data) {
  const uint8_t mode = option(c, 8, 24);
  if (c.block < kZemgUpperArea) return zemg::write_block_16(d, h, c.block, mode, data);
  return zemg::write_block_16(d, h, c.block - kZemgUpperArea, mode + kZemgUpperMode, data);
}
uint32_t zemg_read(Driver& d, int32_t h, const BlockCall& c, uint8_t* out) {
  return zemg::read_block_16(d, h, c.block, option(c, 0, 16), out);
}
uint32_t zemg_write(Driver& d, int32_t h, const BlockCall& c, const uint8_t* data) {
  return zemg::write_block_16(d, h, c.block, option(c, 0, 16), data);
}
uint32_t picotag_flagged_read(Driver& d, int32_t h, const BlockCall& c, uint8_t* out) {
  if (c.block + kPicoTagFirstBlock < 256) {
    return picotag::read_block_8(d, h, static_cast<uint8_t>(c.block + kPicoTagFirstBlock),
                                 option(c, 8, 24), out);
  }
  return picotag::read_block_8(d, h, static_cast<uint8_t>(c.block - kPicoTagUpperShift),
                               option(c, 72, 88), out);
}
uint32_t picotag_flagged_write(Driver& d, int32_t h, const BlockCall& c, const uint8_t* data) {
  if (c.block + kPicoTagFirstBlock < 256) {
    return picotag::write_block_8(d, h, c.block + kPicoTagFirstBlock, option(c, 8, 24), data);
  }
  return picotag::write_block_8(d, h, c.block - kPicoTagUpperShift, option(c, 72, 88), data);
}
uint32_t picotag_read(Driver& d, int32_t h, const BlockCall& c, uint8_t* out) {
  return picotag::read_block_8(d, h, static_cast<uint8_t>(c.block + kPicoTagFirstBlock),
                               option(c, 0, 16), out);
}
uint32_t picotag_write(Driver& d, int32_t h, const BlockCall& c, const uint8_t* data) {
  return picotag::write_block_8(d, h, c.block + kPicoTagFirstBlock, option(c, 0, 16), data);
}
uint32_t zeml_read(Driver& d, int32_t h, const BlockCall& c, uint8_t* out) {
  return low8(zeml::read_ee_64(d, h, c.block * kZemlBlockBytes, out));
}
uint32_t zeml_write(Driver& d, int32_t h, const BlockCall& c, const uint8_t* data) {
  return low8(zeml::write_ee_64(d, h, c.block * kZemlBlockBytes, data));
}
uint32_t icu_read(Driver& d, int32_t h, const BlockCall&, uint8_t* out) {
  return icu::read_data(d, h, 0, static_cast<int32_t>(icu::kUserSize), out, 1);
}
uint32_t zemd_read(Driver& d, int32_t h, const BlockCall& c, uint8_t* out) {
  return low8(zemd::read_block(d, h, c.block, out));
}
uint32_t zemd_write(Driver& d, int32_t h, const BlockCall& c, const uint8_t* data) {
  return low8(zemd::write_block(d, h, c.block, data));
}
// I-CODE1 blocks 0 to 4 hold the serial number, access bits and codes.
uint32_t ic1_read(Driver& d, int32_t h, const BlockCall& c, uint8_t* out) {
  return ic1::read_block(d, h, (c.block + 5) % 256, out);
}
uint32_t ic1_write(Driver& d, int32_t h, const BlockCall& c, const uint8_t* data) {
  return ic1::write_block(d, h, (c.block + 5) % 256, data);
}

// zemk blocks by their linear number, without preparation steps or password.
constexpr zemk::Access kZemkAccess{.flags = 0xFF, .mode = 0, .option = 0, .password = nullptr};
uint32_t zemk_read(Driver& d, int32_t h, const BlockCall& c, uint8_t* out) {
  return zemk::read_linear(d, h, c.block, kZemkAccess, out);
}
uint32_t zemk_write(Driver& d, int32_t h, const BlockCall& c, const uint8_t* data) {
  return zemk::write_linear(d, h, c.block, kZemkAccess, data);
}

struct BlockRow {
  uint8_t type;
  BlockSizes sizes;
  ReadFn read;
  WriteFn write;      // null: the range is written in one call (ICU)
  bool access_state;  // each attempt's result goes to the access-state byte
  bool lockable;      // the lock flag locks the written blocks
};

// The ISO 15693 row serves every type without a row of its own.
constexpr BlockRow kIso15693Row{0, {4, 4}, iso_read, iso_write, false, true};

constexpr BlockRow kBlockRows[] = {
    {reader::kTypeMydCustom, {8, 8}, iso_read, iso_write, false, true},
    {reader::kTypeIso15693Fujitsu, {8, 8}, iso_read, iso_write, false, true},
    {reader::kTypeIso15693Em, {8, 8}, iso_read, iso_write, false, true},
    {picotag::kType, {8, 8}, picotag_read, picotag_write, true, true},
    {icu::kType, {12, 0}, icu_read, nullptr, false, false},
    {zemd::kTypeReadOnlyCode, {16, 16}, zemd_read, zemd_write, false, false},
    {zemg::kType, {16, 16}, zemg_read, zemg_write, true, false},
    {band::kTypeZemgFlagged, {16, 16}, zemg_flagged_read, zemg_flagged_write, true, true},
    {reader::kTypeIso14443a, {16, 4}, mifare_read, mifare_write, false, true},
    {band::kTypeZeml, {64, 64}, zeml_read, zeml_write, false, false},
    {band::kTypePicoTagFlagged, {8, 8}, picotag_flagged_read, picotag_flagged_write, true, true},
    {ic1::kType, {4, 4}, ic1_read, ic1_write, false, false},
    {zemk::kType, {32, 32}, zemk_read, zemk_write, true, true},
};

const BlockRow& block_row(uint8_t type) {
  const BlockRow* row = band::find_row(kBlockRows, &BlockRow::type, type);
  return row != nullptr ? *row : kIso15693Row;
}

// One block, retried until the deadline; the access-state byte follows each attempt
// where the row says so.
template <class Call>
uint32_t block_attempts(Driver& d, const BlockRow& row, const Deadline& deadline, Call call) {
  return band::retry_until(
      d, deadline,
      [&] {
        const uint32_t result = call(drv_get_access_state(d));
        if (row.access_state) drv_set_access_state(d, static_cast<uint8_t>(result));
        return result;
      },
      band::unchangeable);
}

// Identifies again and compares, unless the host identified all transponders.
uint32_t confirm_transponder(Driver& d, const uint8_t* uid) {
  if (drv_is_identify_all(d)) return kOk;
  uint8_t found[hf_band::kIdentifierSize] = {};
  const uint32_t result = hf_band::identify(d, found);
  if (result != kOk) return result;
  return band::same_identifier(uid, found) ? kOk : kWrongTransponder;
}

// How blocks travel under a protocol type: the reader's block commands (retried, with
// the access-state byte), or ISO 15693 frames through the reader module.
struct Path {
  int32_t protocol;
  bool module;       // search and select first; frames through the module
  bool end_state;    // the module's application state 2 when the access ends
  uint32_t (*read)(Driver&, int32_t, const BlockRow&, const BlockCall&, uint8_t* out,
                   const Deadline&);
  uint32_t (*write)(Driver&, int32_t, const BlockRow&, const BlockCall&, const uint8_t* data,
                    const Deadline&);
  uint32_t (*lock)(Driver&, int32_t, const BlockCall&);
};

uint32_t reader_read(Driver& d, int32_t h, const BlockRow& row, const BlockCall& call, uint8_t* out,
                     const Deadline& deadline) {
  return block_attempts(d, row, deadline, [&](uint8_t access) {
    BlockCall c = call;
    c.access = access;
    return row.read(d, h, c, out);
  });
}
uint32_t reader_write(Driver& d, int32_t h, const BlockRow& row, const BlockCall& call,
                      const uint8_t* data, const Deadline& deadline) {
  return block_attempts(d, row, deadline, [&](uint8_t access) {
    BlockCall c = call;
    c.access = access;
    return row.write(d, h, c, data);
  });
}
uint32_t reader_lock(Driver& d, int32_t h, const BlockCall& c) { return hf::lock_block(d, h, c.block); }

uint32_t module_read(Driver& d, int32_t h, const BlockRow&, const BlockCall& c, uint8_t* out,
                     const Deadline&) {
  return hf_module::read_block(d, h, drv_get_transponder_type(d), c.block, c.uid, out);
}
uint32_t module_write(Driver& d, int32_t h, const BlockRow& row, const BlockCall& c,
                      const uint8_t* data, const Deadline&) {
  return hf_module::write_block(d, h, drv_get_transponder_type(d), c.block, c.uid, data,
                                row.sizes.write);
}
uint32_t module_lock(Driver& d, int32_t h, const BlockCall& c) {
  return hf_module::lock_block(d, h, drv_get_transponder_type(d), c.block);
}

constexpr Path kPaths[] = {
    {kProtocolClassic, false, false, reader_read, reader_write, reader_lock},
    {kProtocolLen, true, true, module_read, module_write, module_lock},
    {kProtocolTunnel, true, false, module_read, module_write, module_lock},
};

// The path of the current protocol type, or null (no block access: 79).
const Path* current_path(const Driver& d) {
  return band::find_row(kPaths, &Path::protocol, effective_protocol_type(d));
}

// What every access checks first: the port (63), the range (17), the caller's buffer
// (79), the transponder (identified again unless the host identified all) and a path
// for the protocol type (79).
uint32_t begin_access(Driver& d, const uint8_t* uid, int32_t start, int32_t count, const void* buffer,
                      int32_t* handle, const Path** path) {
  *handle = get_handle(d);
  if (*handle == kNoHandle) return kFailure;
  if (uint32_t range = band::check_range(start, count); range != kOk) return range;
  if (buffer == nullptr) return kNotSupported;
  if (uint32_t confirmed = confirm_transponder(d, uid); confirmed != kOk) return confirmed;
  *path = current_path(d);
  return *path != nullptr ? kOk : kNotSupported;
}

bool segment_access(const Driver& d) {
  return (d.settings.system_mask & hf_band::kMaskLegicSegment) != 0;
}

}  // namespace

BlockSizes block_sizes(uint8_t type) { return block_row(type).sizes; }

uint32_t read_bytes(Driver& d, const uint8_t* uid, int32_t start, int32_t count, uint8_t* out,
                    const Deadline& deadline) {
  int32_t handle = kNoHandle;
  const Path* path = nullptr;
  if (uint32_t r = begin_access(d, uid, start, count, out, &handle, &path); r != kOk) return r;
  if (path->module && !drv_is_identify_all(d)) {
    if (uint32_t selected = hf_module::select_single(d, handle); selected != kOk) return selected;
  }
  drv_set_access_state(d, 0xFF);
  if (segment_access(d)) return hf_module::segment_read(d, handle, start, count, out);
  const BlockRow& row = block_row(drv_get_transponder_type(d));
  const uint32_t b = row.sizes.read;
  const uint32_t first = static_cast<uint32_t>(start) / b;
  const uint32_t offset = static_cast<uint32_t>(start) % b;
  const uint32_t last = (static_cast<uint32_t>(start) + static_cast<uint32_t>(count) - 1) / b;
  // A single-block memory (ICU) holds the whole range in its one block.
  const bool one_block = row.write == nullptr;
  if (one_block && static_cast<uint32_t>(start) + static_cast<uint32_t>(count) > b) return kOutOfRange;
  Work work{};
  uint32_t result = kOk;
  for (uint32_t block = first; block <= last && result == kOk; ++block) {
    uint8_t reply[256] = {};
    result = path->read(d, handle, row, BlockCall{block, uid, 0}, reply, deadline);
    // A reply shorter than the block would hand out bytes that never came.
    if (result == kOk && reply[0] < b) result = kFailure;
    if (result == kOk) std::memcpy(work.data() + (block - first) * b, reply + 1, b);
  }
  if (path->end_state) hf_module::finish(d, handle);
  if (result != kOk) return result;
  out[0] = static_cast<uint8_t>(count);
  std::memcpy(out + 1, work.data() + offset, static_cast<size_t>(count));
  return kOk;
}

uint32_t write_bytes(Driver& d, const uint8_t* uid, int32_t start, int32_t count,
                     const uint8_t* data, uint8_t lock, const Deadline& deadline) {
  int32_t handle = kNoHandle;
  const Path* path = nullptr;
  if (uint32_t r = begin_access(d, uid, start, count, data, &handle, &path); r != kOk) return r;
  const BlockRow& row = block_row(drv_get_transponder_type(d));
  const bool segment = segment_access(d);
  const uint32_t b = row.write == nullptr ? 1 : row.sizes.write;
  const uint32_t a = static_cast<uint32_t>(start) / b * b;
  const uint32_t r = static_cast<uint32_t>(start) % b;
  const uint32_t span = (r + static_cast<uint32_t>(count) + b - 1) / b * b;
  Work work{};
  if (!segment && row.write != nullptr) {
    // The partial blocks at both ends keep their other bytes.
    uint8_t edge[256] = {};
    if (r != 0 || span < b) {
      const uint32_t result =
          read_bytes(d, uid, static_cast<int32_t>(a), static_cast<int32_t>(b), edge, deadline);
      if (result != kOk) return result;
      std::memcpy(work.data(), edge + 1, b);
    }
    const uint32_t result = read_bytes(d, uid, static_cast<int32_t>(a + span - b),
                                       static_cast<int32_t>(b), edge, deadline);
    if (result != kOk) return result;
    std::memcpy(work.data() + span - b, edge + 1, b);
    std::memcpy(work.data() + r, data, static_cast<size_t>(count));
  }
  if (path->module) {
    if (uint32_t selected = hf_module::select_single(d, handle); selected != kOk) return selected;
  }
  if (segment) return hf_module::segment_write(d, handle, start, count, data);
  if (row.write == nullptr) {
    // The ICU memory is written byte by byte in one call, with a new checksum.
    return icu::write_data(d, handle, start, count, data, 1);
  }
  const uint32_t first = a / b;
  const uint32_t last = (a + span - 1) / b;
  uint32_t result = kOk;
  for (uint32_t block = first; block <= last && result == kOk; ++block) {
    result = path->write(d, handle, row, BlockCall{block, uid, 0}, work.data() + (block - first) * b,
                         deadline);
  }
  if (result == kOk && lock != 0 && row.lockable) {
    for (uint32_t block = first; block <= last && result == kOk; ++block) {
      result = band::retry_until(d, deadline,
                                 [&] { return path->lock(d, handle, BlockCall{block, uid, 0}); },
                            band::unchangeable);
    }
  }
  if (path->end_state) hf_module::finish(d, handle);
  return result;
}

}  // namespace zem::hf_memory
