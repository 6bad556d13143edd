// SPDX-License-Identifier: Apache-2.0
// Exports of the zeml and tarnw transponders and the tarnv, qdx and tarnp sensors.
#include "exports/guard.hpp"
#include "families/sensors/tarn.hpp"
#include "families/zema/zeml.hpp"

using zem::default_driver;
using zem::guarded;
using zem::kFailure;

// Every wrapper: the family function on the calling thread's driver, exceptions kept inside.
#define ZEM_WRAP(call) return guarded(kFailure, [&] { return call; })

extern "C" {

// These calls carry no identifier, only the reader handle, so nothing in the arguments picks one
// transponder among several. buffer comes without a size and must hold a whole block.
ZEM_API uint32_t zeml_c_read_block(int32_t handle, uint32_t block, uint8_t* buffer) {
  ZEM_WRAP(zem::zeml::read_block(default_driver(), handle, block, buffer));
}
// lock_flag goes along with the data in the same call. It is forwarded as a full 32-bit value,
// without being reduced to zero or one first.
ZEM_API uint32_t zeml_c_write_block(int32_t handle, uint32_t block, const uint8_t* data,
                                    uint32_t lock_flag) {
  ZEM_WRAP(zem::zeml::write_block(default_driver(), handle, block, data, lock_flag));
}
// Needs no block number: the family function settles where the configuration goes. The length of
// data is likewise implied, so the caller must supply the complete configuration.
ZEM_API uint32_t zeml_c_write_configuration(int32_t handle, const uint8_t* data) {
  ZEM_WRAP(zem::zeml::write_configuration(default_driver(), handle, data));
}
ZEM_API uint32_t zeml_c_read_ro_code(int32_t handle, uint8_t* buffer) {
  ZEM_WRAP(zem::zeml::read_ro_code(default_driver(), handle, buffer));
}
// Takes a lock_flag just as zeml_c_write_block does, but no block number.
ZEM_API uint32_t zeml_c_write_ro_code(int32_t handle, const uint8_t* data, uint32_t lock_flag) {
  ZEM_WRAP(zem::zeml::write_ro_code(default_driver(), handle, data, lock_flag));
}
ZEM_API uint32_t zeml_c_set_protection(int32_t handle, uint32_t value) {
  ZEM_WRAP(zem::zeml::set_protection(default_driver(), handle, value));
}
ZEM_API uint32_t zeml_c_send_protect_code(int32_t handle, const uint8_t* code) {
  ZEM_WRAP(zem::zeml::send_protect_code(default_driver(), handle, code));
}
// Both codes have the same type, so their order matters: the current one first, the new one
// second. Swapped arguments would compile.
ZEM_API uint32_t zeml_c_prog_protect_code(int32_t handle, const uint8_t* current_code,
                                          const uint8_t* new_code) {
  ZEM_WRAP(zem::zeml::prog_protect_code(default_driver(), handle, current_code, new_code));
}
// The export name has no size suffix, but the call goes to the 16 variant. The siblings ending in
// _64 and _128 name their variant openly.
ZEM_API uint32_t zeml_c_read_block_ee(int32_t handle, uint32_t address, uint8_t* buffer) {
  ZEM_WRAP(zem::zeml::read_ee_16(default_driver(), handle, address, buffer));
}
ZEM_API uint32_t zeml_c_write_block_ee(int32_t handle, uint32_t address, const uint8_t* data) {
  ZEM_WRAP(zem::zeml::write_ee_16(default_driver(), handle, address, data));
}
// The zeml and tarnw inputs share one read_in, and the Port constant tells it which is meant. The
// same holds for set_out, so a change in either family function affects both pairs of exports.
ZEM_API uint32_t zeml_c_read_in2(int32_t handle, uint8_t* input) {
  ZEM_WRAP(zem::zeml::read_in(default_driver(), handle, zem::zeml::Port::zeml, input));
}
ZEM_API uint32_t zeml_c_set_out2(int32_t handle, uint32_t value) {
  ZEM_WRAP(zem::zeml::set_out(default_driver(), handle, zem::zeml::Port::zeml, value));
}
// Differs from zeml_c_read_in2 in the Port value alone.
ZEM_API uint32_t tarnw_c_read_in(int32_t handle, uint8_t* input) {
  ZEM_WRAP(zem::zeml::read_in(default_driver(), handle, zem::zeml::Port::tarnw, input));
}
ZEM_API uint32_t tarnw_c_set_out(int32_t handle, uint32_t value) {
  ZEM_WRAP(zem::zeml::set_out(default_driver(), handle, zem::zeml::Port::tarnw, value));
}
// address is forwarded without scaling, and the three sizes have separate exports. The buffer has
// to suit the variant called: one sized for the 16 variant cannot be assumed to do for this one.
ZEM_API uint32_t zeml_c_read_block_ee_128(int32_t handle, uint32_t address, uint8_t* buffer) {
  ZEM_WRAP(zem::zeml::read_ee_128(default_driver(), handle, address, buffer));
}
ZEM_API uint32_t zeml_c_write_block_ee_128(int32_t handle, uint32_t address, const uint8_t* data) {
  ZEM_WRAP(zem::zeml::write_ee_128(default_driver(), handle, address, data));
}
ZEM_API uint32_t zeml_c_read_block_ee_64(int32_t handle, uint32_t address, uint8_t* buffer) {
  ZEM_WRAP(zem::zeml::read_ee_64(default_driver(), handle, address, buffer));
}
ZEM_API uint32_t zeml_c_write_block_ee_64(int32_t handle, uint32_t address, const uint8_t* data) {
  ZEM_WRAP(zem::zeml::write_ee_64(default_driver(), handle, address, data));
}
// temperature receives the converted value and raw the bytes behind it. This call and
// c_get_data_qdx take no flags or calibration, unlike the tarnp functions below.
ZEM_API uint32_t c_get_temperature_tarnv(int32_t handle, double* temperature, uint8_t* raw) {
  ZEM_WRAP(zem::tarn::get_temperature_tarnv(default_driver(), handle, temperature, raw));
}
ZEM_API uint32_t c_get_data_qdx(int32_t handle, double* value, uint8_t* raw) {
  ZEM_WRAP(zem::tarn::get_data_qdx(default_driver(), handle, value, raw));
}
// calibration and temperature are inputs here, so they have to be known before the call.
// tarnp_c_get_calibration and tarnp_c_get_temperature have outputs of matching types, which gives
// the natural order: calibration, then temperature, then pressure.
ZEM_API uint32_t tarnp_c_get_pressure(int32_t handle, uint32_t flags, const uint32_t* calibration,
                                      double temperature, double* pressure, uint8_t* raw,
                                      uint8_t* identifier) {
  ZEM_WRAP(zem::tarn::tarnp_get_pressure(default_driver(), handle, flags, calibration, temperature,
                                         pressure, raw, identifier));
}
ZEM_API uint32_t tarnp_c_get_status(int32_t handle, uint32_t flags, uint8_t* raw, uint8_t* identifier) {
  ZEM_WRAP(zem::tarn::tarnp_get_status(default_driver(), handle, flags, raw, identifier));
}
// calibration is read and not filled in, so it must already hold valid values. The temperature
// obtained can be handed by value to tarnp_c_get_pressure.
ZEM_API uint32_t tarnp_c_get_temperature(int32_t handle, uint32_t flags, const uint32_t* calibration,
                                         double* temperature, uint8_t* raw, uint8_t* identifier) {
  ZEM_WRAP(zem::tarn::tarnp_get_temperature(default_driver(), handle, flags, calibration,
                                            temperature, raw, identifier));
}
// The one tarnp call with calibration as an output. No element count is passed, so the caller's
// array must have room for the full set.
ZEM_API uint32_t tarnp_c_get_calibration(int32_t handle, uint32_t flags, uint32_t* calibration,
                                         uint8_t* raw, uint8_t* identifier) {
  ZEM_WRAP(zem::tarn::tarnp_get_calibration(default_driver(), handle, flags, calibration, raw,
                                            identifier));
}

}  // extern "C"
