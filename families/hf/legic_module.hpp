// SPDX-License-Identifier: Apache-2.0
// The LEGIC reader module's own command set: one command byte, a few data bytes, and a
// reply whose data are decoded per command. Each command is one protocol-aware
// exchange with the current protocol type: the LEN frame on a direct link (4098), or
// the LEN frame tunnelled through a forwarding reader (4100). For instance a read of
// 16 bytes at segment address 0x0123 on a direct link:
//   06 05 01 23 10 26 41           request: LEN, command 0x05, address, count, CRC high, low
//   08 05 00 03 AA BB CC 32 22     reply: LEN, aux, status 0, d0 = 3 and 3 bytes, CRC
//
// Request data: multi-byte numbers go most significant byte first (a 16-bit address
// as high, low; a 24-bit value as three bytes from the top). Reply data d0, d1, ... are
// the bytes after the status, and only as many as the reply's length announces.
// Several replies carry a counted string (a count byte m and m bytes); it is handed
// back unchanged as a length-prefixed string.
//
// Results: 0; the module's non-zero status unchanged (status 5 arrives as 36 on a
// direct link); 63 for no handle, a link or frame failure, or a reply that stops
// before the positions a command decodes (a counted string whose count runs past the
// data included): then no output is written; 79 when the request cannot be encoded
// (more data than the frame takes, or missing data bytes). Null output pointers are
// skipped; a reply is still required to carry what the command decodes.
//
// Waits: 100 ms for the reply header and 100 ms for the rest; the information block
// read (and so the reader identifier) 50 ms and 50 ms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::legic {

// A length-prefixed output string of a module reply: count byte and up to 255 bytes.
inline constexpr size_t kStringSize = 256;
// The most transponders one search reports; a reply announcing more gives 63.
inline constexpr uint8_t kMaxSearchCount = 8;
// The identifier bytes one search may hand back: a reply holds at most 251 data bytes,
// of which the count and one length byte are not identifier bytes.
inline constexpr size_t kSearchIdentifiersSize = 249;
// Fixed-size replies: the authentication steps and the user key's check bytes.
inline constexpr size_t kAuthASize = 16;
inline constexpr size_t kAuthBRequestSize = 32;
inline constexpr size_t kAuthBSize = 112;
inline constexpr size_t kUserKeySize = 32;
inline constexpr size_t kUserKeyCheckSize = 4;
// The master data's identifier field (reply d7..d18).
inline constexpr size_t kMasterIdentifierSize = 12;
// The reader identifier string: count 8 and the first 8 bytes of information block 2.
inline constexpr size_t kReaderIdStringSize = 9;
inline constexpr uint8_t kReaderIdBlock = 2;

// Technologies a search asks for, as the HF identification uses them.
inline constexpr uint8_t kTechLegic = 0;
inline constexpr uint8_t kTechIso15693 = 1;
inline constexpr uint8_t kTechIso14443a = 2;
inline constexpr uint8_t kTechZemk = 3;
inline constexpr uint8_t kTechPicoTag = 4;
// The application state that ends a search or a segment access.
inline constexpr uint8_t kStateDone = 2;

