// SPDX-License-Identifier: Apache-2.0
// The cn UHF module's message codec and commands on the virtual reader.
#include "sim/cn_module.hpp"

#include <any>
#include <memory>

#include "sim/epc.hpp"
#include "sim/install.hpp"
#include "sim/reader.hpp"

namespace zem::sim {

namespace {

// Bytes 2 and 3 hold the message number and bytes 8 and 9 the total length, header included, high
// byte first.
constexpr size_t kHeader = 10;
// Two bytes that the parser does not examine, then the length and the type, each 16 bits with the
// high byte first.
constexpr size_t kAvpHeader = 6;
constexpr size_t kMostMessage = 1024;

constexpr uint16_t kAvpCommand = 0x0001;
constexpr uint16_t kAvpResult = 0x0002;
constexpr uint16_t kAvpIdLength = 0x000F;
constexpr uint16_t kAvpRecord8 = 0x0010;
constexpr uint16_t kAvpIdentifier = 0x0011;
constexpr uint16_t kAvpClass = 0x0012;
constexpr uint16_t kAvpRecord5 = 0x0022;
constexpr uint16_t kAvpData = 0x004D;
constexpr uint16_t kAvpAddress = 0x004E;
constexpr uint16_t kAvpLength = 0x0050;
constexpr uint16_t kAvpRfField = 0x005F;
constexpr uint16_t kAvpBank = 0x0071;
constexpr uint16_t kAvpQ = 0x0075;
constexpr uint16_t kAvpPower = 0x0096;
constexpr uint16_t kAvpSourceName = 0x00FB;

// The closing zero byte is part of the value, so 9 bytes are sent.
const Bytes kSourceName = {'S', 'o', 'u', 'r', 'c', 'e', '_', '0', 0x00};

// Reads two bytes without a check, so the caller must have made sure of them. 01 2C gives 300.
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

Bytes u16(uint16_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

// The length counts the 6 header bytes too: a 2-byte value is announced as 8.
void put_avp(Bytes& out, uint16_t type, const Bytes& value) {
  const size_t length = kAvpHeader + value.size();
  out.insert(out.end(), {0x00, 0x00, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
                         static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type)});
  out.insert(out.end(), value.begin(), value.end());
}

class CnCodec final : public Codec {
 public:
  FrameKind kind() const override { return FrameKind::cn; }

  ParseResult parse(const uint8_t* b, size_t n, const ParseContext&) const override {
    ParseResult r;
    // The comma form sets the status and then returns the same result object.
    if (n == 0) return r.status = ParseStatus::incomplete, r;
    // A lone 0x80 passes this test, so the codec waits for the second byte before it turns the
    // input down.
    if (b[0] != 0x80 || (n > 1 && b[1] != 0x01)) return r;
    if (n < kHeader) return r.status = ParseStatus::incomplete, r;
    const size_t total = be16(b + 8);
    // The smallest message is 18 bytes: the header and a command AVP of 8.
    if (total < kHeader + 8 || total > kMostMessage) {
      // With an impossible length the end of the message is unknown, so the whole buffer is given
      // up.
      r.consumed = n;
      return r.status = ParseStatus::bad, r;
    }
    if (n < total) return r.status = ParseStatus::incomplete, r;
    // Set before the AVPs are walked, so a message with a broken body is still skipped as a whole
    // and the bytes after it remain.
    r.consumed = total;
    CnMessage message{.number = be16(b + 2)};
    bool first = true;
    for (size_t p = kHeader; p < total;) {
      if (total - p < kAvpHeader) return r.status = ParseStatus::bad, r;
      const size_t length = be16(b + p + 2);
      // The lower bound also keeps the loop moving: a length of 0 would leave p where it is. The
      // upper bound keeps the value inside this message.
      if (length < kAvpHeader || length > total - p) return r.status = ParseStatus::bad, r;
      CnAvp avp{be16(b + p + 4), Bytes(b + p + kAvpHeader, b + p + length)};
      if (first) {
        // The command must be the first AVP, with a 2-byte value. It becomes request.command and
        // is left out of message.avps.
        if (avp.type != kAvpCommand || avp.value.size() != 2) return r.status = ParseStatus::bad, r;
        r.request.command = be16(avp.value.data());
        first = false;
      } else {
        message.avps.push_back(std::move(avp));
      }
      p += length;
    }
    r.request.kind = FrameKind::cn;
    // data keeps the AVP bytes as received, the command included, while the handlers work from the
    // parsed message in extra.
    r.request.data.assign(b + kHeader, b + total);
    r.request.raw.assign(b, b + total);
    r.request.extra = std::move(message);
    r.status = ParseStatus::frame;
    return r;
  }

