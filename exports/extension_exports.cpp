// SPDX-License-Identifier: Apache-2.0
// Exports beyond the reader's own set: a trace hook for hosts, the meaning of a result
// code, the notifier that shows the library's messages, and the operating system's
// reason for the last failed open or port call.
#include <algorithm>
#include <cstring>

#include "exports/guard.hpp"

using zem::default_driver;
using zem::guarded;

extern "C" {

ZEM_API uint32_t zem_set_trace_hook(zem_trace_hook_t hook, void* context) {
  return guarded(zem::kFailure, [&] {
    zem::Driver& d = default_driver();
    std::lock_guard<std::recursive_mutex> lock(d.port_lock);
    d.trace_hook = hook;
    d.trace_context = hook != nullptr ? context : nullptr;
    return zem::kOk;
  });
}

ZEM_API uint32_t zem_set_notifier(zem_notifier_t notifier, void* context) {
  return guarded(zem::kFailure, [&] {
    zem::Driver& d = default_driver();
    std::lock_guard<std::recursive_mutex> lock(d.settings_lock);
    d.notifier = notifier;
    d.notifier_context = notifier != nullptr ? context : nullptr;
    return zem::kOk;
  });
}

ZEM_API const char* zem_result_meaning(uint32_t result) {
  return guarded<const char*>("", [&] { return zem::result_meaning(result); });
}

ZEM_API uint32_t zem_last_os_error(int32_t* error_number, char* text, uint32_t text_size) {
  return guarded(zem::kFailure, [&] {
    const zem::Driver& d = default_driver();
    if (error_number != nullptr) *error_number = d.last_os_error.number;
    if (text != nullptr && text_size > 0) {
      // Cut to the caller's room, always terminated.
      const size_t n = std::min<size_t>(d.last_os_error.text.size(), text_size - 1);
      std::memcpy(text, d.last_os_error.text.data(), n);
      text[n] = '\0';
    }
    return zem::kOk;
  });
}

}  // extern "C"
