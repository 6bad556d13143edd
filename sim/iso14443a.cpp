// SPDX-License-Identifier: Apache-2.0
// ISO 14443A transponder models and the reader's own Ultralight commands 0xC8
// (UID), 0xC9 (16 bytes from a page) and 0xCA (one page), which select the
// transponder themselves over the air.
#include "sim/install.hpp"
#include "sim/iso14443a.hpp"

#include <algorithm>

namespace zem::sim {

uint16_t crc_a(const uint8_t* data, size_t n) {
  uint16_t crc = 0x6363;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
  }
  return crc;
}

Bytes with_crc_a(Bytes frame) {
  uint16_t crc = crc_a(frame.data(), frame.size());
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

namespace {

constexpr uint8_t kReqa = 0x26;
constexpr uint8_t kWupa = 0x52;
constexpr uint8_t kSelectCodes[3] = {0x93, 0x95, 0x97};
constexpr uint8_t kCascadeTag = 0x88;
constexpr uint8_t kAck = 0x0A;
constexpr uint8_t kNakArgument = 0x00;

struct KindData {
  const char* name;
  size_t memory;      // bytes
  size_t block_size;  // 4 for the Ultralight family, 16 for Classic
  uint8_t sak;
  uint8_t atqa_low;   // ATQA byte 0 for a single-size UID (bits 7-6 give the size)
  bool silent_when_unknown;  // an unknown command gets no answer (else a NAK)
  Bytes version;      // GET_VERSION answer; empty: not supported
  uint8_t ndef_size = 0;  // capability container byte 2 of the NTAG parts
};

const KindData& data_of(Iso14443aKind kind) {
  static const KindData kData[] = {
      {"ultralight", 64, 4, 0x00, 0x04, true, {}},
      {"ultralight-ev1-mf0ul11", 80, 4, 0x00, 0x04, false,
       {0x00, 0x04, 0x03, 0x01, 0x01, 0x00, 0x0B, 0x03}},
      {"ultralight-ev1-mf0ul21", 164, 4, 0x00, 0x04, false,
       {0x00, 0x04, 0x03, 0x01, 0x01, 0x00, 0x0E, 0x03}},
      {"ultralight-c", 192, 4, 0x00, 0x04, false, {}},
      {"ntag203", 168, 4, 0x00, 0x04, true, {}, 0x12},
      {"ntag213", 180, 4, 0x00, 0x04, false, {0x00, 0x04, 0x04, 0x02, 0x01, 0x00, 0x0F, 0x03},
       0x12},
      {"ntag215", 540, 4, 0x00, 0x04, false, {0x00, 0x04, 0x04, 0x02, 0x01, 0x00, 0x11, 0x03},
       0x3E},
      {"ntag216", 924, 4, 0x00, 0x04, false, {0x00, 0x04, 0x04, 0x02, 0x01, 0x00, 0x13, 0x03},
       0x6D},
      {"mifare-classic-1k", 1024, 16, 0x08, 0x04, false, {}},
      {"mifare-classic-4k", 4096, 16, 0x18, 0x02, false, {}},
  };
  return kData[static_cast<size_t>(kind)];
}

uint8_t xor_of(const uint8_t* b, size_t n) {
  uint8_t x = 0;
  for (size_t i = 0; i < n; ++i) x ^= b[i];
  return x;
}

bool crc_ok(const Bytes& frame) {
  return frame.size() >= 3 && crc_a(frame.data(), frame.size()) == 0;
}

AirFrame nibble(uint8_t value) { return AirFrame{{value}, 4}; }
AirFrame answer_with_crc(Bytes bytes) { return AirFrame{with_crc_a(std::move(bytes)), 0}; }

}  // namespace

const char* kind_name(Iso14443aKind kind) { return data_of(kind).name; }

Iso14443aTag::Iso14443aTag(Iso14443aKind kind, Bytes uid)
    : Transponder(uid, data_of(kind).memory, data_of(kind).block_size), kind_(kind),
      uid_(std::move(uid)) {
  if (!ultralight_family()) return;
  // The UID pages: UID0 UID1 UID2 BCC0, UID3 UID4 UID5 UID6, BCC1 internal lock lock.
  Bytes& m = memory();
  if (uid_.size() == 7) {
    m[0] = uid_[0];
    m[1] = uid_[1];
    m[2] = uid_[2];
    m[3] = static_cast<uint8_t>(kCascadeTag ^ uid_[0] ^ uid_[1] ^ uid_[2]);
    std::copy(uid_.begin() + 3, uid_.end(), m.begin() + 4);
    m[8] = xor_of(uid_.data() + 3, 4);
    m[9] = 0x48;
  } else {
    std::copy(uid_.begin(), uid_.end(), m.begin());
  }
  // Capability container of a fresh NDEF tag (page 3) on the NTAG parts: magic,
  // version, data area size / 8, free access; page 4 an empty NDEF message TLV and the
  // terminator.
  if (data_of(kind).ndef_size != 0) {
    m[12] = 0xE1;
    m[13] = 0x10;
    m[14] = data_of(kind).ndef_size;
    m[16] = 0x03;
    m[17] = 0x00;
    m[18] = 0xFE;
  }
}

bool Iso14443aTag::ultralight_family() const { return data_of(kind_).block_size == 4; }

int Iso14443aTag::levels() const { return uid_.size() <= 4 ? 1 : uid_.size() <= 7 ? 2 : 3; }

Bytes Iso14443aTag::level_bytes(int level) const {
  // Levels before the last carry the cascade tag and three UID bytes.
  const size_t start = static_cast<size_t>(level) * 3;
  if (level < levels() - 1) return {kCascadeTag, uid_[start], uid_[start + 1], uid_[start + 2]};
  Bytes b(uid_.begin() + static_cast<long>(start), uid_.end());
  b.resize(4, 0);
  return b;
}

uint8_t Iso14443aTag::sak_for(int level) const {
  return level < levels() - 1 ? 0x04 : data_of(kind_).sak;
}

std::optional<AirFrame> Iso14443aTag::refuse(bool nak) {
  state_ = woken_from_halt_ ? State::halt : State::idle;
  if (nak) return nibble(kNakArgument);
  return std::nullopt;
}

std::optional<AirFrame> Iso14443aTag::receive(const Bytes& frame, uint8_t last_bits) {
  if (frame.empty()) return std::nullopt;
  // Short frames: REQA wakes an idle transponder, WUPA a halted one too. The models
  // also take them in READY and ACTIVE, as after a reset of the field.
  if (last_bits == 7 && frame.size() == 1) {
    bool wake = frame[0] == kWupa || (frame[0] == kReqa && state_ != State::halt);
    if (!wake) return std::nullopt;
    woken_from_halt_ = state_ == State::halt;
    state_ = State::ready;
    level_ = 0;
    selected = false;
    uint8_t size_bits = uid_.size() <= 4 ? 0x00 : uid_.size() <= 7 ? 0x40 : 0x80;
    return AirFrame{{static_cast<uint8_t>(data_of(kind_).atqa_low | size_bits), 0x00}, 0};
  }
  if (last_bits != 0) return refuse(false);
  if (state_ == State::idle || state_ == State::halt) return std::nullopt;

  if (state_ == State::ready) {
    const uint8_t select_code = kSelectCodes[level_];
    Bytes four = level_bytes(level_);
    if (frame.size() == 2 && frame[0] == select_code && frame[1] == 0x20) {
      Bytes answer = four;
      answer.push_back(xor_of(four.data(), 4));
      return AirFrame{answer, 0};
    }
    if (frame.size() == 9 && frame[0] == select_code && frame[1] == 0x70 && crc_ok(frame)) {
      if (!std::equal(four.begin(), four.end(), frame.begin() + 2) ||
          frame[6] != xor_of(four.data(), 4)) {
        return refuse(false);
      }
      uint8_t sak = sak_for(level_);
      if (level_ < levels() - 1) {
        ++level_;
      } else {
        state_ = State::active;
        selected = true;
      }
      return answer_with_crc({sak});
    }
    return refuse(false);
  }
  return active_command(frame);
}

std::optional<AirFrame> Iso14443aTag::active_command(const Bytes& frame) {
  const KindData& kd = data_of(kind_);
  // Every command of an active transponder carries a CRC_A; a frame with a wrong one
  // is not taken.
  if (!crc_ok(frame)) return refuse(false);
  const uint8_t command = frame[0];
  const size_t n = frame.size() - 2;  // without the CRC_A
  if (command == 0x50 && n == 2) {  // HLTA
    state_ = State::halt;
    selected = false;
    return std::nullopt;
  }
  if (!ultralight_family()) return refuse(true);  // Classic: authentication first
  const bool has_password = kind_ == Iso14443aKind::ultralight_ev1_mf0ul11 ||
                            kind_ == Iso14443aKind::ultralight_ev1_mf0ul21 ||
                            kind_ >= Iso14443aKind::ntag213;
  switch (command) {
    case 0x30: {  // READ: four pages, rolling over at the end of the memory
      if (n != 2 || frame[1] >= pages()) return refuse(true);
      Bytes out;
      for (size_t i = 0; i < 16; ++i) out.push_back(memory()[(frame[1] * 4u + i) % memory().size()]);
      return answer_with_crc(out);
    }
    case 0xA2: {  // WRITE one page
      const uint8_t page = frame[1];
      if (n != 6 || page < 2 || page >= pages() || is_locked(page)) return refuse(true);
      for (size_t i = 0; i < 4; ++i) {
        uint8_t& b = memory()[page * 4u + i];
        // Lock bytes (page 2, bytes 2 and 3) and the one-time page 3 only gain bits.
        bool or_only = page == 3 || (page == 2 && i >= 2);
        if (page == 2 && i < 2) continue;  // serial number check byte and internal byte
        b = or_only ? static_cast<uint8_t>(b | frame[2 + i]) : frame[2 + i];
      }
      return nibble(kAck);
    }
    case 0x60:  // GET_VERSION
      if (n != 1 || kd.version.empty()) return refuse(!kd.silent_when_unknown);
      return answer_with_crc(kd.version);
    case 0x1B:  // PWD_AUTH
      if (n != 5 || !has_password) return refuse(!kd.silent_when_unknown);
      if (!std::equal(password.begin(), password.end(), frame.begin() + 1)) return refuse(true);
      return answer_with_crc(pack);
    case 0x1A: {  // Ultralight C authentication, first step
      if (n != 2 || kind_ != Iso14443aKind::ultralight_c) return refuse(!kd.silent_when_unknown);
      Bytes out = {0xAF};
      out.insert(out.end(), ulc_challenge.begin(), ulc_challenge.end());
      return answer_with_crc(out);
    }
    default:
      return refuse(!kd.silent_when_unknown);
  }
}

std::optional<AirFrame> iso14443a_air_exchange(Reader& reader, const Bytes& frame,
                                               uint8_t last_bits) {
  std::optional<AirFrame> first;
  for (Iso14443aTag* tag : reader.field().all<Iso14443aTag>()) {
    auto answer = tag->receive(frame, last_bits);
    if (answer && !first) first = std::move(answer);
  }
  return first;
}

namespace {

// The reader's own Ultralight commands. Statuses: 0x01 no transponder answered, 0x02
// the transponder refused the command, 0x03 a request of the wrong length.
constexpr uint8_t kStatusNoTransponder = 0x01;
constexpr uint8_t kStatusRefused = 0x02;
constexpr uint8_t kStatusBadRequest = 0x03;

// Strips the CRC_A of a whole-byte answer; nullopt for a NAK or a bad CRC_A.
std::optional<Bytes> answer_data(const std::optional<AirFrame>& answer) {
  if (!answer || answer->last_bits != 0 || !crc_ok(answer->bytes)) return std::nullopt;
  return Bytes(answer->bytes.begin(), answer->bytes.end() - 2);
}

// REQA, then anticollision and select per cascade level; the UID, or nullopt.
std::optional<Bytes> select_in_field(Reader& reader) {
  if (!iso14443a_air_exchange(reader, {kReqa}, 7)) return std::nullopt;
  Bytes uid;
  for (uint8_t code : kSelectCodes) {
    auto level = iso14443a_air_exchange(reader, {code, 0x20}, 0);
    if (!level || level->bytes.size() != 5) return std::nullopt;
    Bytes select = {code, 0x70};
    select.insert(select.end(), level->bytes.begin(), level->bytes.end());
    auto sak = answer_data(iso14443a_air_exchange(reader, with_crc_a(select), 0));
    if (!sak || sak->size() != 1) return std::nullopt;
    bool more = ((*sak)[0] & 0x04) != 0;
    auto first = level->bytes.begin() + (more ? 1 : 0);
    uid.insert(uid.end(), first, level->bytes.begin() + 4);
    if (!more) return uid;
  }
  return std::nullopt;
}

Answer ul_read_uid(Reader& reader, const Request& request) {
  if (!request.data.empty()) return status_only(kStatusBadRequest);
  auto uid = select_in_field(reader);
  if (!uid) return status_only(kStatusNoTransponder);
  return ok(*uid);
}

Answer ul_read_block_16(Reader& reader, const Request& request) {
  if (request.data.size() != 1) return status_only(kStatusBadRequest);
  if (!select_in_field(reader)) return status_only(kStatusNoTransponder);
  auto data = answer_data(iso14443a_air_exchange(reader, with_crc_a({0x30, request.data[0]}), 0));
  if (!data || data->size() != 16) return status_only(kStatusRefused);
  return ok(*data);
}

Answer ul_write_block_4(Reader& reader, const Request& request) {
  if (request.data.size() != 5) return status_only(kStatusBadRequest);
  if (!select_in_field(reader)) return status_only(kStatusNoTransponder);
  Bytes write = {0xA2};
  write.insert(write.end(), request.data.begin(), request.data.end());
  auto answer = iso14443a_air_exchange(reader, with_crc_a(write), 0);
  if (!answer || answer->last_bits != 4 || answer->bytes[0] != kAck) {
    return status_only(kStatusRefused);
  }
  return ok();
}

}  // namespace

void install_iso14443a(Registry& registry) {
  registry.handler(FrameKind::classic, 0xC8, ul_read_uid);
  registry.handler(FrameKind::classic, 0xC9, ul_read_block_16);
  registry.handler(FrameKind::classic, 0xCA, ul_write_block_4);

  registry.demo("iso14443a", [](Reader& r) {
    auto& tag = r.field().place<Iso14443aTag>(Iso14443aKind::ntag213,
                                              Bytes{0x04, 0x6A, 0x2B, 0x11, 0x93, 0x5C, 0x80});
    // An NDEF message from page 4: the URI "https://example.com/zemdrv" (an NDEF TLV of
    // 23 bytes, then the terminator).
    const Bytes message =
        from_hex("03 17 D1 01 13 55 04 65 78 61 6D 70 6C 65 2E 63 6F 6D 2F 7A 65 6D 64 72 76 FE");
    std::copy(message.begin(), message.end(), tag.memory().begin() + 16);
  });
}

}  // namespace zem::sim
