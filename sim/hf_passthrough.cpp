// SPDX-License-Identifier: Apache-2.0
// The virtual reader's pass-through commands 0x7E, 0x7C, 0x7D and 0xE7.
#include "sim/hf_passthrough.hpp"

#include <mutex>
#include <vector>

#include "sim/iso14443a.hpp"

namespace zem::sim {

namespace {

struct Iso15693Responders {
  std::mutex mutex;
  std::vector<Iso15693Responder> list;
};

Iso15693Responders& responders() {
  static Iso15693Responders r;
  return r;
}

Answer iso15693_passthrough(Reader& reader, const Request& request, size_t leading) {
  if (request.data.size() < leading) return status_only(kPassthroughBadRequest);
  Iso15693Carrier carrier{static_cast<uint8_t>(request.command),
                          Bytes(request.data.begin(), request.data.begin() + leading)};
  Bytes air(request.data.begin() + leading, request.data.end());
  std::vector<Iso15693Responder> list;
  {
    std::lock_guard<std::mutex> lock(responders().mutex);
    list = responders().list;
  }
  for (const Iso15693Responder& responder : list) {
    if (auto answer = responder(reader, air, carrier)) return ok(*answer);
  }
  return status_only(kPassthroughNoAnswer);
}

Answer transparent_data(Reader& reader, const Request& request) {
  return iso15693_passthrough(reader, request, 2);
}

Answer transparent_iso15693(Reader& reader, const Request& request) {
  return iso15693_passthrough(reader, request, 3);
}

Answer transparent_hf(Reader& reader, const Request& request) {
  if (request.data.size() < 9) return status_only(kPassthroughBadRequest);
  const uint8_t* p = request.data.data();  // p[0] .. p[7] = p1 .. p8
  Bytes frame(request.data.begin() + 8, request.data.end());
  if (p[2] == 2) frame = with_crc_a(std::move(frame));
  auto answer = iso14443a_air_exchange(reader, frame, p[6]);
  if (!answer || answer->bytes.empty()) return status_only(kPassthroughNoAnswer);
  if (p[3] != 2) return ok(answer->bytes);
  if (answer->last_bits != 0) return status_only(kPassthroughShortAnswer);
  if (answer->bytes.size() < 3 || crc_a(answer->bytes.data(), answer->bytes.size()) != 0) {
    return status_only(kPassthroughBadCrc);
  }
  return ok(Bytes(answer->bytes.begin(), answer->bytes.end() - 2));
}

Answer sam_data(Reader& reader, const Request& request) {
  const Bytes& q = request.data;
  SamModel& sam = reader.state<SamModel>();
  bool long_command = (q.size() >= 2 && q[1] == 0x52) ||
                      (q.size() >= 3 && q[1] == 0x9A && q[2] == 0x14);
  Reply reply = ok(sam.answer ? sam.answer(q) : Bytes{0x90, 0x00});
  reply.delay_ms = long_command ? sam.long_delay_ms : sam.delay_ms;
  return reply;
}

}  // namespace

bool register_iso15693_responder(Iso15693Responder responder) {
  std::lock_guard<std::mutex> lock(responders().mutex);
  responders().list.push_back(std::move(responder));
  return true;
}

ZEM_SIM_HANDLER((kAnyBuiltinKind), 0x7E, transparent_data);
ZEM_SIM_HANDLER((kAnyBuiltinKind), 0x7C, transparent_iso15693);
ZEM_SIM_HANDLER(FrameKind::classic, 0x7D, transparent_hf);
ZEM_SIM_HANDLER((kAnyBuiltinKind), 0xE7, sam_data);

}  // namespace zem::sim
