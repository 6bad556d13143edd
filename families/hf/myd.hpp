// SPDX-License-Identifier: Apache-2.0
// my-d: ISO 15693 transponders of manufacturer 0x05 with paged memory (a page write
// carries 10 bytes) and custom commands.
//
// Page commands are ISO 15693 custom requests sent through the pass-through:
//   flags A0 05 [UID] sub-command page 00 [data]
// e.g. read page 5 without UID: 02 A0 05 10 05 00. The reply string is n, the
// response flags, the data (or an error code) and 2 trailing bytes.
// Byte write (0x63: page, byte index, value) and authentication (0xE8) are reader
// commands on the protocol-aware exchange.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::hf {

inline constexpr uint8_t kMydManufacturer = 0x05;

inline constexpr uint8_t kMydReadPage = 0x10;
inline constexpr uint8_t kMydWritePage = 0x30;
inline constexpr uint8_t kMydRestrictedWritePage = 0x00;
inline constexpr uint8_t kMydWriteAndRereadPage = 0xB0;
inline constexpr uint8_t kMydRestrictedWriteAndRereadPage = 0x80;

inline constexpr size_t kMydPageData = 10;
inline constexpr size_t kMydExtra = 4;
// A page string: length byte and up to 17 bytes.
inline constexpr size_t kMydPageStringSize = 18;

// The my-d custom-mode flag, kept in the driver state.
struct MydState {
  bool custom_mode = false;
};

void set_myd_custom_mode(Driver& d, uint32_t mode);
uint32_t get_myd_custom_mode(const Driver& d);

// Page read (sub-command 0x10) with the 4 extra bytes when extra is given; page_out
// (18 bytes) gets the page, extra the page's last 4 bytes. 0, the transponder's error
// code, 79 (a reply of 1 to 3 or more than 20 bytes), or the pass-through result.
uint32_t myd_read_page(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags, uint8_t page,
                       uint8_t* extra, uint8_t* page_out);
// Page write (0x30): 10 data bytes, or the first 8 and the 4 extra bytes.
uint32_t myd_write_page(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags, uint8_t page,
                        const uint8_t* extra, const uint8_t* data);
uint32_t myd_restricted_write_page(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags,
                                   uint8_t page, const uint8_t* data);
// Write and read back (0xB0, restricted 0x80); outputs as myd_read_page.
uint32_t myd_write_and_reread_page(Driver& d, int32_t handle, const uint8_t* uid, uint8_t flags,
                                   uint8_t page, uint8_t* extra, const uint8_t* data,
                                   uint8_t* page_out, bool restricted);

// 0x63. 0, status, 63, 79.
uint32_t myd_write_byte(Driver& d, int32_t handle, uint8_t page, uint8_t index, uint8_t value);
// 0xE8: 05 [UID] a b 00 c. r1 and r2 get 8 bytes each; a reply of fewer than 16 data
// bytes gives 63.
uint32_t myd_authenticate_a(Driver& d, int32_t handle, const uint8_t* uid, uint8_t a, uint8_t b,
                            uint8_t c, uint8_t* r1, uint8_t* r2);
// 0xE8: p 05 [UID] X(4) Y(8) Z(4).
uint32_t myd_authenticate_b(Driver& d, int32_t handle, const uint8_t* uid, uint8_t p,
                            const uint8_t* x, const uint8_t* y, const uint8_t* z, uint8_t* r1,
                            uint8_t* r2);

// The my-d commands, each code beside its name.
const CommandTable& myd_command_table();

}  // namespace zem::hf
