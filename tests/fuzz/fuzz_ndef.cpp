// SPDX-License-Identifier: Apache-2.0
// libFuzzer target of the NDEF decoder and of the TLV walk on hostile memory.
//
// Byte 0 chooses what the rest is:
//   0  an NDEF message: decoded, and every record through every record type's parser
//   1  the memory of an NTAG216 from page 3 (container, TLV area): read, facts, a write
//   2  the memory of an ICODE SLIX (4-byte blocks) from block 0: the same
//   3  the memory of an MB89R118 (8-byte blocks) from block 0: the same
// The transponders answer from the virtual reader in-process, on the virtual clock.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/driver.hpp"
#include "core/results.hpp"
#include "generic/ndef_tag.hpp"
#include "ndef/ndef.hpp"
#include "platform/scripted.hpp"
#include "sim/iso14443a.hpp"
#include "sim/iso15693.hpp"
#include "sim/reader.hpp"
#include "zemdrv.h"

namespace {

void decode_all(const uint8_t* data, size_t n) {
  const zem::ndef::Decoded d = zem::ndef::decode(data, n);
  for (const zem::ndef::Record& r : d.records) {
    (void)zem::ndef::parse_text(r);
    (void)zem::ndef::parse_uri(r);
    (void)zem::ndef::parse_smart_poster(r);
    (void)zem::ndef::parse_vcard(r);
    (void)zem::ndef::parse_wifi(r);
  }
  if (d.error == zem::ndef::Error::none && !d.records.empty()) {
    // What decodes encodes again to a message that decodes to the same records.
    const zem::ndef::Decoded again = zem::ndef::decode(zem::ndef::encode(d.records));
    if (again.error != zem::ndef::Error::none || again.records != d.records) __builtin_trap();
  }
}

void on_tag(uint32_t type, zem::sim::Transponder& tag, size_t at, const uint8_t* data, size_t n, const uint8_t* uid) {
  auto& m = tag.memory();
  std::fill(m.begin() + static_cast<long>(at), m.end(), uint8_t{0});
  std::copy(data, data + std::min(n, m.size() - at), m.begin() + static_cast<long>(at));
  zem::Driver& d = zem::default_driver();
  std::vector<uint8_t> out(0x10000);
  uint32_t length = 0;
  const uint32_t r = zem::ndef_tag::read(d, type, uid, out.data(), static_cast<uint32_t>(out.size()), &length);
  if (r == zem::kOk) decode_all(out.data(), length);
  zem::ndef_tag::Info info;
  (void)zem::ndef_tag::info(d, type, uid, &info);
  const uint8_t message[] = {0xD1, 0x01, 0x04, 0x55, 0x03, 0x61, 0x2E, 0x62};
  uint32_t room = 0;
  if (zem::ndef_tag::write(d, type, uid, message, sizeof message, &room) == zem::kOk) {
    uint8_t back[sizeof message] = {};
    if (zem::ndef_tag::read(d, type, uid, back, sizeof back, &length) != zem::kOk || length != sizeof message ||
        !std::equal(back, back + sizeof back, message)) {
      __builtin_trap();  // a write that succeeded reads back
    }
  }
}

}  // namespace

namespace sim = zem::sim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t kind = data[0] % 4;
  ++data;
  --size;
  if (kind == 0) {
    decode_all(data, size);
    return 0;
  }
  zem::platform::ScriptedPlatform platform;
  zem::reset_default_driver(&platform);
  auto& device = platform.add_device(L"COM2:");
  {
    sim::Reader reader;
    reader.attach(device);
    c_set_handle(platform.attach(device));
    c_set_interface_type(1356);
    if (kind == 1) {
      auto& tag = reader.field().place<sim::Iso14443aTag>(sim::Iso14443aKind::ntag216,
                                                          sim::Bytes{0x04, 0x21, 0x6E, 0xDE, 0xF0, 0x5C, 0x80});
      on_tag(zem::ndef_tag::kType2, tag, 12, data, size, nullptr);
    } else {
      auto& tag = reader.field().place<sim::Iso15693Tag>(
          kind == 2 ? sim::Iso15693Chip::icode_slix : sim::Iso15693Chip::fujitsu_mb89r118, 0x0BADCAFEu);
      const sim::Bytes uid = tag.id();
      on_tag(zem::ndef_tag::kType5, tag, 0, data, size, uid.data());
    }
    reader.detach();
  }
  zem::reset_default_driver(nullptr);
  return 0;
}
