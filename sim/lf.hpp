// SPDX-License-Identifier: Apache-2.0
// 125 kHz transponder models of the virtual reader: the kinds whose identifier the
// reader decodes itself (Unique, FDX-B, PSK in two variants) and Titan transponders
// with 4-byte blocks. The reader hands every identifier to the host as 8 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/reader.hpp"

namespace zem::sim {

// Statuses the reader answers to the 125 kHz commands.
inline constexpr uint8_t kLfNoTransponder = 0x01;  // no transponder of that kind in the field
inline constexpr uint8_t kLfBadRequest = 0x02;     // the request's data have the wrong size
inline constexpr uint8_t kLfOutOfRange = 0x03;     // no such Titan block
inline constexpr uint8_t kLfLocked = 0x04;         // the Titan block is write-protected

// A transponder whose identifier the reader decodes and delivers as 8 bytes (a
// shorter identifier is padded with zero bytes, a longer one cut).
class LfIdentifierTag : public Transponder {
 public:
  explicit LfIdentifierTag(Bytes id);
};

// Answers command 0x01.
class UniqueTag : public LfIdentifierTag {
 public:
  using LfIdentifierTag::LfIdentifierTag;
  std::string name() const override { return "unique"; }
};

// Answers command 0x21 with its 8 bytes as they come off the air (the reader does not
// split them into country code and national number).
class FdxbTag : public LfIdentifierTag {
 public:
  using LfIdentifierTag::LfIdentifierTag;
  std::string name() const override { return "fdxb"; }
};

// Answers command 0x10 (variant 1) or 0x11 (variant 2), never both.
class PskTag : public LfIdentifierTag {
 public:
  PskTag(int variant, Bytes id) : LfIdentifierTag(std::move(id)), variant_(variant) {}
  std::string name() const override { return variant_ == 1 ? "psk-1" : "psk-2"; }
  int variant() const { return variant_; }

 private:
  int variant_;
};

// A Titan transponder: kTitanBlocks blocks of 4 bytes, read with 0x13 and written with
// 0x12; block 32 holds its 4-byte identifier.
class TitanTag : public Transponder {
 public:
  static constexpr size_t kBlocks = 40;
  static constexpr size_t kIdentifierBlock = 32;
  // id: the 4 bytes of block 32.
  explicit TitanTag(Bytes id);
  std::string name() const override { return "titan"; }
};

}  // namespace zem::sim
