// SPDX-License-Identifier: Apache-2.0
// The reader's 125 kHz commands: the identifier reads of each kind and the Titan
// block read and write, answered from the models in the field.
#include "sim/install.hpp"
#include "sim/lf.hpp"

#include <utility>

namespace zem::sim {

LfIdentifierTag::LfIdentifierTag(Bytes id) : Transponder(std::move(id)) {
  Bytes eight = this->id();
  eight.resize(8, 0x00);
  set_id(std::move(eight));
}

TitanTag::TitanTag(Bytes id) : Transponder({}, kBlocks * 4, 4) {
  id.resize(4, 0x00);
  write_block(kIdentifierBlock, id);
  set_id(std::move(id));
}

namespace {

template <class T>
Answer identifier_of(Reader& reader, const Request& request) {
  if (!request.data.empty()) return status_only(kLfBadRequest);
  const T* tag = reader.field().find<T>();
  if (tag == nullptr) return status_only(kLfNoTransponder);
  return ok(tag->id());
}

Answer psk_identifier(Reader& reader, const Request& request, int variant) {
  if (!request.data.empty()) return status_only(kLfBadRequest);
  const PskTag* tag =
      reader.field().find_if<PskTag>([variant](const PskTag& t) { return t.variant() == variant; });
  if (tag == nullptr) return status_only(kLfNoTransponder);
  return ok(tag->id());
}

// 01 13 01 block: 01 00 04 and the block's 4 bytes.
Answer titan_read(Reader& reader, const Request& request) {
  if (request.data.size() != 1) return status_only(kLfBadRequest);
  const TitanTag* tag = reader.field().find<TitanTag>();
  if (tag == nullptr) return status_only(kLfNoTransponder);
  auto block = tag->read_block(request.data[0]);
  if (!block) return status_only(kLfOutOfRange);
  return ok(*block);
}

// 01 12 05 block d0 d1 d2 d3: a bare status answer.
Answer titan_write(Reader& reader, const Request& request) {
  if (request.data.size() != 5) return status_only(kLfBadRequest);
  TitanTag* tag = reader.field().find<TitanTag>();
  if (tag == nullptr) return status_only(kLfNoTransponder);
  const Bytes data(request.data.begin() + 1, request.data.end());
  switch (tag->write_block(request.data[0], data)) {
    case Access::ok:
      if (request.data[0] == TitanTag::kIdentifierBlock) tag->set_id(data);
      return ok();
    case Access::locked:
      return status_only(kLfLocked);
    case Access::out_of_range:
      break;
  }
  return status_only(kLfOutOfRange);
}

}  // namespace

void install_lf(Registry& registry) {
  registry.handler(FrameKind::classic, 0x01, identifier_of<UniqueTag>);
  // 0x21 and 0x12 are shared with 13.56 MHz families (the ISO 15693 option flag carries
  // one data byte, the zemd temperature read none): these take only their own requests.
  registry.handler(FrameKind::classic, 0x21, only_if(data_size_is(0), identifier_of<FdxbTag>));
  registry.handler(FrameKind::classic, 0x10,
                   [](Reader& r, const Request& q) { return psk_identifier(r, q, 1); });
  registry.handler(FrameKind::classic, 0x11,
                   [](Reader& r, const Request& q) { return psk_identifier(r, q, 2); });
  registry.handler(FrameKind::classic, 0x13, titan_read);
  registry.handler(FrameKind::classic, 0x12, only_if(data_size_is(5), titan_write));

  registry.demo("lf", [](Reader& reader) {
    reader.field().place<UniqueTag>(from_hex("00 00 00 1F 2E 3D 4C 5B"));
    reader.field().place<FdxbTag>(from_hex("A5 3C 9E 01 00 F0 38 01"));
    reader.field().place<PskTag>(1, from_hex("50 53 4B 31 00 00 00 01"));
    reader.field().place<PskTag>(2, from_hex("50 53 4B 32 00 00 00 02"));
    TitanTag& titan = reader.field().place<TitanTag>(from_hex("A1 B2 C3 D4"));
    titan.write_block(0, from_hex("00 01 02 03"));
  });
}

}  // namespace zem::sim
