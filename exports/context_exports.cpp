// SPDX-License-Identifier: Apache-2.0
// Driver contexts: several driver states in one process, one bound to each thread
// that asks for it (core/context.hpp). A context travels to the host as an opaque
// pointer that carries its identifier; the library never dereferences it.
#include "core/context.hpp"
#include "exports/guard.hpp"

using zem::ContextId;
using zem::guarded_unlocked;

namespace {

zem_context* to_handle(ContextId id) { return reinterpret_cast<zem_context*>(id); }
ContextId to_id(zem_context* context) { return reinterpret_cast<ContextId>(context); }

}  // namespace

extern "C" {

ZEM_API zem_context* zem_context_create(void) {
  return guarded_unlocked<zem_context*>(nullptr, [] { return to_handle(zem::context_create(zem::platform::system_platform())); });
}

ZEM_API uint32_t zem_context_destroy(zem_context* context) {
  return guarded_unlocked(zem::kFailure, [&] { return zem::context_destroy(to_id(context)); });
}

ZEM_API uint32_t zem_context_use(zem_context* context) {
  return guarded_unlocked(zem::kFailure, [&] { return zem::context_use(to_id(context)); });
}

ZEM_API zem_context* zem_context_current(void) {
  return guarded_unlocked<zem_context*>(nullptr, [] { return to_handle(zem::context_current()); });
}

}  // extern "C"
