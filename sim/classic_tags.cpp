// SPDX-License-Identifier: Apache-2.0
// The reader's commands for zemd, zemg, PicoTag, I-CODE1 and ICU transponders,
// answered from the models in the field. Every answer is a classic frame: 01 00 n data
// on success, the bare status header otherwise.
#include "sim/classic_tags.hpp"
#include "sim/install.hpp"

#include <algorithm>
#include <utility>

namespace zem::sim {

// The code has been moved into the base class, so it is read back through id(). Resizing cuts a
// longer code or pads a shorter one with zeros, and zemd_code can then answer exactly 8 bytes.
ZemdTag::ZemdTag(Bytes code, Kind k) : Transponder(std::move(code), kBlocks * 16, 16), kind(k) {
  Bytes c = id();
  c.resize(8, 0x00);
  set_id(std::move(c));
}

ZemgTag::ZemgTag(Bytes uid, Bytes ro, bool flagged)
    : ConfigBlockTag(std::move(uid), kBlocks * 16, 16), ro_code(std::move(ro)) {
  ro_code.resize(8, 0x00);
  // Set directly and not through write_8, since this is the model's starting state. config_block
  // already holds 8 bytes here, so index 5 exists.
  if (flagged) config_block[5] = 0x20;
}

// Expects the block number after address() has been applied. Either bit of 0x30 is enough to lock
// block 0. Block 0 of the upper area is number 125 and so is not covered by these bits.
bool ZemgTag::block_locked(size_t block) const {
  if (block == 0 && (config_block[3] & 0x30) != 0) return true;
  if (block == 1 && (config_block[3] & 0x40) != 0) return true;
  return false;
}

// The 8-byte commands reach the configuration block alone; the 16-byte blocks are a separate
// memory, so block 1 here is not block 1 of read_block.
std::optional<Bytes> ZemgTag::read_8(size_t block) const {
  if (block != 1) return std::nullopt;
  return config_block;
}

// A wrong block number is reported before the lock. The data replace the whole block, including
// byte 3, so a successful write can change at once what block_locked answers.
Access ZemgTag::write_8(size_t block, const Bytes& data) {
  if (block != 1) return Access::out_of_range;
  if (lock_bit) return Access::locked;
  config_block = data;
  return Access::ok;
}

PicoTagTag::PicoTagTag(Bytes uid, bool flagged) : ConfigBlockTag(std::move(uid), kBlocks * 8, 8) {
  Bytes u = id();
  u.resize(8, 0x00);
  set_id(u);
  write_block(0, u);
  // Byte 3 is 0x7F, seven set bits, so blocks 6 to 12 all start out writable.
  write_block(1, {0x00, 0x00, 0x00, 0x7F, 0x00, static_cast<uint8_t>(flagged ? 0x20 : 0x00), 0x00, 0x00});
  // The lock comes after the UID has been written, because block 0 is to refuse writes from then
  // on.
  lock_block(0);
}

Access PicoTagTag::write_8(size_t block, const Bytes& data) {
  // Block 8 is tested with bit 2 (0x04), so a configuration byte 3 of 0x7B refuses it. The range
  // test comes first because block - 6 is a valid shift only from 6 on. Other blocks go straight
  // to write_block, among them block 1, which holds this mask.
  if (block >= 6 && block <= 12 && (config()[3] & (1u << (block - 6))) == 0) return Access::locked;
  return write_block(block, data);
}

Icode1Tag::Icode1Tag(Bytes serial) : Transponder(std::move(serial), kBlocks * 4, 4) {
  Bytes s = id();
  s.resize(8, 0x00);
  set_id(s);
  write_block(0, Bytes(s.begin(), s.begin() + 4));
  write_block(1, Bytes(s.begin() + 4, s.end()));
  // Four bytes hold two access bits for each of the 16 blocks; with all of them set, only the two
  // locks below restrict writing.
  write_block(2, {0xFF, 0xFF, 0xFF, 0xFF});
  lock_block(0);
  lock_block(1);
}

// False covers both a block that does not exist and one that is locked, so a caller that must tell
// them apart checks the range first.
bool Icode1Tag::writable(size_t block) const {
  if (block >= kBlocks || is_locked(block)) return false;
  // The access bits start at byte 8, where block 2 begins, with four blocks to a byte. Block 6
  // uses byte 9 shifted right by 4, which leaves its two bits lowest.
  const uint8_t bits = memory()[8 + block / 4] >> (2 * (block % 4));
  return (bits & 0x03) == 0x03;
}

// The block size is 1, so block numbers are byte offsets: user bytes 0 to 11, checksum 12 and 13,
// UID 14 to 18. The resizes keep both copies inside the 19 bytes.
IcuTag::IcuTag(Bytes uid, Bytes user) : Transponder(std::move(uid), 19, 1) {
  Bytes u = id();
  u.resize(5, 0x00);
  set_id(u);
  user.resize(12, 0x00);
  std::copy(user.begin(), user.end(), memory().begin());
  std::copy(u.begin(), u.end(), memory().begin() + 14);
  seal();
  for (size_t i = 14; i < 19; ++i) lock_block(i);
}

// Writes the memory directly. The constructor calls it after the user bytes are in place, since
// the checksum is taken over them; the 0x30 write handler does not call it.
void IcuTag::seal() {
  const uint16_t crc = crc16_ccitt_false(Bytes(memory().begin(), memory().begin() + 12));
  memory()[12] = static_cast<uint8_t>(crc >> 8);
  memory()[13] = static_cast<uint8_t>(crc & 0xFF);
}

// Works bit by bit from the highest bit down, without reflection or a final XOR. Empty input
// returns the start value 0xFFFF.
uint16_t crc16_ccitt_false(const Bytes& data) {
  uint16_t crc = 0xFFFF;
  for (uint8_t b : data) {
    crc ^= static_cast<uint16_t>(b << 8);
    // The cast back to 16 bits drops the bit shifted out at the top, which the condition has
    // already tested.
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
  }
  return crc;
}

namespace {

// Only for failures: Access::ok would come out as kTagOutOfRange, so written() filters it out
// first.
Reply refused(Access access) {
  return status_only(access == Access::locked ? kTagLocked : kTagOutOfRange);
}

Reply written(Access access) { return access == Access::ok ? ok() : refused(access); }

// from must not exceed the data size. The callers rely on the exact size check in model_command
// for that.
Bytes tail(const Request& request, size_t from) {
  return Bytes(request.data.begin() + static_cast<std::ptrdiff_t>(from), request.data.end());
}

// Which models of a family answer its commands: of zemd only the code kind (the
// read-only kind knows nothing but its code).
bool answers(const Transponder&) { return true; }
bool answers(const ZemdTag& tag) { return tag.kind == ZemdTag::Kind::code; }

// A handler that needs a model of type T and exactly `size` request bytes.
template <class T, class F>
Handler model_command(size_t size, F f) {
  // size and f are captured by value because the handler is used after model_command has returned.
  // A missing transponder is reported before a wrong request size, and f may index the request up
  // to size without checks of its own.
  return [size, f](Reader& reader, const Request& request) -> Answer {
    T* tag = reader.field().find_if<T>([](const T& t) { return answers(t); });
    if (tag == nullptr) return status_only(kTagNone);
    if (request.data.size() != size) return status_only(kTagBadRequest);
    return f(*tag, request);
  };
}

// ---- zemd

Answer zemd_code(Reader& reader, const Request& request, ZemdTag::Kind kind) {
  // Here the size is checked before the field is searched, the reverse of model_command, so a
  // request with data gets kTagBadRequest even when no transponder is there.
  if (!request.data.empty()) return status_only(kTagBadRequest);
  const ZemdTag* tag = reader.field().find_if<ZemdTag>([kind](const ZemdTag& t) { return t.kind == kind; });
  if (tag == nullptr) return status_only(kTagNone);
  return ok(tag->id());
}

Answer zemd_read_block(ZemdTag& tag, const Request& request) {
  // Protection is tested before the block number, so a closed transponder answers kTagProtected
  // for a block that does not exist too.
  if (tag.read_protect_code != Bytes(8, 0x00) && !tag.read_open) return status_only(kTagProtected);
  auto block = tag.read_block(request.data[0]);
  if (!block) return status_only(kTagOutOfRange);
  return ok(*block);
}

Answer zemd_write_block(ZemdTag& tag, const Request& request) {
  const Bytes data = tail(request, 1);
  // The code write uses the first 8 of the 16 data bytes and ignores the rest. It depends on
  // lock_bit alone; the write protect code below guards ordinary blocks.
  if (request.data[0] == 0x80) {
    if (tag.lock_bit) return status_only(kTagLocked);
    tag.set_id(Bytes(data.begin(), data.begin() + 8));
    return ok();
  }
  if (tag.write_protect_code != Bytes(8, 0x00) && !tag.write_open) return status_only(kTagProtected);
  return written(tag.write_block(request.data[0], data));
}

// 0x07 / 0x08: the code opens reading or writing when it matches.
Answer zemd_send_code(ZemdTag& tag, const Request& request, bool read) {
  const Bytes& code = read ? tag.read_protect_code : tag.write_protect_code;
  // The result is stored whether it matches or not, so a wrong code also closes a side that was
  // open before.
  const bool match = request.data == code;
  (read ? tag.read_open : tag.write_open) = match;
  return match ? ok() : status_only(kTagWrongCode);
}

// 0x09 / 0x0A after 0x0B: code A must be the current code; the new code is the first
// half of the 16 bytes of 0x0B, repeated in the second half of this request.
Answer zemd_prog_code(ZemdTag& tag, const Request& request, bool read) {
  Bytes& code = read ? tag.read_protect_code : tag.write_protect_code;
  const Bytes current(request.data.begin(), request.data.begin() + 8);
  const Bytes fresh = tail(request, 8);
  // The size test fails when no 0x0B came first, and it keeps std::equal, which compares 8 bytes,
  // inside pending_code.
  const bool confirmed = tag.pending_code.size() == 16 &&
                         std::equal(fresh.begin(), fresh.end(), tag.pending_code.begin());
  // Cleared before the result is known, so one 0x0B serves a single attempt, even a failed one.
  tag.pending_code.clear();
  if (!confirmed || current != code) return status_only(kTagWrongCode);
  // The new code closes the side again, so the host must send it with 0x07 or 0x08 before the next
  // protected access.
  code = fresh;
  (read ? tag.read_open : tag.write_open) = false;
  return ok();
}

// ---- zemg and PicoTag

Answer config_read(ConfigBlockTag& tag, const Request& request) {
  if (request.data[0] != 0x01) return status_only(kTagBadRequest);
  return ok(tag.config());
}

// 8-byte blocks: option byte, block (and the data on a write).
Answer read_8(ConfigBlockTag& tag, const Request& request) {
  auto block = tag.read_8(request.data[1]);
  if (!block) return status_only(kTagOutOfRange);
  return ok(*block);
}

Answer write_8(ConfigBlockTag& tag, const Request& request) {
  return written(tag.write_8(request.data[1], tail(request, 2)));
}

Answer zemg_read_16(ZemgTag& tag, const Request& request) {
  // Mode 0x40 with block 3 gives block 128, since the upper area starts at 125.
  auto block = tag.read_block(ZemgTag::address(request.data[0], request.data[1]));
  if (!block) return status_only(kTagOutOfRange);
  return ok(*block);
}

Answer zemg_write_16(ZemgTag& tag, const Request& request) {
  const size_t block = ZemgTag::address(request.data[0], request.data[1]);
  // The configuration locks are kept outside the base class, so they must be asked here before
  // write_block.
  if (tag.block_locked(block)) return status_only(kTagLocked);
  return written(tag.write_block(block, tail(request, 2)));
}

// ---- I-CODE1

Answer icode1_read(Icode1Tag& tag, const Request& request) {
  auto block = tag.read_block(request.data[0]);
  if (!block) return status_only(kTagOutOfRange);
  return ok(*block);
}

Answer icode1_write(Icode1Tag& tag, const Request& request) {
  const size_t block = request.data[0];
  // writable() is false for a missing block as well; without this check such a block would be
  // answered as locked.
  if (block >= Icode1Tag::kBlocks) return status_only(kTagOutOfRange);
  if (!tag.writable(block)) return status_only(kTagLocked);
  Bytes data = tail(request, 1);
  // Access bits only ever go from 1 to 0.
  if (block == 2) {
    // With 0xFF stored, writing 0x3F leaves 0x3F and takes block 3's write access away; writing
    // 0xFF later still leaves 0x3F.
    for (size_t i = 0; i < 4; ++i) data[i] &= tag.memory()[8 + i];
  }
  return written(tag.write_block(block, data));
}

// ---- ICU

}  // namespace

// The size given to model_command counts the whole request: 17 for 0x42 is a block number and 16
// data bytes, 10 for 0xB6 an option byte, a block number and 8 data bytes.
void install_classic_tags(Registry& registry) {
  // 0x88 and 0x8C use zemd_code directly, because model_command would skip the read-only kind
  // through answers().
  registry.handler(FrameKind::classic, 0x88,
                   [](Reader& r, const Request& q) { return zemd_code(r, q, ZemdTag::Kind::code); });
  registry.handler(FrameKind::classic, 0x8C,
                   [](Reader& r, const Request& q) { return zemd_code(r, q, ZemdTag::Kind::read_only); });
  registry.handler(FrameKind::classic, 0x82, model_command<ZemdTag>(1, zemd_read_block));
  // 0x12 with 5 data bytes is the 125 kHz Titan block write.
  registry.handler(FrameKind::classic, 0x12,
                   only_if(data_size_is(0), model_command<ZemdTag>(0, [](ZemdTag& t, const Request&) -> Answer {
                     return ok({t.temperature_raw});
                   })));
  registry.handler(FrameKind::classic, 0x42, model_command<ZemdTag>(17, zemd_write_block));
  registry.handler(FrameKind::classic, 0x06, model_command<ZemdTag>(0, [](ZemdTag& t, const Request&) -> Answer {
                     t.lock_bit = true;
                     return ok();
                   }));
  registry.handler(FrameKind::classic, 0x07, model_command<ZemdTag>(8, [](ZemdTag& t, const Request& q) {
                     return zemd_send_code(t, q, true);
                   }));
  registry.handler(FrameKind::classic, 0x08, model_command<ZemdTag>(8, [](ZemdTag& t, const Request& q) {
                     return zemd_send_code(t, q, false);
                   }));
  // Nothing is judged yet: the 16 bytes are kept until 0x09 or 0x0A compares and clears them.
  registry.handler(FrameKind::classic, 0x0B, model_command<ZemdTag>(16, [](ZemdTag& t, const Request& q) -> Answer {
                     t.pending_code = q.data;
                     return ok();
                   }));
  registry.handler(FrameKind::classic, 0x09, model_command<ZemdTag>(16, [](ZemdTag& t, const Request& q) {
                     return zemd_prog_code(t, q, true);
                   }));
  registry.handler(FrameKind::classic, 0x0A, model_command<ZemdTag>(16, [](ZemdTag& t, const Request& q) {
                     return zemd_prog_code(t, q, false);
                   }));

  // ConfigBlockTag matches zemg and PicoTag alike, and the virtual read_8, write_8 and config then
  // choose the family's behaviour.
  registry.handler(FrameKind::classic, 0xB1,
                   model_command<ConfigBlockTag>(0, [](ConfigBlockTag& t, const Request&) -> Answer {
                     return ok(t.id());
                   }));
  registry.handler(FrameKind::classic, 0xB3, model_command<ConfigBlockTag>(1, config_read));
  registry.handler(FrameKind::classic, 0xB7, model_command<ConfigBlockTag>(2, read_8));
  registry.handler(FrameKind::classic, 0xB6, model_command<ConfigBlockTag>(10, write_8));
  registry.handler(FrameKind::classic, 0x90, model_command<ZemgTag>(0, [](ZemgTag& t, const Request&) -> Answer {
                     return ok(t.ro_code);
                   }));
  registry.handler(FrameKind::classic, 0x93, model_command<ZemgTag>(2, zemg_read_16));
  registry.handler(FrameKind::classic, 0x92, model_command<ZemgTag>(18, zemg_write_16));
  registry.handler(FrameKind::classic, 0x94, model_command<ZemgTag>(0, [](ZemgTag& t, const Request&) -> Answer {
                     t.lock_bit = true;
                     return ok();
                   }));

  registry.handler(FrameKind::classic, 0x40, model_command<Icode1Tag>(1, icode1_read));
  registry.handler(FrameKind::classic, 0x60, model_command<Icode1Tag>(5, icode1_write));

  registry.handler(FrameKind::classic, 0x31, model_command<IcuTag>(0, [](IcuTag& t, const Request&) -> Answer {
                     return ok(t.memory());
                   }));
  // The two request bytes are an address and one value, so each request changes a single byte of
  // the image.
  registry.handler(FrameKind::classic, 0x30, model_command<IcuTag>(2, [](IcuTag& t, const Request& q) {
                     return written(t.write(q.data[0], {q.data[1]}));
                   }));

  registry.demo("classic-tags", [](Reader& reader) {
    ZemdTag& zemd = reader.field().place<ZemdTag>(from_hex("5A 45 4D 44 00 00 00 01"));
    zemd.write_block(0, from_hex("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"));
    reader.field().place<ZemgTag>(from_hex("5A 47 00 00 00 00 00 02"), from_hex("52 4F 00 00 00 00 00 02"));
    reader.field().place<Icode1Tag>(from_hex("49 43 31 00 00 00 00 03"));
    reader.field().place<IcuTag>(from_hex("49 43 55 00 04"), from_hex("00 11 22 33 44 55 66 77 88 99 AA BB"));
  });
}

}  // namespace zem::sim
