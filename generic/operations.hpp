// SPDX-License-Identifier: Apache-2.0
// The band-independent operations behind the generic exports: identification,
// inventory, reader identification, temperature and byte ranges of the transponder
// identified last. Each dispatches on the interface type through one table of bands
// and repeats the band's attempt until it succeeds or the timeout setting has passed.
// In emulation mode they answer with fixed data and never touch the port; emulated
// writes go to an emulated memory that emulated reads return.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/driver.hpp"

namespace zem::generic {

// Output sizes.
inline constexpr size_t kIdentifierSize = 66;     // length byte and up to 65 bytes
inline constexpr size_t kUidListSize = 249;       // count, then up to 31 UIDs of 8 bytes
inline constexpr size_t kIdentifiersSize = 1472;  // identify_all2's length-prefixed records
inline constexpr size_t kTypesSize = 32;
inline constexpr size_t kDataSize = 256;
// The emulated memory: bytes beyond it are not stored and read as 0.
inline constexpr size_t kEmulatedMemorySize = 4096;

uint32_t identify(Driver& d, uint8_t* identifier);
uint32_t identify_all(Driver& d, uint8_t* uid_list, uint32_t a, uint32_t b);
uint32_t identify_all2(Driver& d, uint8_t* count, uint8_t* identifiers, uint8_t* types,
                       uint32_t a, uint32_t b);
uint32_t read_reader_id(Driver& d, uint32_t* reader_id, uint8_t* data);
uint32_t get_temperature(Driver& d, double* temperature, uint8_t* data);
// start below 0, count of 0 or below or above 4095: 17 before anything else.
uint32_t read_bytes(Driver& d, const uint8_t* uid, int32_t start, int32_t count, uint8_t* out);
uint32_t write_bytes(Driver& d, const uint8_t* uid, int32_t start, int32_t count,
                     const uint8_t* data, uint8_t lock);

}  // namespace zem::generic