  // Repeats the request's number and command, then adds the handler's AVPs and last the result. A
  // reply without a CnAnswer still gets command and result.
  Bytes build(const Request& request, const Reply& reply) const override {
    const auto* message = std::any_cast<CnMessage>(&request.extra);
    const uint16_t number = message != nullptr ? message->number : 0;
    Bytes out = {0x00, 0x01, static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number),
                 0x00, 0x00, 0x53, 0x58, 0x00, 0x00};
    put_avp(out, kAvpCommand, u16(static_cast<uint16_t>(request.command)));
    if (const auto* avps = std::any_cast<CnAnswer>(&reply.extra)) {
      for (const CnAvp& avp : *avps) put_avp(out, avp.type, avp.value);
    }
    put_avp(out, kAvpResult, {0x00, reply.status});
    // The length is known only now, so it replaces the two zeros put there at the start. An answer
    // without AVPs of its own has 10 + 8 + 8 = 26 bytes.
    out[8] = static_cast<uint8_t>(out.size() >> 8);
    out[9] = static_cast<uint8_t>(out.size());
    return out;
  }
};

Reply answer(CnAnswer avps, uint8_t result = 0) {
  Reply r;
  r.status = result;
  r.extra = std::move(avps);
  return r;
}
// The value goes out as the result unchanged, so 0 makes this a plain success; write_data uses it
// that way.
Reply refuse(uint8_t result) { return answer({}, result); }

const CnMessage& message_of(const Request& request) {
  // Static, so the reference returned for a request without a CnMessage stays valid after the
  // call.
  static const CnMessage kEmpty;
  const auto* m = std::any_cast<CnMessage>(&request.extra);
  return m != nullptr ? *m : kEmpty;
}

// A 2-byte AVP's value, or nullopt.
std::optional<uint16_t> value16(const CnMessage& m, uint16_t type) {
  const Bytes* v = m.find(type);
  if (v == nullptr || v->size() != 2) return std::nullopt;
  return be16(v->data());
}

Answer identity(Reader& reader, const Request&) {
  return answer({{kCnAvpIdentity, reader.state<CnModule>().identity}});
}

Answer get_q(Reader& reader, const Request&) {
  return answer({{kAvpQ, {0x00, reader.state<CnModule>().q}}});
}

Answer set_q(Reader& reader, const Request& request) {
  auto q = value16(message_of(request), kAvpQ);
  // A missing AVP, one of the wrong size and a value above 15 get the same status, and the stored
  // q stays as it was.
  if (!q || *q > 15) return refuse(kEpcStatusLayout);
  reader.state<CnModule>().q = static_cast<uint8_t>(*q);
  return answer({});
}

Answer get_power(Reader& reader, const Request&) {
  const auto& p = reader.state<CnModule>().power;
  return answer({{kAvpPower, Bytes(p.begin(), p.end())}});
}

Answer set_power(Reader& reader, const Request& request) {
  const Bytes* v = message_of(request).find(kAvpPower);
  // The size is checked first so that exactly four bytes are copied into the stored power setting.
  if (v == nullptr || v->size() != 4) return refuse(kEpcStatusLayout);
  std::copy(v->begin(), v->end(), reader.state<CnModule>().power.begin());
  return answer({});
}

Answer rf_field(Reader& reader, const Request& request) {
  auto on = value16(message_of(request), kAvpRfField);
  if (!on) return refuse(kEpcStatusLayout);
  // Any value but 0 switches the field on. Inventory and the memory commands look at this flag;
  // the settings commands do not.
  reader.state<CnModule>().rf_on = *on != 0;
  return answer({});
}

// With the field off the answer is a success without records, not an error.
Answer inventory(Reader& reader, const Request&) {
  CnAnswer records;
  if (reader.state<CnModule>().rf_on) {
    uint8_t slot = 0;
    for (EpcTag* tag : reader.field().all<EpcTag>()) {
      // Killed transponders are skipped before slot is raised, so the numbers in the answer have
      // no gaps.
      if (tag->killed()) continue;
      const Bytes& epc = tag->epc();
      records.push_back({kAvpSourceName, kSourceName});
      records.push_back({kAvpRecord5, {0x01, 0x00, 0xC5, 0x00, slot}});
      records.push_back({kAvpRecord8, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, slot}});
      records.push_back({kAvpClass, {0x00, 0x03}});
      // The length travels beside the identifier, and memory_request demands the same pair back
      // with matching sizes.
      records.push_back({kAvpIdLength, u16(static_cast<uint16_t>(epc.size()))});
      records.push_back({kAvpIdentifier, epc});
      ++slot;
    }
  }
  return answer(std::move(records));
}

