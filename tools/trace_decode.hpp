// SPDX-License-Identifier: Apache-2.0
// The decoded trace of zemctl -v: what each frame written and read means (the
// reader command and its data length, the reply's status and data length).
#pragma once

#include <cstdint>
#include <string>

namespace zemctl {

// One line for a frame written to the reader: "command 0xF6, 0 data bytes".
std::string describe_request(const uint8_t* bytes, uint32_t count, bool sequenced);
// One line for the first piece of a reply: "status 0x00 (success), 8 data bytes".
std::string describe_reply(const uint8_t* bytes, uint32_t count, bool sequenced);

}  // namespace zemctl
