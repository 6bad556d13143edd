// SPDX-License-Identifier: Apache-2.0
#include "sim/zeml_tarn.hpp"

#include "sim/install.hpp"

namespace zem::sim {

namespace {

constexpr uint8_t kNoTag = 0x01;
constexpr uint8_t kBadRequest = 0x02;
constexpr uint8_t kLocked = 0x0B;
constexpr uint8_t kWrongCode = 0x0C;
constexpr uint8_t kRangeError = 0x11;
constexpr size_t kEepromSize = 32 * 1024;

ZemlTag* zeml(Reader& r) { return r.field().find<ZemlTag>(); }

// The EEPROM address of a request: 2 or 3 bytes, most significant first.
size_t address_of(const Bytes& data, size_t size) {
  // Data 01 20 gives 0x01 << 8 | 0x20 = 0x0120, or 288. Callers limit size to 2 or 3 bytes that
  // are present.
  size_t a = 0;
  for (size_t i = 0; i < size; ++i) a = a << 8 | data[i];
  return a;
}

Answer read_block(Reader& r, const Request& q) {
  auto* t = zeml(r);
  if (t == nullptr) return status_only(kNoTag);
  if (q.data.size() != 1) return status_only(kBadRequest);
  // An empty result becomes kRangeError. Bit 7 of the block number is not masked off here, unlike
  // in write_block.
  auto b = t->read_block(q.data[0]);
  return b ? Answer(ok(*b)) : Answer(status_only(kRangeError));
}

Answer write_block(Reader& r, const Request& q) {
  auto* t = zeml(r);
  if (t == nullptr) return status_only(kNoTag);
  if (q.data.size() != 5) return status_only(kBadRequest);
  // Bit 7 is a lock request, not part of the number: 0x85 writes block 5 and then locks it.
  size_t block = q.data[0] & 0x7F;
  switch (t->write_block(block, Bytes(q.data.begin() + 1, q.data.end()))) {
    case Access::ok:
      // Locking comes after the successful write, so a refused write locks nothing.
      if (q.data[0] & 0x80) t->lock_block(block);
      return ok();
    case Access::locked: return status_only(kLocked);
    default: return status_only(kRangeError);
  }
}

Answer read_ro_code(Reader& r, const Request&) {
  auto* t = zeml(r);
  return t == nullptr ? Answer(status_only(kNoTag)) : Answer(ok(t->ro_code));
}

Answer write_configuration(Reader& r, const Request& q) {
  auto* t = zeml(r);
  if (t == nullptr) return status_only(kNoTag);
  if (q.data.size() != 3) return status_only(kBadRequest);
  t->configuration = q.data;
  return ok();
}

Answer set_protection(Reader& r, const Request& q) {
  auto* t = zeml(r);
  if (t == nullptr) return status_only(kNoTag);
  if (q.data.size() != 1) return status_only(kBadRequest);
  t->protection = q.data[0];
  return ok();
}

Answer send_protect_code(Reader& r, const Request& q) {
  auto* t = zeml(r);
  if (t == nullptr) return status_only(kNoTag);
  if (q.data.size() != 4) return status_only(kBadRequest);
  // A wrong code also withdraws an earlier acceptance.
  t->code_accepted = q.data == t->protect_code;
  return t->code_accepted ? Answer(ok()) : Answer(status_only(kWrongCode));
}

Answer prog_protect_code(Reader& r, const Request& q) {
  auto* t = zeml(r);
  if (t == nullptr) return status_only(kNoTag);
  if (q.data.size() != 4) return status_only(kBadRequest);
  if (!t->code_accepted) return status_only(kWrongCode);
  t->protect_code = q.data;
  // The new code has to be sent with 0xA7 before the next change or protected write.
  t->code_accepted = false;
  return ok();
}

Answer read_ee(Reader& r, const Request& q, size_t count, bool wide) {
  auto* t = zeml(r);
  if (t == nullptr) return status_only(kNoTag);
  size_t width = q.data.size();
  if (width != 2 && !(wide && width == 3)) return status_only(kBadRequest);
  size_t a = address_of(q.data, width);
  // With 16 bytes the last accepted address is 0x7FF0, as 0x7FF0 + 16 is exactly 32 KiB; 0x7FF1 is
  // refused, not wrapped.
  if (a + count > t->eeprom.size()) return status_only(kRangeError);
  return ok(Bytes(t->eeprom.begin() + static_cast<long>(a), t->eeprom.begin() + static_cast<long>(a + count)));
}

Answer write_ee(Reader& r, const Request& q, size_t count, bool wide) {
  auto* t = zeml(r);
  if (t == nullptr) return status_only(kNoTag);
  // The address is what precedes the count data bytes: 18 bytes for a 16-byte write leave 2. With
  // too little data the unsigned subtraction wraps, but the size test below rejects the request
  // before width is used.
  size_t width = q.data.size() - count;
  if (q.data.size() < count || (width != 2 && !(wide && width == 3))) return status_only(kBadRequest);
  // Tested before the range, so a protected tag answers kLocked even for an address past the end.
  if (t->protection != 0 && !t->code_accepted) return status_only(kLocked);
  size_t a = address_of(q.data, width);
  if (a + count > t->eeprom.size()) return status_only(kRangeError);
  std::copy(q.data.begin() + static_cast<long>(width), q.data.end(), t->eeprom.begin() + static_cast<long>(a));
  return ok();
}

// port indexes a two-byte array without a check; it comes from the registrations, which pass 0 or
// 1, not from the request.
Answer read_in(Reader& r, int port) {
  auto* t = zeml(r);
  return t == nullptr ? Answer(status_only(kNoTag)) : Answer(ok({t->inputs[port]}));
}

Answer set_out(Reader& r, const Request& q, int port) {
  auto* t = zeml(r);
  if (t == nullptr) return status_only(kNoTag);
  if (q.data.size() != 1) return status_only(kBadRequest);
  t->outputs[port] = q.data[0];
  return ok();
}

template <class Sensor, class Get>
Handler sensor_reading(Get get) {
  // get is captured by value because the handler outlives the call that builds it.
  return [get](Reader& r, const Request&) -> Answer {
    auto* s = r.field().find<Sensor>();
    if (s == nullptr) return status_only(kNoTag);
    return ok(get(*s));
  };
}

using Q = const Request&;

}  // namespace

// The base class is built first, so the first four bytes of code are copied out before code is
// moved into ro_code. code must have at least four bytes.
ZemlTag::ZemlTag(Bytes code, size_t blocks)
    : Transponder(Bytes(code.begin(), code.begin() + 4), blocks * 4, 4),
      ro_code(std::move(code)),
      eeprom(kEepromSize, 0xFF) {}

TarnpSensor::TarnpSensor(uint8_t kind) : ZemlTag({0x54, 0x50, 0x00, 0x00, 0xAB, 0xCD, 0xEF, 0x01}) {
  write_block(0, {0xA0, 0xA1, 0xA2, 0xA3});
  write_block(1, {0xB0, 0xB1, 0xB2, 0xB3});
  set_kind(kind);
}

// Rewrites the whole block, so the marker stays in front of the kind: kind 1 gives 24 01 00 00.
void TarnpSensor::set_kind(uint8_t kind) { write_block(2, {0x24, kind, 0x00, 0x00}); }

void install_zeml_tarn(Registry& registry) {
  registry.commands(FrameKind::classic, {
      {0xA3, read_block},
      {0xA2, write_block},
      {0xA1, read_ro_code},
      {0xA8, write_configuration},
      {0xAA, set_protection},
      {0xA7, send_protect_code},
      {0xA6, prog_protect_code},
      {0xD3, [](Reader& r, Q q) { return read_ee(r, q, 16, false); }},
      {0xDF, [](Reader& r, Q q) { return read_ee(r, q, 64, true); }},
      {0xDB, [](Reader& r, Q q) { return read_ee(r, q, 128, false); }},
      {0xD2, [](Reader& r, Q q) { return write_ee(r, q, 16, false); }},
      {0xDE, [](Reader& r, Q q) { return write_ee(r, q, 64, true); }},
      {0xDA, [](Reader& r, Q q) { return write_ee(r, q, 128, false); }},
      {0xD5, [](Reader& r, Q) { return read_in(r, 0); }},
      {0xD7, [](Reader& r, Q) { return read_in(r, 1); }},
      {0xD4, [](Reader& r, Q q) { return set_out(r, q, 0); }},
      {0xD6, [](Reader& r, Q q) { return set_out(r, q, 1); }},
      {0xDD, sensor_reading<TarnvSensor>([](const TarnvSensor& s) {
         return Bytes{static_cast<uint8_t>(s.raw >> 8), static_cast<uint8_t>(s.raw)};
       })},
      {0xD9, sensor_reading<QdxSensor>([](const QdxSensor& s) { return Bytes{s.raw}; })},
      {0x50, sensor_reading<TarnpSensor>([](const TarnpSensor& s) { return s.pressure; })},
      {0x51, sensor_reading<TarnpSensor>([](const TarnpSensor& s) { return s.temperature; })},
      {0x52, sensor_reading<TarnpSensor>([](const TarnpSensor& s) { return s.status; })},
      {0x55, sensor_reading<TarnpSensor>([](const TarnpSensor& s) { return s.calibration; })},
  });
  registry.demo("zeml", [](Reader& r) {
    r.field().place<TarnvSensor>();
    r.field().place<QdxSensor>();
    r.field().place<TarnpSensor>();
  });
}

}  // namespace zem::sim
