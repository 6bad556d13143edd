// SPDX-License-Identifier: Apache-2.0
// zem::Watch against the virtual reader on a pseudo-terminal, through the exported C
// interface only. This file is compiled as C++17, as a host on an older compiler is.
#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "tests/cpp/virtual_reader.hpp"
#include "zemdrv.hpp"

#if __cplusplus != 201703L
#error "this test stands for a C++17 host: compile it with -std=c++17"
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(CppWatch, ArrivalsThenDeparturesWhenEnded) {
  zem::cpp_testing::VirtualReader sim({"--demo", "epc"});
  zem::Reader reader(sim.path(), zem::band::uhf);
  zem::Watch watch(reader, {{}, 50, 1000});  // the Reader's band
  zem::WatchEvent event;
  std::vector<Bytes> arrived;
  while (arrived.size() < 2 && watch.next(event, 2000)) {
    EXPECT_EQ(event.name, "arrived");
    EXPECT_EQ(event.band, 868);
    EXPECT_EQ(event.type, 131u);  // EPC class 3
    EXPECT_EQ(event.count, 1u);
    EXPECT_EQ(event.first_seen_ms, event.last_seen_ms);
    arrived.push_back(event.id);
  }
  ASSERT_EQ(arrived.size(), 2u);
  EXPECT_EQ(arrived[0], (Bytes{0xE2, 0x80, 0x11, 0x60, 0x60, 0x00, 0x02, 0x04, 0xAA, 0xBB, 0xCC, 0xDD}));
  EXPECT_EQ(event.rssi, 0x50);  // the last EPC of the inventory carries the signal strength
  watch.end(true);
  std::vector<Bytes> departed;
  while (watch.next(event, 0)) {
    EXPECT_EQ(event.kind, ZEM_EVENT_DEPARTED);
    departed.push_back(event.id);
  }
  EXPECT_TRUE(watch.ended());
  EXPECT_EQ(departed.size(), 2u);
}

TEST(CppWatch, RefusedOptionsAreErrors) {
  zem::cpp_testing::VirtualReader sim({"--demo", "epc"});
  zem::Reader reader(sim.path(), zem::band::uhf, 4);
  std::error_code ec;
  // A fixed protocol type 4 has no 13.56 MHz identification.
  zem::Watch both = reader.watch({{zem::band::hf, zem::band::uhf}}, ec);
  EXPECT_EQ(ec, zem::errc::not_supported) << ec.message();
  EXPECT_STREQ(zem::export_of(ec), "zem_watch_open");
  EXPECT_THROW(zem::Watch(reader, {{zem::band::uhf}, 100, 3600001}), zem::error);
  EXPECT_THROW(reader.watch({{zem::band::uhf}, 100, 3600001}), zem::error);
}

}  // namespace
