// SPDX-License-Identifier: Apache-2.0
// zemdrv.hpp from several threads: Readers on two ports in parallel, and the export
// categories that threads look up at once. Compiled as C++17; also built into
// zemdrv_thread_tests for the ThreadSanitizer stage (filter CppReaderThreads.*).
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <system_error>
#include <vector>

#include "tests/cpp/virtual_reader.hpp"
#include "zemdrv.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using zem::cpp_testing::VirtualReader;

TEST(CppReaderThreads, ReadersOnTwoPortsRunInParallelEachInItsOwnContext) {
  VirtualReader hf({"--demo", "iso15693"});
  VirtualReader uhf({"--demo", "epc"});
  auto identify_on = [](const std::string& path, zem::band band) {
    zem::Reader reader(path, band);
    const Bytes id = reader.identify();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(reader.reader_id().id, 0x1234u);
    return id;
  };
  auto a = std::async(std::launch::async, identify_on, hf.path(), zem::band::hf);
  auto b = std::async(std::launch::async, identify_on, uhf.path(), zem::band::uhf);
  EXPECT_EQ(a.get(), Bytes({0x4D, 0x3C, 0x2B, 0x1A, 0x10, 0x01, 0x04, 0xE0}));
  EXPECT_EQ(b.get(), Bytes({0xE2, 0x80, 0x11, 0x60, 0x60, 0x00, 0x02, 0x04, 0xAA, 0xBB, 0xCC, 0xDD}));
  EXPECT_EQ(zem_context_current(), nullptr);  // this thread's binding untouched
}

TEST(CppReaderThreads, ThreadsThatLookUpOneExportAtOnceGetOneCategory) {
  // Names no other test uses, so that every thread races to add them.
  const std::vector<std::string> names = {"threads_a", "threads_b", "threads_c", "threads_d"};
  auto look_up = [&names] {
    std::vector<const std::error_category*> found;
    for (int round = 0; round < 50; ++round)
      for (const std::string& n : names) found.push_back(&zem::category(n.c_str()));
    return found;
  };
  std::vector<std::future<std::vector<const std::error_category*>>> threads;
  for (int t = 0; t < 8; ++t) threads.push_back(std::async(std::launch::async, look_up));
  std::vector<const std::error_category*> first;
  for (auto& t : threads) {
    const std::vector<const std::error_category*> found = t.get();
    if (first.empty()) first.assign(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(names.size()));
    for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i], first[i % names.size()]) << i;
  }
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(first[i]->name(), names[i]);
}

}  // namespace
