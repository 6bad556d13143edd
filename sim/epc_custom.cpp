// SPDX-License-Identifier: Apache-2.0
// Custom and transparent dialogues, the signal strength and the older readers'
// temperature command on the virtual long-range reader.
#include "sim/epc_custom.hpp"

#include <algorithm>
#include <cmath>

#include "sim/install.hpp"
#include "sim/reader.hpp"

namespace zem::sim {

namespace {

// Adds sub-commands to the EPC command for custom and transparent dialogues and for a sensor
// temperature, plus a separate query for the last signal strength. A dialogue is opened on one
// transponder and yields a handle; later commands must carry that handle, and the transponder is
// looked up again by its EPC each time. The two kinds of dialogue have separate state in
// EpcDialogues but draw handles from one counter. UhfSensorTag answers the sensor command in
// either dialogue and encodes its temperature in raw().
constexpr uint8_t kOpen = 0x00;
constexpr uint8_t kClose = 0x01;
constexpr uint8_t kCommand = 0x02;
constexpr uint8_t kAccess = 0x01;

Bytes tail(const Bytes& d, size_t from) {
  return from < d.size() ? Bytes(d.begin() + long(from), d.end()) : Bytes{};
}

Bytes handle_bytes(uint16_t h) { return {static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h)}; }

Reply open_dialogue(Reader& reader, EpcDialogue& dialogue, const Bytes& target) {
  EpcDialogues& all = reader.state<EpcDialogues>();
  // Cleared before the lookup, so an open that finds no transponder still ends the previous
  // dialogue of this kind.
  dialogue.open = false;
  EpcTag* tag = find_epc_tag(reader.field(), target);
  if (tag == nullptr) return status_only(kEpcStatusNoTransponder);
  note_reply(reader, *tag);
  dialogue = {true, all.next_handle++, tag->epc()};
  ++all.opens;
  return ok(handle_bytes(dialogue.handle));
}

// Takes no handle and rejects trailing bytes. Closing a dialogue that is not open is an error and
// is not counted in closes.
Reply close_dialogue(Reader& reader, EpcDialogue& dialogue, const Bytes& rest) {
  if (!rest.empty()) return status_only(kEpcStatusLayout);
  if (!dialogue.open) return status_only(kEpcStatusNoDialogue);
  dialogue.open = false;
  ++reader.state<EpcDialogues>().closes;
  return ok();
}

// The transponder of an open dialogue, while it is still in the field.
EpcTag* dialogue_tag(Reader& reader, const EpcDialogue& dialogue) {
  if (!dialogue.open) return nullptr;
  // Compares the whole EPC, unlike find_epc_tag, which accepts a prefix.
  return reader.field().find_if<EpcTag>(
      [&](const EpcTag& t) { return !t.killed() && t.epc() == dialogue.epc; });
}

Reply custom_send(Reader& reader, const EpcDialogue& dialogue, const Bytes& rest) {
  if (rest.size() < 2) return status_only(kEpcStatusLayout);
  if (!dialogue.open || rest[0] != dialogue.handle >> 8 || rest[1] != (dialogue.handle & 0xFF)) {
    return status_only(kEpcStatusNoDialogue);
  }
  EpcTag* tag = dialogue_tag(reader, dialogue);
  if (tag == nullptr) return status_only(kEpcStatusNoTransponder);
  Bytes answer;
  // The transponder gets the command without the handle. If it refuses, its status is returned and
  // the last signal strength stays as it was.
  if (uint8_t s = tag->custom_command(tail(rest, 2), &answer); s != 0) return status_only(s);
  note_reply(reader, *tag);
  Bytes data = handle_bytes(dialogue.handle);
  data.insert(data.end(), answer.begin(), answer.end());
  return ok(std::move(data));
}

bool bit_at(const Bytes& b, size_t i) { return (b[i / 8] >> (7 - i % 8)) & 1; }

// 02 mode RLhi RLlo N bits command(N): the command bits end with the handle.
Reply transparent_execute(Reader& reader, const EpcDialogue& dialogue, const Bytes& rest) {
  // rest[3] counts the command bytes that follow the five fixed ones, and rest[4] the bits used in
  // the last of them, where 0 and 8 both mean a full byte.
  if (rest.size() < 5 || rest.size() != 5u + rest[3] || rest[4] > 8) {
    return status_only(kEpcStatusLayout);
  }
  const Bytes command = tail(rest, 5);
  // An 18-bit command plus the 16-bit handle makes 34 bits: 5 bytes with 2 bits used in the last,
  // (5 - 1) * 8 + 2 = 34.
  const size_t total = command.empty() ? 0 : (command.size() - 1) * 8 + (rest[4] == 0 ? 8 : rest[4]);
  if (total < 16) return status_only(kEpcStatusLayout);
  const size_t n = total - 16;
  uint16_t h = 0;
  // The handle need not start on a byte boundary, so it is gathered bit by bit from the last 16
  // valid bits.
  for (size_t i = n; i < total; ++i) h = static_cast<uint16_t>(h << 1 | bit_at(command, i));
  if (!dialogue.open || h != dialogue.handle) return status_only(kEpcStatusNoDialogue);
  EpcTag* tag = dialogue_tag(reader, dialogue);
  if (tag == nullptr) return status_only(kEpcStatusNoTransponder);
  // Copies only the bits before the handle and leaves the padding zero;
  // UhfSensorTag::transparent_command compares whole bytes and relies on that.
  Bytes bits((n + 7) / 8, 0);
  for (size_t i = 0; i < n; ++i)
    if (bit_at(command, i)) bits[i / 8] = static_cast<uint8_t>(bits[i / 8] | 0x80 >> (i % 8));
  Bytes answer;
  if (uint8_t s = tag->transparent_command(bits, n, &answer); s != 0) return status_only(s);
  note_reply(reader, *tag);
  return ok(std::move(answer));
}

Answer dialogue_request(Reader& reader, const Request& request, bool transparent) {
  const Bytes& d = request.data;
  // d is the whole request, sub-command first. epc_command has already checked d[1], so only the
  // access byte is tested here.
  if (d.size() < 4 || d[2] != kAccess) return status_only(kEpcStatusLayout);
  EpcDialogues& all = reader.state<EpcDialogues>();
  EpcDialogue& dialogue = transparent ? all.transparent : all.custom;
  const Bytes rest = tail(d, 4);
  switch (d[3]) {
    case kOpen:
      return open_dialogue(reader, dialogue, rest);
    case kClose:
      return close_dialogue(reader, dialogue, rest);
    case kCommand:
      return transparent ? transparent_execute(reader, dialogue, rest)
                         : custom_send(reader, dialogue, rest);
    default:
      return status_only(kEpcStatusLayout);
  }
}

// B0 FF 01 mode [parameter [target]]: the reader reads the sensor itself.
Answer temperature_request(Reader& reader, const Request& request) {
  const Bytes& d = request.data;
  if (d.size() < 4 || d[2] != kAccess) return status_only(kEpcStatusLayout);
  const uint8_t mode = d[3];
  if (mode < 1 || mode > 4) return status_only(kEpcStatusLayout);
  // Byte 4 is the parameter and is skipped. Without a target the first living sensor transponder
  // is taken.
  const Bytes target = tail(d, 5);
  // Searches for UhfSensorTag itself, so plain transponders with a matching EPC are passed over.
  auto* tag = reader.field().find_if<UhfSensorTag>([&](const UhfSensorTag& t) {
    return !t.killed() && t.epc().size() >= target.size() &&
           std::equal(target.begin(), target.end(), t.epc().begin());
  });
  if (tag == nullptr) return status_only(kEpcStatusNoTransponder);
  note_reply(reader, *tag);
  // Bit number mode of formats marks a supported format: mode 1 tests 0x02, mode 4 tests 0x10. A
  // refused format does not count as a sensor read.
  if (!(tag->formats & (1u << mode))) return status_only(kEpcStatusSensorFormat);
  ++tag->sensor_reads;
  const uint16_t r = tag->raw(mode);
  return ok({static_cast<uint8_t>(r >> 8), static_cast<uint8_t>(r)});
}

// F0 | 30 FF 01 02 00
Answer rssi_request(Reader& reader, const Request& request) {
  const Bytes& d = request.data;
  // Other data under this command gets pass() instead of an error status; only a request that
  // starts like this query is judged on its layout.
  if (d.size() < 4 || d[0] != 0x30 || d[1] != 0xFF || d[2] != 0x01 || d[3] != 0x02) return pass();
  if (d.size() != 5 || d[4] != 0x00) return status_only(kEpcStatusLayout);
  return ok({reader.state<EpcRadio>().last_rssi});
}

}  // namespace

