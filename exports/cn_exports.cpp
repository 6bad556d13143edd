// SPDX-License-Identifier: Apache-2.0
// Exports of the cn UHF module.
#include "exports/guard.hpp"
#include "families/uhf/cn.hpp"

using zem::default_driver;
using zem::guarded;
using zem::kFailure;
namespace cn = zem::uhf::cn;

extern "C" {

// Gives C callers the operations of the cn module. Each export wraps one operation in guarded,
// with kFailure (63) as the result when it throws, and fetches the driver inside the lambda so
// that this step is covered too. The lambdas capture by reference, which works because guarded has
// finished with them before the export returns. Arguments and result codes pass through unchanged,
// and outputs are written through the caller's pointers.
ZEM_API uint32_t cn_c_read_reader_id(int32_t handle, uint32_t* identity, uint8_t* text) {
  return guarded(kFailure, [&] { return cn::read_reader_id(default_driver(), handle, identity, text); });
}

ZEM_API uint32_t cn_c_get_Q(int32_t handle, uint32_t* q) {
  return guarded(kFailure, [&] { return cn::get_q(default_driver(), handle, q); });
}

// The setter takes eight bits by value, while the getter writes through a 32-bit pointer, so a
// caller cannot share one byte variable between them.
ZEM_API uint32_t cn_c_set_Q(int32_t handle, uint8_t q) {
  return guarded(kFailure, [&] { return cn::set_q(default_driver(), handle, q); });
}

ZEM_API uint32_t cn_c_get_power(int32_t handle, uint32_t* power) {
  return guarded(kFailure, [&] { return cn::get_power(default_driver(), handle, power); });
}

ZEM_API uint32_t cn_c_set_power(int32_t handle, uint8_t power) {
  return guarded(kFailure, [&] { return cn::set_power(default_driver(), handle, power); });
}

ZEM_API uint32_t cn_c_rf_onoff(int32_t handle, uint32_t on) {
  return guarded(kFailure, [&] { return cn::rf_onoff(default_driver(), handle, on); });
}

ZEM_API uint32_t cn_c_read_IDs(int32_t handle, uint8_t* count, uint8_t* classes, uint8_t* lengths,
                               uint8_t* identifiers) {
  return guarded(kFailure, [&] {
    // Four loose pointers are gathered into one InventoryOut. The braces fill it by position, so
    // the order must follow the struct's members.
    return cn::read_ids(default_driver(), handle,
                        zem::uhf::InventoryOut{count, classes, lengths, identifiers});
  });
}

ZEM_API uint32_t cn_c_read_data(int32_t handle, const uint8_t* identifier, uint8_t identifier_length,
                                uint8_t bank, uint16_t address, uint8_t length, uint8_t* out) {
  return guarded(kFailure, [&] {
    // The identifier comes with its own length, so zero bytes inside it do not end it.
    return cn::read_data(default_driver(), handle, identifier, identifier_length, bank, address,
                         length, out);
  });
}

ZEM_API uint32_t cn_c_write_data(int32_t handle, const uint8_t* identifier,
                                 uint8_t identifier_length, uint8_t bank, uint16_t address,
                                 uint8_t length, const uint8_t* data) {
  return guarded(kFailure, [&] {
    return cn::write_data(default_driver(), handle, identifier, identifier_length, bank, address,
                          length, data);
  });
}

}  // extern "C"
