// SPDX-License-Identifier: Apache-2.0
#include "generic/uhf_band.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/frames.hpp"
#include "core/settings.hpp"
#include "families/uhf/cn.hpp"
#include "families/uhf/epc.hpp"
#include "families/uhf/lr_settings.hpp"
#include "families/uhf/uhf_temperature.hpp"
#include "reader/transponder_types.hpp"

namespace zem::uhf_band {
namespace {

using band::Deadline;

constexpr uint8_t kLastClass = 4;
constexpr uint32_t kHighestPage = 3;
constexpr uint32_t kMaxWordBytes = 255;

// One inventory's outputs, sized for the largest reply.
struct Inventory {
  uint8_t count = 0;
  uint8_t classes[uhf::kMaxInventory] = {};
  uint8_t lengths[uhf::kMaxInventory] = {};
  uint8_t identifiers[uhf::kInventoryIdentifiersSize] = {};

  uhf::InventoryOut out(uint8_t* class_bytes = nullptr) {
    return {&count, class_bytes != nullptr ? class_bytes : classes, lengths, identifiers};
  }
  // The offset of transponder i's EPC, or -1 when the lengths run past the buffer.
  long offset_of(uint8_t i) const {
    size_t at = 0;
    for (uint8_t k = 0; k < i; ++k) at += lengths[k];
    if (at + lengths[i] > sizeof identifiers) return -1;
    return static_cast<long>(at);
  }
};

void set_type_from_class(Driver& d, uint8_t class_byte) {
  if (const uint8_t type = type_for_class(class_byte); type != 0) drv_set_transponder_type(d, type);
}

// Hands out the first queued EPC into epc (length-prefixed) and removes it.
void take_queued(Driver& d, uint8_t* epc) {
  UhfQueue& q = d.state<UhfQueue>();
  set_type_from_class(d, q.kinds[0]);
  epc[0] = q.lengths[0];
  std::memcpy(epc + 1, q.bytes.data(), q.lengths[0]);
  q.pop();
}

// Queues transponders 1 .. count-1 of an inventory: at most 8, and only as many EPCs
// as the queue's 1024 bytes hold (the rest are not handed out).
void queue_rest(Driver& d, const Inventory& inv) {
  UhfQueue& q = d.state<UhfQueue>();
  for (uint8_t i = 1; i < inv.count; ++i) {
    const long at = inv.offset_of(i);
    if (at < 0 || !q.push(inv.classes[i], inv.identifiers + at, inv.lengths[i])) break;
  }
}

struct ReaderIdRow {
  int32_t protocol;
  uint32_t (*read)(Driver&, int32_t, uint32_t*, uint8_t*);
};

constexpr ReaderIdRow kReaderIds[] = {
    {kProtocolIntprotV4, uhf::read_reader_id_intprotv4},
    {kProtocolCn, uhf::cn::read_reader_id},
};

struct TemperatureRow {
  int32_t protocol;
  uint32_t (*read)(Driver&, int32_t, double*, uint8_t*);
};

// The sensor temperature through the long-range reader: the mode chosen automatically,
// no target identifier.
uint32_t lr_sensor_temperature(Driver& d, int32_t handle, double* temperature, uint8_t* data) {
  return uhf::get_temperature_intprotv4(d, handle, 0, 0, uhf::Target{}, temperature, data);
}

constexpr TemperatureRow kTemperatures[] = {
    {kProtocolIntprotV4, lr_sensor_temperature},
};

// The EPC length L to address. With the identify-all flag the EPC must be among the
// transponders in the field (36 otherwise). Without it the field is inventoried anew
// and the EPC looked for among all that answer (8 when only others answer): handing
// out the next queued EPC here, as an identification does, would make every access
// fail as soon as two transponders are in the field. The queue is left as it is.
uint32_t confirm_transponder(Driver& d, const uint8_t* epc, uint8_t* length) {
  if (drv_is_identify_all(d)) {
    const uint32_t n = find_epc_length(d, epc);
    if (n == 0) return kNoTransponder;
    *length = static_cast<uint8_t>(n);
    return kOk;
  }
  const int32_t handle = get_handle(d);
  Inventory inv;
  const uint32_t result = uhf::read_epc_gen2(d, handle, inv.out());
  if (result != kOk) return result;
  if (inv.count == 0) return kNoTransponder;
  for (uint8_t i = 0; i < inv.count; ++i) {
    const long at = inv.offset_of(i);
    if (at < 0) return kFailure;
    const uint8_t n = inv.lengths[i];
    if (epc != nullptr && std::memcmp(inv.identifiers + at, epc, n) == 0) {
      set_type_from_class(d, inv.classes[i]);
      *length = n;
      return kOk;
    }
  }
  return kWrongTransponder;
}

}  // namespace

uint8_t type_for_class(uint8_t class_byte) {
  return class_byte <= kLastClass ? static_cast<uint8_t>(reader::kTypeEpcClass0 + class_byte) : 0;
}

uint32_t identify(Driver& d, uint8_t* identifier) {
  const int32_t handle = get_handle(d);
  if (handle == kNoHandle) return kFailure;
  UhfQueue& q = d.state<UhfQueue>();
  uint8_t epc[256] = {};
  if (q.count > 0) {
    take_queued(d, epc);
  } else {
    q = UhfQueue{};
    Inventory inv;
    const uint32_t result = uhf::read_epc_gen2(d, handle, inv.out());
    if (result != kOk) return result;
    if (inv.count == 0) return kNoTransponder;
    const long at = inv.offset_of(0);
    if (at < 0) return kFailure;
    set_type_from_class(d, inv.classes[0]);
    epc[0] = inv.lengths[0];
    std::memcpy(epc + 1, inv.identifiers + at, inv.lengths[0]);
    if (inv.count >= 2) queue_rest(d, inv);
  }
  band::copy_identifier(epc, kMaxEpcOut, identifier);
  return kOk;
}

uint32_t inventory_once(Driver& d, int32_t handle, uint8_t* count, uint8_t* identifiers,
                        uint8_t* classes) {
  Inventory inv;
  uint8_t scratch_classes[uhf::kMaxInventory] = {};
  uint8_t* class_bytes = classes != nullptr ? classes : scratch_classes;
  uint32_t result = uhf::read_epc_gen2(d, handle, inv.out(class_bytes));
  if (result == kOk && inv.count == 0) result = kNoTransponder;
  if (count != nullptr) *count = inv.count;
  if (result != kOk) return result;
  size_t pos = 0;
  for (uint8_t i = 0; i < inv.count; ++i) {
    const long at = inv.offset_of(i);
    if (at < 0) return kFailure;
    if (const uint8_t type = type_for_class(class_bytes[i]); type != 0) class_bytes[i] = type;
    if (identifiers != nullptr) {
      identifiers[pos] = inv.lengths[i];
      std::memcpy(identifiers + pos + 1, inv.identifiers + at, inv.lengths[i]);
    }
    pos += 1u + inv.lengths[i];
  }
  if (inv.count == 1) drv_set_transponder_type(d, class_bytes[0]);
  return kOk;
}

uint32_t identify_all(Driver& d, uint8_t* count, uint8_t* identifiers, uint8_t* classes) {
  const int32_t handle = get_handle(d);
  if (handle == 0) return kNoPort;
  const Deadline deadline = Deadline::from_now(d, d.settings.timeout_ms);
  bool asked = false;  // the inventory ran (a missing mask bit gives 63, retried)
  auto attempt = [&]() -> uint32_t {
    asked = (d.settings.system_mask & kMaskEpc) != 0;
    if (!asked) return kFailure;
    return inventory_once(d, handle, count, identifiers, classes);
  };
  return band::retry_until(d, deadline, attempt,
                           [&](uint32_t result) { return asked && is_driver_failure(result); });
}

uint32_t find_epc_length(Driver& d, const uint8_t* epc) {
  if (epc == nullptr) return 0;
  uint8_t count = 0;
  std::vector<uint8_t> records(kIdentifiersOutSize);
  uint8_t classes[kMaxTransponders] = {};
  if (identify_all(d, &count, records.data(), classes) != kOk) return 0;
  size_t pos = 0;
  for (uint8_t i = 0; i < count && pos < records.size(); ++i) {
    const uint8_t n = records[pos];
    if (n > 0 && std::memcmp(records.data() + pos + 1, epc, n) == 0) return n;
    pos += 1u + n;
  }
  return 0;
}

uint32_t read_reader_id(Driver& d, uint32_t* reader_id, uint8_t* data) {
  int32_t handle = kNoHandle;
  if (uint32_t taken = band::take_handle(d, &handle); taken != kOk) return taken;
  const ReaderIdRow* row = band::find_row(kReaderIds, &ReaderIdRow::protocol, effective_protocol_type(d));
  return row != nullptr ? row->read(d, handle, reader_id, data) : kNotSupported;
}

uint32_t get_temperature(Driver& d, double* temperature, uint8_t* data) {
  const int32_t handle = get_handle(d);
  if (handle == 0) return kNoPort;
  const TemperatureRow* row =
      band::find_row(kTemperatures, &TemperatureRow::protocol, effective_protocol_type(d));
  return row != nullptr ? row->read(d, handle, temperature, data) : kNotSupported;
}

uint32_t read_bytes(Driver& d, const uint8_t* epc, int32_t start, int32_t count, uint8_t* out,
                    const Deadline& deadline) {
  const int32_t handle = get_handle(d);
  if (handle == kNoHandle) return kFailure;
  if (band::check_range(start, count) != kOk || d.settings.transponder_page > kHighestPage) {
    return kOutOfRange;
  }
  uint8_t length = 0;
  if (uint32_t confirmed = confirm_transponder(d, epc, &length); confirmed != kOk) return confirmed;
  // Whole words: from the even address at or below start, an even number of bytes.
  const uint32_t odd = static_cast<uint32_t>(start) & 1u;
  const uint32_t a = static_cast<uint32_t>(start) - odd;
  uint32_t n = static_cast<uint32_t>(count) + odd;
  n += n & 1u;
  if (n > kMaxWordBytes) return kNotSupported;
  uint8_t reply[256] = {};
  const uhf::Target target{epc, length};
  const uint32_t result = band::retry_until(d, deadline, [&] {
    return uhf::read_words(d, handle, d.settings.transponder_page, a, n, target, reply);
  }, band::unchangeable);
  if (result != kOk) return result;
  // The reply data begin at reply[1]; an odd start skips the word's first byte.
  if (reply[0] < odd + static_cast<uint32_t>(count)) return kFailure;
  if (out == nullptr) return kNotSupported;
  out[0] = static_cast<uint8_t>(count);
  std::memcpy(out + 1, reply + 1 + odd, static_cast<size_t>(count));
  return kOk;
}

uint32_t write_bytes(Driver& d, const uint8_t* epc, int32_t start, int32_t count,
                     const uint8_t* data, const Deadline& deadline) {
  const int32_t handle = get_handle(d);
  if (handle == kNoHandle) return kFailure;
  if (uint32_t range = band::check_range(start, count); range != kOk) return range;
  if (data == nullptr) return kNotSupported;
  uint8_t length = 0;
  if (uint32_t confirmed = confirm_transponder(d, epc, &length); confirmed != kOk) return confirmed;
  const uint32_t q = static_cast<uint32_t>(start) / 2;
  const uint32_t r = static_cast<uint32_t>(start) % 2;
  const uint32_t span = (r + static_cast<uint32_t>(count) + 1) / 2 * 2;
  std::vector<uint8_t> work(span);
  uint8_t edge[3] = {};
  // The words at both ends keep the byte that the range does not cover.
  if (r != 0 || span < 2) {
    const uint32_t result = read_bytes(d, epc, static_cast<int32_t>(2 * q), 2, edge, deadline);
    if (result != kOk) return result;
    std::memcpy(work.data(), edge + 1, 2);
  }
  const uint32_t result =
      read_bytes(d, epc, static_cast<int32_t>(2 * q + span - 2), 2, edge, deadline);
  if (result != kOk) return result;
  std::memcpy(work.data() + span - 2, edge + 1, 2);
  std::memcpy(work.data() + r, data, static_cast<size_t>(count));
  const uhf::Target target{epc, length};
  const uint8_t bank = static_cast<uint8_t>(d.settings.transponder_page & 0xFF);
  return band::retry_until(d, deadline, [&] {
    return uhf::write_words(d, handle, bank, 2 * q, span, target, work.data());
  }, band::unchangeable);
}

}  // namespace zem::uhf_band
