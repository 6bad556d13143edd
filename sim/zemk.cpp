// zemk transponders and the reader's zemk commands.
#include "sim/zemk.hpp"

#include <utility>

namespace zem::sim {

ZemkTag::ZemkTag(Bytes uid)
    : Transponder(std::move(uid), kZones * kZoneSize, kBlockSize), system_zone(kSystemZoneSize) {
  Bytes u = id();
  u.resize(8, 0x00);
  set_id(std::move(u));
  for (Bytes& p : passwords) p = {0x00, 0x00, 0x00};
}

}  // namespace zem::sim
