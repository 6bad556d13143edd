// SPDX-License-Identifier: Apache-2.0
// zemk transponders and the reader's zemk commands.
#include "sim/zemk.hpp"

#include <algorithm>
#include <utility>

#include "sim/install.hpp"
#include "sim/search_key.hpp"

namespace zem::sim {

ZemkTag::ZemkTag(Bytes uid)
    : Transponder(std::move(uid), kZones * kZoneSize, kBlockSize), system_zone(kSystemZoneSize) {
  // The UID is brought to exactly 8 bytes: a shorter one is filled with zeros at the end, a longer
  // one is cut.
  Bytes u = id();
  u.resize(8, 0x00);
  set_id(std::move(u));
  for (Bytes& p : passwords) p = {0x00, 0x00, 0x00};
  system_zone[kWriteEnableAddress] = 0x8F;
}

namespace {

constexpr uint8_t kSameZone = 0x08;
constexpr uint8_t kSystemPasswordSelector = 7;
constexpr size_t kPasswordAt = 2;  // the password field follows mode and option

// A quiet transponder is passed over, so to the commands here it is as if it were not in the
// field.
ZemkTag* tag_in_field(Reader& reader) {
  return reader.field().find_if<ZemkTag>([](const ZemkTag& t) { return !t.quiet; });
}

// The password field as the host meant it.
Bytes unscrambled(Reader& reader, const Bytes& data, size_t at) {
  // Bytes 0 and 2 are XORed with the low byte of the reader's word, byte 1 with the high byte:
  // with 0x1234 that is 34, 12, 34. A word of zero leaves the field as sent. The caller must have
  // made sure that three bytes are there.
  const uint16_t word = reader.state<SearchKeyReaderState>().scrambling_word;
  Bytes field(data.begin() + at, data.begin() + at + 3);
  for (size_t i = 0; i < field.size(); ++i) {
    field[i] ^= static_cast<uint8_t>(i % 2 == 0 ? word : word >> 8);
  }
  return field;
}

// A command that answers from the zemk transponder in the field; its data must hold
// at least `size` bytes.
Handler on_tag(size_t size, Answer (*answer)(Reader&, ZemkTag&, const Bytes&)) {
  // A missing transponder is reported before a short request. The size test is what lets the
  // command functions index their fixed fields without checking again.
  return [size, answer](Reader& reader, const Request& q) -> Answer {
    ZemkTag* tag = tag_in_field(reader);
    if (tag == nullptr) return status_only(kZemkNoTransponder);
    if (q.data.size() < size) return status_only(kZemkBadRequest);
    return answer(reader, *tag, q.data);
  };
}

// The zone of a zone command by the bit-3 rule, and its password.
uint8_t enter_zone(Reader& reader, ZemkTag& tag, const Bytes& d, uint8_t zone) {
  if (zone >= ZemkTag::kZones) return kZemkOutOfRange;
  // With bit 3 clear the command moves the active zone, and the move stays even if the password
  // then turns out wrong. With bit 3 set the zone must already be the active one. The range check
  // comes first because the zone indexes the arrays below.
  if ((d[0] & kSameZone) == 0) {
    tag.active_zone = zone;
  } else if (tag.active_zone != zone) {
    return kZemkWrongZone;
  }
  if (tag.protected_zone[zone] && unscrambled(reader, d, kPasswordAt) != tag.passwords[zone]) {
    return kZemkWrongPassword;
  }
  return 0;
}

Answer activate(Reader& reader, ZemkTag&, const Bytes&) {
  reader.state<ZemkReaderState>().activations++;
  return ok();
}

Answer set_active_zone(Reader& reader, ZemkTag& tag, const Bytes& d) {
  if (d[0] >= ZemkTag::kZones) return status_only(kZemkOutOfRange);
  tag.active_zone = d[0];
  reader.state<ZemkReaderState>().zone_changes++;
  return ok();
}

Answer read_uid(Reader&, ZemkTag& tag, const Bytes&) { return ok(tag.id()); }

// The system password leaves a lasting unlock that system_zone() consults, and a wrong one takes
// it away again. For a zone the answer is only a yes or no; nothing is remembered, so each command
// on a protected zone has to carry its password.
Answer check_password(Reader& reader, ZemkTag& tag, const Bytes& d) {
  const uint8_t selector = d[1];
  const Bytes password = unscrambled(reader, d, 2);
  if (selector == kSystemPasswordSelector) {
    tag.system_unlocked = password == tag.system_password;
    return tag.system_unlocked ? ok() : status_only(kZemkWrongPassword);
  }
  if (selector >= ZemkTag::kZones) return status_only(kZemkOutOfRange);
  return password == tag.passwords[selector] ? ok() : status_only(kZemkWrongPassword);
}

// Zone bytes: mode option pw zone ah al n [data].
Answer zone_bytes(Reader& reader, ZemkTag& tag, const Bytes& d, bool write) {
  const size_t n = d[8];
  // The length must match exactly: a read carries no data, a write carries the n bytes announced.
  if (d.size() != 9 + (write ? n : 0)) return status_only(kZemkBadRequest);
  const uint8_t zone = d[5];
  if (uint8_t status = enter_zone(reader, tag, d, zone)) return status_only(status);
  const size_t address = d[6] * 256u + d[7];
  // Keeps the access inside its zone, as the offset below would otherwise run into the next zone
  // without its password being asked. The sum is a size_t and cannot wrap.
  if (address + n > ZemkTag::kZoneSize) return status_only(kZemkOutOfRange);
  const size_t at = zone * ZemkTag::kZoneSize + address;
  if (write) {
    tag.write(at, Bytes(d.begin() + 9, d.end()));
    return ok();
  }
  Bytes out;
  tag.read(at, n, &out);
  return ok(out);
}

Answer read_zone(Reader& reader, ZemkTag& tag, const Bytes& d) {
  return zone_bytes(reader, tag, d, false);
}
Answer write_zone(Reader& reader, ZemkTag& tag, const Bytes& d) {
  return zone_bytes(reader, tag, d, true);
}

// 32-byte blocks: mode option pw zone block [data].
Answer block(Reader& reader, ZemkTag& tag, const Bytes& d, bool write) {
  if (d.size() != 7 + (write ? ZemkTag::kBlockSize : 0)) return status_only(kZemkBadRequest);
  const uint8_t zone = d[5];
  if (uint8_t status = enter_zone(reader, tag, d, zone)) return status_only(status);
  // Without this a large block number would reach into the following zone, since blocks are
  // numbered through the whole memory.
  if (d[6] >= ZemkTag::kBlocksPerZone) return status_only(kZemkOutOfRange);
  const size_t number = zone * ZemkTag::kBlocksPerZone + d[6];
  if (write) {
    tag.write_block(number, Bytes(d.begin() + 7, d.end()));
    return ok();
  }
  return ok(*tag.read_block(number));
}

Answer read_block(Reader& reader, ZemkTag& tag, const Bytes& d) {
  return block(reader, tag, d, false);
}
Answer write_block(Reader& reader, ZemkTag& tag, const Bytes& d) {
  return block(reader, tag, d, true);
}

// System zone: mode option pw ah al n [data].
Answer system_zone(ZemkTag& tag, const Bytes& d, bool write) {
  const size_t n = d[7];
  if (d.size() != 8 + (write ? n : 0)) return status_only(kZemkBadRequest);
  const size_t address = d[5] * 256u + d[6];
  if (address + n > ZemkTag::kSystemZoneSize) return status_only(kZemkOutOfRange);
  if (!write) {
    return ok(Bytes(tag.system_zone.begin() + address, tag.system_zone.begin() + address + n));
  }
  // True when the range written covers the write-enable byte anywhere, not just when it starts
  // there; a write of no bytes never covers it.
  const bool enable_byte =
      address <= ZemkTag::kWriteEnableAddress && ZemkTag::kWriteEnableAddress < address + n;
  // A write that touches the enable byte needs the system password given beforehand through
  // check_password; other writes need that byte to hold kWriteEnabled. So the order is password,
  // enable byte, then the rest. A write covering both is judged by the password alone.
  const bool allowed =
      enable_byte ? tag.system_unlocked
                  : tag.system_zone[ZemkTag::kWriteEnableAddress] == ZemkTag::kWriteEnabled;
  if (!allowed) return status_only(kZemkReadOnly);
  std::copy(d.begin() + 8, d.end(), tag.system_zone.begin() + address);
  return ok();
}

Answer read_system_zone(Reader&, ZemkTag& tag, const Bytes& d) {
  return system_zone(tag, d, false);
}
Answer write_system_zone(Reader&, ZemkTag& tag, const Bytes& d) {
  return system_zone(tag, d, true);
}

}  // namespace

void install_zemk(Registry& registry) {
  registry.handler(FrameKind::classic, 0xCC, on_tag(0, activate));
  registry.handler(FrameKind::classic, 0xCD, on_tag(1, set_active_zone));
  registry.handler(FrameKind::classic, 0xCB, on_tag(1, read_uid));
  registry.handler(FrameKind::classic, 0xC6, on_tag(5, check_password));
  registry.handler(FrameKind::classic, 0xC4, on_tag(8, read_system_zone));
  registry.handler(FrameKind::classic, 0xC5, on_tag(8, write_system_zone));
  registry.handler(FrameKind::classic, 0xCE, on_tag(9, read_zone));
  registry.handler(FrameKind::classic, 0xCF, on_tag(9, write_zone));
  registry.handler(FrameKind::classic, 0xD1, on_tag(7, read_block));
  registry.handler(FrameKind::classic, 0xD0, on_tag(7, write_block));

  registry.demo("zemk", [](Reader& r) {
    auto& tag = r.field().place<ZemkTag>(from_hex("E0 16 5A 4B 00 11 22 33"));
    for (size_t i = 0; i < ZemkTag::kBlockSize; ++i) tag.memory()[i] = static_cast<uint8_t>(0x40 + i);
    tag.protected_zone[1] = true;
    tag.passwords[1] = {0x31, 0x32, 0x33};
    tag.system_zone[ZemkTag::kAfiAddress] = 0x07;
  });
}

}  // namespace zem::sim
