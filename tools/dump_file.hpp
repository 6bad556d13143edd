// SPDX-License-Identifier: Apache-2.0
// The memory image of a transponder as zemctl dump writes it and zemctl restore reads
// it back: the blocks with their numbers, byte addresses and lock state, and the JSON
// dump file (tools/schemas/dump-file.schema.json describes it).
//
// Addresses: a block's `number` counts as the family does (an ISO 15693 block, an
// Ultralight or NTAG page, an EPC word); its byte `address` is the one that zemctl read
// and write (c_readbytes, c_writebytes) take for the same bytes. On an Ultralight or
// NTAG the generic byte address 0 is the first byte of page 4, the first user page, so
// the header pages 0 to 3 (UID, lock bytes, capability container) have no byte address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zemctl::dump {

inline constexpr int kFormatVersion = 2;  // what dump writes; restore reads 1 and 2
inline constexpr const char* kFormatName = "zemctl-dump";

// What restore may do with a block of the transponder.
enum class Access {
  writable,  // written when the dump differs
  header,    // never written (a UID page, the EPC and TID banks)
  locked,    // locked on the transponder: cannot be written
  one_way,   // writing cannot be undone (lock bytes, OTP, capability container): --force
};
const char* access_name(Access a);  // "writable", "header", "locked", "one-way"

struct Block {
  int bank = -1;                    // EPC bank, -1 for a memory without banks
  uint32_t number = 0;              // block, page or word number as the family counts
  std::optional<uint32_t> address;  // byte address as zemctl read/write take it
  std::vector<uint8_t> data;
  std::optional<bool> locked;       // ISO 15693: the lock state, when the transponder tells it
  Access access = Access::writable;
  std::string what;                 // what the block holds when it is not plain memory ("UID", "lock bytes")
};

struct Memory {
  std::string family;        // "iso15693", "hf14a", "epc"
  std::vector<uint8_t> id;   // as the library reports it (ISO 15693: least significant byte first)
  uint32_t type = 0;         // the library's transponder type code
  std::string type_name;     // zem_transponder_type_name
  uint32_t block_size = 0;
  std::vector<Block> blocks;
};

// The transponder's identifier as dump shows it: an ISO 15693 UID most significant
// byte first (E0 ...), others as the library reports them.
std::vector<uint8_t> shown_id(const std::string& family, const std::vector<uint8_t>& id);

// The unit a family counts blocks in ("block", "page", "word") and a block's name
// ("page 3", "bank 3 word 4").
std::string unit_of(const std::string& family);
std::string name_of(const std::string& family, const Block& b);

// The JSON dump file of a memory (format version 2); tool is "zemctl 16.85", date an
// ISO 8601 UTC time.
std::string to_json(const Memory& m, const std::string& tool, const std::string& date);

// A dump file read back. Refuses (std::invalid_argument with the reason) anything
// that is not a complete dump: malformed or truncated JSON, a missing, unknown or
// ill-typed field, a block count that does not match, a block listed twice, an
// address that is not the block's. Reads format version 1 (the files of zemctl before
// the format had a version: family, id, block_size and blocks of byte addresses) too.
struct Saved {
  int version = kFormatVersion;
  std::string family;
  std::vector<uint8_t> id;  // as the library reports it
  std::optional<uint32_t> type;
  std::string type_name;
  uint32_t block_size = 0;
  std::vector<Block> blocks;
};
Saved parse(const std::string& text);

// The byte address that zemctl read/write give a block of a family (none for the header
// pages of an Ultralight or NTAG).
std::optional<uint32_t> address_of(const std::string& family, uint32_t number, uint32_t block_size);

std::string hex(const std::vector<uint8_t>& bytes);  // compact upper-case
// Hex bytes ("E0040110", either case); none when empty, odd or not hex.
std::optional<std::vector<uint8_t>> from_hex(const std::string& text);

}  // namespace zemctl::dump
