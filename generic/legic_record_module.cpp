// SPDX-License-Identifier: Apache-2.0
#include "generic/legic_record_module.hpp"

#include <cstring>

#include "core/results.hpp"
#include "core/settings.hpp"
#include "generic/band.hpp"
#include "generic/hf_band.hpp"
#include "generic/hf_memory.hpp"

namespace zem::hf_band {

namespace {

// The settings the module path changes, put back when it ends however it ends.
class ModuleSettings {
 public:
  // The initializers save the old values before the body overwrites them.
  ModuleSettings(Driver& d, int32_t handle)
      : d_(d),
        mask_(d.settings.system_mask),
        page_(d.settings.transponder_page),
        handle_(d.settings.handle) {
    d.settings.system_mask = mask_ | kMaskLegicSegment;
    d.settings.transponder_page = 0;
    if (handle != handle_) d.settings.handle = handle;
  }
  ~ModuleSettings() {
    d_.settings.handle = handle_;
    d_.settings.transponder_page = page_;
    d_.settings.system_mask = mask_;
  }
  ModuleSettings(const ModuleSettings&) = delete;
  ModuleSettings& operator=(const ModuleSettings&) = delete;

 private:
  Driver& d_;
  uint32_t mask_;
  uint32_t page_;
  int32_t handle_;
};

constexpr int32_t kRecordBytes = 8;

}  // namespace

uint32_t legic_read_record(Driver& d, int32_t handle, uint8_t* record) {
  // Declared outside the scope so that the bytes outlive it; byte 0 is the count.
  uint8_t out[1 + kRecordBytes] = {};
  {
    ModuleSettings scope(d, handle);
    uint8_t found[kIdentifierSize] = {};
    uint32_t result = identify(d, found);
    if (result != kOk) return result;
    const band::Deadline deadline = band::Deadline::from_now(d, d.settings.timeout_ms);
    // found starts with its length byte, hence the + 1.
    result = hf_memory::read_bytes(d, found + 1, 0, kRecordBytes, out, deadline);
    if (result != kOk) return result;
  }
  // record stays untouched unless all 8 bytes arrived.
  if (out[0] != kRecordBytes) return kFailure;
  std::memcpy(record, out + 1, kRecordBytes);
  return kOk;
}

}  // namespace zem::hf_band
