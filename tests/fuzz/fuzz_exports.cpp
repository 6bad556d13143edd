// SPDX-License-Identifier: Apache-2.0
// A hostile reader for every export: libFuzzer's bytes choose the port type, band and
// protocol, then up to four export calls with their arguments, and the device's answer
// to every request (whole, in delayed pieces, or silence). Everything runs on the
// scripted device on the virtual clock, so no wait costs real time. Outputs are
// allocated at exactly the size the header states for them (AddressSanitizer catches
// any write past them); inputs hold 4096 bytes.
//
// Input layout: 6 setting bytes; a 16-bit length and that many call bytes (per call: a
// 16-bit export index into the table, then the argument bytes it draws); the rest are
// the device's answers (per write: a control byte, a length byte and the bytes).
#include <cstddef>
#include <cstdint>

#include "core/driver.hpp"
#include "platform/scripted.hpp"
#include "tests/fuzz/fuzz_input.hpp"
#include "zemdrv.h"

using zem::fuzz::Args;
using zem::fuzz::Input;
using zem::fuzz::kEntries;
using zem::fuzz::kEntryCount;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input(data, size);
  zem::platform::ScriptedPlatform platform;
  zem::reset_default_driver(&platform);
  auto& device = platform.add_device(L"COM2:");
  device.has_modem_lines = input.setting(0) & 1;
  device.set_responder([&input](zem::platform::ScriptedDevice& dev, const zem::platform::Bytes&) {
    input.answer(dev);
  });

  const int32_t handle = input.open_port(platform, device);
  Args args(input, handle);
  for (int i = 0; i < 4 && input.calls_left(); ++i) {
    const uint16_t index = input.call_u16();
    const zem::fuzz::Entry& entry = kEntries[index % kEntryCount];
    args.reset();
    entry.call(args);
    platform.advance(input.call_u8());
  }
  c_closeinterface(handle);
  zem::reset_default_driver(nullptr);
  return 0;
}
