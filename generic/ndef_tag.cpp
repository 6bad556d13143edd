// SPDX-License-Identifier: Apache-2.0
#include "generic/ndef_tag.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>

#include "core/results.hpp"
#include "core/settings.hpp"
#include "families/hf/iso14443a.hpp"
#include "families/hf/iso15693.hpp"
#include "families/hf/passthrough.hpp"

namespace zem::ndef_tag {
namespace {

constexpr uint8_t kTlvNull = 0x00;
constexpr uint8_t kTlvLockControl = 0x01;
constexpr uint8_t kTlvMemoryControl = 0x02;
constexpr uint8_t kTlvNdef = 0x03;
constexpr uint8_t kTlvTerminator = 0xFE;
constexpr uint8_t kLongLength = 0xFF;
constexpr uint32_t kLongestMessage = 0xFFFE;

constexpr uint8_t kMagic = 0xE1;
constexpr uint8_t kMagicWide = 0xE2;  // Type 5: two-byte block addresses

// Type 2: pages of 4 bytes, the container in page 3, the data area from page 4; a read
// returns four pages.
constexpr uint32_t kPage = 4;
constexpr uint32_t kType2Container = 12;
constexpr uint32_t kType2Data = 16;
constexpr uint32_t kType2ReadBytes = 16;
constexpr uint32_t kPageNumbering = 1;  // the reader's 0xC9/0xCA page sent as it is
constexpr uint8_t kType2Version = 0x10;
constexpr uint8_t kType2ReadOnly = 0x0F;
constexpr uint32_t kStaticLockPage = 2;
// The largest Type 2 memory the container can describe, with room for lock pages after it.
constexpr uint32_t kType2Memory = kType2Data + 255 * 8 + 64;

// Type 5: version 1.0 with free access; write access "never".
constexpr uint8_t kType5Version = 0x40;
constexpr uint8_t kType5WriteNever = 0x03;
constexpr uint8_t kType5MultipleRead = 0x01;
// The reader's block commands carry an 8-bit block number.
constexpr uint32_t kType5MaxBlocks = 256;
// The blocks of one multiple-block read fit a reply string (its flag byte first).
constexpr uint32_t kMultipleReadBytes = 254;

// The data area size codes of the NTAG21x parts and the page of their dynamic lock
// bytes, which lie after the data area; GET_VERSION storage sizes of the blank parts.
struct Type2Part {
  uint8_t storage_size;  // GET_VERSION
  uint8_t size_code;     // container byte 2
  uint32_t dynamic_lock_page;  // 0: none
};
constexpr Type2Part kType2Parts[] = {
    {0x0F, 0x12, 40},   // NTAG213
    {0x11, 0x3E, 130},  // NTAG215
    {0x13, 0x6D, 226},  // NTAG216
    {0x0B, 0x06, 0},    // Ultralight EV1, 48 bytes
    {0x0E, 0x10, 0},    // Ultralight EV1, 128 bytes
};

struct Range {
  uint32_t start;
  uint32_t end;
};

// The transponder's memory as far as it was read, and the commands that reach it.
class Memory {
 public:
  Memory(Driver& d, int32_t handle, uint32_t tag_type, const uint8_t* uid, uint32_t unit, uint32_t size)
      : d_(d), handle_(handle), type_(tag_type), uid_(uid), unit_(unit), bytes_(size), known_(size) {}

  uint32_t unit() const { return unit_; }
  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
  void resize(uint32_t size) {
    bytes_.resize(size);
    known_.resize(size);
  }
  uint32_t reads() const { return reads_; }

  // The byte at `at`, read with the unit holding it when not known yet.
  uint32_t get(uint32_t at, uint8_t* value) {
    if (at >= size()) return kNdefNoMessage;
    if (!known_[at]) {
      if (uint32_t r = fetch(at / unit_); r != kOk) return r;
    }
    *value = bytes_[at];
    return kOk;
  }
  uint32_t get_range(uint32_t at, uint32_t n, uint8_t* out) {
    for (uint32_t i = 0; i < n; ++i) {
      if (uint32_t r = get(at + i, out + i); r != kOk) return r;
    }
    return kOk;
  }
  bool known(uint32_t at) const { return at < size() && known_[at]; }
  // Type 5 transponders whose container offers the multiple-block read.
  void use_multiple_reads(bool on) { multiple_ = on && type_ == kType5; }

