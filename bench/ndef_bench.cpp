// SPDX-License-Identifier: Apache-2.0
// Reading a 500-byte NDEF message from an NTAG216 (zem_ndef_read) against its wire
// time (bench/operation_runner.hpp), and the read commands it sends against the fewest
// that can carry the container, the TLV header and the message (four pages a read).
#include <algorithm>
#include <vector>

#include "bench/operation_runner.hpp"
#include "sim/iso14443a.hpp"

namespace zem::bench {
namespace {

constexpr uint32_t kMessageBytes = 500;
// Page 3 (container), the four-byte TLV header, the message: 16 bytes a read.
constexpr uint32_t kMinimumReads = (4 + 4 + kMessageBytes + 15) / 16;

void place_ntag216_with_message(sim::Reader& r) {
  auto& tag = r.field().place<sim::Iso14443aTag>(sim::Iso14443aKind::ntag216,
                                                 sim::Bytes{0x04, 0x6A, 0x2B, 0x11, 0x93, 0x5C, 0x80});
  // One long record of unknown type whose payload fills the 500 bytes.
  sim::Bytes tlv = {0x03, 0xFF, 0x01, 0xF4, 0xC5, 0x00, 0x00, 0x00, 0x01, 0xEE};
  while (tlv.size() < 4 + kMessageBytes) tlv.push_back(static_cast<uint8_t>(tlv.size()));
  tlv.push_back(0xFE);
  std::copy(tlv.begin(), tlv.end(), tag.memory().begin() + 16);
}

void BM_NdefReadNtag216Message500(benchmark::State& state) {
  Operation op{1356, 3, 57600, place_ntag216_with_message, [](int32_t) {
                 static uint8_t out[1024];
                 uint32_t length = 0;
                 const uint32_t r = zem_ndef_read(ZEM_NDEF_TYPE2, nullptr, out, sizeof out, &length);
                 return r == 0 && length == kMessageBytes ? 0u : 1u;
               }};
  run_operation(state, op);
  state.counters["minimum_exchanges"] = kMinimumReads;
}

BENCHMARK(BM_NdefReadNtag216Message500)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
}  // namespace zem::bench
