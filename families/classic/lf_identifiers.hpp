// SPDX-License-Identifier: Apache-2.0
// 125 kHz identifier transponders that the reader decodes itself (Unique, FDX-B, PSK
// in two variants, Titan), and the 4-byte blocks of Titan transponders.
//
// Each function is one classic exchange. Results: 0, the reader's non-zero status
// byte (1..62 mean "no transponder of this kind" to the LF identification), or 63.
// The caller's buffer is written only on success.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_names.hpp"
#include "core/driver.hpp"

namespace zem::lf {

// Bytes of an identifier result: length byte 8 and 8 identifier bytes.
inline constexpr size_t kIdentifierSize = 9;
// Bytes of a Titan block result: length byte 4 and 4 block bytes.
inline constexpr size_t kBlockResultSize = 5;
// The Titan block that holds the identifier.
inline constexpr uint8_t kTitanIdentifierBlock = 32;

uint32_t unique_read_identifier(Driver& d, int32_t handle, uint8_t* identifier);
uint32_t psk_1_read_identifier(Driver& d, int32_t handle, uint8_t* identifier);
uint32_t psk_2_read_identifier(Driver& d, int32_t handle, uint8_t* identifier);
// The 8 bytes as received; country code and national number are not decoded.
uint32_t fdxb_read_identifier(Driver& d, int32_t handle, uint8_t* identifier);
// Block 32 of a Titan transponder as an identifier: its 4 bytes, then 4 bytes of 0.
uint32_t titan_read_identifier(Driver& d, int32_t handle, uint8_t* identifier);

// Only the low byte of the block number goes on the wire.
uint32_t titan_read_block(Driver& d, int32_t handle, uint32_t block, uint8_t* out);
// data: the 4 bytes to write (no length byte); null gives 63 without traffic.
uint32_t titan_write_block(Driver& d, int32_t handle, uint32_t block, const uint8_t* data);

// The 125 kHz commands, each code beside its name.
const CommandTable& command_table();

}  // namespace zem::lf
