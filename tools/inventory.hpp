// SPDX-License-Identifier: Apache-2.0
// Inventories that several zemctl commands share.
#pragma once

#include <cstdint>
#include <vector>

namespace zem {
class Reader;  // include/zemdrv.hpp
}

namespace zemctl {

struct EpcFound {
  std::vector<uint8_t> epc;
  uint8_t kind = 0;  // the class byte the reader reports
};

// The EPC Gen 2 inventory of the reader in use: the long-range reader's (and the cn
// module's) under protocol types 4 and 4097, else the intprotv4 inventory; in the
// reader's driver context.
uint32_t epc_inventory(zem::Reader& reader, std::vector<EpcFound>& found);

}  // namespace zemctl
