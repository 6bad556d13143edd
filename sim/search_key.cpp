// SPDX-License-Identifier: Apache-2.0
// Search mode (0xF1, 0xF2) and the reader key (0xD8, 0x18) of the virtual reader.
#include "sim/search_key.hpp"

#include "sim/classic_tags.hpp"
#include "sim/install.hpp"
#include "sim/iso14443a.hpp"
#include "sim/iso15693.hpp"
#include "sim/zeml_tarn.hpp"

namespace zem::sim {
namespace {

// Search mode and the reader key both live in the SearchKeyReaderState that this returns. 0xF1
// arms the search and looks at once, search_look repeats the look from idle work until something
// is found, and 0xF2 hands over the find and disarms. 0xD8 derives the scrambling word with which
// 0x18 unscrambles keys, so 0xD8 has to come first.
SearchKeyReaderState& search_key(Reader& reader) { return reader.state<SearchKeyReaderState>(); }

Answer search_on(Reader& reader, const Request& request) {
  if (request.data.size() != 3) return status_only(kSearchBadRequest);
  SearchKeyReaderState& s = search_key(reader);
  s.searching = true;
  s.interval = request.data[0];
  // The mask arrives low byte first: 01 01 gives 0x0101, which selects Iso15693Tag and
  // Iso14443aTag.
  s.mask = static_cast<uint16_t>(request.data[1] | request.data[2] << 8);
  s.found = false;
  s.found_id.clear();
  // The old find and DSR are cleared before looking, since search_look returns early while found
  // is set and may raise DSR again at once.
  reader.set_dsr(false);
  search_look(reader);
  return ok();
}

Answer search_off(Reader& reader, const Request& request) {
  if (!request.data.empty()) return status_only(kSearchBadRequest);
  SearchKeyReaderState& s = search_key(reader);
  // Taken before the flags are reset, because the answer depends on it. A second 0xF2 in a row
  // therefore answers kNothingFound.
  const bool found = s.searching && s.found;
  s.searching = false;
  s.found = false;
  reader.set_dsr(false);
  if (!found) return status_only(kNothingFound);
  Bytes data = {static_cast<uint8_t>(s.found_bits), static_cast<uint8_t>(s.found_bits >> 8)};
  data.insert(data.end(), s.found_id.begin(), s.found_id.end());
  return ok(data);
}

Answer set_random(Reader& reader, const Request& request) {
  if (request.data.size() != 4) return status_only(kSearchBadRequest);
  SearchKeyReaderState& s = search_key(reader);
  const Bytes& v = request.data;
  s.random_value = v[0] | v[1] << 8 | v[2] << 16 | uint32_t{v[3]} << 24;
  const Bytes& info = reader.identity().device_data;
  // The version is the first two device data bytes, low byte first; at() throws if the identity
  // has fewer.
  const uint16_t version = static_cast<uint16_t>(info.at(0) | info.at(1) << 8);
  // Only the low byte of the random value enters the word, so for one reader version 0x00000005
  // and 0x12345605 differ in it, while 0x00000105 gives the same word as 0x00000005.
  const uint8_t fed[2] = {v[0], 0x00};
  s.scrambling_word = crc16(fed, sizeof fed, version);
  s.agreed = true;
  return ok();
}

Answer load_key(Reader& reader, const Request& request) {
  if (request.data.size() < 2) return status_only(kSearchBadRequest);
  SearchKeyReaderState& s = search_key(reader);
  Bytes key(request.data.begin() + 1, request.data.end());
  for (size_t i = 0; i < key.size(); ++i) {
    // XOR undoes itself, so this recovers the host's key. With the word 0x1234, the bytes 35 10
    // become 01 02. Positions count from the first key byte, after the key number.
    key[i] ^= (i % 2 == 0) ? uint8_t(s.scrambling_word) : uint8_t(s.scrambling_word >> 8);
  }
  s.keys[request.data[0]] = key;
  return ok();
}

}  // namespace

uint16_t family_bit_of(const Transponder& t) {
  if (dynamic_cast<const Iso15693Tag*>(&t) != nullptr) return 0x0001;
  if (dynamic_cast<const ZemlTag*>(&t) != nullptr) return 0x0002;
  // One class covers two families here, so the kind decides the bit.
  if (const auto* zemd = dynamic_cast<const ZemdTag*>(&t)) {
    return zemd->kind == ZemdTag::Kind::code ? 0x0004 : 0x0010;
  }
  if (dynamic_cast<const ZemgTag*>(&t) != nullptr) return 0x0008;
  if (dynamic_cast<const IcuTag*>(&t) != nullptr) return 0x0020;
  if (dynamic_cast<const Icode1Tag*>(&t) != nullptr) return 0x0080;
  if (dynamic_cast<const Iso14443aTag*>(&t) != nullptr) return 0x0100;
  if (dynamic_cast<const PicoTagTag*>(&t) != nullptr) return 0x0200;
  return 0;
}

void search_look(Reader& reader) {
  auto guard = reader.lock();
  SearchKeyReaderState& s = search_key(reader);
  // The first find is kept until 0xF2 or a new 0xF1; transponders arriving later do not replace
  // it.
  if (!s.searching || s.found) return;
  const Transponder* t = reader.field().find_if<Transponder>([&](const Transponder& candidate) {
    const uint16_t bit = family_bit_of(candidate);
    return bit != 0 && (s.mask & bit) != 0;
  });
  if (t == nullptr) return;
  s.found = true;
  s.found_bits = family_bit_of(*t);
  // Bits and identifier are stored in the state, so 0xF2 can still report a transponder that has
  // left the field.
  s.found_id = t->id();
  reader.set_dsr(true);
}

void install_search_key(Registry& registry) {
  registry.handler(FrameKind::classic, 0xF1, search_on);
  registry.handler(FrameKind::classic, 0xF2, search_off);
  registry.handler(FrameKind::classic, 0xD8, set_random);
  registry.handler(FrameKind::classic, 0x18, load_key);
  registry.idle(search_look);
}

}  // namespace zem::sim
