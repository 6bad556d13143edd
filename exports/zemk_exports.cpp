// SPDX-License-Identifier: Apache-2.0
// Exports of the zemk family: thin wrappers on the process default driver. Zone and
// address arguments arrive as 32-bit values; their low 8 bits are sent.
#include "exports/guard.hpp"
#include "families/hf/zemk.hpp"

using zem::default_driver;
using zem::guarded;
using zem::kFailure;
using zem::zemk::Access;
namespace zemk = zem::zemk;

namespace {

// Drops the upper 24 bits without a range check, so different arguments can mean the same zone:
// 0x123 becomes 0x23, and 256 becomes 0. The explicit cast shows that the loss is intended and
// keeps narrowing warnings away.
uint8_t low8(uint32_t value) { return static_cast<uint8_t>(value); }

}  // namespace

extern "C" {

// flags is passed on in full; unlike the zone arguments it is not cut to a byte.
ZEM_API uint32_t zemk_c_activate(int32_t handle, uint32_t flags) {
  return guarded(kFailure, [&] { return zemk::activate(default_driver(), handle, flags); });
}

// Because of low8, zone 256 selects zone 0 instead of being refused. A caller that needs a range
// check must do it before the call.
ZEM_API uint32_t zemk_c_set_active_zone(int32_t handle, uint32_t zone, uint32_t flags) {
  return guarded(
      kFailure, [&] { return zemk::set_active_zone(default_driver(), handle, low8(zone), flags); });
}

// Only zone goes through low8. address is already 16 bits wide and count keeps all its 32 bits.
ZEM_API uint32_t zemk_c_read_zone(int32_t handle, uint32_t zone, uint16_t address, uint32_t count,
                                  uint32_t flags, uint8_t mode, uint8_t* out, uint8_t option,
                                  const uint8_t* password) {
  return guarded(kFailure, [&] {
    // Access collects flags, mode, option and password in that order, although the C signature
    // places out between mode and option. mode and option are both bytes, so exchanging them would
    // go unnoticed by the compiler. out has no size with it and must have room for count.
    return zemk::read_zone(default_driver(), handle, low8(zone), address, count,
                           Access{flags, mode, option, password}, out);
  });
}

// The address comes in two halves, and each is cut to a byte on its own with no carry between
// them. With address_high 0x02 and address_low 0x1A0, the bytes passed on are 0x02 and 0xA0, not
// 0x03 and 0xA0.
ZEM_API uint32_t zemk_c_read_system_zone(int32_t handle, uint32_t address_high,
                                         uint32_t address_low, uint32_t count, uint32_t flags,
                                         uint8_t mode, uint8_t* out, uint8_t option,
                                         const uint8_t* password) {
  return guarded(kFailure, [&] {
    return zemk::read_system_zone(default_driver(), handle, low8(address_high), low8(address_low),
                                  count, Access{flags, mode, option, password}, out);
  });
}

// linear stays a full 32-bit value, and there is neither a zone nor a count. How much is read is
// settled by the family function, so out must be sized for its block.
ZEM_API uint32_t zemk_c_read_linear(int32_t handle, uint32_t linear, uint32_t flags, uint8_t mode,
                                    uint8_t* out, uint8_t option, const uint8_t* password) {
  return guarded(kFailure, [&] {
    return zemk::read_linear(default_driver(), handle, linear,
                             Access{flags, mode, option, password}, out);
  });
}

// Mirrors zemk_c_read_zone argument for argument, with data as input in the place of out. The
// caller must supply as many bytes as count asks for, since no separate length is checked.
ZEM_API uint32_t zemk_c_write_zone(int32_t handle, uint32_t zone, uint16_t address, uint32_t count,
                                   uint32_t flags, uint8_t mode, const uint8_t* data,
                                   uint8_t option, const uint8_t* password) {
  return guarded(kFailure, [&] {
    return zemk::write_zone(default_driver(), handle, low8(zone), address, count,
                            Access{flags, mode, option, password}, data);
  });
}

ZEM_API uint32_t zemk_c_write_linear(int32_t handle, uint32_t linear, uint32_t flags, uint8_t mode,
                                     const uint8_t* data, uint8_t option, const uint8_t* password) {
  return guarded(kFailure, [&] {
    return zemk::write_linear(default_driver(), handle, linear,
                              Access{flags, mode, option, password}, data);
  });
}

// zone is cut to 8 bits but block is not, so a large block number reaches the family function
// unchanged.
ZEM_API uint32_t zemk_c_read_block_32(int32_t handle, uint32_t zone, uint32_t block, uint32_t flags,
                                      uint8_t mode, uint8_t* out, uint8_t option,
                                      const uint8_t* password) {
  return guarded(kFailure, [&] {
    return zemk::read_block_32(default_driver(), handle, low8(zone), block,
                               Access{flags, mode, option, password}, out);
  });
}

ZEM_API uint32_t zemk_c_write_block_32(int32_t handle, uint32_t zone, uint32_t block,
                                       uint32_t flags, uint8_t mode, const uint8_t* data,
                                       uint8_t option, const uint8_t* password) {
  return guarded(kFailure, [&] {
    return zemk::write_block_32(default_driver(), handle, low8(zone), block,
                                Access{flags, mode, option, password}, data);
  });
}

// flags and option are passed singly because this call has no mode or password to fill an Access
// with.
ZEM_API uint32_t zemk_c_read_uid(int32_t handle, uint32_t flags, uint8_t option, uint8_t* uid) {
  return guarded(kFailure,
                 [&] { return zemk::read_uid(default_driver(), handle, flags, option, uid); });
}

// The two bytes sit on either side of flags, and the family function expects the same order. Here
// password is the value being checked, not an accompaniment to a read or write.
ZEM_API uint32_t zemk_c_check_password(int32_t handle, uint8_t b1, uint32_t flags, uint8_t b2,
                                       const uint8_t* password) {
  return guarded(kFailure, [&] {
    return zemk::check_password(default_driver(), handle, b1, flags, b2, password);
  });
}

// Uses the same split address as zemk_c_read_system_zone, so equal address arguments name the same
// place when reading and when writing.
ZEM_API uint32_t zemk_c_write_system_zone(int32_t handle, uint32_t address_high,
                                          uint32_t address_low, uint32_t count, uint32_t flags,
                                          uint8_t mode, const uint8_t* data, uint8_t option,
                                          const uint8_t* password) {
  return guarded(kFailure, [&] {
    return zemk::write_system_zone(default_driver(), handle, low8(address_high), low8(address_low),
                                   count, Access{flags, mode, option, password}, data);
  });
}

ZEM_API uint32_t zemk_c_read_afi(int32_t handle, uint32_t flags, uint8_t mode, uint8_t* afi) {
  return guarded(kFailure,
                 [&] { return zemk::read_afi(default_driver(), handle, flags, mode, afi); });
}

// Of the arguments besides the handle, only afi and password have an effect. The reserved ones
// hold their positions for callers, and values given there are discarded.
ZEM_API uint32_t zemk_c_write_afi(int32_t handle, uint32_t /*reserved1*/, uint32_t /*reserved2*/,
                                  uint8_t afi, uint32_t /*reserved3*/, const uint8_t* password) {
  return guarded(kFailure,
                 [&] { return zemk::write_afi(default_driver(), handle, afi, password); });
}

}  // extern "C"
