// SPDX-License-Identifier: Apache-2.0
// Exports of the zemd, zemg, I-CODE1, ICU and PicoTag families: thin wrappers on the
// process default driver.
#include "exports/guard.hpp"
#include "families/classic/icode1.hpp"
#include "families/classic/icu.hpp"
#include "families/classic/zemd.hpp"
#include "families/classic/zemg.hpp"
#include "families/hf/picotag.hpp"

namespace {

namespace zemd = zem::zemd;
namespace zemg = zem::zemg;
namespace ic1 = zem::ic1;
namespace icu = zem::icu;
namespace picotag = zem::picotag;

// Runs a family operation on the calling thread's driver; 63 when it throws.
template <class F, class... Args>
uint32_t on_default(F operation, Args... args) {
  // The driver is fetched inside the lambda, so a throw from default_driver() becomes 63 just like
  // one from the operation; no exception may reach a C caller. The arguments are copies in this
  // frame and the lambda refers to them there, which holds because guarded has run it by the time
  // on_default returns. Pointers are copied as pointers, so an operation works on the caller's own
  // buffer. F is deduced from the function's name, so an operation that gains an overload no
  // longer compiles here without a cast.
  return zem::guarded(zem::kFailure,
                      [&] { return operation(zem::default_driver(), args...); });
}

}  // namespace

