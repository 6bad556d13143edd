// SPDX-License-Identifier: Apache-2.0
// The LEGIC reader module: its commands answered from its own memory and from the
// transponders of the reader's field.
#include "sim/legic_module.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "sim/classic_tags.hpp"
#include "sim/install.hpp"
#include "sim/iso14443a.hpp"
#include "sim/iso15693.hpp"
#include "sim/legic_record.hpp"
#include "sim/zemk.hpp"

namespace zem::sim {

namespace {

// Answers the commands of a LEGIC reader module, one handler per command byte, from a state object
// kept per reader and from the transponders in its field. A search records the ids it found and
// selects the first; select can switch to another; a segment search then sets the current segment
// that segment reads and writes use. Only ids and segment numbers are remembered, and they are
// looked up again for every command. The remaining handlers keep module settings, master data and
// keys, or compute their answer from the request alone. The handlers sit in one static table,
// which is installed for LEN and tunnel frames alike.
constexpr uint8_t kTechLegic = 0;
constexpr uint8_t kTechIso15693 = 1;
constexpr uint8_t kTechIso14443a = 2;
constexpr uint8_t kTechZemk = 3;
constexpr uint8_t kTechPicoTag = 4;
constexpr uint8_t kVersion[2] = {0x02, 0x11};
constexpr std::string_view kModuleName = "zemr LEGIC module";

// Gives the code that a search request carries in its one data byte. A transponder of another kind
// yields nullopt, which compares unequal to every byte, so search passes over it.
std::optional<uint8_t> technology_of(const Transponder& t) {
  if (dynamic_cast<const LegicTag*>(&t) != nullptr) return kTechLegic;
  if (dynamic_cast<const Iso15693Tag*>(&t) != nullptr) return kTechIso15693;
  if (dynamic_cast<const Iso14443aTag*>(&t) != nullptr) return kTechIso14443a;
  if (dynamic_cast<const ZemkTag*>(&t) != nullptr) return kTechZemk;
  if (dynamic_cast<const PicoTagTag*>(&t) != nullptr) return kTechPicoTag;
  return std::nullopt;
}

LegicModuleState& module(Reader& reader) { return reader.state<LegicModuleState>(); }

// Finds the stored id in the field anew on each call, so the result is null not only before a
// selection but also once the transponder has left the field or gone quiet.
Transponder* selected(Reader& reader) {
  const auto& id = module(reader).selected;
  if (!id) return nullptr;
  return reader.field().find_if<Transponder>(
      [&](const Transponder& t) { return !t.quiet && t.id() == *id; });
}

// A null result covers two cases, nothing selected and a selected transponder of another
// technology, because dynamic_cast of a null pointer is null. The callers answer both with
// kLegicNoTransponder.
LegicTag* selected_legic(Reader& reader) { return dynamic_cast<LegicTag*>(selected(reader)); }

// The current segment's data, or the status that says why there is none.
struct SegmentRef {
  // Points into the tag's own segment, so writes through it change the tag. Null means that status
  // holds the reason.
  Bytes* data = nullptr;
  uint8_t status = 0;
};
// The transponder is checked before the segment, so a lost tag is reported as such even when a
// segment number is still stored. The number is also looked up in the tag, since the segment may
// have been removed.
SegmentRef current_segment(Reader& reader) {
  LegicTag* tag = selected_legic(reader);
  if (tag == nullptr) return {nullptr, kLegicNoTransponder};
  auto& m = module(reader);
  if (!m.segment) return {nullptr, kLegicNoSegment};
  auto it = tag->segments.find(*m.segment);
  if (it == tag->segments.end()) return {nullptr, kLegicNoSegment};
  return {&it->second, 0};
}

// Puts a one-byte count before the data, so the count is exact up to 255 bytes. Segment reads and
// information blocks keep within that because their lengths come from a single request byte.
Bytes counted(const Bytes& bytes) {
  Bytes out{static_cast<uint8_t>(bytes.size())};
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// A command whose data have exactly n bytes (a malformed request otherwise).
Handler sized(size_t n, Handler handler) {
  // The size check runs before the handler, which is why wrapped handlers index their data without
  // checks of their own. Handlers for requests of variable length are entered in the table
  // unwrapped and check the size themselves.
  return [n, handler](Reader& reader, const Request& request) -> Answer {
    if (request.data.size() != n) return status_only(kLegicBadRequest);
    return handler(reader, request);
  };
}

// Reads n bytes, high byte first: 01 02 gives 0x0102, or 258. The caller must have checked that at
// + n lies within the data, and n may be at most 4 for the value to fit.
uint32_t be(const Bytes& d, size_t at, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v << 8 | d[at + i];
  return v;
}

Answer appl_state(Reader& reader, const Request& q) {
  module(reader).appl_state = q.data[0];
  return ok({q.data[0]});
}

// The answer is a count followed by a length byte and the id of each match. The old results are
// dropped first, so after a search without a match select has nothing to index.
Answer search(Reader& reader, const Request& q) {
  auto& m = module(reader);
  m.search_ids.clear();
  m.search_techs.clear();
  Bytes out{0};
  for (Transponder* t : reader.field().all()) {
    if (t->quiet || technology_of(*t) != q.data[0]) continue;
    m.search_ids.push_back(t->id());
    m.search_techs.push_back(q.data[0]);
    out[0]++;
    out.push_back(static_cast<uint8_t>(t->id().size()));
    out.insert(out.end(), t->id().begin(), t->id().end());
  }
  if (m.search_ids.empty()) {
    m.selected.reset();
    return status_only(kLegicNoTransponder);
  }
  // The first match is selected at once, so a select command is needed only for the others. The
  // current segment is dropped because its number referred to the previously selected transponder.
  m.selected = m.search_ids.front();
  m.segment.reset();
  return ok(out);
}

// Byte 0 is an index into the results of the last search, counted from 0. The choice is stored
// before the field is checked, because selected() works from the stored id; it therefore stays
// stored when the transponder turns out to be absent.
Answer select(Reader& reader, const Request& q) {
  auto& m = module(reader);
  const size_t index = q.data[0];
  if (index >= m.search_ids.size()) return status_only(kLegicNoTransponder);
  m.selected = m.search_ids[index];
  m.segment.reset();
  if (selected(reader) == nullptr) return status_only(kLegicNoTransponder);
  return ok({m.search_techs[index]});
}

// The request is the segment number, a byte that is not read, the stamp length and the stamp. A
// segment matches when it begins with the stamp, and an empty stamp matches any segment. With the
// demo tag, 01 00 02 00 01 finds segment 1 and answers 01 00 40, the number and the size of 64
// bytes.
Answer search_segment(Reader& reader, const Request& q) {
  const Bytes& d = q.data;
  if (d.size() < 3 || d.size() != 3u + d[2]) return status_only(kLegicBadRequest);
  LegicTag* tag = selected_legic(reader);
  if (tag == nullptr) return status_only(kLegicNoTransponder);
  auto it = tag->segments.find(d[0]);
  if (it == tag->segments.end()) return status_only(kLegicNoSegment);
  const Bytes stamp(d.begin() + 3, d.end());
  // The length is compared first, since std::equal would otherwise read past the end of a segment
  // shorter than the stamp.
  if (stamp.size() > it->second.size() || !std::equal(stamp.begin(), stamp.end(), it->second.begin())) {
    return status_only(kLegicNoSegment);
  }
  // Set only after a match, so a failed search leaves the earlier current segment in place.
  module(reader).segment = d[0];
  const size_t size = it->second.size();
  return ok({d[0], static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
}

// The request is a two-byte address, a length and that many bytes.
Answer write_segment(Reader& reader, const Request& q) {
  const Bytes& d = q.data;
  if (d.size() < 3 || d.size() != 3u + d[2]) return status_only(kLegicBadRequest);
  SegmentRef segment = current_segment(reader);
  if (segment.data == nullptr) return status_only(segment.status);
  const size_t address = be(d, 0, 2);
  // A write never enlarges the segment. In one of 64 bytes, 4 bytes at address 60 end exactly at
  // 64 and fit, while 5 bytes are refused before anything is copied.
  if (address + d[2] > segment.data->size()) return status_only(kLegicOutOfSegment);
  std::copy(d.begin() + 3, d.end(), segment.data->begin() + address);
  return ok();
}

// Takes a two-byte address and a length, with the same bound as write_segment. A length of 0
// within the segment is answered with a count of 0.
Answer read_segment(Reader& reader, const Request& q) {
  SegmentRef segment = current_segment(reader);
  if (segment.data == nullptr) return status_only(segment.status);
  const size_t address = be(q.data, 0, 2);
  const size_t n = q.data[2];
  if (address + n > segment.data->size()) return status_only(kLegicOutOfSegment);
  return ok(counted(Bytes(segment.data->begin() + address, segment.data->begin() + address + n)));
}

// 0x08, 0x21 and 0x23: the raw bytes go to the selected transponder.
Answer envelope(Reader& reader, const Request& q) {
  // Any technology will do here, not only a LEGIC tag. The state's envelope function, when set,
  // makes the answer from the command byte and the data; otherwise the data come back unchanged
  // behind their count.
  if (selected(reader) == nullptr) return status_only(kLegicNoTransponder);
  auto& m = module(reader);
  const uint8_t command = static_cast<uint8_t>(q.command);
  return ok(counted(m.envelope ? m.envelope(command, q.data) : q.data));
}

// The request is the block number, a length and the contents; a block stored earlier under that
// number is replaced.
Answer set_idb(Reader& reader, const Request& q) {
  const Bytes& d = q.data;
  if (d.size() < 2 || d.size() != 2u + d[1]) return status_only(kLegicBadRequest);
  module(reader).info_blocks[d[0]] = Bytes(d.begin() + 2, d.end());
  return ok();
}

Answer get_idb(Reader& reader, const Request& q) {
  auto& blocks = module(reader).info_blocks;
  auto it = blocks.find(q.data[0]);
  if (it == blocks.end()) return status_only(kLegicBadRequest);
  // The answer has the layout that set_idb takes: number, count, contents. A block stored empty
  // answers with count 0, whereas a number never stored is a bad request.
  Bytes out{q.data[0]};
  const Bytes c = counted(it->second);
  out.insert(out.end(), c.begin(), c.end());
  return ok(out);
}

Answer set_port(Reader& reader, const Request& q) {
  // Only ports 0 and 1 exist, and the check keeps the index inside what get_port reports.
  if (q.data[0] > 1) return status_only(kLegicBadRequest);
  module(reader).ports[q.data[0]] = q.data[1];
  return ok();
}

Answer get_port(Reader& reader, const Request&) {
  auto& m = module(reader);
  return ok({m.ports[0], m.ports[1]});
}

Answer set_master_timeout(Reader& reader, const Request& q) {
  module(reader).master_timeout = q.data[0];
  return ok();
}

// Two forms are accepted: 01 03 and three value bytes store a value under entry 1, and a number
// followed by 00 stores an entry without a value. For example, 01 03 01 E2 40 stores 123456.
Answer add_master_data(Reader& reader, const Request& q) {
  const Bytes& d = q.data;
  auto& m = module(reader);
  if (d.size() == 5 && d[0] == 1 && d[1] == 3) {
    m.master_data[1] = be(d, 2, 3);
  } else if (d.size() == 2 && d[1] == 0) {
    m.master_data[d[0]] = std::nullopt;
  } else {
    return status_only(kLegicBadRequest);
  }
  return ok();
}

// The master data record: 21 bytes, and 3 value bytes more when a value is stored.
Answer get_master_data(Reader& reader, const Request& q) {
  auto& m = module(reader);
  // Seven bytes here, the identifier, and then two bytes or five make up the record, so the 21
  // bytes hold for an identifier of 12. The entry count includes entries stored without a value.
  Bytes out{0x01, q.data[0], q.data[1], m.master_timeout,
            static_cast<uint8_t>(m.master_data.size()),
            static_cast<uint8_t>(m.master_data.empty() ? 0 : 1),
            static_cast<uint8_t>(m.master_identifier.size())};
  out.insert(out.end(), m.master_identifier.begin(), m.master_identifier.end());
  auto value = m.master_data.find(1);
  // Only entry 1 can show a value. A missing entry and one without a value look alike here, both
  // ending in 00 00; the entry count still tells them apart.
  if (value != m.master_data.end() && value->second) {
    const uint32_t v = *value->second;
    out.insert(out.end(), {0x01, 0x03, static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                           static_cast<uint8_t>(v)});
  } else {
    out.insert(out.end(), {0x00, 0x00});
  }
  return ok(out);
}

Answer clear_master_data(Reader& reader, const Request&) {
  module(reader).master_data.clear();
  return ok();
}

Answer read_amp_data(Reader& reader, const Request& q) {
  if (q.data[0] != 1) return status_only(kLegicBadRequest);
  const auto& amplitude = module(reader).amplitude;
  if (!amplitude) return ok({0, 0, 0});
  // A leading 1 marks a stored amplitude, followed by its low 16 bits, high byte first. The branch
  // above answers three zeros when none is stored.
  return ok({1, static_cast<uint8_t>(*amplitude >> 8), static_cast<uint8_t>(*amplitude)});
}

Answer write_amp_data(Reader& reader, const Request& q) {
  const Bytes& d = q.data;
  auto& m = module(reader);
  // Byte 2 is the length of the value: 3 stores the three bytes after it, 0 clears the amplitude.
  // The first two bytes are not read.
  if (d.size() == 6 && d[2] == 3) {
    m.amplitude = be(d, 3, 3);
  } else if (d.size() == 3 && d[2] == 0) {
    m.amplitude.reset();
  } else {
    return status_only(kLegicBadRequest);
  }
  return ok();
}

// The answer is the two version bytes, the length of the name and the name, 20 bytes in all. The
// two request bytes only have to be present.
Answer get_info(Reader&, const Request&) {
  Bytes out{kVersion[0], kVersion[1], static_cast<uint8_t>(kModuleName.size())};
  out.insert(out.end(), kModuleName.begin(), kModuleName.end());
  return ok(out);
}

// The first byte is the number and the rest, possibly nothing, becomes the contents. An existing
// segment is not overwritten, and the new one becomes current only through search_segment.
Answer add_segment(Reader& reader, const Request& q) {
  if (q.data.empty()) return status_only(kLegicBadRequest);
  LegicTag* tag = selected_legic(reader);
  if (tag == nullptr) return status_only(kLegicNoTransponder);
  if (tag->segments.count(q.data[0]) != 0) return status_only(kLegicSegmentExists);
  tag->segments[q.data[0]] = Bytes(q.data.begin() + 1, q.data.end());
  return ok();
}

Answer remove_segment(Reader& reader, const Request& q) {
  LegicTag* tag = selected_legic(reader);
  if (tag == nullptr) return status_only(kLegicNoTransponder);
  if (tag->segments.erase(q.data[0]) == 0) return status_only(kLegicNoSegment);
  auto& m = module(reader);
  // Without this, a segment added later under the same number would be current without having been
  // searched for.
  if (m.segment == q.data[0]) m.segment.reset();
  return ok();
}

Answer set_user_key(Reader& reader, const Request& q) {
  const Bytes& d = q.data;
  // The 35 bytes enforced by the table are the key number, two bytes stored with the key, and a
  // 32-byte key. An existing key of that number is replaced.
  module(reader).user_keys[d[0]] = {d[1], d[2], Bytes(d.begin() + 3, d.end())};
  return ok();
}

Answer get_user_key(Reader& reader, const Request& q) {
  auto& keys = module(reader).user_keys;
  auto it = keys.find(q.data[0]);
  Bytes out{q.data[0], static_cast<uint8_t>(it != keys.end() ? 1 : 0), 0, 0, 0, 0};
  if (it != keys.end()) {
    // Folds the key into four bytes by XOR, so the answer identifies a key without returning it.
    // Key bytes 0, 4, 8 and so on up to 28 all go into out[2]. An unknown number is still answered
    // with success, with 0 in the second byte.
    for (size_t i = 0; i < it->second.key.size(); ++i) out[2 + i % 4] ^= it->second.key[i];
  }
  return ok(out);
}

Answer select_user_key(Reader& reader, const Request& q) {
  auto& m = module(reader);
  if (m.user_keys.count(q.data[0]) == 0) return status_only(kLegicNoKey);
  m.selected_key = q.data[0];
  return ok();
}

Answer config_txp(Reader& reader, const Request& q) {
  if (q.data[0] != 0 || q.data[1] != 0) return status_only(kLegicBadRequest);
  module(reader).configured++;
  return ok();
}

// Needs an earlier select_user_key and a transponder of any technology in the field, and reports a
// missing key first. The data must not be empty, but their contents are not read; success only
// raises the counter.
Answer authenticate_txp(Reader& reader, const Request& q) {
  auto& m = module(reader);
  if (q.data.empty()) return status_only(kLegicBadRequest);
  if (!m.selected_key) return status_only(kLegicNoKey);
  if (selected(reader) == nullptr) return status_only(kLegicNoTransponder);
  m.authenticated++;
  return ok();
}

Answer switch_fs(Reader& reader, const Request& q) {
  module(reader).file_system = q.data[0];
  return ok();
}

// The challenge is the same on each call, the bytes A0 to AF, which makes runs repeatable.
Answer auth_a(Reader&, const Request&) {
  Bytes challenge(16);
  for (size_t i = 0; i < challenge.size(); ++i) challenge[i] = static_cast<uint8_t>(0xA0 + i);
  return ok(challenge);
}

Answer auth_b(Reader&, const Request& q) {
  Bytes out(112);
  // The 32 request bytes repeat over the 112 answer bytes, each XORed with its position: byte 33
  // is request byte 1 XOR 0x21. The size check in the table keeps the index valid.
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(q.data[i % 32] ^ i);
  return ok(out);
}

// The first byte must equal the number of bytes after it. The answer is the request data again,
// length byte included.
Answer encrypted(Reader&, const Request& q) {
  const Bytes& d = q.data;
  if (d.empty() || d.size() != 1u + d[0]) return status_only(kLegicBadRequest);
  return ok(Bytes(d.begin(), d.end()));
}

struct ModuleCommand {
  uint8_t command;
  Handler handler;
};

const std::vector<ModuleCommand>& module_commands() {
  // Built once, on the first call, and shared by every reader. That works because the handlers
  // hold no reader data and reach the state through the reader passed to them.
  static const std::vector<ModuleCommand> commands = {
      {0x00, sized(1, appl_state)},
      {0x01, sized(1, search)},
      {0x02, sized(4, select)},
      {0x03, search_segment},
      {0x04, write_segment},
      {0x05, sized(3, read_segment)},
      {0x08, envelope},
      {0x09, set_idb},
      {0x0A, sized(1, get_idb)},
      {0x0B, sized(2, set_port)},
      {0x0C, sized(0, get_port)},
      {0x0E, sized(1, set_master_timeout)},
      {0x0F, add_master_data},
      {0x10, sized(2, get_master_data)},
      {0x11, sized(1, clear_master_data)},
      {0x12, sized(1, read_amp_data)},
      {0x13, write_amp_data},
      {0x14, sized(2, get_info)},
      {0x15, add_segment},
      {0x16, sized(1, remove_segment)},
      {0x1A, sized(35, set_user_key)},
      {0x1B, sized(1, get_user_key)},
      {0x1C, sized(1, select_user_key)},
      {0x1D, sized(2, config_txp)},
      {0x20, authenticate_txp},
      {0x21, envelope},
      {0x22, sized(1, switch_fs)},
      {0x23, envelope},
      {0xF0, sized(0, auth_a)},
      {0xF1, sized(32, auth_b)},
      {0xF2, encrypted},
  };
  return commands;
}

}  // namespace

void install_legic_module(Reader& reader) {
  for (const ModuleCommand& c : module_commands()) {
    reader.set_handler(FrameKind::len, c.command, c.handler);
    // Tunnel frames get the same handler, so a command acts on the same selection and segment
    // whichever frame brings it.
    reader.set_handler(FrameKind::tunnel, c.command, c.handler);
  }
}

void install_legic_module(Registry& registry) {
  registry.demo("legic", [](Reader& r) {
    install_legic_module(r);
    auto& tag = r.field().place<LegicTag>(from_hex("4C 47 10 20 30"));
    Bytes segment(64);
    // Each byte equals its address, 00 to 3F, so a read shows directly where it started.
    for (size_t i = 0; i < segment.size(); ++i) segment[i] = static_cast<uint8_t>(i);
    tag.segments[1] = segment;
    set_legic_record(tag, from_hex("00 01 E2 40 52 45 43 30"));  // segment 0: the number 123456
  });
}

}  // namespace zem::sim
