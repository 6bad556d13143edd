// SPDX-License-Identifier: Apache-2.0
// EPC Gen 2 transponder models and the long-range reader's EPC commands.
#include "sim/epc.hpp"
#include "sim/install.hpp"

#include <algorithm>
#include <map>

namespace zem::sim {

namespace {

// Answers the reader's EPC commands and models the transponders they act on. epc_command takes a
// request apart and passes the bytes after the access byte to one function per sub-command, or the
// whole request to a handler registered in EpcSubcommands. Those functions check access and
// length, look the transponder up in the field by EPC prefix, note its signal strength and leave
// memory, lock and kill rules to EpcTag. EpcTag keeps its banks as raw bytes, and refresh_epc must
// follow a change to the EPC bank so that the reported id and the stored CRC agree with it.
constexpr uint8_t kEpcCommand = 0x30;
constexpr uint8_t kRead = 0x01;
constexpr uint8_t kWrite = 0x00;
constexpr uint8_t kExtendedFilter = 0x08;
// The data of one reply frame: 1024 bytes less header, status and CRC.
constexpr size_t kMostReplyData = 1024 - 7;

// The stored CRC of the EPC bank: CRC-16 with polynomial 0x1021, preset 0xFFFF,
// inverted, over the PC word and the EPC.
uint16_t gen2_crc(const uint8_t* p, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    // Each byte enters at the top of the register, so bits are processed most significant first.
    crc ^= static_cast<uint16_t>(p[i] << 8);
    for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? static_cast<uint16_t>(crc << 1 ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  return static_cast<uint16_t>(~crc);
}

// bank() returns a reference, so an unknown bank number needs an empty object that outlives the
// call.
const Bytes kNoBank;

uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint32_t be24(const uint8_t* p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }

// ------------------------------------------------------------------------------
// The 0x30 commands.

Reply inventory(Reader& reader, uint8_t access, const Bytes& rest) {
  if (access != kRead) return status_only(kEpcStatusUnknown);
  const uint8_t extended = rest.empty() ? 0 : rest[0];
  bool filtered = false;
  uint8_t bank = 0;
  size_t pointer = 0, bits = 0;
  Bytes mask;
  // An extended byte with the filter bit but nothing after it runs unfiltered; once anything
  // follows, the five fixed filter bytes must be complete.
  if ((extended & kExtendedFilter) && rest.size() > 1) {
    // bank, EBV pointer (3), bit count, mask
    if (rest.size() < 6) return status_only(kEpcStatusLayout);
    bank = rest[1];
    pointer = decode_ebv(&rest[2]);
    bits = rest[5];
    mask.assign(rest.begin() + 6, rest.end());
    // The mask must hold at least the announced bits: 12 bits need 2 bytes, and surplus mask bytes
    // are ignored.
    if (mask.size() * 8 < bits) return status_only(kEpcStatusLayout);
    filtered = true;
  }
  // Byte 0 is the running count, raised as each EPC is appended.
  Bytes data = {0};
  for (EpcTag* tag : reader.field().all<EpcTag>()) {
    if (tag->killed()) continue;
    if (filtered && !tag->matches(bank, pointer, bits, mask)) continue;
    // Stops before the reply would outgrow its frame or the one-byte count would wrap. With
    // 12-byte EPCs each record takes 13 bytes, so 78 fit: 1 + 78 * 13 = 1015, and one more would
    // exceed 1017.
    if (data.size() + 1 + tag->epc().size() > kMostReplyData || data[0] == 255) break;
    data.push_back(static_cast<uint8_t>(tag->epc().size()));
    data.insert(data.end(), tag->epc().begin(), tag->epc().end());
    ++data[0];
    note_reply(reader, *tag);
  }
  return ok(std::move(data));
}

// The target identifier is whatever follows the fixed fields. If nothing follows, the result is
// empty, which find_epc_tag matches to the first living transponder.
Bytes target_of(const Bytes& rest, size_t from) {
  return from < rest.size() ? Bytes(rest.begin() + long(from), rest.end()) : Bytes{};
}

Reply read_words(Reader& reader, uint8_t access, const Bytes& rest) {
  if (access != kRead) return status_only(kEpcStatusUnknown);
  if (rest.size() < 5) return status_only(kEpcStatusLayout);
  EpcTag* tag = find_epc_tag(reader.field(), target_of(rest, 5));
  if (tag == nullptr) return status_only(kEpcStatusNoTransponder);
  // Noted before the memory access, so a read refused with overrun or locked still updates the
  // signal strength.
  note_reply(reader, *tag);
  Bytes out;
  if (uint8_t s = tag->read_words(rest[0], be24(&rest[1]), rest[4], &out); s != 0) return status_only(s);
  return ok(std::move(out));
}

Reply write_word(Reader& reader, uint8_t access, const Bytes& rest) {
  if (access != kWrite) return status_only(kEpcStatusUnknown);
  if (rest.size() < 6) return status_only(kEpcStatusLayout);
  EpcTag* tag = find_epc_tag(reader.field(), target_of(rest, 6));
  if (tag == nullptr) return status_only(kEpcStatusNoTransponder);
  note_reply(reader, *tag);
  // The word address is three plain big-endian bytes, unlike the EBV pointer of the inventory
  // filter.
  return status_only(tag->write_word(rest[0], be24(&rest[1]), rest[4], rest[5]));
}

Reply kill(Reader& reader, uint8_t access, const Bytes& rest) {
  if (access != kWrite) return status_only(kEpcStatusUnknown);
  if (rest.size() < 5) return status_only(kEpcStatusLayout);
  // The target starts at 5 because the option byte at rest[4] sits between password and target;
  // its value is not looked at.
  EpcTag* tag = find_epc_tag(reader.field(), target_of(rest, 5));
  if (tag == nullptr) return status_only(kEpcStatusNoTransponder);
  note_reply(reader, *tag);
  return status_only(tag->kill(be32(&rest[0])));
}

Reply lock(Reader& reader, uint8_t access, const Bytes& rest) {
  if (access != kWrite) return status_only(kEpcStatusUnknown);
  if (rest.size() < 3) return status_only(kEpcStatusLayout);
  // The payload travels shifted left by four bits; the low nibble is padding.
  if (rest[2] & 0x0F) return status_only(kEpcStatusLayout);
  EpcTag* tag = find_epc_tag(reader.field(), target_of(rest, 3));
  if (tag == nullptr) return status_only(kEpcStatusNoTransponder);
  note_reply(reader, *tag);
  // Dropping the padding nibble gives the 20-bit payload. Bytes 08 02 00 become 0x08020: mask bit
  // 15 and action bit 5, which write-locks the EPC area.
  return status_only(tag->apply_lock(be24(&rest[0]) >> 4));
}

Answer epc_command(Reader& reader, const Request& request) {
  const Bytes& d = request.data;
  // Checked here for all sub-commands, including registered ones, so their handlers can rely on
  // three bytes being present and on d[1] being FF.
  if (d.size() < 3 || d[1] != 0xFF) return status_only(kEpcStatusLayout);
  const Bytes rest(d.begin() + 3, d.end());
  switch (d[0]) {
    case 0x10:
      return inventory(reader, d[2], rest);
    case 0x12:
      return read_words(reader, d[2], rest);
    case 0x14:
      return write_word(reader, d[2], rest);
    case 0x16:
      return kill(reader, d[2], rest);
    case 0x18:
      return lock(reader, d[2], rest);
    // The built-in cases come first, so a handler registered under 10, 12, 14, 16 or 18 is not
    // reached.
    default: {
      const auto& handlers = reader.registry().table<EpcSubcommands>().handlers;
      if (auto it = handlers.find(d[0]); it != handlers.end()) return it->second(reader, request);
      return status_only(kEpcStatusUnknown);
    }
  }
}

}  // namespace

// ------------------------------------------------------------------------------
// EpcTag

EpcTag::EpcTag(Bytes epc, Bytes tid, size_t user_bytes) : Transponder(epc, 0, 2) {
  // The PC word counts the EPC in 16-bit words with five bits, so an odd length is padded and 31
  // words (62 bytes) is the limit.
  if (epc.size() % 2 != 0) epc.push_back(0x00);
  if (epc.size() > 62) epc.resize(62);
  banks_[0] = Bytes(8, 0x00);
  Bytes& e = banks_[1];
  // A 12-byte EPC is 6 words, giving a PC byte of 6 << 3 = 0x30. The two CRC bytes stay 0 until
  // refresh_epc fills them in.
  e = {0x00, 0x00, static_cast<uint8_t>((epc.size() / 2) << 3), 0x00};
  e.insert(e.end(), epc.begin(), epc.end());
  if (tid.empty()) {
    // A class E2 TID: maker, model, then a serial taken from the EPC's last bytes.
    tid = {0xE2, 0x80, 0x11, 0x05, 0x20, 0x00};
    // The serial runs backwards from the last EPC byte: an EPC ending in 04 AA BB CC DD starts it
    // with DD CC BB AA 04. Short EPCs are filled up with zeros.
    for (size_t i = 0; i < 6; ++i) tid.push_back(epc.size() > i ? epc[epc.size() - 1 - i] : 0);
  }
  banks_[2] = std::move(tid);
  banks_[3] = Bytes(user_bytes, 0x00);
  // The TID leaves the factory permalocked.
  locks_[static_cast<size_t>(EpcArea::tid)] = {true, true};
  refresh_epc();
}

const Bytes& EpcTag::bank(uint8_t bank) const { return bank < 4 ? banks_[bank] : kNoBank; }

// Does no range check; the caller must have ruled out bank numbers above 3.
Bytes& EpcTag::bank_ref(uint8_t bank) { return banks_[bank]; }

EpcArea EpcTag::area_of(uint8_t bank, size_t offset) const {
  switch (bank) {
    case 0:
      return offset < 4 ? EpcArea::kill_password : EpcArea::access_password;
    case 1:
      return EpcArea::epc;
    case 2:
      return EpcArea::tid;
    default:
      return EpcArea::user;
  }
}

// Checks byte by byte because one range in bank 0 can span both passwords, which have separate
// locks.
bool EpcTag::area_writable(uint8_t bank, size_t offset, size_t n) const {
  for (size_t i = 0; i < n; ++i)
    if (write_locked(area_of(bank, offset + i))) return false;
  return true;
}

uint8_t EpcTag::read_bytes(uint8_t bank, size_t offset, size_t n, Bytes* out) const {
  const Bytes& b = this->bank(bank);
  // Testing offset first keeps the unsigned subtraction from wrapping, and comparing n with the
  // remainder avoids an overflowing sum.
  if (bank > 3 || offset > b.size() || n > b.size() - offset) return kEpcStatusOverrun;
  // Locked passwords cannot be read either.
  if (bank == 0) {
    for (size_t i = 0; i < n; ++i)
      if (write_locked(area_of(0, offset + i))) return kEpcStatusLocked;
  }
  if (out != nullptr) out->assign(b.begin() + long(offset), b.begin() + long(offset + n));
  return 0;
}

uint8_t EpcTag::read_words(uint8_t bank, size_t word, size_t count, Bytes* out) const {
  // A count of 0 reads to the end of the bank.
  if (count == 0) {
    const size_t size = this->bank(bank).size();
    if (word * 2 > size) return kEpcStatusOverrun;
    // From word 2 of a 16-byte bank this gives (16 - 4) / 2 = 6 words. Starting exactly at the end
    // gives 0 words and an empty success; an odd last byte is left out.
    count = (size - word * 2) / 2;
  }
  return read_bytes(bank, word * 2, count * 2, out);
}

uint8_t EpcTag::write_bytes(uint8_t bank, size_t offset, const Bytes& data) {
  if (bank > 3) return kEpcStatusOverrun;
  Bytes& b = bank_ref(bank);
  // Range and locks are checked for the whole span before the copy, so a refused write changes
  // nothing. Banks are never resized here.
  if (offset > b.size() || data.size() > b.size() - offset) return kEpcStatusOverrun;
  if (!area_writable(bank, offset, data.size())) return kEpcStatusLocked;
  std::copy(data.begin(), data.end(), b.begin() + long(offset));
  if (bank == 1) refresh_epc();
  return 0;
}

uint8_t EpcTag::write_word(uint8_t bank, size_t word, uint8_t high, uint8_t low) {
  return write_bytes(bank, word * 2, Bytes{high, low});
}

// Derives the id from the PC word's length field and then recomputes the CRC, overwriting whatever
// a host wrote to word 0. A PC byte of 0x20 announces 4 words, so only the first 8 EPC bytes are
// reported although the bank keeps the rest.
void EpcTag::refresh_epc() {
  Bytes& e = banks_[1];
  const size_t words = e[2] >> 3;
  // The PC word can announce more words than the bank holds, so the length is cut to the bytes
  // present.
  const size_t n = std::min(words * 2, e.size() - 4);
  set_id(Bytes(e.begin() + 4, e.begin() + 4 + long(n)));
  const uint16_t crc = gen2_crc(e.data() + 2, 2 + n);
  e[0] = static_cast<uint8_t>(crc >> 8);
  e[1] = static_cast<uint8_t>(crc);
}

uint8_t EpcTag::apply_lock(uint32_t payload) {
  // Changes collect in a copy, so a refusal at a later area leaves the earlier areas untouched.
  std::array<std::array<bool, 2>, 5> next = locks_;
  for (size_t area = 0; area < 5; ++area) {
    for (size_t bit = 0; bit < 2; ++bit) {
      const unsigned shift = static_cast<unsigned>(9 - 2 * area - bit);
      if (!((payload >> (shift + 10)) & 1)) continue;  // not masked
      const bool value = (payload >> shift) & 1;
      // Compares with the old state: a permalocked area accepts a payload that repeats its current
      // bits, and one payload may set a lock and its permalock together.
      if (locks_[area][1] && locks_[area][bit] != value) return kEpcStatusLocked;
      next[area][bit] = value;
    }
  }
  locks_ = next;
  return 0;
}

// Writes bank 0 directly, most significant byte first, without consulting the locks.
void EpcTag::set_kill_password(uint32_t password) {
  for (int i = 0; i < 4; ++i) banks_[0][i] = static_cast<uint8_t>(password >> (24 - 8 * i));
}

void EpcTag::set_access_password(uint32_t password) {
  for (int i = 0; i < 4; ++i) banks_[0][4 + i] = static_cast<uint8_t>(password >> (24 - 8 * i));
}

uint32_t EpcTag::kill_password() const { return be32(banks_[0].data()); }

uint8_t EpcTag::kill(uint32_t password) {
  // A transponder whose kill password is 0 cannot be killed.
  if (password == 0 || password != kill_password()) return kEpcStatusKillRefused;
  killed_ = true;
  return 0;
}

// Bits count from the most significant bit of the bank's first byte. In bank 1 the EPC starts at
// pointer 32, after the CRC and PC words. A range reaching past the bank is a mismatch, not an
// error.
bool EpcTag::matches(uint8_t bank, size_t bit_pointer, size_t bit_count, const Bytes& mask) const {
  const Bytes& b = this->bank(bank);
  if (bit_pointer + bit_count > b.size() * 8 || mask.size() * 8 < bit_count) return false;
  for (size_t i = 0; i < bit_count; ++i) {
    const size_t at = bit_pointer + i;
    const bool have = (b[at / 8] >> (7 - at % 8)) & 1;
    const bool want = (mask[i / 8] >> (7 - i % 8)) & 1;
    if (have != want) return false;
  }
  return true;
}

uint8_t EpcTag::custom_command(const Bytes&, Bytes*) { return kEpcStatusNoAnswer; }

uint8_t EpcTag::transparent_command(const Bytes&, size_t, Bytes*) { return kEpcStatusNoAnswer; }

void note_reply(Reader& reader, const EpcTag& tag) { reader.state<EpcRadio>().last_rssi = tag.rssi; }

void add_epc_subcommand(Registry& registry, uint8_t sub, Handler handler) {
  registry.table<EpcSubcommands>().handlers[sub] = std::move(handler);
}

EpcTag* find_epc_tag(Field& field, const Bytes& target) {
  return field.find_if<EpcTag>([&](const EpcTag& t) {
    // The length test must come first, since std::equal reads target.size() bytes from the EPC.
    return !t.killed() && t.epc().size() >= target.size() &&
           std::equal(target.begin(), target.end(), t.epc().begin());
  });
}

// Each byte carries seven value bits, and its top bit says that another byte follows: 81 20 00
// decodes to 1 << 7 | 0x20 = 160, with the third byte ignored.
size_t decode_ebv(const uint8_t* three) {
  size_t value = 0;
  for (int i = 0; i < 3; ++i) {
    value = value << 7 | (three[i] & 0x7F);
    if (!(three[i] & 0x80)) break;
  }
  return value;
}

void install_epc(Registry& registry) {
  registry.handler(FrameKind::intprotv4, kEpcCommand, epc_command);

  registry.demo("epc", [](Reader& r) {
    r.field().place<EpcTag>(from_hex("E2 80 11 60 60 00 02 04 AA BB CC DD"));
    auto& wide = r.field().place<EpcTag>(from_hex("30 08 33 B2 DD D9 01 40 00 00 00 00 00 00 12 34"));
    // Only this demo transponder can be killed; the first keeps the zero password that kill()
    // refuses.
    wide.set_kill_password(0x12345678);
  });
}

}  // namespace zem::sim