  // Reads the unknown blocks of [from, to) with as few multiple-block reads as the
  // reply string holds (Type 5 with the multiple-block read; else they are read when
  // asked for). A transponder that refuses the command is read block by block.
  uint32_t prefetch(uint32_t from, uint32_t to) {
    if (!multiple_ || to <= from || to > size()) return kOk;
    const uint32_t most = kMultipleReadBytes / unit_;
    const uint32_t last = (to - 1) / unit_;
    for (uint32_t b = from / unit_; b <= last;) {
      if (block_known(b)) {
        ++b;
        continue;
      }
      uint32_t n = 1;
      while (b + n <= last && n < most && !block_known(b + n)) ++n;
      if (n == 1) {  // one block: the block command when it is asked for
        ++b;
        continue;
      }
      uint8_t data[kMultipleReadBytes] = {};
      ++reads_;
      const uint32_t r = hf::read_multiple_blocks_addressed(d_, handle_, uid_, b, n, data);
      if (r == kNotSupported) {
        multiple_ = false;
        return kOk;
      }
      if (r != kOk) return r;
      for (uint32_t i = 0; i < n * unit_ && (b * unit_ + i) < size(); ++i) {
        bytes_[b * unit_ + i] = data[i];
        known_[b * unit_ + i] = true;
      }
      b += n;
    }
    return kOk;
  }
  uint8_t byte(uint32_t at) const { return bytes_[at]; }

  // Writes one unit (page or block) and keeps the new bytes as known.
  uint32_t put_unit(uint32_t index, const uint8_t* data) {
    uint32_t r = kOk;
    if (type_ == kType2) {
      if (index > 0xFF) return kNdefNoMessage;  // past what the page commands address
      r = hf::mifare_ul_c_write_block_4(d_, handle_, static_cast<uint8_t>(index), kPageNumbering, data);
    } else {
      r = hf::write_block_addressed(d_, handle_, uid_, index, data);
    }
    if (r != kOk) return r;
    const uint32_t at = index * unit_;
    for (uint32_t i = 0; i < unit_ && at + i < size(); ++i) {
      bytes_[at + i] = data[i];
      known_[at + i] = true;
    }
    return kOk;
  }

 private:
  // Type 2: four pages from this page; Type 5: the block.
  uint32_t fetch(uint32_t index) {
    uint8_t reply[256] = {};
    uint32_t r = kOk;
    uint32_t want = unit_;
    ++reads_;
    if (type_ == kType2) {
      if (index > 0xFF) return kNdefNoMessage;
      r = hf::mifare_ul_c_read_block_16(d_, handle_, static_cast<uint8_t>(index), kPageNumbering, reply);
      want = kType2ReadBytes;
    } else {
      r = hf::read_block_addressed(d_, handle_, uid_, index, reply);
    }
    if (r != kOk) return r;
    // A short answer would hand out bytes that never came.
    if (reply[0] < want) return kFailure;
    const uint32_t at = index * unit_;
    for (uint32_t i = 0; i < want && at + i < size(); ++i) {
      bytes_[at + i] = reply[1 + i];
      known_[at + i] = true;
    }
    return kOk;
  }

  bool block_known(uint32_t index) const {
    for (uint32_t i = 0; i < unit_; ++i) {
      if (!known(index * unit_ + i)) return false;
    }
    return true;
  }

