// SPDX-License-Identifier: Apache-2.0
// Exports of the LEGIC reader module's command set: thin wrappers on the process
// default driver. Byte arguments arrive as 32-bit values; their low 8 bits are sent.
#include "exports/guard.hpp"
#include "families/hf/legic_module.hpp"

using zem::default_driver;
using zem::guarded;
using zem::kFailure;
using zem::legic::Bytes;
using zem::legic::MasterData;
namespace legic = zem::legic;

namespace {

// Gives C callers one flat function for each zem::legic operation it covers. Every export fetches
// the driver and makes its legic:: call inside a lambda handed to guarded together with kFailure,
// then returns the status that comes back. Results travel through the caller's pointers, which are
// passed on here without a check or a capacity, so the caller must know how much room each reply
// needs. Nothing is stored between calls. low8 wraps instead of rejecting: 0x1FF is sent as 0xFF
// and 0x100 as 0, so a caller that wants range errors must test the value first.
uint8_t low8(uint32_t value) { return static_cast<uint8_t>(value); }

}  // namespace

extern "C" {

// state is cut before the call, so 0x102 and 0x02 ask for the same thing. The default driver is
// looked up inside the lambda, which places that lookup under guarded as well.
ZEM_API uint32_t legic_direct_appl_state(int32_t handle, uint32_t state, uint8_t* out) {
  return guarded(kFailure,
                 [&] { return legic::appl_state(default_driver(), handle, low8(state), out); });
}

// One call fills three separate outputs. They share the type uint8_t*, so the compiler would
// accept them in a wrong order; keep count, lengths, identifiers in step with legic::search_txp.
ZEM_API uint32_t legic_direct_search_txp(int32_t handle, uint32_t technology, uint8_t* count,
                                         uint8_t* lengths, uint8_t* identifiers) {
  return guarded(kFailure, [&] {
    return legic::search_txp(default_driver(), handle, low8(technology), count, lengths,
                             identifiers);
  });
}

ZEM_API uint32_t legic_direct_reader_id(int32_t handle, uint32_t* identifier, uint8_t* out) {
  return guarded(kFailure,
                 [&] { return legic::reader_id(default_driver(), handle, identifier, out); });
}

// The four values are cut one by one and are not packed into a word: b1 = 0x104 is sent as 0x04
// and the excess bit does not carry into b2.
ZEM_API uint32_t legic_direct_select_txp(int32_t handle, uint32_t b1, uint32_t b2, uint32_t b3,
                                         uint32_t b4, uint8_t* out) {
  return guarded(kFailure, [&] {
    return legic::select_txp(default_driver(), handle, low8(b1), low8(b2), low8(b3), low8(b4), out);
  });
}

// b1 and b2 need low8, while n is already a uint8_t: a C caller passing 256 has it converted to 0
// at the call, before this body runs.
ZEM_API uint32_t legic_direct_search_segment(int32_t handle, uint32_t b1, uint32_t b2, uint8_t n,
                                             const uint8_t* bytes, uint8_t* out) {
  return guarded(kFailure, [&] {
    return legic::search_segment(default_driver(), handle, low8(b1), low8(b2), n, bytes, out);
  });
}

// The parameter types set the limits: address spans 0 to 65535 and n at most 255, so a larger
// range has to be split over several calls by the caller.
ZEM_API uint32_t legic_direct_read(int32_t handle, uint16_t address, uint8_t n, uint8_t* out) {
  return guarded(kFailure, [&] { return legic::read(default_driver(), handle, address, n, out); });
}

// Takes the same address and n as legic_direct_read, but bytes is input and stays const. No output
// pointer exists, so the returned status is the only answer.
ZEM_API uint32_t legic_direct_write(int32_t handle, uint16_t address, uint8_t n,
                                    const uint8_t* bytes) {
  return guarded(kFailure,
                 [&] { return legic::write(default_driver(), handle, address, n, bytes); });
}

// n comes before bytes here, whereas legic_direct_envelope2 takes bytes first. The order is part
// of the C interface, so do not align the two.
ZEM_API uint32_t legic_direct_envelope(int32_t handle, uint32_t n, const uint8_t* bytes,
                                       uint8_t* out) {
  return guarded(kFailure, [&] {
    // Bytes takes the pointer first, hence the swap against the parameter list. Brace
    // initialisation does not allow narrowing, so n keeps its full 32-bit value.
    return legic::envelope(default_driver(), handle, Bytes{bytes, n}, out);
  });
}

ZEM_API uint32_t legic_direct_get_idb(int32_t handle, uint32_t block, uint8_t* out) {
  return guarded(kFailure,
                 [&] { return legic::get_idb(default_driver(), handle, low8(block), out); });
}

// Only block is cut to 8 bits; n goes into Bytes whole. A block of 0x101 therefore addresses block
// 1, while an n of 0x101 stays 257.
ZEM_API uint32_t legic_direct_set_idb(int32_t handle, uint32_t block, uint32_t n,
                                      const uint8_t* bytes) {
  return guarded(kFailure, [&] {
    return legic::set_idb(default_driver(), handle, low8(block), Bytes{bytes, n});
  });
}

ZEM_API uint32_t legic_direct_set_port(int32_t handle, uint32_t b1, uint32_t b2) {
  return guarded(kFailure,
                 [&] { return legic::set_port(default_driver(), handle, low8(b1), low8(b2)); });
}

ZEM_API uint32_t legic_direct_auth_a(int32_t handle, uint8_t* out) {
  return guarded(kFailure, [&] { return legic::auth_a(default_driver(), handle, out); });
}

// request comes without a length, so the caller must supply as many bytes as legic::auth_b reads.
// It is const input, and the answer goes to out.
ZEM_API uint32_t legic_direct_auth_b(int32_t handle, const uint8_t* request, uint8_t* out) {
  return guarded(kFailure, [&] { return legic::auth_b(default_driver(), handle, request, out); });
}

// Passes n and bytes as two arguments instead of wrapping them in Bytes, so n is limited to 255
// here, unlike in the exports that take a 32-bit n.
ZEM_API uint32_t legic_direct_encrypted(int32_t handle, uint8_t n, const uint8_t* bytes,
                                        uint8_t* out) {
  return guarded(kFailure,
                 [&] { return legic::encrypted(default_driver(), handle, n, bytes, out); });
}

ZEM_API uint32_t legic_direct_select_user_key(int32_t handle, uint32_t b) {
  return guarded(kFailure,
                 [&] { return legic::select_user_key(default_driver(), handle, low8(b)); });
}

ZEM_API uint32_t legic_direct_switch_fs(int32_t handle, uint32_t b) {
  return guarded(kFailure, [&] { return legic::switch_fs(default_driver(), handle, low8(b)); });
}

ZEM_API uint32_t legic_direct_get_port(int32_t handle, uint8_t* out1, uint8_t* out2) {
  return guarded(kFailure, [&] { return legic::get_port(default_driver(), handle, out1, out2); });
}

// key is a bare pointer with no length beside it; its size is fixed by what legic::set_user_key
// reads, not by anything the caller can state.
ZEM_API uint32_t legic_direct_set_user_key(int32_t handle, uint32_t b1, uint32_t b2, uint32_t b3,
                                           const uint8_t* key) {
  return guarded(kFailure, [&] {
    return legic::set_user_key(default_driver(), handle, low8(b1), low8(b2), low8(b3), key);
  });
}

// out1, out2 and out have the same type, so a swapped pair would still compile. Their order must
// match legic::get_user_key.
ZEM_API uint32_t legic_direct_get_user_key(int32_t handle, uint32_t b, uint8_t* out1, uint8_t* out2,
                                           uint8_t* out) {
  return guarded(kFailure, [&] {
    return legic::get_user_key(default_driver(), handle, low8(b), out1, out2, out);
  });
}

ZEM_API uint32_t legic_direct_authenticate_txp(int32_t handle, const uint8_t* bytes, uint32_t n) {
  return guarded(kFailure, [&] {
    return legic::authenticate_txp(default_driver(), handle, Bytes{bytes, n});
  });
}

ZEM_API uint32_t legic_direct_mifare(int32_t handle, const uint8_t* bytes, uint32_t n,
                                     uint8_t* out) {
  return guarded(kFailure, [&] {
    return legic::mifare(default_driver(), handle, Bytes{bytes, n}, out);
  });
}

// Same parameters as legic_direct_mifare but another legic:: function; bytes precedes n, the
// reverse of legic_direct_envelope.
ZEM_API uint32_t legic_direct_envelope2(int32_t handle, const uint8_t* bytes, uint32_t n,
                                        uint8_t* out) {
  return guarded(kFailure, [&] {
    return legic::envelope2(default_driver(), handle, Bytes{bytes, n}, out);
  });
}

ZEM_API uint32_t legic_direct_get_info(int32_t handle, uint32_t b1, uint32_t b2, uint8_t* out1,
                                       uint8_t* out2, uint8_t* out) {
  return guarded(kFailure, [&] {
    return legic::get_info(default_driver(), handle, low8(b1), low8(b2), out1, out2, out);
  });
}

ZEM_API uint32_t legic_direct_set_master_data_timeout(int32_t handle, uint32_t b) {
  return guarded(kFailure,
                 [&] { return legic::set_master_data_timeout(default_driver(), handle, low8(b)); });
}

// Only kind is cut to a byte. value keeps all 32 bits, so 0x12345678 arrives whole; putting low8
// around it would leave 0x78.
ZEM_API uint32_t legic_direct_add_master_data(int32_t handle, uint32_t kind, uint32_t value) {
  return guarded(kFailure, [&] {
    return legic::add_master_data(default_driver(), handle, low8(kind), value);
  });
}

ZEM_API uint32_t legic_direct_get_master_data(int32_t handle, uint32_t b1, uint32_t b2, uint8_t* o1,
                                              uint8_t* o2, uint8_t* o3, uint8_t* o4, uint8_t* o5,
                                              uint8_t* o6, uint8_t* o7, uint8_t* identifier,
                                              uint8_t* o9, uint32_t* value) {
  return guarded(kFailure, [&] {
    // MasterData is filled by position, with identifier in the eighth place and value last. The
    // nine byte pointers are interchangeable to the compiler, so a change to the order of its
    // fields must be repeated here by hand.
    return legic::get_master_data(default_driver(), handle, low8(b1), low8(b2),
                                  MasterData{o1, o2, o3, o4, o5, o6, o7, identifier, o9, value});
  });
}

ZEM_API uint32_t legic_direct_clear_master_data(int32_t handle, uint32_t b) {
  return guarded(kFailure,
                 [&] { return legic::clear_master_data(default_driver(), handle, low8(b)); });
}

ZEM_API uint32_t legic_direct_add_segment(int32_t handle, uint32_t b, const uint8_t* bytes,
                                          uint32_t n) {
  return guarded(kFailure, [&] {
    return legic::add_segment(default_driver(), handle, low8(b), Bytes{bytes, n});
  });
}

ZEM_API uint32_t legic_direct_remove_segment(int32_t handle, uint32_t b) {
  return guarded(kFailure,
                 [&] { return legic::remove_segment(default_driver(), handle, low8(b)); });
}

ZEM_API uint32_t legic_direct_read_amp_data(int32_t handle, uint32_t* value) {
  return guarded(kFailure, [&] { return legic::read_amp_data(default_driver(), handle, value); });
}

// flag and value pass uncut, unlike b1 and b2. This matters for a flag such as 0x100: it stays
// nonzero here, while low8 would turn it into 0.
ZEM_API uint32_t legic_direct_write_amp_data(int32_t handle, uint32_t b1, uint32_t b2,
                                             uint32_t flag, uint32_t value) {
  return guarded(kFailure, [&] {
    return legic::write_amp_data(default_driver(), handle, low8(b1), low8(b2), flag, value);
  });
}

ZEM_API uint32_t legic_direct_config_txp(int32_t handle) {
  return guarded(kFailure, [&] { return legic::config_txp(default_driver(), handle); });
}

}  // extern "C"
