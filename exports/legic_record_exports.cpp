// SPDX-License-Identifier: Apache-2.0
// Export of the LEGIC record read: a thin wrapper on the process default driver.
#include "exports/guard.hpp"
#include "families/hf/legic_record.hpp"
#include "generic/legic_record_module.hpp"

extern "C" {

ZEM_API uint32_t legic_c_read_data(int32_t handle, uint32_t kind, uint8_t* kind_out,
                                   uint8_t* data) {
  return zem::guarded(zem::kFailure, [&] {
    return zem::legic::read_data(zem::default_driver(), handle, kind, kind_out, data,
                                 zem::hf_band::legic_read_record);
  });
}

}  // extern "C"
