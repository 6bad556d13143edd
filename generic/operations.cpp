// SPDX-License-Identifier: Apache-2.0
#include "generic/operations.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/link.hpp"
#include "core/settings.hpp"
#include "families/hf/iso15693.hpp"
#include "generic/band.hpp"
#include "generic/hf_band.hpp"
#include "generic/hf_memory.hpp"
#include "generic/lf_band.hpp"
#include "generic/uhf_band.hpp"

namespace zem::generic {
namespace {

// What emulated writes stored, for emulated reads; kept in the driver state.
struct EmulatedMemory {
  // The size has to match kEmulatedMemorySize, because emulated_part limits copies by that
  // constant and not by this array.
  std::array<uint8_t, 4096> bytes{};
};

using band::Deadline;

// The fixed answers of emulation mode.
constexpr uint8_t kEmulatedUid[8] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
// Only the two inventories hand out this UID. They record the first UID as last_uid, so an
// emulated read that follows with this second one gets kWrongTransponder.
constexpr uint8_t kEmulatedSecondUid[8] = {0x00, 0x02, 0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0E};
constexpr uint32_t kEmulatedReaderId = 1;
constexpr double kEmulatedTemperature = 23.5;

// The emulated identifier as a length-prefixed string, and the identification's
// record of it.
void emulated_identifier(Driver& d, uint8_t* out) {
  if (out != nullptr) {
    out[0] = sizeof kEmulatedUid;
    std::memcpy(out + 1, kEmulatedUid, sizeof kEmulatedUid);
  }
  // Done even when out is null: the emulated inventories pass null just for this record, which
  // emulated read_bytes compares with the caller's UID.
  std::memcpy(d.settings.last_uid.data(), kEmulatedUid, sizeof kEmulatedUid);
}

// Each band's operations; a null entry is an operation the band does not have.
struct Band {
  int32_t interface_type;
  // identify, read_bytes and write_bytes are called without a null check, so each row must fill
  // them. The other three operations are tested before use and may be null.
  uint32_t (*identify)(Driver&, uint8_t*);
  uint32_t (*identify_all)(Driver&, uint8_t*, uint8_t*, uint8_t*);
  uint32_t (*read_reader_id)(Driver&, uint32_t*, uint8_t*);
  uint32_t (*get_temperature)(Driver&, double*, uint8_t*);
  uint32_t (*read_bytes)(Driver&, const uint8_t*, int32_t, int32_t, uint8_t*, const Deadline&);
  uint32_t (*write_bytes)(Driver&, const uint8_t*, int32_t, int32_t, const uint8_t*, uint8_t,
                          const Deadline&);
};

// Adapters give the bands one signature for the table. The low-frequency functions take no
// deadline, and neither they nor the UHF write take the lock byte, so lock has no effect on those
// two bands.
uint32_t lf_read(Driver& d, const uint8_t* id, int32_t start, int32_t count, uint8_t* out,
                 const Deadline&) {
  return lf_band::read_bytes(d, id, start, count, out);
}
uint32_t lf_write(Driver& d, const uint8_t* id, int32_t start, int32_t count, const uint8_t* data,
                  uint8_t, const Deadline&) {
  return lf_band::write_bytes(d, id, start, count, data);
}
uint32_t uhf_write(Driver& d, const uint8_t* id, int32_t start, int32_t count, const uint8_t* data,
                   uint8_t, const Deadline& deadline) {
  return uhf_band::write_bytes(d, id, start, count, data, deadline);
}

constexpr Band kBands[] = {
    {125, lf_band::identify, nullptr, lf_band::read_reader_id, nullptr, lf_read, lf_write},
    {868, uhf_band::identify, uhf_band::identify_all, uhf_band::read_reader_id,
     uhf_band::get_temperature, uhf_band::read_bytes, uhf_write},
    {1356, hf_band::identify, hf_band::identify_all, hf_band::read_reader_id,
     hf_band::get_temperature, hf_memory::read_bytes, hf_memory::write_bytes},
};
// Every other interface type identifies and reaches memory as 13.56 MHz does.
constexpr Band kOtherBand{0, hf_band::identify, nullptr, nullptr, nullptr, hf_memory::read_bytes,
                          hf_memory::write_bytes};

// The reference is to a table with static lifetime, so the retry lambdas can hold it for the whole
// call.
const Band& current_band(const Driver& d) {
  const Band* band = band::find_row(kBands, &Band::interface_type, d.settings.interface_type);
  return band != nullptr ? *band : kOtherBand;
}

Deadline timeout_from_now(Driver& d) { return Deadline::from_now(d, d.settings.timeout_ms); }


// The deadline of a byte range: the timeout and 100 ms for every 4 bytes.
Deadline range_deadline(Driver& d, int32_t count) {
  // The division drops the remainder: with a timeout of 1000 ms, 10 bytes give 1000 + 2 * 100 =
  // 1200 ms, and fewer than 4 bytes add nothing. count must already have passed check_range, since
  // a negative one would turn into a huge unsigned value.
  return Deadline::from_now(d, d.settings.timeout_ms + static_cast<uint32_t>(count / 4) * 100u);
}

// The part of [start, start + count) inside the emulated memory.
size_t emulated_part(int32_t start, int32_t count) {
  // start is not negative here, as both callers check the range first. For start 4090 and count 20
  // the result is 6; for start 5000 it is 0, and this test keeps the subtraction below from
  // wrapping.
  if (static_cast<size_t>(start) >= kEmulatedMemorySize) return 0;
  return std::min(static_cast<size_t>(count), kEmulatedMemorySize - static_cast<size_t>(start));
}

}  // namespace

uint32_t identify(Driver& d, uint8_t* identifier) {
  // The flag outlives the call and steers later UHF accesses: when clear, confirm_transponder runs
  // one fresh inventory; when set, it looks the EPC up through identify_all.
  drv_set_identify_all(d, false);
  if (drv_is_emulation(d)) {
    if (!drv_is_tag_present(d)) return kNoTransponder;
    emulated_identifier(d, identifier);
    return kOk;
  }
  const Band& band = current_band(d);
  return band::retry_until(d, timeout_from_now(d), [&] { return band.identify(d, identifier); });
}

uint32_t identify_all(Driver& d, uint8_t* uid_list, uint32_t, uint32_t) {
  drv_set_identify_all(d, true);
  if (drv_is_emulation(d)) {
    if (!drv_is_tag_present(d)) return kNoTransponder;
    if (uid_list != nullptr) {
      uid_list[0] = 2;
      std::memcpy(uid_list + 1, kEmulatedUid, 8);
      std::memcpy(uid_list + 9, kEmulatedSecondUid, 8);
    }
    emulated_identifier(d, nullptr);
    return kOk;
  }
  const int32_t handle = get_handle(d);
  if (handle == 0) return kNoPort;
  link_flush_input(d, handle);
  // Tested after the handle, so a missing port gives kNoPort even for a null list. Emulation
  // accepts a null list.
  if (uid_list == nullptr) return kNotSupported;
  uint8_t count = 0;
  // Tells a skipped attempt from a real one. Without the ISO 15693 mask bit each attempt returns
  // kFailure and is repeated until the time is up; once the inventory has run, a driver failure
  // ends the loop at once.
  bool asked = false;
  const uint32_t result = band::retry_until(
      d, timeout_from_now(d),
      [&]() -> uint32_t {
        asked = (d.settings.system_mask & hf_band::kMaskIso15693) != 0;
        if (!asked) return kFailure;
        return hf::read_uid_all(d, handle, &count, uid_list);
      },
      [&](uint32_t r) { return asked && is_driver_failure(r); });
  if (result != kOk) return result;
  uid_list[0] = count;
  if (count > 0) {
    // The last UID found sets the current type: with count 3 it starts at 1 + 8 * 2 = 17. An empty
    // inventory keeps the old type, and the test above also prevents an offset before the list.
    drv_set_transponder_type(d, hf_band::inventory_type(d, uid_list + 1 + 8 * (count - 1)));
  }
  return kOk;
}

uint32_t identify_all2(Driver& d, uint8_t* count, uint8_t* identifiers, uint8_t* types,
                       uint32_t, uint32_t) {
  drv_set_identify_all(d, true);
  if (drv_is_emulation(d)) {
    if (!drv_is_tag_present(d)) return kNoTransponder;
    if (count != nullptr) *count = 2;
    // Unlike the list of identify_all, each UID here has its own length byte, so the second record
    // starts at 9. The types output is left untouched in emulation.
    if (identifiers != nullptr) {
      identifiers[0] = 8;
      std::memcpy(identifiers + 1, kEmulatedUid, 8);
      identifiers[9] = 8;
      std::memcpy(identifiers + 10, kEmulatedSecondUid, 8);
    }
    emulated_identifier(d, nullptr);
    return kOk;
  }
  const Band& band = current_band(d);
  const Deadline deadline = timeout_from_now(d);
  if (band.identify_all == nullptr) {
    // Nothing to ask on this band: the attempt fails until the time is up.
    d.platform().sleep_ms(d.settings.timeout_ms);
    return kFailure;
  }
  return band::retry_until(d, deadline,
                           [&] { return band.identify_all(d, count, identifiers, types); });
}

uint32_t read_reader_id(Driver& d, uint32_t* reader_id, uint8_t* data) {
  // This concerns the reader and not a transponder, so tag presence is not tested and last_uid
  // stays as it is.
  if (drv_is_emulation(d)) {
    if (reader_id != nullptr) *reader_id = kEmulatedReaderId;
    if (data != nullptr) {
      data[0] = 8;
      std::memcpy(data + 1, kEmulatedUid, 8);
    }
    return kOk;
  }
  const int32_t handle = get_handle(d);
  if (handle == 0) return kNoPort;
  link_flush_input(d, handle);
  const Band& band = current_band(d);
  if (band.read_reader_id == nullptr) return kNotSupported;
  // Called once, without the retry loop that the other operations use.
  return band.read_reader_id(d, reader_id, data);
}

uint32_t get_temperature(Driver& d, double* temperature, uint8_t* data) {
  if (drv_is_emulation(d)) {
    if (!drv_is_tag_present(d)) return kNoTransponder;
    emulated_identifier(d, data);
    if (temperature != nullptr) *temperature = kEmulatedTemperature;
    return kOk;
  }
  const Band& band = current_band(d);
  // A band without a sensor operation answers at once, whereas identify_all2 waits out the timeout
  // in the same situation.
  if (band.get_temperature == nullptr) return kNotSupported;
  return band::retry_until(d, timeout_from_now(d),
                           [&] { return band.get_temperature(d, temperature, data); });
}

uint32_t read_bytes(Driver& d, const uint8_t* uid, int32_t start, int32_t count, uint8_t* out) {
  // Must come first in both modes: the casts to size_t and the deadline calculation below rely on
  // a start of at least 0 and a positive count.
  if (uint32_t range = band::check_range(start, count); range != kOk) return range;
  if (drv_is_emulation(d)) {
    if (!drv_is_tag_present(d)) return kNoTransponder;
    if (uid == nullptr || std::memcmp(uid, d.settings.last_uid.data(), 8) != 0) {
      return kWrongTransponder;
    }
    if (out != nullptr) {
      const auto& memory = d.state<EmulatedMemory>().bytes;
      out[0] = static_cast<uint8_t>(count);
      // Zeroing the whole range first supplies the bytes beyond the memory: start 4090 and count
      // 10 give 6 stored bytes, then 4 zeros.
      std::memset(out + 1, 0, static_cast<size_t>(count));
      // For a start beyond the memory, min holds the pointer at the array's end, and the copy
      // length is then 0.
      std::memcpy(out + 1, memory.data() + std::min<size_t>(start, kEmulatedMemorySize),
                  emulated_part(start, count));
    }
    return kOk;
  }
  const Band& band = current_band(d);
  const Deadline deadline = range_deadline(d, count);
  // The deadline that limits this loop also goes into the band, where the UHF word transfers
  // repeat under it and do not start a fresh timeout.
  return band::retry_until(
      d, deadline, [&] { return band.read_bytes(d, uid, start, count, out, deadline); },
      band::unchangeable);
}

uint32_t write_bytes(Driver& d, const uint8_t* uid, int32_t start, int32_t count,
                     const uint8_t* data, uint8_t lock) {
  if (uint32_t range = band::check_range(start, count); range != kOk) return range;
  if (drv_is_emulation(d)) {
    if (!drv_is_tag_present(d)) return kNoTransponder;
    // A part of 0 also means that data() + start could lie outside the array, so the copy is
    // skipped. Start 4094 with count 4 stores 2 bytes, drops the other 2 and still returns kOk.
    if (data != nullptr && emulated_part(start, count) > 0) {
      std::memcpy(d.state<EmulatedMemory>().bytes.data() + start, data,
                  emulated_part(start, count));
    }
    return kOk;
  }
  const Band& band = current_band(d);
  const Deadline deadline = range_deadline(d, count);
  // Each repeat runs the band's whole write again; on UHF that includes confirming the transponder
  // and reading the edge words anew.
  return band::retry_until(
      d, deadline, [&] { return band.write_bytes(d, uid, start, count, data, lock, deadline); },
      band::unchangeable);
}

}  // namespace zem::generic
