// SPDX-License-Identifier: Apache-2.0
// ISO 15693 models and the reader's ISO 15693 commands (see sim/iso15693.hpp).
#include "sim/iso15693.hpp"

#include <algorithm>

#include "sim/hf_passthrough.hpp"
#include "sim/install.hpp"

namespace zem::sim {

namespace {

// Reader statuses.
constexpr uint8_t kNoTransponder = 0x01;
// The no-transponder status for requests of FrameKind::len; no_transponder picks between this and
// 0x01.
constexpr uint8_t kNoTransponderLen = 0x05;
constexpr uint8_t kBadRequest = 0x02;
constexpr uint8_t kLocked = 0x0B;
constexpr uint8_t kRangeError = 0x11;
// Closes the series of read_uid_all, and is its only reply when no tag takes part.
constexpr uint8_t kSeriesEnd = 0x35;

// ISO 15693 request flag and error codes.
constexpr uint8_t kFlagAddressed = 0x20;
constexpr uint8_t kErrorFlag = 0x01;
constexpr uint8_t kErrorNotSupported = 0x01;
constexpr uint8_t kErrorUnknown = 0x0F;
constexpr uint8_t kErrorBlockMissing = 0x10;
constexpr uint8_t kErrorBlockLocked = 0x12;

constexpr uint8_t kOptionPaged = 0xA0;  // my-d pages as 8-byte blocks
// A my-d page is 8 data bytes plus bytes 8 and 9; byte 9 is the access byte. The block views show
// the 8 data bytes only, the page commands all ten.
constexpr size_t kPageSize = 10;
constexpr size_t kPageData = 8;
constexpr size_t kReservedPages = 3;
constexpr size_t kAccessByte = 9;
// Written to byte 9 of a page, this value also locks the page; see write_page and write_page_byte.
constexpr uint8_t kPageLockValue = 0x66;

// One row per chip. blocks * block_size is the size of the memory, and blocks - first_user_block
// the number of user blocks: for the EM4135, 49 - 13 = 36.
struct ChipData {
  Iso15693Chip chip;
  const char* name;
  uint8_t manufacturer;
  uint8_t chip_byte;   // u[5]
  uint8_t chip_bits;   // u[4] (the bits above the serial)
  size_t blocks;       // every block (my-d: pages)
  size_t block_size;   // my-d: page size
  size_t first_user_block;
};

// Rows are found by their chip field, not by position, so their order is free except for the
// first, which chip_data falls back to.
constexpr ChipData kChips[] = {
    {Iso15693Chip::icode_sli, "ICODE SLI", 0x04, 0x01, 0x00, 28, 4, 0},
    {Iso15693Chip::icode_slix, "ICODE SLIX", 0x04, 0x01, 0x10, 28, 4, 0},
    {Iso15693Chip::icode_slix_s, "ICODE SLIX-S", 0x04, 0x02, 0x10, 40, 4, 0},
    {Iso15693Chip::icode_slix_l, "ICODE SLIX-L", 0x04, 0x03, 0x10, 8, 4, 0},
    {Iso15693Chip::tagit_hfi_plus, "Tag-it HF-I Plus", 0x07, 0x00, 0x00, 64, 4, 0},
    {Iso15693Chip::fujitsu_mb89r118, "MB89R118", 0x08, 0x01, 0x00, 250, 8, 0},
    {Iso15693Chip::em4135, "EM4135", 0x16, 0x10, 0x00, 49, 8, 13},
    {Iso15693Chip::em4233, "EM4233", 0x16, 0x24, 0x00, 52, 4, 0},
    {Iso15693Chip::em4233slic, "EM4233SLIC", 0x16, 0x28, 0x00, 32, 4, 0},
    {Iso15693Chip::myd_srf55v10p, "my-d SRF55V10P", 0x05, 0x00, 0x00, 128, kPageSize, 0},
    {Iso15693Chip::myd_srf55v02p, "my-d SRF55V02P", 0x05, 0x01, 0x00, 32, kPageSize, 0},
};

const ChipData& chip_data(Iso15693Chip chip) {
  for (const ChipData& c : kChips) {
    if (c.chip == chip) return c;
  }
  return kChips[0];
}

// The UID is built least significant byte first, as it is sent. Serial 0x1A2B3C4D on an ICODE SLIX
// gives 4D 3C 2B 1A 10 01 04 E0. Byte 6 is the manufacturer code that air() compares for custom
// commands.
Bytes make_uid(const ChipData& c, uint32_t serial) {
  Bytes uid(8, 0);
  for (int i = 0; i < 4; ++i) uid[i] = static_cast<uint8_t>(serial >> (8 * i));
  uid[4] = c.chip_bits;
  uid[5] = c.chip_byte;
  uid[6] = c.manufacturer;
  uid[7] = 0xE0;
  return uid;
}

// Custom and proprietary commands carry the IC manufacturer code before the UID.
size_t uid_offset(uint8_t command) { return command >= 0xA0 && command <= 0xDF ? 3 : 2; }

Bytes error_answer(uint8_t code) { return {kErrorFlag, code}; }

// For failed accesses only: everything except "locked" becomes "block missing", so Access::ok must
// be handled before the call.
Bytes access_error(Access a) {
  return error_answer(a == Access::locked ? kErrorBlockLocked : kErrorBlockMissing);
}

uint8_t no_transponder(const Request& request) {
  return request.kind == FrameKind::len ? kNoTransponderLen : kNoTransponder;
}

Iso15693Tag* first_tag(Reader& reader) {
  return reader.field().find_if<Iso15693Tag>([](const Iso15693Tag& t) { return !t.quiet; });
}

// Reads 8 bytes from uid, so the caller must have checked the request length. A quiet tag is found
// too: being quiet silences a tag only for unaddressed requests.
Iso15693Tag* tag_by_uid(Reader& reader, const uint8_t* uid) {
  return reader.field().find<Iso15693Tag>(Bytes(uid, uid + 8));
}

// The flag lives in the reader's state, so a value set by command 0x21 holds for the later block
// commands, whichever tag they reach.
uint8_t option_flag(Reader& reader) { return reader.state<Iso15693ReaderState>().option_flag; }

Reply access_status(Access a) {
  switch (a) {
    case Access::ok:
      return ok();
    case Access::locked:
      return status_only(kLocked);
    default:
      return status_only(kRangeError);
  }
}

// ---------------------------------------------------------------------------
// Reader commands

Answer read_uid(Reader& reader, const Request& request) {
  if (!request.data.empty()) return status_only(kBadRequest);
  Iso15693Tag* tag = first_tag(reader);
  if (tag == nullptr) return status_only(no_transponder(request));
  return ok(tag->id());
}

// Classic 0x21 without the byte is the 125 kHz FDX-B read: not ours.
Answer set_option_flag(Reader& reader, const Request& request) {
  if (request.data.size() != 1) return pass();
  // Stored as it comes. The view functions compare it with 0xA0 only; every other value selects
  // the 4-byte view of a my-d.
  reader.state<Iso15693ReaderState>().option_flag = request.data[0];
  return ok();
}

// The whole series is built in this one call: one reply per tag that is not quiet, then the end
// status. Two such tags give three replies.
Answer read_uid_all(Reader& reader, const Request& request) {
  if (!request.data.empty()) return status_only(kBadRequest);
  reader.state<Iso15693ReaderState>().series_started++;
  std::vector<Reply> series;
  for (Iso15693Tag* tag : reader.field().all<Iso15693Tag>()) {
    if (!tag->quiet) series.push_back(ok(tag->id()));
  }
  series.push_back(status_only(kSeriesEnd));
  return series;
}

Answer stop_read_uid_all(Reader& reader, const Request& request) {
  if (!request.data.empty()) return status_only(kBadRequest);
  // Only the count changes here, since read_uid_all has already put its series together.
  reader.state<Iso15693ReaderState>().series_stopped++;
  return ok();
}

// The transponder of a block command: the first in the field, or the one whose UID
// follows the block number.
Iso15693Tag* block_target(Reader& reader, const Request& request, bool addressed) {
  if (!addressed) return first_tag(reader);
  return tag_by_uid(reader, request.data.data() + 1);
}

Answer read_block_common(Reader& reader, const Request& request, bool addressed) {
  // The block number alone, or the block number and 8 UID bytes. This check must come before
  // block_target, which reads the UID without looking at the length.
  if (request.data.size() != (addressed ? 9u : 1u)) return status_only(kBadRequest);
  Iso15693Tag* tag = block_target(reader, request, addressed);
  if (tag == nullptr) return status_only(no_transponder(request));
  auto block = tag->view_read(request.data[0], option_flag(reader));
  if (!block) return status_only(kRangeError);
  return ok(*block);
}

// The block size depends on the tag and on the option flag, so the data length can be checked only
// once the tag is known. An unaddressed write to an ICODE SLIX has 1 + 4 bytes, an addressed one 9
// + 4; a my-d under flag 0xA0 takes 8 data bytes instead of 4.
Answer write_block_common(Reader& reader, const Request& request, bool addressed) {
  const size_t head = addressed ? 9 : 1;
  if (request.data.size() <= head) return status_only(kBadRequest);
  Iso15693Tag* tag = block_target(reader, request, addressed);
  if (tag == nullptr) return status_only(no_transponder(request));
  const uint8_t flag = option_flag(reader);
  Bytes data(request.data.begin() + head, request.data.end());
  if (data.size() != tag->view_block_size(flag)) return status_only(kBadRequest);
  return access_status(tag->view_write(request.data[0], data, flag));
}

Answer read_block(Reader& r, const Request& q) { return read_block_common(r, q, false); }
Answer read_block_addressed(Reader& r, const Request& q) { return read_block_common(r, q, true); }
Answer write_block(Reader& r, const Request& q) { return write_block_common(r, q, false); }
Answer write_block_addressed(Reader& r, const Request& q) { return write_block_common(r, q, true); }

Answer lock_block(Reader& reader, const Request& request) {
  if (request.data.size() != 1) return status_only(kBadRequest);
  Iso15693Tag* tag = first_tag(reader);
  if (tag == nullptr) return status_only(no_transponder(request));
  return access_status(tag->view_lock(request.data[0], option_flag(reader)));
}

Iso15693Tag* first_myd(Reader& reader) {
  return reader.field().find_if<Iso15693Tag>(
      [](const Iso15693Tag& t) { return !t.quiet && t.is_myd(); });
}

// The request is page, index within the page, value. Index 9 with value 0x66 locks the page as
// well.
Answer myd_write_byte(Reader& reader, const Request& request) {
  if (request.data.size() != 3) return status_only(kBadRequest);
  Iso15693Tag* tag = first_myd(reader);
  if (tag == nullptr) return status_only(no_transponder(request));
  return access_status(tag->write_page_byte(request.data[0], request.data[1], request.data[2]));
}

// 0xE8, first step: 05 [UID] a b 00 c; second step: p 05 [UID] X(4) Y(8) Z(4).
Answer myd_authenticate(Reader& reader, const Request& request) {
  // The length tells the four forms apart. First step: 1 + 4 = 5 bytes, or 13 with a UID. Second
  // step: 2 + 16 = 18 bytes, or 26 with a UID. The 0x05 is at index 0 in the first step and at
  // index 1 in the second, so the UID starts at 1 or 2.
  const Bytes& q = request.data;
  const uint8_t* uid = nullptr;
  if (q.size() == 13 && q[0] == 0x05) {
    uid = q.data() + 1;
  } else if (q.size() == 26 && q[1] == 0x05) {
    uid = q.data() + 2;
  } else if (!((q.size() == 5 && q[0] == 0x05) || (q.size() == 18 && q[1] == 0x05))) {
    return status_only(kBadRequest);
  }
  Iso15693Tag* tag = uid != nullptr ? tag_by_uid(reader, uid) : first_myd(reader);
  // A UID may name a chip that is not a my-d; that counts as no transponder.
  if (tag == nullptr || !tag->is_myd()) return status_only(no_transponder(request));
  return ok(tag->authenticate(q));
}

struct CommandRow {
  uint16_t command;
  Answer (*handler)(Reader&, const Request&);
};

// Shared by install_commands, which fills a registry, and install_iso15693_commands, which sets
// the handlers on a reader; a new row reaches both.
constexpr CommandRow kCommands[] = {
    {0x20, read_uid},
    {0x21, set_option_flag},
    {0x22, read_uid_all},
    {0x28, stop_read_uid_all},
    {0x41, read_block},
    {0x43, read_block_addressed},
    {0x61, write_block},
    {0x65, write_block_addressed},
    {0x62, lock_block},
    {0x63, myd_write_byte},
    {0xE8, myd_authenticate},
};

void install_commands(Registry& registry) {
  for (const CommandRow& row : kCommands) registry.handler(kAnyBuiltinKind, row.command, row.handler);
}

// The pass-through: a tag hears the requests addressed to it, and the unaddressed ones
// unless it is quiet.
std::optional<Bytes> pass_through(Reader&, Transponder& transponder, const Bytes& request,
                                  const Iso15693Carrier& carrier) {
  // Other transponder models, and requests too short for flags and a command, get no answer from
  // here.
  auto* tag = dynamic_cast<Iso15693Tag*>(&transponder);
  if (tag == nullptr || request.size() < 2) return std::nullopt;
  if ((request[0] & kFlagAddressed) != 0) {
    // The UID starts at byte 2, or at byte 3 when a manufacturer code precedes it. The length
    // check keeps the comparison inside the request.
    const size_t at = uid_offset(request[1]);
    if (request.size() < at + 8) return std::nullopt;
    if (tag->id() != Bytes(request.begin() + long(at), request.begin() + long(at + 8))) return std::nullopt;
  } else if (tag->quiet) {
    return std::nullopt;
  }
  // air() does not look at quiet itself, so the test above has to come first.
  auto answer = tag->air(request);
  if (!answer) return std::nullopt;
  // Under 0x7E the answer carries its CRC, low byte first; for the other carriers it is returned
  // without one.
  if (carrier.command == 0x7E) {
    uint16_t crc = iso15693_crc(answer->data(), answer->size());
    answer->push_back(static_cast<uint8_t>(crc & 0xFF));
    answer->push_back(static_cast<uint8_t>(crc >> 8));
  }
  return answer;
}

}  // namespace

const char* chip_name(Iso15693Chip chip) { return chip_data(chip).name; }

void install_iso15693_commands(Reader& reader) {
  for (const CommandRow& row : kCommands) {
    for (FrameKind kind : kAnyBuiltinKind) reader.set_handler(kind, row.command, row.handler);
  }
}

// The complement of crc16. The operator ~ works on an int, so the cast brings the result back to
// 16 bits: 0x1234 becomes 0xEDCB.
uint16_t iso15693_crc(const uint8_t* data, size_t n) {
  return static_cast<uint16_t>(~crc16(data, n));
}

Iso15693Tag::Iso15693Tag(Iso15693Chip chip, uint32_t serial)
    : Transponder(make_uid(chip_data(chip), serial),
                  chip_data(chip).blocks * chip_data(chip).block_size, chip_data(chip).block_size),
      chip_(chip),
      first_user_block_(chip_data(chip).first_user_block),
      user_blocks_(chip_data(chip).blocks - chip_data(chip).first_user_block) {
  if (is_myd()) {
    // Pages 0 and 1 carry the UID, page 2 the configuration; the access bytes of the
    // reserved pages say "locked".
    std::copy(id().begin(), id().end(), memory().begin());
    // The access byte is what a page read shows, the lock is what page_locked reports; both are
    // set so that they agree.
    for (size_t page = 0; page < kReservedPages; ++page) {
      memory()[page * kPageSize + kAccessByte] = kPageLockValue;
      lock_block(page);
    }
    // A my-d gets no NDEF formatting: offset 0 holds its UID.
    return;
  }
  // Formatted for NDEF, as the chips leave the factory: a capability container in the
  // first user block (magic, version 1.0 with free access, the data area size / 8, the
  // multiple-block read), then an empty NDEF message TLV and the terminator.
  const size_t at = first_user_block_ * block_size();
  // The first 4 user bytes are the container itself and do not count. ICODE SLIX: (28 * 4 - 4) / 8
  // = 13. The cap keeps the value within one byte; the largest in the table is the MB89R118 with
  // (2000 - 4) / 8 = 249. A chip needs at least 4 user bytes, or the unsigned subtraction wraps.
  const size_t data = std::min<size_t>((user_blocks_ * block_size() - 4) / 8, 0xFF);
  const Bytes formatted = {0xE1, 0x40, static_cast<uint8_t>(data), 0x01, 0x03, 0x00, 0xFE};
  std::copy(formatted.begin(), formatted.end(), memory().begin() + static_cast<long>(at));
}

bool Iso15693Tag::is_myd() const {
  return chip_ == Iso15693Chip::myd_srf55v10p || chip_ == Iso15693Chip::myd_srf55v02p;
}

size_t Iso15693Tag::view_block_size(uint8_t flag) const {
  if (!is_myd()) return block_size();
  return flag == kOptionPaged ? kPageData : 4;
}

// The paged view counts all pages, reserved ones included: 128 on the SRF55V10P. Its 4-byte view
// leaves out the 3 reserved pages and the last one and makes two blocks of each other page: 2 *
// (128 - 3 - 1) = 248.
size_t Iso15693Tag::view_block_count(uint8_t flag) const {
  if (!is_myd()) return block_count();
  // The last page of the 4-byte view is the chip's own.
  return flag == kOptionPaged ? block_count() : 2 * (block_count() - kReservedPages - 1);
}

// Flag 0 selects the 4-byte view: 248 * 4 = 992 bytes on the SRF55V10P.
size_t Iso15693Tag::user_bytes() const {
  if (is_myd()) return view_block_count(0) * 4;
  return user_blocks_ * block_size();
}

// Unlike the 4-byte view this includes the last page, so the SRF55V10P has (128 - 3) * 8 = 1000
// bytes here.
size_t Iso15693Tag::user_bytes_paged() const {
  return is_myd() ? (block_count() - kReservedPages) * kPageData : user_bytes();
}

std::optional<Bytes> Iso15693Tag::view_read(size_t block, uint8_t flag) const {
  if (block >= view_block_count(flag)) return std::nullopt;
  if (!is_myd()) return read_block(block);
  Bytes out;
  if (flag == kOptionPaged) {
    read(block * kPageSize, kPageData, &out);
  } else {
    // Two 4-byte blocks share a page, starting at page 3. Block 5 is the second half of page 3 + 5
    // / 2 = 5, at offset 5 * 10 + 4 = 54. view_write must use the same mapping.
    read((kReservedPages + block / 2) * kPageSize + (block % 2) * 4, 4, &out);
  }
  return out;
}

// Data of the wrong length is reported as out of range too. write_block_common checks the length
// beforehand to give its own status; over the air such a write ends as "block missing".
Access Iso15693Tag::view_write(size_t block, const Bytes& data, uint8_t flag) {
  if (block >= view_block_count(flag) || data.size() != view_block_size(flag)) {
    return Access::out_of_range;
  }
  if (!is_myd()) return write_block(block, data);
  if (flag == kOptionPaged) return write(block * kPageSize, data);
  return write((kReservedPages + block / 2) * kPageSize + (block % 2) * 4, data);
}

// On a my-d the lock covers a whole page, so in the 4-byte view locking block 4 also locks block
// 5. On the other chips locking a block again still returns ok.
Access Iso15693Tag::view_lock(size_t block, uint8_t flag) {
  if (block >= view_block_count(flag)) return Access::out_of_range;
  if (!is_myd()) {
    lock_block(block);
    return Access::ok;
  }
  const size_t page = flag == kOptionPaged ? block : kReservedPages + block / 2;
  return write_page_byte(page, kAccessByte, kPageLockValue);
}

bool Iso15693Tag::view_locked(size_t block, uint8_t flag) const {
  if (!is_myd()) return is_locked(block);
  return page_locked(flag == kOptionPaged ? block : kReservedPages + block / 2);
}

std::optional<Bytes> Iso15693Tag::read_page(size_t page) const {
  if (!is_myd() || page >= block_count()) return std::nullopt;
  return read_block(page);
}

Access Iso15693Tag::write_page(size_t page, const Bytes& ten, bool restricted) {
  if (!is_myd() || page >= block_count() || ten.size() != kPageSize) return Access::out_of_range;
  Bytes data = ten;
  if (restricted) {
    // A restricted write can set bits but not clear them: 0x30 written over 0x0F leaves 0x3F.
    for (size_t i = 0; i < kPageSize; ++i) data[i] |= memory()[page * kPageSize + i];
  }
  Access a = write_block(page, data);
  // Tests the merged bytes, not the ones passed in: a restricted write of 0x06 over an access byte
  // of 0x60 gives 0x66 and locks the page. A failed write leaves the lock state alone.
  if (a == Access::ok && data[kAccessByte] == kPageLockValue) lock_block(page);
  return a;
}

// Overwrites a single byte without merging. view_lock uses it with index 9 to lock a my-d page.
Access Iso15693Tag::write_page_byte(size_t page, size_t index, uint8_t value) {
  if (!is_myd() || page >= block_count() || index >= kPageSize) return Access::out_of_range;
  Access a = write(page * kPageSize + index, Bytes{value});
  if (a == Access::ok && index == kAccessByte && value == kPageLockValue) lock_block(page);
  return a;
}

bool Iso15693Tag::page_locked(size_t page) const { return is_myd() && is_locked(page); }

// The answer depends only on the request and the UID: both are folded into one seed byte, modulo
// 256, and the 16 bytes rise from it in steps of 0x3B. Seed 0x10 gives 10 4B 86 and so on. The
// tag's state does not change.
Bytes Iso15693Tag::authenticate(const Bytes& request) const {
  uint8_t seed = 0;
  for (uint8_t b : request) seed = static_cast<uint8_t>(seed * 31 + b);
  for (uint8_t b : id()) seed = static_cast<uint8_t>(seed * 31 + b);
  Bytes answer(16);
  for (size_t i = 0; i < 16; ++i) answer[i] = static_cast<uint8_t>(seed + 0x3B * i);
  return answer;
}

// q holds the flags, the command, the manufacturer code for custom commands, the UID if addressed,
// then the parameters. The parameter lengths are checked exactly, so q must come without its CRC.
// nullopt means silence; answers start with 0x00, or with 0x01 and an error code.
std::optional<Bytes> Iso15693Tag::air(const Bytes& q) {
  if (q.size() < 2) return std::nullopt;
  const uint8_t command = q[1];
  const bool custom = uid_offset(command) == 3;
  if (custom && (q.size() < 3 || q[2] != id()[6])) return std::nullopt;  // another maker's
  size_t at = uid_offset(command);
  if ((q[0] & kFlagAddressed) != 0) {
    if (q.size() < at + 8 || !std::equal(id().begin(), id().end(), q.begin() + at)) {
      return std::nullopt;
    }
    // Steps over the UID so that p holds the parameters alone. For an addressed 0x20 they start at
    // 2 + 8 = 10, for an addressed 0xA0 at 11.
    at += 8;
  }
  const Bytes p(q.begin() + at, q.end());
  // The ISO view of every chip: 4-byte blocks for my-d, the chip's blocks for others.
  const uint8_t iso_view = 0x01;
  // These commands use the fixed ISO view, so the option flag stored in the reader has no effect
  // on them.
  switch (command) {
    case 0x20: {  // read single block
      if (p.size() != 1) return error_answer(kErrorUnknown);
      auto block = view_read(p[0], iso_view);
      if (!block) return error_answer(kErrorBlockMissing);
      Bytes out{0x00};
      out.insert(out.end(), block->begin(), block->end());
      return out;
    }
    case 0x23: {  // read multiple blocks, addressed: the first block and the count - 1
      // Unaddressed, the models leave the command to the other ISO 15693 transponders
      // of the demo field (the variosens label answers it).
      if ((q[0] & kFlagAddressed) == 0) return std::nullopt;
      if (p.size() != 2 || is_myd()) return error_answer(kErrorUnknown);
      Bytes out{0x00};
      // Parameters 04 02 read blocks 4, 5 and 6. The size_t counter can pass 255 without wrapping.
      // One block beyond the end turns the whole answer into an error, and the blocks read so far
      // are dropped.
      for (size_t b = p[0]; b <= size_t{p[0]} + p[1]; ++b) {
        auto block = view_read(b, iso_view);
        if (!block) return error_answer(kErrorBlockMissing);
        out.insert(out.end(), block->begin(), block->end());
      }
      return out;
    }
    case 0x21: {  // write single block
      if (p.size() < 2) return error_answer(kErrorUnknown);
      Access a = view_write(p[0], Bytes(p.begin() + 1, p.end()), iso_view);
      if (a != Access::ok) return access_error(a);
      return Bytes{0x00};
    }
    case 0x22: {  // lock block
      if (p.size() != 1) return error_answer(kErrorUnknown);
      // Checked first because view_lock returns ok for an already locked block on chips other than
      // my-d.
      if (view_locked(p[0], iso_view)) return error_answer(kErrorBlockLocked);
      Access a = view_lock(p[0], iso_view);
      if (a != Access::ok) return access_error(a);
      return Bytes{0x00};
    }
    case 0x27:  // write AFI
    case 0x29:  // write DSFID
      // The conditional selects the member to assign; command 0x2B reports both values later.
      if (p.size() != 1) return error_answer(kErrorUnknown);
      (command == 0x27 ? afi : dsfid) = p[0];
      return Bytes{0x00};
    case 0x2B: {  // get system information: DSFID, AFI, memory size and IC reference
      Bytes out{0x00, 0x0F};
      out.insert(out.end(), id().begin(), id().end());
      out.push_back(dsfid);
      out.push_back(afi);
      // Count and size are sent less one: 28 blocks of 4 bytes become 1B 03, the 248 blocks of an
      // SRF55V10P become F7 03.
      out.push_back(static_cast<uint8_t>(view_block_count(iso_view) - 1));
      out.push_back(static_cast<uint8_t>(view_block_size(iso_view) - 1));
      out.push_back(ic_reference);
      return out;
    }
    case 0x2C: {  // get multiple block security status: count + 1 blocks
      if (p.size() != 2) return error_answer(kErrorUnknown);
      const size_t first = p[0];
      // The sum is formed as unsigned int, so a count byte of 0xFF means 256 blocks rather than 0.
      // The range is checked as a whole before any status is added.
      const size_t blocks = p[1] + 1u;
      if (first + blocks > view_block_count(iso_view)) return error_answer(kErrorBlockMissing);
      Bytes out{0x00};
      for (size_t b = first; b < first + blocks; ++b) out.push_back(view_locked(b, iso_view) ? 1 : 0);
      return out;
    }
    case 0xA0:  // custom: my-d page commands
      break;
    default:
      return std::nullopt;
  }
  // The parameters are the sub-command, the page number low byte first, then data. 10 7F 00 reads
  // page 127. Other chips and shorter requests stay silent.
  if (!is_myd() || p.size() < 3) return std::nullopt;
  const uint8_t sub = p[0];
  const size_t page = p[1] | (size_t{p[2]} << 8);
  const Bytes data(p.begin() + 3, p.end());
  // Reads the page when it is called, so after a write it returns what is stored then, merged bits
  // included.
  auto page_answer = [&]() -> Bytes {
    auto content = read_page(page);
    if (!content) return error_answer(kErrorBlockMissing);
    Bytes out{0x00};
    out.insert(out.end(), content->begin(), content->end());
    return out;
  };
  switch (sub) {
    case 0x10:  // read page; the 4 optional bytes are the host's challenge
      // Only the length of the challenge matters; its bytes do not enter the answer.
      if (!data.empty() && data.size() != 4) return error_answer(kErrorUnknown);
      return page_answer();
    case 0x30:  // write page; 8 data bytes and 4 authentication bytes keep bytes 8 and 9
      if (data.size() == kPageData + 4) {
        auto content = read_page(page);
        if (!content) return error_answer(kErrorBlockMissing);
        Bytes ten(data.begin(), data.begin() + kPageData);
        // Bytes 8 and 9 are taken from the stored page because write_page needs all ten; the
        // access byte thus keeps its value.
        ten.insert(ten.end(), content->begin() + kPageData, content->end());
        Access a = write_page(page, ten, false);
        if (a != Access::ok) return access_error(a);
        return Bytes{0x00};
      }
      // With any other length 0x30 is handled as a plain write of ten bytes.
      [[fallthrough]];
    case 0x00:  // restricted write
    case 0xB0:  // write and read back
    case 0x80: {  // restricted write and read back
      if (data.size() != kPageSize) return error_answer(kErrorUnknown);
      // 0x00 and 0x80 merge with the stored bits, 0x30 and 0xB0 overwrite them.
      Access a = write_page(page, data, sub == 0x00 || sub == 0x80);
      if (a != Access::ok) return access_error(a);
      if (sub == 0xB0 || sub == 0x80) return page_answer();
      return Bytes{0x00};
    }
    default:
      // An unknown sub-command is answered with an error, whereas an unknown command leaves the
      // tag silent.
      return error_answer(kErrorNotSupported);
  }
}

void install_iso15693(Registry& registry) {
  install_commands(registry);
  add_iso15693_responder(registry, pass_through);

  registry.demo("iso15693", [](Reader& r) {
    // Placed before the my-d. The my-d commands 0x63 and 0xE8 skip it, as first_myd takes my-d
    // chips only.
    r.field().place<Iso15693Tag>(Iso15693Chip::icode_slix, 0x1A2B3C4Du);
    r.field().place<Iso15693Tag>(Iso15693Chip::myd_srf55v10p, 0x00C0FFEEu);
  });
}

}  // namespace zem::sim
