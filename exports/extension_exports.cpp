// SPDX-License-Identifier: Apache-2.0
// Exports beyond the reader's own set that do more than call one function: the trace
// hook for hosts, the notifier that shows the library's messages, and the operating
// system's reason for the last failed open or port call.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/driver.hpp"
#include "core/results.hpp"
#include "zemdrv.h"

namespace zem::exports {

uint32_t set_trace_hook(Driver& d, zem_trace_hook_t hook, void* context) {
  std::lock_guard<std::recursive_mutex> lock(d.port_lock);
  d.trace_hook = hook;
  d.trace_context = hook != nullptr ? context : nullptr;
  return kOk;
}

uint32_t set_notifier(Driver& d, zem_notifier_t notifier, void* context) {
  std::lock_guard<std::recursive_mutex> lock(d.settings_lock);
  d.notifier = notifier;
  d.notifier_context = notifier != nullptr ? context : nullptr;
  return kOk;
}

uint32_t last_os_error(Driver& d, int32_t* error_number, char* text, uint32_t text_size) {
  if (error_number != nullptr) *error_number = d.last_os_error.number;
  if (text != nullptr && text_size > 0) {
    // Cut to the caller's room, always terminated.
    const size_t n = std::min<size_t>(d.last_os_error.text.size(), text_size - 1);
    std::memcpy(text, d.last_os_error.text.data(), n);
    text[n] = '\0';
  }
  return kOk;
}

}  // namespace zem::exports
