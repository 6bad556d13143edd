// SPDX-License-Identifier: Apache-2.0
// Inventories that several zemctl commands share.
#include "tools/inventory.hpp"

#include "tools/commands.hpp"
#include "zemdrv.hpp"

namespace zemctl {

uint32_t epc_inventory(zem::Reader& reader, std::vector<EpcFound>& found) {
  constexpr size_t kIdentifiersSize = 1440;  // 32 identifiers of up to 45 bytes
  uint8_t count = 0;
  uint8_t classes[32] = {}, lengths[32] = {};
  std::vector<uint8_t> ids(kIdentifiersSize);
  std::error_code ec;
  const int32_t protocol = reader.protocol(ec);
  if (protocol == 4 || protocol == 4097)
    ZEM_RUN_EC(reader, ec, iso18000_6_c_read_epc_gen2, reader.handle(), 0u, &count, classes, lengths, ids.data());
  else
    ZEM_RUN_EC(reader, ec, iso18000_6_c_read_epc_code_intprotv4, reader.handle(), 0u, &count, classes, lengths,
               ids.data());
  if (ec) return result_of(ec);
  size_t offset = 0;
  for (uint8_t i = 0; i < count && i < 32 && offset + lengths[i] <= ids.size(); ++i) {
    found.push_back({std::vector<uint8_t>(ids.begin() + static_cast<long>(offset),
                                          ids.begin() + static_cast<long>(offset + lengths[i])),
                     classes[i]});
    offset += lengths[i];
  }
  return 0;
}

}  // namespace zemctl
