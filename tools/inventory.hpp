// Inventories that several zemctl commands share.
#pragma once

#include <cstdint>
#include <vector>

namespace zemctl {

struct EpcFound {
  std::vector<uint8_t> epc;
  uint8_t kind = 0;  // the class byte the reader reports
};

// The EPC Gen 2 inventory of the reader in use: the long-range reader's (and the cn
// module's) under protocol types 4 and 4097, else the intprotv4 inventory.
uint32_t epc_inventory(int32_t handle, std::vector<EpcFound>& found);

}  // namespace zemctl