// Encodes the temperature in one of four layouts; the masks keep negative values as two's
// complement in the field's width. At 23.5 degrees, format 1 gives 94 (0x05E), format 2 gives
// 112.8 / 0.18 rounded to 627 (0x273), format 3 gives 376 << 4 = 0x1780 and format 4 gives 376 <<
// 3 | 1 = 0x0BC1.
uint16_t UhfSensorTag::raw(uint8_t format) const {
  switch (format) {
    case 1:
      return static_cast<uint16_t>(std::lround(celsius * 4) & 0x1FF);
    case 2:
      return static_cast<uint16_t>(std::lround((celsius + 89.3) / 0.18) & 0x3FF);
    case 3:
      return static_cast<uint16_t>((std::lround(celsius * 16) & 0xFFF) << 4);
    case 4:
      return static_cast<uint16_t>((std::lround(celsius * 16) & 0x1FFF) << 3 | 1);
    default:
      return 0;
  }
}

uint8_t UhfSensorTag::custom_command(const Bytes& command, Bytes* answer) {
  // The match is exact, so extra bytes after E0 01 are refused as well.
  if (command != Bytes{0xE0, 0x01}) return kEpcStatusNoAnswer;
  ++sensor_reads;
  const uint16_t r = raw(1);
  *answer = {static_cast<uint8_t>(r >> 8), static_cast<uint8_t>(r)};
  return 0;
}

uint8_t UhfSensorTag::transparent_command(const Bytes& bits, size_t bit_count, Bytes* answer) {
  // 1110 0000 0000 0001 01
  if (bit_count != 18 || bits.size() != 3 || bits[0] != 0xE0 || bits[1] != 0x01 || bits[2] != 0x40) {
    return kEpcStatusNoAnswer;
  }
  ++sensor_reads;
  const uint16_t r = raw(1);
  *answer = {static_cast<uint8_t>(r >> 8), static_cast<uint8_t>(r)};
  return 0;
}

void install_epc_custom(Registry& registry) {
  // Both kinds share dialogue_request; the flag selects the state and the form of the command.
  add_epc_subcommand(registry, 0xD0, [](Reader& r, const Request& q) { return dialogue_request(r, q, false); });
  add_epc_subcommand(registry, 0xD2, [](Reader& r, const Request& q) { return dialogue_request(r, q, true); });
  add_epc_subcommand(registry, 0xB0, temperature_request);

  registry.handler(FrameKind::intprotv4, 0xF0, rssi_request);

  registry.demo("uhf-sensor", [](Reader& r) {
    r.field().place<UhfSensorTag>(from_hex("E2 00 34 12 01 23 45 67 89 AB 00 01"), 23.5);
  });
}

}  // namespace zem::sim
