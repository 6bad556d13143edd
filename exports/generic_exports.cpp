// SPDX-License-Identifier: Apache-2.0
// Exports of the generic identification and memory access and of the LEGIC reads:
// thin wrappers on the process default driver.
#include "exports/guard.hpp"
#include "families/hf/legic_reads.hpp"
#include "generic/hf_band.hpp"
#include "generic/operations.hpp"

using zem::default_driver;
using zem::guarded;
using zem::kFailure;
namespace generic = zem::generic;

extern "C" {

// Gives C callers the generic identification and memory access, and the LEGIC reads. The generic
// exports take no port handle and pass on only the driver, whereas the LEGIC ones forward the
// handle they are given. In both groups the driver is fetched inside the guarded lambda, so an
// exception there or in the operation comes back as 63. Otherwise the operation's own result is
// returned as it is.
ZEM_API uint32_t c_identify(uint8_t* identifier) {
  return guarded(kFailure, [&] { return generic::identify(default_driver(), identifier); });
}

ZEM_API uint32_t c_identify_all(uint8_t* uid_list, uint32_t a, uint32_t b) {
  return guarded(kFailure, [&] { return generic::identify_all(default_driver(), uid_list, a, b); });
}

ZEM_API uint32_t c_identify_all2(uint8_t* count, uint8_t* identifiers, uint8_t* types, uint32_t a,
                                 uint32_t b) {
  // Count, identifiers and types are three separate outputs, and the first two are both byte
  // pointers that the compiler cannot tell apart.
  return guarded(kFailure, [&] {
    return generic::identify_all2(default_driver(), count, identifiers, types, a, b);
  });
}

ZEM_API uint32_t c_read_reader_id(uint32_t* reader_id, uint8_t* data) {
  return guarded(kFailure,
                 [&] { return generic::read_reader_id(default_driver(), reader_id, data); });
}

ZEM_API uint32_t c_get_temperature(double* temperature, uint8_t* data) {
  return guarded(kFailure,
                 [&] { return generic::get_temperature(default_driver(), temperature, data); });
}

ZEM_API uint32_t c_readbytes(const uint8_t* uid, int32_t start, int32_t count, uint8_t* data) {
  // start and count stay signed, so a negative value arrives as negative and is left to the
  // operation to judge.
  return guarded(kFailure,
                 [&] { return generic::read_bytes(default_driver(), uid, start, count, data); });
}

ZEM_API uint32_t c_writebytes(const uint8_t* uid, int32_t start, int32_t count, const uint8_t* data,
                              uint8_t lock) {
  return guarded(kFailure, [&] {
    // The lock argument is forwarded together with the data, so writing and locking are one call
    // for the host and share one result code.
    return generic::write_bytes(default_driver(), uid, start, count, data, lock);
  });
}

ZEM_API uint32_t legic_c_read_uid(int32_t handle, uint8_t* kind, uint8_t* uid) {
  // This read comes from the hf_band namespace, while the two below come from legic.
  return guarded(kFailure,
                 [&] { return zem::hf_band::legic_read_uid(default_driver(), handle, kind, uid); });
}

ZEM_API uint32_t legic_c_read_block_8(int32_t handle, uint16_t address, uint8_t* data) {
  return guarded(kFailure,
                 [&] { return zem::legic::read_block_8(default_driver(), handle, address, data); });
}

ZEM_API uint32_t legic_c_read_segment(int32_t handle, uint32_t mode, uint8_t* kind, uint8_t* data) {
  return guarded(kFailure, [&] {
    return zem::legic::read_segment(default_driver(), handle, mode, kind, data);
  });
}

}  // extern "C"