// Data bytes of a request: pointer and count (null with a count above 0 gives 79).
struct Bytes {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// 0x00 s: *out (null: skipped) = d0.
uint32_t appl_state(Driver& d, int32_t handle, uint8_t state, uint8_t* out);
// 0x01 t: the transponders of technology t. d0 = count (above 8 gives 63), then for
// each transponder a length L and L identifier bytes. count gets 1 byte, lengths one
// byte per transponder (8 bytes), identifiers every identifier one after another
// (kSearchIdentifiersSize bytes). A walk that runs past the reply gives 63.
uint32_t search_txp(Driver& d, int32_t handle, uint8_t technology, uint8_t* count, uint8_t* lengths,
                    uint8_t* identifiers);
// 0x02 b1 b2 b3 b4: *out = d0.
uint32_t select_txp(Driver& d, int32_t handle, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4,
                    uint8_t* out);
// 0x03 b1 b2 n bytes: out (null: skipped) = the data length, then all reply data.
uint32_t search_segment(Driver& d, int32_t handle, uint8_t b1, uint8_t b2, uint8_t n,
                        const uint8_t* bytes, uint8_t* out);
// 0x04 address-high address-low n bytes: status only.
uint32_t write(Driver& d, int32_t handle, uint16_t address, uint8_t n, const uint8_t* bytes);
// 0x05 address-high address-low n: out = the counted string d0, d1..d(d0).
uint32_t read(Driver& d, int32_t handle, uint16_t address, uint8_t n, uint8_t* out);
// 0x08 bytes: out = the counted string of the reply.
uint32_t envelope(Driver& d, int32_t handle, Bytes bytes, uint8_t* out);
// 0x09 b n bytes: status only.
uint32_t set_idb(Driver& d, int32_t handle, uint8_t block, Bytes bytes);
// 0x0A b: d0 skipped, out = the counted string d1, d2..d(1+d1).
uint32_t get_idb(Driver& d, int32_t handle, uint8_t block, uint8_t* out);
// 0x0B b1 b2: status only.
uint32_t set_port(Driver& d, int32_t handle, uint8_t b1, uint8_t b2);
// 0x0C: *out1 = d0, *out2 = d1 (either may be null; two data bytes are still required).
uint32_t get_port(Driver& d, int32_t handle, uint8_t* out1, uint8_t* out2);
// 0x0E b: status only.
uint32_t set_master_data_timeout(Driver& d, int32_t handle, uint8_t b);
// 0x0F: kind 1 sends 01 03 and the value's bits 23-16, 15-8, 7-0; another kind k 00.
uint32_t add_master_data(Driver& d, int32_t handle, uint8_t kind, uint32_t value);

// The outputs of the master data read (any may be null).
struct MasterData {
  uint8_t* o1 = nullptr;          // d0
  uint8_t* o2 = nullptr;          // d1
  uint8_t* o3 = nullptr;          // d2
  uint8_t* o4 = nullptr;          // d3
  uint8_t* o5 = nullptr;          // d4
  uint8_t* o6 = nullptr;          // 1 when d5 is not 0, else 0
  uint8_t* o7 = nullptr;          // d6
  uint8_t* identifier = nullptr;  // 12, then d7..d18 (13 bytes)
  uint8_t* o9 = nullptr;          // d19
  uint32_t* value = nullptr;      // d21 * 65536 + d22 * 256 + d23 when d20 is 3, else untouched
};
// 0x10 b1 b2: a reply of fewer than 21 data bytes (24 when d20 is 3) gives 63.
uint32_t get_master_data(Driver& d, int32_t handle, uint8_t b1, uint8_t b2, const MasterData& out);
// 0x11 b: status only.
uint32_t clear_master_data(Driver& d, int32_t handle, uint8_t b);
// 0x12 01: 36 when d0 or d1 is 0 (value untouched); else *value = d2 * 65537 + d1 * 256,
// that is d2 in bits 16-23 and 0-7 and d1 in bits 8-15. Fewer data bytes than the
// decoding reaches give 63.
uint32_t read_amp_data(Driver& d, int32_t handle, uint32_t* value);
// 0x13: flag not 0 sends b1 b2 03 and the value's bits 23-16, 15-8, 7-0; flag 0 b1 b2 00.
uint32_t write_amp_data(Driver& d, int32_t handle, uint8_t b1, uint8_t b2, uint32_t flag,
                        uint32_t value);
// 0x14 b1 b2: *out1 = d0, *out2 = d1, out = the counted string d2, d3..d(2+d2).
uint32_t get_info(Driver& d, int32_t handle, uint8_t b1, uint8_t b2, uint8_t* out1, uint8_t* out2,
                  uint8_t* out);
// 0x15 b bytes: status only.
uint32_t add_segment(Driver& d, int32_t handle, uint8_t b, Bytes bytes);
// 0x16 b: status only.
uint32_t remove_segment(Driver& d, int32_t handle, uint8_t b);
// 0x1A b1 b2 b3 and the 32 key bytes: status only.
uint32_t set_user_key(Driver& d, int32_t handle, uint8_t b1, uint8_t b2, uint8_t b3,
                      const uint8_t* key);
// 0x1B b: *out1 = d0, *out2 = d1, out = 4 and d2..d5 (5 bytes).
uint32_t get_user_key(Driver& d, int32_t handle, uint8_t b, uint8_t* out1, uint8_t* out2,
                      uint8_t* out);
// 0x1C b: status only.
uint32_t select_user_key(Driver& d, int32_t handle, uint8_t b);
// 0x1D 00 00: status only.
uint32_t config_txp(Driver& d, int32_t handle);
// 0x20 bytes: status only.
uint32_t authenticate_txp(Driver& d, int32_t handle, Bytes bytes);
// 0x21 bytes: out = the counted string of the reply.
uint32_t envelope2(Driver& d, int32_t handle, Bytes bytes, uint8_t* out);
// 0x22 b: status only.
uint32_t switch_fs(Driver& d, int32_t handle, uint8_t b);
// 0x23 bytes: out = the counted string of the reply.
uint32_t mifare(Driver& d, int32_t handle, Bytes bytes, uint8_t* out);
// 0xF0: out = 16 and d0..d15 (17 bytes).
uint32_t auth_a(Driver& d, int32_t handle, uint8_t* out);
// 0xF1 and the 32 bytes: out = 112 and d0..d111 (113 bytes).
uint32_t auth_b(Driver& d, int32_t handle, const uint8_t* request, uint8_t* out);
// 0xF2 n bytes: out = the counted string of the reply.
uint32_t encrypted(Driver& d, int32_t handle, uint8_t n, const uint8_t* bytes, uint8_t* out);
// Information block 2 read with get_idb; its failure is returned. Then a null
// identifier gives 79, a block of fewer than 8 bytes 63. *identifier = s1 + s2 * 256,
// plus s3 * 65536 when s8 & 0xC0 is 0x80 (s = the block string); out (null: skipped)
// = 8 and s1..s8 (kReaderIdStringSize bytes).
uint32_t reader_id(Driver& d, int32_t handle, uint32_t* identifier, uint8_t* out);

// The LEGIC module commands, each code beside its name.
const CommandTable& module_command_table();

}  // namespace zem::legic
