// Inventories that several zemctl commands share.
#include "tools/inventory.hpp"

#include "zemdrv.h"

namespace zemctl {

// Asks the reader for one EPC inventory with the call that fits the protocol type and appends the
// identifiers to found, which is not cleared first and stays as it was when the call fails.
uint32_t epc_inventory(int32_t handle, std::vector<EpcFound>& found) {
  constexpr size_t kIdentifiersSize = 1440;  // 32 identifiers of up to 45 bytes
  uint8_t count = 0;
  uint8_t classes[32] = {}, lengths[32] = {};
  std::vector<uint8_t> ids(kIdentifiersSize);
  const int32_t protocol = c_get_protocol_type();
  const uint32_t r = protocol == 4 || protocol == 4097
                         ? iso18000_6_c_read_epc_gen2(handle, 0, &count, classes, lengths, ids.data())
                         : iso18000_6_c_read_epc_code_intprotv4(handle, 0, &count, classes, lengths, ids.data());
  if (r != 0) return r;
  size_t offset = 0;
  // The identifiers lie end to end, so lengths 12 and 8 put the second at offset 12; the loop
  // stops at the first that would pass the buffer's end.
  for (uint8_t i = 0; i < count && i < 32 && offset + lengths[i] <= ids.size(); ++i) {
    found.push_back({std::vector<uint8_t>(ids.begin() + static_cast<long>(offset),
                                          ids.begin() + static_cast<long>(offset + lengths[i])),
                     classes[i]});
    offset += lengths[i];
  }
  return 0;
}

}  // namespace zemctl
