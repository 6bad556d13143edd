// SPDX-License-Identifier: Apache-2.0
// Exports of the tarnq sensor, the GPS, I2C and SPI access, the zemp family and the
// UII encoding.
#include "exports/guard.hpp"
#include "families/sensors/tarnq.hpp"
#include "families/uhf/uii.hpp"
#include "families/zema/bus.hpp"
#include "families/zema/zemp.hpp"

using zem::default_driver;
using zem::guarded;
using zem::kFailure;

extern "C" {

// Brings together C access to a sensor, block memory, GPS, the I2C and SPI buses and the UII text
// encoding. Most exports fetch the driver and make one call on it under guarded, with kFailure as
// the failure value. The two UII functions need no driver: they work only on the buffers they are
// given. Nothing is kept between calls.
ZEM_API uint32_t tarnq_c_get_data(int32_t handle, uint32_t* calibration, uint8_t* raw_reply,
                                  uint8_t* status_nibble, uint32_t* value_12bit,
                                  double* temperature, double* pressure) {
  return guarded(kFailure, [&] {
    return zem::tarnq::get_data(default_driver(), handle,
                                {calibration, raw_reply, status_nibble, value_12bit, temperature,
                                 pressure});
  });
}

// The block range is signed here, while the write and lock exports take one unsigned block number.
// The range is forwarded as given, without checking that first_block is not above last_block.
ZEM_API uint32_t zemp_c_read_block(int32_t handle, int32_t first_block, int32_t last_block,
                                   uint8_t* result) {
  return guarded(kFailure, [&] {
    return zem::zemp::read_block(default_driver(), handle, first_block, last_block, result);
  });
}

ZEM_API uint32_t zemp_c_write_block(int32_t handle, uint32_t block, const uint8_t* data) {
  return guarded(kFailure, [&] { return zem::zemp::write_block(default_driver(), handle, block, data); });
}

ZEM_API uint32_t zemp_c_lock_block(int32_t handle, uint32_t block) {
  return guarded(kFailure, [&] { return zem::zemp::lock_block(default_driver(), handle, block); });
}

ZEM_API uint32_t gps_c_read_data(int32_t handle, uint32_t selector, uint8_t* sentence) {
  return guarded(kFailure, [&] { return zem::bus::gps_read(default_driver(), handle, selector, sentence); });
}

// Takes bytes to send as well as a reply buffer; n is the only count, and no capacity for reply is
// passed.
ZEM_API uint32_t zeml_c_read_i2c_1(int32_t handle, uint8_t n, const uint8_t* data, uint8_t* reply) {
  return guarded(kFailure, [&] { return zem::bus::read_i2c(default_driver(), handle, n, data, reply); });
}

ZEM_API uint32_t zeml_c_write_i2c_1(int32_t handle, uint8_t n, const uint8_t* data) {
  return guarded(kFailure, [&] { return zem::bus::write_i2c(default_driver(), handle, n, data); });
}

ZEM_API uint32_t c_reader_set_i2c_timing(int32_t handle, uint8_t first, uint8_t second) {
  return guarded(kFailure,
                 [&] { return zem::bus::set_i2c_timing(default_driver(), handle, first, second); });
}

ZEM_API uint32_t zeml_c_get_spi_0(int32_t handle, uint8_t mode, uint8_t count, uint8_t* result) {
  return guarded(kFailure, [&] { return zem::bus::get_spi(default_driver(), handle, mode, count, result); });
}

// The unnamed first parameter is dropped, but it must stay in the signature because C callers pass
// arguments by position. base and offset are handed on separately; they are not added here.
ZEM_API uint32_t c_uii_decode(uint32_t, uint32_t scheme, const uint8_t* base, uint32_t offset,
                              uint32_t n, uint8_t* chars, uint32_t* count) {
  return guarded(kFailure, [&] { return zem::uii::decode(scheme, base, offset, n, chars, count); });
}

// Mirrors c_uii_decode in its parameters, with bytes and length as the outputs in place of chars
// and count.
ZEM_API uint32_t c_uii_encode(uint32_t, uint32_t scheme, const uint8_t* base, uint32_t offset,
                              uint32_t n, uint8_t* bytes, uint32_t* length) {
  return guarded(kFailure, [&] { return zem::uii::encode(scheme, base, offset, n, bytes, length); });
}

}  // extern "C"
