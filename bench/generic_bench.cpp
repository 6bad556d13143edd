// SPDX-License-Identifier: Apache-2.0
// The generic operations against their wire time (bench/operation_runner.hpp):
// c_identify of one transponder at each band and of the 13.56 MHz family that the probe
// chain asks last (every other family is asked first and answers that it is absent),
// and c_readbytes of a whole memory (an ISO 15693 transponder, an NTAG216, an EPC user
// bank), which identifies the transponder again before its blocks are read.
#include <array>
#include <memory>
#include <string>

#include "bench/operation_runner.hpp"
#include "sim/epc.hpp"
#include "sim/iso14443a.hpp"
#include "sim/iso15693.hpp"
#include "sim/lf.hpp"

namespace zem::bench {
namespace {

uint32_t identify_once(int32_t) {
  uint8_t id[66];
  return c_identify(id);
}

// c_readbytes of count bytes from 0 of the transponder that the setup identified.
Operation read_whole(Operation op, int32_t count, uint32_t mask) {
  auto id = std::make_shared<std::array<uint8_t, 66>>();
  op.setup = [id, mask] {
    c_set_system_mask(mask);
    return c_identify(id->data());
  };
  op.run = [id, count](int32_t) {
    static uint8_t out[4096];
    return c_readbytes(id->data() + 1, 0, count, out);
  };
  return op;
}

void place_iso15693(sim::Reader& r) {
  r.field().place<sim::Iso15693Tag>(sim::Iso15693Chip::tagit_hfi_plus, 0x01020304u);
}
void place_ntag216(sim::Reader& r) {
  r.field().place<sim::Iso14443aTag>(sim::Iso14443aKind::ntag216, sim::Bytes{0x04, 0x6A, 0x2B, 0x11, 0x93, 0x5C, 0x80});
}
void place_epc(sim::Reader& r) {
  r.field().place<sim::EpcTag>(sim::Bytes{0xE2, 0x80, 0x11, 0x60, 0x60, 0x00, 0x02, 0x04, 0xAA, 0xBB, 0xCC, 0xDD});
}

void BM_IdentifyLf(benchmark::State& state) {
  run_operation(state, {125, 3, 19200,
                        [](sim::Reader& r) { r.field().place<sim::UniqueTag>(sim::Bytes{0, 0, 0, 0x1F, 0x2E, 0x3D, 0x4C, 0x5B}); },
                        identify_once});
}
void BM_IdentifyHfIso15693(benchmark::State& state) {
  run_operation(state, {1356, 3, 57600, place_iso15693, identify_once});
}
void BM_IdentifyHfLastInTheChain(benchmark::State& state) {
  run_operation(state, {1356, 3, 57600,
                        [](sim::Reader& r) {
                          r.field().place<sim::Iso14443aTag>(sim::Iso14443aKind::ultralight,
                                                             sim::Bytes{0x04, 0x6A, 0x2B, 0x11, 0x93, 0x5C, 0x80});
                        },
                        identify_once});
}
void BM_IdentifyUhf(benchmark::State& state) { run_operation(state, {868, 4, 57600, place_epc, identify_once}); }

void BM_ReadbytesIso15693Whole(benchmark::State& state) {
  run_operation(state, read_whole({1356, 3, 57600, place_iso15693}, 256, 0x001));
}
void BM_ReadbytesNtag216Whole(benchmark::State& state) {
  run_operation(state, read_whole({1356, 3, 57600, place_ntag216}, 888, 0x100));
}
void BM_ReadbytesEpcUserBank(benchmark::State& state) {
  run_operation(state, read_whole({868, 4, 57600, place_epc}, 64, 0x01));
}

BENCHMARK(BM_IdentifyLf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_IdentifyHfIso15693)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_IdentifyHfLastInTheChain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_IdentifyUhf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_ReadbytesIso15693Whole)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ReadbytesNtag216Whole)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ReadbytesEpcUserBank)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

}  // namespace
}  // namespace zem::bench
