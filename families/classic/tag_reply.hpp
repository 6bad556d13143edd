// SPDX-License-Identifier: Apache-2.0
// Helpers shared by the classic HF transponder families (zemd, zemg, I-CODE1, ICU,
// PicoTag): one classic exchange whose checked reply data go to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "core/driver.hpp"
#include "core/exchange.hpp"
#include "core/request_bytes.hpp"

namespace zem::tag {

// The most data bytes a classic reply can carry (its length byte).
inline constexpr size_t kMaxReplyData = 255;

// Request data of a command: a few bytes given in place ({block}, {mode, block}), at
// most as many as a classic frame holds; an add that does not fit adds nothing.
struct Request : RequestBytes {
  Request() : RequestBytes(Limit{kClassicMaxData}) {}
  Request(std::initializer_list<uint8_t> head) : RequestBytes(head, Limit{kClassicMaxData}) {}
};

// One classic exchange; on success the `count` reply data bytes are copied to out (no
// length byte). A reply whose length byte is not `count`, or that holds fewer bytes
// than it announces, gives 63; out is written only on success and only from bytes
// really received. A null out gives 63 and a count above 255 gives 79, both before
// anything is sent.
uint32_t exchange_data(Driver& d, int32_t handle, const ClassicCommand& command,
                       const RequestBytes& request, uint8_t* out, size_t count);

// The same with a length-prefixed result: out receives `count`, then the data bytes
// (count + 1 bytes in all).
uint32_t exchange_string(Driver& d, int32_t handle, const ClassicCommand& command,
                         const RequestBytes& request, uint8_t* out, size_t count);

// One classic exchange whose reply carries nothing but the status: 0, the reader's
// non-zero status, 63 or 79.
uint32_t exchange_status(Driver& d, int32_t handle, const ClassicCommand& command,
                         const RequestBytes& request);

}  // namespace zem::tag
