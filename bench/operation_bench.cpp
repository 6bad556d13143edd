// SPDX-License-Identifier: Apache-2.0
// Whole operations against their wire time (bench/operation_runner.hpp): an inventory
// of 8 EPC transponders (intprotv4) and a read of 256 bytes of an ISO 15693 transponder
// (64 block reads, classic frames).
#include "bench/operation_runner.hpp"
#include "sim/epc.hpp"
#include "sim/iso15693.hpp"

namespace zem::bench {
namespace {

// The eight EPCs differ in their last byte alone, 0 to 7, so the reader has to tell eight
// near-identical transponders apart.
Operation epc_inventory() {
  return {868, 4, 57600,
          [](sim::Reader& r) {
            for (uint8_t i = 0; i < 8; ++i) {
              r.field().place<sim::EpcTag>(
                  sim::Bytes{0x30, 0x08, 0x33, 0xB2, 0xDD, 0xD9, 0x01, 0x40, 0x00, 0x00, 0x00, i});
            }
          },
          [](int32_t handle) {
            static uint8_t count = 0, classes[32], lengths[32], ids[1440];
            uint32_t r = iso18000_6_c_read_epc_code_intprotv4(handle, 0, &count, classes, lengths, ids);
            // An inventory that succeeds but finds too few must not pass as a fast run: status 0
            // with count 7 gives 63, while a nonzero status is passed on. run_operation takes any
            // nonzero result as failure.
            return r == 0 && count == 8 ? 0u : (r != 0 ? r : 63u);
          }};
}

Operation iso15693_read_256() {
  return {1356, 3, 57600,
          [](sim::Reader& r) { r.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::tagit_hfi_plus, 0x01020304u); },
          [](int32_t handle) {
            uint8_t uid[9], data[256];
            uint32_t r = iso15693_read_uid(handle, uid);
            // The first nonzero status ends the loop, and a failed UID read skips it entirely. A
            // full run makes 64 block reads after the UID read.
            for (uint32_t block = 0; r == 0 && block < 64; ++block) r = iso15693_read_block(handle, block, data);
            return r;
          }};
}

void BM_EpcInventoryOf8(benchmark::State& state) { run_operation(state, epc_inventory()); }
void BM_Iso15693Read256Bytes(benchmark::State& state) { run_operation(state, iso15693_read_256()); }
// Wall time decides the iteration count, since the thread mostly waits for paced replies and uses
// little CPU time.
BENCHMARK(BM_EpcInventoryOf8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Iso15693Read256Bytes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace zem::bench
