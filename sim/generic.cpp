// SPDX-License-Identifier: Apache-2.0
// Reader commands that the generic operations use beside the families': the reader's
// own temperature sensor (0xED, in a low and a high range) and the reader
// identification of protocol type 2 (0x99).
//
// 0xED 02 01 00 measures the low range, 03 01 01 the high range; each answers
// 01 00 02 and the raw value, low byte first. A reader state holds the two raw values.
#include "sim/generic.hpp"

#include <optional>

#include "sim/install.hpp"
#include "sim/iso15693.hpp"
#include "sim/legic_module.hpp"

namespace zem::sim {

namespace {

constexpr uint8_t kBadRequest = 0x02;

Answer reader_temperature(Reader& reader, const Request& request) {
  const auto& s = reader.state<ReaderTemperatureState>();
  uint16_t raw = 0;
  if (request.data == Bytes{0x02, 0x01, 0x00}) {
    raw = s.low_range;
  } else if (request.data == Bytes{0x03, 0x01, 0x01}) {
    raw = s.high_range;
  } else {
    return status_only(kBadRequest);
  }
  return ok({static_cast<uint8_t>(raw & 0xFF), static_cast<uint8_t>(raw >> 8)});
}

Answer sum_reader_identification(Reader& reader, const Request& request) {
  if (!request.data.empty()) return status_only(kBadRequest);
  return ok(reader.identity().reader_id);
}

}  // namespace

// The selection the memory access sends: 02 t 00 x 00 selects the first transponder
// of technology t that the last search found.
Answer select_by_technology(Reader& reader, const Request& request) {
  if (request.data.size() != 4) return status_only(kBadRequest);
  auto& m = reader.state<LegicModuleState>();
  for (size_t i = 0; i < m.search_ids.size(); ++i) {
    if (m.search_techs[i] != request.data[0]) continue;
    m.selected = m.search_ids[i];
    m.segment.reset();
    return ok({m.search_techs[i]});
  }
  return status_only(kLegicNoTransponder);
}

void install_module_iso15693(Reader& reader, std::vector<Bytes>* frames) {
  install_legic_module(reader);
  reader.set_handler(FrameKind::len, 0x02, select_by_technology);
  reader.set_handler(FrameKind::tunnel, 0x02, select_by_technology);
  Reader* r = &reader;
  reader.state<LegicModuleState>().envelope = [r, frames](uint8_t command, const Bytes& request) -> Bytes {
    if (frames != nullptr) frames->push_back(request);
    if (command != 0x08 || request.size() < 4) return {};
    const size_t n = request.size() - 2;
    const uint16_t crc = iso15693_crc(request.data(), n);
    if (request[n] != (crc & 0xFF) || request[n + 1] != (crc >> 8)) return {};
    const auto& selected = r->state<LegicModuleState>().selected;
    if (!selected) return {};
    auto* tag = r->field().find<Iso15693Tag>(*selected);
    if (tag == nullptr) return {};
    const Bytes frame(request.begin(), request.begin() + static_cast<long>(n));
    // Lock block (22), unaddressed: the models' air interface leaves it to the reader.
    std::optional<Bytes> answer;
    if (frame.size() == 3 && frame[1] == 0x22) {
      answer = tag->view_lock(frame[2], 0x01) == Access::ok ? Bytes{0x00} : Bytes{0x01, 0x10};
    } else {
      answer = tag->air(frame);
    }
    if (!answer) return {};
    const uint16_t back = iso15693_crc(answer->data(), answer->size());
    answer->push_back(static_cast<uint8_t>(back & 0xFF));
    answer->push_back(static_cast<uint8_t>(back >> 8));
    return *answer;
  };
}

void install_generic(Registry& registry) {
  registry.handler(FrameKind::classic, 0xED, reader_temperature);
  registry.handler(FrameKind::sum, 0x99, sum_reader_identification);
}

}  // namespace zem::sim
