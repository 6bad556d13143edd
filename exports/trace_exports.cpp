// SPDX-License-Identifier: Apache-2.0
// Trace decoding: what a traced frame means, from the frame kinds' table and the
// families' command tables.
#include "core/driver.hpp"
#include "core/frames.hpp"
#include "core/link.hpp"
#include "core/results.hpp"
#include "generic/command_names.hpp"

namespace zem::exports {

uint32_t trace_decode(Driver& d, uint32_t direction, const uint8_t* bytes, uint32_t count, int32_t request_kind,
                      int32_t* fields) {
  if (fields == nullptr || direction > 1 || (bytes == nullptr && count > 0)) return kNotSupported;
  const TracedFrame t = decode_traced(direction == 1, bytes, count, sequenced_frames(d), request_kind);
  const int32_t values[7] = {t.kind, t.code, t.data, t.size, t.checksum, t.link_sequence, t.sequence};
  for (int i = 0; i < 7; ++i) fields[i] = values[i];
  return kOk;
}

const char* command_name(uint32_t command, int32_t band, int32_t kind, uint32_t index) {
  command_names::Found found;
  return command_names::find(command, band, kind, index, &found) != nullptr ? found.name : "";
}

const char* command_family(uint32_t command, int32_t band, int32_t kind, uint32_t index) {
  command_names::Found found;
  return command_names::find(command, band, kind, index, &found) != nullptr ? found.family : "";
}

const char* frame_kind_name(int32_t kind) { return zem::frame_kind_name(kind); }

}  // namespace zem::exports
