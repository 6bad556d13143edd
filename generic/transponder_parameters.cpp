// SPDX-License-Identifier: Apache-2.0
#include "generic/transponder_parameters.hpp"

#include "core/frames.hpp"
#include "core/results.hpp"
#include "core/settings.hpp"
#include "families/hf/iso14443a.hpp"
#include "reader/transponder_types.hpp"

namespace zem::generic {
namespace {

// The transponder answers its classification only after the field has settled.
constexpr uint32_t kIso14443aSettleMs = 180;

}  // namespace

uint32_t get_transponder_parameters(Driver& d, uint32_t* type, uint32_t* memory_size,
                                    uint32_t* family_bit, uint32_t* reserved) {
  const uint8_t current = drv_get_transponder_type(d);
  uint32_t reported = current;
  reader::TransponderTypeInfo info = reader::transponder_type_info(current);
  // One my-d type code covers chips of different sizes, so the size comes from the driver's
  // memory-size word, which search_off for example sets to 224 or 992 for kTypeMyd.
  if (current == reader::kTypeMydCustom || current == reader::kTypeMyd) info.memory_size = drv_get_memory_size(d);
  // This branch waits and talks to the reader even when all outputs are null.
  if (current == reader::kTypeIso14443a && effective_protocol_type(d) == kProtocolClassic) {
    d.platform().sleep_ms(kIso14443aSettleMs);
    const uint8_t sub_type = hf::iso14443a_detect_type(d, d.settings.handle);
    reported = sub_type;
    // Only the reported type and the size follow the sub-type. family_bit keeps the value looked
    // up for the stored type, and drv_set_transponder_type is not called, so a later call
    // classifies again.
    info.memory_size = reader::iso14443a_memory_size(sub_type);
  }
  if (type != nullptr) *type = reported;
  if (memory_size != nullptr) *memory_size = info.memory_size;
  if (family_bit != nullptr) *family_bit = info.family_bit;
  if (reserved != nullptr) *reserved = 0;
  return kOk;
}

}  // namespace zem::generic
