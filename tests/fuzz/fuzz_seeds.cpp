// SPDX-License-Identifier: Apache-2.0
// Writes the fuzzer's seed corpus: for every export and several bands and protocols,
// an input that calls the export with default arguments and answers every request with
// what the virtual reader (every family's demo transponders) answered to it.
//
//   zemdrv_fuzz_seeds DIRECTORY
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/driver.hpp"
#include "platform/scripted.hpp"
#include "sim/reader.hpp"
#include "tests/fuzz/fuzz_input.hpp"
#include "zemdrv.h"

namespace {

using zem::fuzz::Args;
using zem::fuzz::Input;
using zem::fuzz::kEntries;
using zem::fuzz::kEntryCount;

// Settings bytes (see Input::open_port): port type 0, then protocol index, band index.
struct Setting {
  uint8_t protocol_index;
  uint8_t band_index;
  int32_t protocol;
};
constexpr Setting kSettings[] = {
    {0, 0, 3}, {3, 2, 4}, {0, 3, 3}, {5, 0, 4098}, {4, 2, 4097}, {6, 0, 4100}, {2, 0, 2}};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zemdrv_fuzz_seeds DIRECTORY\n");
    return 2;
  }
  const std::string dir = argv[1];
  int written = 0;
  for (size_t e = 0; e < kEntryCount; ++e) {
    for (const Setting& s : kSettings) {
      // The calls: the export index, then zeros (default arguments).
      std::vector<uint8_t> calls = {static_cast<uint8_t>(e), static_cast<uint8_t>(e >> 8)};
      calls.resize(2 + 64, 0);
      const uint8_t settings[6] = {1, 0, s.protocol_index, static_cast<uint8_t>(s.band_index << 3), 10, 0};
      std::vector<uint8_t> head(settings, settings + 6);
      head.push_back(static_cast<uint8_t>(calls.size()));
      head.push_back(static_cast<uint8_t>(calls.size() >> 8));
      head.insert(head.end(), calls.begin(), calls.end());

      // Run it against the virtual reader and record its answers.
      zem::platform::ScriptedPlatform platform;
      zem::reset_default_driver(&platform);
      auto& device = platform.add_device(L"COM2:");
      zem::sim::Reader reader;
      reader.settings().protocol = s.protocol;
      zem::sim::place_demo(reader, "all");
      std::vector<uint8_t> answers;
      device.set_responder([&](zem::platform::ScriptedDevice& dev, const zem::platform::Bytes& written_bytes) {
        zem::platform::Bytes all;
        for (const auto& d : reader.receive(written_bytes)) all.insert(all.end(), d.bytes.begin(), d.bytes.end());
        if (all.empty() || all.size() > 511) {
          answers.push_back(0);
          answers.push_back(0);
          return;
        }
        answers.push_back(all.size() > 255 ? 0x81 : 0x01);
        answers.push_back(static_cast<uint8_t>(all.size()));
        answers.insert(answers.end(), all.begin(), all.end());
        dev.deliver(all, 0);
      });
      std::vector<uint8_t> input_bytes = head;
      Input input(input_bytes.data(), input_bytes.size());
      const int32_t handle = input.open_port(platform, device);
      Args args(input, handle);
      input.call_u16();
      kEntries[e].call(args);
      c_closeinterface(handle);
      zem::reset_default_driver(nullptr);

      // The answers begin with those to the set-up (protocol and band changes).
      std::vector<uint8_t> seed = head;
      seed.insert(seed.end(), answers.begin(), answers.end());
      std::ofstream out(dir + "/" + kEntries[e].name + "-" + std::to_string(s.protocol) + "-" + std::to_string(s.band_index),
                        std::ios::binary);
      out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
      ++written;
    }
  }
  std::printf("%d seeds\n", written);
  return 0;
}
