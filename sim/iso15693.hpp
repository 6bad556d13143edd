// SPDX-License-Identifier: Apache-2.0
// ISO 15693 transponder models of the virtual reader, and the reader's ISO 15693
// commands.
//
// UIDs are kept in the order in which the reader delivers them (the air order):
// byte 7 is 0xE0, byte 6 the IC manufacturer code, bytes 5 and 4 carry the maker's
// chip bits. The models and their data-sheet figures:
//
//   chip                      manufacturer  chip bits             user blocks
//   NXP ICODE SLI             0x04          u5 0x01, u4 bits 00   28 x 4 bytes
//   NXP ICODE SLIX            0x04          u5 0x01, u4 bits 10   28 x 4
//   NXP ICODE SLIX-S          0x04          u5 0x02, u4 bit 0x10  40 x 4
//   NXP ICODE SLIX-L          0x04          u5 0x03, u4 bit 0x10   8 x 4
//   TI Tag-it HF-I Plus       0x07          u5 0x00               64 x 4
//   Fujitsu MB89R118          0x08          u5 0x01              250 x 8
//   EM4135                    0x16          u5 0x10 (code 4)      36 x 8 after 13 system blocks
//   EM4233                    0x16          u5 0x24 (code 9)      52 x 4
//   EM4233SLIC                0x16          u5 0x28 (code 10)     32 x 4
//   Infineon my-d SRF55V10P   0x05          u5 0x00              128 pages of 10 bytes
//   Infineon my-d SRF55V02P   0x05          u5 0x01               32 pages of 10 bytes
//
// my-d memory is paged: a page holds 8 data bytes and 2 more (byte 9 the access byte;
// 0x66 there locks the page). Pages 0 to 2 hold the UID and configuration. The reader
// shows the pages in one of two ways, chosen by the option flag (command 0x21): with
// 0xA0 block N is the 8 data bytes of page N; otherwise 4-byte blocks count from page
// 3 (block b: page 3 + b / 2, half b % 2).
//
// Reader commands (every frame kind): 0x20 UID of the first transponder, 0x21 option
// flag, 0x22 every UID in a series of answers ended by status 0x35, 0x28 stop,
// 0x41/0x43 read a block (unaddressed / block then UID), 0x61/0x65 write one, 0x62
// lock one, 0x63 my-d byte write (page, index, value), 0xE8 my-d authentication.
// Reader statuses: 0x01 no transponder (0x05 in a LEN frame), 0x02 bad request, 0x0B
// block locked, 0x11 block out of range.
//
// Through the pass-through (0x7E, 0x7C) the models answer ISO 15693 requests: read and
// write single block (0x20, 0x21), lock block (0x22), read multiple blocks (0x23,
// addressed only, not on my-d chips), write AFI and DSFID (0x27, 0x29), get system
// information (0x2B), get multiple block security status (0x2C), and on my-d chips the
// custom command 0xA0 05 with the page commands 0x10 read, 0x30 write (10 bytes, or 8
// data bytes and 4 authentication bytes, which leave bytes 8 and 9), 0x00 restricted
// write (bits are only set), 0xB0 write and read back, 0x80 restricted write and read
// back. On 0x7E the reader hands the answer back with the transponder's two CRC bytes
// (ISO 15693 CRC, low byte first); on 0x7C without them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/reader.hpp"

namespace zem::sim {

enum class Iso15693Chip : uint8_t {
  icode_sli,
  icode_slix,
  icode_slix_s,
  icode_slix_l,
  tagit_hfi_plus,
  fujitsu_mb89r118,
  em4135,
  em4233,
  em4233slic,
  myd_srf55v10p,
  myd_srf55v02p,
};
const char* chip_name(Iso15693Chip chip);

// The ISO 15693 CRC (reflected 0x8408, initial 0xFFFF, complemented; check value
// 0x906E over "123456789").
uint16_t iso15693_crc(const uint8_t* data, size_t n);

class Iso15693Tag : public Transponder {
 public:
  // serial: the 4 (my-d: 5) low UID bytes that are the chip's own serial number;
  // the maker's bytes come from the chip.
  Iso15693Tag(Iso15693Chip chip, uint32_t serial);
  std::string name() const override { return chip_name(chip_); }

  Iso15693Chip chip() const { return chip_; }
  bool is_myd() const;
  // The blocks the reader's block commands address, as the option flag shows them.
  size_t view_block_size(uint8_t option_flag) const;
  size_t view_block_count(uint8_t option_flag) const;
  std::optional<Bytes> view_read(size_t block, uint8_t option_flag) const;
  Access view_write(size_t block, const Bytes& data, uint8_t option_flag);
  Access view_lock(size_t block, uint8_t option_flag);
  bool view_locked(size_t block, uint8_t option_flag) const;
  // The user memory that a host may use in bytes (reserved blocks excluded), in the
  // 4-byte view and, for my-d chips, in the page view.
  size_t user_bytes() const;
  size_t user_bytes_paged() const;
  // The first block that holds user data (system blocks before it).
  size_t first_user_block() const { return first_user_block_; }

  // my-d pages (10 bytes each).
  std::optional<Bytes> read_page(size_t page) const;
  // restricted: bits are only set (the page's bytes are ORed with the data).
  Access write_page(size_t page, const Bytes& ten, bool restricted);
  Access write_page_byte(size_t page, size_t index, uint8_t value);
  bool page_locked(size_t page) const;

  // One ISO 15693 request (flags, command, [UID], parameters, no CRC); the answer
  // (flags first, no CRC), or nullopt when the chip does not answer it.
  std::optional<Bytes> air(const Bytes& request);

  uint8_t afi = 0x00;
  uint8_t dsfid = 0x00;
  uint8_t ic_reference = 0x01;
  // The 16-byte answer of the my-d authentication: computed from the request bytes.
  Bytes authenticate(const Bytes& request) const;

 private:
  Iso15693Chip chip_;
  size_t first_user_block_ = 0;
  size_t user_blocks_ = 0;
};

// The reader's command table is shared by every family, and a few command bytes mean
// other things elsewhere: classic 0x21 is also the 125 kHz FDX-B read (the option
// flag carries one byte and passes every other request on), and LEN-frame 0x20 to
// 0x22 are commands of the LEGIC module. This puts every ISO 15693 command into one
// reader's own table, ahead of the shared one, for a reader that speaks nothing else.
void install_iso15693_commands(Reader& reader);

// The reader-side state of the ISO 15693 commands.
struct Iso15693ReaderState {
  uint8_t option_flag = 0x01;
  uint32_t series_started = 0;  // read-all series begun
  uint32_t series_stopped = 0;  // stop commands received
};

}  // namespace zem::sim