  Driver& d_;
  int32_t handle_;
  uint32_t type_;
  const uint8_t* uid_;
  uint32_t unit_;
  uint32_t reads_ = 0;
  bool multiple_ = false;
  std::vector<uint8_t> bytes_;
  std::vector<bool> known_;
};

// The container, the data area and the NDEF TLV found in it.
struct Layout {
  uint8_t cc[8] = {};
  uint32_t container_size = 0;
  uint32_t data_start = 0;
  uint32_t data_size = 0;
  bool read_only = false;
  bool multiple_block_read = false;
  std::vector<Range> reserved;   // Lock and Memory Control areas
  std::vector<Range> lock_bits;  // Lock Control areas alone
  std::vector<uint32_t> area;    // addresses of the TLV area's bytes, reserved ones left out
  bool found = false;            // an NDEF TLV at area[tlv]
  bool broken = false;           // a TLV runs past the data area
  uint32_t tlv = 0;              // index of the NDEF TLV, or where one would go
  uint32_t header = 0;           // 2 or 4
  uint32_t length = 0;
};

void build_area(Layout& l) {
  l.area.clear();
  for (uint32_t a = l.data_start; a < l.data_start + l.data_size; ++a) {
    bool skip = false;
    for (const Range& r : l.reserved) skip = skip || (a >= r.start && a < r.end);
    if (!skip) l.area.push_back(a);
  }
}

// A Lock or Memory Control TLV's value: the area it describes.
Range control_range(const uint8_t* v, bool lock_bits) {
  const uint32_t page = v[0] >> 4;
  const uint32_t offset = v[0] & 0x0F;
  const uint32_t page_bytes = 1u << (v[2] & 0x0F);
  uint32_t size = v[1] == 0 ? 256 : v[1];
  if (lock_bits) size = (size + 7) / 8;
  const uint32_t start = page * page_bytes + offset;
  return {start, start + size};
}

// Walks the TLV area up to the first NDEF TLV or the terminator.
uint32_t walk(Memory& m, Layout& l, bool controls) {
  build_area(l);
  uint32_t i = 0;
  // Where the NULL bytes before the end of the TLVs begin: a new TLV goes there.
  constexpr uint32_t kNoNulls = 0xFFFFFFFFu;
  uint32_t nulls = kNoNulls;
  const auto at = [&](uint32_t index, uint8_t* v) { return m.get(l.area[index], v); };
  while (i < l.area.size()) {
    uint8_t t = 0;
    if (uint32_t r = at(i, &t); r != kOk) return r;
    if (t == kTlvNull) {
      if (nulls == kNoNulls) nulls = i;
      ++i;
      continue;
    }
    if (t == kTlvTerminator) break;
    nulls = kNoNulls;
    const size_t n = l.area.size();
    if (i + 1 >= n) {
      l.broken = true;
      break;
    }
    uint8_t b = 0;
    if (uint32_t r = at(i + 1, &b); r != kOk) return r;
    uint32_t header = 2;
    uint32_t length = b;
    if (b == kLongLength) {
      uint8_t hi = 0, lo = 0;
      if (i + 3 >= n) {
        l.broken = true;
        break;
      }
      if (uint32_t r = at(i + 2, &hi); r != kOk) return r;
      if (uint32_t r = at(i + 3, &lo); r != kOk) return r;
      header = 4;
      length = (static_cast<uint32_t>(hi) << 8) | lo;
    }
    if (static_cast<uint64_t>(i) + header + length > n) {
      l.broken = true;
      break;
    }
    if (t == kTlvNdef) {
      l.found = true;
      l.tlv = i;
      l.header = header;
      l.length = length;
      return kOk;
    }
    uint32_t next = i + header + length;
    if (controls && (t == kTlvLockControl || t == kTlvMemoryControl) && length >= 3) {
      uint8_t v[3] = {};
      for (uint32_t k = 0; k < 3; ++k) {
        if (uint32_t r = at(i + header + k, &v[k]); r != kOk) return r;
      }
      const Range range = control_range(v, t == kTlvLockControl);
      if (t == kTlvLockControl) l.lock_bits.push_back(range);
      // Only what lies behind the TLV itself leaves the area (earlier bytes are read).
      const uint32_t after = next < n ? l.area[next] : l.data_start + l.data_size;
      l.reserved.push_back({std::max(range.start, after), std::max(range.end, after)});
      build_area(l);
      next = static_cast<uint32_t>(std::lower_bound(l.area.begin(), l.area.end(), after) - l.area.begin());
    }
    i = next;
  }
  if (!l.broken && nulls != kNoNulls) i = nulls;
  l.tlv = std::min<uint32_t>(i, static_cast<uint32_t>(l.area.size()));
  return kOk;
}

uint32_t check_type(uint32_t tag_type, const uint8_t* uid) {
  if (tag_type == kType2) return kOk;
  if (tag_type == kType5 && uid != nullptr) return kOk;
  return kNotSupported;
}

// Reads the container; sets the data area. 50 when it is no NDEF container.
uint32_t read_container(Memory& m, uint32_t tag_type, Layout& l) {
  if (tag_type == kType2) {
    if (uint32_t r = m.get_range(kType2Container, 4, l.cc); r != kOk) return r;
    if (l.cc[0] != kMagic || (l.cc[1] >> 4) != 1) return kNdefNotFormatted;
    if ((l.cc[3] >> 4) != 0) return kNdefNotFormatted;  // no read access
    l.read_only = (l.cc[3] & 0x0F) != 0;
    l.container_size = 4;
    l.data_start = kType2Data;
    l.data_size = l.cc[2] * 8u;
    m.resize(std::max(m.size(), l.data_start + l.data_size));
    return kOk;
  }
  if (uint32_t r = m.get_range(0, 4, l.cc); r != kOk) return r;
  if ((l.cc[0] != kMagic && l.cc[0] != kMagicWide) || (l.cc[1] >> 6) != 1) return kNdefNotFormatted;
  if (((l.cc[1] >> 2) & 0x03) != 0) return kNdefNotFormatted;
  l.read_only = (l.cc[1] & 0x03) != 0;
  l.multiple_block_read = (l.cc[3] & kType5MultipleRead) != 0;
  m.use_multiple_reads(l.multiple_block_read);
  uint32_t data = l.cc[2] * 8u;
  l.container_size = 4;
  if (l.cc[2] == 0) {
    if (uint32_t r = m.get_range(4, 4, l.cc + 4); r != kOk) return r;
    l.container_size = 8;
    data = ((static_cast<uint32_t>(l.cc[6]) << 8) | l.cc[7]) * 8u;
  }
  l.data_start = l.container_size;
  // Some transponders count the container in the size: the memory bounds it.
  l.data_size = std::min(data, m.size() > l.data_start ? m.size() - l.data_start : 0);
  return kOk;
}

// Opens the memory of the transponder: the port, the unit size (Type 5: from the
// system information) and the memory size.
uint32_t open_memory(Driver& d, uint32_t tag_type, const uint8_t* uid, std::optional<Memory>* m) {
  if (uint32_t r = check_type(tag_type, uid); r != kOk) return r;
  const int32_t handle = get_handle(d);
  if (handle == kNoHandle) return kFailure;
  if (tag_type == kType2) {
    m->emplace(d, handle, tag_type, uid, kPage, kType2Memory);
    return kOk;
  }
  // The family's block commands follow the type of this UID.
  drv_set_transponder_type(d, hf::iso15693_type_from_uid(d, uid));
  const size_t block_size = hf::block_layout(drv_get_transponder_type(d)).block_size;
  hf::MemorySize size;
  if (uint32_t r = hf::get_memory_size(d, handle, uid, &size); r != kOk) {
    // The pass-through's "no answer": no transponder with this UID in the field.
    return r == hf::kStatusTransparentNoAnswer ? kNoTransponder : r;
  }
  uint32_t blocks = kType5MaxBlocks;
  if (size.known) {
    if (size.block_size != block_size) return kNotSupported;
    blocks = std::min(size.blocks, kType5MaxBlocks);
  }
  m->emplace(d, handle, tag_type, uid, static_cast<uint32_t>(block_size),
             blocks * static_cast<uint32_t>(block_size));
  return kOk;
}

uint32_t open_layout(Driver& d, uint32_t tag_type, const uint8_t* uid, std::optional<Memory>* m, Layout* l) {
  if (uint32_t r = open_memory(d, tag_type, uid, m); r != kOk) return r;
  if (uint32_t r = read_container(**m, tag_type, *l); r != kOk) return r;
  return walk(**m, *l, tag_type == kType2);
}

// The longest message that fits from area index `at`.
uint32_t room_from(const Layout& l, uint32_t at) {
  const uint32_t avail = static_cast<uint32_t>(l.area.size()) - std::min<uint32_t>(at, l.area.size());
  const uint32_t one = avail >= 2 ? std::min<uint32_t>(avail - 2, 254) : 0;
  const uint32_t three = avail >= 4 + 255 ? std::min<uint32_t>(avail - 4, kLongestMessage) : 0;
  return std::max(one, three);
}

// The new content of some bytes, by address.
using Image = std::vector<std::pair<uint32_t, uint8_t>>;

// Writes the units that hold the image's bytes, in the order given; the other bytes
// of each unit keep what the transponder holds.
uint32_t write_units(Memory& m, const Image& image, const std::vector<uint32_t>& units) {
  std::vector<uint8_t> data(m.unit());
  for (uint32_t u : units) {
    const uint32_t base = u * m.unit();
    std::vector<bool> mine(m.unit(), false);
    for (const auto& [a, v] : image) {
      if (a >= base && a < base + m.unit()) {
        data[a - base] = v;
        mine[a - base] = true;
      }
    }
    bool same = true;
    for (uint32_t i = 0; i < m.unit(); ++i) {
      if (mine[i]) {
        same = same && m.known(base + i) && m.byte(base + i) == data[i];
        continue;
      }
      if (uint32_t r = m.get(base + i, &data[i]); r != kOk) return r;
    }
    if (same) continue;
    if (uint32_t r = m.put_unit(u, data.data()); r != kOk) return r;
  }
  return kOk;
}

// Places the TLV (and a terminator where room is left) at area index `at`, in the
// order that keeps a message readable: the length's unit with length 0, the rest,
// the length's unit with the length.
uint32_t place_message(Memory& m, const Layout& l, uint32_t at, const uint8_t* message, uint32_t length) {
  const uint32_t header = length < kLongLength ? 2 : 4;
  Image full;
  uint32_t k = at;
  full.push_back({l.area[k++], kTlvNdef});
  const uint32_t length_at = l.area[k];
  if (header == 2) {
    full.push_back({l.area[k++], static_cast<uint8_t>(length)});
  } else {
    full.push_back({l.area[k++], kLongLength});
    full.push_back({l.area[k++], static_cast<uint8_t>(length >> 8)});
    full.push_back({l.area[k++], static_cast<uint8_t>(length)});
  }
  for (uint32_t i = 0; i < length; ++i) full.push_back({l.area[k++], message[i]});
  if (k < l.area.size()) full.push_back({l.area[k], kTlvTerminator});

  const uint32_t length_unit = length_at / m.unit();
  const uint32_t type_unit = l.area[at] / m.unit();
  // 1: length 0 (one byte, whatever form the final length takes); the type byte's unit
  // after it when that is another one.
  Image empty;
  for (const auto& [a, v] : full) {
    if (a / m.unit() == length_unit || a / m.unit() == type_unit) empty.push_back({a, a == length_at ? uint8_t{0} : v});
  }
  std::vector<uint32_t> first = {length_unit};
  if (type_unit != length_unit) first.push_back(type_unit);
  if (uint32_t r = write_units(m, empty, first); r != kOk) return r;
  // 2: every other unit, in order.
  std::vector<uint32_t> rest;
  for (const auto& [a, v] : full) {
    const uint32_t u = a / m.unit();
    if (u != length_unit && u != type_unit && (rest.empty() || rest.back() != u)) rest.push_back(u);
  }
  if (uint32_t r = write_units(m, full, rest); r != kOk) return r;
  // 3: the length.
  return write_units(m, full, {length_unit});
}

}  // namespace

uint32_t info(Driver& d, uint32_t tag_type, const uint8_t* uid, Info* out) {
  std::optional<Memory> m;
  Layout l;
  const uint32_t r = open_layout(d, tag_type, uid, &m, &l);
  if (out != nullptr && m) {
    *out = Info{};
    out->version = l.cc[1];
    out->data_size = l.data_size;
    out->read_only = l.read_only;
    out->multiple_block_read = l.multiple_block_read;
    out->has_message = l.found;
    out->message_length = l.found ? l.length : 0;
    out->room = l.broken ? 0 : room_from(l, l.tlv);
    out->block_size = m->unit();
    out->container_size = l.container_size;
    out->reads = m->reads();
  }
  if (r != kOk) return r;
  return l.found ? kOk : kNdefNoMessage;
}

uint32_t read(Driver& d, uint32_t tag_type, const uint8_t* uid, uint8_t* message, uint32_t capacity,
              uint32_t* length, Info* stats) {
  if (length == nullptr || (message == nullptr && capacity != 0)) return kNotSupported;
  std::optional<Memory> m;
  Layout l;
  if (uint32_t r = open_layout(d, tag_type, uid, &m, &l); r != kOk) return r;
  if (!l.found) return kNdefNoMessage;
  *length = l.length;
  if (l.length > capacity) return kNdefTooLarge;
  if (l.length != 0) {
    const uint32_t first = l.area[l.tlv + l.header];
    const uint32_t last = l.area[l.tlv + l.header + l.length - 1];
    if (uint32_t r = m->prefetch(first, last + 1); r != kOk) return r;
  }
  for (uint32_t i = 0; i < l.length; ++i) {
    if (uint32_t r = m->get(l.area[l.tlv + l.header + i], message + i); r != kOk) return r;
  }
  if (stats != nullptr) stats->reads = m->reads();
  return kOk;
}

uint32_t write(Driver& d, uint32_t tag_type, const uint8_t* uid, const uint8_t* message, uint32_t length,
               uint32_t* room) {
  if (message == nullptr && length != 0) return kNotSupported;
  std::optional<Memory> m;
  Layout l;
  if (uint32_t r = open_layout(d, tag_type, uid, &m, &l); r != kOk) return r;
  if (l.read_only) return kNdefReadOnly;
  if (l.broken) return kNdefNoMessage;
  const uint32_t available = room_from(l, l.tlv);
  if (room != nullptr) *room = available;
  if (length > available) return kNdefTooLarge;
  return place_message(*m, l, l.tlv, message, length);
}

namespace {

// The container that formatting writes, from the memory of a blank transponder.
uint32_t intended_container(Driver& d, uint32_t tag_type, const uint8_t* uid, Memory& m, uint8_t* cc,
                            uint32_t* cc_size) {
  if (tag_type == kType2) {
    hf::NtagVersion v;
    const int32_t handle = get_handle(d);
    if (hf::ntag_get_version(d, handle, &v) != kOk) return kNotSupported;
    for (const Type2Part& p : kType2Parts) {
      if (p.storage_size != v.storage_size) continue;
      const uint8_t c[4] = {kMagic, kType2Version, p.size_code, 0x00};
      std::memcpy(cc, c, 4);
      *cc_size = 4;
      return kOk;
    }
    return kNotSupported;
  }
  // The multiple-block read is offered when the transponder answers one.
  uint8_t probe[kMultipleReadBytes] = {};
  const uint8_t features =
      hf::read_multiple_blocks_addressed(d, get_handle(d), uid, 0, 2, probe) == kOk ? kType5MultipleRead : 0;
  const uint32_t data = m.size() >= 4 ? (m.size() - 4) / 8 : 0;
  if (data <= 0xFF) {
    const uint8_t c[4] = {kMagic, kType5Version, static_cast<uint8_t>(data), features};
    std::memcpy(cc, c, 4);
    *cc_size = 4;
    return kOk;
  }
  const uint32_t wide = (m.size() - 8) / 8;
  const uint8_t c[8] = {kMagicWide, kType5Version, 0, features, 0, 0, static_cast<uint8_t>(wide >> 8),
                        static_cast<uint8_t>(wide)};
  std::memcpy(cc, c, 8);
  *cc_size = 8;
  return kOk;
}

}  // namespace

uint32_t format(Driver& d, uint32_t tag_type, const uint8_t* uid, uint32_t flags) {
  std::optional<Memory> m;
  if (uint32_t r = open_memory(d, tag_type, uid, &m); r != kOk) return r;
  const uint32_t cc_at = tag_type == kType2 ? kType2Container : 0;
  uint8_t current[8] = {};
  if (uint32_t r = m->get_range(cc_at, 4, current); r != kOk) return r;
  Layout existing;
  const bool valid = read_container(*m, tag_type, existing) == kOk;
  if (valid && existing.read_only) return kNdefReadOnly;
  uint8_t cc[8] = {};
  uint32_t cc_size = 4;
  if (uint32_t r = intended_container(d, tag_type, uid, *m, cc, &cc_size); r != kOk) {
    // A part that does not tell its size (no GET_VERSION) keeps a valid container.
    if (!valid) return r;
    std::memcpy(cc, existing.cc, 8);
    cc_size = existing.container_size;
  }
  if (cc_size == 8) {
    if (uint32_t r = m->get_range(4, 4, current + 4); r != kOk) return r;
  }
  const bool blank = std::all_of(current, current + cc_size, [](uint8_t b) { return b == 0; });
  // On Type 5 the features byte (3) is the transponder's own: a container that differs
  // in it alone is the same.
  bool same = std::equal(current, current + cc_size, cc);
  if (tag_type == kType5 && !same) {
    uint8_t mine[8] = {};
    std::memcpy(mine, cc, 8);
    mine[3] = current[3];
    same = std::equal(current, current + cc_size, mine);
  }
  bool write_cc = !same;
  if (!blank && !same) {
    if ((flags & kFormatForce) == 0) return kNdefFormattedOtherwise;
    if (tag_type == kType2) {
      // One-time bits cannot be cleared: a container they allow, else the one there if
      // it is an NDEF container that can be written.
      bool reachable = true;
      for (uint32_t i = 0; i < 4; ++i) reachable = reachable && (current[i] & ~cc[i]) == 0;
      if (!reachable) {
        if (!valid) return kNdefFormattedOtherwise;
        std::memcpy(cc, current, 4);
        write_cc = false;
      }
    }
  }
  if (write_cc && tag_type == kType2 && (flags & kFormatOneTime) == 0) return kNdefNotConfirmed;
  Image image;
  if (write_cc) {
    for (uint32_t i = 0; i < cc_size; ++i) image.push_back({cc_at + i, cc[i]});
  }
  Layout l;
  std::memcpy(l.cc, cc, 8);
  // Cut the memory to the new container's data area, then an empty message.
  m->resize(std::max(m->size(), cc_at + 4 + (tag_type == kType2 ? cc[2] * 8u : 0)));
  l.data_start = tag_type == kType2 ? kType2Data : cc_size;
  l.data_size = tag_type == kType2 ? cc[2] * 8u : m->size() - cc_size;
  build_area(l);
  if (l.area.size() < 3) return kNdefTooLarge;
  image.push_back({l.area[0], kTlvNdef});
  image.push_back({l.area[1], 0x00});
  image.push_back({l.area[2], kTlvTerminator});
  // The TLV first, so that a container is never written over an area without one.
  std::vector<uint32_t> units;
  for (const auto& [a, v] : image) {
    const uint32_t u = a / m->unit();
    if (std::find(units.begin(), units.end(), u) == units.end()) units.push_back(u);
  }
  std::sort(units.begin(), units.end(), std::greater<>());
  return write_units(*m, image, units);
}

uint32_t lock(Driver& d, uint32_t tag_type, const uint8_t* uid) {
  std::optional<Memory> m;
  Layout l;
  const uint32_t r = open_layout(d, tag_type, uid, &m, &l);
  if (r != kOk) return r;
  if (tag_type == kType2) {
    Image image;
    if (!l.read_only) image.push_back({kType2Container + 3, kType2ReadOnly});
    image.push_back({kStaticLockPage * kPage + 2, 0xFF});
    image.push_back({kStaticLockPage * kPage + 3, 0xFF});
    std::vector<Range> dynamic = l.lock_bits;
    if (dynamic.empty()) {
      for (const Type2Part& p : kType2Parts) {
        if (p.size_code == l.cc[2] && p.dynamic_lock_page != 0) {
          dynamic.push_back({p.dynamic_lock_page * kPage, p.dynamic_lock_page * kPage + 3});
        }
      }
    }
    std::vector<uint32_t> units = {kType2Container / kPage, kStaticLockPage};
    for (const Range& range : dynamic) {
      if (range.end > kType2Memory) continue;
      m->resize(std::max(m->size(), (range.end + kPage - 1) / kPage * kPage));
      for (uint32_t a = range.start; a < range.end; ++a) image.push_back({a, 0xFF});
      for (uint32_t u = range.start / kPage; u <= (range.end - 1) / kPage; ++u) units.push_back(u);
    }
    return write_units(*m, image, units);
  }
  if (!l.read_only) {
    if (uint32_t w = write_units(*m, {{1, static_cast<uint8_t>(l.cc[1] | kType5WriteNever)}}, {0}); w != kOk) {
      return w;
    }
  }
  const uint32_t blocks = (l.data_start + l.data_size + m->unit() - 1) / m->unit();
  const int32_t handle = get_handle(d);
  for (uint32_t b = 0; b < blocks; ++b) {
    if (uint32_t w = hf::lock_block_addressed(d, handle, uid, b); w != kOk) return w;
  }
  return kOk;
}

}  // namespace zem::ndef_tag
