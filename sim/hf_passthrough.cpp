// SPDX-License-Identifier: Apache-2.0
// The virtual reader's pass-through commands 0x7E, 0x7C, 0x7D and 0xE7.
#include "sim/hf_passthrough.hpp"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sim/install.hpp"
#include "sim/iso14443a.hpp"

namespace zem::sim {

namespace {

#ifdef NDEBUG
constexpr bool kCheckResponders = false;
#else
constexpr bool kCheckResponders = true;
#endif

// The answer of the first transponder of the field that answers.
std::optional<Bytes> field_answer(Reader& reader, const Bytes& air, const Iso15693Carrier& carrier) {
  const auto& list = reader.registry().table<Iso15693Responders>().list;
  for (Transponder* t : reader.field().all()) {
    for (size_t i = 0; i < list.size(); ++i) {
      auto answer = list[i](reader, *t, air, carrier);
      if (!answer) continue;
      for (size_t j = i + 1; kCheckResponders && j < list.size(); ++j) {
        if (!list[j](reader, *t, air, carrier)) continue;
        std::fprintf(stderr,
                     "zemsim: two ISO 15693 responders (the %zu. and the %zu. installed) answer "
                     "for the transponder %s\n",
                     i + 1, j + 1, t->name().c_str());
        std::abort();
      }
      return answer;
    }
  }
  return std::nullopt;
}

Answer iso15693_passthrough(Reader& reader, const Request& request, size_t leading) {
  if (request.data.size() < leading) return status_only(kPassthroughBadRequest);
  Iso15693Carrier carrier{static_cast<uint8_t>(request.command),
                          Bytes(request.data.begin(), request.data.begin() + leading)};
  Bytes air(request.data.begin() + leading, request.data.end());
  if (auto answer = field_answer(reader, air, carrier)) return ok(*answer);
  return status_only(kPassthroughNoAnswer);
}

Answer transparent_data(Reader& reader, const Request& request) {
  return iso15693_passthrough(reader, request, 2);
}

Answer transparent_iso15693(Reader& reader, const Request& request) {
  return iso15693_passthrough(reader, request, 3);
}

Answer transparent_hf(Reader& reader, const Request& request) {
  // Eight parameters and at least one frame byte.
  if (request.data.size() < 9) return status_only(kPassthroughBadRequest);
  const uint8_t* p = request.data.data();  // p[0] .. p[7] = p1 .. p8
  Bytes frame(request.data.begin() + 8, request.data.end());
  if (p[2] == 2) frame = with_crc_a(std::move(frame));
  auto answer = iso14443a_air_exchange(reader, frame, p[6]);
  if (!answer || answer->bytes.empty()) return status_only(kPassthroughNoAnswer);
  if (p[3] != 2) return ok(answer->bytes);
  // This comes before the CRC check because a 4-bit answer has no room for a CRC and would
  // otherwise be reported as a bad one.
  if (answer->last_bits != 0) return status_only(kPassthroughShortAnswer);
  // A CRC_A run over data and its own CRC, low byte first, leaves 0. An 18-byte READ answer thus
  // passes and returns 16 bytes.
  if (answer->bytes.size() < 3 || crc_a(answer->bytes.data(), answer->bytes.size()) != 0) {
    return status_only(kPassthroughBadCrc);
  }
  return ok(Bytes(answer->bytes.begin(), answer->bytes.end() - 2));
}

Answer sam_data(Reader& reader, const Request& request) {
  const Bytes& q = request.data;
  SamModel& sam = reader.state<SamModel>();
  // The size tests guard the indexing; a one-byte request counts as a short command.
  bool long_command = (q.size() >= 2 && q[1] == 0x52) ||
                      (q.size() >= 3 && q[1] == 0x9A && q[2] == 0x14);
  Reply reply = ok(sam.answer ? sam.answer(q) : Bytes{0x90, 0x00});
  reply.delay_ms = long_command ? sam.long_delay_ms : sam.delay_ms;
  return reply;
}

}  // namespace

void add_iso15693_responder(Registry& registry, Iso15693Responder responder) {
  registry.table<Iso15693Responders>().list.push_back(std::move(responder));
}

void install_hf_passthrough(Registry& registry) {
  registry.handler(kAnyBuiltinKind, 0x7E, transparent_data);
  registry.handler(kAnyBuiltinKind, 0x7C, transparent_iso15693);
  registry.handler(FrameKind::classic, 0x7D, transparent_hf);
  registry.handler(kAnyBuiltinKind, 0xE7, sam_data);
}

}  // namespace zem::sim
