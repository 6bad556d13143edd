// Reader commands that the generic operations use beside the families': the reader's
// own temperature sensor (0xED, in a low and a high range) and the reader
// identification of protocol type 2 (0x99).
//
// 0xED 02 01 00 measures the low range, 03 01 01 the high range; each answers
// 01 00 02 and the raw value, low byte first. A reader state holds the two raw values.
#include "sim/generic.hpp"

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

ZEM_SIM_HANDLER(FrameKind::classic, 0xED, reader_temperature);
ZEM_SIM_HANDLER(FrameKind::sum, 0x99, sum_reader_identification);

}  // namespace zem::sim
