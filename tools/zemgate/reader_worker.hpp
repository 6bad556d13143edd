// SPDX-License-Identifier: Apache-2.0
// One reader's thread: opens the reader in a driver context of its own (zem::Reader),
// watches its field with the library's watch, hands each event to the gateway, runs
// requests between watch calls, and reopens a reader that hung up or vanished, with a
// growing pause between attempts (0.5 s doubling to 10 s).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "tools/zemgate/gateway.hpp"

namespace zemgate {

// Sends a reply (topic, payload, correlation data); empty in --stdout mode.
using ReplySender = std::function<void(const std::string&, const std::string&, const std::string&)>;

// Runs until gateway.stopping; the last state set is "stopped".
void run_reader(Gateway& gateway, size_t index, const ReplySender& reply);

}  // namespace zemgate
