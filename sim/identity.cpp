// SPDX-License-Identifier: Apache-2.0
// The reader's own identification (0xF6) and device information (0x17), answered
// from the reader's configurable identity.
#include "sim/install.hpp"
#include "sim/reader.hpp"

namespace zem::sim {
namespace {

Answer reader_identification(Reader& reader, const Request&) { return ok(reader.identity().reader_id); }

Answer device_information(Reader& reader, const Request&) { return ok(reader.identity().device_data); }

}  // namespace

void install_identity(Registry& registry) {
  // The host asks for the identification under an explicit protocol type; the reader
  // answers it in whatever frame it was asked.
  registry.handler(kAnyBuiltinKind, 0xF6, reader_identification);
  registry.handler(FrameKind::classic, 0x17, device_information);
}

}  // namespace zem::sim