// The transponder, bank, address and length of a memory request; nullptr (with the
// result to answer) when the request lacks one or names no transponder in the field.
struct MemoryRequest {
  // A null tag marks a refused request; refusal is meaningful only then.
  EpcTag* tag = nullptr;
  uint8_t bank = 0;
  uint16_t address = 0;
  uint16_t length = 0;
  uint8_t refusal = 0;
};

MemoryRequest memory_request(Reader& reader, const CnMessage& m) {
  MemoryRequest r;
  const Bytes* id = m.find(kAvpIdentifier);
  auto id_length = value16(m, kAvpIdLength);
  auto bank = value16(m, kAvpBank);
  auto address = value16(m, kAvpAddress);
  auto length = value16(m, kAvpLength);
  // The layout is checked before the field is searched, so an incomplete request gets
  // kEpcStatusLayout even with the field off.
  if (id == nullptr || !id_length || *id_length != id->size() || !bank || !address || !length) {
    r.refusal = kEpcStatusLayout;
    return r;
  }
  // With the field off no transponder can be found, so the host gets the same status as for an
  // unknown identifier.
  r.tag = reader.state<CnModule>().rf_on ? find_epc_tag(reader.field(), *id) : nullptr;
  if (r.tag == nullptr) r.refusal = kEpcStatusNoTransponder;
  r.bank = static_cast<uint8_t>(*bank);
  r.address = *address;
  r.length = *length;
  return r;
}

Answer read_data(Reader& reader, const Request& request) {
  MemoryRequest m = memory_request(reader, message_of(request));
  if (m.tag == nullptr) return refuse(m.refusal);
  Bytes data;
  // A status other than 0 is passed on as the result, and no data AVP is sent with it.
  if (uint8_t s = m.tag->read_bytes(m.bank, m.address, m.length, &data); s != 0) return refuse(s);
  return answer({{kAvpData, std::move(data)}});
}

Answer write_data(Reader& reader, const Request& request) {
  const CnMessage& message = message_of(request);
  MemoryRequest m = memory_request(reader, message);
  if (m.tag == nullptr) return refuse(m.refusal);
  const Bytes* data = message.find(kAvpData);
  // The announced length and the data must agree before anything is written.
  if (data == nullptr || data->size() != m.length) return refuse(kEpcStatusLayout);
  return refuse(m.tag->write_bytes(m.bank, m.address, *data));
}

Answer unknown(Reader&, const Request&) { return refuse(kEpcStatusUnknown); }

}  // namespace

// Returns the first AVP of the type, so later duplicates are ignored. The pointer leads into avps
// and is valid only while the message lives unchanged.
const Bytes* CnMessage::find(uint16_t type) const {
  for (const CnAvp& avp : avps)
    if (avp.type == type) return &avp.value;
  return nullptr;
}

void install_cn_module(Registry& registry) {
  registry.codec(std::make_shared<CnCodec>());
  registry.commands(FrameKind::cn, {
      {0x9E, identity},
      {0x9C, get_q},
      {0x9B, set_q},
      {0x73, get_power},
      {0x64, set_power},
      {0x80, rf_field},
      {0x13, inventory},
      {0x96, read_data},
      {0x97, write_data},
  });
  // Commands outside the list above still get a regular answer, with kEpcStatusUnknown as the
  // result.
  registry.default_handler(FrameKind::cn, unknown);
}

}  // namespace zem::sim
