// SPDX-License-Identifier: Apache-2.0
// The reader's own commands: LED (0xF4), RF settings (0xFB), test signal (0xF0),
// EEPROM read and write (0xFA, 0xF9), sleep, service mode and restart (0xF3), the
// 125 kHz mode (0x7B) and the automatic field-off (0xF5). The identification (0xF6)
// answers from the reader's identity elsewhere.
#include "sim/install.hpp"
#include "sim/reader_control.hpp"

#include <algorithm>

namespace zem::sim {
namespace {

ReaderControlState& control(Reader& reader) { return reader.state<ReaderControlState>(); }

// A command that takes exactly `size` data bytes and answers with its status only.
template <size_t size, class Apply>
Handler setter(Apply apply) {
  return [apply](Reader& reader, const Request& request) -> Answer {
    if (request.data.size() != size) return status_only(kControlBadRequest);
    apply(control(reader), request.data);
    return ok();
  };
}

Answer read_eeprom(Reader& reader, const Request& request) {
  if (request.data.size() != 1) return status_only(kControlBadRequest);
  return ok({control(reader).eeprom[request.data[0]]});
}

// 0xF3 without data: sleep. With one byte: 0 service mode, 1 restart (the operation
// mode in the EEPROM is taken over), any other value sleep with that value.
Answer sleep_or_service(Reader& reader, const Request& request) {
  ReaderControlState& s = control(reader);
  if (request.data.empty()) {
    s.asleep = true;
    return ok();
  }
  if (request.data.size() != 1) return status_only(kControlBadRequest);
  const uint8_t value = request.data[0];
  if (value == 0) {
    s.service = true;
    return ok();
  }
  if (value != 1) {
    s.asleep = true;
    s.sleep_value = value;
    return ok();
  }
  s.asleep = false;
  s.service = false;
  s.active_mode = s.eeprom[kOperationModeAddress];
  ++s.restarts;
  const Transponder* first = reader.field().find();
  if (s.active_mode != kModeReportUnasked || first == nullptr) return ok();
  Reply report = ok(first->id());
  report.delay_ms = kUnaskedReportDelayMs;
  return Answer(std::vector<Reply>{ok(), report});
}

}  // namespace

void install_reader_control(Registry& registry) {
  registry.handler(FrameKind::classic, 0xF4,
                   (setter<1>([](ReaderControlState& s, const Bytes& d) { s.led = d[0] != 0; })));
  registry.handler(FrameKind::classic, 0xFB, (setter<4>([](ReaderControlState& s, const Bytes& d) {
                     std::copy(d.begin(), d.end(), s.rf_settings.begin());
                   })));
  registry.handler(FrameKind::classic, 0xF0,
                   (setter<1>([](ReaderControlState& s, const Bytes& d) { s.test_signal = d[0]; })));
  registry.handler(FrameKind::classic, 0xFA, read_eeprom);
  registry.handler(FrameKind::classic, 0xF9,
                   (setter<2>([](ReaderControlState& s, const Bytes& d) { s.eeprom[d[0]] = d[1]; })));
  registry.handler(FrameKind::classic, 0xF3, sleep_or_service);
  registry.handler(FrameKind::classic, 0x7B,
                   (setter<1>([](ReaderControlState& s, const Bytes& d) { s.mode_125 = d[0]; })));
  // The field-off value is set under whatever frame the host speaks.
  registry.handler(kAnyBuiltinKind, 0xF5,
                   (setter<1>([](ReaderControlState& s, const Bytes& d) { s.auto_off = d[0]; })));
}

}  // namespace zem::sim
