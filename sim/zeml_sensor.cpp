// SPDX-License-Identifier: Apache-2.0
#include "sim/zeml_sensor.hpp"

#include "sim/install.hpp"

#include <utility>

namespace zem::sim {
namespace {

constexpr uint8_t kNoTag = 0x01;
constexpr uint8_t kBadRequest = 0x02;
constexpr uint8_t kInformation = 0xFE;
constexpr uint8_t kFetch = 0xFF;
constexpr uint8_t kCalibrationMode = 0x04;

// An information record: identifier, type, sub-type, parameters A and B, and the
// measurement time in 10 ms.
Bytes info_record(uint32_t id, uint8_t type, uint8_t sub_type, uint8_t a, uint8_t b, uint8_t time) {
  return {0x5A, 0x53, static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id),
          0x00, 0x00, 0x00, 0x00, 0x00, type, sub_type, a, b, time};
}

Answer sensor_command(Reader& r, const Request& q) {
  auto* t = r.field().find<ZemlSensorTag>();
  if (t == nullptr) return status_only(kNoTag);
  if (q.data.size() < 2) return status_only(kBadRequest);
  const uint8_t sub = q.data[0];
  if (sub == kInformation) {
    t->last_sub_command = sub;
    return ok(t->info);
  }
  if (sub == kCalibrationMode) {
    // A sensor without calibration data refuses before last_sub_command changes, so a later FF
    // still returns its measurement.
    if (t->calibration.empty()) return status_only(kBadRequest);
    t->last_sub_command = sub;
    return ok();
  }
  if (sub == kFetch) {
    // Tested before measured, so calibration can be fetched without any measurement. FF leaves
    // last_sub_command alone, so repeated fetches return the same record.
    if (t->last_sub_command == kCalibrationMode) return ok(t->calibration);
    if (!t->measured) return status_only(kSensorNothingMeasured);
    return ok(t->data);
  }
  t->last_sub_command = sub;
  t->measured = true;
  ++t->measurements;
  return ok(t->info);
}

}  // namespace

ZemlSensorTag::ZemlSensorTag(Bytes i, Bytes d, Bytes c)
    : Transponder({0x4C, 0x53, 0x00, 0x01}, 0, 4),
      info(std::move(i)),
      data(std::move(d)),
      calibration(std::move(c)) {}

// Overwrites bytes 2 to 4 in place, so info must hold at least five bytes; the top byte of id is
// dropped.
void ZemlSensorTag::set_sensor_id(uint32_t id) {
  info[2] = static_cast<uint8_t>(id >> 16);
  info[3] = static_cast<uint8_t>(id >> 8);
  info[4] = static_cast<uint8_t>(id);
}

ZemlSensorTag ZemlSensorTag::temperature() {
  return {info_record(0x200001, 0x20, 0x01, 0, 0, 10), {0x01, 0x00, 0x19, 0x00}};
}

ZemlSensorTag ZemlSensorTag::humidity() {
  return {info_record(0x230001, 0x23, 0x01, 0, 0, 8), {0x03, 0x00, 0x66, 0x66, 0x80, 0x00}};
}

ZemlSensorTag ZemlSensorTag::pressure() {
  // Calibration: format 4, variant 0, then C1..C6, each most significant byte first.
  return {info_record(0x240001, 0x24, 0x21, 0, 0, 5),
          {0x04, 0x00, 0x8A, 0xA2, 0x1A, 0x82, 0xC1, 0x3E},
          {0x04, 0x00, 0x9C, 0xBF, 0x90, 0x3C, 0x5B, 0x15, 0x5A, 0xF2, 0x82, 0xB8, 0x6E, 0x98}};
}

ZemlSensorTag ZemlSensorTag::resistance() {
  return {info_record(0x250001, 0x25, 0x01, 1, 0, 20), {0x05, 0x00, 0x00, 0x12, 0xD6, 0x87}};
}

// The raws are stored low byte first, unlike the other samples: E8 03 is 0x03E8.
ZemlSensorTag ZemlSensorTag::axes() {
  return {info_record(0x280001, 0x28, 0x01, 0, 0, 2), {0x08, 0x00, 0xE8, 0x03, 0x18, 0x14, 0xFF, 0x3F}};
}

void install_zeml_sensor(Registry& registry) {
  registry.handler(FrameKind::classic, 0xBD, sensor_command);

  registry.demo("zeml-sensor", [](Reader& r) { r.field().place<ZemlSensorTag>(ZemlSensorTag::pressure()); });
}

}  // namespace zem::sim
