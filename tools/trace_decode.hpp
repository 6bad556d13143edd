// SPDX-License-Identifier: Apache-2.0
// The decoded trace of zemctl -v: what each frame written and read means (the reader
// command, its name and its data length; the reply's status and data length; the frame
// kind), as the library's own frame and command tables say (zem_trace_decode,
// zem_command_name).
#pragma once

#include <cstdint>
#include <string>

namespace zemctl {

class TraceDecoder {
 public:
  // One line for a frame written to the reader:
  // "command 0xF6 (reader: ReadReaderId), 0 data bytes, classic frame".
  std::string request(const uint8_t* bytes, uint32_t count);
  // One line for the first piece of a reply: "status 0x00 (success), 8 data bytes, classic frame".
  std::string reply(const uint8_t* bytes, uint32_t count);

 private:
  int32_t request_kind_ = 0;  // the frame kind of the last request: its reply's
};

}  // namespace zemctl
