// Exports beyond the reader's own set: a trace hook for hosts, the meaning of a result
// code, and the notifier that shows the library's messages.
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

}  // extern "C"
