// SPDX-License-Identifier: Apache-2.0
// The driver's process-wide settings and status values, with their load-time
// defaults and the validation of their setters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zem {

inline constexpr int32_t kNoHandle = -1;
inline constexpr int32_t kProtocolAuto = -1;

// Layout of the EPC filter store: [0] mask bytes + 5 (<= 5: no filter), [1] bank,
// [2..4] bit pointer as a left-aligned EBV, [5] mask length in bits, [6..47] mask.
inline constexpr size_t kEpcFilterSize = 48;
inline constexpr size_t kEpcFilterMaxMask = 42;

struct Settings {
  int32_t handle = kNoHandle;
  int32_t interface_type = 1356;
  int32_t protocol_type = kProtocolAuto;
  uint32_t timeout_ms = 1000;
  uint32_t system_mask = 0xFFFF;
  uint32_t transponder_page = 3;
  uint8_t transponder_type = 1;
  uint8_t access_state = 0xFF;
  uint32_t memory_size = 992;
  bool emulation = false;
  bool tag_present = false;
  bool identify_all = false;
  std::array<uint8_t, 8> last_uid{};
  uint8_t epc_extended_parameter = 0;
  std::array<uint8_t, kEpcFilterSize> epc_filter{};
  uint32_t extended_status = 0;
};

class Driver;

// Settings operations behind the exports (each returns the export's result).
uint32_t set_protocol_type(Driver& d, int32_t type);
int32_t effective_protocol_type(const Driver& d);
uint32_t set_system_mask(Driver& d, uint32_t mask);
uint32_t set_timeout(Driver& d, uint32_t ms);
uint32_t get_epc_filter(const Driver& d, uint8_t* bank, uint32_t* bit_pointer, uint8_t* bit_length,
                        uint8_t* mask);
// Mask longer than 42 bytes or more than 255 bits: 79, the store is unchanged.
uint32_t set_epc_filter(Driver& d, uint8_t bank, int32_t bit_pointer, int32_t bit_length,
                        const uint8_t* mask);
uint32_t get_afi_mask(const Driver& d, uint8_t* afi);
uint32_t set_afi_mask(Driver& d, uint8_t afi);
// The liveness probe of the stored handle; -1 when there is none.
int32_t get_handle(Driver& d);

// Internal accessors used by the families.
void drv_set_transponder_type(Driver& d, uint8_t type);
uint8_t drv_get_transponder_type(const Driver& d);
void drv_set_access_state(Driver& d, uint8_t state);
uint8_t drv_get_access_state(const Driver& d);
void drv_set_memory_size(Driver& d, uint32_t size);
uint32_t drv_get_memory_size(const Driver& d);
void drv_set_identify_all(Driver& d, bool on);
bool drv_is_identify_all(const Driver& d);
bool drv_is_emulation(const Driver& d);
bool drv_is_tag_present(const Driver& d);
void drv_copy_epc_filter(const Driver& d, uint8_t* out48);

// The EBV form of a bit pointer, left-aligned in three bytes.
std::array<uint8_t, 3> ebv_encode(int64_t pointer);
uint32_t ebv_decode(const uint8_t* three);

}  // namespace zem
