// SPDX-License-Identifier: Apache-2.0
// Descriptions of the two command shapes that the classic 13.56 MHz transponder
// families (zemd, zemg, I-CODE1, ICU, PicoTag) share.
#pragma once

#include <cstdint>

#include "core/exchange.hpp"

namespace zem::tag {

// A read answered with 01 00 n, `rest` data bytes and the CRC. The first wait asks for
// wait_count bytes (the reader's header); a refusal is the bare 5-byte header, whose
// status is returned as soon as it is in, and the rest is then never read.
constexpr ClassicCommand header_then_read(uint8_t command, uint32_t wait_ms, uint32_t wait_count,
                                          int32_t rest, uint32_t rest_wait_ms = 0) {
  return ClassicCommand{.command = command,
                        .flush = true,
                        .wait_ms = wait_ms,
                        .wait_count = wait_count,
                        .shape = ReplyShape::header_then,
                        .reply_size = 5,
                        .rest_size = rest,
                        .rest_wait_ms = rest_wait_ms,
                        .status = StatusCheck::before_rest};
}

// A command answered with the 5-byte status frame 01 status 00 CRC, after a wait of
// wait_ms for 5 bytes (0: the read's own port wait only). check_start false: the
// frame is judged by its CRC alone.
constexpr ClassicCommand status_reply(uint8_t command, bool flush, uint32_t wait_ms,
                                      bool check_start = true) {
  return ClassicCommand{.command = command,
                        .flush = flush,
                        .wait_ms = wait_ms,
                        .wait_count = 5,
                        .check_start = check_start};
}

}  // namespace zem::tag
