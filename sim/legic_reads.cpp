// SPDX-License-Identifier: Apache-2.0
// The reader's LEGIC commands 0x71 and 0x77, answered from the models in the field.
#include "sim/legic_reads.hpp"

#include <utility>

#include "sim/install.hpp"
#include "sim/legic_record.hpp"

namespace zem::sim {

LegicMemoryTag::LegicMemoryTag(Bytes uid, size_t memory_size, uint8_t k)
    : Transponder(std::move(uid), memory_size, 1), kind(k) {
  // A shorter UID is padded with zero bytes and a longer one cut, so the 0x71 answer keeps its
  // fixed layout.
  Bytes u = id();
  u.resize(4, 0x00);
  set_id(std::move(u));
}

// Addresses 4, 12 and 22 are written without a size check, so the memory must hold at least 23
// bytes; data running past its end are dropped.
void LegicMemoryTag::set_segment(uint8_t mask, const Bytes& data) {
  memory()[12] = 0x11;
  memory()[4] = mask;
  // Ten data bytes with mask 0x5A give 15 ^ 0x5A = 0x55; the cast keeps the low 8 bits, so the
  // length fits only up to 250 data bytes.
  memory()[22] = static_cast<uint8_t>((data.size() + 5) ^ mask);
  for (size_t i = 0; i < data.size() && 27 + i < memory().size(); ++i) {
    memory()[27 + i] = static_cast<uint8_t>(data[i] ^ mask);
  }
}

namespace {

Answer legic_uid(Reader& reader, const Request& request) {
  if (!request.data.empty()) return status_only(kLegicReaderBadRequest);
  const auto* tag = reader.field().find<LegicMemoryTag>();
  if (tag == nullptr) return status_only(kLegicReaderNone);
  Bytes data = tag->id();
  data.push_back(0x00);
  data.push_back(tag->kind);
  return ok(std::move(data));
}

Answer legic_read_8(Reader& reader, const Request& request) {
  if (request.data.size() != 2) return status_only(kLegicReaderBadRequest);
  const auto* tag = reader.field().find<LegicMemoryTag>();
  if (tag == nullptr) return status_only(kLegicReaderNone);
  // Request bytes 1B 00 give address 27, where segment data begin; they go out masked as stored,
  // so the host needs the byte at address 4 to unmask them.
  const size_t address = request.data[0] | (size_t{request.data[1]} << 8);
  Bytes out;
  if (tag->read(address, 8, &out) != Access::ok) return status_only(kLegicReaderOutOfRange);
  return ok(std::move(out));
}

}  // namespace

void install_legic_reads(Registry& registry) {
  registry.handler(FrameKind::classic, 0x71, legic_uid);
  registry.handler(FrameKind::classic, 0x77, legic_read_8);

  registry.demo("legic-reader", [](Reader& reader) {
    auto& tag = reader.field().place<LegicMemoryTag>(from_hex("4C 47 00 01"));
    tag.set_segment(0x5A, from_hex("53 45 47 4D 45 4E 54 2D 30 31"));
    mark_legic_record(tag);  // the segment's first 8 bytes are also a record
  });
}

}  // namespace zem::sim
