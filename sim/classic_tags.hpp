// SPDX-License-Identifier: Apache-2.0
// Classic 13.56 MHz transponder models of the virtual reader: zemd, zemg, PicoTag,
// I-CODE1 and ICU, with the reader commands that reach them. Each model keeps its
// memory, lock bits, codes and checksums, so that a read after a write returns what
// was written and a write to a locked block is refused with kTagLocked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/reader.hpp"

namespace zem::sim {

// Statuses the reader answers to these families' commands.
inline constexpr uint8_t kTagNone = 0x01;        // no transponder of that family in the field
inline constexpr uint8_t kTagBadRequest = 0x02;  // the request's data have the wrong size
inline constexpr uint8_t kTagOutOfRange = 0x03;  // no such block or address
inline constexpr uint8_t kTagLocked = 0x04;      // the block or byte is write-protected
inline constexpr uint8_t kTagProtected = 0x05;   // a protect code must be sent first
inline constexpr uint8_t kTagWrongCode = 0x06;   // a protect code that does not match

// zemd: an 8-byte read-only code, 16-byte blocks (block 0x80 is the code), a lock bit
// that freezes the code, read and write protect codes (all zero: no protection) and a
// temperature sensor. The code kind answers the read-only-code read 0x88, the
// read-only kind only 0x8C.
class ZemdTag : public Transponder {
 public:
  enum class Kind : uint8_t { code, read_only };
  static constexpr size_t kBlocks = 16;
  explicit ZemdTag(Bytes code, Kind kind = Kind::code);
  std::string name() const override { return kind == Kind::code ? "zemd" : "zemd-ro"; }

  Kind kind;
  bool lock_bit = false;
  Bytes read_protect_code = Bytes(8, 0x00);
  Bytes write_protect_code = Bytes(8, 0x00);
  bool read_open = false;   // the read protect code was sent
  bool write_open = false;  // the write protect code was sent
  Bytes pending_code;       // the 16 bytes of the last 0x0B
  uint8_t temperature_raw = 44;  // 22.0 degrees Celsius
};

// Transponders whose 8-byte configuration block is reached through the 8-byte block
// commands (0xB7, 0xB6) as block 1 and through 0xB3; both answer the UID command 0xB1.
class ConfigBlockTag : public Transponder {
 public:
  using Transponder::Transponder;
  virtual std::optional<Bytes> read_8(size_t block) const = 0;
  virtual Access write_8(size_t block, const Bytes& data) = 0;
  virtual Bytes config() const = 0;
};

// zemg: UID, read-only code, 16-byte blocks, a lock bit that freezes the configuration
// block, and block locks in configuration byte 3 (0x30 locks block 0, 0x40 block 1).
class ZemgTag : public ConfigBlockTag {
 public:
  static constexpr size_t kBlocks = 250;  // 125 for each of the two mode areas
  ZemgTag(Bytes uid, Bytes ro_code, bool flagged = false);
  std::string name() const override { return "zemg"; }
  std::optional<Bytes> read_8(size_t block) const override;
  Access write_8(size_t block, const Bytes& data) override;
  Bytes config() const override { return config_block; }
  // Mode bit 0x40 selects the upper area (blocks from 125).
  static size_t address(uint8_t mode, uint8_t block) { return block + ((mode & 0x40) ? 125 : 0); }
  bool block_locked(size_t block) const;

  Bytes ro_code;
  Bytes config_block = Bytes(8, 0x00);
  bool lock_bit = false;
};

// PicoTag: 8-byte blocks; block 0 the UID, block 1 the configuration, whose byte 3 bit
// b - 6 must be set for block b (6..12) to be written.
class PicoTagTag : public ConfigBlockTag {
 public:
  static constexpr size_t kBlocks = 32;
  explicit PicoTagTag(Bytes uid, bool flagged = false);
  std::string name() const override { return "picotag"; }
  std::optional<Bytes> read_8(size_t block) const override { return read_block(block); }
  Access write_8(size_t block, const Bytes& data) override;
  Bytes config() const override { return *read_block(1); }
};

// I-CODE1: 16 blocks of 4 bytes; blocks 0 and 1 the serial number (never written),
// block 2 the access bits (they can only be cleared; block n is writable while both of
// its bits are set), block 4 family and application code.
class Icode1Tag : public Transponder {
 public:
  static constexpr size_t kBlocks = 16;
  explicit Icode1Tag(Bytes serial);
  std::string name() const override { return "icode1"; }
  bool writable(size_t block) const;
};

// ICU: the 19-byte image: 12 user bytes, the CRC-16/CCITT-FALSE of them (high byte
// first) and the 5-byte UID, which cannot be written.
class IcuTag : public Transponder {
 public:
  explicit IcuTag(Bytes uid, Bytes user = Bytes(12, 0x00));
  std::string name() const override { return "icu"; }
  // Sets bytes 12 and 13 to the checksum of the user bytes.
  void seal();
};

// CRC-16/CCITT-FALSE (check value 0x29B1 over "123456789").
uint16_t crc16_ccitt_false(const Bytes& data);

}  // namespace zem::sim