extern "C" {

// zemd
ZEM_API uint32_t zemd_c_read_ro_code(int32_t handle, uint8_t* code) {
  // Neither the handle nor the pointer is examined at this level. Both reach the family operation
  // as given, and its result code goes back to the caller unchanged; the other wrappers below work
  // the same way.
  return on_default(zemd::read_ro_code, handle, code);
}
ZEM_API uint32_t zemd_c_write_ro_code(int32_t handle, const uint8_t* code) {
  return on_default(zemd::write_ro_code, handle, code);
}
ZEM_API uint32_t zemd_c_set_lockbit(int32_t handle) {
  return on_default(zemd::set_lockbit, handle);
}
ZEM_API uint32_t zemd_c_read_block(int32_t handle, uint32_t block, uint8_t* block_out) {
  // The block number leaves here as the full 32 bits the caller gave, so any limit on it has to
  // come from the operation.
  return on_default(zemd::read_block, handle, block, block_out);
}
ZEM_API uint32_t zemd_c_write_block(int32_t handle, uint32_t block, const uint8_t* data) {
  return on_default(zemd::write_block, handle, block, data);
}
ZEM_API uint32_t zemd_c_send_read_protect_code(int32_t handle, const uint8_t* code) {
  return on_default(zemd::send_read_protect_code, handle, code);
}
ZEM_API uint32_t zemd_c_prog_read_protect_code(int32_t handle, uint32_t confirmation,
                                               const uint8_t* code_a, const uint8_t* code_b) {
  // The confirmation value is passed on without being read, and the two codes are not compared
  // here. Whether programming goes ahead is decided in the operation alone. code_a and code_b have
  // the same type, so the compiler would not notice if they were swapped.
  return on_default(zemd::prog_read_protect_code, handle, confirmation, code_a, code_b);
}
ZEM_API uint32_t zemd_c_send_write_protect_code(int32_t handle, const uint8_t* code) {
  return on_default(zemd::send_write_protect_code, handle, code);
}
ZEM_API uint32_t zemd_c_prog_write_protect_code(int32_t handle, uint32_t confirmation,
                                                const uint8_t* code_a, const uint8_t* code_b) {
  return on_default(zemd::prog_write_protect_code, handle, confirmation, code_a, code_b);
}
ZEM_API uint32_t zemd_c_get_temperature(int32_t handle, double* temperature, uint8_t* raw) {
  // Two separate outputs: one double through temperature and bytes through raw.
  return on_default(zemd::get_temperature, handle, temperature, raw);
}
ZEM_API uint32_t zemd_c_read_ro_readonly(int32_t handle, uint8_t* code) {
  return on_default(zemd::read_ro_readonly, handle, code);
}

// zemg
ZEM_API uint32_t zemg_c_read_uid(int32_t handle, uint8_t* uid) {
  return on_default(zemg::read_uid, handle, uid);
}
ZEM_API uint32_t zemg_c_read_block_16(int32_t handle, uint32_t block, uint8_t mode,
                                      uint8_t* block_out) {
  // mode is eight bits wide, so a C caller's larger value is cut at the call: 0x101 arrives as 1.
  // It stands between the block and the buffer, in the same place as in the write.
  return on_default(zemg::read_block_16, handle, block, mode, block_out);
}
ZEM_API uint32_t zemg_c_write_block_16(int32_t handle, uint32_t block, uint8_t mode,
                                       const uint8_t* data) {
  return on_default(zemg::write_block_16, handle, block, mode, data);
}
ZEM_API uint32_t zemg_c_read_ro(int32_t handle, uint8_t* code) {
  return on_default(zemg::read_ro, handle, code);
}
ZEM_API uint32_t zemg_c_set_lockbit(int32_t handle) {
  return on_default(zemg::set_lockbit, handle);
}
ZEM_API uint32_t zemg_c_read_complete_uid(int32_t handle, uint8_t* uid) {
  return on_default(zemg::read_complete_uid, handle, uid);
}
ZEM_API uint32_t zemg_c_lock_block_16(int32_t handle, uint32_t index, uint32_t release) {
  // index and release are both 32-bit values, so exchanging them would compile without complaint.
  return on_default(zemg::lock_block_16, handle, index, release);
}

// I-CODE1
ZEM_API uint32_t ic1_c_read_serial(int32_t handle, uint8_t* serial) {
  return on_default(ic1::read_serial, handle, serial);
}
ZEM_API uint32_t ic1_c_read_block(int32_t handle, uint32_t block, uint8_t* block_out) {
  return on_default(ic1::read_block, handle, block, block_out);
}
ZEM_API uint32_t ic1_c_write_block(int32_t handle, uint32_t block, const uint8_t* data) {
  return on_default(ic1::write_block, handle, block, data);
}
ZEM_API uint32_t ic1_set_familycode(int32_t handle, uint32_t family, uint32_t application) {
  // Family and application go in by value here, while the matching read takes a pointer for each
  // and returns them separately.
  return on_default(ic1::set_family_code, handle, family, application);
}
ZEM_API uint32_t ic1_read_familycode(int32_t handle, uint32_t* family, uint32_t* application) {
  return on_default(ic1::read_family_code, handle, family, application);
}
ZEM_API uint32_t ic1_set_access(int32_t handle, uint32_t block) {
  return on_default(ic1::set_access, handle, block);
}
ZEM_API uint32_t ic1_read_access(int32_t handle, uint8_t* access) {
  return on_default(ic1::read_access, handle, access);
}

// ICU
ZEM_API uint32_t icu_c_read_uid(int32_t handle, uint8_t* uid) {
  return on_default(icu::read_uid, handle, uid);
}
ZEM_API uint32_t icu_c_read_data(int32_t handle, int32_t offset, int32_t count, uint8_t* data,
                                 uint32_t check) {
  // Offset and count are signed and stay signed on the way through, so a caller's 0xFFFFFFFF
  // reaches the operation as -1 and not as a huge count.
  return on_default(icu::read_data, handle, offset, count, data, check);
}
ZEM_API uint32_t icu_c_write_byte(int32_t handle, uint32_t address, const uint8_t* value) {
  // The value travels by address, as the longer buffers do, so the caller needs a variable to
  // point at and cannot pass a plain number.
  return on_default(icu::write_byte, handle, address, value);
}
ZEM_API uint32_t icu_c_write_data(int32_t handle, int32_t offset, int32_t count,
                                  const uint8_t* data, uint32_t checksum) {
  // The checksum argument is the caller's; nothing is computed from data at this level.
  return on_default(icu::write_data, handle, offset, count, data, checksum);
}

// PicoTag
ZEM_API uint32_t picotag_c_read_uid(int32_t handle, uint8_t* uid) {
  return on_default(picotag::read_uid, handle, uid);
}
ZEM_API uint32_t picotag_c_write_block_8(int32_t handle, uint32_t block, uint8_t option,
                                         const uint8_t* data) {
  return on_default(picotag::write_block_8, handle, block, option, data);
}
ZEM_API uint32_t picotag_c_read_block_8(int32_t handle, uint8_t block, uint8_t option,
                                        uint8_t* block_out) {
  // Here the block number is eight bits wide, while the write and lock exports take 32. A caller's
  // 256 is therefore cut to 0 before this body runs, so the range of the number has to be kept on
  // the caller's side.
  return on_default(picotag::read_block_8, handle, block, option, block_out);
}
ZEM_API uint32_t picotag_c_lock_block_8(int32_t handle, uint32_t block, uint32_t lock) {
  return on_default(picotag::lock_block_8, handle, block, lock);
}

}  // extern "C"
