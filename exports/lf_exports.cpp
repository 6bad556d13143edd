// SPDX-License-Identifier: Apache-2.0
// Exports of the 125 kHz identifier reads and the Titan blocks: thin wrappers on the
// process default driver.
#include "exports/guard.hpp"
#include "families/classic/lf_identifiers.hpp"

using zem::default_driver;
using zem::guarded;
using zem::kFailure;
namespace lf = zem::lf;

extern "C" {

// Lets C callers read and write Titan blocks and read four kinds of identifier through zem::lf.
// Each export makes one call under guarded, with kFailure as the failure value, and hands the
// status back. Block numbers keep their 32 bits, and buffers travel as bare pointers without a
// size, so the caller must provide enough room.
ZEM_API uint32_t titan_c_read_block(int32_t handle, uint32_t block, uint8_t* block_out) {
  return guarded(kFailure,
                 [&] { return lf::titan_read_block(default_driver(), handle, block, block_out); });
}

// data is const input without a length, so the caller must supply a full block.
ZEM_API uint32_t titan_c_write_block(int32_t handle, uint32_t block, const uint8_t* data) {
  return guarded(kFailure,
                 [&] { return lf::titan_write_block(default_driver(), handle, block, data); });
}

ZEM_API uint32_t unique_c_read_identifier(int32_t handle, uint8_t* identifier) {
  return guarded(kFailure,
                 [&] { return lf::unique_read_identifier(default_driver(), handle, identifier); });
}

ZEM_API uint32_t fdxb_c_read_identifier(int32_t handle, uint8_t* identifier) {
  return guarded(kFailure,
                 [&] { return lf::fdxb_read_identifier(default_driver(), handle, identifier); });
}

ZEM_API uint32_t psk_1_c_read_identifier(int32_t handle, uint8_t* identifier) {
  return guarded(kFailure,
                 [&] { return lf::psk_1_read_identifier(default_driver(), handle, identifier); });
}

// Has the same signature as psk_1_c_read_identifier, so calling the wrong one compiles and shows
// only at run time.
ZEM_API uint32_t psk_2_c_read_identifier(int32_t handle, uint8_t* identifier) {
  return guarded(kFailure,
                 [&] { return lf::psk_2_read_identifier(default_driver(), handle, identifier); });
}

}  // extern "C"
